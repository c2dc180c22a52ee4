// POSIX side: no core file, and on Linux not dumpable.
#include "platform/dumps.h"

#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace zento::platform {

bool forbid_crash_dumps() {
    bool done = true;
#ifdef __linux__
    done = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
#endif
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_CORE, &none) == 0 && done;
}

} // namespace zento::platform
