// The demo's stand-in for the Zento application: records that it started (with the version of the
// install folder it runs in) and then stays up, like a desktop application, until it is ended.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string read_version() {
    std::ifstream in("version.txt");
    std::string version;
    std::getline(in, version);
    return version.empty() ? "unknown" : version;
}

} // namespace

int main() {
    std::ofstream log("app-started.txt", std::ios::app);
    log << "Zento " << read_version() << " started\n" << std::flush;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
