// The real updater window with a scripted worker, read by a screen reader's calls from inside its own
// process: a reader thread prints the status screen's reading, lets the worker fail, prints the failure
// screen's reading and presses "Đóng". Exits with the window's code, or 1 when the reader gave up.
#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "window/backend/window_shell.h"
#include "windows/accessible_probe.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto LIMIT = 60s;
constexpr auto POLL = 20ms;

std::atomic<bool> may_fail{false};

void give_up(const std::string& reason) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void read_the_window() {
    const zento::test::ComThread com;
    const auto status = zento::test::wait_for_reading("\t40%\t", LIMIT);
    if (!status) {
        give_up(status.error());
    }
    std::printf("%s", status->c_str());
    may_fail = true;
    const auto failure = zento::test::wait_for_reading("\tĐóng\t", LIMIT);
    if (!failure) {
        give_up(failure.error());
    }
    std::printf("%s", failure->c_str());
    std::fflush(stdout);
    if (const auto pressed = zento::test::press_button(); !pressed) {
        give_up(pressed.error());
    }
}

} // namespace

int main() {
    std::thread(read_the_window).detach();
    return zento::backend::run_updater_window(
        [](const zento::StatusSender& sender) -> std::expected<void, std::string> {
            zento::send_status(sender, std::string(zento::text::CHECKING_VERSION), 4.0f);
            zento::send_status(sender, zento::fill_text(zento::text::DOWNLOADING_PERCENT, {"40"}), 40.0f);
            const auto deadline = std::chrono::steady_clock::now() + LIMIT;
            while (!may_fail && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(POLL);
            }
            return std::unexpected("Tải ZIP thất bại: HTTP 404");
        });
}
