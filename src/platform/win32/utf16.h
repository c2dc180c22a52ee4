#pragma once
// UTF-8 <-> UTF-16 for the Win32 calls, the seam's and those of the program's other Win32 code (the window's
// backend); texts are UTF-8 everywhere else. In the Windows build only; nothing here needs <windows.h>.

#include "common/secret_text.h"

#include <string>
#include <string_view>

namespace zento::platform::win32 {

// Malformed UTF-8 (stray continuation bytes, overlong forms, surrogates, cut-off sequences) becomes U+FFFD
// as common/utf8.h decodes it: one for each maximal subpart of a valid sequence, one for every other byte.
std::wstring to_utf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// text as to_utf8 converts it, appended to a secret; false when it does not all fit.
bool append_secret_utf8(std::wstring_view text, SecretText& out);

// A fixed-size field up to its first NUL, or all of it when there is none.
std::wstring_view until_nul(std::wstring_view field);

} // namespace zento::platform::win32
