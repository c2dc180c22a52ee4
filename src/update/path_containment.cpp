#include "update/path_containment.h"

#include "platform/platform.h"

#include <vector>

namespace zento {

namespace {
bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool has_drive_letter(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') {
        return false;
    }
    const char letter = name[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

std::vector<std::string_view> split_components(std::string_view name) {
    std::vector<std::string_view> components;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            components.push_back(name.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return components;
}
} // namespace

std::optional<std::filesystem::path> relative_inside(std::string_view name) {
    if (name.empty() || is_separator(name.front())) {
        return std::nullopt;
    }
    std::vector<std::string_view> kept;
    for (std::string_view component : split_components(name)) {
        // A drive letter further in ("a/C:/x") would replace the whole path when joined on Windows.
        if (has_drive_letter(component)) {
            return std::nullopt;
        }
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (kept.empty()) {
                return std::nullopt;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    std::filesystem::path joined;
    for (std::string_view component : kept) {
        joined /= platform::path_from_utf8(component);
    }
    return joined;
}

std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& install_dir,
                                                    std::string_view name) {
    auto relative = relative_inside(name);
    if (!relative) {
        return std::nullopt;
    }
    return relative->empty() ? install_dir : install_dir / *relative;
}

} // namespace zento
