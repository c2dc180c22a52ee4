#include "update/extract.h"

#include "update/not_built.h"

namespace zento {
std::expected<void, std::string> extract_package(const StatusSender&, std::span<const std::uint8_t>,
                                                 const std::filesystem::path&) {
    return std::unexpected(not_built("extract_package"));
}
} // namespace zento
