#pragma once
// Files that are not regular ones, made where a test wants them (Linux only).

#include <filesystem>
#include <string>

namespace zento::test {

// Makes a FIFO at path; throws when it cannot.
void make_fifo(const std::filesystem::path& path);

// An open end of a FIFO or a listening Unix socket bound at a path, closed when it goes.
class SpecialFile {
public:
    // The reading end of the FIFO at path, opened without waiting for a writer.
    static SpecialFile fifo_reader(const std::filesystem::path& path);
    // A Unix socket bound at path (which it creates) and listening.
    static SpecialFile socket_at(const std::filesystem::path& path);
    SpecialFile(SpecialFile&& other) noexcept;
    SpecialFile& operator=(SpecialFile&&) = delete;
    SpecialFile(const SpecialFile&) = delete;
    SpecialFile& operator=(const SpecialFile&) = delete;
    ~SpecialFile();

    // What has been written into the FIFO so far, without waiting.
    std::string read_available();

private:
    explicit SpecialFile(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace zento::test
