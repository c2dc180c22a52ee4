// POSIX side: error texts, paths, the running executable, threads.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace zento::platform {

// Turns error numbers into OsError values and implements path conversion, the lookups of the
// executable and current directory, and detached threads on POSIX calls. A failed lookup goes
// through last_error, which must read errno before another call changes it; the pthread calls
// return their code instead, which goes straight to os_error. A thread's body crosses
// pthread_create as a heap pointer that run_thread_body takes over.
OsError os_error(std::int64_t code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* message = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return OsError{code, message};
}

namespace {
OsError last_error() {
    return os_error(errno);
}
} // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.string();
}

std::expected<std::filesystem::path, OsError> current_exe_path() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
        return std::unexpected(last_error());
    }
    // readlink adds no NUL and returns the byte count; without this cut the path would keep the
    // buffer's zero bytes and holds_nul would reject it.
    buffer.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(buffer);
}

std::expected<std::filesystem::path, OsError> current_directory() {
    // With a null buffer and size 0, getcwd allocates the result with malloc, hence free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) {
        return std::unexpected(last_error());
    }
    return std::filesystem::path(cwd.get());
}

namespace {
void* run_thread_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

class ThreadAttributes {
public:
    ThreadAttributes() { ok_ = pthread_attr_init(&attr_) == 0; }
    ~ThreadAttributes() {
        if (ok_) {
            pthread_attr_destroy(&attr_);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    pthread_attr_t* get() { return ok_ ? &attr_ : nullptr; }

private:
    pthread_attr_t attr_{};
    bool ok_ = false;
};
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
    // On the heap because the detached thread can outlive this call; if pthread_create fails,
    // owned still frees it.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread{};
    if (const int rc = pthread_create(&thread, attributes.get(), &run_thread_body, owned.get()); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    // The thread may already have run and deleted the body, so this only drops the pointer and
    // must not dereference it.
    static_cast<void>(owned.release()); // the thread owns it now
    return {};
}

} // namespace zento::platform
