/*
 * Builds icon files in memory from PNG images of one colour, then checks which image decode_ico
 * picks and which damaged files it refuses. make_ico writes the directory and then the images;
 * patched or shortened copies of its output serve as most of the corrupt input.
 */
#include "common/little_endian.h"
#include "formats/ico.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

// stb_image_write, from the same library as the decoder.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y,
                                                int n, int* out_len);

namespace zento {
namespace {

using Bytes = std::vector<unsigned char>;

// A square PNG of one colour; the red channel tells the images apart.
Bytes solid_png(int side, unsigned char red) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side * side * 4));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = red;
        pixels[i + 1] = 10;
        pixels[i + 2] = 20;
        pixels[i + 3] = 255;
    }
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), side * 4, side, side, 4, &length);
    // The pixels are copied out first, because the encoder's buffer belongs to the caller and is
    // freed on the next line.
    Bytes out(png, png + length);
    std::free(png);
    return out;
}

struct Image {
    int side;           // pixels; 256 is written as 0 in the directory
    std::uint16_t bits; // colour depth in the directory
    unsigned char red;
};

Bytes make_ico(const std::vector<Image>& images) {
    std::vector<Bytes> pngs;
    for (const Image& image : images) {
        pngs.push_back(solid_png(image.side, image.red));
    }
    Bytes out;
    append_le16(out, 0);
    append_le16(out, 1);
    append_le16(out, static_cast<std::uint16_t>(images.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry. With two images the first
    // lies at 6 + 32 = 38, and the second at 38 plus the length of the first.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto side = static_cast<unsigned char>(images[i].side == 256 ? 0 : images[i].side);
        out.insert(out.end(), {side, side, 0, 0});
        append_le16(out, 1);
        append_le16(out, images[i].bits);
        append_le32(out, static_cast<std::uint32_t>(pngs[i].size()));
        append_le32(out, offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const Bytes& png : pngs) {
        out.insert(out.end(), png.begin(), png.end());
    }
    return out;
}

// bytes with the given bytes replaced.
Bytes patched(Bytes bytes, std::initializer_list<std::pair<std::size_t, unsigned char>> changes) {
    for (const auto& [at, value] : changes) {
        // at throws for an offset past the end, so a wrong offset in a test case cannot go
        // unnoticed.
        bytes.at(at) = value;
    }
    return bytes;
}

TEST(Icon, ChoosesTheGreatestDepthThenAreaWithTheLastEntryWinningTies) {
    struct Case {
        const char* name;
        std::vector<Image> images;
        unsigned char chosen_red;
        std::uint32_t chosen_side;
    };
    // The expected picks fit a scan that starts with the last entry as the best and moves only to
    // a strictly greater one. In first_of_equal_others the 16-pixel entry is last, so the first 48
    // replaces it and the second 48, being equal, does not.
    for (const Case& c : std::vector<Case>{
             {"largest", {{16, 32, 1}, {256, 32, 2}, {32, 32, 3}}, 2, 256},
             {"depth_before_area", {{256, 8, 1}, {16, 32, 2}}, 2, 16},
             {"last_entry_wins_a_tie", {{32, 32, 1}, {32, 32, 2}}, 2, 32},
             {"strictly_greater_only", {{32, 32, 1}, {32, 32, 2}, {32, 32, 3}}, 3, 32},
             {"zero_side_is_256", {{256, 32, 1}, {200, 32, 2}}, 1, 256},
             {"first_of_equal_others", {{48, 32, 1}, {48, 32, 2}, {16, 32, 3}}, 1, 48},
         }) {
        const auto icon = decode_ico(make_ico(c.images));
        ASSERT_TRUE(icon) << c.name << ": " << icon.error();
        EXPECT_EQ(icon->width, c.chosen_side) << c.name;
        EXPECT_EQ(icon->rgba[0], c.chosen_red) << c.name;
    }
}

TEST(Icon, CorruptFilesDoNotDecode) {
    const Bytes good = make_ico({{16, 32, 1}});
    // Keeps the cuts and patched offsets below inside the file, with the 30 bytes taken off the
    // end coming from the image data.
    ASSERT_GT(good.size(), 60u);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // In the patches, offset 2 is the type, 4 the image count, 6 and 7 the sides, 14 and 15 the
    // low bytes of the image length, and 22 the first byte of the PNG. The two 0xFF bytes raise
    // the length to at least 65535, more than this small file holds.
    for (const Case& c : std::vector<Case>{
             {"empty", {}},
             {"short_header", Bytes(good.begin(), good.begin() + 4)},
             {"cursor_type", patched(good, {{2, 2}})},
             {"no_images", patched(good, {{4, 0}})},
             {"directory_cut_short", Bytes(good.begin(), good.begin() + 12)},
             {"image_past_the_end", patched(good, {{6 + 8, 0xFF}, {6 + 9, 0xFF}})},
             {"not_png", patched(good, {{22, 'B'}})},
             {"png_cut_short", Bytes(good.begin(), good.end() - 30)},
             {"size_differs_from_entry", patched(good, {{6, 32}, {7, 32}})},
         }) {
        EXPECT_FALSE(decode_ico(c.bytes)) << c.name;
    }
}

} // namespace
} // namespace zento
