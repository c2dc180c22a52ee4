/*
 * Opens a ZIP archive held in memory and gives out its entries, decoded and checked. Archive::open
 * finds the end record, locates the directory through it or the ZIP64 records, reads the central
 * records into entries and refuses overlapping ones. Bytes in front of the archive shift its
 * offsets; read_directory corrects the local header offsets once, and later steps use them as they
 * are. open_entry goes through the local header to the compressed bytes and puts a decoder behind
 * an EntryReader. Its reads must go on until one returns 0, since only then are size and checksum
 * confirmed.
 */
#include "formats/zip_archive.h"

#include "common/little_endian.h"
#include "common/utf8.h"
#include "formats/zip_decoders.h"
#include "formats/zip_errors.h"
#include "formats/zip_format.h"
#include "formats/zip_names.h"

#include <algorithm>
#include <libdeflate.h>

namespace zento::zip {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Whether size bytes from offset lie inside total bytes.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Offsets and sizes come from the file, and offset + size could wrap around, so this
    // subtracts. fits(90, 10, 100) holds; fits(101, 0, 100) fails before total - offset could
    // wrap.
    return offset <= total && size <= total - offset;
}

// The end record nearest the end whose comment ends the bytes; failing that, the nearest whose comment fits.
std::optional<std::size_t> find_end_record(Bytes bytes) {
    if (bytes.size() < EOCD_SIZE) {
        return std::nullopt;
    }
    // last is the final place with room for a whole record. From a place before first, even the
    // longest comment would not reach the end of the bytes.
    const std::size_t last = bytes.size() - EOCD_SIZE;
    const std::size_t first = last > MAX_COMMENT_SIZE ? last - MAX_COMMENT_SIZE : 0;
    std::optional<std::size_t> fitting;
    // at runs from last down to first inclusive. The test comes before the decrement, so the loop
    // also ends when first is 0, although at is unsigned.
    for (std::size_t at = last + 1; at-- > first;) {
        if (le32(bytes, at) != EOCD_SIGNATURE) {
            continue;
        }
        // In 122 bytes, a record at 90 with a comment of 10 ends at 90 + 22 + 10 = 122 and is
        // taken at once. With a comment of 4 it ends at 116 and is only remembered, while the
        // search goes on for an exact one.
        const std::size_t end = at + EOCD_SIZE + le16(bytes, at + 20);
        if (end == bytes.size()) {
            return at;
        }
        if (!fitting && end <= bytes.size()) {
            fitting = at;
        }
    }
    return fitting;
}

struct DirectoryLocation {
    std::uint64_t offset = 0; // where the directory starts, as the end records say
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t end_records = 0; // where the end records start: the ZIP64 end record, else the end record
    bool multi_disk = false;
};

bool is_zip64_end(Bytes bytes, std::uint64_t record, std::size_t locator) {
    // The whole record has to lie before the locator, which also keeps the field reads in
    // read_zip64_end inside the bytes.
    return fits(record, ZIP64_EOCD_SIZE, locator) &&
           le32(bytes, static_cast<std::size_t>(record)) == ZIP64_EOCD_SIGNATURE;
}

// The ZIP64 end record where the locator says, or else (bytes before the archive move it) just before the
// locator.
std::expected<DirectoryLocation, ErrorKind> read_zip64_end(Bytes bytes, std::size_t locator) {
    std::uint64_t record = le64(bytes, locator + 8);
    // The other members stay 0 in this result; locate_directory tests multi_disk before it uses
    // them.
    if (le32(bytes, locator + 4) != 0 || le32(bytes, locator + 16) > 1) {
        return DirectoryLocation{.multi_disk = true};
    }
    if (!is_zip64_end(bytes, record, locator)) {
        // min keeps the subtraction from wrapping when too few bytes precede the locator. record
        // is then 0, and is_zip64_end fails for lack of room.
        record = locator - std::min(locator, ZIP64_EOCD_SIZE);
        if (!is_zip64_end(bytes, record, locator)) {
            return std::unexpected(ErrorKind::BadZip64EndRecord);
        }
    }
    const auto at = static_cast<std::size_t>(record);
    return DirectoryLocation{
        .offset = le64(bytes, at + 48),
        .size = le64(bytes, at + 40),
        .entries = le64(bytes, at + 32),
        .end_records = record,
        .multi_disk = le32(bytes, at + 16) != 0 || le32(bytes, at + 20) != 0 ||
                      le64(bytes, at + 24) != le64(bytes, at + 32),
    };
}

