#include "formats/zip_decoders.h"

#include "common/little_endian.h"
#include "formats/inflater.h"
#include "formats/zip_errors.h"
#include "formats/zip_format.h"

#include <algorithm>
#include <bit>
#include <bzlib.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace zento::zip {
namespace {

// The most memory that one entry's decompressor may take for its dictionary.
constexpr std::uint64_t ZIP_DECODER_MEMORY_LIMIT = 1024ull * 1024 * 1024;

class StoredDecoder final : public Decoder {
public:
    explicit StoredDecoder(std::span<const std::uint8_t> data) : data_(data) {}

    std::expected<std::size_t, ErrorKind> read(std::span<std::uint8_t> output) override {
        const std::size_t count = std::min(output.size(), data_.size());
        std::memcpy(output.data(), data_.data(), count);
        data_ = data_.subspan(count);
        return count;
    }

private:
    std::span<const std::uint8_t> data_;
};

// What one call of a library's decompression function did.
struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // This speaks of the entry's whole data: Bzip2Engine and ZstdEngine leave it false when a
    // stream or frame ends and more is to follow.
    bool ended = false;
};

// bzip2 counts bytes in unsigned int. A larger span is offered only in part, and later steps get
// the rest.
unsigned int capped_uint(std::size_t size) {
    return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

// A library decoder: Engine::step decompresses from the remaining input into the output.
template <class Engine>
class LibraryDecoder final : public Decoder {
public:
    // The engine is built in place from args because the engines cannot be copied.
    template <class... Args>
    explicit LibraryDecoder(std::span<const std::uint8_t> data, Args&&... args)
        : engine_(std::forward<Args>(args)...), input_(data) {}

    bool ready() const { return engine_.ready(); }

    std::expected<std::size_t, ErrorKind> read(std::span<std::uint8_t> output) override {
        while (!ended_) {
            auto step = engine_.step(input_, output);
            if (!step) {
                return std::unexpected(std::move(step.error()));
            }
            input_ = input_.subspan(step->consumed);
            ended_ = step->ended;
            if (step->produced > 0 || ended_) {
                return step->produced;
            }
            if (step->consumed == 0) {
                return std::unexpected(ErrorKind::TruncatedData);
            }
        }
        return 0;
    }

private:
    Engine engine_;
    std::span<const std::uint8_t> input_;
    bool ended_ = false;
};

// Streams may follow one another, as parallel compressors write them. Bytes after a stream that do not
// begin another one end the data unread, as bzip2 -d ignores trailing garbage.
class Bzip2Engine {
public:
    Bzip2Engine() { ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
    ~Bzip2Engine() {
        if (ready_) {
            BZ2_bzDecompressEnd(&stream_);
        }
    }
    // A copy would share the library state that stream_ points to and release it a second time.
    Bzip2Engine(const Bzip2Engine&) = delete;
    Bzip2Engine& operator=(const Bzip2Engine&) = delete;

    bool ready() const { return ready_; }

    std::expected<Step, ErrorKind> step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
        if (stream_ended_ && !restart()) {
            return std::unexpected(ErrorKind::DecoderFailed);
        }
        // The library only reads through next_in.
        stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        stream_.avail_in = capped_uint(input.size());
        stream_.next_out = reinterpret_cast<char*>(output.data());
        stream_.avail_out = capped_uint(output.size());
        const unsigned int offered_in = stream_.avail_in;
        const unsigned int offered_out = stream_.avail_out;
        const int result = BZ2_bzDecompress(&stream_);
        if (result != BZ_OK && result != BZ_STREAM_END) {
            return std::unexpected(ErrorKind::CorruptData);
        }
        const std::size_t consumed = offered_in - stream_.avail_in;
        stream_ended_ = result == BZ_STREAM_END;
        const bool ended = stream_ended_ && !starts_stream(input.subspan(consumed));
        return Step{consumed, offered_out - stream_.avail_out, ended};
    }

private:
    // "BZh" and the block size, '1' to '9' (hundreds of kilobytes).
    static bool starts_stream(std::span<const std::uint8_t> data) {
        return data.size() >= 4 && data[0] == 'B' && data[1] == 'Z' && data[2] == 'h' && data[3] >= '1' &&
               data[3] <= '9';
    }

    bool restart() {
        BZ2_bzDecompressEnd(&stream_);
        stream_ = bz_stream{};
        // ready_ has to follow this result, or the destructor would end a stream that was never
        // set up.
        ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
        stream_ended_ = false;
        return ready_;
    }

    bz_stream stream_{};
    bool ready_ = false;
    bool stream_ended_ = false;
};

class ZstdEngine {
public:
    ZstdEngine() : context_(ZSTD_createDCtx()) {
        ready_ =
            context_ != nullptr &&
            ZSTD_isError(ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, WINDOW_LOG_MAX)) == 0;
    }

    bool ready() const { return ready_; }

    std::expected<Step, ErrorKind> step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const std::size_t result = ZSTD_decompressStream(context_.get(), &out, &in);
        if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
            return std::unexpected(ErrorKind::DictionaryTooLarge);
        }
        if (ZSTD_isError(result) != 0) {
            return std::unexpected(ErrorKind::CorruptData);
        }
        // A finished frame at the end of the input ends the data; frames may follow one another.
        return Step{in.pos, out.pos, result == 0 && in.pos == in.size};
    }

