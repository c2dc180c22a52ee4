#pragma once
// The status channel: an unbounded FIFO from the update worker to what shows its progress (the window, the
// headless runner), and send_status, the one way a step reports.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zento {

// Whether the work that a status reports on has a known size: a download whose size the server has not told
// has none, and its bar stands still until it is known.
enum class WorkSize { Known, Unknown };

struct Progress {
    std::string text;
    float percent = 0.0f;
    WorkSize size = WorkSize::Known;
    bool operator==(const Progress&) const = default;
};
struct Finished {
    bool operator==(const Finished&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
using UpdateStatus = std::variant<Progress, Finished, Failed>;

namespace detail {
struct ChannelState;
}

// The worker's end. Sending never blocks; a send after the receiver is gone fails and changes nothing. A send
// wakes the receiver only when it waits for a message.
class StatusSender {
public:
    explicit StatusSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    StatusSender(StatusSender&&) noexcept = default;
    StatusSender& operator=(StatusSender&&) noexcept;
    StatusSender(const StatusSender&) = delete;
    StatusSender& operator=(const StatusSender&) = delete;
    ~StatusSender();

    // false when the receiving end has been dropped.
    bool send(UpdateStatus status) const;

private:
    void release();
    std::shared_ptr<detail::ChannelState> state_;
};

// The window's end.
class StatusReceiver {
public:
    explicit StatusReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    StatusReceiver(StatusReceiver&&) noexcept = default;
    StatusReceiver& operator=(StatusReceiver&&) noexcept;
    StatusReceiver(const StatusReceiver&) = delete;
    StatusReceiver& operator=(const StatusReceiver&) = delete;
    ~StatusReceiver();

    // Every message that has arrived, in order, taken at once; none when none has.
    std::vector<UpdateStatus> take_all();
    // Lets messages gather for pause (cut short when the sender goes), then waits for one if none has come,
    // and takes every message that has arrived, in order; none once the queue is empty and the sender is
    // gone. Sends during the pause wake nobody.
    std::vector<UpdateStatus> receive_all(std::chrono::milliseconds pause);

private:
    void release();
    std::shared_ptr<detail::ChannelState> state_;
};

std::pair<StatusSender, StatusReceiver> make_status_channel();

// The one way a step reports progress: percent clamped to 0..100 (NaN passes), a failed send ignored.
void send_status(const StatusSender& sender, std::string text, float percent,
                 WorkSize size = WorkSize::Known);

} // namespace zento
