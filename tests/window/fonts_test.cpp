#include "common/temp_dir.h"
#include "window/fonts.h"
#include "window/screen_style.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zento {
namespace {

const ScreenStyle STYLE;

constexpr std::string_view DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::string_view NOTO = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// Every letter of the Vietnamese alphabet with every tone mark, lower and upper case.
constexpr std::string_view VIETNAMESE_LETTERS =
    "aàảãáạăằẳẵắặâầẩẫấậbcdđeèẻẽéẹêềểễếệghiìỉĩíịklmnoòỏõóọôồổỗốộơờởỡớợpqrstuùủũúụưừửữứựvxyỳỷỹýỵ"
    "AÀẢÃÁẠĂẰẲẴẮẶÂẦẨẪẤẬBCDĐEÈẺẼÉẸÊỀỂỄẾỆGHIÌỈĨÍỊKLMNOÒỎÕÓỌÔỒỔỖỐỘƠỜỞỠỚỢPQRSTUÙỦŨÚỤƯỪỬỮỨỰVXYỲỶỸÝỴ";

std::vector<ImWchar> codepoints(std::string_view text) {
    std::vector<ImWchar> out;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        unsigned int c = 0;
        at += ImTextCharFromUtf8(&c, at, end);
        out.push_back(static_cast<ImWchar>(c));
    }
    return out;
}

class Fonts : public ::testing::Test {
protected:
    Fonts() : context_(ImGui::CreateContext()) {}
    ~Fonts() override { ImGui::DestroyContext(context_); }

    static std::string first_font_name() { return ImGui::GetIO().Fonts->Fonts[0]->ConfigData->Name; }

    test::TempDir dir;

private:
    ImGuiContext* context_;
};

TEST_F(Fonts, FirstReadableCandidateIsUsedUnderTheSystemFontName) {
    const std::string missing = (dir / "missing.ttf").string();
    const std::string folder = dir.path().string(); // opens, but does not read as a file
    for (const auto& [candidates, expected] :
         {std::pair{std::vector<std::string_view>{DEJAVU, NOTO}, DEJAVU},
          std::pair{std::vector<std::string_view>{missing, NOTO, DEJAVU}, NOTO},
          std::pair{std::vector<std::string_view>{folder, missing, DEJAVU}, DEJAVU}}) {
        const FontSetup setup = setup_fonts(STYLE, candidates);
        ASSERT_TRUE(setup.system_font);
        EXPECT_EQ(setup.system_font->string(), expected);
        EXPECT_EQ(first_font_name(), SYSTEM_FONT_NAME);
        EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    }
}

TEST_F(Fonts, NoReadableCandidateLeavesTheBuiltInFont) {
    const std::string missing = (dir / "missing.ttf").string();
    const FontSetup setup = setup_fonts(STYLE, std::vector<std::string_view>{missing});
    EXPECT_FALSE(setup.system_font);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    EXPECT_NE(first_font_name().find("ProggyClean"), std::string::npos);
    EXPECT_NE(font_for_size(STYLE.title_text_size)->FindGlyphNoFallback('Z'), nullptr);
}

TEST_F(Fonts, ReadableFileThatIsNoFontFallsBackWithoutTryingLaterOnes) {
    for (const std::string_view contents :
         {std::string_view("not a font at all, just text"), std::string_view("")}) {
        test::write_file(dir / "broken.ttf", contents);
        const std::string broken = (dir / "broken.ttf").string();
        const FontSetup setup = setup_fonts(STYLE, std::vector<std::string_view>{broken, DEJAVU});
        EXPECT_FALSE(setup.system_font);
        EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        EXPECT_NE(first_font_name().find("ProggyClean"), std::string::npos);
    }
}

TEST_F(Fonts, EveryVietnameseLetterIsInTheAtlasAtEveryTextSize) {
    for (const std::string_view path : {DEJAVU, NOTO}) {
        ASSERT_TRUE(setup_fonts(STYLE, std::vector<std::string_view>{path}).system_font) << path;
        for (const float size : STYLE.text_sizes()) {
            const ImFont* font = font_for_size(size);
            EXPECT_EQ(font->FontSize, size);
            for (const ImWchar c : codepoints(VIETNAMESE_LETTERS)) {
                EXPECT_NE(font->FindGlyphNoFallback(c), nullptr)
                    << path << " size " << size << " U+" << std::hex << c;
            }
        }
    }
}

