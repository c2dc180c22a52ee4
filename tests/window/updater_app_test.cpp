#include "common/status_log.h"
#include "common/worker.h"
#include "window/imgui_harness.h"
#include "window/updater_app.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace zento {
namespace {

using Result = std::expected<void, std::string>;

// A run that sends the given statuses and returns the given result.
UpdateRun scripted_run(std::vector<std::pair<std::string, float>> statuses, Result result) {
    return [statuses = std::move(statuses), result](const StatusSender& sender) {
        for (const auto& [text, percent] : statuses) {
            send_status(sender, text, percent);
        }
        return result;
    };
}

// Runs the worker's body at once on the calling thread, so that its messages are queued before the poll
// drains them; or keeps it for later.
struct InlineSpawner {
    bool run_at_once = true;
    int spawned = 0;
    std::vector<std::function<void()>> kept;

    ThreadSpawner get() {
        return [this](std::size_t stack_size,
                      std::function<void()> body) -> std::expected<void, platform::OsError> {
            EXPECT_EQ(stack_size, WORKER_STACK_SIZE);
            ++spawned;
            if (run_at_once) {
                body();
            } else {
                kept.push_back(std::move(body));
            }
            return {};
        };
    }
};

struct PollCase {
    const char* name;
    std::vector<std::pair<std::string, float>> statuses;
    Result result;
    // Expected state after the first frame.
    std::string status_text;
    float percent;
    std::optional<std::string> error_text;
    bool finished;
    int closes;
    // What the frame reports as shown.
    WindowReport report;
};

void PrintTo(const PollCase& c, std::ostream* out) {
    *out << c.name;
}

class PollStatus : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollStatus, AppliesEveryMessageOfTheFrameInOrder) {
    const PollCase& c = GetParam();
    InlineSpawner spawner;
    UpdaterApp app(scripted_run(c.statuses, c.result), spawner.get());
    test::RecordingWindow window;
    app.poll_status(window);

    EXPECT_TRUE(app.worker_started);
    EXPECT_EQ(spawner.spawned, 1);
    EXPECT_EQ(app.status_text, c.status_text);
    EXPECT_FLOAT_EQ(app.percent, c.percent);
    EXPECT_EQ(app.error_text, c.error_text);
    EXPECT_EQ(app.finished, c.finished);
    EXPECT_EQ(window.closes, c.closes);
    EXPECT_FALSE(app.receiver); // the terminal message drops it
    EXPECT_EQ(*window.worker_repaints, 1);
    ASSERT_EQ(window.reports.size(), 1u);
    EXPECT_EQ(window.reports.back(), c.report);
    // One repaint for each Progress and for Failed; none for Finished and none left running afterwards.
    const int progress_count = static_cast<int>(c.statuses.size());
    EXPECT_EQ(window.repaints, progress_count + (c.error_text ? 1 : 0));

