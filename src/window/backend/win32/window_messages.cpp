#include "window/backend/win32/window_messages.h"

#include <commctrl.h>
#include <utility>

namespace zento::backend {

namespace {
// The subclass's id among the window's subclasses.
constexpr UINT_PTR SUBCLASS_ID = 1;
} // namespace

WindowMessages::WindowMessages(HWND window)
    : window_(window),
      subclassed_(window != nullptr && SetWindowSubclass(window, &WindowMessages::procedure, SUBCLASS_ID,
                                                         reinterpret_cast<DWORD_PTR>(this)) != FALSE) {}

WindowMessages::~WindowMessages() {
    if (subclassed_) {
        RemoveWindowSubclass(window_, &WindowMessages::procedure, SUBCLASS_ID);
    }
}

void WindowMessages::add(Handler handler) {
    handlers_.push_back(std::move(handler));
}

LRESULT CALLBACK WindowMessages::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                           DWORD_PTR self) {
    for (const Handler& handler : reinterpret_cast<WindowMessages*>(self)->handlers_) {
        if (const std::optional<LRESULT> answer = handler(message, wparam, lparam)) {
            return *answer;
        }
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

} // namespace zento::backend