#ifdef _WIN32
// scripts/test-windows places a font with Vietnamese coverage at the first path inside the Wine prefix.
TEST_F(Fonts, ProductCandidatesAreTheThreeWindowsFonts) {
    const std::array<std::string_view, 3> windows_fonts = {
        "C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/tahoma.ttf"};
    EXPECT_EQ(FONT_CANDIDATES, windows_fonts);
    EXPECT_EQ(setup_fonts(STYLE).system_font->string(), windows_fonts[0]);
}
#else
TEST_F(Fonts, ProductCandidatesAreDejaVuThenNoto) {
    ASSERT_EQ(FONT_CANDIDATES.size(), 2u);
    EXPECT_EQ(FONT_CANDIDATES[0], DEJAVU);
    EXPECT_EQ(FONT_CANDIDATES[1], NOTO);
    EXPECT_EQ(setup_fonts(STYLE).system_font->string(), DEJAVU);
}
#endif

// The thread reads the product's font at once and rasterises at the style it is given, pixels ready for the
// renderer; the atlas then goes to the context.
TEST_F(Fonts, PreparedOnItsOwnThreadAtTheGivenScale) {
    const ScreenStyle scaled = STYLE.scaled(1.5f);
    FontPreparation preparation;
    preparation.build_at(scaled);
    BuiltFonts built = preparation.take();
    ASSERT_TRUE(built.atlas);
    EXPECT_NE(built.atlas->TexPixelsRGBA32, nullptr);
    const FontSetup setup = install_fonts(std::move(built));
    ASSERT_TRUE(setup.system_font);
    EXPECT_EQ(setup.system_font->string(), FONT_CANDIDATES[0]);
    EXPECT_EQ(preparation.font().path, setup.system_font);
    EXPECT_FALSE(preparation.font().bytes.empty());
    EXPECT_EQ(first_font_name(), SYSTEM_FONT_NAME);
    for (const float size : {27.0f, 20.0f, 18.0f, 21.0f}) { // 18, 13, 12 and 14 at 150 %
        EXPECT_EQ(font_for_size(size)->FontSize, size);
    }
    // The same font again at another scale, as a move to another monitor does.
    install_fonts(build_fonts(preparation.font(), STYLE.scaled(2.0f)));
    EXPECT_EQ(font_for_size(36.0f)->FontSize, 36.0f);
    EXPECT_EQ(first_font_name(), SYSTEM_FONT_NAME);
}

// The texture ends below the lowest glyph (plus the packer's padding), at every scale, instead of being
// padded to a power-of-two height.
TEST_F(Fonts, AtlasTextureIsNoTallerThanItsGlyphs) {
    const SystemFont font = read_system_font();
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        const BuiltFonts built = build_fonts(font, STYLE.scaled(scale));
        const ImFontAtlas& atlas = *built.atlas;
        float lowest = 0.0f;
        for (const ImFont* size : atlas.Fonts) {
            for (const ImFontGlyph& glyph : size->Glyphs) {
                lowest = std::max(lowest, glyph.V1 * static_cast<float>(atlas.TexHeight));
            }
        }
        EXPECT_GT(lowest, 0.0f) << "scale " << scale;
        EXPECT_LE(static_cast<float>(atlas.TexHeight),
                  lowest + static_cast<float>(atlas.TexGlyphPadding) + 2.0f)
            << "scale " << scale << ": " << atlas.TexWidth << " x " << atlas.TexHeight;
    }
}

// Its thread ends with it whether or not a style came and whether or not the atlas was taken: a
// destructor that waited on a style for ever, or left the thread running, would fail here.
TEST(FontPreparationEnd, EndsWithoutAStyleAndWithoutATake) {
    for (const bool style_given : {false, true}) {
        std::promise<void> ended;
        std::future<void> end = ended.get_future();
        std::thread([style_given, ended = std::move(ended)]() mutable {
            {
                FontPreparation preparation;
                if (style_given) {
                    preparation.build_at(STYLE);
                }
            }
            ended.set_value();
        }).detach();
        EXPECT_EQ(end.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << (style_given ? "a style given, the atlas never taken" : "no style given");
    }
}

TEST_F(Fonts, EveryFontIsPixelAligned) {
    setup_fonts(STYLE);
    for (const ImFontConfig& config : ImGui::GetIO().Fonts->ConfigData) {
        EXPECT_TRUE(config.PixelSnapH);
    }
}

} // namespace
} // namespace zento
