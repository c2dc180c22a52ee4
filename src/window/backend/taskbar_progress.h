#pragma once
// What the taskbar button's progress shows for what the window shows: the bar's percent while an update
// runs, no percent while the download has no known size, the bar's percent in the error state on the
// failure screen, nothing once the update is done. Portable: the Windows side only makes the calls.

#include "window/window_report.h"

#include <functional>
#include <memory>
#include <optional>

namespace zento::backend {

enum class TaskbarState { NoProgress, Indeterminate, Normal, Error };

// One change of the button: its state when given, then its percent when given.
struct TaskbarChange {
    std::optional<TaskbarState> state;
    std::optional<int> percent;
    bool operator==(const TaskbarChange&) const = default;
};

// Where the changes go: the taskbar button's interface, or what a test build records.
class TaskbarCalls {
public:
    virtual ~TaskbarCalls() = default;
    virtual void set_state(TaskbarState state) = 0;
    // percent of 100.
    virtual void set_value(int percent) = 0;
};

// Makes the calls in place of the taskbar button's interface (a test build's record); empty for the real
// button.
using TaskbarCallsMaker = std::function<std::unique_ptr<TaskbarCalls>()>;

class TaskbarProgress {
public:
    // The change that brings the button from what it was last given to what shown asks for; nothing when
    // that is what it shows. What is asked counts as shown, whether or not the call succeeds.
    std::optional<TaskbarChange> follow(const WindowReport& shown);
    // The button was made anew: it shows no progress.
    void forget() { button_ = {}; }

private:
    struct Button {
        TaskbarState state = TaskbarState::NoProgress;
        std::optional<int> percent;
        bool operator==(const Button&) const = default;
    };
    static Button wanted(const WindowReport& shown);

    Button button_;
};

// Hands the change to the calls: the state first, then the percent.
void apply(const TaskbarChange& change, TaskbarCalls& calls);

} // namespace zento::backend
