#include "platform/mapped_file.h"

#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/system_path.h"

#include <windows.h>

namespace zento::platform {

// The view keeps the mapping and the file open once both handles are closed.
std::expected<MappedFile, OsError> MappedFile::open(const std::filesystem::path& path) {
    const win32::Handle file(CreateFileW(win32::system_path(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return std::unexpected(last_error());
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        return std::unexpected(last_error());
    }
    if (size.QuadPart == 0) {
        return MappedFile(nullptr, 0);
    }
    const win32::Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) {
        return std::unexpected(last_error());
    }
    void* data = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (data == nullptr) {
        return std::unexpected(last_error());
    }
    return MappedFile(data, static_cast<std::size_t>(size.QuadPart));
}

std::expected<MappedFile, OsError> MappedFile::of(const InputFile& file) {
    if (file.size() == 0) {
        return MappedFile(nullptr, 0);
    }
    const win32::Handle mapping(
        CreateFileMappingW(reinterpret_cast<HANDLE>(file.handle()), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) {
        return std::unexpected(last_error());
    }
    void* data = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(file.size()));
    if (data == nullptr) {
        return std::unexpected(last_error());
    }
    return MappedFile(data, static_cast<std::size_t>(file.size()));
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        UnmapViewOfFile(data_);
    }
}

} // namespace zento::platform
