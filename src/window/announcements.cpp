#include "window/announcements.h"

namespace zento {

namespace {

using Event = Announcement::Event;
using Screen = WindowReport::Screen;

void announce_failure(std::vector<Announcement>& out) {
    out.push_back({Event::ChildrenChanged, WHOLE_WINDOW});
    // The focus first: a reader that speaks the focus cuts short what it was saying, the alert included.
    out.push_back({Event::Focus, number_of(Screen::Failure, AccessiblePart::CloseButton)});
    out.push_back({Event::Alert, number_of(Screen::Failure, AccessiblePart::FailureText)});
}

} // namespace

void Announcer::announce_status(const WindowReport& report, Clock::time_point now,
                                std::vector<Announcement>& out) {
    if (report.status_text == announced_status_ ||
        (announced_at_ && now - *announced_at_ < STATUS_INTERVAL)) {
        return;
    }
    announced_status_ = report.status_text;
    announced_at_ = now;
    out.push_back({Event::TextChanged, number_of(Screen::Status, AccessiblePart::StatusText)});
}

std::vector<Announcement> Announcer::update(const WindowReport& report, Clock::time_point now) {
    std::vector<Announcement> out;
    if (!last_) {
        announced_status_ = report.status_text;
    } else if (report.screen == Screen::Failure) {
        if (last_->screen != Screen::Failure) {
            announce_failure(out);
        }
    } else if (report.screen == Screen::Status) {
        if (report.percent != last_->percent) {
            out.push_back({Event::ValueChanged, number_of(Screen::Status, AccessiblePart::Progress)});
        }
        announce_status(report, now, out);
    }
    last_ = report;
    return out;
}

} // namespace zento
