/*
 * Checks that run_worker turns a run's result into one closing status message and calls its end
 * callback once, even with no receiver left.
 */
#include "common/status_channel.h"
#include "common/worker.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento {
namespace {

using Result = std::expected<void, std::string>;

// A run that reports one status and ends with result.
UpdateRun one_status_run(Result result) {
    // result is captured by value because the returned function runs after this one has returned.
    return [result](const StatusSender& sender) {
        send_status(sender, "a", 1.0f);
        return result;
    };
}

TEST(RunWorker, SendsOneTerminalMessageThenEndsOnce) {
    for (const Result& result : {Result{}, Result{std::unexpected("Zip lỗi: x")}}) {
        auto [sender, receiver] = make_status_channel();
        int ends = 0;
        std::vector<UpdateStatus> queued_at_end;
        run_worker(one_status_run(result), std::move(sender), [&] {
            // Taking the messages inside the callback tests the order: a terminal message sent
            // after it would leave only one here.
            ++ends;
            queued_at_end = receiver.take_all();
        });
        EXPECT_EQ(ends, 1);
        ASSERT_EQ(queued_at_end.size(), 2u) << "the terminal message is sent before the end is told";
        EXPECT_EQ(queued_at_end[0], UpdateStatus(Progress{"a", 1.0f}));
        EXPECT_EQ(queued_at_end[1], result ? UpdateStatus(Finished{}) : UpdateStatus(Failed{"Zip lỗi: x"}));
        EXPECT_EQ(receiver.receive_all(std::chrono::milliseconds(0)), std::vector<UpdateStatus>{})
            << "nothing after the terminal message";
    }
}

TEST(RunWorker, ReceiverGoneIsIgnored) {
    auto [sender, receiver] = make_status_channel();
    { StatusReceiver gone = std::move(receiver); }
    // The block above has destroyed the receiving end, so the messages of this run have nobody to
    // reach.
    int ends = 0;
    run_worker(one_status_run(Result{}), std::move(sender), [&] { ++ends; });
    EXPECT_EQ(ends, 1);
}

} // namespace
} // namespace zento
