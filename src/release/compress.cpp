#include "release/compress.h"

#include "common/parallel.h"
#include "formats/content_chunks.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zstd.h>

namespace zento::release {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The level that makes the package markedly smaller than Deflate's at maximum while the cores keep packing
// faster than a single-threaded Deflate; libdeflate's highest level.
constexpr int ZSTD_LEVEL = 19;
constexpr int DEFLATE_LEVEL = 12;
// Bytes of whole files read and not yet written at any time, beyond the one the writer waits for.
constexpr std::uint64_t IN_FLIGHT_LIMIT = 4 * WHOLE_FILE_LIMIT;
constexpr std::size_t STREAM_CHUNK = 1024 * 1024;
// A streamed file whose first this many bytes have not shrunk is stored without compressing the rest.
constexpr std::uint64_t STREAM_PROBE = 16 * STREAM_CHUNK;
// How often the writer, waiting for a worker, looks whether to stop.
constexpr std::chrono::milliseconds STOP_CHECK{100};

bool is_directory(const PackEntry& entry) {
    return entry.name.ends_with('/');
}

bool is_streamed(const PackEntry& entry) {
    return !is_directory(entry) && entry.size > WHOLE_FILE_LIMIT;
}

std::unexpected<CompressFailure> changed(const PackEntry& entry) {
    return std::unexpected(CompressFailure{CompressError::Changed, entry.source});
}

std::unexpected<CompressFailure> halted() {
    return std::unexpected(CompressFailure{CompressError::Stopped});
}

std::unexpected<CompressFailure> unreadable(const PackEntry& entry, const platform::OsError& error) {
    return std::unexpected(
        CompressFailure{CompressError::Unreadable, entry.source, platform::describe(error)});
}

// The writer's failure, in its words.
std::unexpected<CompressFailure> unwritten(std::string detail) {
    return std::unexpected(CompressFailure{CompressError::Write, {}, std::move(detail)});
}

std::uint32_t crc32_of(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

struct ZstdContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using ZstdContext = std::unique_ptr<ZSTD_CCtx, ZstdContextFree>;

struct DeflateFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using DeflateCompressor = std::unique_ptr<libdeflate_compressor, DeflateFree>;

ZstdContext zstd_context() {
    ZstdContext context(ZSTD_createCCtx());
    if (context) {
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, ZSTD_LEVEL);
    }
    return context;
}

// piece compressed as one Zstandard frame appended to out: the frame's length, or Zstandard's error.
std::expected<std::size_t, std::string> append_frame(ZSTD_CCtx* zstd, Bytes& out,
                                                     std::span<const std::uint8_t> piece) {
    const std::size_t at = out.size();
    out.resize(at + ZSTD_compressBound(piece.size()));
    const std::size_t size =
        ZSTD_compress2(zstd, out.data() + at, out.size() - at, piece.data(), piece.size());
    if (ZSTD_isError(size)) {
        out.resize(at);
        return std::unexpected(ZSTD_getErrorName(size));
    }
    out.resize(at + size);
    return size;
}

// Compressed data, and its chunks when it was written as one frame per chunk.
struct Compressed {
    Bytes data;
    std::vector<index::Chunk> chunks{};
};

// The compressors of one thread, made when first needed.
class Compressors {
public:
    // data compressed with method; nullopt when it does not shrink (or the compressor is not there).
    std::optional<Compressed> compress(Method method, std::span<const std::uint8_t> data) {
        if (method == Method::Zstd) {
            return data.size() > chunks::CHUNKED_ENTRY_MIN ? zstd_chunked(data) : zstd(data);
        }
        if (method == Method::Deflate) {
            return deflate(data);
        }
        return std::nullopt;
    }

private:
    bool have_zstd() { return zstd_ || (zstd_ = zstd_context()); }

    std::optional<Compressed> zstd(std::span<const std::uint8_t> data) {
        if (!have_zstd()) {
            return std::nullopt;
        }
        Compressed out;
        const auto size = append_frame(zstd_.get(), out.data, data);
        return shrunk(std::move(out), size ? *size : data.size(), data.size());
    }

    std::optional<Compressed> zstd_chunked(std::span<const std::uint8_t> data) {
        if (!have_zstd()) {
            return std::nullopt;
        }
        Compressed out;
        out.data.reserve(ZSTD_compressBound(data.size()));
        std::size_t at = 0;
        for (const std::uint64_t length : chunks::chunk_lengths(data)) {
            const auto piece = data.subspan(at, length);
            const auto frame = append_frame(zstd_.get(), out.data, piece);
            if (!frame) {
                return std::nullopt;
            }
            out.chunks.push_back(index::Chunk{length, block_hash(piece), *frame});
            at += length;
        }
        const std::size_t size = out.data.size();
        return shrunk(std::move(out), size, data.size());
    }

