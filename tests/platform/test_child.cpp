// A child program for the platform tests; it takes no arguments, so its file name says what it does:
//   a name with "sleep" in it: wait (at most two minutes, so that nothing outlives a broken test run);
//   any other name: write the working directory into launched.txt there and exit.
#include "platform/paths.h"
#include "platform/program.h"

#include <chrono>
#include <fstream>
#include <thread>

int main() {
    using namespace zento::platform;
    const auto exe = current_exe_path();
    if (!exe) {
        return 2;
    }
    if (path_to_utf8(exe->filename()).find("sleep") != std::string::npos) {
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
