// Win32 side: the program's arguments from the UTF-16 command line. Apart from the other calls so that only
// the programs that read their arguments import shell32.
#include "platform/arguments.h"

#include "platform/win32/utf16.h"

#include <memory>
#include <windows.h>
// shellapi.h takes its types from windows.h.
#include <shellapi.h>

namespace zento::platform {

namespace {
struct ArgvFreer {
    void operator()(wchar_t** argv) const { LocalFree(argv); }
};
} // namespace

// argc and argv, the C runtime's ANSI reading of the same command line, are not needed here.
std::expected<std::vector<std::string>, OsError> program_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    const std::unique_ptr<wchar_t*, ArgvFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        return std::unexpected(last_error());
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win32::to_utf8(wide.get()[i]));
    }
    return arguments;
}

} // namespace zento::platform
