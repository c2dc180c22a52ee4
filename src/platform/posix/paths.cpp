// POSIX side: paths are bytes, UTF-8 here, and compared as they are; a file is its device and inode.
#include "platform/paths.h"

#include "common/utf8.h"
#include "platform/detail/native_path.h"
#include "platform/detail/posix/input.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <sys/stat.h>

namespace zento::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.string();
}

namespace {

// The C library's Unicode tables, whatever locale the process runs in.
locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

} // namespace

std::string windows_case_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    const locale_t locale = utf8_locale();
    for (auto bytes = utf8_bytes(name); !bytes.empty();) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        char32_t code_point = sequence.code_point;
        if (locale != locale_t{} && code_point <= 0xFFFF) {
            code_point = static_cast<char32_t>(towupper_l(static_cast<wint_t>(code_point), locale));
        }
        append_utf8(key, code_point);
        bytes = bytes.subspan(sequence.length);
    }
    return key;
}

bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat info {};
    if (holds_nul(path) || stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return identity_of(info);
}

} // namespace zento::platform
