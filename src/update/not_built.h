#pragma once
// Failure text of a step whose code has not landed yet.

#include <string>
#include <string_view>

namespace zento {
inline std::string not_built(std::string_view step) {
    return std::string(step) + ": not built yet";
}
} // namespace zento
