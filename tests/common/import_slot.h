#pragma once
// Windows test programs: a slot of the program's import table pointed at a function of the test, so that
// the calls that the code linked into the program makes to the system go through the test first.

#include <windows.h>

namespace zento::test {

// The slot pointed at replacement for the life of the program; returns what the loader had put there.
template <typename Function>
Function* redirect(Function*& slot, Function* replacement) {
    Function* const loaded = slot;
    DWORD was = 0;
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &was);
    slot = replacement;
    VirtualProtect(&slot, sizeof slot, was, &was);
    return loaded;
}

} // namespace zento::test
