// Index of this file:
//   - digits and number texts
//   - the parser, its cursor and failures
//   - values and literals
//   - numbers
//   - strings and escapes
//   - arrays and objects
//   - value accessors
//   - parsing entry points

#include "formats/json.h"

#include "common/text.h"
#include "common/utf8.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace zento::json {

namespace {

// Parses a complete JSON text into a tree of Values and offers typed, non-throwing access to the
// result. A recursive-descent parser moves one shared index over the text: parse_value picks a
// routine by the first byte, and arrays and objects come back to it through parse_container.
// Failures travel up as Error values holding a kind, line and column, and the first one ends the
// parse. Integers that fit 64 bits stay exact, while other numbers become doubles. The parse entry
// point turns an Error into readable text, parse_detailed hands it out as it is, and quoted goes
// the other way, writing a string as a JSON literal.
template <typename T>
using Result = std::expected<T, Error>;
using Failure = std::unexpected<Error>;

// --- digits and number texts ---

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the digit's value from 0 to 15, or -1 for any other byte; decode_hex_escape relies on
// the negative result to spot a bad digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The pieces of a number's text: its digits before and after the point and its decimal exponent.
struct NumberText {
    bool negative = false;
    std::string_view integer;
    std::string_view fraction;
    std::int64_t exponent = 0;
    // Cleared by a fraction or an exponent, so 1.0 and 1e2 are stored as doubles even though their
    // values are whole.
    bool is_integer = true;
};

// A number with an integer part and no fraction or exponent, exact when it fits 64 bits.
std::optional<Value> exact_integer(const NumberText& number) {
    std::uint64_t magnitude = 0;
    const auto* end = number.integer.data() + number.integer.size();
    // The text holds digits only, so the one possible failure is a magnitude beyond 64 bits. The
    // caller then falls back to a double.
    if (std::from_chars(number.integer.data(), end, magnitude).ec != std::errc{}) {
        return std::nullopt;
    }
    // Zero is stored unsigned whatever its sign, so that among parsed values the signed
    // alternative holds only negative numbers.
    if (!number.negative || magnitude == 0) {
        return Value(magnitude);
    }
    // The negative range reaches one further than the positive: -9223372036854775808 stays exact,
    // while -9223372036854775809 yields nullopt and ends up as a double.
    constexpr auto most_negative = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (magnitude > most_negative) {
        return std::nullopt;
    }
    // Unsigned subtraction wraps without undefined behaviour, and the cast then gives the negative
    // value. Negating a signed copy would overflow for a magnitude of 2^63.
    return Value(static_cast<std::int64_t>(0 - magnitude));
}

// The number as the nearest double; nullopt when it is beyond the range of double. Values too small
// for a double become zero.
std::optional<double> nearest_double(const NumberText& number) {
    std::string digits;
    // The 24 extra characters cover the 'e' and the longest 64-bit exponent with its sign.
    digits.reserve(number.integer.size() + number.fraction.size() + 24);
    digits.append(number.integer).append(number.fraction);
    // Dropping the point multiplies the digits by ten for each fraction digit, and the exponent
    // makes up for it: 12.34e5 becomes 1234e3, with a scale of 5 - 2 = 3.
    const auto scale = number.exponent - static_cast<std::int64_t>(number.fraction.size());
    digits += 'e';
    digits += std::to_string(scale);

    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports the same error for overflow and underflow and leaves value unchanged, so
    // the two have to be told apart here.
    if (ec == std::errc::result_out_of_range) {
        // Out of range one way or the other: the place of the first significant digit tells which.
        const auto first = digits.find_first_not_of('0');
        // This is the decimal exponent of the first significant digit. For 0.01e400 the digits are
        // 001, first is 2, and the place is 1 - 2 - 1 + 400 = 398, an overflow. For 1e-400 it is
        // -400, an underflow. The search always finds something, because the 'e' follows the
        // digits.
        const auto place = static_cast<std::int64_t>(number.integer.size()) -
                           static_cast<std::int64_t>(first) - 1 + number.exponent;
        if (place > 0) {
            return std::nullopt;
        }
        value = 0.0;
    }
    // The sign is applied last, since the digits were converted without it; a negative number that
    // underflows therefore becomes -0.0.
    return number.negative ? -value : value;
}

// --- the parser, its cursor and failures ---

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Accepts exactly one value with optional whitespace around it. Anything else after the value
    // is an error, so "1 2" fails at the 2.
    Result<Value> parse_document() {
        auto value = parse_value();
        if (!value) {
            return value;
        }
        if (skip_whitespace()) {
            return peek_error(ErrorKind::TrailingCharacters);
        }
        return value;
    }

private:
    // A view, not a copy: the text must stay alive while the parser runs. Strings in the finished
    // values are built separately and don't point into it.
    std::string_view text_;
    // Never exceeds text_.size(): bytes are discarded only after a peek has found one. The
    // subtraction in decode_hex_escape and the positions of errors depend on this.
    std::size_t index_ = 0;
    // One more than the limit because parse_container decrements before it tests for zero. With a
    // limit of 2 the counter starts at 3, and the third nested bracket brings it to 0 and fails.
    int remaining_depth_ = JSON_DEPTH_LIMIT + 1;

