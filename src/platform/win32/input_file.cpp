// Win32 side: a file opened itself (FILE_FLAG_OPEN_REPARSE_POINT), refused when it is a reparse point or a
// directory, and known by its volume serial number and file index.
#include "platform/input_file.h"

#include "platform/detail/native_path.h"
#include "platform/detail/win32/files.h"
#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/system_path.h"

#include <algorithm>
#include <windows.h>

namespace zento::platform {

namespace win32 {
CreateCall input_call() {
    return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN};
}

CreateCall new_file_call() {
    return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT};
}

std::optional<OpenInputError> input_refusal(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return OpenInputError{os_error(ERROR_CANT_ACCESS_FILE), true};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenInputError{os_error(ERROR_DIRECTORY), false, true};
    }
    return std::nullopt;
}

// Wine opens a Unix link as what it leads to, without the reparse attribute, but lists it as a reparse
// point: the listing is asked too.
std::expected<InputFile, OpenInputError> open_input_path(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::unexpected(OpenInputError{invalid_name()});
    }
    const std::wstring native = system_path(path);
    const CreateCall call = input_call();
    Handle file(
        CreateFileW(native.c_str(), call.access, call.share, nullptr, call.disposition, call.flags, nullptr));
    if (!file.valid()) {
        return std::unexpected(OpenInputError{last_error()});
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        return std::unexpected(OpenInputError{last_error()});
    }
    const DWORD listed = GetFileAttributesW(native.c_str());
    const DWORD attributes = info.dwFileAttributes |
                             (listed == INVALID_FILE_ATTRIBUTES ? 0 : listed & FILE_ATTRIBUTE_REPARSE_POINT);
    if (auto refused = input_refusal(attributes)) {
        return std::unexpected(std::move(*refused));
    }
    const auto identity = handle_identity(file.get());
    if (!identity) {
        return std::unexpected(OpenInputError{last_error()});
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return InputFile::adopt(reinterpret_cast<std::intptr_t>(file.release()), *identity, size);
}
} // namespace win32

std::expected<InputFile, OpenInputError> InputFile::open(const std::filesystem::path& path) {
    return win32::open_input_path(path);
}

std::expected<std::size_t, OsError> InputFile::read(std::span<std::uint8_t> into) {
    constexpr std::size_t MAX_CHUNK = 1u << 30;
    std::size_t total = 0;
    while (total < into.size()) {
        const auto chunk = static_cast<DWORD>(std::min(into.size() - total, MAX_CHUNK));
        DWORD count = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into.data() + total, chunk, &count, nullptr)) {
            return std::unexpected(last_error());
        }
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

std::expected<void, OsError> InputFile::rewind() {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN)) {
        return std::unexpected(last_error());
    }
    return {};
}

void InputFile::close() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
}

} // namespace zento::platform
