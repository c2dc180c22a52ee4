#pragma once
// The window's font: the first readable system font with Vietnamese glyphs, ahead of the built-in font.

#include "main/screen_style.h"

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

struct ImFont;

namespace zento {

// The system fonts to try, first readable one wins.
#ifdef _WIN32
inline constexpr std::array<std::string_view, 3> FONT_CANDIDATES = {
    "C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/tahoma.ttf"};
#else
// Linux system fonts with full Vietnamese coverage (Liberation Sans lacks part of it).
inline constexpr std::array<std::string_view, 2> FONT_CANDIDATES = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"};
#endif
// The name of the system font in the atlas.
inline constexpr std::string_view SYSTEM_FONT_NAME = "updater_sys_font";

struct FontSetup {
    // The system font in use; empty when the built-in font serves alone.
    std::optional<std::filesystem::path> system_font;
};

// Fills the current Dear ImGui context's font atlas (one font per text size of style, the system font first
// and the built-in font behind it for missing glyphs), builds it, and makes Dear ImGui's window backgrounds
// transparent, as the screen relies on. Only the first candidate that reads is used; a file that reads but is
// no font leaves the built-in font.
FontSetup setup_fonts(const ScreenStyle& style,
                      std::span<const std::string_view> candidates = FONT_CANDIDATES);

// The atlas font made for size, else the default font (drawn scaled).
ImFont* font_for_size(float size);

} // namespace zento
