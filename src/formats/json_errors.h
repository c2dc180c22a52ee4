/*
 * Gives the JSON reader its terms for failure: a reason, the fixed wording of that reason, and a
 * record that joins it to a line and column. The reader fills the record where it stops; callers
 * can compare it, branch on its reason or turn it into a sentence through AT_POSITION.
 */
#pragma once
// Why the JSON reader refuses a text, and where.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zento::json {

// The reason of a refusal, named by to_string.
enum class ErrorKind {
    EofInList,
    EofInObject,
    EofInString,
    EofInValue,
    ExpectedIdent,
    ExpectedValue,
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    InvalidCodePoint,
    ControlCharacter,
    KeyNotString,
    LoneSurrogate,
    TrailingComma,
    TrailingCharacters,
    HexEscapeCut,
    RecursionLimit,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
};

// The views refer to string literals, so they stay valid for the whole run. The switch has no
// default, which lets compilers warn about an enumerator without a case.
constexpr std::string_view to_string(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::EofInList:
        return "EOF while parsing a list";
    case ErrorKind::EofInObject:
        return "EOF while parsing an object";
    case ErrorKind::EofInString:
        return "EOF while parsing a string";
    case ErrorKind::EofInValue:
        return "EOF while parsing a value";
    case ErrorKind::ExpectedIdent:
        return "expected ident";
    case ErrorKind::ExpectedValue:
        return "expected value";
    case ErrorKind::InvalidEscape:
        return "invalid escape";
    case ErrorKind::InvalidNumber:
        return "invalid number";
    case ErrorKind::NumberOutOfRange:
        return "number out of range";
    case ErrorKind::InvalidCodePoint:
        return "invalid unicode code point";
    case ErrorKind::ControlCharacter:
        return "control character (\\u0000-\\u001F) found while parsing a string";
    case ErrorKind::KeyNotString:
        return "key must be a string";
    case ErrorKind::LoneSurrogate:
        return "lone leading surrogate in hex escape";
    case ErrorKind::TrailingComma:
        return "trailing comma";
    case ErrorKind::TrailingCharacters:
        return "trailing characters";
    case ErrorKind::HexEscapeCut:
        return "unexpected end of hex escape";
    case ErrorKind::RecursionLimit:
        return "recursion limit exceeded";
    case ErrorKind::ExpectedColon:
        return "expected `:`";
    case ErrorKind::ExpectedListCommaOrEnd:
        return "expected `,` or `]`";
    case ErrorKind::ExpectedObjectCommaOrEnd:
        return "expected `,` or `}`";
    }
    // Reaching this is undefined behaviour, so a new ErrorKind needs its own case above.
    std::unreachable();
}

// A refusal: its reason and the place where the fault shows (see parse in json.h).
struct Error {
    ErrorKind kind;
    std::size_t line;
    std::size_t column;
    // Two errors are equal when reason, line and column all match.
    bool operator==(const Error&) const = default;
};

// An Error in words: its reason, line and column.
inline constexpr std::string_view AT_POSITION = "{} at line {} column {}";
std::string to_string(const Error& error);

} // namespace zento::json
