#pragma once
// A file opened for reading as the entry it is, never through a link, and known by its identity (paths.h),
// so that a caller can tell whether the file it opens is the one it looked at before.

#include "platform/error.h"
#include "platform/paths.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <utility>

namespace zento::platform {

struct OpenInputError {
    OsError error;
    bool link = false;        // the entry is a link (on Windows any reparse point): not opened through it
    bool not_regular = false; // the entry is a directory, a FIFO, a socket or a device
};

// A regular file open for reading; closed when destroyed.
class InputFile {
public:
    // The file at path, its last level never followed; the levels above it are the caller's to check (by the
    // identity). POSIX: open with O_NOFOLLOW (a link answers ELOOP), O_NONBLOCK so that a FIFO put there does
    // not hold the open, then fstat: anything but a regular file is refused. Windows: CreateFileW with
    // FILE_FLAG_OPEN_REPARSE_POINT, which opens a link itself, then refused as one: any reparse point, a
    // cloud file among them, is refused. It is shared for reading and deleting only, so nobody writes it
    // while it is open.
    static std::expected<InputFile, OpenInputError> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)), identity_(other.identity_), size_(other.size_) {}
    InputFile& operator=(InputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
            identity_ = other.identity_;
            size_ = other.size_;
        }
        return *this;
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { close(); }

    // Both as they were when the file was opened.
    FileIdentity identity() const { return identity_; }
    std::uint64_t size() const { return size_; }

    // Reads into all of into unless the file ends first: the bytes read.
    std::expected<std::size_t, OsError> read(std::span<std::uint8_t> into);
    // Back to the first byte.
    std::expected<void, OsError> rewind();

    std::intptr_t handle() const { return handle_; }

    // The seam's own: a handle that its side opened and checked.
    static InputFile adopt(std::intptr_t handle, FileIdentity identity, std::uint64_t size) {
        return InputFile(handle, identity, size);
    }

private:
    InputFile(std::intptr_t handle, FileIdentity identity, std::uint64_t size)
        : handle_(handle), identity_(identity), size_(size) {}
    void close();
    std::intptr_t handle_ = -1;
    FileIdentity identity_{};
    std::uint64_t size_ = 0;
};

} // namespace zento::platform
