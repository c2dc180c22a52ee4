// Index of this file:
//   - helpers
//   - parse errors and their positions
//   - nesting depth
//   - accepted documents and values

#include "formats/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>

namespace zento::json {
namespace {

// --- helpers ---

std::string nested(std::string_view open, std::string_view close, int depth) {
    // Nothing is put between the openers and the closers: depth 2 of {"a": gives {"a":{"a":}},
    // which has no innermost value. Callers either insert one at open.size() * depth or expect the
    // parser to stop before it gets there.
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// The text of a string value, or a marker that fails any comparison with a real text.
std::string text_of(const Value& value) {
    const std::string* text = value.as_string();
    return text != nullptr ? *text : "<not a string>";
}

// The items of an array value; none when it is not an array.
std::size_t size_of(const std::expected<Value, std::string>& value) {
    // A failed parse, and a value that is no array, object or string, give 9999. The tests here
    // expect 0 or 2, so a failure cannot pass for an empty container. Objects count their members
    // and strings their bytes.
    if (!value) {
        return 9999;
    }
    if (const auto* items = value->as_array()) {
        return items->size();
    }
    if (const auto* members = value->as_object()) {
        return members->size();
    }
    return value->as_string() != nullptr ? value->as_string()->size() : 9999;
}

// --- parse errors and their positions ---

struct ErrorCase {
    std::string input;
    std::string expected;
};

// GoogleTest finds this overload by the argument's type when it prints a parameter. PrintToString
// quotes and escapes the input, so control characters stay readable in a failure.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.input);
}

// One test body serves all the error tables below. The parameter pairs an input with the whole
// message, so a change of the wording, the line or the column fails the case.
class ParseError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseError, GivesReasonLineAndColumn) {
    const auto result = parse(GetParam().input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EndOfText, ParseError,
    testing::Values(ErrorCase{"", "EOF while parsing a value at line 1 column 0"},
                    ErrorCase{"   ", "EOF while parsing a value at line 1 column 3"},
                    ErrorCase{"\n", "EOF while parsing a value at line 2 column 0"},
                    ErrorCase{"[", "EOF while parsing a list at line 1 column 1"},
                    ErrorCase{"[1", "EOF while parsing a list at line 1 column 2"},
                    ErrorCase{"[1,\n", "EOF while parsing a value at line 2 column 0"},
                    ErrorCase{"{", "EOF while parsing an object at line 1 column 1"},
                    ErrorCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
                    ErrorCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
                    ErrorCase{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
                    ErrorCase{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
                    ErrorCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
                    ErrorCase{"\"\\", "EOF while parsing a string at line 1 column 2"},
                    ErrorCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
                    ErrorCase{"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
                    ErrorCase{"\"\\uD800\\", "EOF while parsing a string at line 1 column 8"},
                    ErrorCase{"tru", "EOF while parsing a value at line 1 column 3"},
                    ErrorCase{"[fals", "EOF while parsing a value at line 1 column 5"},
                    ErrorCase{"-", "EOF while parsing a value at line 1 column 1"},
                    ErrorCase{"1.", "EOF while parsing a value at line 1 column 2"},
                    ErrorCase{"1e", "EOF while parsing a value at line 1 column 2"},
                    ErrorCase{"1e+", "EOF while parsing a value at line 1 column 3"}));

// The first byte chooses the literal, and a later mismatch is "expected ident" at the byte that
// differs: "nan" starts like null and fails at its "a", column 6 of "[1, nan]". A first byte that
// starts no value is "expected value" at that byte. A byte order mark, a form feed and a no-break
// space are not skipped as whitespace. The no-break space stands in a literal of its own, since
// \xA0 would otherwise take the following 1 as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Literals, ParseError,
    testing::Values(ErrorCase{"trUe", "expected ident at line 1 column 3"},
                    ErrorCase{"nulL", "expected ident at line 1 column 4"},
                    ErrorCase{"True", "expected value at line 1 column 1"},
                    ErrorCase{"[1, nan]", "expected ident at line 1 column 6"},
                    ErrorCase{"undefined", "expected value at line 1 column 1"},
                    ErrorCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
                    ErrorCase{"[1,\f2]", "expected value at line 1 column 4"},
                    ErrorCase{"\xC2\xA0"
                              "1",
                              "expected value at line 1 column 1"},
                    ErrorCase{"[,1]", "expected value at line 1 column 2"},
                    // The newline that breaks the literal is taken, so the fault is at the next line's start.
                    ErrorCase{"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"}));

// A malformed number is reported at the first byte that cannot continue it, so "01" fails at
// column 2. A number that is well formed but too large is reported at its last byte: in
// "[-1.5e308, -1e309]" the first number still fits a double and the second ends at column 17.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseError,
    testing::Values(ErrorCase{"01", "invalid number at line 1 column 2"},
                    ErrorCase{"-01", "invalid number at line 1 column 3"},
                    ErrorCase{"-a", "invalid number at line 1 column 2"},
                    ErrorCase{"1.a", "invalid number at line 1 column 3"},
                    ErrorCase{"[1.]", "invalid number at line 1 column 4"},
                    ErrorCase{"1.e5", "invalid number at line 1 column 3"},
                    ErrorCase{"1ex", "invalid number at line 1 column 3"},
                    ErrorCase{".5", "expected value at line 1 column 1"},
                    ErrorCase{"+1", "expected value at line 1 column 1"},
                    ErrorCase{"1e400", "number out of range at line 1 column 5"},
                    ErrorCase{"[-1.5e308, -1e309]", "number out of range at line 1 column 17"},
                    ErrorCase{"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
                    // The exponent overflows 32 bits at its tenth digit.
                    ErrorCase{"1e99999999999", "number out of range at line 1 column 12"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ParseError,
    testing::Values(
        ErrorCase{"\"\\q\"", "invalid escape at line 1 column 3"},
        ErrorCase{"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        ErrorCase{"\"a\tb\"",
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ErrorCase{std::string("\"a\0\"", 4),
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ErrorCase{"\"a\nb\"",
                  "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        ErrorCase{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        ErrorCase{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        ErrorCase{"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13"},
        ErrorCase{"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        ErrorCase{"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
        ErrorCase{"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        ErrorCase{"[\"\xFF\"]", "invalid unicode code point at line 1 column 4"},
        ErrorCase{"{\"\xC3\":1}", "invalid unicode code point at line 1 column 4"}));

// The column is that of the unexpected byte, after any whitespace before it: the 2 in "[1 2]" is
// at column 4. A comma right before a closing bracket has its own message, placed at the bracket
// and not at the comma, even when the two are on different lines.
INSTANTIATE_TEST_SUITE_P(
    Structure, ParseError,
    testing::Values(ErrorCase{"{a:1}", "key must be a string at line 1 column 2"},
                    ErrorCase{"{\"a\":1,b:2}", "key must be a string at line 1 column 8"},
                    ErrorCase{"{1:2}", "key must be a string at line 1 column 2"},
                    ErrorCase{"[1,]", "trailing comma at line 1 column 4"},
                    ErrorCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
                    ErrorCase{"[1,\r\n2,\r\n]", "trailing comma at line 3 column 1"},
                    ErrorCase{"[1] x", "trailing characters at line 1 column 5"},
                    ErrorCase{"1 2", "trailing characters at line 1 column 3"},
                    ErrorCase{"nullx", "trailing characters at line 1 column 5"},
                    ErrorCase{"{\"success\":true}{}", "trailing characters at line 1 column 17"},
                    ErrorCase{"\"\xC3\xBC\" 1", "trailing characters at line 1 column 6"},
                    ErrorCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
                    ErrorCase{"{\"a\",1}", "expected `:` at line 1 column 5"},
                    ErrorCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
                    ErrorCase{"[1}", "expected `,` or `]` at line 1 column 3"},
                    ErrorCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
                    ErrorCase{"{\"a\":1]", "expected `,` or `}` at line 1 column 7"}));

// Columns count bytes, tabs and multi-byte characters included; CR is an ordinary byte of its line.
INSTANTIATE_TEST_SUITE_P(
    Positions, ParseError,
    testing::Values(ErrorCase{"\t\t@", "expected value at line 1 column 3"},
                    ErrorCase{"[\"\xC3\xA9\", x]", "expected value at line 1 column 8"},
                    ErrorCase{"[\n\"\xE6\x97\xA5\xE6\x9C\xAC\" true]",
                              "expected `,` or `]` at line 2 column 10"},
                    ErrorCase{"{\r\n\t\"a\": 1,\r\n\t\"b\" 2\r\n}", "expected `:` at line 3 column 6"},
                    ErrorCase{"[1,\r\n", "EOF while parsing a value at line 2 column 0"},
                    ErrorCase{"\r", "EOF while parsing a value at line 1 column 1"},
                    ErrorCase{"[\n\n\n", "EOF while parsing a list at line 4 column 0"}));

// The opener of the 128th level is the one refused. With five bytes per {"a": that is 127 * 5 + 1
// = 636. In the mixed case the first [ is level 1 and the 64th pair opens level 128 with its
// brace, at 1 + 63 * 6 + 1 = 380. The missing innermost values do not matter, as the limit is met
// first, and 100000 levels fail at the same place as 128.
INSTANTIATE_TEST_SUITE_P(
    Depth, ParseError,
    testing::Values(ErrorCase{nested("[", "]", 128), "recursion limit exceeded at line 1 column 128"},
                    ErrorCase{nested("{\"a\":", "}", 128), "recursion limit exceeded at line 1 column 636"},
                    ErrorCase{"[" + nested("{\"k\":[", "]}", 64),
                              "recursion limit exceeded at line 1 column 380"},
                    ErrorCase{nested("[", "]", 100000), "recursion limit exceeded at line 1 column 128"}));

// --- nesting depth ---

// How deep arrays and objects nest along the first item of each.
int depth_of(const Value& value) {
    // An empty container counts as one level and a scalar as none, so [[]] and [[1]] both give 2.
    // Later items are not looked at.
    if (const auto* items = value.as_array()) {
        return 1 + (items->empty() ? 0 : depth_of(items->front()));
    }
    if (const auto* members = value.as_object()) {
        return 1 + (members->empty() ? 0 : depth_of(members->front().value));
    }
    return 0;
}

TEST(Parse, AcceptsNestingOf127Levels) {
    // Each text reaches exactly 127 levels, one below the refused depth. The second has 126
    // objects of five opening bytes with {} inserted after them, the third 63 pairs of six bytes,
    // which make 126 levels, with [1] inside.
    for (const auto& text : {nested("[", "]", 127), nested("{\"a\":", "}", 126).insert(5 * 126, "{}"),
                             nested("[{\"k\":", "}]", 63).insert(6 * 63, "[1]")}) {
        const auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_EQ(depth_of(*value), 127);
    }
    // Depth is the nesting at one place, not the count of containers.
    EXPECT_TRUE(parse("[" + std::string(200 * 3, ' ') + "]").has_value());
    // Each sibling reaches level 121 inside the outer array, yet together they open 36000 arrays.
    // A depth that was not lowered again at a closing bracket would pass the limit within the
    // second sibling. The final 1 is there because a comma before the closing bracket would be an
    // error.
    std::string siblings = "[";
    for (int i = 0; i < 300; ++i) {
        siblings += nested("[", "]", 120) + ",";
    }
    siblings += "1]";
    EXPECT_TRUE(parse(siblings).has_value());
}

// --- accepted documents and values ---

TEST(Parse, ReadsTheManifestShapes) {
    // Values of an unexpected type, repeated items and empty strings come through parsing
    // unchanged; choosing among them is left to the caller.
    const auto value = parse(R"( {"success": true, "version": {"exe_link": "https://h/p.zip",
        "exe_filename": 7, "files_to_delete": ["a.dll", 1, "", "a.dll"]}, "extra": null} )");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_TRUE(value->get("success").is_true());
    const Value& version = value->get("version");
    EXPECT_EQ(text_of(version.get("exe_link")), "https://h/p.zip");
    EXPECT_EQ(version.get("exe_filename").as_string(), nullptr);
    EXPECT_EQ(version.get("exe_filename").as_u64(), 7u);
    const Array* files = version.get("files_to_delete").as_array();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->size(), 4u);
    EXPECT_EQ(text_of((*files)[0]), "a.dll");
    EXPECT_EQ((*files)[1].as_string(), nullptr);
    EXPECT_EQ(text_of((*files)[2]), "");
    // Through get, a member that is null and one that is missing look the same. Asking a bool or
    // an array for a name also gives null, so a chain of get calls needs no check at each step.
    EXPECT_TRUE(value->get("extra").is_null());
    EXPECT_TRUE(value->get("missing").is_null());
    EXPECT_TRUE(value->get("success").get("x").is_null());
    EXPECT_TRUE(version.get("files_to_delete").get("0").is_null());
}

TEST(Parse, OnlyTheLiteralTrueIsTrue) {
    // There is no conversion to bool: the number 1, the text "true" and a container holding true
    // do not count.
    for (std::string_view text : {"false", "null", "\"true\"", "1", "[true]", "{\"a\":true}"}) {
        const auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_FALSE(value->is_true()) << text;
    }
    EXPECT_TRUE(parse("true")->is_true());
    EXPECT_EQ(parse("false")->as_bool(), false);
    EXPECT_EQ(parse("0")->as_bool(), std::nullopt);
}

TEST(Parse, KeepsMemberOrderAndTheLastOfRepeatedNames) {
    // A repeated name replaces the value in the place of its first occurrence: b keeps index 0 but
    // holds 3, and the object has three members, not four.
    const auto value = parse(R"({"b":1,"a":2,"b":3,"c":{}})");
    ASSERT_TRUE(value.has_value()) << value.error();
    const Object* members = value->as_object();
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].name, "b");
    EXPECT_EQ((*members)[0].value.as_u64(), 3u);
    EXPECT_EQ((*members)[1].name, "a");
    EXPECT_EQ((*members)[2].name, "c");
    EXPECT_EQ(value->get("b").as_u64(), 3u);
    EXPECT_NE(value->get("c").as_object(), nullptr);
}

TEST(Parse, DecodesEscapesAndSurrogatePairs) {
    // The raw string hands the backslashes to the parser untouched. The pair d83d de00 joins to
    // 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes in UTF-8. The expected text needs its
    // length of 22 because it contains a NUL.
    const auto value = parse(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u65E5\ud83d\ude00\u0000 é")");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(text_of(*value),
              std::string("\"\\/\b\f\n\r\tA\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\0 \xC3\xA9", 22));
    const auto name = parse(R"({"\u0061b": 1})");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->get("ab").as_u64(), 1u);
}

TEST(Parse, KeepsIntegersExactWhenTheyFit) {
    EXPECT_EQ(parse("0")->as_u64(), 0u);
    // Without a fraction or an exponent, minus zero is still readable as the unsigned integer 0.
    EXPECT_EQ(parse("-0")->as_u64(), 0u);
    EXPECT_EQ(parse("18446744073709551615")->as_u64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parse("18446744073709551615")->as_i64(), std::nullopt);
    EXPECT_EQ(parse("-9223372036854775808")->as_i64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse("9223372036854775807")->as_i64(), std::numeric_limits<std::int64_t>::max());

    // 2^64 is one more than the largest unsigned value, so it is kept as a double, which holds
    // this power of two exactly.
    const auto beyond = parse("18446744073709551616");
    EXPECT_EQ(beyond->as_u64(), std::nullopt);
    EXPECT_EQ(beyond->as_f64(), 18446744073709551616.0);
    // One below the smallest signed value rounds to -2^63 as a double. That would fit an int64
    // again, but as_i64 must not offer the rounded number as exact.
    const auto below = parse("-9223372036854775809");
    EXPECT_EQ(below->as_i64(), std::nullopt);
    EXPECT_EQ(below->as_f64(), -9223372036854775808.0);
    EXPECT_EQ(parse("1" + std::string(300, '0'))->as_f64(), 1e300);
}

TEST(Parse, ReadsFloats) {
    EXPECT_EQ(parse("1.5")->as_f64(), 1.5);
    // A fraction makes the number a float even when its value is whole.
    EXPECT_EQ(parse("1.0")->as_u64(), std::nullopt);
    EXPECT_EQ(parse("-2.5E-3")->as_f64(), -0.0025);
    EXPECT_EQ(parse("1e2")->as_f64(), 100.0);
    EXPECT_EQ(parse("12.34e+5")->as_f64(), 1234000.0);
    // Comparing with == is intended here and below: the conversion has to give the nearest double,
    // up to the largest finite one and down to the smallest subnormal.
    EXPECT_EQ(parse("0.1")->as_f64(), 0.1);
    EXPECT_EQ(parse("1.7976931348623157e308")->as_f64(), std::numeric_limits<double>::max());
    EXPECT_EQ(parse("4.9e-324")->as_f64(), std::numeric_limits<double>::denorm_min());
    // Too small a number becomes 0 and is no error, unlike one that is too large. Zero digits stay
    // 0 under an exponent that puts 1e99999999999 out of range.
    EXPECT_EQ(parse("1e-400")->as_f64(), 0.0);
    EXPECT_EQ(parse("0e99999999999")->as_f64(), 0.0);
    EXPECT_EQ(parse("1e-99999999999")->as_f64(), 0.0);
    // -0.0 == 0.0 holds, so only the sign bit can show that the minus was kept.
    const auto negative_zero = parse("-0.0");
    ASSERT_TRUE(negative_zero.has_value());
    EXPECT_TRUE(std::signbit(*negative_zero->as_f64()));
}

TEST(Parse, AllowsOnlyJsonWhitespaceAroundTheValue) {
    const auto value = parse(" \t\r\n[ 1 ,\t2\r\n]\n\n ");
    ASSERT_TRUE(value.has_value()) << value.error();
    // The size has to be asserted before back() is called, which is undefined on an empty array.
    ASSERT_EQ(size_of(value), 2u);
    EXPECT_EQ(value->as_array()->back().as_u64(), 2u);
    EXPECT_EQ(size_of(parse("[]")), 0u);
    EXPECT_EQ(size_of(parse("{ }")), 0u);
    EXPECT_EQ(size_of(parse("\"\"")), 0u);
}

} // namespace
} // namespace zento::json
