// Index of this file:
//   - the IAccessible object
//   - the window's side: WM_GETOBJECT, the events, disconnecting

#include "window/backend/win32/accessible_window.h"

#include "catalogue/catalogue.h"
#include "platform/win32/utf16.h"
#include "window/accessible_parts.h"

// The interface ids come from __uuidof: MinGW's oleacc import library holds a false IID_IAccessible.
#include <atomic>
#include <oleacc.h>
#include <string_view>
#include <utility>

namespace zento::backend::win32 {

// --- the IAccessible object ---

namespace {

// The client answers as a dialog: readers speak a dialog's texts when it takes the focus.
constexpr LONG WINDOW_ROLE = ROLE_SYSTEM_DIALOG;

LONG role_of(AccessiblePart part) {
    switch (part) {
    case AccessiblePart::Progress:
        return ROLE_SYSTEM_PROGRESSBAR;
    case AccessiblePart::CloseButton:
        return ROLE_SYSTEM_PUSHBUTTON;
    case AccessiblePart::FailureText: // readers speak an alert event only on an alert
        return ROLE_SYSTEM_ALERT;
    case AccessiblePart::StatusText:
    case AccessiblePart::FailureTitle:
        break;
    }
    return ROLE_SYSTEM_STATICTEXT;
}

// An empty text is no text: S_FALSE with no string.
HRESULT text_out(std::string_view text, BSTR* out) {
    *out = nullptr;
    if (text.empty()) {
        return S_FALSE;
    }
    const std::wstring wide = platform::win32::to_utf16(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT child_out(LONG child, VARIANT* out) {
    out->vt = VT_I4;
    out->lVal = child;
    return S_OK;
}

} // namespace

// Simple elements: the client is the object itself (CHILDID_SELF), its parts are the child ids of
// accessible_parts.h. Every call comes on the main thread, which owns the report.
// A COM object ends in its own Release, never through a pointer to its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AccessibleObject final : public IAccessible {
public:
    AccessibleObject(HWND window, std::function<void()> press_close)
        : window_(window), press_close_(std::move(press_close)) {}

    void show(const WindowReport& report) { report_ = report; }
    void disconnect() {
        window_ = nullptr;
        press_close_ = nullptr;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IAccessible)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch: readers call IAccessible through its table; no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        *parent = nullptr;
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        return AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        *count = 0;
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        *count = static_cast<LONG>(accessible_parts(report_.screen).size());
        return S_OK;
    }
    // The parts are simple elements, answered by the client itself.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        *out = nullptr;
        const HRESULT checked = check(child);
        return checked != S_OK ? checked : (child.lVal == CHILDID_SELF ? E_INVALIDARG : S_FALSE);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        *name = nullptr;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        if (child.lVal == CHILDID_SELF) {
            return text_out(text::WINDOW_TITLE, name);
        }
        return text_out(part_name(report_, *part(child)), name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        *value = nullptr;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        if (child.lVal == CHILDID_SELF || *part(child) != AccessiblePart::Progress) {
            return DISP_E_MEMBERNOTFOUND;
        }
        return text_out(part_value(report_, AccessiblePart::Progress), value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        *description = nullptr;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        if (child.lVal != CHILDID_SELF) {
            return DISP_E_MEMBERNOTFOUND;
        }
        return text_out(window_description(report_), description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        role->vt = VT_EMPTY;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        role->vt = VT_I4;
        role->lVal = child.lVal == CHILDID_SELF ? WINDOW_ROLE : role_of(*part(child));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        state->vt = VT_EMPTY;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        state->vt = VT_I4;
        state->lVal = state_of(child.lVal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override { return no_text(out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        *topic = 0;
        return no_text(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override { return no_text(out); }
    // The keyboard focus: "Đóng" on the failure screen, else the client, while the window has it.
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        focus->vt = VT_EMPTY;
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        if (GetFocus() != window_) {
            return S_FALSE;
        }
        return child_out(focused_child(), focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        selection->vt = VT_EMPTY;
        return window_ == nullptr ? CO_E_OBJNOTCONNECTED : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        *action = nullptr;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        return is_button(child) ? text_out(text::PRESS_ACTION, action) : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT child) override {
        const HRESULT checked = check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }
    // The parts are drawn inside the client and have no rectangles of their own here: each is placed at the
    // client's.
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        *left = *top = *width = *height = 0;
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        RECT client{};
        GetClientRect(window_, &client);
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&client), 2);
        *left = client.left;
        *top = client.top;
        *width = client.right - client.left;
        *height = client.bottom - client.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        end->vt = VT_EMPTY;
        if (const HRESULT checked = check(start); checked != S_OK) {
            return checked;
        }
        const LONG count = static_cast<LONG>(accessible_parts(report_.screen).size());
        const LONG from = start.lVal;
        LONG to = 0;
        if (from == CHILDID_SELF) {
            to = direction == NAVDIR_FIRSTCHILD ? 1 : direction == NAVDIR_LASTCHILD ? count : 0;
        } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
            to = from + 1;
        } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
            to = from - 1;
        }
        return to >= 1 && to <= count ? child_out(to, end) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        hit->vt = VT_EMPTY;
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        POINT point{x, y};
        RECT client{};
        GetClientRect(window_, &client);
        if (!ScreenToClient(window_, &point) || !PtInRect(&client, point)) {
            return S_FALSE;
        }
        return child_out(CHILDID_SELF, hit);
    }
    // Pressing "Đóng" takes the path of a click on it.
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (const HRESULT checked = check(child); checked != S_OK) {
            return checked;
        }
        if (!is_button(child)) {
            return DISP_E_MEMBERNOTFOUND;
        }
        press_close_();
        return S_OK;
    }
    // Obsolete, and nothing here can be renamed.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // S_OK for the client or one of the parts the screen shows.
    HRESULT check(const VARIANT& child) const {
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        if (child.vt != VT_I4 || (child.lVal != CHILDID_SELF && !part(child))) {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    std::optional<AccessiblePart> part(const VARIANT& child) const {
        return part_numbered(report_.screen, child.lVal);
    }
    bool is_button(const VARIANT& child) const { return part(child) == AccessiblePart::CloseButton; }
    LONG focused_child() const {
        return report_.screen == WindowReport::Screen::Failure
                   ? number_of(report_.screen, AccessiblePart::CloseButton)
                   : CHILDID_SELF;
    }
    LONG state_of(LONG child) const {
        if (child != CHILDID_SELF && part_numbered(report_.screen, child) != AccessiblePart::CloseButton) {
            return STATE_SYSTEM_READONLY;
        }
        LONG state = STATE_SYSTEM_FOCUSABLE;
        if (GetFocus() == window_ && focused_child() == child) {
            state |= STATE_SYSTEM_FOCUSED;
        }
        return state;
    }
    HRESULT no_text(BSTR* out) const {
        *out = nullptr;
        return window_ == nullptr ? CO_E_OBJNOTCONNECTED : DISP_E_MEMBERNOTFOUND;
    }

    std::atomic<ULONG> references_{1};
    HWND window_;
    std::function<void()> press_close_;
    WindowReport report_;
};
#pragma GCC diagnostic pop

// --- the window's side: WM_GETOBJECT, the events, disconnecting ---

namespace {

// A new status line: the part's new name, the window's new description (a reader speaks it while the window
// has the focus), and a change of the live region that the part is marked as.
void raise(const WinEventSink& events, HWND window, const Announcement& announcement) {
    using Event = Announcement::Event;
    const auto send = [&](DWORD event, LONG child) { events(event, window, OBJID_CLIENT, child); };
    switch (announcement.event) {
    case Event::TextChanged:
        send(EVENT_OBJECT_NAMECHANGE, announcement.part);
        send(EVENT_OBJECT_DESCRIPTIONCHANGE, CHILDID_SELF);
        send(EVENT_OBJECT_LIVEREGIONCHANGED, announcement.part);
        break;
    case Event::ValueChanged:
        send(EVENT_OBJECT_VALUECHANGE, announcement.part);
        break;
    case Event::Alert:
        send(EVENT_SYSTEM_ALERT, announcement.part);
        break;
    case Event::Focus:
        send(EVENT_OBJECT_FOCUS, announcement.part);
        break;
    case Event::ChildrenChanged:
        send(EVENT_OBJECT_REORDER, CHILDID_SELF);
        break;
    }
}

// Direct annotation: the status line is a polite live region, which Narrator reads on
// EVENT_OBJECT_LIVEREGIONCHANGED. The ids are spelled out here; MinGW's libraries do not hold them all.
constexpr CLSID PROPERTY_SERVICES{
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID PROPERTY_SERVICES_INTERFACE{
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr MSAAPROPID LIVE_SETTING{
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG POLITE = 1;
const DWORD STATUS_LINE =
    static_cast<DWORD>(number_of(WindowReport::Screen::Status, AccessiblePart::StatusText));

IAccPropServices* mark_live_region(HWND window) {
    void* services = nullptr;
    if (FAILED(CoCreateInstance(PROPERTY_SERVICES, nullptr, CLSCTX_INPROC_SERVER, PROPERTY_SERVICES_INTERFACE,
                                &services))) {
        return nullptr;
    }
    VARIANT polite;
    VariantInit(&polite);
    polite.vt = VT_I4;
    polite.lVal = POLITE;
    static_cast<IAccPropServices*>(services)->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT),
                                                          STATUS_LINE, LIVE_SETTING, polite);
    return static_cast<IAccPropServices*>(services);
}

} // namespace

AccessibleWindow::AccessibleWindow(HWND window, std::function<void()> press_close, WinEventSink events)
    : window_(window), events_(std::move(events)),
      object_(new AccessibleObject(window, std::move(press_close))), properties_(mark_live_region(window)) {}

AccessibleWindow::~AccessibleWindow() {
    disconnect();
}

void AccessibleWindow::disconnect() {
    if (object_ == nullptr) {
        return;
    }
    object_->disconnect();
    if (properties_ != nullptr) {
        properties_->ClearHwndProps(window_, static_cast<DWORD>(OBJID_CLIENT), STATUS_LINE, &LIVE_SETTING, 1);
        std::exchange(properties_, nullptr)->Release();
    }
    // Clients in other processes lose their proxies; those in this one keep a reference that now fails.
    CoDisconnectObject(object_, 0);
    std::exchange(object_, nullptr)->Release();
}

std::optional<LRESULT> AccessibleWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        disconnect();
        return std::nullopt;
    }
    // WM_GETOBJECT's object id is lParam cast to a DWORD (64-bit Windows may pass it zero-extended).
    if (message != WM_GETOBJECT || static_cast<DWORD>(lparam) != static_cast<DWORD>(OBJID_CLIENT) ||
        object_ == nullptr) {
        return std::nullopt;
    }
    return LresultFromObject(__uuidof(IAccessible), wparam, object_);
}

void AccessibleWindow::report(const WindowReport& report, Clock::time_point now) {
    if (object_ == nullptr) {
        return;
    }
    object_->show(report);
    for (const Announcement& announcement : announcer_.update(report, now)) {
        raise(events_, window_, announcement);
    }
}

} // namespace zento::backend::win32
