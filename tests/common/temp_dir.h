#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it on destruction.

#include "platform/paths.h"

#include <filesystem>
#include <string_view>

namespace zento::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // name is UTF-8 (a plain char conversion would read it in the ANSI code page on Windows).
    std::filesystem::path operator/(std::string_view name) const {
        return path_ / platform::path_from_utf8(name);
    }

private:
    std::filesystem::path path_;
};

// Writes (creating parents) or reads a whole file.
void write_file(const std::filesystem::path& path, std::string_view contents);
std::string read_file(const std::filesystem::path& path);

} // namespace zento::test
