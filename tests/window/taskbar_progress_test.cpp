#include "window/backend/taskbar_progress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::backend {
namespace {

using Screen = WindowReport::Screen;

WindowReport status(std::optional<int> percent, std::string text = "Đang cập nhật") {
    return {Screen::Status, percent, std::move(text), "", ""};
}
WindowReport failure(std::optional<int> percent) {
    return {Screen::Failure, percent, "", "Cập nhật thất bại", "Không kết nối được máy chủ"};
}
WindowReport finished() {
    return {Screen::Finished, 100, "", "", ""};
}

// The calls as the button receives them, one line each.
class RecordedCalls final : public TaskbarCalls {
public:
    void set_state(TaskbarState state) override {
        static constexpr const char* NAMES[] = {"none", "indeterminate", "normal", "error"};
        calls.push_back(std::string("state ") + NAMES[static_cast<int>(state)]);
    }
    void set_value(int percent) override { calls.push_back("value " + std::to_string(percent)); }
    std::vector<std::string> calls;
};

struct TaskbarCase {
    const char* name;
    std::vector<WindowReport> frames;
    std::vector<std::string> calls;
};

void PrintTo(const TaskbarCase& c, std::ostream* out) {
    *out << c.name;
}

class TaskbarButton : public ::testing::TestWithParam<TaskbarCase> {};

TEST_P(TaskbarButton, ReceivesACallOnlyWhenWhatItShowsChanges) {
    TaskbarProgress progress;
    RecordedCalls button;
    for (const WindowReport& frame : GetParam().frames) {
        if (const auto change = progress.follow(frame)) {
            apply(*change, button);
        }
    }
    EXPECT_EQ(button.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TaskbarButton,
    ::testing::Values(
        TaskbarCase{"a_successful_update",
                    {status(0), status(0), status(4), status(4, "Đã có phiên bản mới"), status(36),
                     status(std::nullopt), status(std::nullopt), status(86), status(98), finished(),
                     finished()},
                    {"state normal", "value 0", "value 4", "value 36", "state indeterminate", "state normal",
                     "value 86", "value 98", "state none"}},
        TaskbarCase{"a_failure_keeps_the_bars_percent",
                    {status(4), status(28), failure(28), failure(28)},
                    {"state normal", "value 4", "value 28", "state error"}},
        TaskbarCase{"a_failure_of_a_download_without_size",
                    {status(36), status(std::nullopt), failure(36)},
                    {"state normal", "value 36", "state indeterminate", "state error", "value 36"}},
        TaskbarCase{"a_failure_at_another_percent_than_the_last",
                    {status(std::nullopt), failure(36)},
                    {"state indeterminate", "state error", "value 36"}},
        TaskbarCase{"a_failure_before_any_status", {failure(0)}, {"state error", "value 0"}},
        TaskbarCase{"the_same_percent_after_a_state_without_one",
                    {status(50), status(std::nullopt), status(50)},
                    {"state normal", "value 50", "state indeterminate", "state normal", "value 50"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TaskbarButton, MadeAnewGetsTheWholeStateAgain) {
    TaskbarProgress progress;
    RecordedCalls button;
    for (const WindowReport& frame : {status(12), failure(12)}) {
        apply(*progress.follow(frame), button);
    }
    progress.forget();
    apply(*progress.follow(failure(12)), button);
    EXPECT_EQ(button.calls, (std::vector<std::string>{"state normal", "value 12", "state error",
                                                      "state error", "value 12"}));
}

} // namespace
} // namespace zento::backend
