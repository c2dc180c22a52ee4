#pragma once
// The ZIP format's numbers that the reader and the writer share: record signatures and fixed sizes, extra
// field ids, flag bits, compression methods, hosts and versions. All multi-byte fields are little-endian.

#include <cstddef>
#include <cstdint>

namespace zento::zip {

// Records: each begins with its signature; the sizes are those of the fixed part, before the variable fields.
inline constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
inline constexpr std::size_t LOCAL_HEADER_SIZE = 30;
inline constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
inline constexpr std::size_t CENTRAL_HEADER_SIZE = 46;
inline constexpr std::uint32_t EOCD_SIGNATURE = 0x06054b50;
inline constexpr std::size_t EOCD_SIZE = 22;
inline constexpr std::size_t MAX_COMMENT_SIZE = 65535; // the archive comment that ends the end record
inline constexpr std::uint32_t ZIP64_EOCD_SIGNATURE = 0x06064b50;
inline constexpr std::size_t ZIP64_EOCD_SIZE = 56;
// What the ZIP64 end record's size field counts: the record after its signature and that field.
inline constexpr std::uint64_t ZIP64_EOCD_REMAINDER = ZIP64_EOCD_SIZE - 12;
inline constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
inline constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;

// A 32-bit size or offset, or a 16-bit entry count, too large for its field: the field holds the mark and
// the ZIP64 field or end record holds the value.
inline constexpr std::uint32_t ZIP64_MARK32 = 0xFFFFFFFF;
inline constexpr std::uint16_t ZIP64_MARK16 = 0xFFFF;

// Extra fields: an id and a size (2 bytes each), then the data.
inline constexpr std::size_t EXTRA_HEADER_SIZE = 4;
inline constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
inline constexpr std::uint16_t UNICODE_PATH_EXTRA_ID = 0x7075;
inline constexpr std::uint16_t AES_EXTRA_ID = 0x9901;
inline constexpr std::uint8_t UNICODE_PATH_VERSION = 1;
inline constexpr std::size_t UNICODE_PATH_HEADER_SIZE = 5; // version, CRC-32 of the stored name

// General purpose flag bits.
inline constexpr std::uint16_t FLAG_ENCRYPTED = 1u << 0;
inline constexpr std::uint16_t FLAG_UTF8 = 1u << 11;

// Compression methods.
inline constexpr std::uint16_t METHOD_STORE = 0;
inline constexpr std::uint16_t METHOD_DEFLATE = 8;
inline constexpr std::uint16_t METHOD_DEFLATE64 = 9;
inline constexpr std::uint16_t METHOD_BZIP2 = 12;
inline constexpr std::uint16_t METHOD_LZMA = 14;
inline constexpr std::uint16_t METHOD_ZSTD = 93;
inline constexpr std::uint16_t METHOD_XZ = 95;
inline constexpr std::uint16_t METHOD_AES = 99;

// Method 14's data begins with a header: version (2 bytes), properties size (2 bytes), the properties.
inline constexpr std::size_t LZMA_HEADER_SIZE = 4;
inline constexpr std::size_t LZMA_PROPERTIES_SIZE = 5;

// The high byte of "version made by": the host whose attributes the external attributes hold.
inline constexpr std::uint16_t HOST_UNIX = 3;
// The MS-DOS attribute of a directory, in the low byte of the external attributes.
inline constexpr std::uint32_t DOS_DIRECTORY_ATTRIBUTE = 0x10;

// Versions of the format (major * 10 + minor) that each feature needs.
inline constexpr std::uint16_t VERSION_BASE = 10;
inline constexpr std::uint16_t VERSION_DEFLATE_OR_DIRECTORY = 20;
inline constexpr std::uint16_t VERSION_ZIP64 = 45;
inline constexpr std::uint16_t VERSION_ZSTD = 63;

} // namespace zento::zip
