// Win32 side: detached threads with a stack size of their own.
#include "platform/threads.h"

#include "platform/detail/win32/handle.h"

#include <memory>
#include <windows.h>

namespace zento::platform {

namespace {
DWORD WINAPI run_thread_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}
} // namespace

std::expected<void, OsError> spawn_detached_thread(std::size_t stack_size, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const win32::Handle thread(CreateThread(nullptr, stack_size, &run_thread_body, owned.get(),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread.valid()) {
        return std::unexpected(last_error());
    }
    static_cast<void>(owned.release()); // the thread owns it now
    return {};
}

} // namespace zento::platform
