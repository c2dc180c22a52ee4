#include "common/fake_clock.h"
#include "window/accessible_parts.h"
#include "window/announcements.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento {
namespace {

using namespace std::chrono_literals;
using Event = Announcement::Event;
using Screen = WindowReport::Screen;

WindowReport status(std::string text, std::optional<int> percent) {
    return WindowReport{Screen::Status, percent, std::move(text), {}, {}};
}

WindowReport failure(std::string text) {
    return WindowReport{Screen::Failure, 40, {}, "Cập nhật thất bại", std::move(text)};
}

TEST(AccessibleParts, EachScreenNamesItsPartsInReadingOrder) {
    const WindowReport downloading = status("Đang tải 40%", 40);
    const WindowReport failed = failure("HTTP 404");
    struct Case {
        const WindowReport& report;
        long number;
        std::optional<AccessiblePart> part;
        std::string name;
        std::string value;
    };
    for (const Case& c : {
             Case{downloading, 1, AccessiblePart::StatusText, "Đang tải 40%", ""},
             Case{downloading, 2, AccessiblePart::Progress, "", "40%"},
             Case{downloading, 3, std::nullopt, "", ""},
             Case{downloading, 0, std::nullopt, "", ""},
             Case{failed, 1, AccessiblePart::FailureTitle, "Cập nhật thất bại", ""},
             Case{failed, 2, AccessiblePart::FailureText, "HTTP 404", ""},
             Case{failed, 3, AccessiblePart::CloseButton, "Đóng", ""},
             Case{failed, 4, std::nullopt, "", ""},
             Case{failed, -1, std::nullopt, "", ""},
         }) {
        const std::optional<AccessiblePart> part = part_numbered(c.report.screen, c.number);
        ASSERT_EQ(part, c.part) << c.number;
        if (part) {
            EXPECT_EQ(number_of(c.report.screen, *part), c.number);
            EXPECT_EQ(part_name(c.report, *part), c.name) << c.number;
            EXPECT_EQ(part_value(c.report, *part), c.value) << c.number;
        }
    }
    EXPECT_EQ(number_of(Screen::Status, AccessiblePart::CloseButton), WHOLE_WINDOW);
    EXPECT_EQ(number_of(Screen::Failure, AccessiblePart::Progress), WHOLE_WINDOW);
}

TEST(AccessibleParts, TheWindowDescribesItselfByWhatItsScreenSays) {
    EXPECT_EQ(window_description(status("Đang giải nén... 3/10", 70)), "Đang giải nén... 3/10");
    WindowReport failed = failure("HTTP 404");
    failed.status_text = "Đang tải 40%"; // what the status screen said before
    EXPECT_EQ(window_description(failed), "HTTP 404");
}

TEST(AccessibleParts, ABarWithoutAKnownSizeHasNoValue) {
    EXPECT_EQ(part_value(status("Đang tải 1,2 MB", std::nullopt), AccessiblePart::Progress), "");
    EXPECT_EQ(part_value(status("", 0), AccessiblePart::Progress), "0%");
    EXPECT_EQ(part_value(status("", 100), AccessiblePart::Progress), "100%");
}

// From one report to the next, long after the last announcement.
TEST(Announcer, EachChangeRaisesItsEvents) {
    const WindowReport checking = status("Đang kiểm tra phiên bản", 4);
    struct Case {
        const char* name;
        WindowReport next;
        std::vector<Announcement> expected;
    };
    for (const Case& c : {
             Case{"nothing new", checking, {}},
             Case{"new line", status("Đang đóng ứng dụng", 4), {{Event::TextChanged, 1}}},
             Case{"new percent", status("Đang kiểm tra phiên bản", 5), {{Event::ValueChanged, 2}}},
             Case{
                 "size unknown", status("Đang kiểm tra phiên bản", std::nullopt), {{Event::ValueChanged, 2}}},
             Case{"both", status("Đang tải 40%", 40), {{Event::ValueChanged, 2}, {Event::TextChanged, 1}}},
             Case{"failure",
                  failure("HTTP 404"),
                  {{Event::ChildrenChanged, 0}, {Event::Focus, 3}, {Event::Alert, 2}}},
             Case{"finished", WindowReport{Screen::Finished, 100, "Cập nhật hoàn tất", {}, {}}, {}},
         }) {
        test::FakeClock clock;
        Announcer announcer;
        EXPECT_EQ(announcer.update(checking, clock.now()), std::vector<Announcement>{}) << c.name;
        clock.elapsed += 10s;
        EXPECT_EQ(announcer.update(c.next, clock.now()), c.expected) << c.name;
        clock.elapsed += 10s;
        EXPECT_EQ(announcer.update(c.next, clock.now()), std::vector<Announcement>{}) << c.name << ", again";
    }
}

TEST(Announcer, TheFailureIsAnnouncedOnceAndAtOnce) {
    test::FakeClock clock;
    Announcer announcer;
    announcer.update(status("Đang tải 40%", 40), clock.now());
    clock.elapsed += 1ms;
    const std::vector<Announcement> expected{
        {Event::ChildrenChanged, 0}, {Event::Focus, 3}, {Event::Alert, 2}};
    EXPECT_EQ(announcer.update(failure("HTTP 404"), clock.now()), expected);
    clock.elapsed += 1ms;
    EXPECT_EQ(announcer.update(failure("HTTP 404"), clock.now()), std::vector<Announcement>{});
}

// A frame each 16 ms while the download's line changes with every frame: the line is announced at most
// once each 400 ms, the newest one each time, and the last one once its time has come.
TEST(Announcer, StatusLinesComeAtMostOnceAnIntervalAndTheLastOneArrives) {
    test::FakeClock clock;
    Announcer announcer;
    announcer.update(status("Đang tải 0%", std::nullopt), clock.now());
    std::vector<std::chrono::milliseconds> announced_at;
    std::vector<std::string> announced;
    auto frame = [&](const WindowReport& report) {
        for (const Announcement& a : announcer.update(report, clock.now())) {
            if (a.event == Event::TextChanged) {
                EXPECT_EQ(a.part, 1);
                announced_at.push_back(clock.elapsed);
                announced.push_back(report.status_text);
            }
        }
        clock.elapsed += 16ms;
    };
    for (int i = 1; i <= 60; ++i) {
        frame(status("Đang tải " + std::to_string(i) + " KB", std::nullopt));
    }
    const WindowReport last = status("Đang tải 60 KB", std::nullopt);
    for (int i = 0; i < 30; ++i) {
        frame(last);
    }
    // Frames at 0, 16, ... ms: the first change at 0, then the first frame at or after each 400 ms since.
    const std::vector<std::chrono::milliseconds> expected_at{0ms, 400ms, 800ms, 1200ms};
    EXPECT_EQ(announced_at, expected_at);
    const std::vector<std::string> expected{"Đang tải 1 KB", "Đang tải 26 KB", "Đang tải 51 KB",
                                            "Đang tải 60 KB"};
    EXPECT_EQ(announced, expected);
}

TEST(Announcer, ALineThatReturnsBeforeItsTimeIsNotAnnouncedAgain) {
    test::FakeClock clock;
    Announcer announcer;
    announcer.update(status("A", 1), clock.now());
    clock.elapsed += 1s;
    EXPECT_EQ(announcer.update(status("B", 1), clock.now()).size(), 1u);
    clock.elapsed += 100ms;
    EXPECT_EQ(announcer.update(status("C", 1), clock.now()), std::vector<Announcement>{});
    clock.elapsed += 100ms;
    EXPECT_EQ(announcer.update(status("B", 1), clock.now()), std::vector<Announcement>{});
    clock.elapsed += 1s;
    EXPECT_EQ(announcer.update(status("B", 1), clock.now()), std::vector<Announcement>{});
}

} // namespace
} // namespace zento
