#include "formats/inflater.h"

#include "formats/zip_errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zento::zip {
namespace {

constexpr std::size_t HISTORY_SIZE = 65536;
constexpr std::size_t MAX_MATCH_LENGTH = 65538;
constexpr std::size_t WINDOW_CAPACITY = HISTORY_SIZE + 4 * 65536;
// Huffman decoding stops before a match could run past the capacity.
constexpr std::size_t DECODE_LIMIT = WINDOW_CAPACITY - MAX_MATCH_LENGTH;
// Matches are copied eight bytes at a time and may write this far past their end.
constexpr std::size_t COPY_SLACK = 8;

constexpr unsigned PRECODE_BITS = 7;
constexpr std::size_t PRECODE_SYMBOLS = 19;
constexpr std::size_t MAX_LITLEN_CODES = 286;
constexpr std::uint32_t END_OF_BLOCK = 256;
// Length 258 in Deflate; in Deflate64 the base 3 with 16 extra bits.
constexpr std::uint32_t LAST_LENGTH_SYMBOL = 285;
constexpr std::array<std::uint8_t, PRECODE_SYMBOLS> PRECODE_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

// A table entry: bits 0-7 the code length, 8-12 the count of extra bits (or a sub-table's index bits),
// 13-15 the kind, 16-31 the value (literal, base length or distance, symbol, sub-table offset).
enum Kind : std::uint32_t { CODE = 0, LITERAL = 1, END = 2, SUBTABLE = 3, INVALID = 4 };

constexpr std::uint32_t entry(Kind kind, std::uint32_t value, std::uint32_t extra = 0) {
    return value << 16 | kind << 13 | extra << 8;
}
constexpr std::uint32_t kind_of(std::uint32_t e) {
    return (e >> 13) & 7;
}
constexpr std::uint32_t extra_of(std::uint32_t e) {
    return (e >> 8) & 31;
}
constexpr std::uint32_t length_of(std::uint32_t e) {
    return e & 0xFF;
}
constexpr std::uint32_t value_of(std::uint32_t e) {
    return e >> 16;
}
constexpr std::uint32_t INVALID_ENTRY = entry(INVALID, 0);

constexpr std::array<std::uint32_t, Inflater::LITLEN_SYMBOLS> litlen_payloads(InflateFormat format) {
    constexpr std::array<std::uint16_t, 29> bases = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::array<std::uint8_t, 29> extras = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<std::uint32_t, Inflater::LITLEN_SYMBOLS> payloads{};
    for (std::uint32_t symbol = 0; symbol < payloads.size(); ++symbol) {
        if (symbol < END_OF_BLOCK) {
            payloads[symbol] = entry(LITERAL, symbol);
        } else if (symbol == END_OF_BLOCK) {
            payloads[symbol] = entry(END, 0);
        } else if (symbol < MAX_LITLEN_CODES) {
            payloads[symbol] = entry(CODE, bases[symbol - 257], extras[symbol - 257]);
        } else {
            payloads[symbol] = INVALID_ENTRY;
        }
    }
    if (format == InflateFormat::Deflate64) {
        payloads[LAST_LENGTH_SYMBOL] = entry(CODE, 3, 16);
    }
    return payloads;
}

constexpr std::array<std::uint32_t, Inflater::DIST_SYMBOLS> dist_payloads(InflateFormat format) {
    std::array<std::uint32_t, Inflater::DIST_SYMBOLS> payloads{};
    std::uint32_t base = 1;
    for (std::uint32_t symbol = 0; symbol < payloads.size(); ++symbol) {
        const std::uint32_t extra = symbol < 4 ? 0 : symbol / 2 - 1;
        payloads[symbol] = entry(CODE, base, extra);
        base += 1u << extra;
    }
    if (format == InflateFormat::Deflate) {
        // Distances beyond 32 KiB: Deflate64 only.
        payloads[30] = INVALID_ENTRY;
        payloads[31] = INVALID_ENTRY;
    }
    return payloads;
}

constexpr std::array<std::uint32_t, PRECODE_SYMBOLS> precode_payloads() {
    std::array<std::uint32_t, PRECODE_SYMBOLS> payloads{};
    for (std::uint32_t symbol = 0; symbol < payloads.size(); ++symbol) {
        payloads[symbol] = entry(CODE, symbol);
    }
    return payloads;
}

constexpr auto DEFLATE_LITLEN_PAYLOADS = litlen_payloads(InflateFormat::Deflate);
constexpr auto DEFLATE_DIST_PAYLOADS = dist_payloads(InflateFormat::Deflate);
constexpr auto DEFLATE64_LITLEN_PAYLOADS = litlen_payloads(InflateFormat::Deflate64);
constexpr auto DEFLATE64_DIST_PAYLOADS = dist_payloads(InflateFormat::Deflate64);

std::span<const std::uint32_t> litlen_payloads_of(InflateFormat format) {
    return format == InflateFormat::Deflate ? DEFLATE_LITLEN_PAYLOADS : DEFLATE64_LITLEN_PAYLOADS;
}
std::span<const std::uint32_t> dist_payloads_of(InflateFormat format) {
    return format == InflateFormat::Deflate ? DEFLATE_DIST_PAYLOADS : DEFLATE64_DIST_PAYLOADS;
}
constexpr auto PRECODE_PAYLOADS = precode_payloads();

std::uint32_t reversed_bits(std::uint32_t code, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | ((code >> i) & 1);
    }
    return reversed;
}

