#include "formats/zip_writer.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace zento::zip {
namespace {

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

using Bytes = std::vector<std::uint8_t>;

// The ZIP64 field of a local header: its id and size, then both sizes.
constexpr std::uint16_t LOCAL_ZIP64_EXTRA_SIZE = EXTRA_HEADER_SIZE + 16;
constexpr std::uint16_t VERSION_MADE_BY = HOST_UNIX << 8 | VERSION_ZSTD;

constexpr int DOS_FIRST_YEAR = 1980;
constexpr int DOS_LAST_YEAR = 2107;

void append_bytes(Bytes& bytes, std::span<const std::uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

void append_text(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

bool needs_mark(std::uint64_t value) {
    return value >= ZIP64_MARK32;
}

std::uint32_t field32(std::uint64_t value) {
    return needs_mark(value) ? ZIP64_MARK32 : static_cast<std::uint32_t>(value);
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
void append_shared_fields(Bytes& fields, const EntryHeader& header, bool zip64, DosTime time) {
    append_le16(fields, version_needed(header, zip64));
    append_le16(fields, name_flags(header.name));
    append_le16(fields, header.method);
    append_le16(fields, time.time);
    append_le16(fields, time.date);
    append_le32(fields, header.crc32);
}

// The ZIP64 field of a central record: the values that do not fit, in the format's order.
Bytes central_zip64(const EntryHeader& header, std::uint64_t local_offset) {
    Bytes values;
    for (const std::uint64_t value : {header.uncompressed_size, header.compressed_size, local_offset}) {
        if (needs_mark(value)) {
            append_le64(values, value);
        }
    }
    Bytes extra;
    if (!values.empty()) {
        append_le16(extra, ZIP64_EXTRA_ID);
        append_le16(extra, static_cast<std::uint16_t>(values.size()));
        append_bytes(extra, values);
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

namespace {
// A file at a path, through a stream.
class FileOutput final : public ZipOutput {
public:
    FileOutput(std::filesystem::path path, std::ofstream out)
        : path_(std::move(path)), out_(std::move(out)) {}

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return out_ ? std::expected<void, std::string>{} : failed("cannot write");
    }
    std::expected<void, std::string> seek(std::uint64_t offset) override {
        out_.seekp(static_cast<std::streamoff>(offset));
        return out_ ? std::expected<void, std::string>{} : failed("cannot seek in");
    }
    std::expected<void, std::string> finish(std::uint64_t size) override {
        out_.close();
        if (!out_) {
            return failed("cannot write");
        }
        std::error_code error;
        std::filesystem::resize_file(path_, size, error);
        if (error) {
            return std::unexpected("cannot write " + utf8_path(path_) + ": " + error.message());
        }
        return {};
    }

private:
    std::unexpected<std::string> failed(std::string_view what) const {
        return std::unexpected(std::string(what) + " " + utf8_path(path_) + ": " + std::strerror(errno));
    }
    std::filesystem::path path_;
    std::ofstream out_;
};
} // namespace

std::expected<ZipWriter, std::string> ZipWriter::create(const std::filesystem::path& path, DosTime time) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return std::unexpected("cannot create " + utf8_path(path) + ": " + std::strerror(errno));
    }
    return ZipWriter(std::make_unique<FileOutput>(path, std::move(out)), time);
}

ZipWriter ZipWriter::over(std::unique_ptr<ZipOutput> output, DosTime time) {
    return ZipWriter(std::move(output), time);
}

std::expected<void, std::string> ZipWriter::put(std::span<const std::uint8_t> bytes) {
    if (auto written = out_->write(bytes); !written) {
        return written;
    }
    offset_ += bytes.size();
    return {};
}

std::expected<void, std::string> ZipWriter::seek(std::uint64_t offset) {
    if (auto moved = out_->seek(offset); !moved) {
        return moved;
    }
    offset_ = offset;
    return {};
}

// With zip64, both sizes go into the ZIP64 field, as the format asks of a local header.
std::expected<void, std::string> ZipWriter::write_local_header(const EntryHeader& header, bool zip64) {
    Bytes fields;
    append_le32(fields, LOCAL_SIGNATURE);
    append_shared_fields(fields, header, zip64, time_);
    append_le32(fields, zip64 ? ZIP64_MARK32 : static_cast<std::uint32_t>(header.compressed_size));
    append_le32(fields, zip64 ? ZIP64_MARK32 : static_cast<std::uint32_t>(header.uncompressed_size));
    append_le16(fields, static_cast<std::uint16_t>(header.name.size()));
    append_le16(fields, zip64 ? LOCAL_ZIP64_EXTRA_SIZE : 0);
    append_text(fields, header.name);
    if (zip64) {
        append_le16(fields, ZIP64_EXTRA_ID);
        append_le16(fields, LOCAL_ZIP64_EXTRA_SIZE - EXTRA_HEADER_SIZE);
        append_le64(fields, header.uncompressed_size);
        append_le64(fields, header.compressed_size);
    }
    return put(fields);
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
        const Bytes extra = central_zip64(header, entry.local_offset);
        const bool zip64 = !extra.empty() || needs_mark(header.uncompressed_size);
        const std::uint32_t attributes =
            header.unix_mode << 16 | (is_directory(header) ? DOS_DIRECTORY_ATTRIBUTE : 0);
        Bytes record;
        append_le32(record, CENTRAL_SIGNATURE);
        append_le16(record, VERSION_MADE_BY);
        append_shared_fields(record, header, zip64, time_);
        append_le32(record, field32(header.compressed_size));
        append_le32(record, field32(header.uncompressed_size));
        append_le16(record, static_cast<std::uint16_t>(header.name.size()));
        append_le16(record, static_cast<std::uint16_t>(extra.size()));
        append_le16(record, 0); // comment
        append_le16(record, 0); // disk
        append_le16(record, 0); // internal attributes
        append_le32(record, attributes);
        append_le32(record, field32(entry.local_offset));
        append_text(record, header.name);
        append_bytes(record, extra);
        if (auto written = put(record); !written) {
            return written;
        }
    }
    const std::uint64_t directory_size = offset_ - directory_offset;
    const std::uint64_t count = entries_.size();
    const bool zip64 = count > ZIP64_MARK16 || needs_mark(directory_size) || needs_mark(directory_offset);
    Bytes end;
    if (zip64) {
        const std::uint64_t record_offset = offset_;
        append_le32(end, ZIP64_EOCD_SIGNATURE);
        append_le64(end, ZIP64_EOCD_REMAINDER);
        append_le16(end, VERSION_MADE_BY);
        append_le16(end, VERSION_ZIP64);
        append_le32(end, 0);     // this disk
        append_le32(end, 0);     // the directory's disk
        append_le64(end, count); // on this disk
        append_le64(end, count);
        append_le64(end, directory_size);
        append_le64(end, directory_offset);
        append_le32(end, ZIP64_LOCATOR_SIGNATURE);
        append_le32(end, 0); // the ZIP64 end record's disk
        append_le64(end, record_offset);
        append_le32(end, 1); // disks
    }
    const auto count16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, ZIP64_MARK16));
    append_le32(end, EOCD_SIGNATURE);
    append_le16(end, 0);       // this disk
    append_le16(end, 0);       // the directory's disk
    append_le16(end, count16); // on this disk
    append_le16(end, count16);
    append_le32(end, field32(directory_size));
    append_le32(end, field32(directory_offset));
    append_le16(end, 0); // comment
    if (auto written = put(end); !written) {
        return written;
    }
    // A restarted entry that ended shorter may have left bytes beyond the end records.
    return out_->finish(offset_);
}

} // namespace zento::zip
