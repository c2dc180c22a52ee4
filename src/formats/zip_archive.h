#pragma once
// A ZIP archive read from bytes in memory: the central directory at open, entries streamed one at a time.
// Failures are ErrorKind values (zip_errors.h), worded by to_string.

#include "formats/zip_errors.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zento::zip {

struct EntryInfo {
    std::string name; // UTF-8: decoded from UTF-8 (flag bit 11), CP437, or the Unicode Path extra field
    std::uint16_t method = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint32_t crc32 = 0;
    std::optional<std::uint32_t> unix_mode; // st_mode bits, when the entry was made on a Unix host
};

// The decompressed bytes of one entry; the CRC-32 is checked when the end is reached (BadChecksum).
class EntryReader {
public:
    struct Impl;
    explicit EntryReader(std::unique_ptr<Impl> impl);
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Up to buffer.size() bytes; 0 once the entry has ended and its checksum matched.
    std::expected<std::size_t, ErrorKind> read(std::span<std::uint8_t> buffer);

private:
    std::unique_ptr<Impl> impl_;
};

class Archive {
public:
    // bytes must outlive the archive and every reader opened from it.
    static std::expected<Archive, ErrorKind> open(std::span<const std::uint8_t> bytes);

    std::size_t size() const { return entries_.size(); }
    const EntryInfo& info(std::size_t index) const { return entries_[index].info; }
    // Checks the local header; refuses encrypted entries and unknown methods.
    std::expected<EntryReader, ErrorKind> open_entry(std::size_t index) const;
    // The entry's data as it is stored, after its local header (which is checked as open_entry checks it).
    std::expected<std::span<const std::uint8_t>, ErrorKind> stored_data(std::size_t index) const;
    // Where stored_data lies in the archive's bytes.
    std::expected<std::uint64_t, ErrorKind> data_offset(std::size_t index) const;

    // An entry as its central directory record describes it.
    struct Entry {
        EntryInfo info;
        std::uint64_t local_header_offset = 0;
        std::uint16_t flags = 0;
        bool aes_encrypted = false;
    };

private:
    Archive(std::span<const std::uint8_t> bytes, std::vector<Entry> entries)
        : bytes_(bytes), entries_(std::move(entries)) {}

    std::span<const std::uint8_t> bytes_;
    std::vector<Entry> entries_;
};

} // namespace zento::zip
