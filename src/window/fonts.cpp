#include "window/fonts.h"

#include "common/whole_file.h"

#include <cmath>
#include <cstring>
#include <imgui.h>
#include <stb_truetype.h>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zento {

namespace {

// Every Vietnamese letter, precomposed or built from combining marks, plus the punctuation of the texts.
constexpr ImWchar VIETNAMESE_RANGES[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1 (à á â ã è é ê ì í ò ó ô õ ù ú ý and capitals)
    0x0100, 0x017F, // Latin Extended-A (ă đ ĩ ũ and capitals)
    0x01A0, 0x01B0, // ơ ư and capitals
    0x0300, 0x0323, // combining grave, acute, tilde, hook above, dot below and the rest of the block's start
    0x1EA0, 0x1EF9, // Latin Extended Additional: the letters with two marks, ạ ả ấ ... ỹ
    0x2010, 0x2026, // dashes, quotes, ellipsis
    0x20AB, 0x20AB, // dong sign
    0,
};

bool parses_as_font(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t FONT_HEADER_SIZE = 12;
    if (bytes.size() < FONT_HEADER_SIZE) {
        return false;
    }
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    stbtt_fontinfo info{};
    return offset >= 0 && stbtt_InitFont(&info, bytes.data(), offset) != 0;
}

void copy_name(ImFontConfig& config, std::string_view name) {
    const std::size_t length = std::min(name.size(), sizeof config.Name - 1);
    std::memcpy(config.Name, name.data(), length);
    config.Name[length] = '\0';
}

// The font data stays with the atlas: each size gets its own copy, owned and freed by the atlas.
void add_system_font(ImFontAtlas& atlas, const std::vector<std::uint8_t>& bytes, float size) {
    ImFontConfig config;
    copy_name(config, SYSTEM_FONT_NAME);
    config.PixelSnapH = true;
    void* data = ImGui::MemAlloc(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &config, VIETNAMESE_RANGES);
}

void add_builtin_font(ImFontAtlas& atlas, float size, bool merge) {
    ImFontConfig config;
    config.SizePixels = size;
    config.MergeMode = merge;
    config.PixelSnapH = true;
    atlas.AddFontDefault(&config);
}

void fill_atlas(ImFontAtlas& atlas, const ScreenStyle& style, const std::vector<std::uint8_t>* system_font) {
    atlas.Clear();
    for (const float size : style.text_sizes()) {
        const float whole = std::round(size);
        if (system_font != nullptr) {
            add_system_font(atlas, *system_font, whole);
        }
        add_builtin_font(atlas, whole, system_font != nullptr);
    }
}

// Rasterises the atlas and converts it to the RGBA pixels that the renderer uploads.
bool build_pixels(ImFontAtlas& atlas) {
    if (!atlas.Build()) {
        return false;
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    return true;
}

} // namespace

SystemFont read_system_font(std::span<const std::string_view> candidates) {
    SystemFont font;
    for (const std::string_view path : candidates) {
        if (auto bytes = read_whole_file(std::filesystem::path(path))) {
            if (parses_as_font(*bytes)) {
                font.path = std::filesystem::path(path);
                font.bytes = std::move(*bytes);
            }
            break;
        }
    }
    return font;
}

void FontAtlasDeleter::operator()(ImFontAtlas* atlas) const {
    IM_DELETE(atlas);
}

BuiltFonts build_fonts(const SystemFont& font, const ScreenStyle& style) {
    BuiltFonts built{FontAtlasPtr(IM_NEW(ImFontAtlas)()), FontSetup{font.path}};
    ImFontAtlas& atlas = *built.atlas;
    // As tall as the glyphs need: rounding the height up to a power of two nearly doubled the pixels that
    // are converted here and uploaded before the first frame.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    fill_atlas(atlas, style, font.path ? &font.bytes : nullptr);
    if (!build_pixels(atlas) && font.path) {
        built.setup.system_font.reset();
        fill_atlas(atlas, style, nullptr);
        build_pixels(atlas);
    }
    return built;
}

// The contexts of this program own their atlas (none is created with a shared one), so the context frees
// the installed atlas when it is destroyed.
FontSetup install_fonts(BuiltFonts built) {
    ImGuiIO& io = ImGui::GetIO();
    IM_DELETE(io.Fonts);
    io.Fonts = built.atlas.release();
    return built.setup;
}

FontSetup setup_fonts(const ScreenStyle& style, std::span<const std::string_view> candidates) {
    return install_fonts(build_fonts(read_system_font(candidates), style));
}

ImFont* font_for_size(float size) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const float whole = std::round(size);
    for (ImFont* font : atlas.Fonts) {
        if (font->FontSize == whole) {
            return font;
        }
    }
    return ImGui::GetFont();
}

FontPreparation::FontPreparation() : style_given_(style_.get_future()) {
    try {
        thread_ = std::thread([this] { prepare(); });
    } catch (const std::system_error&) {
        // No thread to spare: take() does the work itself.
    }
}

FontPreparation::~FontPreparation() {
    if (!style_set_) {
        style_.set_value(std::nullopt);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FontPreparation::prepare() {
    font_ = read_system_font();
    if (const std::optional<ScreenStyle> style = style_given_.get()) {
        built_ = build_fonts(font_, *style);
    }
}

void FontPreparation::build_at(const ScreenStyle& style) {
    style_set_ = true;
    style_.set_value(style);
}

BuiltFonts FontPreparation::take() {
    if (thread_.joinable()) {
        thread_.join();
    } else {
        prepare();
    }
    return std::move(built_);
}

} // namespace zento