// Fills table with the canonical Huffman code of the given code lengths (0: symbol unused), each entry the
// symbol's payload plus its code length. Slots no code reaches stay invalid. False when over-subscribed.
bool build_table(std::span<const std::uint8_t> lengths, std::span<const std::uint32_t> payloads,
                 unsigned primary_bits, std::span<std::uint32_t> table) {
    std::array<std::uint32_t, Inflater::MAX_CODE_LENGTH + 1> count{};
    for (const std::uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    int left = 1;
    unsigned max_length = 0;
    std::array<std::uint32_t, Inflater::MAX_CODE_LENGTH + 1> next_code{};
    for (unsigned length = 1; length <= Inflater::MAX_CODE_LENGTH; ++length) {
        left = left * 2 - static_cast<int>(count[length]);
        if (left < 0) {
            return false;
        }
        max_length = count[length] != 0 ? length : max_length;
        next_code[length] = (next_code[length - 1] + count[length - 1]) << 1;
    }
    const std::size_t primary_size = std::size_t{1} << primary_bits;
    std::fill_n(table.begin(), primary_size, INVALID_ENTRY);
    const unsigned sub_bits = max_length > primary_bits ? max_length - primary_bits : 0;
    std::size_t next_subtable = primary_size;
    for (std::uint32_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        const std::uint32_t code = reversed_bits(next_code[length]++, length);
        const std::uint32_t item = payloads[symbol] | length;
        if (length <= primary_bits) {
            for (std::size_t slot = code; slot < primary_size; slot += std::size_t{1} << length) {
                table[slot] = item;
            }
            continue;
        }
        std::uint32_t& pointer = table[code & (primary_size - 1)];
        if (kind_of(pointer) != SUBTABLE) {
            pointer = entry(SUBTABLE, static_cast<std::uint32_t>(next_subtable), sub_bits);
            std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(next_subtable),
                        std::size_t{1} << sub_bits, INVALID_ENTRY);
            next_subtable += std::size_t{1} << sub_bits;
        }
        const std::size_t base = value_of(pointer);
        for (std::size_t slot = code >> primary_bits; slot < (std::size_t{1} << sub_bits);
             slot += std::size_t{1} << (length - primary_bits)) {
            table[base + slot] = item;
        }
    }
    return true;
}

std::uint32_t lookup(const std::uint32_t* table, unsigned primary_bits, std::uint64_t bits) {
    const std::uint32_t first = table[bits & ((1u << primary_bits) - 1)];
    if (kind_of(first) != SUBTABLE) {
        return first;
    }
    return table[value_of(first) + ((bits >> primary_bits) & ((1u << extra_of(first)) - 1))];
}

void copy_match(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = out - distance;
    if (distance >= COPY_SLACK) {
        for (std::size_t i = 0; i < length; i += COPY_SLACK) {
            std::memcpy(out + i, from + i, COPY_SLACK);
        }
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            out[i] = from[i];
        }
    }
}

std::unexpected<std::string> corrupt() {
    return std::unexpected(invalid_archive(zip_text::CORRUPT_DATA));
}

} // namespace

