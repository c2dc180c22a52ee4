/*
 * Builds a ZIP archive in one pass over the entries. Each entry's header, name and data go
 * straight to the output, while its directory record gathers in a second buffer, since the central
 * directory has to follow all the entries. The end record then says where that directory starts
 * and how long it is.
 */
#include "common/stored_zip.h"

#include "common/little_endian.h"

namespace zento::test {

namespace {
void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
} // namespace

std::uint32_t crc32_of(std::string_view data) {
    // Starting from all ones and inverting at the end gives 0 for empty data.
    std::uint32_t crc = 0xffffffffu;
    for (const char c : data) {
        // The cast keeps a char above 0x7F from being sign-extended into the upper bits.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction makes a mask from the lowest bit: all ones when it is 1, zero when
            // it is 0, so the polynomial is applied only when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::vector<std::uint8_t> stored_zip(const std::vector<StoredEntry>& entries) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> central;
    for (const StoredEntry& entry : entries) {
        // Taken before the header is written, as the directory record must point at it. An entry
        // with name a and data hi takes 30 + 1 + 2 bytes, so the next one starts at 33.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const std::uint32_t crc = crc32_of(entry.data);
        append_le32(out, 0x04034b50u);
        for (const std::uint32_t field : {20u, 0u, 0u, 0u, 0u}) { // version, flags, method, time, date
            append_le16(out, static_cast<std::uint16_t>(field));
        }
        append_le32(out, crc);
        // Packed and unpacked size are the same, because the data is stored as it is.
        append_le32(out, size);
        append_le32(out, size);
        append_le16(out, static_cast<std::uint16_t>(entry.name.size()));
        append_le16(out, 0);
        put_text(out, entry.name);
        put_text(out, entry.data);

        append_le32(central, 0x02014b50u);
        for (const std::uint32_t field :
             {20u, 20u, 0u, 0u, 0u, 0u}) { // made by, needed, flags, method, time, date
            append_le16(central, static_cast<std::uint16_t>(field));
        }
        append_le32(central, crc);
        append_le32(central, size);
        append_le32(central, size);
        append_le16(central, static_cast<std::uint16_t>(entry.name.size()));
        for (const std::uint32_t field : {0u, 0u, 0u, 0u}) { // extra, comment, disk, internal attributes
            append_le16(central, static_cast<std::uint16_t>(field));
        }
        append_le32(central, 0);
        append_le32(central, offset);
        put_text(central, entry.name);
    }
    // Has to be read before the directory is appended, when the output still ends with the last
    // entry.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    append_le32(out, 0x06054b50u);
    append_le16(out, 0);
    append_le16(out, 0);
    // The count appears twice: entries on this disk and entries in all, equal in an archive of one
    // part.
    append_le16(out, static_cast<std::uint16_t>(entries.size()));
    append_le16(out, static_cast<std::uint16_t>(entries.size()));
    append_le32(out, static_cast<std::uint32_t>(central.size()));
    append_le32(out, central_offset);
    append_le16(out, 0);
    return out;
}

} // namespace zento::test
