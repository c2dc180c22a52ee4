#pragma once
// Paths as the rest of the program speaks of them: UTF-8 texts, the file-name rules of the system, and
// whether two paths name the same file, by name or by identity.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zento::platform {

// UTF-8 text <-> path. POSIX: the bytes as they are, both ways. Windows: UTF-8 to UTF-16 with malformed
// UTF-8 turned into U+FFFD, and back with unpaired surrogates turned into U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// Whether file names follow Windows' rules, under which some names stand for devices and a name loses its
// trailing dots and spaces.
#ifdef _WIN32
inline constexpr bool WINDOWS_FILE_NAMES = true;
#else
inline constexpr bool WINDOWS_FILE_NAMES = false;
#endif

// Whether two paths name the same file by their text. POSIX: the two texts byte for byte, as they are given
// ("a/./b" and "a/b" differ). Windows: in the form the file calls take (absolute, normalised,
// extended-length) and regardless of case, as NTFS compares names.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b);

// What a file is apart from the names it is reached by: on Windows its volume's serial number and its file
// id, on POSIX its device and inode. A junction, a symbolic link, another drive letter or a short name
// reaches a file with the same identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::array<std::uint8_t, 16> file{};
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file or directory at path, links followed; nullopt when it cannot be opened. Windows:
// the 128-bit id of FILE_ID_INFO, unique on ReFS too, else the 64-bit file index (FAT); nullopt for an id of
// zero, which some network servers give every file.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Whether two paths name the same file: by name (same_path_name), else by identity where both can be opened.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// A relative name (UTF-8) as Windows compares file names regardless of case: every character of the Basic
// Multilingual Plane upper-cased by its simple mapping, the others as they are. Two names with the same key
// name one file on Windows. On Windows the system's own upper-case table gives it, elsewhere the C
// library's Unicode table, so that a release made on Linux is judged as Windows will take it.
std::string windows_case_key(std::string_view name);

} // namespace zento::platform
