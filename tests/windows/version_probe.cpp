// The version resource of an executable as Windows hands it to Explorer's Details tab, through the version
// API: the fixed file and product versions, then the strings of the first translation the resource lists.
//   zento_version_probe FILE
// Prints "FixedFileVersion=1.0.0.0", "FixedProductVersion=…" and "<name>=<value>" for FileVersion,
// ProductVersion and SourceCommit, one a line (a string the resource lacks: no line). Exits 0, or 1 with the
// reason on standard error.
#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::wstring wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    out.resize(out.size() - 1);
    return out;
}

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

void print_version(const char* name, DWORD most, DWORD least) {
    std::printf("%s=%u.%u.%u.%u\n", name, HIWORD(most), LOWORD(most), HIWORD(least), LOWORD(least));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zento_version_probe FILE\n", stderr);
        return 2;
    }
    const std::wstring path = wide(argv[1]);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        std::fprintf(stderr, "no version resource in %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fputs("no fixed version information\n", stderr);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    print_version("FixedFileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_version("FixedProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    struct Translation {
        WORD language;
        WORD code_page;
    };
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation)) {
        std::fputs("no translation listed\n", stderr);
        return 1;
    }
    const auto* translation = static_cast<const Translation*>(value);
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"SourceCommit"}) {
        std::array<wchar_t, 96> key{};
        std::swprintf(key.data(), key.size(), L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                      translation->code_page, name);
        if (VerQueryValueW(block.data(), key.data(), &value, &length) && length > 0) {
            std::printf("%s=%s\n", utf8(name).c_str(), utf8(static_cast<const wchar_t*>(value)).c_str());
        }
    }
    return 0;
}
