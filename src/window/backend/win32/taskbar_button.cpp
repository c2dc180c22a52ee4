#include "window/backend/win32/taskbar_button.h"

#include <objbase.h>
#include <shobjidl.h>

namespace zento::backend {

namespace {

TBPFLAG flag_of(TaskbarState state) {
    switch (state) {
    case TaskbarState::Indeterminate:
        return TBPF_INDETERMINATE;
    case TaskbarState::Normal:
        return TBPF_NORMAL;
    case TaskbarState::Error:
        return TBPF_ERROR;
    case TaskbarState::NoProgress:
        break;
    }
    return TBPF_NOPROGRESS;
}

struct Release {
    void operator()(ITaskbarList3* list) const { list->Release(); }
};

// A failed call leaves the button as it was; nothing else depends on it.
class TaskbarList final : public TaskbarCalls {
public:
    TaskbarList(HWND window, ITaskbarList3* list) : window_(window), list_(list) {}

    void set_state(TaskbarState state) override {
        static_cast<void>(list_->SetProgressState(window_, flag_of(state)));
    }
    void set_value(int percent) override {
        static_cast<void>(list_->SetProgressValue(window_, static_cast<ULONGLONG>(percent), 100));
    }

private:
    HWND window_;
    std::unique_ptr<ITaskbarList3, Release> list_;
};

} // namespace

std::unique_ptr<TaskbarCalls> taskbar_list_calls(HWND window) {
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list)))) {
        return nullptr;
    }
    if (FAILED(list->HrInit())) {
        list->Release();
        return nullptr;
    }
    return std::make_unique<TaskbarList>(window, list);
}

} // namespace zento::backend
