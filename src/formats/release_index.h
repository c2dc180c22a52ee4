#pragma once
// The index of a release: every entry of its package in the package's order, with its content's hash and
// where its compressed bytes lie, per chunk for a chunked entry, and where a patch from the previous
// release's file lies. pack writes it beside the package as "<package file name>.index", a JSON text:
//   {"zento-index": 1,
//    "package": {"size": <bytes>},
//    "chunking": {"name": "gear-splitmix64-1", "min": 262144, "average": 1048576, "max": 4194304},
//    "patches": {"file": "<package file name>.patches", "size": <bytes>},        (only with a patch)
//    "entries": [
//     {"name": "data/", "mode": 16877},
//     {"name": "bin/a.dll", "mode": 33261, "size": <bytes>, "hash": "<content hash, 64 hex>",
//      "method": 93, "offset": <first data byte in the package>, "length": <compressed bytes>,
//      "chunks": [{"size": <bytes>, "hash": "<BLAKE2b-256, 64 hex>", "length": <frame bytes>}, ...],
//      "patch": {"from": "<content hash of the previous file>", "offset": <in the patches file>,
//                "length": <bytes>}}]}
// The signature of the package binds the index through its hash (signature/release_statement.h).

#include "common/content_hash.h"
#include "formats/content_chunks.h"
#include "formats/json_errors.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::index {

inline constexpr std::uint64_t INDEX_VERSION = 1;
// The longest index that is read.
inline constexpr std::size_t INDEX_LIMIT = 64 * 1024 * 1024;

// The files beside the package: "<package file name>.index" and "<package file name>.patches".
std::string index_file_name(std::string_view package_file_name);
std::string patches_file_name(std::string_view package_file_name);

struct Chunking {
    std::string name{chunks::CHUNKING_NAME};
    chunks::ChunkParameters parameters = chunks::CHUNKING;
    bool operator==(const Chunking&) const = default;
};

// Whether an index's chunks are cut as this program cuts them: its chunking's name and sizes are ours.
bool own_chunking(const Chunking& chunking);

// One independent Zstandard frame of a chunked entry: size content bytes, hash their BLAKE2b-256
// (block_hash), length the frame's bytes. Frames follow each other from the entry's offset.
struct Chunk {
    std::uint64_t size = 0;
    ContentHash hash{};
    std::uint64_t length = 0;
    bool operator==(const Chunk&) const = default;
};

// A patch that makes the entry's content from the previous release's file, whose content hash is from;
// its bytes lie in the patches file.
struct Patch {
    ContentHash from{};
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const Patch&) const = default;
};

struct PatchesFile {
    std::string file; // a plain file name beside the index
    std::uint64_t size = 0;
    bool operator==(const PatchesFile&) const = default;
};

struct IndexEntry {
    std::string name; // as in the package; a directory's ends in "/"
    std::uint32_t mode = 0;
    // A file's content and its data in the package (after the local header), as the ZIP method stores it;
    // all zero for a directory.
    std::uint64_t size = 0;
    ContentHash hash{};
    std::uint16_t method = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::vector<Chunk> chunks{}; // empty unless the entry is chunked
    std::optional<Patch> patch{};

    bool is_directory() const { return name.ends_with('/'); }
    bool operator==(const IndexEntry&) const = default;
};

struct ReleaseIndex {
    std::uint64_t package_size = 0;
    Chunking chunking{};
    std::optional<PatchesFile> patches{};
    std::vector<IndexEntry> entries{};
    bool operator==(const ReleaseIndex&) const = default;
};

// The text pack writes; parse_index gives index back.
std::string index_text(const ReleaseIndex& index);

// Why an index is refused; `where` is the member at fault as a path ("entries[3].chunks[0].hash"), `entry`
// the name of the entry concerned when it has one.
enum class IndexErrorKind {
    TooLong,        // the text is longer than INDEX_LIMIT
    Json,           // json: the text is no JSON
    Version,        // "zento-index" is not INDEX_VERSION
    Missing,        // where: a member that is missing or of another type
    BadHash,        // where: not 64 hex digits
    BadName,        // where, entry: no name of a package entry (see parse_index)
    DuplicateName,  // where, entry: an earlier entry has the name
    DirectoryData,  // where, entry: a directory with a size, hash, data, chunks or patch
    BadMethod,      // where, entry: a method other than 0 (store), 8 (deflate) and 93 (Zstandard)
    OutsidePackage, // where, entry: data beyond the package's size
    StoredLength,   // where, entry: a stored entry whose length is not its size
    ChunkSums,      // where, entry: chunks whose sizes or lengths do not add up to the entry's, or empty ones
    ChunkedMethod,  // where, entry: chunks of an entry that is not Zstandard
    PatchesName,    // where: the patches file's name is no plain file name
    NoPatchesFile,  // where, entry: a patch, but no patches file
    OutsidePatches, // where, entry: a patch beyond the patches file's size
};

struct IndexError {
    IndexErrorKind kind = IndexErrorKind::TooLong;
    std::string where{};
    std::string entry{};
    json::Error json{};
    bool operator==(const IndexError&) const = default;
};

// The index in text, every part of it checked: the version; every member present with its type; hashes of
// 64 hex digits; entry names that a package holds (UTF-8, relative, levels separated by "/" that are not
// empty, "." or "..", no "\", ':' or control character; a directory's ends in one "/"), each once;
// directories without data; methods 0, 8 or 93; data, chunks and patches inside the package and the patches
// file; chunk sizes and lengths adding up to the entry's; the patches file a plain file name. Unknown
// members are ignored.
std::expected<ReleaseIndex, IndexError> parse_index(std::span<const std::uint8_t> text);

} // namespace zento::index
