// The real updater window with a scripted worker, for the tests that run it under Xvfb or Wine.
//   zento_scripted_updater finish RELEASE_FILE   shows 40 %, finishes once RELEASE_FILE exists
//   zento_scripted_updater fail                  shows 40 %, then fails; the window stays open
//   zento_scripted_updater fail_with REASON_FILE the same, failing with the file's text
// --taskbar RECORD_FILE before the mode: the taskbar button's calls, once the shell made the button, are
// appended to RECORD_FILE ("state normal", "value 40", ...) instead of going to the shell.
#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "window/backend/window_shell.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

constexpr auto RELEASE_POLL = std::chrono::milliseconds(20);
constexpr auto RELEASE_WAIT_LIMIT = std::chrono::seconds(120);
constexpr std::string_view FAILURE =
    "Tải ZIP thất bại: HTTP 404 — máy chủ không có gói cập nhật cho phiên bản này, hãy thử lại sau ít phút";

std::expected<void, std::string> wait_for(const std::filesystem::path& release) {
    const auto deadline = std::chrono::steady_clock::now() + RELEASE_WAIT_LIMIT;
    while (!std::filesystem::exists(release)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::unexpected("the test never released the worker");
        }
        std::this_thread::sleep_for(RELEASE_POLL);
    }
    return {};
}

// One line a call, written through at once: the test reads the file while the window runs.
class RecordedTaskbar final : public zento::backend::TaskbarCalls {
public:
    explicit RecordedTaskbar(const std::filesystem::path& file) : out_(file, std::ios::app) {}

    void set_state(zento::backend::TaskbarState state) override {
        static constexpr const char* NAMES[] = {"none", "indeterminate", "normal", "error"};
        out_ << "state " << NAMES[static_cast<int>(state)] << std::endl;
    }
    void set_value(int percent) override { out_ << "value " << percent << std::endl; }

private:
    std::ofstream out_;
};

} // namespace

int main(int argc, char** argv) {
    zento::backend::TaskbarCallsMaker taskbar;
    if (argc > 2 && std::string_view(argv[1]) == "--taskbar") {
        taskbar = [file = std::filesystem::path(argv[2])] { return std::make_unique<RecordedTaskbar>(file); };
        argc -= 2;
        argv += 2;
    }
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (!(mode == "fail" && argc == 2) && !((mode == "finish" || mode == "fail_with") && argc == 3)) {
        std::cerr
            << "usage: zento_scripted_updater [--taskbar RECORD_FILE] finish RELEASE_FILE | fail | fail_with "
               "REASON_FILE\n";
        return 2;
    }
    const std::filesystem::path release = mode == "finish" ? argv[2] : "";
    std::string failure(FAILURE);
    if (mode == "fail_with") {
        const auto reason = zento::read_whole_file(argv[2]);
        if (!reason) {
            std::cerr << "cannot read " << argv[2] << "\n";
            return 2;
        }
        failure.assign(reason->begin(), reason->end());
    }
    return zento::backend::run_updater_window(
        [=](const zento::StatusSender& sender) -> std::expected<void, std::string> {
            zento::send_status(sender, std::string(zento::text::CHECKING_VERSION), 4.0f);
            zento::send_status(sender, zento::fill_text(zento::text::DOWNLOADING_PERCENT, {"40"}), 40.0f);
            if (mode != "finish") {
                return std::unexpected(failure);
            }
            if (auto released = wait_for(release); !released) {
                return released;
            }
            zento::send_status(sender, std::string(zento::text::COMPLETED), 100.0f);
            return {};
        },
        std::move(taskbar));
}
