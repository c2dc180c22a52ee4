// The Win32 functions that the seam calls, counted through the program's import table: each slot is pointed
// at a counting function that hands on to the function the loader put there. The seam is linked into this
// program, so that its calls go through these slots.
#include "update/platform_calls.h"

#include <windows.h>

extern "C" {
extern decltype(&CreateFileW) __imp_CreateFileW;
extern decltype(&CloseHandle) __imp_CloseHandle;
extern decltype(&GetFileInformationByHandle) __imp_GetFileInformationByHandle;
extern decltype(&GetFileAttributesW) __imp_GetFileAttributesW;
extern decltype(&CreateDirectoryW) __imp_CreateDirectoryW;
extern decltype(&WriteFile) __imp_WriteFile;
}

namespace {

using zento::test::CallCounts;

void count(std::size_t CallCounts::*field) {
    if (auto* counts = zento::test::detail::counting()) {
        ++(counts->*field);
    }
}

// The slot pointed at replacement for the life of the program; returns what the loader had put there.
template <typename Function>
Function* redirect(Function*& slot, Function* replacement) {
    Function* const loaded = slot;
    DWORD was = 0;
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &was);
    slot = replacement;
    VirtualProtect(&slot, sizeof slot, was, &was);
    return loaded;
}

decltype(&CreateFileW) real_create_file;
decltype(&CloseHandle) real_close_handle;
decltype(&GetFileInformationByHandle) real_file_information;
decltype(&GetFileAttributesW) real_file_attributes;
decltype(&CreateDirectoryW) real_create_directory;
decltype(&WriteFile) real_write_file;

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    count(&CallCounts::opens);
    if (disposition == CREATE_NEW) {
        count(&CallCounts::exclusive);
    }
    return real_create_file(path, access, share, security, disposition, flags, model);
}

BOOL WINAPI close_handle(HANDLE handle) {
    count(&CallCounts::closes);
    return real_close_handle(handle);
}

BOOL WINAPI file_information(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    count(&CallCounts::looks);
    return real_file_information(handle, info);
}

DWORD WINAPI file_attributes(LPCWSTR path) {
    count(&CallCounts::looks);
    return real_file_attributes(path);
}

BOOL WINAPI create_directory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
    count(&CallCounts::makes);
    return real_create_directory(path, security);
}

BOOL WINAPI write_file(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    count(&CallCounts::writes);
    return real_write_file(file, data, size, written, overlapped);
}

const bool redirected = [] {
    real_create_file = redirect(__imp_CreateFileW, &create_file);
    real_close_handle = redirect(__imp_CloseHandle, &close_handle);
    real_file_information = redirect(__imp_GetFileInformationByHandle, &file_information);
    real_file_attributes = redirect(__imp_GetFileAttributesW, &file_attributes);
    real_create_directory = redirect(__imp_CreateDirectoryW, &create_directory);
    real_write_file = redirect(__imp_WriteFile, &write_file);
    return true;
}();

} // namespace
