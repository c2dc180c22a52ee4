#include "update/launch.h"

#include "update/not_built.h"

namespace zento {
std::expected<void, std::string> launch_application(const StatusSender&, const std::filesystem::path&,
                                                    std::string_view) {
    return std::unexpected(not_built("launch_application"));
}
} // namespace zento
