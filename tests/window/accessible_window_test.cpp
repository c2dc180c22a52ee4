// The accessibility object of a real Win32 window, asked through oleacc as a screen reader asks it.
#include "window/backend/win32/accessible_window.h"
#include "windows/accessible_probe.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <oleacc.h>
#include <string>
#include <tuple>
#include <vector>

namespace zento::backend::win32 {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t CLASS_NAME[] = L"ZentoAccessibleWindowTest";

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* accessible = reinterpret_cast<AccessibleWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (accessible != nullptr) {
        if (const std::optional<LRESULT> answer = accessible->handle(message, wparam, lparam)) {
            return *answer;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

struct Released {
    void operator()(IUnknown* object) const { object->Release(); }
};
using AccessiblePtr = std::unique_ptr<IAccessible, Released>;

struct Event {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
    bool operator==(const Event&) const = default;
};

// A plain window, hidden unless a test shows it, whose procedure hands its messages to the accessibility
// object first.
class TestWindow {
public:
    TestWindow() {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = CLASS_NAME;
        RegisterClassW(&window_class);
        window = CreateWindowExW(0, CLASS_NAME, L"Zento Updater", WS_POPUP, 100, 100, 399, 222, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        accessible = std::make_unique<AccessibleWindow>(
            window, [this] { ++presses; },
            [this](DWORD event, HWND from, LONG object, LONG child) {
                events.push_back({event, from, object, child});
            });
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(accessible.get()));
    }
    ~TestWindow() {
        if (window != nullptr) {
            DestroyWindow(window);
        }
        accessible.reset();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    AccessiblePtr client() const {
        IAccessible* object = nullptr;
        const HRESULT result =
            AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&object));
        EXPECT_EQ(result, S_OK);
        return AccessiblePtr(object);
    }

    test::ComThread com{COINIT_APARTMENTTHREADED}; // as the window's owner starts it
    HWND window = nullptr;
    std::unique_ptr<AccessibleWindow> accessible;
    int presses = 0;
    std::vector<Event> events;
};

VARIANT child(LONG id) {
    return test::child_id(id);
}

using test::text_of;

std::string name(IAccessible& object, LONG id) {
    return text_of([&](BSTR* out) { return object.get_accName(child(id), out); }).second;
}

LONG role(IAccessible& object, LONG id) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(object.get_accRole(child(id), &v), S_OK);
    return v.vt == VT_I4 ? v.lVal : -1;
}

LONG child_count(IAccessible& object) {
    LONG count = -1;
    EXPECT_EQ(object.get_accChildCount(&count), S_OK);
    return count;
}

const WindowReport DOWNLOADING{WindowReport::Screen::Status, 40, "Đang tải bản cập nhật... 40%", {}, {}};
const WindowReport FAILED{WindowReport::Screen::Failure,
                          40,
                          {},
                          "Cập nhật thất bại",
                          "Không kết nối được máy chủ: Connection refused"};

TEST(AccessibleWindow, TheStatusScreenReadsAsItShows) {
    TestWindow test;
    test.accessible->report(DOWNLOADING, {});
    const AccessiblePtr client = test.client();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(name(*client, CHILDID_SELF), "Zento Updater");
    EXPECT_EQ(role(*client, CHILDID_SELF), ROLE_SYSTEM_DIALOG);
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accDescription(child(CHILDID_SELF), out); }),
              std::pair(S_OK, std::string("Đang tải bản cập nhật... 40%")));
    EXPECT_EQ(child_count(*client), 2);
    EXPECT_EQ(name(*client, 1), "Đang tải bản cập nhật... 40%");
    EXPECT_EQ(role(*client, 1), ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(role(*client, 2), ROLE_SYSTEM_PROGRESSBAR);
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accValue(child(2), out); }),
              std::pair(S_OK, std::string("40%")));
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accValue(child(1), out); }).first,
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accName(child(3), out); }).first, E_INVALIDARG);
    // The same object answers from the newest report.
    test.accessible->report({WindowReport::Screen::Status, std::nullopt, "Đã tải 1,5 MB", {}, {}}, {});
    EXPECT_EQ(name(*client, 1), "Đã tải 1,5 MB");
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accValue(child(2), out); }),
              std::pair(S_FALSE, std::string()));
    EXPECT_EQ(client->accDoDefaultAction(child(2)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(test.presses, 0);
}

TEST(AccessibleWindow, TheFailureScreenReadsAndItsButtonPresses) {
    TestWindow test;
    test.accessible->report(DOWNLOADING, {});
    test.accessible->report(FAILED, {});
    const AccessiblePtr client = test.client();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(child_count(*client), 3);
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accDescription(child(CHILDID_SELF), out); }).second,
              "Không kết nối được máy chủ: Connection refused");
    struct Case {
        LONG id;
        LONG role;
        std::string name;
        HRESULT action_result;
        std::string action;
    };
    for (const Case& c : {
             Case{1, ROLE_SYSTEM_STATICTEXT, "Cập nhật thất bại", DISP_E_MEMBERNOTFOUND, ""},
             Case{2, ROLE_SYSTEM_ALERT, "Không kết nối được máy chủ: Connection refused",
                  DISP_E_MEMBERNOTFOUND, ""},
             Case{3, ROLE_SYSTEM_PUSHBUTTON, "Đóng", S_OK, "Nhấn"},
         }) {
        EXPECT_EQ(role(*client, c.id), c.role) << c.id;
        EXPECT_EQ(name(*client, c.id), c.name) << c.id;
        EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accDefaultAction(child(c.id), out); }),
                  std::pair(c.action_result, c.action))
            << c.id;
    }
    // Walking the parts as a reader's object navigation does.
    VARIANT next;
    VariantInit(&next);
    ASSERT_EQ(client->accNavigate(NAVDIR_FIRSTCHILD, child(CHILDID_SELF), &next), S_OK);
    EXPECT_EQ(next.lVal, 1);
    ASSERT_EQ(client->accNavigate(NAVDIR_NEXT, child(2), &next), S_OK);
    EXPECT_EQ(next.lVal, 3);
    EXPECT_EQ(client->accNavigate(NAVDIR_NEXT, child(3), &next), S_FALSE);
    EXPECT_EQ(next.vt, VT_EMPTY);

    EXPECT_EQ(client->accDoDefaultAction(child(2)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(test.presses, 0);
    EXPECT_EQ(client->accDoDefaultAction(child(3)), S_OK);
    EXPECT_EQ(test.presses, 1);
}

TEST(AccessibleWindow, TheFocusedButtonIsReportedWhileTheWindowHasTheFocus) {
    TestWindow test;
    test.accessible->report(FAILED, {});
    ShowWindow(test.window, SW_SHOW);
    SetFocus(test.window);
    if (GetFocus() != test.window) {
        GTEST_SKIP() << "the window did not take the focus";
    }
    const AccessiblePtr client = test.client();
    ASSERT_NE(client, nullptr);
    VARIANT focus;
    VariantInit(&focus);
    ASSERT_EQ(client->get_accFocus(&focus), S_OK);
    EXPECT_EQ(focus.vt, VT_I4);
    EXPECT_EQ(focus.lVal, 3);
    VARIANT state;
    VariantInit(&state);
    ASSERT_EQ(client->get_accState(child(3), &state), S_OK);
    EXPECT_EQ(state.lVal, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
    ASSERT_EQ(client->get_accState(child(2), &state), S_OK);
    EXPECT_EQ(state.lVal, STATE_SYSTEM_READONLY);
}

// A reader may hold the object after the window is gone: every call fails then, and releasing it is safe.
TEST(AccessibleWindow, CallsAfterTheWindowIsDestroyedFailAsDisconnected) {
    TestWindow test;
    test.accessible->report(FAILED, {});
    AccessiblePtr client = test.client();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(DestroyWindow(std::exchange(test.window, nullptr)));
    LONG count = -1;
    EXPECT_EQ(client->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(text_of([&](BSTR* out) { return client->get_accName(child(CHILDID_SELF), out); }).first,
              CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(client->accDoDefaultAction(child(3)), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(test.presses, 0);
    test.accessible.reset();
    EXPECT_EQ(client->accDoDefaultAction(child(3)), CO_E_OBJNOTCONNECTED);
    client.reset();
}

// WM_GETOBJECT's object id is lParam as a DWORD: 64-bit Windows passes OBJID_CLIENT sign- or zero-extended.
TEST(AccessibleWindow, AnswersWmGetObjectOnlyForTheClient) {
    TestWindow test;
    struct Case {
        UINT message;
        LPARAM lparam;
        bool answered;
    };
    for (const Case& c : {
             Case{WM_GETOBJECT, OBJID_CLIENT, true},
             Case{WM_GETOBJECT, static_cast<LPARAM>(0xFFFFFFFCu), true},
             Case{WM_GETOBJECT, OBJID_WINDOW, false},
             Case{WM_GETOBJECT, -25, false}, // UI Automation's root object id
             Case{WM_GETOBJECT, OBJID_CARET, false},
             Case{WM_PAINT, OBJID_CLIENT, false},
         }) {
        const std::optional<LRESULT> answer = test.accessible->handle(c.message, 0, c.lparam);
        EXPECT_EQ(answer.has_value(), c.answered) << c.message << " " << c.lparam;
        if (answer && *answer > 0) {
            // An answer holds a reference until the client takes it.
            IAccessible* object = nullptr;
            EXPECT_EQ(ObjectFromLresult(*answer, __uuidof(IAccessible), 0, reinterpret_cast<void**>(&object)),
                      S_OK);
            if (object != nullptr) {
                object->Release();
            }
        }
    }
}

// What Wine does not show: the events a reader is told, as NotifyWinEvent receives them.
TEST(AccessibleWindow, RaisesTheStandardEventsForEachChange) {
    TestWindow test;
    const HWND w = test.window;
    const LONG client = static_cast<LONG>(0xFFFFFFFC); // OBJID_CLIENT
    const auto at = [](std::chrono::milliseconds t) { return Clock::time_point{} + t; };
    test.accessible->report({WindowReport::Screen::Status, 4, "Đang kiểm tra phiên bản mới...", {}, {}},
                            at(0ms));
    EXPECT_EQ(test.events, std::vector<Event>{});
    test.accessible->report(DOWNLOADING, at(1000ms));
    const std::vector<Event> downloading{
        {0x800E, w, client, 2}, // EVENT_OBJECT_VALUECHANGE on the bar
        {0x800C, w, client, 1}, // EVENT_OBJECT_NAMECHANGE on the status line
        {0x800D, w, client, 0}, // EVENT_OBJECT_DESCRIPTIONCHANGE on the window
        {0x8019, w, client, 1}, // EVENT_OBJECT_LIVEREGIONCHANGED on it
    };
    EXPECT_EQ(std::exchange(test.events, {}), downloading);
    // Too soon for another line: the percent alone.
    test.accessible->report({WindowReport::Screen::Status, 41, "Đang tải bản cập nhật... 41%", {}, {}},
                            at(1100ms));
    EXPECT_EQ(std::exchange(test.events, {}), (std::vector<Event>{{0x800E, w, client, 2}}));
    test.accessible->report(FAILED, at(1101ms));
    const std::vector<Event> failed{
        {0x8004, w, client, 0}, // EVENT_OBJECT_REORDER: other parts
        {0x8005, w, client, 3}, // EVENT_OBJECT_FOCUS on "Đóng"
        {0x0002, w, client, 2}, // EVENT_SYSTEM_ALERT on the failure text
    };
    EXPECT_EQ(std::exchange(test.events, {}), failed);
}

} // namespace
} // namespace zento::backend::win32
