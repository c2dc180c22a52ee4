#include "platform/detail/win32/handle.h"

namespace zento::platform::win32 {

Handle::~Handle() {
    if (valid()) {
        CloseHandle(handle_);
    }
}

bool Handle::valid() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
}

HANDLE Handle::release() {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
}

} // namespace zento::platform::win32
