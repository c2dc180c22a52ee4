// Win32 side: the Toolhelp process list, image paths, termination, process creation.
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/long_path.h"
#include "platform/win32/system_path.h"
#include "platform/win32/utf16.h"

#include <tlhelp32.h>
#include <windows.h>

namespace zento::platform {

using win32::Handle;
using win32::last_error;

namespace {
// Counted in wchar_t, not bytes. Windows paths end at about 32,767 characters, so one call with
// this buffer is enough and process_image_path needs no loop that grows it.
constexpr DWORD IMAGE_PATH_CAPACITY = 32'768;
} // namespace

std::uint32_t current_process_id() {
    return GetCurrentProcessId();
}

// Walks one snapshot, so the list shows a single moment: a process in it may have ended by the
// time its pid is used.
std::expected<std::vector<ProcessEntry>, OsError> list_processes() {
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) {
        return std::unexpected(last_error());
    }
    std::vector<ProcessEntry> entries;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // The same entry is filled again for each process, so the name is cut at its NUL and
        // converted to a string of its own before the next call overwrites it.
        const std::wstring_view exe_file(entry.szExeFile, std::size(entry.szExeFile));
        entries.push_back({entry.th32ProcessID, win32::to_utf8(win32::until_nul(exe_file))});
    }
    // The loop stops both at the end of the list and on an error; only the last error tells them
    // apart, so no other call may come between. After an error the entries gathered so far are
    // dropped rather than returned as a full list.
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) {
        return std::unexpected(os_error(code));
    }
    return entries;
}

std::expected<std::string, OsError> process_image_path(std::uint32_t pid) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) {
        return std::unexpected(last_error());
    }
    std::wstring buffer(IMAGE_PATH_CAPACITY, L'\0');
    // Goes in as the buffer's capacity and comes back as the number of characters written, without
    // the NUL.
    DWORD length = IMAGE_PATH_CAPACITY;
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &length)) {
        return std::unexpected(last_error());
    }
    return win32::to_utf8(std::wstring_view(buffer.data(), length));
}

// Success means that the end was requested, not that the process is gone: TerminateProcess returns
// before that, so a caller who needs it gone has to look again.
std::expected<void, OsError> terminate_process(std::uint32_t pid, std::uint32_t exit_code) {
    const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process.valid() || !TerminateProcess(process.get(), exit_code)) {
        return std::unexpected(last_error());
    }
    return {};
}

namespace {
// The short (8.3) form of a path, without prefix; empty when the volume keeps none.
std::wstring short_form(const std::wstring& extended) {
    const DWORD needed = GetShortPathNameW(extended.c_str(), nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetShortPathNameW(extended.c_str(), buffer.data(), needed);
    // A success returns the length without the NUL, so 19 when needed was 20. A value of needed or
    // more means the path's short form grew between the two calls and the buffer was not filled.
    if (length == 0 || length >= needed) {
        return {};
    }
    buffer.resize(length);
    return win32::without_extended_prefix(buffer);
}
} // namespace

std::expected<std::wstring, OsError> win32::start_directory(const std::filesystem::path& dir) {
    const std::wstring extended = system_path(dir);
    if (std::wstring plain = without_extended_prefix(extended); fits_current_directory(plain)) {
        return plain;
    }
    if (std::wstring shorter = short_form(extended); !shorter.empty() && fits_current_directory(shorter)) {
        return shorter;
    }
    return std::unexpected(os_error(ERROR_FILENAME_EXCED_RANGE));
}

// The command line is the quoted program path alone; the handles are inherited and no creation flag is set,
// so the program shares the caller's console and standard handles. The program's path goes in its
// extended-length form only when it is too long for the plain one.
std::expected<void, OsError> start_process(const std::filesystem::path& exe,
                                           const std::filesystem::path& working_dir) {
    // c_str() would end at an embedded NUL and name another file or folder.
    if (holds_nul(exe) || holds_nul(working_dir)) {
        return std::unexpected(win32::invalid_name());
    }
    const auto directory = win32::start_directory(working_dir);
    if (!directory) {
        return std::unexpected(directory.error());
    }
    const std::wstring extended = win32::system_path(exe);
    const std::wstring plain = win32::without_extended_prefix(extended);
    const std::wstring& program = win32::fits_max_path(plain) ? plain : extended;
    // CreateProcessW may write into the command line, so it gets a modifiable string of its own.
    // The quotes keep a path with spaces together as one argument.
    std::wstring command_line = L"\"" + plain + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory->c_str(), &startup, &started)) {
        return std::unexpected(last_error());
    }
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    return {};
}

} // namespace zento::platform
