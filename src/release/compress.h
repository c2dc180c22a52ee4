#pragma once
// The release's files compressed into a package: Zstandard, Deflate (libdeflate) or stored, entry by entry
// on every core, written in the order given whatever the threads do.

#include "formats/zip_writer.h"
#include "release/progress.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zento::release {

enum class Method { Zstd, Deflate, Store };

// The methods' names, in the order of Method.
inline constexpr std::array<std::string_view, 3> METHOD_NAMES = {"zstd", "deflate", "store"};

// The method of one of METHOD_NAMES.
std::optional<Method> method_named(std::string_view name);

// Files up to this size are read whole and compressed on a worker thread; larger ones are streamed by the
// writing thread through a fixed buffer (Zstandard as one stream; libdeflate compresses whole buffers only,
// so with Deflate they are stored), which bounds the memory of a package of any size.
inline constexpr std::uint64_t WHOLE_FILE_LIMIT = 64ull * 1024 * 1024;

// One entry of the package: a file read from source, or a directory (a name ending in "/", no source).
struct PackEntry {
    std::string name;
    std::filesystem::path source;
    std::uint64_t size = 0;
    std::uint32_t unix_mode = 0;
};

enum class CompressError {
    Unreadable, // a source file cannot be read
    Changed,    // a source file's size is not the entry's any more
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

// Each entry into writer in the order of entries, compressed with method on `threads` workers (0: one per
// core). An entry that does not shrink is stored. The bytes written depend on the entries and the method
// alone. Fails on the first file that cannot be read or whose size differs from entry.size. Each entry
// written counts on progress when given (its files and bytes), which may stop the writing between entries
// and between the pieces of a streamed file.
std::expected<void, CompressFailure> write_entries(zip::ZipWriter& writer, std::span<const PackEntry> entries,
                                                   Method method, unsigned threads = 0,
                                                   Progress* progress = nullptr);

} // namespace zento::release