void Inflater::BitStream::refill() {
    if (end - next >= 8 && std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        std::memcpy(&word, next, sizeof word);
        bits |= word << count;
        next += (63 - count) >> 3;
        count |= 56;
        return;
    }
    while (count < 56) {
        std::uint64_t byte = 0;
        if (next < end) {
            byte = *next++;
        } else {
            ++padding;
        }
        bits |= byte << count;
        count += 8;
    }
}

std::uint32_t Inflater::BitStream::take(unsigned n) {
    const auto value = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
    consume(n);
    return value;
}

Inflater::Inflater(std::span<const std::uint8_t> input, InflateFormat format)
    : format_(format), window_(std::make_unique_for_overwrite<std::uint8_t[]>(WINDOW_CAPACITY + COPY_SLACK)) {
    in_.next = input.data();
    in_.end = input.data() + input.size();
}

std::expected<std::size_t, std::string> Inflater::read(std::span<std::uint8_t> output) {
    for (;;) {
        if (flushed_ < write_) {
            const std::size_t count = std::min(output.size(), write_ - flushed_);
            std::memcpy(output.data(), window_.get() + flushed_, count);
            flushed_ += count;
            return count;
        }
        if (stage_ == Stage::Done) {
            return 0;
        }
        if (write_ > DECODE_LIMIT) {
            compact();
        }
        if (auto status = decode_some(); !status) {
            return std::unexpected(std::move(status.error()));
        }
        if (in_.overran()) {
            return std::unexpected(io_error(zip_text::TRUNCATED_DATA));
        }
    }
}

Inflater::Status Inflater::decode_some() {
    switch (stage_) {
    case Stage::BlockHeader:
        return read_block_header();
    case Stage::Stored:
        return copy_stored();
    case Stage::Huffman:
        return decode_huffman();
    case Stage::Done:
        break;
    }
    return {};
}

void Inflater::compact() {
    std::memmove(window_.get(), window_.get() + write_ - HISTORY_SIZE, HISTORY_SIZE);
    write_ = HISTORY_SIZE;
    flushed_ = HISTORY_SIZE;
}

Inflater::Status Inflater::read_block_header() {
    in_.refill();
    final_block_ = in_.take(1) != 0;
    switch (in_.take(2)) {
    case 0: {
        in_.consume(in_.count % 8);
        in_.refill();
        const std::uint32_t length = in_.take(16);
        if (length != (~in_.take(16) & 0xFFFF)) {
            return corrupt();
        }
        stored_left_ = length;
        stage_ = Stage::Stored;
        return {};
    }
    case 1:
        use_fixed_tables();
        stage_ = Stage::Huffman;
        return {};
    case 2:
        return read_dynamic_tables();
    default:
        return corrupt();
    }
}

void Inflater::use_fixed_tables() {
    if (!fixed_built_) {
        std::array<std::uint8_t, LITLEN_SYMBOLS> litlen_lengths{};
        std::fill_n(litlen_lengths.begin(), 144, std::uint8_t{8});
        std::fill_n(litlen_lengths.begin() + 144, 112, std::uint8_t{9});
        std::fill_n(litlen_lengths.begin() + 256, 24, std::uint8_t{7});
        std::fill_n(litlen_lengths.begin() + 280, 8, std::uint8_t{8});
        std::array<std::uint8_t, DIST_SYMBOLS> dist_lengths{};
        dist_lengths.fill(5);
        build_table(litlen_lengths, litlen_payloads_of(format_), LITLEN_PRIMARY_BITS, fixed_litlen_);
        build_table(dist_lengths, dist_payloads_of(format_), DIST_PRIMARY_BITS, fixed_dist_);
        fixed_built_ = true;
    }
    litlen_table_ = fixed_litlen_.data();
    dist_table_ = fixed_dist_.data();
}

