/*
 * Gives a test its own directory and plain helpers to fill and read files in it. The constructor
 * creates the directory and the destructor clears it away without throwing, while write_file and
 * read_file turn failures into exceptions that end the test.
 */
#include "common/temp_dir.h"

#include "common/whole_file.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace zento::test {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zento-test-" + std::to_string(random()));
        // Returns false when the directory already exists, so a name taken by another run leads to
        // a new attempt; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("no fresh temporary directory");
}

TempDir::~TempDir() {
    // Errors go here because an exception leaving a destructor would end the program.
    std::error_code ignored;
    // Read-only entries must not keep the tree from going.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    // A bare file name has no parent to create.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Also catches a failed open, since the stream then stays in its failed state through write().
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_file(const std::filesystem::path& path) {
    auto contents = read_whole_file(path);
    if (!contents) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {contents->begin(), contents->end()};
}

} // namespace zento::test
