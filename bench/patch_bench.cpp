// Makes the patch from OLD to NEW as pack does, applies it and checks the result; prints the patch's size
// and the seconds of making and applying it.  usage: patch-bench OLD NEW [LEVEL [THREADS]]

#include "common/whole_file.h"
#include "formats/zstd_patch.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: patch-bench OLD NEW [LEVEL [THREADS]]\n");
        return 2;
    }
    const auto reference = zento::read_whole_file(argv[1]);
    const auto target = zento::read_whole_file(argv[2]);
    if (!reference || !target) {
        std::fprintf(stderr, "patch-bench: cannot read the files\n");
        return 1;
    }
    zento::patch::PatchSettings settings;
    if (argc > 3) {
        settings.level = std::stoi(argv[3]);
    }
    if (argc > 4) {
        settings.threads = static_cast<unsigned>(std::stoul(argv[4]));
    }
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto patch = zento::patch::make_patch(*reference, *target, settings);
    const auto made = Clock::now();
    if (!patch) {
        std::fprintf(stderr, "patch-bench: %s\n", std::string(to_string(patch.error())).c_str());
        return 1;
    }
    std::vector<std::uint8_t> out(target->size());
    const auto applied = zento::patch::apply_patch(*reference, *patch, out);
    const auto done = Clock::now();
    if (!applied || out != *target) {
        std::fprintf(stderr, "patch-bench: the patch does not give the new file back\n");
        return 1;
    }
    const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
    std::printf("patch %zu bytes, made in %.3f s, applied in %.3f s\n", patch->size(),
                seconds(made - started), seconds(done - made));
    return 0;
}
