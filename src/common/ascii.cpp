/*
 * Folds text byte by byte with ascii_lower, into a new string or pair by pair inside a comparison
 * that copies nothing.
 */
#include "common/ascii.h"

#include <algorithm>

namespace zento {

std::string ascii_lowered(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), ascii_lower);
    return lowered;
}

bool equal_ascii_folded(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

} // namespace zento