    std::optional<Compressed> deflate(std::span<const std::uint8_t> data) {
        if (!deflate_ && !(deflate_ = DeflateCompressor(libdeflate_alloc_compressor(DEFLATE_LEVEL)))) {
            return std::nullopt;
        }
        // Room for one byte less than the data: libdeflate gives 0 when it does not fit, which is no gain.
        Compressed out{Bytes(data.size())};
        const std::size_t size = data.empty()
                                     ? 0
                                     : libdeflate_deflate_compress(deflate_.get(), data.data(), data.size(),
                                                                   out.data.data(), out.data.size() - 1);
        return shrunk(std::move(out), size == 0 ? data.size() : size, data.size());
    }

    static std::optional<Compressed> shrunk(Compressed out, std::size_t size, std::size_t original) {
        if (size >= original) {
            return std::nullopt;
        }
        out.data.resize(size);
        return out;
    }

    ZstdContext zstd_;
    DeflateCompressor deflate_;
};

std::uint16_t zip_method(Method method) {
    switch (method) {
    case Method::Zstd:
        return zip::METHOD_ZSTD;
    case Method::Deflate:
        return zip::METHOD_DEFLATE;
    case Method::Store:
        return zip::METHOD_STORE;
    }
    return zip::METHOD_STORE;
}

zip::EntryHeader header_of(const PackEntry& entry) {
    return {.name = entry.name, .uncompressed_size = entry.size, .unix_mode = entry.unix_mode};
}

// A whole file made ready on a worker: its header and the bytes that follow it.
struct Prepared {
    zip::EntryHeader header;
    Bytes data;
    EntryContent content{};
};

std::expected<Prepared, CompressFailure> prepare(const PackEntry& entry, Method method,
                                                 Compressors& compressors) {
    Prepared prepared{header_of(entry), {}};
    if (is_directory(entry) || is_streamed(entry)) {
        return prepared;
    }
    auto read = read_scanned(entry);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    Bytes bytes = std::move(*read);
    prepared.header.crc32 = crc32_of(0, bytes);
    prepared.content.hash = content_hash(bytes);
    if (auto compressed = compressors.compress(method, bytes)) {
        prepared.header.method = zip_method(method);
        prepared.data = std::move(compressed->data);
        prepared.content.chunks = std::move(compressed->chunks);
    } else {
        prepared.data = std::move(bytes);
    }
    prepared.header.compressed_size = prepared.data.size();
    return prepared;
}

// What a streamed file's pass wrote: the CRC-32 and content hash of what was read, and its chunks when it
// was compressed.
struct Streamed {
    std::uint32_t crc = 0;
    EntryContent content{};
};

// A large file's frames, one per chunk: the bytes of the chunk being cut are held until its end is found
// (at most the largest chunk and one piece read), then compressed as one frame with its size in its header.
class FrameStream {
public:
    FrameStream(zip::ZipWriter& writer, const PackEntry& entry, ZSTD_CCtx* zstd)
        : writer_(writer), entry_(entry), zstd_(zstd) {}

