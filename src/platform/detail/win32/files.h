#pragma once
// Internal to the Win32 side: an entry looked at through a handle on the entry itself, which entries are
// links, and how an output file is created over what is already at its path (win32/files.cpp).

#include "platform/input_file.h"

#include <expected>
#include <filesystem>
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

// What CreateFileW is handed to open a file.
struct CreateCall {
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD flags = 0;
};

// A file opened for reading as the entry it is: FILE_FLAG_OPEN_REPARSE_POINT opens a link or another
// reparse point itself instead of what it leads to (CreateFile's remarks), and input_refusal refuses it
// then; shared for reading and deleting, not for writing, so nobody changes it while it is read.
CreateCall input_call();

// A file made new: CREATE_NEW fails on anything at the name with ERROR_FILE_EXISTS, a link included, and
// with FILE_FLAG_OPEN_REPARSE_POINT a link there is never followed to make its target.
CreateCall new_file_call();

// Why a file opened with input_call is not read: a reparse point (link set) or a directory (not_regular);
// nullopt for a plain file.
std::optional<OpenInputError> input_refusal(DWORD attributes);

// The file at path opened with input_call and checked by input_refusal.
std::expected<InputFile, OpenInputError> open_input_path(const std::filesystem::path& path);

// The identity of the file a handle is open on (paths.h), an id of zero as it is; nullopt when the system
// does not say (win32/paths.cpp).
std::optional<FileIdentity> handle_identity(HANDLE file);

} // namespace zento::platform::win32
