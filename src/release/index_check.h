#pragma once
// A release's index checked against its package as an update would rely on it: every entry's name, mode,
// method, data range and content hash, and each chunk's frame decoded alone to its size and hash.

#include "formats/release_index.h"
#include "release/package_check.h"
#include "release/progress.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace zento::release {

enum class IndexCheckError {
    PackageSize,  // count: the package's bytes, expected: the index's
    Package,      // zip: the updater's reader refuses the package
    EntryCount,   // count: the package's entries, expected: the index's
    EntryDiffers, // name: the entry, member: what the index says otherwise than the package ("mode", ...)
    EntryRead,    // name: the entry, zip: the reader refuses its data
    Content,      // name: the entry, whose content has another hash than the index's
    Chunk,        // name: the entry, count: its chunk (from 0) that is no frame of its size, length and hash
    Stopped,      // the progress said to stop
};

struct IndexCheckFailure {
    IndexCheckError kind = IndexCheckError::PackageSize;
    std::string name{};
    std::string member{};
    std::uint64_t count = 0;
    std::uint64_t expected = 0;
    PackageZipFailure zip{};
    bool operator==(const IndexCheckFailure&) const = default;
};

// index against package: the headers in order, then the contents on `threads` threads (0: one per core);
// each entry's bytes count on progress when given. The failure is the first in the entries' order.
std::expected<void, IndexCheckFailure> check_index(const index::ReleaseIndex& index,
                                                   std::span<const std::uint8_t> package,
                                                   Progress* progress = nullptr, unsigned threads = 0);

} // namespace zento::release
