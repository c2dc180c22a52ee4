#pragma once
// Texts with their parts filled in: the "{}" placeholders of a pattern, numbers in fixed notation, outside
// input made fit to be shown.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zento {

// Marks where a text was shortened: "…" (U+2026).
inline constexpr std::string_view ELLIPSIS = "\u2026";

// Replaces each "{}" of pattern, left to right, by the next value; surplus placeholders stay empty.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values);

// Outside input (a URL, a file name, a server's words) as a shown text embeds it: control characters (C0
// with tab and line breaks, DEL, C1) and ill-formed UTF-8 become U+FFFD, and input of more than
// SHOWN_INPUT_LIMIT code points keeps its start and its end around "…", SHOWN_INPUT_LIMIT in all.
inline constexpr std::size_t SHOWN_INPUT_LIMIT = 2000;
std::string shown_input(std::string_view input);

// value with exactly `digits` digits after the decimal point, rounded to nearest ("%.*f").
std::string fixed_decimal(double value, int digits);

} // namespace zento
