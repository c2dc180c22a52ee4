#pragma once
// A status channel whose messages a test reads back after a step has run.

#include "common/status_channel.h"

#include <string>
#include <vector>

namespace zento::test {

class StatusLog {
public:
    StatusLog();
    const StatusSender& sender() const { return sender_; }
    // Every message sent so far, in order; taken out of the channel.
    std::vector<UpdateStatus> drain();
    // Only the Progress messages, as "text@percent" with the percent to one decimal: "Đang xóa file
    // cũ...@28.0".
    std::vector<std::string> drain_progress();

private:
    explicit StatusLog(std::pair<StatusSender, StatusReceiver> ends)
        : sender_(std::move(ends.first)), receiver_(std::move(ends.second)) {}
    StatusSender sender_;
    StatusReceiver receiver_;
};

} // namespace zento::test
