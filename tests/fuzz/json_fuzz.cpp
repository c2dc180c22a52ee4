// Feeds arbitrary bytes to the JSON reader: it must never crash, and every failure must read
// "{one of the known reasons} at line {line} column {column}" with a position inside the input.

#include "common/utf8.h"
#include "constants.h"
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

// Reads the decimal number at the start of text; -1 when there is none.
long long leading_number(std::string_view text, std::size_t& used) {
    used = 0;
    long long value = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9' && used < 18) {
        value = value * 10 + (text[used] - '0');
        ++used;
    }
    return used == 0 ? -1 : value;
}

void check_failure(std::string_view input, std::string_view message) {
    const auto known = std::find_if(zento::json_error::ALL_REASONS.begin(),
                                    zento::json_error::ALL_REASONS.end(), [message](std::string_view reason) {
                                        return message.starts_with(reason) &&
                                               message.substr(reason.size()).starts_with(" at line ");
                                    });
    if (known == zento::json_error::ALL_REASONS.end()) {
        fail("unknown reason", message);
    }
    std::string_view rest = message.substr(known->size() + std::string_view(" at line ").size());
    std::size_t used = 0;
    const long long line = leading_number(rest, used);
    rest.remove_prefix(used);
    if (!rest.starts_with(" column ")) {
        fail("no column", message);
    }
    rest.remove_prefix(std::string_view(" column ").size());
    const long long column = leading_number(rest, used);
    if (used != rest.size()) {
        fail("text after the column", message);
    }
    const auto lines = 1 + std::count(input.begin(), input.end(), '\n');
    if (line < 1 || line > lines || column < 0 || column > static_cast<long long>(input.size())) {
        fail("position outside the input", message);
    }
}

void check(std::string_view input) {
    const auto result = zento::json::parse(input);
    if (!result) {
        check_failure(input, result.error());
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
