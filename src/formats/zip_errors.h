/*
 * Builds the texts that the ZIP reader reports when it fails. Each function at the end takes one
 * of the three forms, hands it to fill_text together with the caller's detail and returns a string
 * that owns the result. The fixed details are plain views to pass as that argument, so nothing is
 * allocated until a failure is actually worded. The functions keep no state and can be called in
 * any order.
 */
#pragma once
// How the ZIP archive reader describes a failure: three forms, and the details placed into them.

#include "common/text.h"

#include <string>
#include <string_view>

namespace zento {

// Descriptions of the ZIP archive reader's failures.
namespace zip_text {
// This form and the next two each carry a single {} pair, matching the single detail their
// functions supply; a form edited to hold none or two would no longer fit those calls.
inline constexpr std::string_view INVALID = "invalid Zip archive: {}";
inline constexpr std::string_view UNSUPPORTED = "unsupported Zip archive: {}";
inline constexpr std::string_view IO_ERROR = "i/o error: {}";
// From here on the texts are details, not forms: they hold no {} and read as the part after the
// colon.
inline constexpr std::string_view NO_EOCD = "Could not find EOCD";
inline constexpr std::string_view MULTI_DISK = "Multi-disk archives are not supported";
inline constexpr std::string_view BAD_ZIP64_EOCD = "Invalid ZIP64 end of central directory record";
inline constexpr std::string_view BAD_CENTRAL_DIRECTORY = "Central directory lies outside the archive";
inline constexpr std::string_view DIRECTORY_INTO_END_RECORDS =
    "Central directory runs into the end of central directory records";
inline constexpr std::string_view BAD_CENTRAL_RECORD = "Invalid central directory header";
inline constexpr std::string_view RECORD_PAST_DIRECTORY =
    "Central directory header runs past the end of the central directory";
inline constexpr std::string_view BAD_ZIP64_EXTRA = "Invalid ZIP64 extra field";
inline constexpr std::string_view BAD_UNICODE_PATH =
    "CRC-32 of the Unicode path extra field does not match the name";
inline constexpr std::string_view BAD_LOCAL_HEADER = "Invalid local file header";
inline constexpr std::string_view DATA_OUTSIDE = "Entry data lies outside the archive";
inline constexpr std::string_view OVERLAPPING_ENTRIES = "Entries overlap one another";
inline constexpr std::string_view ENTRY_IN_DIRECTORY = "Entry data overlaps the central directory";
inline constexpr std::string_view ENCRYPTED = "Password required to decrypt file";
inline constexpr std::string_view METHOD_NOT_SUPPORTED = "Compression method not supported";
inline constexpr std::string_view BAD_LZMA_HEADER = "Invalid LZMA header";
inline constexpr std::string_view CORRUPT_DATA = "Corrupt compressed data";
inline constexpr std::string_view TRUNCATED_DATA = "Unexpected end of compressed data";
inline constexpr std::string_view DECODER_FAILED = "Could not start the decompressor";
inline constexpr std::string_view DICTIONARY_TOO_LARGE = "Dictionary of the compressed data is too large";
inline constexpr std::string_view TOO_LARGE = "Entry is larger than its declared size";
inline constexpr std::string_view TOO_SMALL = "Entry is smaller than its declared size";
inline constexpr std::string_view BAD_CHECKSUM = "Invalid checksum";
} // namespace zip_text

namespace zip {

// With NO_EOCD as the detail, the message reads "invalid Zip archive: Could not find EOCD". The
// detail is only a view, so its characters must stay alive until the call returns.
inline std::string invalid_archive(std::string_view detail) {
    return fill_text(zip_text::INVALID, {detail});
}
inline std::string unsupported_archive(std::string_view detail) {
    return fill_text(zip_text::UNSUPPORTED, {detail});
}
inline std::string io_error(std::string_view detail) {
    return fill_text(zip_text::IO_ERROR, {detail});
}

} // namespace zip

} // namespace zento
