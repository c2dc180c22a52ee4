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
// and never through a link (a symbolic link; on Windows also a junction or any other reparse point). Files
// are created and removed in it through the open levels, so that none of them can be swapped for a link
// meanwhile. The base itself may be reached through links.
class Directory {
public:
    // base/relative, whose levels that do not exist are created when create_missing. nullopt: a level is a
    // link, and nothing below it was created or opened. A level "." or ".." is refused.
    static std::expected<std::optional<Directory>, OsError>
    open_below(const std::filesystem::path& base, const std::filesystem::path& relative, bool create_missing);
    Directory(Directory&& other) noexcept
        : path_(std::move(other.path_)), handles_(std::exchange(other.handles_, {})) {}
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
