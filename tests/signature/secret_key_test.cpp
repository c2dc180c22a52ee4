/*
 * Checks that secret key files are parsed, opened with a password and written, using keys made by
 * minisign and keys generated here. Work goes in two steps: parsing finds faults in the file's
 * form, and open then finds a wrong password or a damaged key. Damaged inputs come from edited,
 * which decodes the key line, lets a function change its bytes and encodes it again, so the base64
 * stays valid and the fault lies in the bytes. The offsets below name the places that those edits
 * touch.
 */
#include "common/minisign_made_keys.h"
#include "signature/minisign.h"
#include "signature/secret_key.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zento::minisign {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// SecretKeyFailure and not in the unnamed one below. Without it, a failed comparison would show
// raw bytes.
void PrintTo(const SecretKeyFailure& failure, std::ostream* out) {
    *out << "SecretKeyError " << static_cast<int>(failure.kind) << " (" << failure.size << ", "
         << failure.expected << ")";
}

namespace {

using test_keys::text;

constexpr std::string_view PASSWORD = ENCRYPTED_KEY_PASSWORD;

// Byte offsets in the secret key's decoded line.
constexpr std::size_t KDF_AT = 2;
// Two bytes, "B2" in minisign's files. The 32 bytes of salt follow, from 6 to 37.
constexpr std::size_t CHECKSUM_ALGORITHM_AT = 4;
// Eight bytes, lowest first. The memory limit follows at 46 and the key id at 54, each also 8
// bytes.
constexpr std::size_t OPSLIMIT_AT = 38;
// Sixty-four bytes, up to 125: the 32-byte seed, then the 32-byte public key. In an encrypted file
// they are not readable as they stand.
constexpr std::size_t SECRET_AT = 62;
// The last 32 bytes, which bring the line to 126 + 32 = 158. The byte just before this offset is
// the last of the public half.
constexpr std::size_t CHECKSUM_AT = 126;

// A key file whose decoded line is changed by edit, then encoded again.
std::string edited(std::string_view file, const std::function<void(std::vector<std::uint8_t>&)>& edit) {
    // Keeps the comment line as it is and works on the second line only; anything after that line
    // is dropped from the result. The line must be valid base64, as its decoded value is taken
    // without a check.
    const std::size_t line_start = file.find('\n') + 1;
    std::string_view line = file.substr(line_start);
    line = line.substr(0, line.find('\n'));
    std::vector<std::uint8_t> bytes = decode_base64(line).value();
    // The function may change the length as well as the contents, since the encoding below goes by
    // the size it leaves.
    edit(bytes);
    std::string encoded;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        // Counts the real bytes in this group. The full 158 bytes end in a group of 2, written as
        // three characters and one "="; 157 bytes end in a group of 1, written as two characters
        // and "==".
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // Missing bytes enter as zero, so the group has 24 bits and the shifts 18, 12, 6 and 0
            // below hold for a short group too.
            group = group << 8 | (i < n ? bytes[at + i] : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            encoded += i <= n ? alphabet[(group >> (18 - 6 * i)) & 0x3f] : '=';
        }
    }
    return std::string(file.substr(0, line_start)) + encoded + "\n";
}

PublicKey public_key_of(std::span<const unsigned char> file) {
    return parse_public_key(text(file)).value();
}

