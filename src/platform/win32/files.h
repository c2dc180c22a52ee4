#pragma once
// Internal to the Win32 side: how an output file is created over what is already at its path.

#include <string>
#include <windows.h>

namespace zento::platform::win32 {

// What is at an output path before the file is created there.
struct ExistingOutput {
    bool link = false;    // a link or another reparse point, removed before the file is made
    DWORD attributes = 0; // of a file that is no link; 0 when there is none
};
ExistingOutput existing_output(const std::wstring& path);

// The flags and attributes that CreateFileW gets to create the output file over a file with the given
// attributes. CREATE_ALWAYS over a hidden or system file fails with access denied unless the same
// attributes are passed (CreateFile's remarks), so those two are handed on. A link put at the path after the
// look is opened itself, never followed.
DWORD output_flags(DWORD existing_attributes);

} // namespace zento::platform::win32
