#pragma once
// What a folder holds, links not followed: for tests that show that a folder was left exactly as it was.

#include <filesystem>
#include <map>
#include <string>

namespace zento::test {

// Every entry below root by its generic relative path: "dir", "file:" + contents, "link:" + target, or
// "other" (a FIFO, a socket, a device).
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

} // namespace zento::test