TEST(SecretKeyFile, MinisignKeysOpenToTheKeyOfTheirPublicKeyFile) {
    struct Case {
        std::string_view name;
        std::span<const unsigned char> secret;
        std::span<const unsigned char> public_file;
        bool encrypted;
        std::string_view password;
    };
    // The unencrypted key opens with an empty password, which for an encrypted key is an error of
    // its own.
    const std::vector<Case> cases = {
        {"unencrypted", test_keys::plain_secret, test_keys::plain_public, false, ""},
        {"encrypted", test_keys::encrypted_secret, test_keys::encrypted_public, true, PASSWORD},
    };
    for (const Case& c : cases) {
        auto file = parse_secret_key_file(text(c.secret));
        ASSERT_TRUE(file) << c.name << ": " << testing::PrintToString(file.error());
        EXPECT_EQ(file->encrypted(), c.encrypted) << c.name;
        auto key = file->open(c.password);
        ASSERT_TRUE(key) << c.name << ": " << testing::PrintToString(key.error());
        EXPECT_EQ(key->public_key(), public_key_of(c.public_file)) << c.name;
        // The public key file as minisign wrote it, byte for byte.
        EXPECT_EQ(public_key_file_text(key->public_key()), text(c.public_file)) << c.name;
        // The 56 characters are the base64 of the 42-byte key line; the substr skips the comment
        // line and leaves out the final newline.
        EXPECT_EQ(public_key_line(key->public_key()),
                  text(c.public_file).substr(text(c.public_file).find('\n') + 1, 56));
    }
}

TEST(SecretKeyFile, AWrongOrMissingPasswordFailsSo) {
    const auto file = parse_secret_key_file(text(test_keys::encrypted_secret)).value();
    // One byte short of the right password, so a check that accepted a mere beginning would fail
    // here.
    const std::string almost(PASSWORD.substr(0, PASSWORD.size() - 1));
    // The empty password is wrapped in string_view so that both pairs have the same type, which
    // the braced list needs. A missing password is told apart from a wrong one.
    for (const auto& [password, error] : {std::pair{std::string_view(almost), SecretKeyError::WrongPassword},
                                          std::pair{std::string_view(""), SecretKeyError::NoPassword}}) {
        auto key = file.open(password);
        ASSERT_FALSE(key) << password;
        EXPECT_EQ(key.error(), SecretKeyFailure{error}) << password;
    }
}

TEST(SecretKeyFile, DamagedFilesAreRefusedWithWhatIsWrong) {
    using enum SecretKeyError;
    const std::string_view plain = text(test_keys::plain_secret);
    // Copied into a string because the temporary that view() is called on ends with this
    // statement. The key is a new one on each run, so the edits below may not rely on its bytes.
    const std::string ours(secret_key_file_text(SecretKey::generate().value(), std::nullopt).value().view());
    struct Case {
        std::string_view name;
        std::string file;
        SecretKeyFailure error;
    };
    // These faults show at parsing, before any password is asked for. Setting the top byte of the
    // operations limit to 1 makes it at least 2^56, and the file is refused at parsing instead of
    // starting such a derivation.
    const std::vector<Case> parse_cases = {
        {"empty", "", {NoComment}},
        {"no comment", std::string(plain.substr(plain.find('\n') + 1)), {NoComment}},
        {"not base64", "untrusted comment: x\nRWQAAEIy!\n", {NotBase64}},
        {"short", edited(plain, [](auto& b) { b.pop_back(); }), {WrongSize, 157, 158}},
        {"not Ed25519", edited(plain, [](auto& b) { b[1] = 'D'; }), {NotEd25519}},
        {"unknown kdf", edited(plain, [](auto& b) { b[KDF_AT] = 'S'; }), {UnknownKdf}},
        {"unknown checksum",
         edited(plain, [](auto& b) { b[CHECKSUM_ALGORITHM_AT + 1] = '3'; }),
         {UnknownChecksum}},
        {"limits beyond minisign's",
         edited(text(test_keys::encrypted_secret), [](auto& b) { b[OPSLIMIT_AT + 7] = 1; }),
         {LimitsTooHigh}},
    };
    for (const Case& c : parse_cases) {
        auto file = parse_secret_key_file(c.file);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error(), c.error) << c.name;
    }
    // These files parse, and the damage appears only on opening. Flipping a bit with ^= 1 changes
    // the byte whatever its value was, while assigning a fixed value could leave it as it was. In
    // our own files a changed secret byte is reported as ChecksumMismatch, although the halves no
    // longer agree either.
    const std::vector<Case> open_cases = {
        // minisign leaves an unencrypted key's checksum zero: the key's halves still show the damage.
        {"minisign's, a secret byte changed",
         edited(plain, [](auto& b) { b[SECRET_AT] ^= 1; }),
         {HalvesDiffer}},
        {"minisign's, a public byte changed",
         edited(plain, [](auto& b) { b[CHECKSUM_AT - 1] ^= 1; }),
         {HalvesDiffer}},
        {"ours, a secret byte changed", edited(ours, [](auto& b) { b[SECRET_AT] ^= 1; }), {ChecksumMismatch}},
        {"ours, its checksum changed",
         edited(ours, [](auto& b) { b[CHECKSUM_AT] ^= 1; }),
         {ChecksumMismatch}},
    };
    for (const Case& c : open_cases) {
        auto file = parse_secret_key_file(c.file);
        // Parsing must succeed here, or the case would not reach the check in open that it is
        // meant for.
        ASSERT_TRUE(file) << c.name << ": " << testing::PrintToString(file.error());
        auto key = file->open("");
        ASSERT_FALSE(key) << c.name;
        EXPECT_EQ(key.error(), c.error) << c.name;
    }
}

