#pragma once
// A ZIP archive written to a file as its entries come: local headers and data in order, then the central
// directory and the end records. No data descriptors and no extra fields but ZIP64's, which appears only
// where a size, an offset or the entry count needs it; names are UTF-8, flagged as such when not ASCII; the
// host is Unix, with the entry's mode in its external attributes; every entry carries the same time.

#include "formats/zip_format.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zento::zip {

// The MS-DOS date and time that the headers carry (two-second steps, 1980 to 2107).
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool operator==(const DosTime&) const = default;
};

// 1980-01-01 00:00:00, the earliest time the headers can hold.
inline constexpr DosTime EARLIEST_DOS_TIME{0, (1u << 5) | 1u};

// Seconds since 1970 (UTC) as the headers hold them: odd seconds round down, times outside 1980 to 2107 are
// clamped to its ends.
DosTime dos_time_from_unix(std::int64_t seconds);

// An entry as its headers describe it. A directory's name ends in "/" and it has no data.
struct EntryHeader {
    std::string name; // UTF-8, levels separated by "/"
    std::uint16_t method = METHOD_STORE;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint32_t unix_mode = 0; // st_mode: the file type and the permission bits
};

// Where a writer's bytes go, its failures in words that name the file.
class ZipOutput {
public:
    virtual ~ZipOutput() = default;
    // At the present position, which moves past them.
    virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::expected<void, std::string> seek(std::uint64_t offset) = 0;
    // All is written: the output ends at size (a restarted entry may have left bytes beyond it).
    virtual std::expected<void, std::string> finish(std::uint64_t size) = 0;
};

class ZipWriter {
public:
    // A new file at path (an existing one is replaced); every entry gets time.
    static std::expected<ZipWriter, std::string> create(const std::filesystem::path& path, DosTime time);
    // The archive written to output.
    static ZipWriter over(std::unique_ptr<ZipOutput> output, DosTime time);

    // A whole entry: its header, then data (compressed_size bytes).
    std::expected<void, std::string> add(const EntryHeader& header, std::span<const std::uint8_t> data);

    // An entry written in pieces. begin_entry writes the local header, whose room for ZIP64 sizes follows
    // header.uncompressed_size (it must be final and not below the compressed size); append_data writes data;
    // restart_data goes back to the entry's first data byte, so that what follows replaces what was
    // appended; end_entry fills in the method, CRC-32 and compressed size (the bytes appended since the
    // start) in the local header.
    std::expected<void, std::string> begin_entry(const EntryHeader& header);
    std::expected<void, std::string> append_data(std::span<const std::uint8_t> data);
    std::expected<void, std::string> restart_data();
    std::expected<void, std::string> end_entry(std::uint16_t method, std::uint32_t crc32);
    // The bytes appended to the entry begun last since its start.
    std::uint64_t data_written() const { return offset_ - data_start_; }

    // The central directory and the end records; the file is complete and closed.
    std::expected<void, std::string> finish();

private:
    struct Written {
        EntryHeader header;
        std::uint64_t local_offset = 0;
    };

    ZipWriter(std::unique_ptr<ZipOutput> out, DosTime time) : out_(std::move(out)), time_(time) {}
    std::expected<void, std::string> put(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> seek(std::uint64_t offset);
    std::expected<void, std::string> write_local_header(const EntryHeader& header, bool zip64);

    std::unique_ptr<ZipOutput> out_;
    DosTime time_;
    std::uint64_t offset_ = 0; // where the next byte goes
    std::vector<Written> entries_;
    bool open_zip64_ = false; // the entry begun last has ZIP64 sizes in its local header
    std::uint64_t data_start_ = 0;
};

} // namespace zento::zip
