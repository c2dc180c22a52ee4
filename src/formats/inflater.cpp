#include "formats/inflater.h"

#include "formats/zip_errors.h"

#include <algorithm>
#include <cstring>

namespace zento::zip {
namespace {

constexpr std::size_t HISTORY_SIZE = 65536;
constexpr std::size_t MAX_MATCH_LENGTH = 65538;
constexpr std::size_t WINDOW_CAPACITY = HISTORY_SIZE + 4 * 65536;
// Literals decoded in one pass of the Huffman loop; one fewer when a match follows them.
constexpr std::size_t LITERALS_PER_PASS = 3;
// Huffman decoding stops before a pass could run past the capacity.
constexpr std::size_t DECODE_LIMIT = WINDOW_CAPACITY - MAX_MATCH_LENGTH - (LITERALS_PER_PASS - 1);
// Matches are copied sixteen bytes at a time, at least two steps, and may write this far past their end.
constexpr std::size_t COPY_SLACK = 32;

// Bits of a length code (Deflate64's 285 carries 16 extra bits) and of a distance code with their extra
// bits, at most.
constexpr unsigned MAX_LENGTH_BITS = 15 + 16;
constexpr unsigned MAX_DISTANCE_BITS = 15 + 14;
// Literals from the primary table come at most two before a length without a refill between.
static_assert(2 * Inflater::LITLEN_PRIMARY_BITS + MAX_LENGTH_BITS <= Inflater::BitStream::REFILLED_BITS);

constexpr unsigned PRECODE_BITS = 7;
constexpr std::size_t PRECODE_SYMBOLS = 19;
constexpr std::size_t MAX_LITLEN_CODES = 286;
constexpr std::size_t MAX_DEFLATE_DIST_CODES = 30;
constexpr std::uint32_t END_OF_BLOCK = 256;
// Length 258 in Deflate; in Deflate64 the base 3 with 16 extra bits.
constexpr std::uint32_t LAST_LENGTH_SYMBOL = 285;
constexpr std::array<std::uint8_t, PRECODE_SYMBOLS> PRECODE_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

// A table entry: bits 0-7 the bits it consumes (code length plus extra bits; for a sub-table pointer the
// sub-table's index bits), 8-11 the code length, 12-14 the kind, 16-31 the value (literal, base length or
// distance, symbol, sub-table offset). A payload carries the count of extra bits in bits 0-7; the table
// builder adds the code length.
// Only LITERAL has the lowest kind bit, so that the hot test is one bit.
enum Kind : std::uint32_t { CODE = 0, LITERAL = 1, END = 2, SUBTABLE = 4, INVALID = 6 };
constexpr unsigned KIND_SHIFT = 12;

constexpr std::uint32_t entry(Kind kind, std::uint32_t value, std::uint32_t extra = 0) {
    return value << 16 | kind << KIND_SHIFT | extra;
}
constexpr std::uint32_t with_code_length(std::uint32_t payload, unsigned length) {
    return payload + length + (length << 8);
}
constexpr std::uint32_t kind_of(std::uint32_t e) {
    return (e >> KIND_SHIFT) & 7;
}
constexpr bool is_literal(std::uint32_t e) {
    return (e & LITERAL << KIND_SHIFT) != 0;
}
constexpr unsigned bits_of(std::uint32_t e) {
    return e & 0xFF;
}
constexpr unsigned code_length_of(std::uint32_t e) {
    return (e >> 8) & 0xF;
}
constexpr std::uint32_t value_of(std::uint32_t e) {
    return e >> 16;
}
// The value plus the extra bits that follow the code in `bits` (the bit buffer before the entry was
// consumed).
constexpr std::uint32_t decoded_value(std::uint32_t e, std::uint64_t bits) {
    const auto field = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << bits_of(e)) - 1));
    return value_of(e) + (field >> code_length_of(e));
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

std::size_t max_dist_codes(InflateFormat format) {
    return format == InflateFormat::Deflate ? MAX_DEFLATE_DIST_CODES : Inflater::DIST_SYMBOLS;
}

constexpr std::array<std::uint8_t, 256> BYTE_REVERSED = [] {
    std::array<std::uint8_t, 256> reversed{};
    for (unsigned byte = 0; byte < reversed.size(); ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            reversed[byte] |= static_cast<std::uint8_t>(((byte >> bit) & 1) << (7 - bit));
        }
    }
    return reversed;
}();

// The low `length` bits of code (at most 16) in reverse order.
std::uint32_t reversed_bits(std::uint32_t code, unsigned length) {
    const std::uint32_t reversed16 =
        std::uint32_t{BYTE_REVERSED[code & 0xFF]} << 8 | BYTE_REVERSED[(code >> 8) & 0xFF];
    return reversed16 >> (16 - length);
}