std::expected<DirectoryLocation, ErrorKind> locate_directory(Bytes bytes, std::size_t end_record) {
    // An archive over several disks shows by a disk number other than 0 or by an entry count for
    // this disk that differs from the total.
    auto location = DirectoryLocation{
        .offset = le32(bytes, end_record + 16),
        .size = le32(bytes, end_record + 12),
        .entries = le16(bytes, end_record + 10),
        .end_records = end_record,
        .multi_disk = le16(bytes, end_record + 4) != 0 || le16(bytes, end_record + 6) != 0 ||
                      le16(bytes, end_record + 8) != le16(bytes, end_record + 10),
    };
    // The locator stands directly before the end record. When it is there, the ZIP64 record
    // replaces all the values read above, not just those too large for the end record.
    if (end_record >= ZIP64_LOCATOR_SIZE &&
        le32(bytes, end_record - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE) {
        auto zip64 = read_zip64_end(bytes, end_record - ZIP64_LOCATOR_SIZE);
        if (!zip64) {
            return zip64;
        }
        location = *zip64;
    }
    if (location.multi_disk) {
        return std::unexpected(ErrorKind::MultiDisk);
    }
    if (!fits(location.offset, location.size, bytes.size())) {
        return std::unexpected(ErrorKind::CentralDirectoryOutside);
    }
    // Stricter than the test before it, which only gives a directory beyond the bytes an error of
    // its own. From here on offset + size <= end_records holds, and leading_bytes needs that to
    // subtract without wrapping.
    if (!fits(location.offset, location.size, location.end_records)) {
        return std::unexpected(ErrorKind::DirectoryIntoEndRecords);
    }
    return location;
}

// How far bytes before the archive (a self-extractor's stub, a signature block) moved it: the directory
// really ends where the end records start.
std::uint64_t leading_bytes(const DirectoryLocation& location) {
    // With end records at 1500, a directory of 300 bytes and a stated offset of 1000, the
    // directory really starts at 1200, so 200 bytes come first. An archive with nothing in front
    // gives 0.
    return location.end_records - location.size - location.offset;
}

struct ExtraFields {
    std::optional<Bytes> zip64;
    std::optional<Bytes> unicode_path;
    bool aes = false;
};

// The fields of an extra block that matter here; an incomplete field at its end is ignored.
ExtraFields find_extra_fields(Bytes extra) {
    ExtraFields fields;
    std::size_t at = 0;
    while (fits(at, EXTRA_HEADER_SIZE, extra.size())) {
        const std::uint16_t id = le16(extra, at);
        const std::size_t size = le16(extra, at + 2);
        if (!fits(at + EXTRA_HEADER_SIZE, size, extra.size())) {
            break;
        }
        const Bytes data = extra.subspan(at + EXTRA_HEADER_SIZE, size);
        // When an id occurs more than once, the last field with it is kept.
        if (id == ZIP64_EXTRA_ID) {
            fields.zip64 = data;
        } else if (id == UNICODE_PATH_EXTRA_ID) {
            fields.unicode_path = data;
        } else if (id == AES_EXTRA_ID) {
            fields.aes = true;
        }
        at += EXTRA_HEADER_SIZE + size;
    }
    return fields;
}

// Each of the sizes and the offset that the record marks as too large for 32 bits comes from the field.
bool apply_zip64(Bytes field, Archive::Entry& entry) {
    // The field holds 8 bytes for each marked value and nothing for the others, in the order of
    // the calls below, so at moves only for marked ones. With the uncompressed size and the offset
    // marked, they are read at 0 and at 8. False means the field is too short.
    std::size_t at = 0;
    const auto take = [&](std::uint64_t& value) {
        if (value != ZIP64_MARK32) {
            return true;
        }
        if (!fits(at, 8, field.size())) {
            return false;
        }
        value = le64(field, at);
        at += 8;
        return true;
    };
    return take(entry.info.uncompressed_size) && take(entry.info.compressed_size) &&
           take(entry.local_header_offset);
}

std::expected<std::string, ErrorKind> entry_name(Bytes stored, std::uint16_t flags,
                                                 std::optional<Bytes> unicode_path) {
    // A field that is too short or of another version is passed over, and the stored name is used.
    if (unicode_path && unicode_path->size() >= UNICODE_PATH_HEADER_SIZE &&
        (*unicode_path)[0] == UNICODE_PATH_VERSION) {
        // The field carries a checksum of the stored name it was made for. If the two disagree,
        // the record is refused rather than one of the names chosen.
        if (le32(*unicode_path, 1) != libdeflate_crc32(0, stored.data(), stored.size())) {
            return std::unexpected(ErrorKind::BadUnicodePath);
        }
        return lossy_utf8(unicode_path->subspan(UNICODE_PATH_HEADER_SIZE));
    }
    return (flags & FLAG_UTF8) != 0 ? lossy_utf8(stored) : cp437_to_utf8(stored);
}

// The record at `at` of the directory; `at` moves past it.
std::expected<Archive::Entry, ErrorKind> read_central_record(Bytes directory, std::size_t& at) {
    if (!fits(at, CENTRAL_HEADER_SIZE, directory.size())) {
        return std::unexpected(ErrorKind::RecordPastDirectory);
    }
    if (le32(directory, at) != CENTRAL_SIGNATURE) {
        return std::unexpected(ErrorKind::BadCentralRecord);
    }
    const Bytes header = directory.subspan(at, CENTRAL_HEADER_SIZE);
    const std::size_t name_size = le16(header, 28);
    const std::size_t extra_size = le16(header, 30);
    const std::size_t comment_size = le16(header, 32);
    // Each of the three sizes is at most 65535, so the sum cannot overflow, and once it fits, the
    // name and extra block cut out below do too.
    if (!fits(at + CENTRAL_HEADER_SIZE, name_size + extra_size + comment_size, directory.size())) {
        return std::unexpected(ErrorKind::RecordPastDirectory);
    }
    const Bytes name = directory.subspan(at + CENTRAL_HEADER_SIZE, name_size);
    const ExtraFields extra =
        find_extra_fields(directory.subspan(at + CENTRAL_HEADER_SIZE + name_size, extra_size));
    // name and extra are cut out with the old position, so the move has to follow them.
    at += CENTRAL_HEADER_SIZE + name_size + extra_size + comment_size;

    Archive::Entry entry;
    entry.flags = le16(header, 8);
    entry.info.method = le16(header, 10);
    entry.info.crc32 = le32(header, 16);
    // The sizes and the offset may still be ZIP64_MARK32 here, until apply_zip64 puts in the real
    // values. Without a ZIP64 field a marked value is kept as it is.
    entry.info.compressed_size = le32(header, 20);
    entry.info.uncompressed_size = le32(header, 24);
    entry.local_header_offset = le32(header, 42);
    entry.aes_encrypted = extra.aes;
    if (extra.zip64 && !apply_zip64(*extra.zip64, entry)) {
        return std::unexpected(ErrorKind::BadZip64Extra);
    }
    // The upper byte of this field tells the system that made the record; for Unix the upper half
    // of the external attributes is the mode. 0x81ED0000 gives 0x81ED, which is 33261, a regular
    // file with rights 0755.
    if (le16(header, 4) >> 8 == HOST_UNIX) {
        entry.info.unix_mode = le32(header, 38) >> 16;
    }
    auto decoded = entry_name(name, entry.flags, extra.unicode_path);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    entry.info.name = std::move(*decoded);
    return entry;
}

// The entries of the directory, their local header offsets moved by the bytes before the archive.
std::expected<std::vector<Archive::Entry>, ErrorKind> read_directory(Bytes bytes,
                                                                     DirectoryLocation location) {
    const std::uint64_t shift = leading_bytes(location);
    // offset + shift + size equals end_records, so the directory lies inside bytes.
    const Bytes directory = bytes.subspan(static_cast<std::size_t>(location.offset + shift),
                                          static_cast<std::size_t>(location.size));
    std::vector<Archive::Entry> entries;
    // The entry count is only a claim of the file. Capping it by the number of records the
    // directory has room for keeps a false count from reserving huge amounts of memory.
    entries.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(location.entries, directory.size() / CENTRAL_HEADER_SIZE)));
    std::size_t at = 0;
    // A count that is too high fails with RecordPastDirectory once the records run out.
    for (std::uint64_t i = 0; i < location.entries; ++i) {
        auto entry = read_central_record(directory, at);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        // An offset beyond the archive stays beyond it.
        if (entry->local_header_offset <= bytes.size()) {
            // Within this bound the sum cannot wrap around.
            entry->local_header_offset += shift;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// The entry's compressed bytes, found through its local header.
std::expected<Bytes, ErrorKind> entry_data(Bytes bytes, const Archive::Entry& entry) {
    const std::uint64_t header = entry.local_header_offset;
    if (!fits(header, LOCAL_HEADER_SIZE, bytes.size()) ||
        le32(bytes, static_cast<std::size_t>(header)) != LOCAL_SIGNATURE) {
        return std::unexpected(ErrorKind::BadLocalHeader);
    }
    const auto at = static_cast<std::size_t>(header);
    // The name and extra sizes are the local header's own, as they can differ from the central
    // record's. header is at most bytes.size() here, so the sum cannot overflow.
    const std::uint64_t start = header + LOCAL_HEADER_SIZE + le16(bytes, at + 26) + le16(bytes, at + 28);
    if (start > bytes.size()) {
        return std::unexpected(ErrorKind::BadLocalHeader);
    }
    // The compressed size comes from the central record; the one in the local header is not read.
    if (!fits(start, entry.info.compressed_size, bytes.size())) {
        return std::unexpected(ErrorKind::DataOutside);
    }
    return bytes.subspan(static_cast<std::size_t>(start),
                         static_cast<std::size_t>(entry.info.compressed_size));
}

// Refuses entries that share bytes (several records for one local header, data running into the next
// entry) or reach into the central directory: a small package could otherwise write gigabytes. An entry
// whose local header or data lies outside the archive is left for open_entry to refuse.
std::expected<void, ErrorKind> check_entries_apart(Bytes bytes, const std::vector<Archive::Entry>& entries,
                                                   std::uint64_t directory_start) {
    struct Span {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (const Archive::Entry& entry : entries) {
        if (const auto data = entry_data(bytes, entry)) {
            // The span runs from the local header to the end of the compressed data, so the
            // header, name and extra block count as the entry's bytes too.
            const auto end = static_cast<std::uint64_t>(data->data() - bytes.data()) + data->size();
            spans.push_back({entry.local_header_offset, end});
        }
    }
    // Writers list the entries in the order of their data, so the sort is seldom needed.
    if (!std::ranges::is_sorted(spans, {}, &Span::begin)) {
        std::ranges::sort(spans, {}, &Span::begin);
    }
    std::uint64_t covered = 0;
    for (const Span& span : spans) {
        // Spans may touch: [0, 100) and [100, 150) pass, while [0, 100) and [90, 150) do not.
        // Being sorted and apart, each span ends beyond the one before, so the last end is also
        // the highest.
        if (span.begin < covered) {
            return std::unexpected(ErrorKind::OverlappingEntries);
        }
        covered = span.end;
    }
    if (covered > directory_start) {
        return std::unexpected(ErrorKind::EntryInDirectory);
    }
    return {};
}

bool is_encrypted(const Archive::Entry& entry) {
    // One of the three marks is enough, as a record may carry the AES method or extra field
    // without the flag.
    return (entry.flags & FLAG_ENCRYPTED) != 0 || entry.info.method == METHOD_AES || entry.aes_encrypted;
}

} // namespace

struct EntryReader::Impl {
    std::unique_ptr<Decoder> decoder;
    std::uint64_t remaining = 0; // declared bytes not yet read
    std::uint32_t expected_crc = 0;
    std::uint32_t crc = 0;
    // Set once finish has passed, so that further reads return 0 without asking the decoder again.
    bool ended = false;
    std::optional<ErrorKind> failure; // once a read has failed, every later one fails alike

    std::expected<std::size_t, ErrorKind> next(std::span<std::uint8_t> buffer) {
        if (remaining == 0) {
            return finish();
        }
        // Capped at remaining, so content beyond the declared size does not reach the caller; the
        // probe in finish detects it.
        const auto wanted =
            buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining)));
        const auto count = decoder->read(wanted);
        if (!count) {
            return count;
        }
        // wanted is not empty here, because read turns away empty buffers, so 0 means that the
        // data ended before the declared size.
        if (*count == 0) {
            return std::unexpected(ErrorKind::TooSmall);
        }
        crc = libdeflate_crc32(crc, wanted.data(), *count);
        remaining -= *count;
        return count;
    }

    // At the declared size: the data must end here, with the declared checksum.
    std::expected<std::size_t, ErrorKind> finish() {
        // Reached by the read after the last content byte, or by the first one when the declared
        // size is 0. With 10 bytes and a buffer of 8, reads may give 8, 2 and 0, and only the
        // third compares the checksum. A caller that stops after 10 bytes holds unverified
        // content.
        std::uint8_t probe = 0;
        const auto beyond = decoder->read(std::span(&probe, 1));
        if (!beyond) {
            return beyond;
        }
        if (*beyond != 0) {
            return std::unexpected(ErrorKind::TooLarge);
        }
        if (crc != expected_crc) {
            return std::unexpected(ErrorKind::BadChecksum);
        }
        ended = true;
        return 0;
    }
};

