#pragma once
// The window's font: the first readable system font with Vietnamese glyphs, ahead of the built-in font.

#include "constants.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

struct ImFont;

namespace zento {

struct FontSetup {
    // The system font in use; empty when the built-in font serves alone.
    std::optional<std::filesystem::path> system_font;
};

// Fills the current Dear ImGui context's font atlas (one font per text size of the screen, the system font
// first and the built-in font behind it for missing glyphs), builds it, and sets the style the screen relies
// on. Only the first candidate that reads is used; a file that reads but is no font leaves the built-in font.
FontSetup setup_fonts(std::span<const std::string_view> candidates = FONT_CANDIDATES);

// The atlas font made for size, else the default font (drawn scaled).
ImFont* font_for_size(float size);

} // namespace zento
