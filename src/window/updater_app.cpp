#include "window/updater_app.h"

#include "window/status_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace zento {

UpdaterApp::UpdaterApp(UpdateRun run, ThreadSpawner spawn)
    : status_text(text::PREPARING), run_(std::move(run)), spawn_(std::move(spawn)) {}

void UpdaterApp::start_worker(WindowCommands& window) {
    worker_started = true;
    auto [sender, new_receiver] = make_status_channel();
    receiver = std::move(new_receiver);
    // std::function needs a copyable body; the sender itself moves into the worker's wrapper.
    auto shared_sender = std::make_shared<StatusSender>(std::move(sender));
    auto spawned = spawn_(WORKER_STACK_SIZE,
                          [run = run_, sender = std::move(shared_sender), repaint = window.repaint_handle()] {
                              run_worker(run, std::move(*sender), repaint);
                          });
    if (!spawned) {
        // Without its worker the window has nothing to show: stop here, as a failed start of the program.
        std::fprintf(stderr, "failed to spawn thread: %s\n", platform::describe(spawned.error()).c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

void UpdaterApp::apply(UpdateStatus status, WindowCommands& window) {
    if (auto* progress = std::get_if<Progress>(&status)) {
        percent = progress->percent;
        work_size = progress->size;
        status_text = std::move(progress->text);
        window.request_repaint();
    } else if (std::holds_alternative<Finished>(status)) {
        percent = percent::COMPLETED;
        status_text = text::COMPLETED;
        finished = true;
        receiver.reset();
        window.close();
    } else {
        error_text = std::move(std::get<Failed>(status).text);
        receiver.reset();
        window.request_repaint();
    }
}

void UpdaterApp::poll_status(WindowCommands& window) {
    if (!error_text && !finished && !worker_started) {
        start_worker(window);
    }
    std::vector<UpdateStatus> drained = receiver ? receiver->take_all() : std::vector<UpdateStatus>{};
    for (auto& status : drained) {
        apply(std::move(status), window);
    }
    if (!error_text && !finished) {
        window.request_repaint();
    }
    window.report(shown());
}

namespace {

// The bar's percent as its label rounds it; nothing for NaN.
std::optional<int> whole_percent(float percent) {
    if (std::isnan(percent)) {
        return std::nullopt;
    }
    return static_cast<int>(std::nearbyint(percent));
}

} // namespace

WindowReport UpdaterApp::shown() const {
    WindowReport report;
    if (error_text) {
        report.screen = WindowReport::Screen::Failure;
        report.percent = whole_percent(percent);
        report.failure_title = text::FAILURE_TITLE;
        report.failure_text = *error_text;
    } else if (finished) {
        report.screen = WindowReport::Screen::Finished;
        report.percent = whole_percent(percent);
    } else {
        report.percent = work_size == WorkSize::Unknown ? std::nullopt : whole_percent(percent);
        report.status_text = status_text;
    }
    return report;
}

void UpdaterApp::draw(WindowCommands& window) const {
    const ScreenActions actions = draw_screen(style, status_text, percent, error_text);
    if (actions.drag) {
        window.start_drag();
    }
    if (actions.close) {
        window.close();
    }
}

} // namespace zento
