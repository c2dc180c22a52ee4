// Stands in for the updated application. Started with no arguments it records how it was started in
// ./started.txt of its working directory and exits at once; with "--hold MS" it keeps running for MS ms.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--hold") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(argv[2])));
        return 0;
    }
    std::string inherited; // descriptors beyond the standard three, looked up before this opens any
    for (int fd = 3; fd < 64; ++fd) {
        if (std::filesystem::exists("/proc/self/fd/" + std::to_string(fd))) {
            inherited += std::to_string(fd) + ' ';
        }
    }
    {
        std::ofstream out("started.txt.part");
        out << "pid=" << getpid() << "\nargc=" << argc << "\nargv0=" << argv[0]
            << "\ncwd=" << std::filesystem::current_path().string() << "\ninherited=" << inherited << '\n';
    }
    std::filesystem::rename("started.txt.part", "started.txt");
    return 0;
}