    std::optional<char> peek() const {
        if (index_ < text_.size()) {
            return text_[index_];
        }
        return std::nullopt;
    }
    // The null stands for the end of the text, which suits tests such as is_digit. It can't tell
    // the end from a real null byte, so code that must know uses peek.
    char peek_or_null() const { return peek().value_or('\0'); }
    void discard() { ++index_; }
    std::optional<char> next() {
        auto c = peek();
        if (c) {
            ++index_;
        }
        return c;
    }

    // A fault shown by the byte just taken (or the end of the text).
    Failure error(ErrorKind why) const { return failure_at(index_, why); }
    // A fault shown by the byte about to be taken (or the end of the text).
    Failure peek_error(ErrorKind why) const { return failure_at(std::min(text_.size(), index_ + 1), why); }

    // The position after the first `offset` bytes of the text.
    Failure failure_at(std::size_t offset, ErrorKind why) const {
        const auto before = text_.substr(0, offset);
        const auto last_newline = before.rfind('\n');
        // Without a newline before the offset, the line starts at 0. Otherwise it starts just
        // after the last newline, so an offset right behind a newline gives column 0 of the next
        // line.
        const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
        const auto line =
            1 + std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
        return Failure(Error{why, static_cast<std::size_t>(line), offset - line_start});
    }

