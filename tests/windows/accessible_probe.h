#pragma once
// The updater's window as a screen reader reads it through oleacc, from this process or another one.
//   window<TAB>name<TAB>role                                   the client
//   N<TAB>role<TAB>name<TAB>value<TAB>default action           each of its parts, one line each
// Roles are the MSAA role numbers; texts UTF-8, empty when the part has none.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <windows.h>

namespace zento::test {

// The reading of the window titled "Zento Updater", once it holds `wanted`; an error after `limit`.
std::expected<std::string, std::string> wait_for_reading(std::string_view wanted, std::chrono::seconds limit);

// Presses the window's push button through its default action.
std::expected<void, std::string> press_button();

// COM for the calling thread, as long as the object lives.
class ComThread {
public:
    ComThread();
    ~ComThread();
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

private:
    bool initialised_;
};

} // namespace zento::test