private:
    struct Free {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    // The limit of 1 GiB is 2^30, whose bit width is 31, so the largest window log is 30.
    static constexpr int WINDOW_LOG_MAX = std::bit_width(ZIP_DECODER_MEMORY_LIMIT) - 1;
    std::unique_ptr<ZSTD_DCtx, Free> context_;
    bool ready_ = false;
};

// liblzma, for .xz streams and for raw LZMA1 data whose properties come from the entry's LZMA header.
class LzmaEngine {
public:
    // An empty tag that selects the constructor for .xz streams.
    struct Xz {};
    explicit LzmaEngine(Xz) {
        // With no flags set, liblzma stops at the end of the first .xz stream, and that ends the
        // data.
        ready_ = lzma_stream_decoder(&stream_, ZIP_DECODER_MEMORY_LIMIT, 0) == LZMA_OK;
    }
    // Raw data has no header of its own, so the decoder knows only what these options say. The
    // filter list has to end with LZMA_VLI_UNKNOWN.
    explicit LzmaEngine(lzma_options_lzma options) : options_(options) {
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
        ready_ = lzma_raw_decoder(&stream_, filters) == LZMA_OK;
    }
    // Needs no test of ready_: lzma_end accepts a stream that holds just its initial value.
    ~LzmaEngine() { lzma_end(&stream_); }
    LzmaEngine(const LzmaEngine&) = delete;
    LzmaEngine& operator=(const LzmaEngine&) = delete;

    bool ready() const { return ready_; }

    std::expected<Step, ErrorKind> step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
        stream_.next_in = input.data();
        stream_.avail_in = input.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        const lzma_ret result = lzma_code(&stream_, input.empty() ? LZMA_FINISH : LZMA_RUN);
        if (result == LZMA_MEMLIMIT_ERROR) {
            return std::unexpected(ErrorKind::DictionaryTooLarge);
        }
        if (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR) {
            return std::unexpected(ErrorKind::CorruptData);
        }
        return Step{input.size() - stream_.avail_in, output.size() - stream_.avail_out,
                    result == LZMA_STREAM_END};
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    lzma_options_lzma options_{};
    bool ready_ = false;
};

template <class Engine, class... Args>
std::expected<std::unique_ptr<Decoder>, ErrorKind> library_decoder(std::span<const std::uint8_t> data,
                                                                   Args&&... args) {
    auto decoder = std::make_unique<LibraryDecoder<Engine>>(data, std::forward<Args>(args)...);
    if (!decoder->ready()) {
        return std::unexpected(ErrorKind::DecoderFailed);
    }
    return decoder;
}

// The entry's LZMA header: version, properties size and properties, then the LZMA1 data.
std::expected<std::unique_ptr<Decoder>, ErrorKind> lzma_decoder(const DecoderInput& input) {
    if (input.data.size() < LZMA_HEADER_SIZE + LZMA_PROPERTIES_SIZE ||
        le16(input.data, 2) != LZMA_PROPERTIES_SIZE) {
        return std::unexpected(ErrorKind::BadLzmaHeader);
    }
    lzma_filter filter{LZMA_FILTER_LZMA1EXT, nullptr};
    if (lzma_properties_decode(&filter, nullptr, input.data.data() + LZMA_HEADER_SIZE,
                               LZMA_PROPERTIES_SIZE) != LZMA_OK) {
        return std::unexpected(ErrorKind::BadLzmaHeader);
    }
    lzma_options_lzma options = *static_cast<lzma_options_lzma*>(filter.options);
    std::free(filter.options);
    // Nothing lies further back than the entry's size, so a larger dictionary would only take memory.
    options.dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        options.dict_size, std::max<std::uint64_t>(input.uncompressed_size, LZMA_DICT_SIZE_MIN)));
    if (options.dict_size > ZIP_DECODER_MEMORY_LIMIT) {
        return std::unexpected(ErrorKind::DictionaryTooLarge);
    }
    options.ext_size_low = static_cast<std::uint32_t>(input.uncompressed_size);
    options.ext_size_high = static_cast<std::uint32_t>(input.uncompressed_size >> 32);
    // Some writers end the data with an end marker that flag bit 1 does not announce: take one either way.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    return library_decoder<LzmaEngine>(input.data.subspan(LZMA_HEADER_SIZE + LZMA_PROPERTIES_SIZE), options);
}

} // namespace

std::expected<std::unique_ptr<Decoder>, ErrorKind> make_decoder(const DecoderInput& input) {
    switch (input.method) {
    case METHOD_STORE:
        return std::make_unique<StoredDecoder>(input.data);
    case METHOD_DEFLATE:
        return std::make_unique<Inflater>(input.data, InflateFormat::Deflate);
    case METHOD_DEFLATE64:
        return std::make_unique<Inflater>(input.data, InflateFormat::Deflate64);
    case METHOD_BZIP2:
        return library_decoder<Bzip2Engine>(input.data);
    case METHOD_LZMA:
        return lzma_decoder(input);
    case METHOD_ZSTD:
        return library_decoder<ZstdEngine>(input.data);
    case METHOD_XZ:
        return library_decoder<LzmaEngine>(input.data, LzmaEngine::Xz{});
    default:
        return std::unexpected(ErrorKind::MethodNotSupported);
    }
}

} // namespace zento::zip