    // Stops on the first other byte without taking it and returns it; nullopt means the text is
    // used up.
    std::optional<char> skip_whitespace() {
        while (auto c = peek()) {
            if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') {
                return c;
            }
            discard();
        }
        return std::nullopt;
    }

    // --- values and literals ---

    Result<Value> parse_value() {
        const auto c = skip_whitespace();
        if (!c) {
            return peek_error(ErrorKind::EofInValue);
        }
        switch (*c) {
        case 'n':
            return parse_literal("null", Value());
        case 't':
            return parse_literal("true", Value(true));
        case 'f':
            return parse_literal("false", Value(false));
        case '"': {
            // parse_string expects the opening quote to be gone already.
            discard();
            auto text = parse_string();
            if (!text) {
                return Failure(std::move(text.error()));
            }
            return Value(std::move(*text));
        }
        case '[':
            return parse_array();
        case '{':
            return parse_object();
        default:
            if (*c == '-' || is_digit(*c)) {
                return parse_number();
            }
            return peek_error(ErrorKind::ExpectedValue);
        }
    }

    // The caller has matched the first letter, so that byte is dropped and the rest compared one
    // by one. What follows the word isn't checked here: in "nullx" the x is rejected by whoever
    // reads next.
    Result<Value> parse_literal(std::string_view word, Value value) {
        discard();
        for (const char expected : word.substr(1)) {
            const auto c = next();
            if (!c) {
                return error(ErrorKind::EofInValue);
            }
            if (*c != expected) {
                return error(ErrorKind::ExpectedIdent);
            }
        }
        return value;
    }

    // --- numbers ---

    Result<Value> parse_number() {
        NumberText number;
        if (peek() == '-') {
            number.negative = true;
            discard();
        }
        const auto integer = scan_integer_part();
        // After a minus sign this also rejects a missing digit, so "-" and "-x" both fail here.
        if (!integer) {
            return Failure(integer.error());
        }
        number.integer = *integer;
        if (peek() == '.') {
            auto fraction = scan_fraction();
            if (!fraction) {
                return Failure(fraction.error());
            }
            number.fraction = *fraction;
            number.is_integer = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            number.is_integer = false;
            auto exponent = scan_exponent(number);
            if (!exponent) {
                return Failure(exponent.error());
            }
            // An empty optional means the result is zero however the digits read, so the
            // conversion is skipped and only the sign is kept.
            if (!*exponent) {
                return Value(number.negative ? -0.0 : 0.0);
            }
            number.exponent = **exponent;
        }
        if (number.is_integer) {
            // An integer too large for 64 bits isn't an error: it falls through and is rounded to
            // the nearest double.
            if (auto exact = exact_integer(number)) {
                return *exact;
            }
        }
        const auto value = nearest_double(number);
        if (!value) {
            return error(ErrorKind::NumberOutOfRange);
        }
        return Value(*value);
    }

    Result<std::string_view> scan_integer_part() {
        const auto start = index_;
        const auto first = next();
        if (!first) {
            return error(ErrorKind::EofInValue);
        }
        if (*first == '0') {
            // A leading zero must stand alone: 0 and 0.5 pass, 01 is refused at the second digit.
            if (is_digit(peek_or_null())) {
                return peek_error(ErrorKind::InvalidNumber);
            }
        } else if (is_digit(*first)) {
            while (is_digit(peek_or_null())) {
                discard();
            }
        } else {
            return error(ErrorKind::InvalidNumber);
        }
        return text_.substr(start, index_ - start);
    }

    Result<std::string_view> scan_fraction() {
        discard();
        const auto start = index_;
        while (is_digit(peek_or_null())) {
            discard();
        }
        // At least one digit must follow the point. "1." at the end of the text counts as cut
        // short, while "1.x" is an invalid number.
        if (index_ == start) {
            return peek_error(peek() ? ErrorKind::InvalidNumber : ErrorKind::EofInValue);
        }
        return text_.substr(start, index_ - start);
    }

    // The exponent's value; nullopt when it overflows towards zero, which makes the number zero.
    Result<std::optional<std::int64_t>> scan_exponent(const NumberText& number) {
        discard();
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            discard();
        }
        // A digit is required after the optional sign, so "1e" and "1e+" fail as ending too early.
        const auto first = next();
        if (!first) {
            return error(ErrorKind::EofInValue);
        }
        if (!is_digit(*first)) {
            return error(ErrorKind::InvalidNumber);
        }
        std::int64_t exponent = *first - '0';
        // Testing against the 32-bit maximum after each digit keeps the 64-bit arithmetic from
        // overflowing, as no step exceeds 2147483647 * 10 + 9. The exponent 2147483647 is accepted
        // and 2147483648 goes to exponent_overflow.
        constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
        while (is_digit(peek_or_null())) {
            const char digit = peek_or_null();
            discard();
            exponent = exponent * 10 + (digit - '0');
            if (exponent > limit) {
                return exponent_overflow(number, negative);
            }
        }
        return negative ? -exponent : exponent;
    }

    // A huge positive exponent is out of range unless all the digits are zero: 1e9999999999 fails,
    // while 0e9999999999 and 1e-9999999999 are both zero.
    Result<std::optional<std::int64_t>> exponent_overflow(const NumberText& number, bool negative_exponent) {
        const auto zero = [](std::string_view digits) {
            return digits.find_first_not_of('0') == digits.npos;
        };
        if (!negative_exponent && !(zero(number.integer) && zero(number.fraction))) {
            return error(ErrorKind::NumberOutOfRange);
        }
        // The remaining exponent digits still belong to this number and must be taken, or the next
        // reader would meet them as stray characters.
        while (is_digit(peek_or_null())) {
            discard();
        }
        return std::nullopt;
    }

    // --- strings and escapes ---

    // The rest of a string whose opening quote has been taken.
    Result<std::string> parse_string() {
        std::string out;
        auto start = index_;
        for (;;) {
            // Plain bytes are passed over in one run and appended together; only a quote, a
            // backslash or a control byte interrupts it.
            while (index_ < text_.size() && !ends_plain_run(text_[index_])) {
                ++index_;
            }
            if (index_ == text_.size()) {
                return error(ErrorKind::EofInString);
            }
            out.append(text_.substr(start, index_ - start));
            const char c = text_[index_++];
            if (c == '"') {
                // Checked once over the whole string, when the closing quote has been taken, so
                // the error position is just after that quote and not at the faulty byte.
                if (!is_valid_utf8(out)) {
                    return error(ErrorKind::InvalidCodePoint);
                }
                return out;
            }
            if (c != '\\') {
                return error(ErrorKind::ControlCharacter);
            }
            if (auto escaped = parse_escape(out); !escaped) {
                return Failure(std::move(escaped.error()));
            }
            // The next plain run begins after the escape, whose decoded form is already in out.
            start = index_;
        }
    }

    static bool ends_plain_run(char c) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
        // UTF-8 text would be taken for control characters.
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    }

    Result<void> parse_escape(std::string& out) {
        const auto c = next();
        if (!c) {
            return error(ErrorKind::EofInString);
        }
        if (*c == 'u') {
            return parse_unicode_escape(out);
        }
        // The two strings run in parallel: the index of the letter in the first is the index of
        // its meaning in the second, so they must be changed together. For 'n' that is index 5, a
        // newline.
        constexpr std::string_view escapes = "\"\\/bfnrt";
        constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
        const auto found = escapes.find(*c);
        if (found == std::string_view::npos) {
            return error(ErrorKind::InvalidEscape);
        }
        out += meanings[found];
        return {};
    }

    // \uXXXX after its "\u", with a second escape for the trailing half of a surrogate pair.
    Result<void> parse_unicode_escape(std::string& out) {
        const auto first = decode_hex_escape();
        if (!first) {
            return Failure(first.error());
        }
        // A trailing surrogate can't come first. Values outside the surrogate range are complete
        // characters and are written at once.
        if (*first >= 0xDC00 && *first <= 0xDFFF) {
            return error(ErrorKind::LoneSurrogate);
        }
        if (*first < 0xD800 || *first > 0xDBFF) {
            append_utf8(out, *first);
            return {};
        }
        for (const char expected : {'\\', 'u'}) {
            const auto c = peek();
            if (!c) {
                return error(ErrorKind::EofInString);
            }
            discard();
            if (*c != expected) {
                return error(ErrorKind::HexEscapeCut);
            }
        }
        const auto second = decode_hex_escape();
        if (!second) {
            return Failure(second.error());
        }
        if (*second < 0xDC00 || *second > 0xDFFF) {
            return error(ErrorKind::LoneSurrogate);
        }
        append_utf8(out, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
        return {};
    }

    Result<std::uint32_t> decode_hex_escape() {
        if (text_.size() - index_ < 4) {
            // Moving to the end makes the error point at the end of the text, where the missing
            // digits should have been.
            index_ = text_.size();
            return error(ErrorKind::EofInString);
        }
        int value = 0;
        bool valid = true;
        for (const char c : text_.substr(index_, 4)) {
            const int digit = hex_digit(c);
            // A bad digit adds -1 to value, which does no harm because value is dropped when valid
            // is false. All four bytes are taken first, so the error position is after the whole
            // group.
            valid = valid && digit >= 0;
            value = value * 16 + digit;
        }
        index_ += 4;
        if (!valid) {
            return error(ErrorKind::InvalidEscape);
        }
        return static_cast<std::uint32_t>(value);
    }

    // --- arrays and objects ---

    Result<Value> parse_array() {
        Array items;
        auto parsed =
            parse_container(']', ErrorKind::EofInList, ErrorKind::ExpectedListCommaOrEnd, [&](char) {
                auto item = parse_value();
                if (!item) {
                    return Result<void>(Failure(std::move(item.error())));
                }
                items.push_back(std::move(*item));
                return Result<void>();
            });
        if (!parsed) {
            return Failure(std::move(parsed.error()));
        }
        return Value(std::move(items));
    }

    Result<Value> parse_object() {
        Object members;
        // Maps each name to its index in members, so that spotting a repeated name needs no search
        // through the members read so far.
        std::unordered_map<std::string, std::size_t> places;
        auto parsed = parse_container(
            '}', ErrorKind::EofInObject, ErrorKind::ExpectedObjectCommaOrEnd, [&](char start) {
                auto member = parse_member(start);
                if (!member) {
                    return Result<void>(Failure(std::move(member.error())));
                }
                // The name is copied into the map as the key, which leaves member whole for the
                // move below.
                const auto [place, added] = places.try_emplace(member->name, members.size());
                if (added) {
                    members.push_back(std::move(*member));
                } else {
                    // On a repeated name the last value wins but the first position stays:
                    // {"a":1,"b":2,"a":3} gives a = 3, then b = 2.
                    members[place->second].value = std::move(member->value);
                }
                return Result<void>();
            });
        if (!parsed) {
            return Failure(std::move(parsed.error()));
        }
        return Value(std::move(members));
    }

    // The items of an array or the members of an object, from the opening bracket to the closing one;
    // parse_item reads one item, given its first byte.
    template <typename ParseItem>
    Result<void> parse_container(char close, ErrorKind eof_reason, ErrorKind comma_reason,
                                 ParseItem parse_item) {
        // Bounds the recursion, and so the stack used by deeply nested input. The matching
        // increment is only on the success path, because a failure ends the whole parse.
        if (--remaining_depth_ == 0) {
            return peek_error(ErrorKind::RecursionLimit);
        }
        discard();
        for (bool first = true;; first = false) {
            auto c = skip_whitespace();
            if (!c) {
                return peek_error(eof_reason);
            }
            // Reached before the comma test, so an empty container closes at once, and so does one
            // whose last item has just been read.
            if (*c == close) {
                break;
            }
            if (!first) {
                if (*c != ',') {
                    return peek_error(comma_reason);
                }
                discard();
                // After a comma an item is required, so the end of the text and a closing bracket
                // each get an error of their own here: "[1,]" is a trailing comma.
                c = skip_whitespace();
                if (!c) {
                    return peek_error(ErrorKind::EofInValue);
                }
                if (*c == close) {
                    return peek_error(ErrorKind::TrailingComma);
                }
            }
            // The item's first byte is passed on but not yet taken; parse_item has to consume the
            // item in full, itself included.
            if (auto item = parse_item(*c); !item) {
                return item;
            }
        }
        discard();
        ++remaining_depth_;
        return {};
    }

    // One "name": value pair, start being the byte where its name should begin.
    Result<Member> parse_member(char start) {
        if (start != '"') {
            return peek_error(ErrorKind::KeyNotString);
        }
        discard();
        auto name = parse_string();
        if (!name) {
            return Failure(std::move(name.error()));
        }
        const auto colon = skip_whitespace();
        if (!colon) {
            return peek_error(ErrorKind::EofInObject);
        }
        if (*colon != ':') {
            return peek_error(ErrorKind::ExpectedColon);
        }
        discard();
        auto value = parse_value();
        if (!value) {
            return Failure(std::move(value.error()));
        }
        return Member{std::move(*name), std::move(*value)};
    }
};

} // namespace