    // The next piece read; last when nothing follows it.
    std::expected<void, CompressFailure> add(std::span<const std::uint8_t> piece, bool last) {
        pending_.insert(pending_.end(), piece.begin(), piece.end());
        cuts_.clear();
        chunker_.feed(piece, cuts_);
        if (const std::uint64_t tail = last ? chunker_.finish() : 0; tail > 0) {
            cuts_.push_back(tail);
        }
        std::size_t at = 0;
        for (const std::uint64_t cut : cuts_) {
            const auto chunk = std::span<const std::uint8_t>(pending_).subspan(at, cut);
            frame_.clear();
            const auto length = append_frame(zstd_, frame_, chunk);
            if (!length) {
                return std::unexpected(CompressFailure{CompressError::Zstd, entry_.source, length.error()});
            }
            if (auto appended = writer_.append_data(frame_); !appended) {
                return unwritten(std::move(appended.error()));
            }
            chunks_.push_back(index::Chunk{cut, block_hash(chunk), *length});
            at += cut;
            framed_ += cut;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        return {};
    }
    // The content bytes in the frames written so far.
    std::uint64_t framed() const { return framed_; }
    std::vector<index::Chunk> chunks() && { return std::move(chunks_); }

private:
    zip::ZipWriter& writer_;
    const PackEntry& entry_;
    ZSTD_CCtx* zstd_;
    chunks::Chunker chunker_;
    Bytes pending_;
    Bytes frame_;
    std::vector<std::uint64_t> cuts_;
    std::vector<index::Chunk> chunks_;
    std::uint64_t framed_ = 0;
};

// A large file read in pieces into the entry that writer has begun, as frames by zstd when given: nullopt
// when zstd's frames for the first STREAM_PROBE bytes have not shrunk them, and the rest is not worth
// compressing.
std::expected<std::optional<Streamed>, CompressFailure> stream_file(zip::ZipWriter& writer,
                                                                    const PackEntry& entry,
                                                                    platform::InputFile& in, ZSTD_CCtx* zstd,
                                                                    const Progress* progress) {
    if (auto rewound = in.rewind(); !rewound) {
        return unreadable(entry, rewound.error());
    }
    Bytes piece(STREAM_CHUNK);
    std::optional<FrameStream> frames;
    if (zstd) {
        frames.emplace(writer, entry, zstd);
    }
    ContentHasher hasher;
    std::uint32_t crc = 0;
    std::uint64_t total = 0;
    bool probed = false;
    for (bool last = false; !last;) {
        if (stopped(progress)) {
            return halted();
        }
        const auto read_count = in.read(piece);
        if (!read_count) {
            return unreadable(entry, read_count.error());
        }
        const std::size_t count = *read_count;
        last = count < piece.size();
        const std::span<const std::uint8_t> read(piece.data(), count);
        crc = crc32_of(crc, read);
        hasher.update(read);
        total += count;
        if (total > entry.size) {
            return changed(entry);
        }
        if (!frames) {
            if (auto appended = writer.append_data(read); !appended) {
                return unwritten(std::move(appended.error()));
            }
            continue;
        }
        if (auto added = frames->add(read, last); !added) {
            return std::unexpected(std::move(added.error()));
        }
        if (!probed && frames->framed() >= STREAM_PROBE) {
            probed = true;
            if (writer.data_written() >= frames->framed()) {
                return std::nullopt;
            }
        }
    }
    if (total != entry.size) {
        return changed(entry);
    }
    Streamed streamed{crc, EntryContent{hasher.finish()}};
    if (frames) {
        streamed.content.chunks = std::move(*frames).chunks();
    }
    return streamed;
}

// A large file: Zstandard writes it as frames (stored instead when that does not shrink it); Deflate and
// store copy it.
std::expected<EntryContent, CompressFailure> write_streamed(zip::ZipWriter& writer, const PackEntry& entry,
                                                            Method method, ZstdContext& zstd,
                                                            const Progress* progress) {
    auto file = open_scanned(entry);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    if (auto begun = writer.begin_entry(header_of(entry)); !begun) {
        return unwritten(std::move(begun.error()));
    }
    if (method == Method::Zstd && (zstd || (zstd = zstd_context()))) {
        auto streamed = stream_file(writer, entry, *file, zstd.get(), progress);
        if (!streamed) {
            return std::unexpected(std::move(streamed.error()));
        }
        if (*streamed && writer.data_written() < entry.size) {
            if (auto ended = writer.end_entry(zip::METHOD_ZSTD, (*streamed)->crc); !ended) {
                return unwritten(std::move(ended.error()));
            }
            return std::move((*streamed)->content);
        }
        if (auto restarted = writer.restart_data(); !restarted) {
            return unwritten(std::move(restarted.error()));
        }
    }
    auto streamed = stream_file(writer, entry, *file, nullptr, progress);
    if (!streamed) {
        return std::unexpected(std::move(streamed.error()));
    }
    if (auto ended = writer.end_entry(zip::METHOD_STORE, (*streamed)->crc); !ended) {
        return unwritten(std::move(ended.error()));
    }
    return std::move((*streamed)->content);
}

// The workers prepare whole files ahead of the writer, in the entries' order, as far as the limit of bytes
// in flight lets them; the writer takes each in turn and streams the large files itself.
class Pipeline {
public:
    Pipeline(std::span<const PackEntry> entries, Method method, Progress* progress)
        : entries_(entries), method_(method), progress_(progress), slots_(entries.size()) {}