EntryReader::EntryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because destroying the Impl behind the pointer needs the
// whole type.
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

std::expected<std::size_t, ErrorKind> EntryReader::read(std::span<std::uint8_t> buffer) {
    Impl& state = *impl_;
    if (state.failure) {
        return std::unexpected(*state.failure);
    }
    // For a buffer with room, 0 means that the entry is complete and checked; for an empty buffer
    // it says nothing about the end.
    if (state.ended || buffer.empty()) {
        return 0;
    }
    auto count = state.next(buffer);
    if (!count) {
        state.failure = count.error();
    }
    return count;
}

std::expected<Archive, ErrorKind> Archive::open(std::span<const std::uint8_t> bytes) {
    const auto end_record = find_end_record(bytes);
    if (!end_record) {
        return std::unexpected(ErrorKind::NoEndRecord);
    }
    const auto location = locate_directory(bytes, *end_record);
    if (!location) {
        return std::unexpected(location.error());
    }
    auto entries = read_directory(bytes, *location);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    // The directory's start gets the same shift as the local header offsets did, as the two are
    // compared with each other.
    if (const auto apart = check_entries_apart(bytes, *entries, location->offset + leading_bytes(*location));
        !apart) {
        return std::unexpected(apart.error());
    }
    return Archive(bytes, std::move(*entries));
}

