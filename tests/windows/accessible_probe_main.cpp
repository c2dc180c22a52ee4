// A screen reader's reading of the updater's window, from a process of its own.
//   zento_accessible_probe WANTED [press]
// Prints the reading once it holds WANTED (within a minute), then presses the push button when asked.
// Exits 0, or 1 with the reason on standard error.
#include "windows/accessible_probe.h"

#include <chrono>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const bool press = argc == 3 && std::string_view(argv[2]) == "press";
    if (argc != 2 && !press) {
        std::fputs("usage: zento_accessible_probe WANTED [press]\n", stderr);
        return 2;
    }
    const zento::test::ComThread com;
    const auto reading = zento::test::wait_for_reading(argv[1], 60s);
    if (!reading) {
        std::fprintf(stderr, "%s\n", reading.error().c_str());
        return 1;
    }
    std::fputs(reading->c_str(), stdout);
    std::fflush(stdout);
    if (press) {
        if (const auto pressed = zento::test::press_button(); !pressed) {
            std::fprintf(stderr, "%s\n", pressed.error().c_str());
            return 1;
        }
    }
    return 0;
}
