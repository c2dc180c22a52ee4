#pragma once
// Files and directories: what is at a path, and directories walked one level at a time, in which files are
// created, written, removed and renamed.

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zento::platform {

enum class FileKind { Missing, Directory, Other };
// Follows links; Missing also when the path cannot be queried.
FileKind file_kind(const std::filesystem::path& path);
// Whether the entry at path is itself a link: a symbolic link; on Windows any reparse point (a junction too).
bool is_link(const std::filesystem::path& path);

struct CreateFileError {
    OsError error;
    bool locked = false; // held by someone else in a way that may pass: worth retrying
};

class Directory;

// A file open for writing; closed when destroyed.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    OutputFile& operator=(OutputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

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
// and never through a link (a symbolic link; on Windows also a junction or any other reparse point). Every
// level from the base down is held open, so that moving to another directory below the same base opens only
// the levels that differ; what is held is bounded by the depth of one path. Files are created and removed in
// it through the open levels, so that none of them can be swapped for a link meanwhile. The base itself may
// be reached through links.
class Directory {
public:
    // The base directory itself.
    static std::expected<Directory, OsError> open(const std::filesystem::path& base);
    // base/relative, whose levels that do not exist are created when create_missing. nullopt: a level is a
    // link, and nothing below it was created or opened. A level "." or ".." is refused.
    static std::expected<std::optional<Directory>, OsError>
    open_below(const std::filesystem::path& base, const std::filesystem::path& relative, bool create_missing);
    Directory(Directory&& other) noexcept
        : path_(std::move(other.path_)), levels_(std::exchange(other.levels_, {})) {}
    Directory& operator=(Directory&&) = delete;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    // Moves to base/relative, the base being the one this directory was opened from, as open_below would
    // reach it: the levels shared with the present path stay open, the others are closed or opened. false: a
    // level is a link; then, as on an error, the directory stands at the last level reached above it.
    std::expected<bool, OsError> move_to(const std::filesystem::path& relative, bool create_missing);

    // base/relative, a level for each of relative's.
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

    // One open level: its name (empty for the base), its handle, and whether this directory made it. In a
    // level it made, a file is first made anew, which needs no look at what was there.
    struct Level {
        std::filesystem::path name;
        std::intptr_t handle = -1;
        bool made = false;
    };

private:
    Directory(std::filesystem::path path, Level base) : path_(std::move(path)) { levels_.push_back(base); }
    void close_below(std::size_t kept);
    std::filesystem::path path_;
    std::vector<Level> levels_; // the base first
};

} // namespace zento::platform
