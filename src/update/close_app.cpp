#include "update/close_app.h"

#include "update/not_built.h"

namespace zento {
std::vector<AppProcess> find_application_processes(const std::optional<std::filesystem::path>&) {
    return {};
}
std::expected<void, std::string> close_running_application(const StatusSender&,
                                                           const std::optional<std::filesystem::path>&) {
    return std::unexpected(not_built("close_running_application"));
}
} // namespace zento
