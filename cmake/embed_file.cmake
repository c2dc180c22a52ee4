# Script mode: writes OUTPUT, a C++ source holding the bytes of each of INPUTS as the span of the same place
# in SYMBOLS (both separated by "|") in NAMESPACE.
string(REPLACE "|" ";" inputs "${INPUTS}")
string(REPLACE "|" ";" symbols "${SYMBOLS}")
set(definitions "")
foreach(input symbol IN ZIP_LISTS inputs symbols)
    file(READ "${input}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
    if(size EQUAL 0)
        set(bytes "0x00")
    endif()
    string(APPEND definitions "
// ${input}
namespace {
const unsigned char ${symbol}_data[] = {
${bytes}
};
} // namespace
extern const std::span<const unsigned char> ${symbol};
const std::span<const unsigned char> ${symbol}{${symbol}_data, ${size}};
")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated; do not edit.
#include <cstddef>
#include <span>

namespace ${NAMESPACE} {
${definitions}
} // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
