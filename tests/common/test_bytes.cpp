/*
 * Builds test inputs from fixed rules and reports a failed replacement to the running test.
 */
#include "common/test_bytes.h"

#include <gtest/gtest.h>

namespace zento::test {

std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of this kind of generator repeat in short
        // cycles.
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    const std::size_t at = out.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no \"" << from << "\" to replace in \"" << text << "\"";
        return out;
    }
    return out.replace(at, from.size(), to);
}

} // namespace zento::test
