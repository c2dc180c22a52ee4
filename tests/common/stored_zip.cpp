#include "common/stored_zip.h"

namespace zento::test {

namespace {
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xffffu);
    put16(out, value >> 16);
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
} // namespace

std::uint32_t crc32_of(std::string_view data) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::vector<std::uint8_t> stored_zip(const std::vector<StoredEntry>& entries) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> central;
    for (const StoredEntry& entry : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const std::uint32_t crc = crc32_of(entry.data);
        put32(out, 0x04034b50u);
        for (const std::uint32_t field : {20u, 0u, 0u, 0u, 0u}) { // version, flags, method, time, date
            put16(out, field);
        }
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, 0);
        put_text(out, entry.name);
        put_text(out, entry.data);

        put32(central, 0x02014b50u);
        for (const std::uint32_t field :
             {20u, 20u, 0u, 0u, 0u, 0u}) { // made by, needed, flags, method, time, date
            put16(central, field);
        }
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(entry.name.size()));
        for (const std::uint32_t field : {0u, 0u, 0u, 0u}) { // extra, comment, disk, internal attributes
            put16(central, field);
        }
        put32(central, 0);
        put32(central, offset);
        put_text(central, entry.name);
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

} // namespace zento::test
