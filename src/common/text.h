#pragma once
// Texts with their parts filled in: the "{}" placeholders of a pattern, numbers in fixed notation.

#include <initializer_list>
#include <string>
#include <string_view>

namespace zento {

// Replaces each "{}" of pattern, left to right, by the next value; surplus placeholders stay empty.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values);

// value with exactly `digits` digits after the decimal point, rounded to nearest ("%.*f").
std::string fixed_decimal(double value, int digits);

} // namespace zento
