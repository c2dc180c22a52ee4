// The desktop's report on a real GLFW window under Wine: the window's messages reach its services only while
// they all live.
#include "window/backend/desktop_report.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <memory>
#include <oleacc.h>
#include <optional>
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace zento::backend {
namespace {

class GlfwWindow {
public:
    GlfwWindow() {
        if (glfwInit() != GLFW_TRUE) {
            return;
        }
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API); // the services need no drawing
        window_ = glfwCreateWindow(399, 222, "Zento Updater", nullptr, nullptr);
    }
    ~GlfwWindow() {
        if (window_ != nullptr) {
            glfwDestroyWindow(window_);
        }
        glfwTerminate();
    }
    GlfwWindow(const GlfwWindow&) = delete;
    GlfwWindow& operator=(const GlfwWindow&) = delete;

    GLFWwindow* get() const { return window_; }
    HWND handle() const { return glfwGetWin32Window(window_); }

private:
    GLFWwindow* window_ = nullptr;
};

// What the window's procedure answers to WM_GETOBJECT for the client, as a screen reader asks for it: an
// object's reference (given back here), or 0 when nothing in the procedure answers for the client.
LRESULT ask_for_client(HWND window) {
    const LRESULT answer = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    if (answer > 0) {
        IAccessible* object = nullptr;
        if (SUCCEEDED(
                ObjectFromLresult(answer, __uuidof(IAccessible), 0, reinterpret_cast<void**>(&object)))) {
            object->Release();
        }
    }
    return answer;
}

// Stands in for the taskbar button's calls. When the report lets them go, with its other services, they ask
// the window for its accessible object, as a screen reader may at any moment.
class AskingWhenLetGo final : public TaskbarCalls {
public:
    AskingWhenLetGo(HWND window, std::optional<LRESULT>& answer) : window_(window), answer_(answer) {}
    ~AskingWhenLetGo() override { answer_ = ask_for_client(window_); }
    AskingWhenLetGo(const AskingWhenLetGo&) = delete;
    AskingWhenLetGo& operator=(const AskingWhenLetGo&) = delete;

    void set_state(TaskbarState) override {}
    void set_value(int) override {}

private:
    HWND window_;
    std::optional<LRESULT>& answer_;
};

TEST(DesktopReport, TheWindowStopsRoutingItsMessagesBeforeAnyServiceGoes) {
    const GlfwWindow window;
    ASSERT_NE(window.get(), nullptr);
    const HWND handle = window.handle();
    const LONG_PTR glfw_procedure = GetWindowLongPtrW(handle, GWLP_WNDPROC);
    EXPECT_EQ(ask_for_client(handle), 0);

    std::optional<LRESULT> answer_when_let_go;
    {
        const DesktopReport report(
            window.get(), [] {},
            [&] { return std::make_unique<AskingWhenLetGo>(handle, answer_when_let_go); });
        EXPECT_NE(GetWindowLongPtrW(handle, GWLP_WNDPROC), glfw_procedure);
        EXPECT_GT(ask_for_client(handle), 0);
        // As Explorer tells a window once it has made its button: the report makes its calls.
        SendMessageW(handle, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    }
    ASSERT_TRUE(answer_when_let_go.has_value());
    EXPECT_EQ(*answer_when_let_go, 0);
    EXPECT_EQ(GetWindowLongPtrW(handle, GWLP_WNDPROC), glfw_procedure);
    EXPECT_EQ(ask_for_client(handle), 0);
}

} // namespace
} // namespace zento::backend
