// Built twice: as a test build (a loopback URL, a CA and two package keys) and as the product (none of them);
// BUILD_VARIANT names which.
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

TEST(BUILD_VARIANT, TakesItsPackageKeysOneBase64LineEach) {
    EXPECT_EQ(build_config::run_config().package_keys, EXPECTED_PACKAGE_KEYS);
}

} // namespace
} // namespace zento
