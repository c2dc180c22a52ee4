#pragma once
// The seam to the operating system. Everything above it speaks in UTF-8 texts, paths, process records and
// OsError values; only the files below src/platform/ include an operating-system header.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::platform {

// An operating-system error code with the system's own message for it.
struct OsError {
    std::int64_t code = 0;
    std::string message;
};

// "{message} (os error {code})".
std::string describe(const OsError& error);

// The system's message for a code of its own error numbering (errno here, GetLastError on Windows).
OsError os_error(std::int64_t code);

// UTF-8 text <-> path, the same on every platform.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The program's arguments after its name, as UTF-8, from the argc and argv that main received. On Windows
// argv holds them in the ANSI code page, which cannot spell every name, so there they are read again from the
// UTF-16 command line.
std::expected<std::vector<std::string>, OsError> program_arguments(int argc, char** argv);

std::expected<std::filesystem::path, OsError> current_exe_path();
std::expected<std::filesystem::path, OsError> current_directory();

struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
// Overwrites area with the desktop work area; leaves it unchanged and returns false when that fails.
bool query_work_area(WorkArea& area);

// Starts body on a new detached thread with the given stack size.
std::expected<void, OsError> spawn_detached_thread(std::size_t stack_size, std::function<void()> body);

// --- memory ---
// Makes the pages of an allocated, not yet written memory range present in the background, at most window
// bytes ahead of the written end that advance() reports, so that the first writes find them ready instead of
// waiting for the system to supply each page, while the memory in use stays close to what was written. Never
// reads or changes the contents; stops at the first part of the range that the system refuses. Without a
// service for this (or a thread for it), it does nothing. Destroying it stops the work and waits for it.
class PagePrefault {
public:
    PagePrefault() noexcept;
    PagePrefault(std::span<std::uint8_t> range, std::size_t window);
    PagePrefault(PagePrefault&&) noexcept;
    PagePrefault& operator=(PagePrefault&&) noexcept;
    ~PagePrefault();

    // The range holds written bytes up to written_end; an address outside the range is ignored.
    void advance(const std::uint8_t* written_end);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

// --- processes ---
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exe_file; // the executable's file name, as the system lists it
};
std::uint32_t current_process_id();
// Every process of the system, in the order the system lists them.
std::expected<std::vector<ProcessEntry>, OsError> list_processes();
// The full path of a process's executable, as the system reports it.
std::expected<std::string, OsError> process_image_path(std::uint32_t pid);
// Ends a process unconditionally.
std::expected<void, OsError> terminate_process(std::uint32_t pid, std::uint32_t exit_code);
// Starts exe with no arguments, the caller's environment and standard handles, in working_dir; the new
// process runs on its own and its handles are released at once.
std::expected<void, OsError> start_process(const std::filesystem::path& exe,
                                           const std::filesystem::path& working_dir);

// --- files ---
// Whether file names follow Windows' rules, under which some names stand for devices and a name loses its
// trailing dots and spaces.
#ifdef _WIN32
inline constexpr bool WINDOWS_FILE_NAMES = true;
#else
inline constexpr bool WINDOWS_FILE_NAMES = false;
#endif

// Whether two paths name the same file by their text: a normalised path byte for byte on POSIX; on Windows
// in the form the file calls take (absolute, normalised, extended-length) and regardless of case, as NTFS
// compares names.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b);

enum class FileKind { Missing, Directory, Other };
// Follows links; Missing also when the path cannot be queried.
FileKind file_kind(const std::filesystem::path& path);

struct CreateFileError {
    OsError error;
    bool locked = false; // held by someone else in a way that may pass: worth retrying
};

class Directory;

// A file open for writing; closed when destroyed.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes all of data.
    std::expected<void, OsError> write(std::span<const std::uint8_t> data);
    // Returns once what was written is on the device, so that a rename after it never names a part.
    std::expected<void, OsError> flush_to_device();
    void close();

private:
    friend class Directory;
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

// A directory reached from a base directory one level at a time, each level opened through the one above it
// and never through a link (a symbolic link; on Windows also a junction or any other reparse point). Files
// are created and removed in it through the open levels, so that none of them can be swapped for a link
// meanwhile. The base itself may be reached through links.
class Directory {
public:
    // base/relative, whose levels that do not exist are created when create_missing. nullopt: a level is a
    // link, and nothing below it was created or opened. A level "." or ".." is refused.
    static std::expected<std::optional<Directory>, OsError>
    open_below(const std::filesystem::path& base, const std::filesystem::path& relative, bool create_missing);
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&&) = delete;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    // base/relative as given.
    const std::filesystem::path& path() const { return path_; }

    // One attempt to create the file name (a single level) here for writing, truncating an existing file,
    // with the platform's default sharing. A link at name is removed and the new file made in its place,
    // never written through; anything else that is not a regular file is refused without waiting for it.
    // executable: the file gets the owner/group/other execute bits where the platform has them.
    std::expected<OutputFile, CreateFileError> create_file_once(const std::filesystem::path& name,
                                                                bool executable) const;

    // Removes the file name (a single level) here, never a directory; a link is removed as a link, not what
    // it points to, and a read-only file is removed too.
    std::expected<void, OsError> remove_file(const std::filesystem::path& name) const;

    // Renames the file from to the name to (both single levels) here, never replacing what is at to; a
    // running executable can be renamed.
    std::expected<void, OsError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) const;

    // Renames the file from to the name to (both single levels) here in one step, replacing a file at to:
    // to names the old file or the new one throughout. Windows refuses to replace a running executable.
    std::expected<void, OsError> rename_replace(const std::filesystem::path& from,
                                                const std::filesystem::path& to) const;

private:
    explicit Directory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
    std::vector<std::intptr_t> handles_; // the levels held open, the base first
};

} // namespace zento::platform
