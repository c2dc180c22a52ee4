/*
 * Builds zip packages by writing the entries to a tab-separated listing, running a Python script
 * on it through the shell and reading the result back. A failed command or an unreadable file
 * throws, so a test never goes on with a half-made package.
 */
#include "update/zip_fixture.h"

#include "common/temp_dir.h"
#include "common/whole_file.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace zento::test {

namespace {
std::string hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed; without the cast a byte such as 0xe1 would be negative and index
        // outside DIGITS.
        const auto byte = static_cast<unsigned char>(c);
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 15];
    }
    return out;
}

// The value printed with format, or "-" when there is none.
std::string printed_or_dash(std::optional<std::uint32_t> value, const char* format) {
    if (!value) {
        return "-";
    }
    // A 32-bit value takes at most 11 octal digits, so 16 characters hold it with its terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, *value);
    return buffer;
}
} // namespace

bool run_command(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and
        // reopens: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::move(*bytes);
}

std::vector<std::uint8_t> make_zip(const std::filesystem::path& work_dir,
                                   const std::vector<ZipEntry>& entries) {
    std::string listing;
    for (const auto& entry : entries) {
        // Name and data go in as hex so that tabs, newlines or NUL bytes in them cannot break the
        // columns.
        listing += std::string(entry.stored ? "stored" : "deflated") + '\t' +
                   printed_or_dash(entry.unix_mode, "%o") + '\t' + printed_or_dash(entry.crc32, "%08x") +
                   '\t' + hex(entry.name) + '\t' + hex(entry.data) + '\n';
    }
    // Both file names are fixed, so calls that share a work_dir use the same two files.
    const auto listing_path = work_dir / "entries.tsv";
    const auto zip_path = work_dir / "package.zip";
    write_file(listing_path, listing);
    const std::string command = "python3 " + shell_quote(ZENTO_MAKE_ZIP_SCRIPT) + ' ' +
                                shell_quote(listing_path.string()) + ' ' + shell_quote(zip_path.string());
    if (!run_command(command)) {
        throw std::runtime_error("cannot make " + zip_path.string());
    }
    return read_bytes(zip_path);
}

std::filesystem::path stand_in_app() {
    return ZENTO_STAND_IN_APP;
}

} // namespace zento::test
