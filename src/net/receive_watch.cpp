#include "net/receive_watch.h"

#include <algorithm>

namespace zento::net {

void WaitClock::stop() {
    waited_ = now();
    since_.reset();
}

WaitDuration WaitClock::now() const {
    return since_ ? waited_ + (std::chrono::steady_clock::now() - *since_) : waited_;
}

void ReceiveWatch::counted(std::size_t bytes, WaitDuration at) {
    if (bytes == 0) {
        return;
    }
    last_seen_ = at;
    recent_.push_back({at, bytes});
    recent_bytes_ += bytes;
    while (recent_.size() > 1 && recent_bytes_ - recent_.front().bytes >= limits_.low_speed_bytes) {
        recent_bytes_ -= recent_.front().bytes;
        recent_.pop_front();
    }
}

// The stretch (t - low_speed_time, t] holds fewer than the low-speed bytes once the oldest of the latest
// arrivals that make them lies at its start or before; while fewer came in all, from the first whole
// stretch on.
WaitDuration ReceiveWatch::slow_deadline() const {
    const bool enough = !recent_.empty() && recent_bytes_ >= limits_.low_speed_bytes;
    return (enough ? recent_.front().at : WaitDuration{}) + limits_.low_speed_time;
}

WatchVerdict ReceiveWatch::verdict(WaitDuration at) const {
    if (at >= stall_deadline()) {
        return WatchVerdict::Stalled;
    }
    if (at >= slow_deadline()) {
        return WatchVerdict::TooSlow;
    }
    return WatchVerdict::Waiting;
}

WaitDuration ReceiveWatch::deadline() const {
    return std::min(stall_deadline(), slow_deadline());
}

} // namespace zento::net