    // Later frames neither start another worker nor keep repainting.
    app.poll_status(window);
    app.poll_status(window);
    EXPECT_EQ(spawner.spawned, 1);
    EXPECT_EQ(window.repaints, progress_count + (c.error_text ? 1 : 0));
    EXPECT_EQ(window.closes, c.closes);
    ASSERT_EQ(window.reports.size(), 3u); // one a frame
    EXPECT_EQ(window.reports.back(), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PollStatus,
    ::testing::Values(PollCase{"progress_then_failed",
                               {{"Đang kiểm tra phiên bản mới...", 4.0f},
                                {"Phiên bản mới: Zento.exe", 10.0f}},
                               std::unexpected("Server trả về success = false"),
                               "Phiên bản mới: Zento.exe",
                               10.0f,
                               "Server trả về success = false",
                               false,
                               0,
                               {WindowReport::Screen::Failure, 10, "", "Cập nhật thất bại",
                                "Server trả về success = false"}},
                      PollCase{"finished_replaces_the_last_text",
                               {{"Đang mở Zento.exe...", 98.0f}},
                               Result{},
                               "Cập nhật hoàn tất",
                               100.0f,
                               std::nullopt,
                               true,
                               1,
                               {WindowReport::Screen::Finished, 100, "", "", ""}},
                      PollCase{"failed_with_empty_text",
                               {},
                               std::unexpected(""),
                               "Đang chuẩn bị cập nhật...",
                               0.0f,
                               "",
                               false,
                               0,
                               {WindowReport::Screen::Failure, 0, "", "Cập nhật thất bại", ""}},
                      PollCase{"clamped_percent_kept",
                               {{"a", 150.0f}},
                               std::unexpected("x"),
                               "a",
                               100.0f,
                               "x",
                               false,
                               0,
                               {WindowReport::Screen::Failure, 100, "", "Cập nhật thất bại", "x"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct ShownCase {
    const char* name;
    std::string status_text;
    float percent;
    WorkSize size;
    std::optional<int> shown_percent;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownPercent : public ::testing::TestWithParam<ShownCase> {};

// The status screen while the update runs, after the frame that took the status: the bar's percent as its
// label rounds it, none while the status's work has no known size, whatever its text says.
TEST_P(ShownPercent, OfTheStatusScreen) {
    const ShownCase& c = GetParam();
    InlineSpawner spawner;
    spawner.run_at_once = false;
    test::RecordingWindow window;
    // The worker sends the status, and a frame runs while it is still in its step.
    UpdaterApp app(
        [&](const StatusSender& sender) {
            send_status(sender, c.status_text, c.percent, c.size);
            app.poll_status(window);
            return Result{};
        },
        spawner.get());
    app.poll_status(window);
    ASSERT_EQ(spawner.kept.size(), 1u);
    spawner.kept.front()();
    ASSERT_EQ(window.reports.size(), 2u);
    const WindowReport expected{WindowReport::Screen::Status, c.shown_percent, c.status_text, "", ""};
    EXPECT_EQ(window.reports[1], expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ShownPercent,
    ::testing::Values(ShownCase{"preparing", "Đang chuẩn bị cập nhật...", 0.0f, WorkSize::Known, 0},
                      ShownCase{"download_of_unknown_size", "Đang tải bản cập nhật...", 36.0f,
                                WorkSize::Unknown, std::nullopt},
                      ShownCase{"the_download_text_of_a_known_size", "Đang tải bản cập nhật...", 36.0f,
                                WorkSize::Known, 36},
                      ShownCase{"unknown_size_under_another_text", "Đang tải gói...", 36.0f,
                                WorkSize::Unknown, std::nullopt},
                      ShownCase{"download_with_percent", "Đang tải bản cập nhật... 50%", 60.0f,
                                WorkSize::Known, 60},
                      ShownCase{"rounded_as_the_label", "Đang giải nén 3/8", 90.5f, WorkSize::Known, 90},
                      ShownCase{"rounded_up", "Đang giải nén 4/8", 91.5f, WorkSize::Known, 92},
                      ShownCase{"not_a_number", "a", NAN, WorkSize::Known, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A failure in the middle of a download of unknown size: the error shows at the bar's percent.
TEST(UpdaterApp, FailureShowsTheBarsPercent) {
    UpdaterApp app(scripted_run({}, Result{}));
    app.status_text = "Đang tải bản cập nhật...";
    app.percent = 36.0f;
    app.error_text = "Tải thất bại";
    const WindowReport expected{WindowReport::Screen::Failure, 36, "", "Cập nhật thất bại", "Tải thất bại"};
    EXPECT_EQ(app.shown(), expected);
}

TEST(UpdaterApp, StartsInPreparing) {
    UpdaterApp app(scripted_run({}, Result{}));
    EXPECT_EQ(app.status_text, "Đang chuẩn bị cập nhật...");
    EXPECT_FLOAT_EQ(app.percent, 0.0f);
    EXPECT_FALSE(app.error_text);
    EXPECT_FALSE(app.receiver);
    EXPECT_FALSE(app.worker_started);
    EXPECT_FALSE(app.finished);
}

TEST(UpdaterApp, RepaintsEveryFrameWhileRunningAndTakesLaterMessagesNextFrame) {
    InlineSpawner spawner;
    spawner.run_at_once = false;
    UpdaterApp app(scripted_run({{"một", 20.0f}, {"hai", 30.0f}}, std::unexpected("hết")), spawner.get());
    test::RecordingWindow window;
    app.poll_status(window);
    EXPECT_TRUE(app.receiver);
    EXPECT_EQ(app.status_text, "Đang chuẩn bị cập nhật...");
    EXPECT_EQ(window.repaints, 1);
    app.poll_status(window);
    EXPECT_EQ(window.repaints, 2);

    ASSERT_EQ(spawner.kept.size(), 1u);
    spawner.kept.front()(); // the worker runs between two frames
    app.poll_status(window);
    EXPECT_EQ(app.status_text, "hai");
    EXPECT_FLOAT_EQ(app.percent, 30.0f);
    EXPECT_EQ(app.error_text, "hết");
    EXPECT_EQ(window.repaints, 2 + 3);
    EXPECT_EQ(spawner.spawned, 1);
}

TEST(UpdaterApp, RealWorkerThreadDeliversFinished) {
    UpdaterApp app(scripted_run({{"a", 50.0f}}, Result{}));
    test::RecordingWindow window;
    for (int frame = 0; frame < 500 && !app.finished; ++frame) {
        app.poll_status(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(app.finished);
    EXPECT_EQ(window.closes, 1);
    for (int wait = 0; wait < 100 && *window.worker_repaints == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(*window.worker_repaints, 1);
}

TEST(UpdaterApp, FailedThreadStartStopsTheProgram) {
    const ThreadSpawner failing = [](std::size_t,
                                     std::function<void()>) -> std::expected<void, platform::OsError> {
        return std::unexpected(platform::OsError{11, "Resource temporarily unavailable"});
    };
    EXPECT_EXIT(
        {
            UpdaterApp app(scripted_run({}, Result{}), failing);
            test::RecordingWindow window;
            app.poll_status(window);
        },
        ::testing::ExitedWithCode(1),
        "^failed to spawn thread: Resource temporarily unavailable \\(os error 11\\)");
}

} // namespace
} // namespace zento
