/*
 * Maps a whole file read-only into memory, either from a path, with a descriptor opened just for
 * the mapping, or from an InputFile that is already open. The destructor unmaps it. An empty file
 * becomes a null pointer with size 0, because mmap refuses a length of zero.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

std::expected<MappedFile, OsError> MappedFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const OsError error = last_error();
        ::close(fd);
        return std::unexpected(error);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* data = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Taken before the close, which may overwrite errno.
    const OsError error = data == MAP_FAILED ? last_error() : OsError{};
    ::close(fd); // the mapping keeps the file
    if (data == MAP_FAILED) {
        return std::unexpected(error);
    }
    return MappedFile(data, size);
}

// The descriptor stays with file and is not closed here; the mapping remains valid after file
// closes it.
std::expected<MappedFile, OsError> MappedFile::of(const InputFile& file) {
    const auto size = static_cast<std::size_t>(file.size());
    void* data =
        size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(file.handle()), 0);
    if (data == MAP_FAILED) {
        return std::unexpected(last_error());
    }
    return MappedFile(data, size);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        munmap(data_, size_);
    }
}

} // namespace zento::platform
