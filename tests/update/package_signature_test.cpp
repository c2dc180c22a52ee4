#include "common/minisign_made_keys.h"
#include "common/test_bytes.h"
#include "common/utf8.h"
#include "signature/secret_key.h"
#include "signature/signer.h"
#include "update/failure_text.h"
#include "update/package_signature.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace zento {
namespace {

using test::replaced;

// Made by minisign 0.11 over PACKAGE: with key A prehashed, its trusted comment binding the manifest below;
// with key B legacy (-l), a plain comment; with key C, which the build does not hold.
constexpr std::string_view KEYS = "RWQzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEqmTHm\n"
                                  "RWTRTjnZkvWSiyhJuET7EDvPEZHmPfKsbCIpIg63Ef1+UiCXMBIvu15B\n";
constexpr std::string_view PACKAGE = "PK\3\4 a small package\n";
constexpr std::string_view BOUND_BY_A =
    "untrusted comment: signature from minisign secret key\n"
    "RUQzFhpw6Bx4/pxpQiYVU4zKG52DuTTmHQuMMkzbNpu8caL16/MHJ4Gf7oc56VRBX4OPcDCT6N8yeoXNhtwaTgHoyOfOEJnyUwo=\n"
    "trusted comment: timestamp:1767225600 zento: "
    "delete-sha256=e4286fdf75eb9c6b21f0eaeed5cda81ac4bc70905d6a3f1274e124b1cf609f80 exe=Zento.exe\n"
    "EHYFrVmmcLmVIqldnOqEasLX4jdP49k4mNuFg835hbhNJyW9Eoho+1KHjcZQ27KvEf5fZm32FNzbSPMBmbrLAA==\n";
constexpr std::string_view BOUND_BY_A_BASE64 =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRekZocHc2Qng0L3B4cFFpWVZVNHpL"
    "RzUyRHVUVG1IUXVNTWt6Yk5wdThjYUwxNi9NSEo0R2Y3b2M1NlZSQlg0T1BjRENUNk44eWVvWE5odHdhVGdIb3lPZk9FSm55VXdvPQp0"
    "cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzY3MjI1NjAwIHplbnRvOiBkZWxldGUtc2hhMjU2PWU0Mjg2ZmRmNzVlYjljNmIyMWYw"
    "ZWFlZWQ1Y2RhODFhYzRiYzcwOTA1ZDZhM2YxMjc0ZTEyNGIxY2Y2MDlmODAgZXhlPVplbnRvLmV4ZQpFSFlGclZtbWNMbVZJcWxkbk9x"
    "RWFzTFg0amRQNDlrNG1OdUZnODM1aGJoTkp5VzlFb2hvKzFLSGpjWlEyN0t2RWY1ZlptMzJGTnpiU1BNQm1ickxBQT09Cg==";
constexpr std::string_view LEGACY_BY_B =
    "untrusted comment: signature from minisign secret key\n"
    "RWTRTjnZkvWSi7Ugizoq60N7I9pUSamg1qYFp5IFdNVZIGzL7lOjvfnb86yb9D8aMbnIel301TW7HPaDIvXjxI3DcDWD4hVnDgo=\n"
    "trusted comment: legacy by b\n"
    "ryqQr0OloV7QrwpcSfnF+L971mf8ppXG28XUaDHVGfzPP6WAZ2HflrrIaNhrTXQv4tu0rwiqKAo65WnqhWKZAQ==\n";
constexpr std::string_view BY_C =
    "untrusted comment: signature from minisign secret key\n"
    "RUQIU1fDxeISepmg9fXWpHDzk5Q1dm7IyIw7kJKC7eYqFJ3sQJ+lHGhfzX66dJuCyFT3yxnZoCBqPvTll/3haQjO3DiXRmDLRA8=\n"
    "trusted comment: by c\n"
    "ht1CsgJ3SOu7CF7SjnYzpxYFULE05FPTE1kUgueuPeyXVdsRpn1f2I7euCZpUxRsymh5Qm6aXGPJlwG6y2qxCQ==\n";

UpdateManifest signed_manifest(std::string_view signature) {
    return {"https://h.test/p.zip",
            "Zento.exe",
            {"plugins/old codec.dll"},
            {SignatureMember::Kind::Text, std::string(signature)}};
}

// The manifest-time check, then the package in two pieces of one buffer and verified.
std::expected<void, SignatureFailure> whole_check(const UpdateManifest& manifest, std::string_view package) {
    auto check = check_signature(manifest, KEYS);
    if (!check) {
        return std::unexpected(check.error());
    }
    if (!check->has_value()) {
        ADD_FAILURE() << "keys given, yet no check of the package";
        return std::unexpected(SignatureFailure{.kind = SignatureFailureKind::Unsigned});
    }
    const std::span<const std::uint8_t> bytes = utf8_bytes(package);
    (*check)->arrived(bytes.first(5));
    (*check)->arrived(bytes.subspan(5));
    return (*check)->verify(bytes);
}

TEST(PackageSignature, WithoutKeysNothingIsReadOrChecked) {
    UpdateManifest manifest = signed_manifest("anything");
    manifest.signature.kind = SignatureMember::Kind::NotText;
    auto check = check_signature(manifest, "");
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->has_value());
}

