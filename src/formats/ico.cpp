/*
 * Decodes one image of an ICO file to RGBA pixels. choose_entry checks the header and directory
 * and picks an entry; decode_ico then checks that entry's range against the file and passes its
 * bytes to decode_png. The first failure ends the decoding with a message, and no other entry is
 * tried.
 */
#include "formats/ico.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stb_image.h>
#include <utility>

namespace zento {

namespace {

constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;
constexpr std::uint16_t ICON_TYPE = 1;
constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct DirectoryEntry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t depth = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;

    // Pairs compare depth first, so 16x16 at 32 bits outranks 256x256 at 8 bits.
    std::pair<std::uint16_t, std::uint64_t> rank() const { return {depth, std::uint64_t{width} * height}; }
};

// Does no bounds check: the caller must first have checked that the directory holds index.
DirectoryEntry read_entry(std::span<const unsigned char> file, std::size_t index) {
    const std::size_t at = HEADER_SIZE + index * ENTRY_SIZE;
    // A side is stored in one byte, where 0 stands for 256.
    const auto side = [](unsigned char byte) { return byte == 0 ? 256u : std::uint32_t{byte}; };
    return DirectoryEntry{side(file[at]), side(file[at + 1]), le16(file, at + 6), le32(file, at + 8),
                          le32(file, at + 12)};
}

std::expected<DirectoryEntry, std::string> choose_entry(std::span<const unsigned char> file) {
    if (file.size() < HEADER_SIZE) {
        return std::unexpected("icon file too short");
    }
    if (le16(file, 0) != 0 || le16(file, 2) != ICON_TYPE) {
        return std::unexpected("not an icon file");
    }
    const std::size_t count = le16(file, 4);
    if (count == 0) {
        return std::unexpected("icon file has no images");
    }
    if (file.size() < HEADER_SIZE + count * ENTRY_SIZE) {
        return std::unexpected("icon directory cut short");
    }
    // Starting from the last entry with a strict comparison lets it keep a tie; among earlier
    // entries that tie, the first stays.
    DirectoryEntry best = read_entry(file, count - 1);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (const DirectoryEntry entry = read_entry(file, i); entry.rank() > best.rank()) {
            best = entry;
        }
    }
    return best;
}

struct StbiFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::expected<IconImage, std::string> decode_png(std::span<const unsigned char> image,
                                                 const DirectoryEntry& entry) {
    if (image.size() < sizeof PNG_SIGNATURE ||
        !std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), image.begin())) {
        return std::unexpected("icon image is not PNG-compressed");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 makes stb_image deliver RGBA whatever the file holds; channels receives the
    // file's own count and is not used.
    std::unique_ptr<stbi_uc, StbiFree> pixels(
        stbi_load_from_memory(image.data(), static_cast<int>(image.size()), &width, &height, &channels, 4));
    if (!pixels) {
        return std::unexpected(std::string("icon image does not decode: ") + stbi_failure_reason());
    }
    // Directory sides are at most 256, so a match also limits the copy below to 256 * 256 * 4 =
    // 262144 bytes.
    if (static_cast<std::uint32_t>(width) != entry.width ||
        static_cast<std::uint32_t>(height) != entry.height) {
        return std::unexpected("icon image size differs from its directory entry");
    }
    const std::size_t length = std::size_t{entry.width} * entry.height * 4;
    return IconImage{std::vector<std::uint8_t>(pixels.get(), pixels.get() + length), entry.width,
                     entry.height};
}

} // namespace

std::expected<IconImage, std::string> decode_ico(std::span<const unsigned char> file) {
    auto entry = choose_entry(file);
    if (!entry) {
        return std::unexpected(std::move(entry.error()));
    }
    // Subtracting after the offset test cannot wrap, whereas a 32-bit offset + size could. In a
    // file of 100 bytes, offset 90 with size 20 fails, as only 10 remain.
    if (entry->offset > file.size() || entry->size > file.size() - entry->offset) {
        return std::unexpected("icon image lies outside the file");
    }
    return decode_png(file.subspan(entry->offset, entry->size), *entry);
}

} // namespace zento
