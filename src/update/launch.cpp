#include "update/launch.h"

#include "common/status_channel.h"
#include "common/text.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "update/catalogue.h"
#include "update/path_containment.h"

namespace zento {

// exe_name comes from the server: a name that leads outside install_dir counts as not found, so that the
// manifest cannot start a program from elsewhere.
std::expected<void, std::string> launch_application(const StatusSender& sender,
                                                    const std::filesystem::path& install_dir,
                                                    std::string_view exe_name) {
    const auto exe = resolve_inside(install_dir, exe_name);
    const std::string shown_name = shown_input(exe_name);
    if (!exe || platform::file_kind(*exe) != platform::FileKind::Other) {
        return std::unexpected(fill_text(text::EXE_MISSING, {shown_name}));
    }
    send_status(sender, fill_text(text::LAUNCHING, {shown_name}), percent::LAUNCHING);
    if (auto started = platform::start_process(*exe, install_dir); !started) {
        return std::unexpected(
            fill_text(text::CANNOT_START, {shown_name, platform::describe(started.error())}));
    }
    return {};
}

} // namespace zento
