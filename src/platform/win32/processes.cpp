// Win32 side: the Toolhelp process list, image paths, termination, process creation.
#include "platform/processes.h"

#include "platform/detail/native_path.h"
#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/long_path.h"
#include "platform/detail/win32/system_path.h"
#include "platform/win32/utf16.h"

#include <tlhelp32.h>
#include <windows.h>

namespace zento::platform {

using win32::Handle;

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

// PROCESS_QUERY_LIMITED_INFORMATION is granted on an elevated or another user's process too,
// PROCESS_TERMINATE is not (an elevated process's integrity label refuses writes from below): such a copy is
// opened to query only.
std::expected<Process, OsError> Process::open(std::uint32_t pid) {
    constexpr DWORD QUERY = PROCESS_QUERY_LIMITED_INFORMATION;
    if (const HANDLE full = OpenProcess(QUERY | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        return Process(reinterpret_cast<std::intptr_t>(full), pid, true);
    }
    if (const HANDLE query = OpenProcess(QUERY, FALSE, pid)) {
        return Process(reinterpret_cast<std::intptr_t>(query), pid, false);
    }
    return std::unexpected(last_error());
}

Process::~Process() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

// Flags 0: the Win32 form of the path, which the kernel resolves from the image's file.
std::expected<std::string, OsError> Process::image_path() const {
    std::wstring buffer(IMAGE_PATH_CAPACITY, L'\0');
    DWORD length = IMAGE_PATH_CAPACITY;
    if (!QueryFullProcessImageNameW(reinterpret_cast<HANDLE>(handle_), 0, buffer.data(), &length)) {
        return std::unexpected(last_error());
    }
    return win32::to_utf8(std::wstring_view(buffer.data(), length));
}

std::expected<void, OsError> Process::terminate(std::uint32_t exit_code) const {
    if (!TerminateProcess(reinterpret_cast<HANDLE>(handle_), exit_code)) {
        return std::unexpected(last_error());
    }
    return {};
}

// TerminateProcess only starts the ending; the handle is signalled once the process has gone, its image's
// files released.
bool Process::wait_for_exit(std::chrono::milliseconds limit) const {
    return may_end_ && WaitForSingleObject(reinterpret_cast<HANDLE>(handle_),
                                           static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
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
