#pragma once
// Internal to the Win32 side: an entry looked at through a handle on the entry itself, which entries are
// links, and how an output file is created over what is already at its path (win32/files.cpp).

#include <optional>
#include <string>
#include <windows.h>

namespace zento::platform::win32 {

// How the entry at a path is opened to look at it: the entry itself, not what a link at it points to; a
// directory opens too.
inline constexpr DWORD ENTRY_ITSELF = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// The attributes and the reparse tag of the entry a handle is open on.
std::optional<FILE_ATTRIBUTE_TAG_INFO> entry_info(HANDLE handle);

inline bool is_directory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether an entry with these attributes and reparse tag (FILE_ATTRIBUTE_TAG_INFO) is a link: a reparse point
// whose tag is a name surrogate, a surrogate for another named entity (IsReparseTagNameSurrogate: symbolic
// links, junctions and mount points). Other reparse points (cloud files, deduplicated, projected or
// container files, app execution aliases) are the files and directories they are, served by their filter.
bool is_link(DWORD attributes, DWORD reparse_tag);

// Whether the entry at path, whose handle (opened with ENTRY_ITSELF) gave info, is a link. Where the handle
// shows no reparse point, the path's listing is asked too: Wine opens a Unix link to a directory as the
// directory itself.
bool link_at(const std::wstring& path, const FILE_ATTRIBUTE_TAG_INFO& info);

// What is at an output path before the file is created there.
struct ExistingOutput {
    bool link = false;    // removed before the file is made
    DWORD attributes = 0; // of a file that is no link; 0 when there is none
};
ExistingOutput existing_output(const std::wstring& path);

// The flags and attributes that CreateFileW gets to create the output file over a file with the given
// attributes. CREATE_ALWAYS over a hidden or system file fails with access denied unless the same
// attributes are passed (CreateFile's remarks), so those two are handed on. A link put at the path after the
// look is opened itself, never followed; a reparse point that is no link (a cloud file) is opened through
// its filter, as the file it is, since FILE_FLAG_OPEN_REPARSE_POINT would bypass the filter.
DWORD output_flags(DWORD existing_attributes);

} // namespace zento::platform::win32
