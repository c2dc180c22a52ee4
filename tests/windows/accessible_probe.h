#pragma once
// The updater's window as a screen reader reads it through oleacc, from this process or another one.
//   window<TAB>name<TAB>role                                   the client
//   N<TAB>role<TAB>name<TAB>value<TAB>default action           each of its parts, one line each
// Roles are the MSAA role numbers; texts UTF-8, empty when the part has none.

#include <chrono>
#include <expected>
#include <functional>
#include <objbase.h>
#include <string>
#include <string_view>
#include <utility>
#include <windows.h>

namespace zento::test {

// The reading of the window titled "Zento Updater", once it holds `wanted`; an error after `limit`.
std::expected<std::string, std::string> wait_for_reading(std::string_view wanted, std::chrono::seconds limit);

// Presses the window's push button through its default action.
std::expected<void, std::string> press_button();

// A child id as IAccessible takes it.
VARIANT child_id(LONG id);
// What a getter of a BSTR returns, and the text (UTF-8; empty for none).
std::pair<HRESULT, std::string> text_of(const std::function<HRESULT(BSTR*)>& getter);

// COM for the calling thread, as long as the object lives: the multithreaded apartment, or a single-threaded
// one as a window's thread has.
class ComThread {
public:
    explicit ComThread(DWORD model = COINIT_MULTITHREADED);
    ~ComThread();
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

private:
    bool initialised_;
};

} // namespace zento::test
