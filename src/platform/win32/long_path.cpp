#include "platform/detail/win32/long_path.h"

#include <vector>

namespace zento::platform::win32 {

namespace {
constexpr std::wstring_view EXTENDED_PREFIX = L"\\\\?\\";
constexpr std::wstring_view EXTENDED_UNC_PREFIX = L"\\\\?\\UNC\\";
constexpr std::wstring_view DEVICE_PREFIX = L"\\\\.\\";
constexpr std::size_t MAX_PATH_LENGTH = 260; // MAX_PATH, the terminating NUL included

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool has_drive(std::wstring_view path) {
    return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':';
}

bool same_drive(wchar_t a, wchar_t b) {
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    return upper(a) == upper(b);
}

// An absolute path split into its prefixed root ("\\?\C:\" or "\\?\UNC\server\share\") and the levels
// below it, "." and ".." still in; a path without a root gets an empty one.
struct Parsed {
    std::wstring root;
    std::vector<std::wstring_view> levels;
};

void split_levels(std::wstring_view text, std::vector<std::wstring_view>& levels) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_separator(text[i])) {
            levels.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
}

bool is_unc(std::wstring_view path) {
    return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

bool is_drive_absolute(std::wstring_view path) {
    return has_drive(path) && path.size() >= 3 && is_separator(path[2]);
}

// "\\server\share\rest": the server and the share make the root.
Parsed parse_unc(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    split_levels(path.substr(2), parts);
    Parsed parsed{std::wstring(EXTENDED_UNC_PREFIX), {}};
    std::size_t named = 0;
    for (const std::wstring_view part : parts) {
        if (named == 2) {
            parsed.levels.push_back(part);
        } else if (!part.empty()) {
            parsed.root.append(part).push_back(L'\\');
            ++named;
        }
    }
    return parsed;
}

Parsed parse(std::wstring_view path) {
    if (is_unc(path)) {
        return parse_unc(path);
    }
    Parsed parsed;
    if (is_drive_absolute(path)) {
        parsed.root = std::wstring(EXTENDED_PREFIX).append(path.substr(0, 2)).append(L"\\");
        path.remove_prefix(3);
    }
    split_levels(path, parsed.levels);
    return parsed;
}

// path as an absolute path, still as text: relative ones joined to current (an absolute path without
// prefix), "\x" to current's root, "D:x" to current when it is on drive D, else to D's root.
std::wstring absolute_text(std::wstring_view path, const std::wstring& current) {
    if (is_unc(path) || is_drive_absolute(path)) {
        return std::wstring(path);
    }
    if (!path.empty() && is_separator(path[0])) {
        return without_extended_prefix(parse(current).root).append(path.substr(1));
    }
    if (has_drive(path)) {
        const bool on_current_drive = has_drive(current) && same_drive(path[0], current[0]);
        const std::wstring base = on_current_drive ? current : std::wstring(path.substr(0, 2));
        return base + L"\\" + std::wstring(path.substr(2));
    }
    return current + L"\\" + std::wstring(path);
}

// The levels with "." and empty ones dropped and each ".." taking back the one before it.
std::vector<std::wstring_view> normalised(const std::vector<std::wstring_view>& levels) {
    std::vector<std::wstring_view> kept;
    for (const std::wstring_view level : levels) {
        if (level == L"..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
        } else if (!level.empty() && level != L".") {
            kept.push_back(level);
        }
    }
    return kept;
}

std::wstring joined(std::wstring root, const std::vector<std::wstring_view>& levels) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) {
            root.push_back(L'\\');
        }
        root.append(levels[i]);
    }
    return root;
}
} // namespace

std::wstring extended_length_path(std::wstring_view path, std::wstring_view current_dir) {
    if (path.starts_with(EXTENDED_PREFIX) || path.starts_with(DEVICE_PREFIX)) {
        return std::wstring(path);
    }
    const std::wstring absolute = absolute_text(path, without_extended_prefix(current_dir));
    const Parsed parsed = parse(absolute);
    return joined(parsed.root, normalised(parsed.levels));
}

std::wstring without_extended_prefix(std::wstring_view path) {
    if (path.starts_with(EXTENDED_UNC_PREFIX)) {
        return L"\\\\" + std::wstring(path.substr(EXTENDED_UNC_PREFIX.size()));
    }
    if (path.starts_with(EXTENDED_PREFIX) && has_drive(path.substr(EXTENDED_PREFIX.size()))) {
        return std::wstring(path.substr(EXTENDED_PREFIX.size()));
    }
    return std::wstring(path);
}

bool fits_current_directory(std::wstring_view path) {
    const std::size_t with_closing_separator = path.size() + (path.ends_with(L'\\') ? 0 : 1);
    return with_closing_separator <= MAX_PATH_LENGTH - 1;
}

bool fits_max_path(std::wstring_view path) {
    return path.size() < MAX_PATH_LENGTH;
}

} // namespace zento::platform::win32
