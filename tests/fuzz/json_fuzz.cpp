// Feeds arbitrary bytes to the JSON reader: it must never crash, and every failure must read
// "{the reason of its kind} at line {line} column {column}" with a position inside the input.

#include "common/utf8.h"
#include "formats/json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(text.size()), text.data());
    std::abort();
}

// The failure must be the reason of its kind at a position inside the input, in the reader's words.
void check_failure(std::string_view input, const zento::json::Error& error, std::string_view message) {
    const std::string expected = std::string(zento::json::to_string(error.kind)) + " at line " +
                                 std::to_string(error.line) + " column " + std::to_string(error.column);
    if (message != expected) {
        fail("message differs from the kind and position", message);
    }
    const auto lines = static_cast<std::size_t>(1 + std::count(input.begin(), input.end(), '\n'));
    if (error.line < 1 || error.line > lines || error.column > input.size()) {
        fail("position outside the input", message);
    }
}

void check(std::string_view input) {
    const auto result = zento::json::parse(input);
    const auto detailed = zento::json::parse_detailed(input);
    if (result.has_value() != detailed.has_value()) {
        fail("parse and parse_detailed disagree", input);
    }
    if (!result) {
        check_failure(input, detailed.error(), result.error());
    } else if (result->is_true() && input.find("true") == std::string_view::npos) {
        fail("true without a literal", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(std::string_view(reinterpret_cast<const char*>(data), size));
    check(zento::lossy_utf8({data, size}));
    return 0;
}
