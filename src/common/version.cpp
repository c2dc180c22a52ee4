#include "common/version.h"

#include "zento_version.h" // generated at every build by cmake/source_commit.cmake

namespace zento {

std::string version_line(std::string_view program) {
    return std::string(program) + " " + ZENTO_PRODUCT_VERSION;
}

} // namespace zento
