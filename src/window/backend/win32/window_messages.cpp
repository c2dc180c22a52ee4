#include "window/backend/win32/window_messages.h"

#include <utility>

namespace zento::backend {

namespace {
// The window property that leads the procedure to its WindowMessages.
constexpr wchar_t SELF_PROPERTY[] = L"ZentoWindowMessages";
} // namespace

// Subclassed by replacing the window's procedure (user32 alone: comctl32's subclass functions would add a
// DLL that a build without a manifest binds to its version 5).
WindowMessages::WindowMessages(HWND window) : window_(window) {
    if (window_ == nullptr || SetPropW(window_, SELF_PROPERTY, this) == FALSE) {
        return;
    }
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowMessages::procedure)));
    if (previous_ == nullptr) {
        RemovePropW(window_, SELF_PROPERTY);
    }
}

WindowMessages::~WindowMessages() {
    if (previous_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropW(window_, SELF_PROPERTY);
    }
}

void WindowMessages::add(Handler handler) {
    handlers_.push_back(std::move(handler));
}

LRESULT CALLBACK WindowMessages::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto* self = static_cast<const WindowMessages*>(GetPropW(window, SELF_PROPERTY));
    for (const Handler& handler : self->handlers_) {
        if (const std::optional<LRESULT> answer = handler(message, wparam, lparam)) {
            return *answer;
        }
    }
    return CallWindowProcW(self->previous_, window, message, wparam, lparam);
}

} // namespace zento::backend
