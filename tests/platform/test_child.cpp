// A child program for the platform tests; it takes no arguments, so its file name says what it does:
//   a name with "sleep" in it: wait (at most two minutes, so that nothing outlives a broken test run);
//   a file sleep.txt beside it (which lets it run under the application's names): write the path it was
//   started by into sleeping.txt there, then wait the same;
//   any other name: write the working directory into launched.txt there and exit.
#include "platform/paths.h"
#include "platform/program.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main() {
    using namespace zento::platform;
    const auto exe = current_exe_path();
    if (!exe) {
        return 2;
    }
    std::error_code ec;
    const bool told_to_sleep = std::filesystem::exists(exe->parent_path() / "sleep.txt", ec);
    if (told_to_sleep) {
        std::ofstream(exe->parent_path() / "sleeping.txt", std::ios::binary) << path_to_utf8(*exe);
    }
    if (told_to_sleep || path_to_utf8(exe->filename()).find("sleep") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        return 0;
    }
    const auto cwd = current_directory();
    if (!cwd) {
        return 3;
    }
    std::ofstream(*cwd / "launched.txt", std::ios::binary) << path_to_utf8(*cwd);
    return 0;
}
