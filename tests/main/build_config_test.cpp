// Built twice: as a test build (a loopback URL and a CA) and as the product (neither); BUILD_VARIANT names
// which.
#include "main/build_config.h"

#include <gtest/gtest.h>
#include <string>

namespace zento {
namespace {

TEST(BUILD_VARIANT, TakesItsManifestUrlAndExtraRoots) {
    const RunConfig config = build_config::run_config();
    EXPECT_EQ(config.manifest_url, EXPECTED_MANIFEST_URL);
    EXPECT_EQ(config.trust.extra_roots_pem, EXPECTED_EXTRA_ROOTS);
    EXPECT_FALSE(config.install_dir);
}

} // namespace
} // namespace zento
