#pragma once
// The window's font: the first readable system font with Vietnamese glyphs, ahead of the built-in font.

#include "window/screen_style.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

struct ImFont;
struct ImFontAtlas;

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

// The first candidate that reads, with its bytes; no path when none reads or the one that reads is no font.
struct SystemFont {
    std::optional<std::filesystem::path> path;
    std::vector<std::uint8_t> bytes;
};
SystemFont read_system_font(std::span<const std::string_view> candidates = FONT_CANDIDATES);

struct FontAtlasDeleter {
    void operator()(ImFontAtlas* atlas) const;
};
using FontAtlasPtr = std::unique_ptr<ImFontAtlas, FontAtlasDeleter>;

// An atlas built with its RGBA pixels ready: one font per text size of style, the system font first and the
// built-in font behind it for missing glyphs (the built-in font alone when the system font does not build).
struct BuiltFonts {
    FontAtlasPtr atlas;
    FontSetup setup;
};
// Needs no Dear ImGui context, so it runs on any thread.
BuiltFonts build_fonts(const SystemFont& font, const ScreenStyle& style);

// Gives the current Dear ImGui context the built atlas in place of its own.
FontSetup install_fonts(BuiltFonts built);

// All three in one: only the first candidate that reads is used; a file that reads but is no font leaves the
// built-in font.
FontSetup setup_fonts(const ScreenStyle& style,
                      std::span<const std::string_view> candidates = FONT_CANDIDATES);

// The atlas font made for size, else the default font (drawn scaled).
ImFont* font_for_size(float size);

// Reads the system font on a thread of its own from construction on, and builds the atlas there once the
// style (at its display scale) is given, while the caller goes on with the window.
class FontPreparation {
public:
    FontPreparation();
    // Ends the thread, also when no style was given.
    ~FontPreparation();
    FontPreparation(const FontPreparation&) = delete;
    FontPreparation& operator=(const FontPreparation&) = delete;

    // Once only.
    void build_at(const ScreenStyle& style);
    // Waits for the atlas of build_at's style; once only.
    BuiltFonts take();
    // The font read, for builds at other scales; complete once take has returned.
    const SystemFont& font() const { return font_; }

private:
    void prepare();

    std::promise<std::optional<ScreenStyle>> style_;
    std::future<std::optional<ScreenStyle>> style_given_;
    bool style_set_ = false;
    SystemFont font_;
    BuiltFonts built_;
    std::thread thread_;
};

} // namespace zento
