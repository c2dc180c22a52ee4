/*
 * Turns a phase's counters into one line of text and keeps that line on the terminal from a
 * drawing thread. Working threads only bump atomics; begin resets them and calls show_phase, which
 * raises asked_ and waits until run has set drawn_ to match. The mutex guards asked_, drawn_ and
 * ending_, while shown_ belongs to the drawing thread until that is joined.
 */
#include "release/progress_line.h"

#include "common/text.h"

#include <array>
#include <cmath>

namespace zento::release {

void Progress::begin(Phase phase, std::uint64_t files_total, std::uint64_t bytes_total) {
    files_done_.store(0, std::memory_order_relaxed);
    bytes_done_.store(0, std::memory_order_relaxed);
    files_total_.store(files_total, std::memory_order_relaxed);
    bytes_total_.store(bytes_total, std::memory_order_relaxed);
    // Stored last with release, and loaded first with acquire in state(): a reader that sees the
    // new phase also sees the counters reset for it. It must also precede began, which waits for
    // this phase to be drawn.
    phase_.store(phase, std::memory_order_release);
    if (began) {
        began();
    }
}

ProgressState Progress::state() const {
    ProgressState state;
    state.phase = phase_.load(std::memory_order_acquire);
    state.files_done = files_done_.load(std::memory_order_relaxed);
    state.files_total = files_total_.load(std::memory_order_relaxed);
    state.bytes_done = bytes_done_.load(std::memory_order_relaxed);
    state.bytes_total = bytes_total_.load(std::memory_order_relaxed);
    return state;
}

namespace {

using Seconds = std::chrono::duration<double>;

// The rate is shown from this far into a phase, the time left from the second once this share of the bytes
// is done (before, one slow file makes the estimate swing by hours).
constexpr Seconds RATE_AFTER{0.25};
constexpr Seconds ESTIMATE_AFTER{1.0};
constexpr std::uint64_t ESTIMATE_SHARE = 100; // 1 %
constexpr double MEGABYTE = 1e6;
constexpr std::string_view GAP = "  ";

// Indexed by the numeric value of Phase, so the order must follow the enum and a new phase needs a
// name here.
constexpr std::array<std::string_view, 6> PHASE_NAMES = {"",        "scanning",     "compressing",
                                                         "signing", "reading back", "patching"};

std::string megabytes(std::uint64_t bytes) {
    return fixed_decimal(static_cast<double>(bytes) / MEGABYTE, 1);
}

// Rounded up: 59.2 becomes 60 and reads "1 min 00 s left", 65 reads "1 min 05 s left".
std::string time_left(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
    if (whole < 60) {
        return std::to_string(whole) + " s left";
    }
    const std::uint64_t rest = whole % 60;
    return std::to_string(whole / 60) + " min " + (rest < 10 ? "0" : "") + std::to_string(rest) + " s left";
}

} // namespace

std::string progress_text(const ProgressState& state, Seconds elapsed, std::size_t width) {
    std::string text(PHASE_NAMES[static_cast<std::size_t>(state.phase)]);
    if (state.files_total > 0) {
        text += std::string(GAP) + std::to_string(state.files_done) + "/" +
                std::to_string(state.files_total) + " files";
    }
    if (state.bytes_total > 0) {
        text += std::string(GAP) + megabytes(state.bytes_done) + "/" + megabytes(state.bytes_total) + " MB";
        // These conditions also keep both divisions finite: elapsed is above zero, and so is the
        // rate that the time left is divided by.
        if (elapsed >= RATE_AFTER && state.bytes_done > 0) {
            const double rate = static_cast<double>(state.bytes_done) / elapsed.count();
            text += std::string(GAP) + fixed_decimal(rate / MEGABYTE, 1) + " MB/s";
            // More bytes done than the total would wrap the unsigned subtraction below. As for the
            // share, a total of 500 MB needs 5 MB done, since 5,000,000 * 100 reaches 500,000,000.
            if (elapsed >= ESTIMATE_AFTER && state.bytes_done <= state.bytes_total &&
                state.bytes_done * ESTIMATE_SHARE >= state.bytes_total) {
                text += std::string(GAP) +
                        time_left(static_cast<double>(state.bytes_total - state.bytes_done) / rate);
            }
        }
    }
    // The last column left free: a terminal that wraps there would move the cursor to the next line.
    if (width > 0 && text.size() >= width) {
        // At width 80, a text of 80 or more characters is cut to 79; spaces left at the end by a
        // cut inside a gap go too.
        text.resize(width - 1);
        text.erase(text.find_last_not_of(' ') + 1);
    }
    return text;
}

std::string rewritten(platform::LineRewrite rewrite, std::string_view text, std::size_t previous) {
    std::string bytes = "\r" + std::string(text);
    if (rewrite == platform::LineRewrite::Sequences) {
        return bytes + "\x1b[K";
    }
    // Without an erase sequence the old tail is overwritten with spaces. Going from 10 characters
    // to 7 writes the text, 3 spaces, a return and the text again, which leaves the cursor at the
    // text's end.
    if (previous > text.size()) {
        bytes += std::string(previous - text.size(), ' ');
        bytes += text.empty() ? "\r" : "\r" + std::string(text);
    }
    return bytes;
}

// thread_ is the last member declared, so the mutex, the conditions and the counters exist before
// run starts. began is a plain function object without a lock: no other thread may begin a phase
// while it is set here or cleared in the destructor.
ProgressLine::ProgressLine(Progress& progress, const platform::TerminalLine& terminal)
    : progress_(progress), terminal_(terminal), thread_([this] { run(); }) {
    progress_.began = [this] { show_phase(); };
}

// Each phase is drawn once as it begins, however short: the working thread waits for that one draw.
void ProgressLine::show_phase() {
    std::unique_lock lock(mutex_);
    const std::uint64_t asked = ++asked_;
    wake_.notify_all();
    // ending_ ends the wait too, or the working thread would hang once the drawing thread has
    // returned.
    drawn_phase_.wait(lock, [&] { return drawn_ >= asked || ending_; });
}

ProgressLine::~ProgressLine() {
    progress_.began = nullptr;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    drawn_phase_.notify_all();
    thread_.join();
    // The drawing thread is joined, so shown_ and draw can be used from this one.
    if (shown_ > 0) {
        draw("");
    }
}

void ProgressLine::run() {
    using Clock = std::chrono::steady_clock;
    Phase phase = Phase::None;
    Clock::time_point began = Clock::now();
    std::string last;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wakes at once for a new phase or the end, otherwise after the interval to pick up the
        // counters. The lock is given up only in this wait and is held while drawing.
        wake_.wait_for(lock, REDRAW_INTERVAL, [this] { return ending_ || drawn_ != asked_; });
        if (ending_) {
            return;
        }
        const std::uint64_t asked = asked_;
        // begin stores the phase before show_phase raises asked_ under this lock, so the state
        // read here is at least as new as the phase asked for.
        const ProgressState state = progress_.state();
        if (state.phase != phase) {
            phase = state.phase;
            began = Clock::now();
        }
        if (phase != Phase::None) {
            std::string text = progress_text(state, Clock::now() - began, terminal_.columns());
            if (text != last) {
                draw(text);
                last = std::move(text);
            }
        }
        drawn_ = asked;
        drawn_phase_.notify_all();
    }
}

void ProgressLine::draw(const std::string& text) {
    terminal_.write(rewritten(terminal_.rewrite(), text, shown_));
    shown_ = text.size();
}

ProgressDisplay::ProgressDisplay(bool quiet)
    : terminal_(quiet ? std::nullopt : platform::TerminalLine::open()) {
    progress_.stop = platform::interrupted;
    if (terminal_) {
        // The line refers to progress_ and *terminal_, both declared before line_ and so destroyed
        // after it.
        line_.emplace(progress_, *terminal_);
    }
}

} // namespace zento::release