// Whether a code that leaves some bit patterns unused is accepted: never for the code-length code; for the
// others only a single code of one bit (one distance in use), or no code at all.
enum class Incomplete { Refused, SingleCodeAllowed };

// Fills table with the canonical Huffman code of the given code lengths (0: symbol unused), each entry the
// symbol's payload plus its code length. Slots no code reaches stay invalid. False when over-subscribed or
// incomplete beyond what `incomplete` allows.
bool build_table(std::span<const std::uint8_t> lengths, std::span<const std::uint32_t> payloads,
                 unsigned primary_bits, std::span<std::uint32_t> table,
                 Incomplete incomplete = Incomplete::SingleCodeAllowed) {
    std::array<std::uint32_t, Inflater::MAX_CODE_LENGTH + 1> count{};
    for (const std::uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    int left = 1;
    unsigned max_length = 0;
    std::array<std::uint32_t, Inflater::MAX_CODE_LENGTH + 1> next_code{};
    // Where the symbols of each code length begin in canonical order.
    std::array<std::uint32_t, Inflater::MAX_CODE_LENGTH + 1> first{};
    for (unsigned length = 1; length <= Inflater::MAX_CODE_LENGTH; ++length) {
        left = left * 2 - static_cast<int>(count[length]);
        if (left < 0) {
            return false;
        }
        max_length = count[length] != 0 ? length : max_length;
        next_code[length] = (next_code[length - 1] + count[length - 1]) << 1;
        first[length] = first[length - 1] + count[length - 1];
    }
    if (left > 0 && max_length > 0 && (incomplete == Incomplete::Refused || max_length > 1)) {
        return false;
    }
    // The used symbols by code length, then by symbol: their codes in increasing order.
    std::array<std::uint16_t, Inflater::LITLEN_SYMBOLS> sorted;
    std::array<std::uint32_t, Inflater::MAX_CODE_LENGTH + 1> placed = first;
    for (std::uint32_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) {
            sorted[placed[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
        }
    }
    const auto item_of = [&](std::uint32_t symbol, unsigned length) {
        return with_code_length(payloads[symbol], length);
    };
    // The primary table grows one code length at a time: doubled, a code of length L repeats every 2^L
    // slots as it must, and the codes of the next length take slots that no shorter code reaches. Slots
    // reached by none stay the invalid entry they start from.
    table[0] = INVALID_ENTRY;
    std::size_t size = 1;
    for (unsigned length = 1; length <= primary_bits; ++length) {
        std::copy_n(table.begin(), size, table.begin() + static_cast<std::ptrdiff_t>(size));
        size *= 2;
        for (std::uint32_t i = first[length]; i < first[length] + count[length]; ++i) {
            table[reversed_bits(next_code[length]++, length)] = item_of(sorted[i], length);
        }
    }
    // Longer codes go to sub-tables, one for each primary slot that they begin with. Only a complete code is
    // this long (an incomplete one is accepted up to one bit), and it reaches every slot of its sub-tables;
    // codes that share a primary slot follow one another in canonical order.
    const unsigned sub_bits = max_length > primary_bits ? max_length - primary_bits : 0;
    std::size_t next_subtable = size;
    std::size_t prefix = size; // no primary slot yet
    std::size_t base = 0;
    for (unsigned length = primary_bits + 1; length <= max_length; ++length) {
        for (std::uint32_t i = first[length]; i < first[length] + count[length]; ++i) {
            const std::uint32_t code = reversed_bits(next_code[length]++, length);
            if ((code & (size - 1)) != prefix) {
                prefix = code & (size - 1);
                table[prefix] = entry(SUBTABLE, static_cast<std::uint32_t>(next_subtable), sub_bits);
                base = next_subtable;
                next_subtable += std::size_t{1} << sub_bits;
            }
            const std::uint32_t item = item_of(sorted[i], length);
            for (std::size_t slot = code >> primary_bits; slot < (std::size_t{1} << sub_bits);
                 slot += std::size_t{1} << (length - primary_bits)) {
                table[base + slot] = item;
            }
        }
    }
    return true;
}

// The entry that a sub-table pointer leads to for these bits; any other entry as it is.
std::uint32_t resolved(const std::uint32_t* table, unsigned primary_bits, std::uint32_t first,
                       std::uint64_t bits) {
    if (kind_of(first) != SUBTABLE) {
        return first;
    }
    return table[value_of(first) + ((bits >> primary_bits) & ((1u << bits_of(first)) - 1))];
}

std::uint32_t primary(const std::uint32_t* table, unsigned primary_bits, std::uint64_t bits) {
    return table[bits & ((1u << primary_bits) - 1)];
}

std::uint32_t lookup(const std::uint32_t* table, unsigned primary_bits, std::uint64_t bits) {
    return resolved(table, primary_bits, primary(table, primary_bits, bits), bits);
}

// Copies in steps of `step` bytes, which no step overlaps when distance >= step; the first two steps
// unconditionally, as most matches are that short.
template <std::size_t step>
void copy_in_steps(std::uint8_t* out, const std::uint8_t* from, std::size_t length) {
    std::memcpy(out, from, step);
    std::memcpy(out + step, from + step, step);
    for (std::size_t i = 2 * step; i < length; i += step) {
        std::memcpy(out + i, from + i, step);
    }
}

void copy_match(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = out - distance;
    if (distance >= 16) {
        copy_in_steps<16>(out, from, length);
    } else if (distance >= 8) {
        copy_in_steps<8>(out, from, length);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            out[i] = from[i];
        }
    }
}

std::unexpected<ErrorKind> corrupt() {
    return std::unexpected(ErrorKind::CorruptData);
}

} // namespace

