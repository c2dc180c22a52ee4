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

TEST(StatusChannel, KeepsOrderAndReportsEmptyThenDisconnected) {
    auto [sender, receiver] = make_status_channel();
    ASSERT_TRUE(sender.send(Progress{"a", 1.0f}));
    ASSERT_TRUE(sender.send(Failed{"b"}));
    EXPECT_EQ(std::get<UpdateStatus>(receiver.try_receive()), UpdateStatus(Progress{"a", 1.0f}));
    EXPECT_EQ(std::get<UpdateStatus>(receiver.try_receive()), UpdateStatus(Failed{"b"}));
    EXPECT_EQ(std::get<ReceiveError>(receiver.try_receive()), ReceiveError::Empty);
    { StatusSender gone = std::move(sender); }
    EXPECT_EQ(std::get<ReceiveError>(receiver.try_receive()), ReceiveError::Disconnected);
}

TEST(StatusChannel, QueuedMessagesOutliveTheSender) {
    auto [sender, receiver] = make_status_channel();
    sender.send(Finished{});
    { StatusSender gone = std::move(sender); }
    EXPECT_EQ(receiver.receive(), UpdateStatus(Finished{}));
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(StatusChannel, SendToDroppedReceiverFailsQuietly) {
    auto [sender, receiver] = make_status_channel();
    { StatusReceiver gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(Progress{"x", 5.0f}));
    send_status(sender, "still fine", 50.0f);
}

// The messages that another thread sends, as receive_batch takes them until it takes none; the number of
// batches beside them.
std::pair<std::vector<std::string>, int>
received_from_another_thread(int count,
                             const std::function<std::vector<UpdateStatus>(StatusReceiver&)>& receive_batch) {
    auto [sender, receiver] = make_status_channel();
    std::thread worker([s = std::move(sender), count] {
        for (int i = 0; i < count; ++i) {
            send_status(s, std::to_string(i), 1.0f);
        }
    });
    std::vector<std::string> texts;
    int batches = 0;
    for (auto batch = receive_batch(receiver); !batch.empty(); batch = receive_batch(receiver)) {
        ++batches;
        for (const auto& status : batch) {
            texts.push_back(std::get<Progress>(status).text);
        }
    }
    worker.join();
    return {texts, batches};
}

TEST(StatusChannel, ManyMessagesFromAnotherThreadArriveInOrderOneByOneOrInBatches) {
    constexpr int count = 10'000;
    std::vector<std::string> sent;
    for (int i = 0; i < count; ++i) {
        sent.push_back(std::to_string(i));
    }
    const auto one_by_one = received_from_another_thread(count, [](StatusReceiver& receiver) {
        auto status = receiver.receive();
        return status ? std::vector<UpdateStatus>{std::move(*status)} : std::vector<UpdateStatus>{};
    });
    EXPECT_EQ(one_by_one.first, sent);
    const auto batched = received_from_another_thread(
        count, [](StatusReceiver& receiver) { return receiver.receive_all(std::chrono::milliseconds(1)); });
    EXPECT_EQ(batched.first, sent);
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
    EXPECT_EQ(receiver.receive_all(300ms),
              (std::vector<UpdateStatus>{Progress{"a", 1.0f}, Progress{"b", 2.0f}}));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    late.join();

    std::thread ending([s = std::move(sender)] {
        std::this_thread::sleep_for(20ms);
        s.send(Finished{});
    });
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.receive_all(600s), std::vector<UpdateStatus>{Finished{}});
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
        test::StatusLog log;
        send_status(log.sender(), "t", c.given);
        auto messages = log.drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(std::get<Progress>(messages[0]).percent, c.stored) << c.given;
    }
}

TEST(SendStatus, NotANumberPassesThrough) {
    test::StatusLog log;
    send_status(log.sender(), "t", std::nanf(""));
    auto messages = log.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::isnan(std::get<Progress>(messages[0]).percent));
}

} // namespace
} // namespace zento
