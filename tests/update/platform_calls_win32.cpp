// The Win32 functions that the seam calls, counted through the program's import table: each slot is pointed
// at a counting function that hands on to the function the loader put there. The seam is linked into this
// program, so that its calls go through these slots.
#include "common/import_slot.h"
#include "update/platform_calls.h"

#include <windows.h>

extern "C" {
extern decltype(&CreateFileW) __imp_CreateFileW;
extern decltype(&CloseHandle) __imp_CloseHandle;
extern decltype(&GetFileInformationByHandle) __imp_GetFileInformationByHandle;
extern decltype(&GetFileInformationByHandleEx) __imp_GetFileInformationByHandleEx;
extern decltype(&GetFileAttributesW) __imp_GetFileAttributesW;
extern decltype(&CreateDirectoryW) __imp_CreateDirectoryW;
extern decltype(&WriteFile) __imp_WriteFile;
}

namespace {

using zento::test::CallCounts;
using zento::test::redirect;

void count(std::size_t CallCounts::*field) {
    if (auto* counts = zento::test::detail::counting()) {
        ++(counts->*field);
    }
}

decltype(&CreateFileW) real_create_file;
decltype(&CloseHandle) real_close_handle;
decltype(&GetFileInformationByHandle) real_file_information;
decltype(&GetFileInformationByHandleEx) real_file_information_ex;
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

// Counts its call as field, then hands on to the function that the loader put in the slot.
template <auto& real, std::size_t CallCounts::*field, typename... Arguments>
auto WINAPI counted(Arguments... arguments) -> decltype(real(arguments...)) {
    count(field);
    return real(arguments...);
}

const bool redirected = [] {
    real_create_file = redirect(__imp_CreateFileW, &create_file);
    real_close_handle = redirect(__imp_CloseHandle, &counted<real_close_handle, &CallCounts::closes>);
    real_file_information =
        redirect(__imp_GetFileInformationByHandle, &counted<real_file_information, &CallCounts::looks>);
    real_file_information_ex =
        redirect(__imp_GetFileInformationByHandleEx, &counted<real_file_information_ex, &CallCounts::looks>);
    real_file_attributes =
        redirect(__imp_GetFileAttributesW, &counted<real_file_attributes, &CallCounts::looks>);
    real_create_directory =
        redirect(__imp_CreateDirectoryW, &counted<real_create_directory, &CallCounts::makes>);
    real_write_file = redirect(__imp_WriteFile, &counted<real_write_file, &CallCounts::writes>);
    return true;
}();

} // namespace
