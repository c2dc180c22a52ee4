#pragma once
// What a screen reader is told as the window's report changes from one frame to the next: a new status line
// politely and at most a few times a second, a new percent on the bar, the failure at once as an alert.

#include "common/clock.h"
#include "window/accessible_parts.h"
#include "window/window_report.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zento {

struct Announcement {
    enum class Event {
        TextChanged,     // the part's text is new; read it when the reader is free
        ValueChanged,    // the progress bar's value is new
        Alert,           // read the part now, before anything else
        Focus,           // the part holds the keyboard focus
        ChildrenChanged, // the window shows other parts
    };
    Event event;
    long part; // its number on the screen (accessible_parts.h), or WHOLE_WINDOW
    bool operator==(const Announcement&) const = default;
};

class Announcer {
public:
    // The shortest time between two announcements of the status line.
    static constexpr std::chrono::milliseconds STATUS_INTERVAL{400};

    // The announcements for this frame's report. The first report announces nothing: the window appearing
    // is told by the system. A status line that comes sooner than STATUS_INTERVAL after the last one
    // announced waits, and the newest line is announced once the interval has passed.
    std::vector<Announcement> update(const WindowReport& report, Clock::time_point now);

private:
    void announce_status(const WindowReport& report, Clock::time_point now, std::vector<Announcement>& out);

    std::optional<WindowReport> last_;
    std::string announced_status_;
    std::optional<Clock::time_point> announced_at_;
};

} // namespace zento
