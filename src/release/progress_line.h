#pragma once
// The progress of a pack or a verification drawn as one line on a terminal, rewritten a few times a second
// by a thread of its own, and cleared at the end.

#include "platform/interruption.h"
#include "platform/terminal_line.h"
#include "release/progress.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zento::release {

inline constexpr std::chrono::milliseconds REDRAW_INTERVAL{250};

// The line for state, elapsed into its phase: the phase, files and bytes done of all, the rate, and the time
// left once a second has passed. At most width characters (0: no limit).
std::string progress_text(const ProgressState& state, std::chrono::duration<double> elapsed,
                          std::size_t width = 0);

// What makes a line of previous characters show text instead: the bytes written to the terminal.
std::string rewritten(platform::LineRewrite rewrite, std::string_view text, std::size_t previous);

class ProgressLine {
public:
    // Draws progress on terminal from now until destruction, which leaves the line empty, the cursor at its
    // start.
    ProgressLine(Progress& progress, const platform::TerminalLine& terminal);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

private:
    void run();
    void show_phase();
    void draw(const std::string& text);

    Progress& progress_;
    const platform::TerminalLine& terminal_;
    std::size_t shown_ = 0; // the characters on the line now
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drawn_phase_;
    std::uint64_t asked_ = 0; // the phases begun
    std::uint64_t drawn_ = 0; // of them, the ones drawn
    bool ending_ = false;
    std::thread thread_;
};

// A command's work watched while it runs: Ctrl+C noted (its progress then stops it), the progress drawn on
// standard error when that is a terminal and the command is not quiet.
class ProgressDisplay {
public:
    explicit ProgressDisplay(bool quiet);
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    Progress* progress() { return &progress_; }
    bool shown() const { return line_.has_value(); }
    // The line cleared and gone.
    void end() { line_.reset(); }

private:
    platform::Interruption interruption_;
    Progress progress_;
    std::optional<platform::TerminalLine> terminal_;
    std::optional<ProgressLine> line_;
};

} // namespace zento::release
