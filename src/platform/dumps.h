#pragma once
// Keeping a process that holds secrets out of crash dumps.

namespace zento::platform {

// From now on, for the whole run, no dump of this process's memory is written when it crashes and no other
// process of the same user may read its memory. Linux: not dumpable (PR_SET_DUMPABLE 0, which also bars
// ptrace and /proc/<pid>/mem to the user's other processes) and a core file size limit of 0. Windows: no
// error-reporting dialog or crash dump of the heap. False when the system refused a part.
bool forbid_crash_dumps();

} // namespace zento::platform
