#include "common/minisign_made_keys.h"
#include "common/utf8.h"
#include "signature/minisign.h"
#include "signature/secret_key.h"
#include "signature/signer.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zento::minisign {

void PrintTo(const SignerFailure& failure, std::ostream* out) {
    *out << "SignerError " << static_cast<int>(failure.kind) << " (" << failure.limit << ")";
}

namespace {

SecretKey minisign_key() {
    return parse_secret_key_file(test_keys::text(test_keys::plain_secret)).value().open("").value();
}

// The message through the signer in pieces of seven bytes.
std::string signed_text(const SecretKey& key, std::string_view message, std::string_view comment) {
    Signer signer(key);
    for (std::size_t at = 0; at < message.size(); at += 7) {
        signer.update(utf8_bytes(message.substr(at, 7)));
    }
    return signer.finish(comment).value();
}

bool verifies(const Signature& signature, const PublicKey& key, std::string_view message) {
    MessageVerifier verifier(signature, key);
    verifier.update(utf8_bytes(message));
    return verifier.verify(utf8_bytes(message));
}

TEST(Signer, ItsSignaturesVerifyForTheirMessageAndCommentOnly) {
    const SecretKey key = minisign_key();
    const PublicKey public_key = parse_public_key(test_keys::text(test_keys::plain_public)).value();
    std::string large;
    for (std::size_t i = 0; i < 200'000; ++i) {
        large += static_cast<char>('a' + i * 7 % 26);
    }
    for (const std::string_view message :
         {std::string_view(), std::string_view("hello package\n"), std::string_view(large)}) {
        const std::string comment = "zento: exe=Zento.exe";
        auto signature = parse_signature(signed_text(key, message, comment));
        ASSERT_TRUE(signature) << to_string(signature.error());
        EXPECT_EQ(signature->algorithm, Algorithm::Prehashed);
        EXPECT_EQ(signature->key_id, public_key.id);
        EXPECT_EQ(signature->trusted_comment, comment);
        EXPECT_TRUE(trusted_comment_verifies(*signature, public_key));
        EXPECT_TRUE(verifies(*signature, public_key, message)) << message.size();
        EXPECT_FALSE(verifies(*signature, public_key, std::string(message) + "x")) << message.size();
        signature->trusted_comment = "zento: exe=Other.exe";
        EXPECT_FALSE(trusted_comment_verifies(*signature, public_key));
    }
}

TEST(Signer, TheTextIsLaidOutAsMinisignWritesIt) {
    const std::string text = signed_text(minisign_key(), "hello package\n", "timestamp:1\tfile:a.zip");
    // The signature line starts with "ED" and the key id in base64: "RU" whatever the id.
    const std::vector<std::string_view> expected_starts = {
        "untrusted comment: signature from minisign secret key\n", "RU",
        "trusted comment: timestamp:1\tfile:a.zip\n", ""};
    std::string_view rest = text;
    for (const std::string_view start : expected_starts) {
        const std::size_t end = rest.find('\n');
        ASSERT_NE(end, std::string_view::npos) << text;
        EXPECT_TRUE(rest.substr(0, end + 1).starts_with(start)) << text;
        rest.remove_prefix(end + 1);
    }
    EXPECT_TRUE(rest.empty()) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Signer, ACommentThatMinisignCouldNotReadIsRefused) {
    const SecretKey key = minisign_key();
    struct Case {
        std::string comment;
        std::optional<SignerFailure> error; // nullopt: signed
    };
    const std::vector<Case> cases = {
        {"one\ntwo", SignerFailure{SignerError::LineEnd}},
        {"one\rtwo", SignerFailure{SignerError::LineEnd}},
        {std::string(8173, 'c'), std::nullopt},
        {std::string(8174, 'c'), SignerFailure{SignerError::CommentTooLong, 8173}},
    };
    for (const Case& c : cases) {
        Signer signer(key);
        auto text = signer.finish(c.comment);
        if (!c.error) {
            EXPECT_TRUE(text) << c.comment.size() << ": " << testing::PrintToString(text.error());
        } else {
            ASSERT_FALSE(text) << c.comment.size();
            EXPECT_EQ(text.error(), *c.error);
        }
    }
}

TEST(Signer, AMessageIsSignedOnce) {
    const SecretKey key = minisign_key();
    Signer signer(key);
    ASSERT_TRUE(signer.finish("first"));
    EXPECT_EQ(signer.finish("second").error(), SignerFailure{SignerError::NoMessage});
}

} // namespace
} // namespace zento::minisign