TEST(PackageSignature, EitherKeyEitherFormEitherEncodingVerifies) {
    for (const std::string_view signature : {BOUND_BY_A, BOUND_BY_A_BASE64, LEGACY_BY_B}) {
        auto checked = whole_check(signed_manifest(signature), PACKAGE);
        EXPECT_TRUE(checked) << failure_text(checked.error());
    }
    auto check = check_signature(signed_manifest(LEGACY_BY_B), KEYS);
    ASSERT_TRUE(check && *check);
    EXPECT_EQ((*check)->key_id(), "8B92F592D9394ED1");
}

TEST(PackageSignature, AChangedPackageFailsAfterItsLastByte) {
    for (const std::string_view signature : {BOUND_BY_A, LEGACY_BY_B}) {
        auto checked = whole_check(signed_manifest(signature), "PK\3\4 a smalL package\n");
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), SignatureFailure{.kind = SignatureFailureKind::PackageMismatch});
    }
}

TEST(PackageSignature, ManifestTimeRefusalsEachWithItsReason) {
    struct Case {
        std::string name;
        UpdateManifest manifest;
        SignatureFailure error;
    };
    UpdateManifest unsigned_manifest = signed_manifest("");
    unsigned_manifest.signature = {};
    UpdateManifest not_text = signed_manifest("");
    not_text.signature.kind = SignatureMember::Kind::NotText;
    UpdateManifest other_exe = signed_manifest(BOUND_BY_A);
    other_exe.exe_name = "Other.exe";
    UpdateManifest other_deletes = signed_manifest(BOUND_BY_A);
    other_deletes.files_to_delete.push_back("Zento.dll");
    UpdateManifest no_deletes = signed_manifest(BOUND_BY_A);
    no_deletes.files_to_delete.clear();
    using enum SignatureFailureKind;
    const std::vector<Case> cases = {
        {"no signature", unsigned_manifest, {.kind = Unsigned}},
        {"not a string", not_text, {.kind = NotText}},
        {"a megabyte", signed_manifest(std::string(1'048'576, 'A')), {.kind = TooLong, .size = 1'048'576}},
        {"just past the limit", signed_manifest(std::string(16'385, 'A')), {.kind = TooLong, .size = 16'385}},
        {"neither text nor base64", signed_manifest("signature"), {.kind = NotASignature}},
        {"malformed",
         signed_manifest(replaced(BOUND_BY_A, "trusted comment: time", "time")),
         {.kind = Malformed, .parse = {.kind = minisign::ParseErrorKind::NoTrustedComment}}},
        // Its id as a little-endian number: 7A12E2C5C3575308.
        {"another key",
         signed_manifest(BY_C),
         {.kind = UntrustedKey, .key_id = {0x08, 0x53, 0x57, 0xc3, 0xc5, 0xe2, 0x12, 0x7a}}},
        {"altered comment",
         signed_manifest(replaced(BOUND_BY_A, "1767225600", "1767225601")),
         {.kind = CommentMismatch}},
        {"other exe_filename", other_exe, {.kind = InstructionsMismatch}},
        {"other files_to_delete", other_deletes, {.kind = InstructionsMismatch}},
        {"no files_to_delete", no_deletes, {.kind = InstructionsMismatch}},
    };
    for (const Case& c : cases) {
        auto check = check_signature(c.manifest, KEYS);
        ASSERT_FALSE(check) << c.name;
        EXPECT_EQ(check.error(), c.error) << c.name << ": " << failure_text(check.error());
    }
}

TEST(PackageSignature, MalformedBuildKeysRefuseEveryPackage) {
    auto check = check_signature(signed_manifest(BOUND_BY_A), "RWQ=\n");
    ASSERT_FALSE(check);
    const minisign::ParseError two_bytes{.kind = minisign::ParseErrorKind::WrongSize,
                                         .line = minisign::Line::PublicKey,
                                         .size = 2,
                                         .expected = 42};
    EXPECT_EQ(check.error(), (SignatureFailure{.kind = SignatureFailureKind::BuildKeysMalformed,
                                               .keys = {.key_number = 1, .error = two_bytes}}));
}

// --- the hashing thread, reading the bytes where they land ---

// A package of noise, signed prehashed by minisign's own key, landed in a buffer the way a download lands it:
// each piece written into the room left and then told to the check, which may still be reading what came
// before; when the room is spent the check is told, and the buffer moves into twice the room.
class LandedPackage : public ::testing::Test {
protected:
    LandedPackage() {
        const minisign::SecretKey key =
            minisign::parse_secret_key_file(test_keys::text(test_keys::plain_secret))
                .value()
                .open("")
                .value();
        minisign::Signer signer(key);
        signer.update(utf8_bytes(message));
        signature = minisign::parse_signature(signer.finish("zento: exe=Zento.exe").value()).value();
    }

    PackageCheck check() const { return PackageCheck(signature, public_key); }

    // The first `count` bytes of `bytes` landed in pieces of the sizes given, the last size repeated.
    static void land(PackageCheck& check, PackageBuffer& buffer, std::string_view bytes, std::size_t count,
                     const std::vector<std::size_t>& pieces) {
        for (std::size_t piece = 0; buffer.size() < count; piece = std::min(piece + 1, pieces.size() - 1)) {
            const std::size_t size = std::min(pieces[piece], count - buffer.size());
            if (buffer.size() + size > buffer.capacity()) {
                check.moving();
                buffer.reserve(std::max(2 * buffer.capacity(), buffer.size() + size));
            }
            const std::size_t at = buffer.size();
            buffer.resize(at + size);
            std::memcpy(buffer.data() + at, bytes.data() + at, size);
            check.arrived(std::span(buffer).subspan(at));
        }
    }

    const std::string message = test::noise(6 << 20, 29);
    const minisign::PublicKey public_key =
        minisign::parse_public_key(test_keys::text(test_keys::plain_public)).value();
    minisign::Signature signature;
};

TEST_F(LandedPackage, VerifiesInPlaceAndAcrossMovesAndFailsForAChangedByte) {
    std::string changed = message;
    changed[4'000'000] ^= 1;
    struct Case {
        std::string name;
        std::size_t room;
        std::vector<std::size_t> pieces;
        std::string_view bytes;
        bool verifies;
    };
    const std::vector<Case> cases = {
        {"reserved whole, reads of 64 KiB", message.size(), {65'536}, message, true},
        {"a fifth reserved, moving as it grows", message.size() / 5, {1, 65'536, 300'000}, message, true},
        {"no room at first, odd pieces", 0, {7, 1'000'003, 13}, message, true},
        {"reserved whole, one byte changed", message.size(), {65'536}, changed, false},
        {"moving as it grows, one byte changed", 100'000, {65'536}, changed, false},
    };
    for (const Case& c : cases) {
        PackageCheck checking = check();
        PackageBuffer buffer;
        buffer.reserve(c.room);
        land(checking, buffer, c.bytes, c.bytes.size(), c.pieces);
        auto verified = checking.verify(buffer);
        EXPECT_EQ(verified.has_value(), c.verifies) << c.name;
        if (!c.verifies && !verified) {
            EXPECT_EQ(verified.error(), SignatureFailure{.kind = SignatureFailureKind::PackageMismatch})
                << c.name;
        }
    }
}

// Once moving() returns the bytes may go: every one has been hashed, and no read of them is under way.
TEST_F(LandedPackage, LetsGoOfTheBytesBeforeTheyGo) {
    {
        PackageCheck checking = check();
        PackageBuffer buffer;
        buffer.reserve(message.size());
        land(checking, buffer, message, message.size(), {65'536});
        checking.moving();
        PackageBuffer().swap(buffer);
        auto verified = checking.verify({}); // the prehashed digest is all it still needs
        EXPECT_TRUE(verified) << failure_text(verified.error());
    }
    {
        // A download cut half way: the check lets go, the buffer goes, the check ends unverified.
        PackageCheck checking = check();
        PackageBuffer buffer;
        buffer.reserve(message.size());
        land(checking, buffer, message, message.size() / 2, {65'536});
        checking.moving();
        PackageBuffer().swap(buffer);
    }
}

} // namespace
} // namespace zento
