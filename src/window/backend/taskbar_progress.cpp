#include "window/backend/taskbar_progress.h"

namespace zento::backend {

TaskbarProgress::Button TaskbarProgress::wanted(const WindowReport& shown) {
    switch (shown.screen) {
    case WindowReport::Screen::Finished:
        return {};
    case WindowReport::Screen::Failure:
        return {TaskbarState::Error, shown.percent};
    case WindowReport::Screen::Status:
        break;
    }
    if (!shown.percent) {
        return {TaskbarState::Indeterminate, std::nullopt};
    }
    return {TaskbarState::Normal, shown.percent};
}

// A percent goes out when it differs from the one last given, and again after a state that shows none.
std::optional<TaskbarChange> TaskbarProgress::follow(const WindowReport& shown) {
    const Button next = wanted(shown);
    if (next == button_) {
        return std::nullopt;
    }
    TaskbarChange change;
    if (next.state != button_.state) {
        change.state = next.state;
    }
    const bool had_percent = button_.state == TaskbarState::Normal || button_.state == TaskbarState::Error;
    if (next.percent && (next.percent != button_.percent || !had_percent)) {
        change.percent = next.percent;
    }
    // The percent is kept through states without one, so that it goes out again only when it changed.
    button_ = Button{next.state, next.percent ? next.percent : button_.percent};
    if (!change.state && !change.percent) {
        return std::nullopt;
    }
    return change;
}

void apply(const TaskbarChange& change, TaskbarCalls& calls) {
    if (change.state) {
        calls.set_state(*change.state);
    }
    if (change.percent) {
        calls.set_value(*change.percent);
    }
}

} // namespace zento::backend
