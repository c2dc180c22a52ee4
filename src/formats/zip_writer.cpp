#include "formats/zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zento::zip {
namespace {

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t EOCD_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_EOCD_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint64_t ZIP64_EOCD_REMAINDER = 44;
constexpr std::uint16_t LOCAL_ZIP64_EXTRA_SIZE =
    4 + 16; // its header, both sizes // the record's size after its signature and this field

// Values at or above these do not fit their field, which then holds the mark and ZIP64 the value.
constexpr std::uint32_t MARK32 = 0xFFFFFFFF;
constexpr std::uint16_t MARK16 = 0xFFFF;

constexpr std::uint16_t FLAG_UTF8 = 1u << 11;
constexpr std::uint16_t HOST_UNIX = 3;
// Versions of the format (major * 10 + minor) that each feature needs.
constexpr std::uint16_t VERSION_BASE = 10;
constexpr std::uint16_t VERSION_DEFLATE_OR_DIRECTORY = 20;
constexpr std::uint16_t VERSION_ZIP64 = 45;
constexpr std::uint16_t VERSION_ZSTD = 63;
constexpr std::uint16_t VERSION_MADE_BY = HOST_UNIX << 8 | VERSION_ZSTD;
constexpr std::uint32_t DOS_DIRECTORY_ATTRIBUTE = 0x10;

constexpr int DOS_FIRST_YEAR = 1980;
constexpr int DOS_LAST_YEAR = 2107;

// Little-endian fields appended to a header.
class Fields {
public:
    Fields& u16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    Fields& u32(std::uint32_t value) {
        return u16(static_cast<std::uint16_t>(value)).u16(static_cast<std::uint16_t>(value >> 16));
    }
    Fields& u64(std::uint64_t value) {
        return u32(static_cast<std::uint32_t>(value)).u32(static_cast<std::uint32_t>(value >> 32));
    }
    Fields& text(std::string_view value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    Fields& bytes(std::span<const std::uint8_t> value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    std::span<const std::uint8_t> view() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

bool needs_mark(std::uint64_t value) {
    return value >= MARK32;
}

std::uint32_t field32(std::uint64_t value) {
    return needs_mark(value) ? MARK32 : static_cast<std::uint32_t>(value);
}

bool is_directory(const EntryHeader& header) {
    return header.name.ends_with('/');
}

std::uint16_t name_flags(std::string_view name) {
    const bool ascii = std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? 0 : FLAG_UTF8;
}

std::uint16_t version_needed(const EntryHeader& header, bool zip64) {
    std::uint16_t version = VERSION_BASE;
    if (header.method == METHOD_DEFLATE || is_directory(header)) {
        version = VERSION_DEFLATE_OR_DIRECTORY;
    }
    if (zip64) {
        version = VERSION_ZIP64;
    }
    if (header.method == METHOD_ZSTD) {
        version = VERSION_ZSTD;
    }
    return version;
}

// The fields that a local header and a central record share, from the version needed to the CRC-32.
Fields& shared_fields(Fields& fields, const EntryHeader& header, bool zip64, DosTime time) {
    return fields.u16(version_needed(header, zip64))
        .u16(name_flags(header.name))
        .u16(header.method)
        .u16(time.time)
        .u16(time.date)
        .u32(header.crc32);
}

// The ZIP64 field of a central record: the values that do not fit, in the format's order.
Fields central_zip64(const EntryHeader& header, std::uint64_t local_offset) {
    Fields values;
    for (const std::uint64_t value : {header.uncompressed_size, header.compressed_size, local_offset}) {
        if (needs_mark(value)) {
            values.u64(value);
        }
    }
    Fields extra;
    if (!values.view().empty()) {
        extra.u16(ZIP64_EXTRA_ID).u16(static_cast<std::uint16_t>(values.view().size())).bytes(values.view());
    }
    return extra;
}

} // namespace

DosTime dos_time_from_unix(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds first = sys_days(year(DOS_FIRST_YEAR) / January / 1);
    const sys_seconds last = sys_days(year(DOS_LAST_YEAR) / December / 31) + hours(23) + minutes(59) + 58s;
    const sys_seconds at = std::clamp(sys_seconds(std::chrono::seconds(seconds)), first, last);
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::seconds> time(at - day);
    return DosTime{static_cast<std::uint16_t>(time.hours().count() << 11 | time.minutes().count() << 5 |
                                              time.seconds().count() / 2),
                   static_cast<std::uint16_t>((static_cast<int>(date.year()) - DOS_FIRST_YEAR) << 9 |
                                              static_cast<int>(static_cast<unsigned>(date.month())) << 5 |
                                              static_cast<int>(static_cast<unsigned>(date.day())))};
}

std::expected<ZipWriter, std::string> ZipWriter::create(const std::filesystem::path& path, DosTime time) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return std::unexpected("cannot create " + utf8_path(path) + ": " + std::strerror(errno));
    }
    return ZipWriter(path, std::move(out), time);
}

std::expected<void, std::string> ZipWriter::failed(std::string_view what) {
    return std::unexpected(std::string(what) + " " + utf8_path(path_) + ": " + std::strerror(errno));
}

std::expected<void, std::string> ZipWriter::put(std::span<const std::uint8_t> bytes) {
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out_) {
        return failed("cannot write");
    }
    offset_ += bytes.size();
    return {};
}

