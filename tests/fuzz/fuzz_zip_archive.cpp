// Opens the input as a ZIP archive and reads every entry that opens.

#include "formats/zip_archive.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Bounds the work of one input: a few bytes may declare gigabytes.
constexpr std::size_t OUTPUT_LIMIT = 8 * 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto archive = zento::zip::Archive::open({data, size});
    if (!archive) {
        return 0;
    }
    std::array<std::uint8_t, 8192> buffer{};
    std::size_t produced = 0;
    for (std::size_t i = 0; i < archive->size() && produced < OUTPUT_LIMIT; ++i) {
        auto reader = archive->open_entry(i);
        while (reader && produced < OUTPUT_LIMIT) {
            const auto count = reader->read(buffer);
            if (!count || *count == 0) {
                break;
            }
            produced += *count;
        }
    }
    return 0;
}
