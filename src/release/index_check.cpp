/*
 * Compares a release index with the bytes of its package, from the cheapest test to the dearest:
 * total size, entry count, headers, then contents. check_index does the first three on the calling
 * thread and returns at the first mismatch; only then does ContentChecks share the entries out
 * among threads. Chunked entries are decoded straight from the package bytes, others go through
 * the archive reader, and both ways end in one content hash. The header pass must come first,
 * since the chunked way relies on the offset it confirms.
 */
#include "release/index_check.h"

#include "common/content_hash.h"
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <zstd.h>

namespace zento::release {
namespace {

// The largest chunk decoded: far above any chunking's maximum, and a bound on the memory a foreign index
// can ask for.
constexpr std::uint64_t CHUNK_DECODE_LIMIT = 64 * 1024 * 1024;

std::unexpected<IndexCheckFailure> differs(const index::IndexEntry& entry, std::string member) {
    return std::unexpected(IndexCheckFailure{
        .kind = IndexCheckError::EntryDiffers, .name = entry.name, .member = std::move(member)});
}

// What the index says of an entry's header and data range, against the package's.
std::expected<void, IndexCheckFailure> check_header(const index::IndexEntry& entry,
                                                    const zip::Archive& archive, std::size_t at) {
    const zip::EntryInfo& info = archive.info(at);
    if (info.name != entry.name) {
        return differs(entry, "name");
    }
    if (info.unix_mode != entry.mode) {
        return differs(entry, "mode");
    }
    if (entry.is_directory()) {
        return {};
    }
    const auto offset = archive.data_offset(at);
    if (!offset) {
        return std::unexpected(IndexCheckFailure{.kind = IndexCheckError::EntryRead,
                                                 .name = entry.name,
                                                 .zip = {ZipStage::EntryOpened, offset.error()}});
    }
    if (info.method != entry.method) {
        return differs(entry, "method");
    }
    if (info.uncompressed_size != entry.size) {
        return differs(entry, "size");
    }
    // chunked_content later cuts the package at entry.offset without asking the archive again, so
    // a wrong offset has to be refused here.
    if (*offset != entry.offset) {
        return differs(entry, "offset");
    }
    if (info.compressed_size != entry.length) {
        return differs(entry, "length");
    }
    return {};
}

// Chunk `at` of entry, whose frame starts at frame: one whole frame of the chunk's length that states the
// chunk's size and decodes alone to bytes of the chunk's hash; its bytes go into content.
bool chunk_sound(const index::Chunk& chunk, std::span<const std::uint8_t> frame,
                 std::vector<std::uint8_t>& out, ContentHasher& content) {
    // Both numbers come from the index, so they are bounded before use: the size before out is
    // grown to it, the length before first(), which must not reach past the span's end.
    if (chunk.size > CHUNK_DECODE_LIMIT || chunk.length > frame.size()) {
        return false;
    }
    frame = frame.first(chunk.length);
    // On bad data both calls return values near the top of their unsigned range, which nothing
    // that passed the bounds above can equal, so errors need no test of their own. A frame of 90
    // bytes listed with length 100 fails too, as the first call returns 90.
    if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != chunk.length ||
        ZSTD_getFrameContentSize(frame.data(), frame.size()) != chunk.size) {
        return false;
    }
    out.resize(chunk.size);
    const std::size_t size = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(size) || size != chunk.size || block_hash(out) != chunk.hash) {
        return false;
    }
    content.update(out);
    return true;
}

// Walks the frames back to back: with offset 1000 and lengths 300 and 200 they are read at 1000
// and 1300. at grows only by lengths chunk_sound found to fit in the rest of the package, so it
// stays within the package as long as the entry's offset does.
std::expected<ContentHash, IndexCheckFailure>
chunked_content(const index::IndexEntry& entry, std::span<const std::uint8_t> package, Progress* progress) {
    ContentHasher content;
    std::vector<std::uint8_t> out;
    std::uint64_t at = entry.offset;
    for (std::size_t chunk = 0; chunk < entry.chunks.size(); ++chunk) {
        if (!chunk_sound(entry.chunks[chunk], package.subspan(at), out, content)) {
            return std::unexpected(
                IndexCheckFailure{.kind = IndexCheckError::Chunk, .name = entry.name, .count = chunk});
        }
        at += entry.chunks[chunk].length;
        if (advanced(progress, 0, entry.chunks[chunk].size)) {
            return std::unexpected(IndexCheckFailure{.kind = IndexCheckError::Stopped});
        }
    }
    return content.finish();
}

