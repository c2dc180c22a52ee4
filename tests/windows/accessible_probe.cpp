#include "windows/accessible_probe.h"

#include "platform/win32/utf16.h"

#include <memory>
#include <oleacc.h>
#include <thread>

namespace zento::test {

namespace {

constexpr auto POLL = std::chrono::milliseconds(100);

struct Released {
    void operator()(IUnknown* object) const { object->Release(); }
};
using AccessiblePtr = std::unique_ptr<IAccessible, Released>;

std::expected<AccessiblePtr, std::string> client_of_updater() {
    const HWND window = FindWindowW(nullptr, L"Zento Updater");
    if (window == nullptr) {
        return std::unexpected("no window titled Zento Updater");
    }
    IAccessible* object = nullptr;
    const HRESULT result = AccessibleObjectFromWindow(
        window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(result) || object == nullptr) {
        return std::unexpected("AccessibleObjectFromWindow: " + std::to_string(result));
    }
    return AccessiblePtr(object);
}

// The name, value or default action of a part; empty when it has none.
std::string text(IAccessible& object, LONG id,
                 HRESULT (STDMETHODCALLTYPE IAccessible::*getter)(VARIANT, BSTR*)) {
    return text_of([&](BSTR* out) { return (object.*getter)(child_id(id), out); }).second;
}

std::string role_of(IAccessible& object, LONG id) {
    VARIANT role;
    VariantInit(&role);
    object.get_accRole(child_id(id), &role);
    return role.vt == VT_I4 ? std::to_string(role.lVal) : "?";
}

std::string read(IAccessible& object) {
    std::string reading = "window\t" + text(object, CHILDID_SELF, &IAccessible::get_accName) + "\t" +
                          role_of(object, CHILDID_SELF) + "\n";
    LONG count = 0;
    object.get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
        reading += std::to_string(id) + "\t" + role_of(object, id) + "\t" +
                   text(object, id, &IAccessible::get_accName) + "\t" +
                   text(object, id, &IAccessible::get_accValue) + "\t" +
                   text(object, id, &IAccessible::get_accDefaultAction) + "\n";
    }
    return reading;
}

} // namespace

std::expected<std::string, std::string> wait_for_reading(std::string_view wanted,
                                                         std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string last = "nothing";
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto client = client_of_updater()) {
            last = read(**client);
            if (last.find(wanted) != std::string::npos) {
                return last;
            }
        } else {
            last = client.error();
        }
        std::this_thread::sleep_for(POLL);
    }
    return std::unexpected("no reading with " + std::string(wanted) + "; the last: " + last);
}

std::expected<void, std::string> press_button() {
    auto client = client_of_updater();
    if (!client) {
        return std::unexpected(client.error());
    }
    LONG count = 0;
    (*client)->get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
        if (role_of(**client, id) == std::to_string(ROLE_SYSTEM_PUSHBUTTON)) {
            const HRESULT result = (*client)->accDoDefaultAction(child_id(id));
            if (FAILED(result)) {
                return std::unexpected("accDoDefaultAction: " + std::to_string(result));
            }
            return {};
        }
    }
    return std::unexpected("no push button");
}

VARIANT child_id(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::pair<HRESULT, std::string> text_of(const std::function<HRESULT(BSTR*)>& getter) {
    BSTR text = nullptr;
    const HRESULT result = getter(&text);
    std::string utf8 = text != nullptr ? platform::win32::to_utf8({text, SysStringLen(text)}) : "";
    SysFreeString(text);
    return {result, utf8};
}

ComThread::ComThread(DWORD model) : initialised_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}

ComThread::~ComThread() {
    if (initialised_) {
        CoUninitialize();
    }
}

} // namespace zento::test
