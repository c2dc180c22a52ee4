/*
 * Checks the one-way channel that carries status messages from a worker to its receiver, and
 * send_status, which wraps a text and a percent in a Progress. Messages must arrive complete and
 * in order, whether the receiver takes what is there with take_all or lets messages gather with
 * receive_all. Either end may go first: queued messages stay readable without the sender, and
 * sending without a receiver fails without harm.
 */
#include "common/status_channel.h"
#include "common/status_log.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zento {
namespace {

TEST(StatusChannel, QueuedMessagesOutliveTheSender) {
    auto [sender, receiver] = make_status_channel();
    sender.send(Progress{"a", 1.0f, WorkSize::Unknown});
    sender.send(Failed{"b"});
    { StatusSender gone = std::move(sender); }
    // The sender is gone by now, yet both messages are still delivered, and the second call shows
    // that they were taken out.
    EXPECT_EQ(receiver.receive_all(std::chrono::milliseconds(0)),
              (std::vector<UpdateStatus>{Progress{"a", 1.0f, WorkSize::Unknown}, Failed{"b"}}));
    EXPECT_TRUE(receiver.receive_all(std::chrono::milliseconds(0)).empty());
}

TEST(StatusChannel, SendToDroppedReceiverFailsQuietly) {
    auto [sender, receiver] = make_status_channel();
    { StatusReceiver gone = std::move(receiver); }
    // send reports the missing receiver as false; send_status has to get by without an exception.
    EXPECT_FALSE(sender.send(Progress{"x", 5.0f}));
    send_status(sender, "still fine", 50.0f);
}

// The messages that another thread sends, as receive_batch takes them until the last has come (or a minute
// has passed); the number of batches that held any beside them.
std::pair<std::vector<std::string>, int>
received_from_another_thread(int count,
                             const std::function<std::vector<UpdateStatus>(StatusReceiver&)>& receive_batch) {
    auto [sender, receiver] = make_status_channel();
    // The worker owns the sender, so the sending end goes when the thread is done with its
    // function.
    std::thread worker([s = std::move(sender), count] {
        for (int i = 0; i < count; ++i) {
            send_status(s, std::to_string(i), 1.0f);
        }
    });
    std::vector<std::string> texts;
    int batches = 0;
    // Without a deadline, one lost message would keep the loop waiting for good. The texts
    // gathered by then are returned, and the comparison in the caller fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (texts.size() < static_cast<std::size_t>(count) && std::chrono::steady_clock::now() < deadline) {
        const auto batch = receive_batch(receiver);
        batches += batch.empty() ? 0 : 1;
        for (const auto& status : batch) {
            // Only Progress messages are sent here; std::get would throw on another kind.
            texts.push_back(std::get<Progress>(status).text);
        }
    }
    // The thread has to be joined before it is destroyed, or the program would be terminated.
    worker.join();
    return {texts, batches};
}

// The window takes what has come once a frame; the headless runner lets messages gather, then takes them.
TEST(StatusChannel, ManyMessagesFromAnotherThreadArriveInOrderFrameByFrameOrInBatches) {
    constexpr int count = 10'000;
    std::vector<std::string> sent;
    for (int i = 0; i < count; ++i) {
        sent.push_back(std::to_string(i));
    }
    const auto frame_by_frame = received_from_another_thread(count, [](StatusReceiver& receiver) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return receiver.take_all();
    });
    // The number of batches is not checked here, as it depends on how the threads are scheduled.
    EXPECT_EQ(frame_by_frame.first, sent);
    const auto batched = received_from_another_thread(
        count, [](StatusReceiver& receiver) { return receiver.receive_all(std::chrono::milliseconds(1)); });
    EXPECT_EQ(batched.first, sent);
    // Ten thousand batches would mean one message in each; a single batch of two already brings
    // the number below that.
    EXPECT_LT(batched.second, count) << "messages that arrived together are taken together";
}

TEST(StatusChannel, TakesEverythingThatArrivedAtOnceInOrder) {
    auto [sender, receiver] = make_status_channel();
    EXPECT_TRUE(receiver.take_all().empty());
    sender.send(Progress{"a", 1.0f});
    sender.send(Progress{"b", 2.0f});
    EXPECT_EQ(receiver.take_all(), (std::vector<UpdateStatus>{Progress{"a", 1.0f}, Progress{"b", 2.0f}}));
    sender.send(Finished{});
    { StatusSender gone = std::move(sender); }
    // take_all also delivers what was queued before the sender went.
    EXPECT_EQ(receiver.take_all(), std::vector<UpdateStatus>{Finished{}});
    EXPECT_TRUE(receiver.take_all().empty());
}

// A message that arrives while the receiver lets them gather does not end the pause; the sender's going does.
TEST(StatusChannel, ReceivingAllWaitsThePauseOutUnlessTheSenderGoes) {
    using namespace std::chrono_literals;
    auto [sender, receiver] = make_status_channel();
    sender.send(Progress{"a", 1.0f});
    std::thread late([&sender] {
        std::this_thread::sleep_for(20ms);
        sender.send(Progress{"b", 2.0f});
    });
    auto started = std::chrono::steady_clock::now();
    // The second message comes after about 20 ms, well inside the pause, so both must be in one
    // batch and the call must still last the full 300 ms.
    EXPECT_EQ(receiver.receive_all(300ms),
              (std::vector<UpdateStatus>{Progress{"a", 1.0f}, Progress{"b", 2.0f}}));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    late.join();

    // The sender moves into the thread and goes with it, which is what must end the next pause
    // early.
    std::thread ending([s = std::move(sender)] {
        std::this_thread::sleep_for(20ms);
        s.send(Finished{});
    });
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.receive_all(600s), std::vector<UpdateStatus>{Finished{}});
    // The limit is half the pause: far above the 20 ms needed, so a slow machine passes, but below
    // what waiting it out would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 300s) << "the pause held on after the sender went";
    ending.join();
    EXPECT_TRUE(receiver.receive_all(600s).empty());
}

TEST(SendStatus, ClampsPercent) {
    struct Case {
        float given;
        float stored;
    };
    for (const Case c : {Case{150.0f, 100.0f}, Case{-5.0f, 0.0f}, Case{42.5f, 42.5f}, Case{100.0f, 100.0f},
                         Case{0.0f, 0.0f}}) {
        // A fresh log for each case, so that exactly one message can be expected.
        test::StatusLog log;
        send_status(log.sender(), "t", c.given);
        auto messages = log.drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(std::get<Progress>(messages[0]).percent, c.stored) << c.given;
    }
}

// A percent that is not a number is neither below 0 nor above 100, so clamping leaves it. It
// equals nothing, itself included, hence std::isnan.
TEST(SendStatus, NotANumberPassesThrough) {
    test::StatusLog log;
    send_status(log.sender(), "t", std::nanf(""));
    auto messages = log.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::isnan(std::get<Progress>(messages[0]).percent));
}

} // namespace
} // namespace zento
