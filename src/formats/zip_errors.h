#pragma once
// The three forms in which the ZIP archive reader describes a failure.

#include "common/text.h"
#include "constants.h"

#include <string>
#include <string_view>

namespace zento::zip {

inline std::string invalid_archive(std::string_view detail) {
    return fill_text(zip_text::INVALID, {detail});
}
inline std::string unsupported_archive(std::string_view detail) {
    return fill_text(zip_text::UNSUPPORTED, {detail});
}
inline std::string io_error(std::string_view detail) {
    return fill_text(zip_text::IO_ERROR, {detail});
}

} // namespace zento::zip
