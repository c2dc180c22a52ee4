/*
 * Checks how minisign public keys and signatures are read and verified, against fixed texts made
 * with the minisign tool, and checks the text that binds a signature to an exe name and a list of
 * file names. The key tests turn text into a key or a ParseError and compare both the error's
 * fields and its words. The signature tests parse first, then ask two separate questions: whether
 * the trusted comment verifies, and whether the message does. Many malformed inputs are one good
 * text with a single replacement, so the refusal can be traced to that damage.
 */
#include "common/test_bytes.h"
#include "common/utf8.h"
#include "signature/binding.h"
#include "signature/minisign.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace zento::minisign {
namespace {

using test::replaced;

// Made by minisign 0.11: key A, "hello package\n" signed by it prehashed (the default) and legacy (-l).
constexpr std::string_view KEY_A_FILE = "untrusted comment: minisign public key FE781CE8701A1633\n"
                                        "RWQzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEqmTHm\n";
// The second line of KEY_A_FILE by itself. Its 56 base64 characters decode to 42 bytes: 2 for the
// algorithm, 8 for the key id and 32 for the key.
constexpr std::string_view KEY_A = "RWQzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEqmTHm";
// A key with a different id, so that signatures by key A can be tried against a key that did not
// make them.
constexpr std::string_view KEY_B = "RWTRTjnZkvWSiyhJuET7EDvPEZHmPfKsbCIpIg63Ef1+UiCXMBIvu15B";
constexpr std::string_view MESSAGE = "hello package\n";
// The signature line starts with RUQz, which decodes to "ED" and the first id byte; the one in
// LEGACY starts with RWQz, for "Ed". Tests below alter this text by searching for pieces of it, so
// those pieces must change along with it.
constexpr std::string_view PREHASHED =
    "untrusted comment: signature from minisign secret key\n"
    "RUQzFhpw6Bx4/h6L9IhadTE1fznzFfE9tbxFrvL+OxhVbU274rsNF/3u7CEGxLT8MrwGF+/RWqYkq+T/G04Y23zOa9c4F88hjgc=\n"
    "trusted comment: zento: exe=Zento.exe\n"
    "5AY0O5+eN9FmF3Mm3p9PKVn5yQb+l07x9h3JJyodx2KsWYrtqnz0zvjXXDQmhSCu2zvEiq7wxVzvPabZbZkIBw==\n";
constexpr std::string_view LEGACY =
    "untrusted comment: signature from minisign secret key\n"
    "RWQzFhpw6Bx4/qW1517uTWDjFadjAt2Rc85s6HWbF9vnQO6qnAUFfPXAB9yiOO7n7PYJ9Zpb+FIQPt8OOPTE5i0A4r6t9dYEgQg=\n"
    "trusted comment: legacy\n"
    "tYbGc2gRLiLvyRwE9ZvYqo+Qrq9B6jKkfcUIY9YynnIYkifMRY/bzf0oVl7unS6mNBLgvcXniRkhcWIuGOhODw==\n";

// The message in pieces through update, then verified.
bool verifies(const Signature& signature, const PublicKey& key, std::string_view message) {
    MessageVerifier verifier(signature, key);
    // The 14 bytes of MESSAGE go in as four pieces of 3 and one of 2, as substr cuts the last
    // piece short. The pieces do not line up with any hash block, and an empty message would cause
    // no update call.
    for (std::size_t at = 0; at < message.size(); at += 3) {
        verifier.update(utf8_bytes(message.substr(at, 3)));
    }
    // A prehashed signature covers the BLAKE2b-512 hash of the message and a legacy one the
    // message itself, so the caller hands over the whole message as well as the pieces.
    return verifier.verify(utf8_bytes(message));
}

TEST(MinisignKey, BothFormsOfAPublicKeyGiveTheSameKeyAndItsIdAsMinisignPrintsIt) {
    auto line = parse_public_key(KEY_A);
    auto file = parse_public_key(KEY_A_FILE);
    ASSERT_TRUE(line) << to_string(line.error());
    ASSERT_TRUE(file) << to_string(file.error());
    EXPECT_EQ(*line, *file);
    // The id is stored with its lowest byte first: the decoded bytes 33 16 1A 70 E8 1C 78 FE are
    // printed in reverse.
    EXPECT_EQ(key_id_text(line->id), "FE781CE8701A1633");
}

// A refusal with what it carries, and its words.
struct Refusal {
    std::string text;
    // Compared as a whole, so a field that a case leaves out must hold its default in the returned
    // error too.
    ParseError error;
    std::string words;
};

TEST(MinisignKey, MalformedKeysAreRefusedWithWhatIsWrong) {
    using enum ParseErrorKind;
    // The sizes follow from the base64: the short key has lost its last 4 of 56 characters, which
    // leaves 52, or 39 bytes. A key with a further line is refused here, though the list parser
    // accepts several lines.
    const std::vector<Refusal> cases = {
        {"", {.kind = KeyEmpty}, "the public key is empty"},
        {"RWQzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEqmTH!",
         {.kind = NotBase64, .line = Line::PublicKey},
         "the public key is not base64"},
        {"RWQzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEq",
         {.kind = WrongSize, .line = Line::PublicKey, .size = 39, .expected = 42},
         "the public key holds 39 bytes, not 42"},
        // "EE" instead of "Ed".
        {"RUUzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEqmTHm",
         {.kind = NotEd25519Key},
         "the public key is not an Ed25519 key"},
        {std::string(KEY_A) + "\nmore", {.kind = TextAfterKey}, "text follows the public key"},
    };
    for (const Refusal& c : cases) {
        auto key = parse_public_key(c.text);
        ASSERT_FALSE(key) << c.text;
        EXPECT_EQ(key.error(), c.error) << c.text;
        EXPECT_EQ(to_string(key.error()), c.words) << c.text;
    }
}

TEST(MinisignKey, AKeyListSkipsBlankLinesAndNamesTheKeyThatDoesNotParse) {
    auto keys = parse_public_keys(std::string(KEY_A) + "\n\n" + std::string(KEY_B) + "\n");
    ASSERT_TRUE(keys) << to_string(keys.error());
    ASSERT_EQ(keys->size(), 2u);
    // Checking the second entry's id shows that the blank line gave no key of its own and that the
    // order of the text is kept.
    EXPECT_EQ(key_id_text((*keys)[1].id), "8B92F592D9394ED1");
    auto broken = parse_public_keys(std::string(KEY_A) + "\nRWQ=\n");
    ASSERT_FALSE(broken);
    // Key numbers count from 1. "RWQ=" decodes to just the two bytes "Ed", so the algorithm is
    // right and the size alone is wrong.
    EXPECT_EQ(broken.error(),
              (KeyListError{.key_number = 2,
                            .error = {.kind = ParseErrorKind::WrongSize, .size = 2, .expected = 42}}));
    EXPECT_EQ(to_string(broken.error()), "key 2: the public key holds 2 bytes, not 42");
}

TEST(MinisignSignature, BothFormsParseAndVerifyTheirMessageAndComment) {
    const auto key = parse_public_key(KEY_A).value();
    // Both tuples must deduce to the same type for the braces to form one list. They do, since the
    // comment literals become const char* whatever their length.
    for (const auto& [text, algorithm, comment] :
         {std::tuple{PREHASHED, Algorithm::Prehashed, "zento: exe=Zento.exe"},
          std::tuple{LEGACY, Algorithm::Legacy, "legacy"}}) {
        auto signature = parse_signature(text);
        ASSERT_TRUE(signature) << to_string(signature.error());
        EXPECT_EQ(signature->algorithm, algorithm);
        EXPECT_EQ(signature->trusted_comment, comment);
        EXPECT_EQ(signature->key_id, key.id);
        // The comment and the message are checked by separate calls, since minisign signs them
        // separately. Neither result stands for the other.
        EXPECT_TRUE(trusted_comment_verifies(*signature, key));
        EXPECT_TRUE(verifies(*signature, key, MESSAGE));
        // One message has a changed letter at the same length, the other lacks the final newline,
        // so both content and length are shown to count.
        EXPECT_FALSE(verifies(*signature, key, "hello packagf\n"));
        EXPECT_FALSE(verifies(*signature, key, "hello package"));
    }
}

TEST(MinisignSignature, CrLfLinesAndNoFinalNewlineParseAlike) {
    std::string crlf;
    // The last newline is left off and the other three become CR LF. If the parser kept the CR,
    // the trusted comment compared below would end in one.
    for (const char c : PREHASHED.substr(0, PREHASHED.size() - 1)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    auto signature = parse_signature(crlf);
    ASSERT_TRUE(signature) << to_string(signature.error());
    EXPECT_EQ(signature->trusted_comment, "zento: exe=Zento.exe");
}

TEST(MinisignSignature, AnotherKeyOrAnAlteredCommentFails) {
    const auto key_a = parse_public_key(KEY_A).value();
    const auto key_b = parse_public_key(KEY_B).value();
    const auto signature = parse_signature(PREHASHED).value();
    EXPECT_FALSE(trusted_comment_verifies(signature, key_b));
    EXPECT_FALSE(verifies(signature, key_b, MESSAGE));
    // The replacement keeps the comment's form, so parsing still succeeds and the damage shows
    // only when the comment is verified. Code that relies on the comment must therefore check it,
    // even when the message verifies.
    auto altered = parse_signature(replaced(PREHASHED, "exe=Zento", "exe=Other")).value();
    EXPECT_FALSE(trusted_comment_verifies(altered, key_a));
    EXPECT_TRUE(verifies(altered, key_a, MESSAGE)); // the package signature does not cover the comment
}

TEST(MinisignSignature, MalformedSignaturesAreRefusedWithWhatIsWrong) {
    const std::string sig_line = "RUQzFhpw6Bx4/h6L9IhadTE1fznzFfE9tbxFrvL+OxhVbU274rsNF/3u7CEGxLT8MrwGF+/"
                                 "RWqYkq+T/G04Y23zOa9c4F88hjgc=";
    using enum ParseErrorKind;
    // The sizes can be followed by hand: 16 characters with two pads hold 10 bytes, and 8
    // characters taken from the global signature remove 6 of its 64, leaving 58. The search for
    // "trusted comment: zento" includes "zento" because "trusted comment: " alone also occurs
    // inside the first line's "untrusted comment: ".
    const std::vector<Refusal> cases = {
        {"", {.kind = NoUntrustedComment}, "the first line is not an untrusted comment"},
        {replaced(PREHASHED, "untrusted comment: ", "untrusted: "),
         {.kind = NoUntrustedComment},
         "the first line is not an untrusted comment"},
        {"untrusted comment: x\n", {.kind = NoSignatureLine}, "the signature line is missing"},
        {replaced(PREHASHED, sig_line, "RUQ*"),
         {.kind = NotBase64, .line = Line::Signature},
         "the signature line is not base64"},
        {replaced(PREHASHED, sig_line, "RUQzFhpw6Bx4/g=="),
         {.kind = WrongSize, .line = Line::Signature, .size = 10, .expected = 74},
         "the signature line holds 10 bytes, not 74"},
        // "EE" instead of "ED".
        {replaced(PREHASHED, "RUQz", "RUUz"),
         {.kind = UnknownAlgorithm},
         "the signature algorithm is neither ED nor Ed"},
        {replaced(PREHASHED, "trusted comment: zento", "zento"),
         {.kind = NoTrustedComment},
         "the third line is not a trusted comment"},
        {replaced(
             PREHASHED,
             "5AY0O5+eN9FmF3Mm3p9PKVn5yQb+l07x9h3JJyodx2KsWYrtqnz0zvjXXDQmhSCu2zvEiq7wxVzvPabZbZkIBw==\n",
             ""),
         {.kind = NoGlobalSignature},
         "the global signature is missing"},
        {replaced(PREHASHED, "Bw==", "Bw="),
         {.kind = NotBase64, .line = Line::GlobalSignature},
         "the global signature is not base64"},
        {replaced(PREHASHED, "5AY0O5+e", ""),
         {.kind = WrongSize, .line = Line::GlobalSignature, .size = 58, .expected = 64},
         "the global signature holds 58 bytes, not 64"},
        {std::string(PREHASHED) + "\nextra\n",
         {.kind = TextAfterSignature},
         "text follows the global signature"},
    };
    for (const Refusal& c : cases) {
        auto signature = parse_signature(c.text);
        ASSERT_FALSE(signature) << c.text;
        EXPECT_EQ(signature.error(), c.error) << c.text;
        EXPECT_EQ(to_string(signature.error()), c.words) << c.text;
    }
}

TEST(MinisignBinding, TheCanonicalFormOfTheInstructions) {
    // sha256 of "plugins/old codec.dll\0" and of nothing, as sha256sum prints them.
    const std::vector<std::string> names = {"plugins/old codec.dll"};
    // Each name goes into the hash with a zero byte after it, and the exe name comes last in the
    // text.
    EXPECT_EQ(instructions_binding("Zento.exe", names),
              "zento: delete-sha256=e4286fdf75eb9c6b21f0eaeed5cda81ac4bc70905d6a3f1274e124b1cf609f80 "
              "exe=Zento.exe");
    // An empty list hashes no bytes at all, not a lone zero byte. The space in the exe name is
    // kept as it is, without quotes.
    EXPECT_EQ(instructions_binding("My App.exe", {}),
              "zento: delete-sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 exe=My "
              "App.exe");
    // The names' boundaries count: "ab" is not "a" then "b".
    const std::vector<std::string> one = {"ab"};
    const std::vector<std::string> two = {"a", "b"};
    // With the zero bytes, the hashed inputs are "ab\0" and "a\0b\0"; joined without them, both
    // lists would give "ab" and the same binding.
    EXPECT_NE(instructions_binding("x", one), instructions_binding("x", two));
}

} // namespace
} // namespace zento::minisign
