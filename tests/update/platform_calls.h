#pragma once
// The calls that the seam makes to the system, counted on the thread that counts while a CountedCalls lives:
// on Linux through the C library's functions defined again in the test program, on Windows through the
// program's import table.

#include <cstddef>

namespace zento::test {

struct CallCounts {
    std::size_t opens = 0;     // openat / open; CreateFileW
    std::size_t exclusive = 0; // of the opens, those that only make a new file: O_CREAT | O_EXCL; CREATE_NEW
    std::size_t closes = 0;    // close; CloseHandle
    std::size_t looks = 0;     // fstat / fstatat; GetFileInformationByHandle(Ex) / GetFileAttributesW
    std::size_t makes = 0;     // mkdirat; CreateDirectoryW
    std::size_t writes = 0;    // write; WriteFile
};

class CountedCalls {
public:
    CountedCalls();
    ~CountedCalls();
    CountedCalls(const CountedCalls&) = delete;
    CountedCalls& operator=(const CountedCalls&) = delete;

    const CallCounts& counts() const { return counts_; }

private:
    CallCounts counts_;
};

namespace detail {
// The counts of this thread while it counts, else nullptr.
CallCounts* counting();
void count_on(CallCounts* counts);
} // namespace detail

} // namespace zento::test
