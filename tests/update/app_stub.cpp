// Stands in for the application in process tests; copied under the application's names.
//   app_stub exit-after MS   exits with code 0 after MS milliseconds
//   app_stub ignore-term     ignores SIGTERM and waits
//   app_stub wait            waits
// Waiting ends by itself after a minute, so that a copy a test failed to stop does not linger.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const std::string_view mode = argc > 1 ? argv[1] : "wait";
    if (mode == "exit-after" && argc > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "ignore-term") {
        std::signal(SIGTERM, SIG_IGN);
    }
    std::this_thread::sleep_for(60s);
    return 0;
}
