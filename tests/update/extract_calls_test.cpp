// What extracting one more file costs in calls to the system, counted at the seam: the folders of the entry
// before are kept, so a file in the same folder costs its own open, writes and close, and nothing else.
#include "common/status_channel.h"
#include "common/stored_zip.h"
#include "common/temp_dir.h"
#include "platform/paths.h"
#include "update/extract.h"
#include "update/failure_text.h"
#include "update/platform_calls.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento {
namespace {

namespace fs = std::filesystem;

// count files of a few hundred bytes in folder (a relative path with "/"), in central-directory order.
std::vector<test::StoredEntry> files_in(const std::string& folder, std::size_t count) {
    std::vector<test::StoredEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({folder + "/file" + std::to_string(i) + ".txt", std::string(200 + i, 'x')});
    }
    return entries;
}

// The calls of one extraction of package into install_dir, which must succeed.
test::CallCounts calls_of(const std::vector<std::uint8_t>& package, const fs::path& install_dir) {
    auto [sender, receiver] = make_status_channel();
    const test::CountedCalls counted;
    const auto extracted = extract_package(sender, package, install_dir);
    EXPECT_TRUE(extracted) << (extracted ? "" : failure_text(extracted.error()));
    return counted.counts();
}

struct PerFile {
    const char* label;
    const char* folder;
    bool folder_exists; // else the extraction makes it
    std::size_t opens;  // at most, for each file more
    std::size_t closes;
    std::size_t looks;
    bool exclusive; // each file made by an open that makes only a new one
};

// Windows looks at what an existing folder's file replaces (a link to remove, attributes to keep): one more
// open, look and close per file than in a folder the extraction made.
constexpr std::size_t EXISTING_FOLDER_EXTRA = platform::WINDOWS_FILE_NAMES ? 1 : 0;
constexpr std::size_t EXISTING_FOLDER_LOOKS = 1; // fstat after open; GetFileInformationByHandle

class ExtractCalls : public testing::TestWithParam<PerFile> {};

// The same folder filled with few files and with many: what the many cost more, per file more.
TEST_P(ExtractCalls, AFileMoreInTheSameFolderCostsOnlyItsOwnCalls) {
    const PerFile& limit = GetParam();
    constexpr std::size_t FEW = 5;
    constexpr std::size_t MANY = 45;
    const test::TempDir few_dir;
    const test::TempDir many_dir;
    if (limit.folder_exists) {
        fs::create_directories(few_dir / limit.folder);
        fs::create_directories(many_dir / limit.folder);
    }
    const test::CallCounts few = calls_of(test::stored_zip(files_in(limit.folder, FEW)), few_dir.path());
    const test::CallCounts many = calls_of(test::stored_zip(files_in(limit.folder, MANY)), many_dir.path());
    constexpr std::size_t more = MANY - FEW;
    EXPECT_LE(many.opens - few.opens, limit.opens * more);
    EXPECT_LE(many.closes - few.closes, limit.closes * more);
    EXPECT_LE(many.looks - few.looks, limit.looks * more);
    EXPECT_EQ(many.exclusive - few.exclusive, limit.exclusive ? more : 0);
    EXPECT_EQ(many.makes, few.makes);
    EXPECT_EQ(many.writes - few.writes, more); // one 8 KiB chunk each
    EXPECT_EQ(test::read_file(many_dir / (std::string(limit.folder) + "/file44.txt")), std::string(244, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Folders, ExtractCalls,
                         testing::Values(PerFile{"Made", "pack", false, 1, 1, 0, true},
                                         PerFile{"MadeFourDeep", "pack/deep/er/still", false, 1, 1, 0, true},
                                         PerFile{"ExistingFourDeep", "pack/deep/er/still", true,
                                                 1 + EXISTING_FOLDER_EXTRA, 1 + EXISTING_FOLDER_EXTRA,
                                                 EXISTING_FOLDER_LOOKS, false}),
                         [](const testing::TestParamInfo<PerFile>& param) { return param.param.label; });

// The exclusive open in a folder the extraction made fails on a name taken since; the open over what is there
// follows.
TEST(ExtractInAFolderItMade, AFileGivenTwiceEndsWithTheLaterOne) {
    const test::TempDir dir;
    auto [sender, receiver] = make_status_channel();
    const auto package =
        test::stored_zip({{"made/twice.txt", "the first, longer"}, {"made/twice.txt", "second"}});
    const auto extracted = extract_package(sender, package, dir.path());
    ASSERT_TRUE(extracted) << failure_text(extracted.error());
    EXPECT_EQ(test::read_file(dir / "made/twice.txt"), "second");
}

} // namespace
} // namespace zento
