#include "platform/paths.h"
#include "update/path_containment.h"
#include "update/running_updater.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

namespace fs = std::filesystem;

// Whatever a package calls an entry, it never resolves to the name that the updater's new copy is written
// under, so that writing the copy never replaces a file of the package.
TEST(NewCopyName, NoEntryOfAPackageLeadsToIt) {
    const fs::path install = fs::current_path();
    for (const char* updater : {"zento_updater.exe", "zento_updater", "zento_updater.exe.1.old"}) {
        const fs::path copy = new_copy_name(updater);
        EXPECT_EQ(copy, copy.filename()) << "not beside the updater: " << copy;
        EXPECT_NE(copy, fs::path(updater));
        const auto resolved = resolve_inside(install, platform::path_to_utf8(copy));
        EXPECT_TRUE(!resolved || !platform::same_path_name(*resolved, install / copy)) << copy;
    }
}

} // namespace
} // namespace zento
