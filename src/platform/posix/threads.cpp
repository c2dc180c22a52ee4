// POSIX side: detached threads with a stack size of their own.
#include "platform/threads.h"

#include "platform/detail/posix/initialized.h"

#include <cerrno>
#include <memory>
#include <pthread.h>

namespace zento::platform {

namespace {
void* run_thread_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

using ThreadAttributes = posix::Initialized<pthread_attr_t, pthread_attr_init, pthread_attr_destroy>;
} // namespace

std::expected<void, OsError> spawn_detached_thread(std::size_t stack_size, std::function<void()> body) {
    ThreadAttributes attributes;
    if (attributes.get() == nullptr) {
        return std::unexpected(os_error(ENOMEM));
    }
    if (const int rc = pthread_attr_setstacksize(attributes.get(), stack_size); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    if (const int rc = pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread{};
    if (const int rc = pthread_create(&thread, attributes.get(), &run_thread_body, owned.get()); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    static_cast<void>(owned.release()); // the thread owns it now
    return {};
}

} // namespace zento::platform
