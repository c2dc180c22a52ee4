#pragma once
// How far a pack or a verification has come, counted by the threads that do the work and read by whoever
// shows it; and whether it is to stop.

#include <atomic>
#include <cstdint>
#include <functional>

namespace zento::release {

enum class Phase { None, Scanning, Compressing, Signing, ReadingBack, Patching };

// The counters at one moment.
struct ProgressState {
    Phase phase = Phase::None;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};

class Progress {
public:
    // A new phase of files_total files and bytes_total bytes (0: not counted), none of them done yet; then
    // began, which may wait until the phase is shown.
    void begin(Phase phase, std::uint64_t files_total, std::uint64_t bytes_total);
    // Relaxed counters: any thread bumps them, only a reader minds them.
    void advance(std::uint64_t files, std::uint64_t bytes) {
        files_done_.fetch_add(files, std::memory_order_relaxed);
        bytes_done_.fetch_add(bytes, std::memory_order_relaxed);
    }
    ProgressState state() const;
    // Whether the work is to stop where it is (an interruption).
    bool stopped() const { return stop && stop(); }

    std::function<bool()> stop;
    std::function<void()> began;

private:
    std::atomic<Phase> phase_{Phase::None};
    std::atomic<std::uint64_t> files_done_{0};
    std::atomic<std::uint64_t> files_total_{0};
    std::atomic<std::uint64_t> bytes_done_{0};
    std::atomic<std::uint64_t> bytes_total_{0};
};

// progress->advance when there is a progress; whether to stop.
inline bool advanced(Progress* progress, std::uint64_t files, std::uint64_t bytes) {
    if (progress == nullptr) {
        return false;
    }
    progress->advance(files, bytes);
    return progress->stopped();
}

inline bool stopped(const Progress* progress) {
    return progress != nullptr && progress->stopped();
}

} // namespace zento::release
