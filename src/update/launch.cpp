#include "update/launch.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "update/path_containment.h"

namespace zento {

// exe_name comes from the server: a name that leads outside install_dir counts as not found, so that the
// manifest cannot start a program from elsewhere.
std::expected<void, LaunchFailure> launch_application(const StatusSender& sender,
                                                      const std::filesystem::path& install_dir,
                                                      std::string_view exe_name) {
    const auto exe = resolve_inside(install_dir, exe_name);
    if (!exe || platform::file_kind(*exe) != platform::FileKind::Other) {
        return std::unexpected(
            LaunchFailure{.kind = LaunchFailureKind::ExeMissing, .exe_name = std::string(exe_name)});
    }
    send_status(sender, fill_text(text::LAUNCHING, {shown_input(exe_name)}), percent::LAUNCHING);
    if (auto started = platform::start_process(*exe, install_dir); !started) {
        return std::unexpected(LaunchFailure{.kind = LaunchFailureKind::CannotStart,
                                             .exe_name = std::string(exe_name),
                                             .os = started.error()});
    }
    return {};
}

} // namespace zento
