#pragma once
// A strict reader of whole JSON texts into a generic value.

#include "formats/json_errors.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zento::json {

// How deep arrays and objects may nest.
inline constexpr int JSON_DEPTH_LIMIT = 127;

class Value;
struct Member;
using Array = std::vector<Value>;
// Members in document order, names unique (of repeated names the last value wins, at the first place).
using Object = std::vector<Member>;

class Value {
public:
    // Integers that fit are kept exact: non-negative ones as uint64_t, negative ones as int64_t;
    // every other number is a double.
    using Storage =
        std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

    // Defined where Member is complete.
    Value();
    explicit Value(Storage storage);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    // Only the literal true.
    bool is_true() const;
    std::optional<bool> as_bool() const;
    // The integer when this is an integer that fits the type.
    std::optional<std::int64_t> as_i64() const;
    std::optional<std::uint64_t> as_u64() const;
    // Any number, integers converted.
    std::optional<double> as_f64() const;
    // nullptr when the value is of another type.
    const std::string* as_string() const { return std::get_if<std::string>(&storage_); }
    const Array* as_array() const { return std::get_if<Array>(&storage_); }
    const Object* as_object() const { return std::get_if<Object>(&storage_); }

    // The member called name; null when there is none or this is not an object.
    const Value& get(std::string_view name) const;

private:
    Storage storage_;
};

struct Member {
    std::string name;
    Value value;
};

// Parses text, which must hold exactly one JSON value with optional whitespace (space, tab, LF, CR)
// around it; arrays and objects nest at most JSON_DEPTH_LIMIT deep. A failure is
// "{reason} at line {line} column {column}": lines count from 1 and only LF ends one; the column
// counts bytes of the line up to and including the byte where the fault shows (0 at the very
// start of a line, as for an end of text right after a newline). A string that is not UTF-8 fails as
// "invalid unicode code point" at its closing quote; lossy_utf8 (utf8.h) makes outside bytes safe first.
std::expected<Value, std::string> parse(std::string_view text);

// parse with a failure as its reason and place rather than in words.
std::expected<Value, Error> parse_detailed(std::string_view text);

// text as a JSON string: quoted, '"' and '\\' escaped, control characters as \u00XX; other bytes as they are.
std::string quoted(std::string_view text);

} // namespace zento::json
