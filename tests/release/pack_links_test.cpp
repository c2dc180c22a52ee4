// pack against someone who can write into the release folder or the output folder while it runs: a file
// flipped between a regular file and a link to a secret, a folder swapped for a link, links planted at the
// partial and the final names. Links are made with std::filesystem; where the system cannot make them
// (Wine), the tests skip.
#include "common/temp_dir.h"
#include "common/whole_file.h"
#include "platform/paths.h"
#include "release/pack.h"
#include "release/wording.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SECRET = "SECRET-KEY-BYTES-0123456789abcdef";
constexpr std::string_view REGULAR = "the regular file's own bytes";

// Whether a link to a file made here is one (Wine answers some calls as done and makes none).
bool can_link(const fs::path& dir) {
    test::write_file(dir / "probe", "probe");
    std::error_code error;
    fs::create_symlink(dir / "probe", dir / "probe.link", error);
    const bool made = !error && fs::is_symlink(dir / "probe.link", error);
    fs::remove(dir / "probe.link", error);
    fs::remove(dir / "probe", error);
    return made;
}

std::string text_of(const fs::path& path) {
    const auto bytes = read_whole_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Whether any file in the folder holds the secret's bytes.
bool holds_secret(const fs::path& folder) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (!item.is_symlink() && item.is_regular_file() && text_of(item.path()).contains(SECRET)) {
            return true;
        }
    }
    return false;
}

class PackLinksTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "v2/sub");
        fs::create_directories(dir_ / "stage");
        fs::create_directories(dir_ / "secrets");
        test::write_file(dir_ / "v2/Zento.exe", "exe");
        test::write_file(dir_ / "v2/sub/app.dll", std::string(REGULAR));
        test::write_file(dir_ / "secrets/app.dll", std::string(SECRET));
    }

    // Skips a test of links where the system makes none.
    void require_links() {
        if (!can_link(dir_.path())) {
            GTEST_SKIP() << "this system makes no symbolic links";
        }
    }

    PackOptions options() const {
        PackOptions options;
        options.new_dir = dir_ / "v2";
        options.url = "https://updates.example/files/z.zip";
        options.out_dir = dir_ / "out";
        options.method = Method::Store; // the secret's bytes would stand in the package as they are
        options.threads = 1;
        return options;
    }

    // What is at `at` moved away and the staged regular file (or folder) or a link to the secret renamed
    // there, in turn, until stopped. A folder's file goes with it; the stage gets its own again.
    std::jthread flipper(const fs::path& at, const fs::path& regular, const fs::path& secret, bool folder) {
        return std::jthread([=, this](std::stop_token stop) {
            std::minstd_rand random(7);
            // Each state stays a while, up to about twice the time of a pack, so that packs meet both.
            const auto hold = [&] {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
            };
            for (unsigned round = 0; !stop.stop_requested(); ++round) {
                std::error_code error;
                const fs::path link = dir_.path() / "stage" / ("l" + std::to_string(round));
                fs::create_symlink(secret, link, error);
                fs::rename(at, dir_.path() / "stage" / ("a" + std::to_string(round)), error);
                fs::rename(link, at, error);
                flips_.fetch_add(1);
                hold();
                fs::create_directories(folder ? regular : regular.parent_path(), error);
                test::write_file(folder ? regular / "app.dll" : regular, std::string(REGULAR));
                fs::rename(at, dir_.path() / "stage" / ("b" + std::to_string(round)), error);
                fs::rename(regular, at, error);
                flips_.fetch_add(1);
                hold();
            }
        });
    }

    // Waits until the flipper has gone on since before: each pack meets another state of the release.
    void wait_for_flip(unsigned before) const {
        while (flips_.load() == before) {
            std::this_thread::yield();
        }
    }

    test::TempDir dir_;
    std::atomic<unsigned> flips_ = 0;
};

