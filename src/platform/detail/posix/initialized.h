#pragma once
// Internal to the POSIX side: a POSIX attribute object (pthread_attr_t, posix_spawn_file_actions_t...) set up
// by its init function and torn down by its destroy function, which both return 0 on success.

namespace zento::platform::posix {

template <class Object, int (*init)(Object*), int (*destroy)(Object*)>
class Initialized {
public:
    Initialized() { ok_ = init(&object_) == 0; }
    ~Initialized() {
        if (ok_) {
            destroy(&object_);
        }
    }
    Initialized(const Initialized&) = delete;
    Initialized& operator=(const Initialized&) = delete;
    // nullptr when init failed.
    Object* get() { return ok_ ? &object_ : nullptr; }

private:
    Object object_{};
    bool ok_ = false;
};

} // namespace zento::platform::posix