// --- value accessors ---

Value::Value() = default;
// Takes over whichever alternative the storage holds; the parser builds its values through this.
Value::Value(Storage storage) : storage_(std::move(storage)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

// True only for the boolean true: false, null, numbers and strings all give false, with no
// conversion.
bool Value::is_true() const {
    const auto* flag = std::get_if<bool>(&storage_);
    return flag != nullptr && *flag;
}

std::optional<bool> Value::as_bool() const {
    if (const auto* flag = std::get_if<bool>(&storage_)) {
        return *flag;
    }
    return std::nullopt;
}

// Parsed non-negative integers are held unsigned, so both integer alternatives are tried. One
// above 9223372036854775807 gives nullopt, and doubles aren't converted, so 1.0 does too.
std::optional<std::int64_t> Value::as_i64() const {
    if (const auto* negative = std::get_if<std::int64_t>(&storage_)) {
        return *negative;
    }
    const auto* positive = std::get_if<std::uint64_t>(&storage_);
    if (positive != nullptr &&
        *positive <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(*positive);
    }
    return std::nullopt;
}

// Only the unsigned alternative qualifies; a negative integer or a double gives nullopt.
std::optional<std::uint64_t> Value::as_u64() const {
    if (const auto* positive = std::get_if<std::uint64_t>(&storage_)) {
        return *positive;
    }
    return std::nullopt;
}

// Accepts every kind of number. Integers beyond 2^53 in magnitude may be rounded, as a double
// can't hold them all exactly.
std::optional<double> Value::as_f64() const {
    if (const auto* real = std::get_if<double>(&storage_)) {
        return *real;
    }
    if (const auto* negative = std::get_if<std::int64_t>(&storage_)) {
        return static_cast<double>(*negative);
    }
    if (const auto* positive = std::get_if<std::uint64_t>(&storage_)) {
        return static_cast<double>(*positive);
    }
    return std::nullopt;
}

// A missing name, or a value that isn't an object, gives a shared null value, so calls can be
// chained without checks between them. A missing member thus looks the same as one that is null.
// The search is linear, and a reference to a found member lasts only as long as that member.
const Value& Value::get(std::string_view name) const {
    static const Value null_value;
    const auto* members = as_object();
    if (members == nullptr) {
        return null_value;
    }
    const auto found = std::find_if(members->begin(), members->end(),
                                    [name](const Member& member) { return member.name == name; });
    return found == members->end() ? null_value : found->value;
}

// --- parsing entry points ---

std::string to_string(const Error& error) {
    return fill_text(AT_POSITION,
                     {to_string(error.kind), std::to_string(error.line), std::to_string(error.column)});
}

std::expected<Value, std::string> parse(std::string_view text) {
    auto value = parse_detailed(text);
    if (!value) {
        return std::unexpected(to_string(value.error()));
    }
    return std::move(*value);
}

std::expected<Value, Error> parse_detailed(std::string_view text) {
    return Parser(text).parse_document();
}

// Escapes only what JSON requires: quotes, backslashes and bytes below 0x20. Other bytes are
// copied unchanged, without a UTF-8 check.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            constexpr std::string_view HEX = "0123456789abcdef";
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace zento::json