std::expected<EntryReader, ErrorKind> Archive::open_entry(std::size_t index) const {
    // index must be below the number of entries; stored_data and data_offset need the same.
    const Entry& entry = entries_[index];
    const auto data = entry_data(bytes_, entry);
    if (!data) {
        return std::unexpected(data.error());
    }
    // Tested before make_decoder, so that an entry with METHOD_AES is reported as Encrypted.
    if (is_encrypted(entry)) {
        return std::unexpected(ErrorKind::Encrypted);
    }
    auto decoder = make_decoder({entry.info.method, entry.info.uncompressed_size, *data});
    if (!decoder) {
        return std::unexpected(std::move(decoder.error()));
    }
    auto impl = std::make_unique<EntryReader::Impl>();
    impl->decoder = std::move(*decoder);
    impl->remaining = entry.info.uncompressed_size;
    impl->expected_crc = entry.info.crc32;
    return EntryReader(std::move(impl));
}

std::expected<std::span<const std::uint8_t>, ErrorKind> Archive::stored_data(std::size_t index) const {
    // Gives the bytes as they lie in the archive: not decoded, not compared with the checksum, and
    // for encrypted entries too.
    return entry_data(bytes_, entries_[index]);
}

std::expected<std::uint64_t, ErrorKind> Archive::data_offset(std::size_t index) const {
    const auto data = stored_data(index);
    if (!data) {
        return std::unexpected(data.error());
    }
    // The data is a view into bytes_, so the pointer difference is its offset from the first byte,
    // with bytes in front of the archive counted.
    return static_cast<std::uint64_t>(data->data() - bytes_.data());
}

} // namespace zento::zip