    void work() {
        Compressors compressors;
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || claimable(); });
            if (stopped_ || claimed_ == entries_.size()) {
                return;
            }
            const std::size_t index = claimed_++;
            in_flight_ += cost(index);
            lock.unlock();
            auto prepared = prepare(entries_[index], method_, compressors);
            lock.lock();
            slots_[index] = std::move(prepared);
            changed_.notify_all();
        }
    }

    std::expected<std::vector<EntryContent>, CompressFailure> write(zip::ZipWriter& writer) {
        ZstdContext zstd;
        std::vector<EntryContent> contents;
        contents.reserve(entries_.size());
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            std::unique_lock lock(mutex_);
            while (!changed_.wait_for(lock, STOP_CHECK, [&] { return slots_[index].has_value(); })) {
                if (stopped(progress_)) {
                    return halted();
                }
            }
            auto prepared = std::move(*slots_[index]);
            slots_[index].reset();
            lock.unlock();
            auto written = write_one(writer, index, prepared, zstd);
            lock.lock();
            in_flight_ -= cost(index);
            written_ = index + 1;
            changed_.notify_all();
            if (!written) {
                return std::unexpected(std::move(written.error()));
            }
            contents.push_back(std::move(*written));
            const PackEntry& entry = entries_[index];
            if (advanced(progress_, is_directory(entry) ? 0 : 1, entry.size)) {
                return halted();
            }
        }
        return contents;
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::uint64_t cost(std::size_t index) const {
        return is_streamed(entries_[index]) ? 0 : entries_[index].size;
    }

    // The next entry fits the limit, or is the one the writer needs next.
    bool claimable() const {
        return claimed_ == entries_.size() || claimed_ == written_ ||
               in_flight_ + cost(claimed_) <= IN_FLIGHT_LIMIT;
    }

    std::expected<EntryContent, CompressFailure> write_one(zip::ZipWriter& writer, std::size_t index,
                                                           std::expected<Prepared, CompressFailure>& prepared,
                                                           ZstdContext& zstd) {
        if (!prepared) {
            return std::unexpected(std::move(prepared.error()));
        }
        if (is_streamed(entries_[index])) {
            return write_streamed(writer, entries_[index], method_, zstd, progress_);
        }
        if (auto added = writer.add(prepared->header, prepared->data); !added) {
            return unwritten(std::move(added.error()));
        }
        return std::move(prepared->content);
    }

    std::span<const PackEntry> entries_;
    Method method_;
    Progress* progress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::expected<Prepared, CompressFailure>>> slots_;
    std::size_t claimed_ = 0;
    std::size_t written_ = 0;
    std::uint64_t in_flight_ = 0;
    bool stopped_ = false;
};

} // namespace

std::optional<Method> method_named(std::string_view name) {
    const auto found = std::ranges::find(METHOD_NAMES, name);
    return found == METHOD_NAMES.end() ? std::nullopt
                                       : std::optional(static_cast<Method>(found - METHOD_NAMES.begin()));
}

std::expected<platform::InputFile, CompressFailure> open_scanned(const PackEntry& entry) {
    auto file = platform::InputFile::open(entry.source);
    if (!file) {
        if (file.error().link) {
            return std::unexpected(CompressFailure{CompressError::Link, entry.source});
        }
        if (file.error().not_regular) {
            return changed(entry);
        }
        return unreadable(entry, file.error().error);
    }
    if (file->identity() != entry.identity || file->size() != entry.size) {
        return changed(entry);
    }
    return std::move(*file);
}

std::expected<std::vector<std::uint8_t>, CompressFailure> read_scanned(const PackEntry& entry) {
    auto file = open_scanned(entry);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    // One byte more than the scan saw tells a file that grew since it was opened.
    Bytes bytes(entry.size + 1);
    const auto count = file->read(bytes);
    if (!count) {
        return unreadable(entry, count.error());
    }
    if (*count != entry.size) {
        return changed(entry);
    }
    bytes.resize(*count);
    return bytes;
}

std::expected<std::vector<EntryContent>, CompressFailure> write_entries(zip::ZipWriter& writer,
                                                                        std::span<const PackEntry> entries,
                                                                        Method method, unsigned threads,
                                                                        Progress* progress) {
    Pipeline pipeline(entries, method, progress);
    // Fewer threads than asked for still pack; none cannot.
    const std::vector<std::jthread> workers =
        start_threads(threads == 0 ? core_count() : threads, [&pipeline] { pipeline.work(); });
    if (workers.empty()) {
        return std::unexpected(CompressFailure{CompressError::NoThread});
    }
    auto written = pipeline.write(writer);
    pipeline.stop();
    return written;
}

} // namespace zento::release
