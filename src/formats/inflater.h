#pragma once
// Inflater of Deflate and of Deflate64, which differs in a 64 KiB window, length code 285 carrying 16 extra
// bits (lengths up to 65538) and distance codes 30 and 31 (14 extra bits). Huffman codes are decoded
// through lookup tables.

#include "formats/zip_decoders.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace zento::zip {

enum class InflateFormat { Deflate, Deflate64 };

class Inflater final : public Decoder {
public:
    // input must outlive the inflater; nothing beyond it is read.
    Inflater(std::span<const std::uint8_t> input, InflateFormat format);

    // Fills all of output unless the stream ends first, so that the caller's writes of whole buffers stay
    // aligned; after a failure the bytes of that call are not delivered.
    std::expected<std::size_t, ErrorKind> read(std::span<std::uint8_t> output) override;

    // Bits of input not yet consumed, low bits first; bytes past the end of the input read as zero.
    struct BitStream {
        const std::uint8_t* next = nullptr;
        const std::uint8_t* end = nullptr;
        std::uint64_t bits = 0;
        unsigned count = 0;
        std::size_t padding = 0; // zero bytes fed past the end

        static constexpr unsigned REFILLED_BITS = 56;

        // At least REFILLED_BITS bits in the buffer afterwards.
        void refill() {
            if (std::endian::native == std::endian::little && end - next >= 8) [[likely]] {
                std::uint64_t word = 0;
                std::memcpy(&word, next, sizeof word);
                bits |= word << count;
                next += (63 - count) >> 3;
                count |= REFILLED_BITS; // 56 to 63
                return;
            }
            refill_bytewise();
        }
        void refill_bytewise();
        std::uint32_t take(unsigned n);
        void consume(unsigned n) {
            bits >>= n;
            count -= n;
        }
        bool overran() const { return count < padding * 8; }
    };

    static constexpr unsigned LITLEN_PRIMARY_BITS = 11;
    static constexpr unsigned DIST_PRIMARY_BITS = 8;
    static constexpr unsigned MAX_CODE_LENGTH = 15;
    static constexpr std::size_t LITLEN_SYMBOLS = 288;
    static constexpr std::size_t DIST_SYMBOLS = 32;
    // A primary table, then room for one sub-table per symbol whose code is longer than the primary bits.
    static constexpr std::size_t LITLEN_TABLE_SIZE =
        (std::size_t{1} << LITLEN_PRIMARY_BITS) +
        LITLEN_SYMBOLS * (std::size_t{1} << (MAX_CODE_LENGTH - LITLEN_PRIMARY_BITS));
    static constexpr std::size_t DIST_TABLE_SIZE =
        (std::size_t{1} << DIST_PRIMARY_BITS) +
        DIST_SYMBOLS * (std::size_t{1} << (MAX_CODE_LENGTH - DIST_PRIMARY_BITS));

private:
    enum class Stage { BlockHeader, Stored, Huffman, Done };
    using Status = std::expected<void, ErrorKind>;

    Status decode_some();
    Status read_block_header();
    Status read_dynamic_tables();
    Status copy_stored();
    Status decode_huffman();
    void use_fixed_tables();
    void end_block() { stage_ = final_block_ ? Stage::Done : Stage::BlockHeader; }
    void compact();

    BitStream in_;
    InflateFormat format_;
    Stage stage_ = Stage::BlockHeader;
    bool final_block_ = false;
    std::uint32_t stored_left_ = 0;

    // Decoded bytes: the last 64 KiB of history, then what the caller has not taken yet.
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t write_ = 0;
    std::size_t flushed_ = 0;

    const std::uint32_t* litlen_table_ = nullptr;
    const std::uint32_t* dist_table_ = nullptr;
    std::array<std::uint32_t, LITLEN_TABLE_SIZE> litlen_;
    std::array<std::uint32_t, DIST_TABLE_SIZE> dist_;
    std::array<std::uint32_t, LITLEN_TABLE_SIZE> fixed_litlen_;
    std::array<std::uint32_t, DIST_TABLE_SIZE> fixed_dist_;
    bool fixed_built_ = false;
};

} // namespace zento::zip
