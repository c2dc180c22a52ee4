#pragma once
// The window's icon: the one compiled into the program.

#include "formats/ico.h"

#include <span>

namespace zento {

// The icon file compiled into the program.
std::span<const unsigned char> embedded_icon();

// The largest image of file, or a single transparent pixel when the file does not decode: the window opens
// without its icon rather than not at all.
IconImage window_icon(std::span<const unsigned char> file);

} // namespace zento
