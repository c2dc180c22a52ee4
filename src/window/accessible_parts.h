#pragma once
// What the window offers a screen reader: the parts each screen shows, in reading order, with their names
// and values, read from the window's report.

#include "window/window_report.h"

#include <optional>
#include <span>
#include <string>

namespace zento {

enum class AccessiblePart { StatusText, Progress, FailureTitle, FailureText, CloseButton };

// The number of the window itself among its parts.
inline constexpr long WHOLE_WINDOW = 0;

// The parts the screen shows, in reading order; a part's number is its place in this list plus one.
std::span<const AccessiblePart> accessible_parts(WindowReport::Screen screen);
// The number of a part on a screen; WHOLE_WINDOW when the screen does not show it.
long number_of(WindowReport::Screen screen, AccessiblePart part);
// The part with that number on a screen, if the screen shows one.
std::optional<AccessiblePart> part_numbered(WindowReport::Screen screen, long number);

// What the window says of itself beyond its name: the status line, or on the failure screen the failure text.
std::string window_description(const WindowReport& report);

// The text a reader speaks for the part (UTF-8): the status line, the failure's title and text, the button's
// caption; nothing for the progress bar, whose text is its value.
std::string part_name(const WindowReport& report, AccessiblePart part);
// The progress bar's percent as the screen shows it ("40%"); nothing while it has no known size, nothing for
// the other parts.
std::string part_value(const WindowReport& report, AccessiblePart part);

} // namespace zento
