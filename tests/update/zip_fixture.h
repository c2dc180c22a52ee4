#pragma once
// Packages made while the test runs: by Python's zipfile from a list of entries, or by Info-ZIP zip.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zento::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool stored = false;                      // else Deflate
    std::optional<std::uint32_t> unix_mode{}; // none: an entry made on a host without Unix modes
    std::optional<std::uint32_t> crc32{};     // replaces the right CRC-32 in both headers
};

// Built in work_dir, returned as bytes.
std::vector<std::uint8_t> make_zip(const std::filesystem::path& work_dir,
                                   const std::vector<ZipEntry>& entries);

// Runs a shell command; true when it exits with status 0.
bool run_command(const std::string& command);
// The text in single quotes for the shell.
std::string shell_quote(const std::string& text);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// Path of the stand-in application built beside the tests.
std::filesystem::path stand_in_app();

} // namespace zento::test