Inflater::Status Inflater::read_dynamic_tables() {
    in_.refill();
    const std::size_t litlen_count = in_.take(5) + 257;
    const std::size_t dist_count = in_.take(5) + 1;
    const std::size_t precode_count = in_.take(4) + 4;
    if (litlen_count > MAX_LITLEN_CODES) {
        return corrupt();
    }
    std::array<std::uint8_t, PRECODE_SYMBOLS> precode_lengths{};
    for (std::size_t i = 0; i < precode_count; ++i) {
        in_.refill();
        precode_lengths[PRECODE_ORDER[i]] = static_cast<std::uint8_t>(in_.take(3));
    }
    std::array<std::uint32_t, std::size_t{1} << PRECODE_BITS> precode{};
    if (!build_table(precode_lengths, PRECODE_PAYLOADS, PRECODE_BITS, precode)) {
        return corrupt();
    }
    std::array<std::uint8_t, LITLEN_SYMBOLS + DIST_SYMBOLS> lengths{};
    const std::size_t total = litlen_count + dist_count;
    for (std::size_t i = 0; i < total;) {
        in_.refill();
        const std::uint32_t item = lookup(precode.data(), PRECODE_BITS, in_.bits);
        if (kind_of(item) != CODE) {
            return corrupt();
        }
        in_.consume(length_of(item));
        const std::uint32_t symbol = value_of(item);
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 16 && i == 0) {
            return corrupt();
        }
        const std::uint8_t repeated = symbol == 16 ? lengths[i - 1] : std::uint8_t{0};
        const std::size_t times = symbol == 16   ? 3 + in_.take(2)
                                  : symbol == 17 ? 3 + in_.take(3)
                                                 : 11 + in_.take(7);
        if (i + times > total) {
            return corrupt();
        }
        std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(i), times, repeated);
        i += times;
    }
    const auto all = std::span<const std::uint8_t>(lengths);
    if (lengths[END_OF_BLOCK] == 0 ||
        !build_table(all.first(litlen_count), litlen_payloads_of(format_), LITLEN_PRIMARY_BITS, litlen_) ||
        !build_table(all.subspan(litlen_count, dist_count), dist_payloads_of(format_), DIST_PRIMARY_BITS,
                     dist_)) {
        return corrupt();
    }
    litlen_table_ = litlen_.data();
    dist_table_ = dist_.data();
    stage_ = Stage::Huffman;
    return {};
}

Inflater::Status Inflater::copy_stored() {
    while (stored_left_ > 0 && write_ < WINDOW_CAPACITY) {
        if (in_.count >= 8) {
            window_[write_++] = static_cast<std::uint8_t>(in_.take(8));
            --stored_left_;
            continue;
        }
        if (in_.padding > 0 || in_.next == in_.end) {
            return std::unexpected(io_error(zip_text::TRUNCATED_DATA));
        }
        // The bit buffer is empty; what it may still hold above its count are the bytes at next.
        in_.bits = 0;
        const std::size_t count = std::min({std::size_t{stored_left_}, WINDOW_CAPACITY - write_,
                                            static_cast<std::size_t>(in_.end - in_.next)});
        std::memcpy(window_.get() + write_, in_.next, count);
        in_.next += count;
        write_ += count;
        stored_left_ -= static_cast<std::uint32_t>(count);
    }
    if (stored_left_ == 0) {
        end_block();
    }
    return {};
}

Inflater::Status Inflater::decode_huffman() {
    // Locals, so that the byte stores into the window cannot be taken to alias them.
    BitStream in = in_;
    std::uint8_t* const out = window_.get();
    std::size_t at = write_;
    const std::uint32_t* const litlen = litlen_table_;
    const std::uint32_t* const dist = dist_table_;
    Status status;
    while (at <= DECODE_LIMIT) {
        in.refill();
        std::uint32_t item = lookup(litlen, LITLEN_PRIMARY_BITS, in.bits);
        in.consume(length_of(item));
        if (kind_of(item) == LITERAL) {
            out[at++] = static_cast<std::uint8_t>(value_of(item));
            continue;
        }
        if (kind_of(item) == END) {
            end_block();
            break;
        }
        if (kind_of(item) != CODE) {
            status = corrupt();
            break;
        }
        const std::size_t length = value_of(item) + in.take(extra_of(item));
        if (in.count < 2 * MAX_CODE_LENGTH) {
            in.refill();
        }
        item = lookup(dist, DIST_PRIMARY_BITS, in.bits);
        in.consume(length_of(item));
        if (kind_of(item) != CODE) {
            status = corrupt();
            break;
        }
        const std::size_t distance = value_of(item) + in.take(extra_of(item));
        if (distance > at) {
            status = corrupt();
            break;
        }
        copy_match(out + at, distance, length);
        at += length;
    }
    in_ = in;
    write_ = at;
    return status;
}

} // namespace zento::zip
