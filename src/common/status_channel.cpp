/*
 * Passes messages between two ends that share one ChannelState, whose mutex guards its fields. An
 * end that is destroyed or assigned over marks itself gone under the lock and drops its reference:
 * the sender's going wakes a waiting receiver, the receiver's going makes later sends fail.
 * Receiving swaps the whole queue out, so the messages are moved to the caller without holding up
 * the sender.
 */
#include "common/status_channel.h"

#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>

namespace zento {

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<UpdateStatus> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
    bool receiver_waits = false; // for a message: the next send wakes it

    // Waits until a message has arrived or the sender is gone.
    void wait_for_message(std::unique_lock<std::mutex>& lock) {
        // Set while the lock is held, which wait releases only as it blocks, so a send either
        // leaves its message for the check or sees the flag.
        receiver_waits = true;
        arrived.wait(lock, [&] { return !queue.empty() || !sender_alive; });
        receiver_waits = false;
    }
};
} // namespace detail

StatusSender& StatusSender::operator=(StatusSender&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

StatusSender::~StatusSender() {
    release();
}

void StatusSender::release() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        // Changed under the lock, or it could fall between the receiver's check and its sleep, and
        // the wake-up would be lost.
        state_->sender_alive = false;
    }
    state_->arrived.notify_all();
    state_.reset();
}

bool StatusSender::send(UpdateStatus status) const {
    if (!state_) {
        return false;
    }
    bool wake = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) {
            return false;
        }
        state_->queue.push_back(std::move(status));
        // Read under the lock but acted on after it, so that the woken receiver does not run into
        // a mutex still held.
        wake = state_->receiver_waits;
    }
    if (wake) {
        state_->arrived.notify_one();
    }
    return true;
}

StatusReceiver& StatusReceiver::operator=(StatusReceiver&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

StatusReceiver::~StatusReceiver() {
    release();
}

void StatusReceiver::release() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        // A sender that lives on would otherwise keep these unread messages in memory.
        state_->queue.clear();
    }
    // The sender may still hold the state; it only sees receiver_alive == false from now on.
    state_.reset();
}

std::vector<UpdateStatus> StatusReceiver::take_all() {
    std::vector<UpdateStatus> taken;
    if (!state_) {
        return taken;
    }
    std::deque<UpdateStatus> arrived;
    {
        std::lock_guard lock(state_->mutex);
        arrived.swap(state_->queue);
    }
    taken.reserve(arrived.size());
    std::move(arrived.begin(), arrived.end(), std::back_inserter(taken));
    return taken;
}

std::vector<UpdateStatus> StatusReceiver::receive_all(std::chrono::milliseconds pause) {
    if (!state_) {
        return {};
    }
    {
        std::unique_lock lock(state_->mutex);
        // receiver_waits is still false here, so sends only queue.
        state_->arrived.wait_for(lock, pause, [&] { return !state_->sender_alive; });
        state_->wait_for_message(lock);
    }
    // Called with the lock released, because take_all locks the same mutex and that is not
    // recursive.
    return take_all();
}

std::pair<StatusSender, StatusReceiver> make_status_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    return {StatusSender(state), StatusReceiver(state)};
}

void send_status(const StatusSender& sender, std::string text, float percent, WorkSize size) {
    // Both comparisons are false for NaN, which therefore stays as it is.
    if (percent < 0.0f) {
        percent = 0.0f;
    } else if (percent > 100.0f) {
        percent = 100.0f;
    }
    static_cast<void>(sender.send(Progress{std::move(text), percent, size}));
}

} // namespace zento
