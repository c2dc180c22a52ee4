#include "update/path_containment.h"

#include "common/ascii.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>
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

// The device names; COM and LPT take a digit 1 to 9 or a superscript 1, 2 or 3 (UTF-8 encoded).
constexpr std::array<std::string_view, 6> DEVICE_NAMES = {"con", "prn", "aux", "nul", "conin$", "conout$"};
constexpr std::array<std::string_view, 2> NUMBERED_DEVICES = {"com", "lpt"};
constexpr std::array<std::string_view, 3> SUPERSCRIPT_DIGITS = {"\u00B9", "\u00B2", "\u00B3"};

bool is_device_number(std::string_view text) {
    return (text.size() == 1 && text[0] >= '1' && text[0] <= '9') ||
           std::ranges::find(SUPERSCRIPT_DIGITS, text) != SUPERSCRIPT_DIGITS.end();
}

// Compared once ASCII A to Z are folded.
bool is_device_name(std::string_view base) {
    const auto named = [base](std::string_view device) { return equal_ascii_folded(base, device); };
    const auto numbered = [base](std::string_view prefix) {
        // The size must exceed the prefix, so a bare "com" is no device; "com1" leaves "1" and
        // matches, while "com10" leaves "10", which is_device_number refuses.
        return base.size() > prefix.size() && equal_ascii_folded(base.substr(0, prefix.size()), prefix) &&
               is_device_number(base.substr(prefix.size()));
    };
    return std::ranges::any_of(DEVICE_NAMES, named) || std::ranges::any_of(NUMBERED_DEVICES, numbered);
}

std::vector<std::string_view> split_components(std::string_view name) {
    std::vector<std::string_view> components;
    std::size_t begin = 0;
    // i runs one past the end so that the last component is pushed too: "a//b" gives "a", "" and
    // "b".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            components.push_back(name.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return components;
}
} // namespace

// The device test looks at the part before the first dot without its trailing spaces, as Windows does.
bool windows_reserved_name(std::string_view component) {
    if (component.ends_with('.') || component.ends_with(' ') || component.contains(':')) {
        return true;
    }
    // Without a dot, find gives npos and substr takes the whole component; "nul .txt" gives "nul
    // ", then "nul".
    std::string_view base = component.substr(0, component.find('.'));
    while (base.ends_with(' ')) {
        base.remove_suffix(1);
    }
    return is_device_name(base);
}

bool names_directory(std::string_view name) {
    return !name.empty() && is_separator(name.back());
}

std::optional<std::filesystem::path> relative_inside(std::string_view name, NameRules rules) {
    // Refused before splitting, because the empty first component of "/a" would be dropped below
    // and leave "a".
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
            // In "a/../../b" the first ".." empties the list and the second one is refused here,
            // even though a later level follows.
            if (kept.empty()) {
                return std::nullopt;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    // Tested after normalising: "nul/../a" passes as "a", and "." or "..", which end in a dot, are
    // already gone.
    if (rules == NameRules::Windows && std::ranges::any_of(kept, windows_reserved_name)) {
        return std::nullopt;
    }
    std::filesystem::path joined;
    for (std::string_view component : kept) {
        joined /= platform::path_from_utf8(component);
    }
    return joined;
}

std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& install_dir,
                                                    std::string_view name, NameRules rules) {
    auto relative = relative_inside(name, rules);
    if (!relative) {
        return std::nullopt;
    }
    // Joining an empty path would add a trailing separator to install_dir.
    return relative->empty() ? install_dir : install_dir / *relative;
}

} // namespace zento
