#pragma once
// What the window shows, as the core reports it each frame to the desktop's services that describe the
// window to others (the taskbar button, the accessibility interface).

#include <optional>
#include <string>

namespace zento {

struct WindowReport {
    enum class Screen { Status, Failure, Finished };
    Screen screen = Screen::Status;
    // The percent the bar shows; nothing while the download has no known size.
    std::optional<int> percent;
    // The status line (UTF-8) on the status screen.
    std::string status_text;
    // On the failure screen, its title and the failure text (UTF-8).
    std::string failure_title;
    std::string failure_text;
    bool operator==(const WindowReport&) const = default;
};

} // namespace zento