TEST(SecretKey, NewKeysWrittenUnencryptedReadBackTheSame) {
    const SecretKey first = SecretKey::generate().value();
    const SecretKey second = SecretKey::generate().value();
    EXPECT_NE(first.id(), second.id());
    EXPECT_NE(first.public_key(), second.public_key());
    // With nullopt as the password the file is written unencrypted; an empty string is not the
    // same and is refused, as the next test shows.
    const std::string written(secret_key_file_text(first, std::nullopt).value().view());
    EXPECT_TRUE(written.starts_with("untrusted comment: ")) << written;
    auto file = parse_secret_key_file(written);
    ASSERT_TRUE(file) << testing::PrintToString(file.error());
    EXPECT_FALSE(file->encrypted());
    auto read = file->open("");
    ASSERT_TRUE(read) << testing::PrintToString(read.error());
    EXPECT_EQ(read->public_key(), first.public_key());
    // The public key alone would not show that the secret half survived the round trip, so the
    // secret bytes are compared as well.
    EXPECT_TRUE(std::ranges::equal(read->secret(), first.secret()));
}

// scrypt with minisign's limits: about 1 GiB and a few seconds for each derivation.
TEST(SecretKey, ANewKeyWrittenEncryptedOpensOnlyWithItsPassword) {
    const SecretKey key = SecretKey::generate().value();
    // Writing derives a key from the password, and so does each of the two calls to open below,
    // which makes this test slow and heavy on memory.
    auto written = secret_key_file_text(key, "nói khẽ");
    ASSERT_TRUE(written) << testing::PrintToString(written.error());
    // Nothing of the secret key stands in the file as it is.
    edited(written->view(), [&](std::vector<std::uint8_t>& bytes) {
        EXPECT_FALSE(std::equal(key.secret().begin(), key.secret().end(), bytes.begin() + SECRET_AT));
    });
    auto file = parse_secret_key_file(written->view());
    ASSERT_TRUE(file) << testing::PrintToString(file.error());
    EXPECT_TRUE(file->encrypted());
    // The same letters without their accents must not open the key, so the password's bytes count
    // as given and accents are not folded away.
    auto wrong = file->open("noi khe");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), SecretKeyFailure{SecretKeyError::WrongPassword});
    auto opened = file->open("nói khẽ");
    ASSERT_TRUE(opened) << testing::PrintToString(opened.error());
    EXPECT_TRUE(std::ranges::equal(opened->secret(), key.secret()));
    // An empty password protects nothing.
    EXPECT_EQ(secret_key_file_text(key, "").error(), SecretKeyFailure{SecretKeyError::EmptyPassword});
}

} // namespace
} // namespace zento::minisign
