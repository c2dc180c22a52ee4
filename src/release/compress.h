#pragma once
// The release's files compressed into a package: Zstandard, Deflate (libdeflate) or stored, entry by entry
// on every core, written in the order given whatever the threads do.

#include "common/content_hash.h"
#include "formats/release_index.h"
#include "formats/zip_writer.h"
#include "platform/input_file.h"
#include "release/progress.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::release {

enum class Method { Zstd, Deflate, Store };

// The methods' names, in the order of Method.
inline constexpr std::array<std::string_view, 3> METHOD_NAMES = {"zstd", "deflate", "store"};

// The method of one of METHOD_NAMES.
std::optional<Method> method_named(std::string_view name);

// Files up to this size are read whole and compressed on a worker thread; larger ones are streamed by the
// writing thread through a fixed buffer (libdeflate compresses whole buffers only, so with Deflate they are
// stored), which bounds the memory of a package of any size. A Zstandard entry above
// chunks::CHUNKED_ENTRY_MIN is written as one independent frame per content-defined chunk
// (formats/content_chunks.h), each with its content size in its header: one valid Zstandard stream to any
// reader, of which an update can take single frames.
inline constexpr std::uint64_t WHOLE_FILE_LIMIT = 64ull * 1024 * 1024;

// One entry of the package: a file read from source, or a directory (a name ending in "/", no source).
// identity and size are the file's as the scan saw it; it is read only while it is still that file.
struct PackEntry {
    std::string name;
    std::filesystem::path source;
    std::uint64_t size = 0;
    std::uint32_t unix_mode = 0;
    platform::FileIdentity identity{};
};

enum class CompressError {
    Unreadable, // a source file cannot be read (detail: why)
    Changed,    // a source file is not the one scanned any more: another file, or another size
    Link,       // a source file is a link now (on Windows any reparse point), which is not followed
    Zstd,       // Zstandard refused a stream (detail: its error name)
    Write,      // the package cannot be written (detail: the writer's words)
    NoThread,   // not one thread to compress on could be started
    Stopped,    // the progress said to stop
};

struct CompressFailure {
    CompressError kind = CompressError::Unreadable;
    std::filesystem::path source{}; // the entry's file, where one is concerned
    std::string detail{};
    bool operator==(const CompressFailure&) const = default;
};

// What the index records of an entry's content: its content hash, and its chunks when it was written as
// one frame per chunk (none for a directory, a stored entry or a single frame).
struct EntryContent {
    ContentHash hash{};
    std::vector<index::Chunk> chunks{};
    bool operator==(const EntryContent&) const = default;
};

// Each entry into writer in the order of entries, compressed with method on `threads` workers (0: one per
// core). An entry that does not shrink is stored. The bytes written depend on the entries and the method
// alone. Each file is read through one handle from open_scanned. Fails on the first file that cannot be
// read or is not the one scanned. Each entry written counts on progress when given (its files and bytes),
// which may stop the writing between entries and between the pieces of a streamed file. The content of each
// entry, in the order of entries.
std::expected<std::vector<EntryContent>, CompressFailure> write_entries(zip::ZipWriter& writer,
                                                                        std::span<const PackEntry> entries,
                                                                        Method method, unsigned threads = 0,
                                                                        Progress* progress = nullptr);

// The entry's source opened for reading without following a link at its name, and only when it is the file
// the scan saw (the same identity and size): so a level above it swapped for a link leads to another file
// and is refused too.
std::expected<platform::InputFile, CompressFailure> open_scanned(const PackEntry& entry);

// The whole content of the entry's source, read through open_scanned: refused when it is not the size the
// scan saw.
std::expected<std::vector<std::uint8_t>, CompressFailure> read_scanned(const PackEntry& entry);

} // namespace zento::release
