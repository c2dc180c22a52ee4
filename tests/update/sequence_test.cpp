#include "platform/platform.h"
#include "update/sequence.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

TEST(ResolveInstallDir, IsTheDirectoryOfTheRunningExecutable) {
    auto exe = platform::current_exe_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(resolve_install_dir(), exe->parent_path());
}

} // namespace
} // namespace zento