std::expected<void, std::string> ZipWriter::seek(std::uint64_t offset) {
    out_.seekp(static_cast<std::streamoff>(offset));
    if (!out_) {
        return failed("cannot seek in");
    }
    offset_ = offset;
    return {};
}

// With zip64, both sizes go into the ZIP64 field, as the format asks of a local header.
std::expected<void, std::string> ZipWriter::write_local_header(const EntryHeader& header, bool zip64) {
    Fields fields;
    fields.u32(LOCAL_SIGNATURE);
    shared_fields(fields, header, zip64, time_)
        .u32(zip64 ? MARK32 : static_cast<std::uint32_t>(header.compressed_size))
        .u32(zip64 ? MARK32 : static_cast<std::uint32_t>(header.uncompressed_size))
        .u16(static_cast<std::uint16_t>(header.name.size()))
        .u16(zip64 ? LOCAL_ZIP64_EXTRA_SIZE : 0)
        .text(header.name);
    if (zip64) {
        fields.u16(ZIP64_EXTRA_ID)
            .u16(LOCAL_ZIP64_EXTRA_SIZE - 4)
            .u64(header.uncompressed_size)
            .u64(header.compressed_size);
    }
    return put(fields.view());
}

std::expected<void, std::string> ZipWriter::add(const EntryHeader& header,
                                                std::span<const std::uint8_t> data) {
    if (auto begun = begin_entry(header); !begun) {
        return begun;
    }
    if (auto appended = append_data(data); !appended) {
        return appended;
    }
    return end_entry(header.method, header.crc32);
}

std::expected<void, std::string> ZipWriter::begin_entry(const EntryHeader& header) {
    entries_.push_back({header, offset_});
    open_zip64_ = needs_mark(header.uncompressed_size) || needs_mark(header.compressed_size);
    if (auto written = write_local_header(header, open_zip64_); !written) {
        return written;
    }
    data_start_ = offset_;
    return {};
}

std::expected<void, std::string> ZipWriter::append_data(std::span<const std::uint8_t> data) {
    return put(data);
}

std::expected<void, std::string> ZipWriter::restart_data() {
    return seek(data_start_);
}

std::expected<void, std::string> ZipWriter::end_entry(std::uint16_t method, std::uint32_t crc32) {
    Written& entry = entries_.back();
    entry.header.method = method;
    entry.header.crc32 = crc32;
    entry.header.compressed_size = offset_ - data_start_;
    if (needs_mark(entry.header.compressed_size) && !open_zip64_) {
        return std::unexpected("entry " + entry.header.name + " compressed to more than it holds");
    }
    const std::uint64_t end = offset_;
    if (auto moved = seek(entry.local_offset); !moved) {
        return moved;
    }
    if (auto written = write_local_header(entry.header, open_zip64_); !written) {
        return written;
    }
    return seek(end);
}

std::expected<void, std::string> ZipWriter::finish() {
    const std::uint64_t directory_offset = offset_;
    for (const Written& entry : entries_) {
        const EntryHeader& header = entry.header;
        const Fields extra = central_zip64(header, entry.local_offset);
        const bool zip64 = !extra.view().empty() || needs_mark(header.uncompressed_size);
        const std::uint32_t attributes =
            header.unix_mode << 16 | (is_directory(header) ? DOS_DIRECTORY_ATTRIBUTE : 0);
        Fields record;
        record.u32(CENTRAL_SIGNATURE).u16(VERSION_MADE_BY);
        shared_fields(record, header, zip64, time_)
            .u32(field32(header.compressed_size))
            .u32(field32(header.uncompressed_size))
            .u16(static_cast<std::uint16_t>(header.name.size()))
            .u16(static_cast<std::uint16_t>(extra.view().size()))
            .u16(0) // comment
            .u16(0) // disk
            .u16(0) // internal attributes
            .u32(attributes)
            .u32(field32(entry.local_offset))
            .text(header.name)
            .bytes(extra.view());
        if (auto written = put(record.view()); !written) {
            return written;
        }
    }
    const std::uint64_t directory_size = offset_ - directory_offset;
    const std::uint64_t count = entries_.size();
    const bool zip64 = count > MARK16 || needs_mark(directory_size) || needs_mark(directory_offset);
    Fields end;
    if (zip64) {
        const std::uint64_t record_offset = offset_;
        end.u32(ZIP64_EOCD_SIGNATURE)
            .u64(ZIP64_EOCD_REMAINDER)
            .u16(VERSION_MADE_BY)
            .u16(VERSION_ZIP64)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directory_size)
            .u64(directory_offset);
        end.u32(ZIP64_LOCATOR_SIGNATURE).u32(0).u64(record_offset).u32(1);
    }
    const auto count16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, MARK16));
    end.u32(EOCD_SIGNATURE)
        .u16(0)
        .u16(0)
        .u16(count16)
        .u16(count16)
        .u32(field32(directory_size))
        .u32(field32(directory_offset))
        .u16(0);
    if (auto written = put(end.view()); !written) {
        return written;
    }
    // A restarted entry that ended shorter may have left bytes beyond the end records.
    out_.close();
    if (!out_) {
        return failed("cannot write");
    }
    std::error_code error;
    std::filesystem::resize_file(path_, offset_, error);
    if (error) {
        return std::unexpected("cannot write " + utf8_path(path_) + ": " + error.message());
    }
    return {};
}

} // namespace zento::zip
