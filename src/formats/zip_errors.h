#pragma once
// Why the ZIP archive reader refuses an archive, an entry or its data, and how it words that: one of three
// forms with a detail placed into it, or a checksum mismatch alone.

#include "common/text.h"

#include <string>
#include <string_view>
#include <utility>

namespace zento::zip {

// The reason of a refusal, named by to_string.
enum class ErrorKind {
    // The archive as a whole.
    NoEndRecord,
    MultiDisk,
    BadZip64EndRecord,
    CentralDirectoryOutside,
    DirectoryIntoEndRecords,
    BadCentralRecord,
    RecordPastDirectory,
    BadZip64Extra,
    BadUnicodePath,
    OverlappingEntries,
    EntryInDirectory,
    // One entry, when it is opened.
    BadLocalHeader,
    DataOutside,
    Encrypted,
    MethodNotSupported,
    BadLzmaHeader,
    DecoderFailed,
    // Its data, while it is read.
    CorruptData,
    TruncatedData,
    DictionaryTooLarge,
    TooLarge,
    TooSmall,
    BadChecksum,
};

// The form of a description and the detail placed into it.
struct ErrorText {
    std::string_view form;
    std::string_view detail;
};

namespace error_form {
inline constexpr std::string_view INVALID = "invalid Zip archive: {}";
inline constexpr std::string_view UNSUPPORTED = "unsupported Zip archive: {}";
inline constexpr std::string_view IO = "i/o error: {}";
inline constexpr std::string_view ALONE = "{}";
} // namespace error_form

constexpr ErrorText error_text(ErrorKind kind) {
    using namespace error_form;
    switch (kind) {
    case ErrorKind::NoEndRecord:
        return {INVALID, "Could not find EOCD"};
    case ErrorKind::MultiDisk:
        return {UNSUPPORTED, "Multi-disk archives are not supported"};
    case ErrorKind::BadZip64EndRecord:
        return {INVALID, "Invalid ZIP64 end of central directory record"};
    case ErrorKind::CentralDirectoryOutside:
        return {INVALID, "Central directory lies outside the archive"};
    case ErrorKind::DirectoryIntoEndRecords:
        return {INVALID, "Central directory runs into the end of central directory records"};
    case ErrorKind::BadCentralRecord:
        return {INVALID, "Invalid central directory header"};
    case ErrorKind::RecordPastDirectory:
        return {INVALID, "Central directory header runs past the end of the central directory"};
    case ErrorKind::BadZip64Extra:
        return {INVALID, "Invalid ZIP64 extra field"};
    case ErrorKind::BadUnicodePath:
        return {INVALID, "CRC-32 of the Unicode path extra field does not match the name"};
    case ErrorKind::OverlappingEntries:
        return {INVALID, "Entries overlap one another"};
    case ErrorKind::EntryInDirectory:
        return {INVALID, "Entry data overlaps the central directory"};
    case ErrorKind::BadLocalHeader:
        return {INVALID, "Invalid local file header"};
    case ErrorKind::DataOutside:
        return {INVALID, "Entry data lies outside the archive"};
    case ErrorKind::Encrypted:
        return {UNSUPPORTED, "Password required to decrypt file"};
    case ErrorKind::MethodNotSupported:
        return {UNSUPPORTED, "Compression method not supported"};
    case ErrorKind::BadLzmaHeader:
        return {INVALID, "Invalid LZMA header"};
    case ErrorKind::DecoderFailed:
        return {IO, "Could not start the decompressor"};
    case ErrorKind::CorruptData:
        return {INVALID, "Corrupt compressed data"};
    case ErrorKind::TruncatedData:
        return {IO, "Unexpected end of compressed data"};
    case ErrorKind::DictionaryTooLarge:
        return {UNSUPPORTED, "Dictionary of the compressed data is too large"};
    case ErrorKind::TooLarge:
        return {INVALID, "Entry is larger than its declared size"};
    case ErrorKind::TooSmall:
        return {INVALID, "Entry is smaller than its declared size"};
    case ErrorKind::BadChecksum:
        return {ALONE, "Invalid checksum"};
    }
    std::unreachable();
}

// The description that the updater places after its own words.
inline std::string to_string(ErrorKind kind) {
    const ErrorText text = error_text(kind);
    return fill_text(text.form, {text.detail});
}

} // namespace zento::zip