// For entries without chunks: hashes the content piece by piece as the reader hands it over, so
// the whole entry need not be held here.
std::expected<ContentHash, IndexCheckFailure> read_content(const index::IndexEntry& entry,
                                                           const zip::Archive& archive, std::size_t at,
                                                           Progress* progress) {
    ContentHasher content;
    const auto read = read_entry(archive, at, [&](std::span<const std::uint8_t> bytes) {
        content.update(bytes);
        return !advanced(progress, 0, bytes.size());
    });
    // Asked before read is looked at, so a stop midway is reported as Stopped and not as an entry
    // the reader could not read.
    if (stopped(progress)) {
        return std::unexpected(IndexCheckFailure{.kind = IndexCheckError::Stopped});
    }
    if (!read) {
        return std::unexpected(
            IndexCheckFailure{.kind = IndexCheckError::EntryRead, .name = entry.name, .zip = read.error()});
    }
    return content.finish();
}

// An entry's content: its hash against the index's.
std::expected<void, IndexCheckFailure> check_content(const index::IndexEntry& entry,
                                                     const zip::Archive& archive, std::size_t at,
                                                     std::span<const std::uint8_t> package,
                                                     Progress* progress) {
    const auto hash = entry.chunks.empty() ? read_content(entry, archive, at, progress)
                                           : chunked_content(entry, package, progress);
    if (!hash) {
        return std::unexpected(hash.error());
    }
    if (*hash != entry.hash) {
        return std::unexpected(IndexCheckFailure{.kind = IndexCheckError::Content, .name = entry.name});
    }
    if (advanced(progress, 1, 0)) {
        return std::unexpected(IndexCheckFailure{.kind = IndexCheckError::Stopped});
    }
    return {};
}

// The files' contents checked on threads, each taking the next entry; after a failure no entry further on
// is taken, so the failure kept, the first in the entries' order, is the same whatever the threads do.
class ContentChecks {
public:
    ContentChecks(const index::ReleaseIndex& index, const zip::Archive& archive,
                  std::span<const std::uint8_t> package, Progress* progress)
        : index_(index), archive_(archive), package_(package), progress_(progress) {}

    void work() {
        // next_++ hands each position to one thread only, so no entry is checked twice. A thread
        // leaves when the positions run out or a failure has been recorded; a check already under
        // way is still finished.
        for (std::size_t at = next_++; at < index_.entries.size() && !failed_; at = next_++) {
            const index::IndexEntry& entry = index_.entries[at];
            if (entry.is_directory()) {
                continue;
            }
            if (auto checked = check_content(entry, archive_, at, package_, progress_); !checked) {
                const std::lock_guard lock(mutex_);
                // Threads can fail in any order: when entry 7 is recorded and entry 4 fails after
                // it, 4 replaces 7, while a later failure at 9 is dropped.
                if (!first_ || at < first_->first) {
                    first_.emplace(at, std::move(checked.error()));
                }
                failed_ = true;
            }
        }
    }

    // To be called once, after the workers have ended: it reads first_ without the lock and moves
    // the failure out.
    std::expected<void, IndexCheckFailure> result() {
        if (first_) {
            return std::unexpected(std::move(first_->second));
        }
        return {};
    }

private:
    const index::ReleaseIndex& index_;
    const zip::Archive& archive_;
    std::span<const std::uint8_t> package_;
    Progress* progress_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::optional<std::pair<std::size_t, IndexCheckFailure>> first_;
};

} // namespace

std::expected<void, IndexCheckFailure> check_index(const index::ReleaseIndex& index,
                                                   std::span<const std::uint8_t> package, Progress* progress,
                                                   unsigned threads) {
    if (package.size() != index.package_size) {
        return std::unexpected(IndexCheckFailure{
            .kind = IndexCheckError::PackageSize, .count = package.size(), .expected = index.package_size});
    }
    auto archive = open_package(package);
    if (!archive) {
        return std::unexpected(IndexCheckFailure{.kind = IndexCheckError::Package, .zip = archive.error()});
    }
    // With equal counts a position is valid in both the index and the archive, which the steps
    // below rely on when they pair entries by position.
    if (archive->size() != index.entries.size()) {
        return std::unexpected(IndexCheckFailure{
            .kind = IndexCheckError::EntryCount, .count = archive->size(), .expected = index.entries.size()});
    }
    for (std::size_t at = 0; at < index.entries.size(); ++at) {
        if (auto checked = check_header(index.entries[at], *archive, at); !checked) {
            return checked;
        }
    }
    ContentChecks checks(index, *archive, package, progress);
    {
        // Fewer threads check as well: the calling one works too.
        const unsigned wanted = threads == 0 ? core_count() : threads;
        // One less because the calling thread works too: 8 wanted starts 7, and 1 starts none. The
        // block's end joins the jthreads, so result() runs when no worker can touch checks any
        // more.
        const std::vector<std::jthread> workers = start_threads(wanted - 1, [&checks] { checks.work(); });
        checks.work();
    }
    return checks.result();
}

} // namespace zento::release