// Each pack either refuses, naming the flipped entry, or packs the regular file; no package or manifest ever
// holds the secret.
TEST_F(PackLinksTest, AFileOrFolderFlippedToALinkNeverGetsTheSecretIn) {
    require_links();
    if (IsSkipped()) {
        return;
    }
    struct Case {
        const char* label;
        fs::path at;       // what flips, in the release
        fs::path regular;  // the regular one, staged
        fs::path secret;   // what the link leads to
        std::string named; // what a refusal names
        bool folder;
    };
    const std::vector<Case> cases = {
        {"file", dir_ / "v2/sub/app.dll", dir_ / "stage/app.dll", dir_ / "secrets/app.dll", "app.dll", false},
        {"folder", dir_ / "v2/sub", dir_ / "stage/sub", dir_ / "secrets", "sub", true},
    };
    constexpr int PACKS = 150;
    for (const Case& c : cases) {
        int packed = 0;
        int refused = 0;
        int with_file = 0;
        {
            const std::jthread flipping = flipper(c.at, c.regular, c.secret, c.folder);
            for (int run = 0; run < PACKS; ++run) {
                wait_for_flip(flips_.load());
                Findings findings;
                const auto result = pack_release(options(), findings);
                ASSERT_FALSE(holds_secret(dir_ / "out")) << c.label << " run " << run;
                if (result) {
                    ++packed;
                    const std::string package = text_of(dir_ / "out/z.zip");
                    // Missing at the scan, the file is not in the package; there, it is the regular one.
                    EXPECT_TRUE(package.contains(REGULAR) || !package.contains("sub/app.dll")) << c.label;
                    with_file += package.contains(REGULAR) ? 1 : 0;
                    continue;
                }
                ++refused;
                std::string said = describe(result.error());
                for (const Finding& refusal : findings.refusals) {
                    said += " / " + describe(refusal);
                }
                EXPECT_TRUE(said.contains(c.named)) << c.label << ": " << said;
            }
        }
        EXPECT_GT(flips_.load(), 0u) << c.label;
        EXPECT_EQ(packed + refused, PACKS) << c.label;
        EXPECT_EQ(text_of(dir_ / "secrets/app.dll"), SECRET) << c.label;
        std::cout << c.label << ": " << packed << " packed (" << with_file << " with the file), " << refused
                  << " refused, " << flips_.load() << " flips\n";
        std::error_code error;
        fs::remove_all(c.at, error);
        fs::remove_all(c.regular, error);
        flips_ = 0;
        fs::create_directories(dir_ / "v2/sub");
        test::write_file(dir_ / "v2/sub/app.dll", std::string(REGULAR));
    }
}

// A link planted at a partial name is refused, naming it; one at a final name is replaced by the new file.
// Either way its target keeps its bytes, and nothing is written through it.
TEST_F(PackLinksTest, PlantedLinksAreNeverWrittenThrough) {
    require_links();
    if (IsSkipped()) {
        return;
    }
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"z.zip.partial", true}, Case{"manifest.json.partial", true},
                          Case{"z.zip", false}, Case{"manifest.json", false}}) {
        const fs::path out = dir_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const fs::path target = dir_.path() / "secrets" / (std::string(c.name) + ".target");
        test::write_file(target, "the target's bytes");
        const fs::path dangling = dir_.path() / "secrets" / (std::string(c.name) + ".made");
        fs::create_symlink(target, out / c.name);
        fs::create_symlink(dangling, out / (std::string(c.name) + ".dangling"));

        Findings findings;
        const auto result = pack_release(options(), findings);
        EXPECT_EQ(text_of(target), "the target's bytes") << c.name;
        EXPECT_FALSE(fs::exists(dangling)) << c.name;
        if (c.refused) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().kind, PackError::PartialNotFile) << c.name;
            EXPECT_EQ(describe(result.error()),
                      platform::path_to_utf8(out / c.name) +
                          " is a link or no plain file: it was left alone; nothing written")
                << c.name;
            EXPECT_TRUE(fs::is_symlink(out / c.name)) << c.name;
            EXPECT_FALSE(fs::exists(out / "z.zip")) << c.name;
            EXPECT_FALSE(fs::exists(out / "manifest.json")) << c.name;
        } else {
            ASSERT_TRUE(result) << c.name << ": " << describe(result.error());
            EXPECT_FALSE(fs::is_symlink(out / c.name)) << c.name;
            EXPECT_TRUE(fs::is_regular_file(out / c.name)) << c.name;
        }
    }
}

// A dangling link at a partial name is refused too, and what it names is not made.
TEST_F(PackLinksTest, ADanglingLinkAtAPartialNameMakesNothing) {
    require_links();
    if (IsSkipped()) {
        return;
    }
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const fs::path made = dir_ / "secrets/made-through-the-link";
    fs::create_symlink(made, out / "z.zip.partial");
    Findings findings;
    const auto result = pack_release(options(), findings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, PackError::PartialNotFile);
    EXPECT_FALSE(fs::exists(made));
}

// A partial file that an earlier run left is a plain file of ours: removed, and the pack goes on.
TEST_F(PackLinksTest, ALeftoverPartialFileIsReplaced) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    test::write_file(out / "z.zip.partial", "an earlier run's bytes");
    test::write_file(out / "manifest.json.partial", "an earlier run's bytes");
    Findings findings;
    const auto result = pack_release(options(), findings);
    ASSERT_TRUE(result) << describe(result.error());
    EXPECT_FALSE(fs::exists(out / "z.zip.partial"));
    EXPECT_FALSE(fs::exists(out / "manifest.json.partial"));
    EXPECT_TRUE(text_of(out / "z.zip").contains(REGULAR));
}

} // namespace
} // namespace zento::release