void Inflater::BitStream::refill_bytewise() {
    while (count < REFILLED_BITS) {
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

std::expected<std::size_t, ErrorKind> Inflater::read(std::span<std::uint8_t> output) {
    std::size_t filled = 0;
    while (filled < output.size()) {
        if (flushed_ < write_) {
            const std::size_t count = std::min(output.size() - filled, write_ - flushed_);
            std::memcpy(output.data() + filled, window_.get() + flushed_, count);
            flushed_ += count;
            filled += count;
            continue;
        }
        if (stage_ == Stage::Done) {
            break;
        }
        if (write_ > DECODE_LIMIT) {
            compact();
        }
        if (auto status = decode_some(); !status) {
            return std::unexpected(std::move(status.error()));
        }
        if (in_.overran()) {
            return std::unexpected(ErrorKind::TruncatedData);
        }
    }
    return filled;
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
    if (litlen_count > MAX_LITLEN_CODES || dist_count > max_dist_codes(format_)) {
        return corrupt();
    }
    std::array<std::uint8_t, PRECODE_SYMBOLS> precode_lengths{};
    for (std::size_t i = 0; i < precode_count; ++i) {
        in_.refill();
        precode_lengths[PRECODE_ORDER[i]] = static_cast<std::uint8_t>(in_.take(3));
    }
    std::array<std::uint32_t, std::size_t{1} << PRECODE_BITS> precode{};
    if (!build_table(precode_lengths, PRECODE_PAYLOADS, PRECODE_BITS, precode, Incomplete::Refused)) {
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
        in_.consume(bits_of(item));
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
            return std::unexpected(ErrorKind::TruncatedData);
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
    const auto next_litlen = [&] { return primary(litlen, LITLEN_PRIMARY_BITS, in.bits); };
    Status status;
    // At the top of each pass the bit buffer is refilled and `item` is the next code's primary entry: up to
    // three literals of the primary table, or two and a length, decode without another refill. Literals are
    // tested for before sub-tables, as those are rare.
    in.refill();
    std::uint32_t item = next_litlen();
    while (at <= DECODE_LIMIT) {
        if (is_literal(item)) {
            in.consume(bits_of(item));
            out[at++] = static_cast<std::uint8_t>(value_of(item));
            item = next_litlen();
            if (is_literal(item)) {
                in.consume(bits_of(item));
                out[at++] = static_cast<std::uint8_t>(value_of(item));
                item = next_litlen();
            }
        }
        // A third literal, or a sub-table's literal, ends the pass.
        if (kind_of(item) != CODE) {
            item = resolved(litlen, LITLEN_PRIMARY_BITS, item, in.bits);
            if (is_literal(item)) {
                in.consume(bits_of(item));
                out[at++] = static_cast<std::uint8_t>(value_of(item));
                in.refill();
                item = next_litlen();
                continue;
            }
            if (kind_of(item) == END) {
                in.consume(bits_of(item));
                end_block();
                break;
            }
            if (kind_of(item) != CODE) {
                status = corrupt();
                break;
            }
        }
        const std::size_t length = decoded_value(item, in.bits);
        in.consume(bits_of(item));
        if (in.count < MAX_DISTANCE_BITS) {
            in.refill();
        }
        item = primary(dist, DIST_PRIMARY_BITS, in.bits);
        if (kind_of(item) != CODE) [[unlikely]] {
            item = resolved(dist, DIST_PRIMARY_BITS, item, in.bits);
            if (kind_of(item) != CODE) {
                status = corrupt();
                break;
            }
        }
        const std::size_t distance = decoded_value(item, in.bits);
        in.consume(bits_of(item));
        if (distance > at) {
            status = corrupt();
            break;
        }
        // The next entry first, so that its lookup overlaps the copy.
        in.refill();
        item = next_litlen();
        copy_match(out + at, distance, length);
        at += length;
    }
    in_ = in;
    write_ = at;
    return status;
}

} // namespace zento::zip
