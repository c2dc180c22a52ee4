#pragma once
// A file's bytes mapped read-only into memory, so that a file larger than memory can be read as one span.

#include "platform/error.h"
#include "platform/input_file.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <utility>

namespace zento::platform {

// The bytes are the file's own pages, so a change that someone makes to the file while it is mapped may
// show in them on either system; what differs is what may happen to it meanwhile. POSIX: it opens whoever
// else holds it, for writing too; cut short while mapped, a page past its new end ends the process when
// read (SIGBUS). Windows: it is opened shared for reading and deleting only, so it does not open while
// someone holds it for writing; once mapped it cannot be cut short (ERROR_USER_MAPPED_FILE).
class MappedFile {
public:
    // The whole file at path; an empty file maps to no bytes.
    static std::expected<MappedFile, OsError> open(const std::filesystem::path& path);
    // The whole of a file already open, as big as it was when opened; the mapping does not need the file
    // to stay open.
    static std::expected<MappedFile, OsError> of(const InputFile& file);

    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zento::platform
