// What is made here, checked by the minisign tool: signatures it verifies, key files it signs with.
#include "common/child_process.h"
#include "common/minisign_made_keys.h"
#include "common/temp_dir.h"
#include "common/utf8.h"
#include "signature/minisign.h"
#include "signature/secret_key.h"
#include "signature/signer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::minisign {
namespace {

using test::TempDir;

constexpr std::chrono::seconds MINISIGN_LIMIT{60};

int minisign(const std::vector<std::string>& arguments) {
    test::ChildProcess child(MINISIGN_PATH, arguments);
    const auto ending = child.wait_for(MINISIGN_LIMIT);
    return ending && !ending->by_signal ? ending->number : -1;
}

std::string signed_text(const SecretKey& key, std::string_view message, std::string_view comment) {
    Signer signer(key);
    signer.update(utf8_bytes(message));
    return signer.finish(comment).value();
}

TEST(SignerWithMinisign, MinisignVerifiesOurSignaturesOfItsKeysAndOurs) {
    const TempDir dir;
    const SecretKey minisign_made =
        parse_secret_key_file(test_keys::text(test_keys::plain_secret)).value().open("").value();
    const SecretKey ours = SecretKey::generate().value();
    test::write_file(dir / "package.zip", "the package's bytes\n");
    test::write_file(dir / "other.zip", "the package's bytes!\n");
    struct Case {
        std::string name;
        const SecretKey& key;
        std::string comment;
    };
    const std::vector<Case> cases = {
        {"minisign's key", minisign_made, "zento: delete-sha256=e3b0 exe=Zento.exe"},
        {"our key", ours, "timestamp:1767225600\tfile:package.zip\thashed"},
        {"the longest comment", ours, std::string(8173, 'c')},
    };
    for (const Case& c : cases) {
        test::write_file(dir / "key.pub", public_key_file_text(c.key.public_key()));
        test::write_file(dir / "package.zip.minisig", signed_text(c.key, "the package's bytes\n", c.comment));
        const auto pub = (dir / "key.pub").string();
        const auto sig = (dir / "package.zip.minisig").string();
        EXPECT_EQ(minisign({"-V", "-q", "-p", pub, "-m", (dir / "package.zip").string(), "-x", sig}), 0)
            << c.name;
        EXPECT_EQ(minisign({"-V", "-q", "-p", pub, "-m", (dir / "other.zip").string(), "-x", sig}), 1)
            << c.name;
    }
}

TEST(SignerWithMinisign, MinisignSignsWithOurUnencryptedKeyFile) {
    const TempDir dir;
    const SecretKey key = SecretKey::generate().value();
    test::write_file(dir / "ours.key", secret_key_file_text(key, std::nullopt).value().view());
    test::write_file(dir / "package.zip", "hello package\n");
    ASSERT_EQ(minisign({"-S", "-s", (dir / "ours.key").string(), "-m", (dir / "package.zip").string(), "-t",
                        "zento: test"}),
              0);
    auto signature = parse_signature(test::read_file(dir / "package.zip.minisig"));
    ASSERT_TRUE(signature) << to_string(signature.error());
    EXPECT_EQ(signature->trusted_comment, "zento: test");
    EXPECT_TRUE(trusted_comment_verifies(*signature, key.public_key()));
    MessageVerifier verifier(*signature, key.public_key());
    verifier.update(utf8_bytes("hello package\n"));
    EXPECT_TRUE(verifier.verify(utf8_bytes("hello package\n")));
}

} // namespace
} // namespace zento::minisign
