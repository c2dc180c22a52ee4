/*
 * Checks a package signature at two moments. check_signature first judges the manifest, with its
 * signature text and signed comment, against the keys in the build; the check it returns is then
 * told of package bytes through arrived and gives its verdict in verify. The fixed texts below
 * were signed over PACKAGE and over the names in signed_manifest, so those have to stay in step.
 * LandedPackage instead signs its own bytes at run time and lands them in a growing buffer, where
 * moving has to come before the storage is reallocated or released, because the check may still be
 * reading from it.
 */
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

// Made by minisign 0.11 over PACKAGE: with key A prehashed, its trusted comment stating product zento,
// number 7 and binding the manifest below; with key B legacy (-l), the same statement and binding after other
// words; UNBOUND_BY_B with a plain comment; UNSTATED_BY_A binding but stating nothing; SPLIT_NAMES_BY_A
// binding the two names "a" and "b"; with key C, which the build does not hold.
constexpr std::string_view KEYS = "RWRCpzoaTpDBPgPfcZbot58cbYV9TBhVEumteXYEPiFVADNvy+bVBqg0\n"
                                  "RWTGcnvLULrXD4te1Wp+Tg/gz5taJzoveSqNiL5YgWgIAZCsMDBRSXSc\n";
// These are the 21 bytes that the fixed signatures cover. Changing one of them means signing the
// texts below again with the secret keys of A, B and C.
constexpr std::string_view PACKAGE = "PK\3\4 a small package\n";
// The last line signs the trusted comment together with the signature above it, so a change to the
// comment alone can be told from a changed package.
constexpr std::string_view BOUND_BY_A =
    "untrusted comment: signature from minisign secret key\n"
    "RURCpzoaTpDBPlACw8pghw8vzPx4vCr1nOSbctyr23KGfl0DrqL9Vro++gsMdrtcPcRL7p+70LKwqA6I8Y1V6rkrjJv4Mq5nzg4=\n"
    "trusted comment: timestamp:1767225600 product:zento number:7 zento: "
    "delete-sha256=e4286fdf75eb9c6b21f0eaeed5cda81ac4bc70905d6a3f1274e124b1cf609f80 exe=Zento.exe\n"
    "yJFjUflrR02/u+PXaJEwpapZWT1yUxIksDqVxTM3Cw32Ebte7NS9a57JPW5HERyZwnICeowdszNfSY7fPO2WBg==\n";
// The adjacent literals join into one unbroken string with no line ends in it, unlike the other
// texts, which need their four lines.
constexpr std::string_view BOUND_BY_A_BASE64 =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSQ3B6b2FUcERCUGxBQ3c4cGdodzh2"
    "elB4NHZDcjFuT1NiY3R5cjIzS0dmbDBEcnFMOVZybysrZ3NNZHJ0Y1BjUkw3cCs3MExLd3FBNkk4WTFWNnJrcmpKdjRNcTVuemc0PQp0"
    "cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzY3MjI1NjAwIHByb2R1Y3Q6emVudG8gbnVtYmVyOjcgemVudG86IGRlbGV0ZS1zaGEy"
    "NTY9ZTQyODZmZGY3NWViOWM2YjIxZjBlYWVlZDVjZGE4MWFjNGJjNzA5MDVkNmEzZjEyNzRlMTI0YjFjZjYwOWY4MCBleGU9WmVudG8u"
    "ZXhlCnlKRmpVZmxyUjAyL3UrUFhhSkV3cGFwWldUMXlVeElrc0RxVnhUTTNDdzMyRWJ0ZTdOUzlhNTdKUFc1SEVSeVp3bklDZW93ZHN6"
    "TmZTWTdmUE8yV0JnPT0K";
constexpr std::string_view LEGACY_BY_B =
    "untrusted comment: signature from minisign secret key\n"
    "RWTGcnvLULrXD/8x2NTeNrc7iIk2uoB6q/QqzSJbDTzB2X0LxuDcBkN6hweco95SEM0tLSxijvxOVLJ1c749KIaHkxL0EHQV8Qo=\n"
    "trusted comment: legacy by b product:zento number:7 zento: "
    "delete-sha256=e4286fdf75eb9c6b21f0eaeed5cda81ac4bc70905d6a3f1274e124b1cf609f80 exe=Zento.exe\n"
    "oMyKi8Ag7GZ0jw++eGLbR4veQCW2i7aCvifJUenN5dUZQ7S5WzGjFZO1gYkRlnKz4YmWXv9OWD4iQxIMWGzyBA==\n";
// Its signature line is the same as in LEGACY_BY_B, so it is good for PACKAGE. What sets it apart
// is the trusted comment and the line that signs it, which leaves the missing binding as the
// reason to refuse it.
constexpr std::string_view UNBOUND_BY_B =
    "untrusted comment: signature from minisign secret key\n"
    "RWTGcnvLULrXD/8x2NTeNrc7iIk2uoB6q/QqzSJbDTzB2X0LxuDcBkN6hweco95SEM0tLSxijvxOVLJ1c749KIaHkxL0EHQV8Qo=\n"
    "trusted comment: legacy by b\n"
    "t35BR6yWbdpuidRQ8XGCFiSBxkfZuujvx2bYEJmwFYMRJ6sNWHdXzxY0CrXfvX63mksg6BqCMC6W5e7qiPKGAA==\n";
// Shares its signature line with BOUND_BY_A and keeps the same binding, but has no product and
// number. The refusal it meets is therefore about the statement and not about the names.
constexpr std::string_view UNSTATED_BY_A =
    "untrusted comment: signature from minisign secret key\n"
    "RURCpzoaTpDBPlACw8pghw8vzPx4vCr1nOSbctyr23KGfl0DrqL9Vro++gsMdrtcPcRL7p+70LKwqA6I8Y1V6rkrjJv4Mq5nzg4=\n"
    "trusted comment: timestamp:1767225600 zento: "
    "delete-sha256=e4286fdf75eb9c6b21f0eaeed5cda81ac4bc70905d6a3f1274e124b1cf609f80 exe=Zento.exe\n"
    "yzxMUM6oAK85W4Ce9AGQM9ZgJxyIyuSsQ95Mi4vjVXDotI+Z+e8XgdoiGlynS9ar1WSfMyTtBN97J1B6F2wmAg==\n";
// States a product and a number, so that the list of names to delete is what decides the case that
// uses it.
constexpr std::string_view SPLIT_NAMES_BY_A =
    "untrusted comment: signature from minisign secret key\n"
    "RURCpzoaTpDBPlACw8pghw8vzPx4vCr1nOSbctyr23KGfl0DrqL9Vro++gsMdrtcPcRL7p+70LKwqA6I8Y1V6rkrjJv4Mq5nzg4=\n"
    "trusted comment: product:zento number:7 zento: "
    "delete-sha256=8fb20ef63ced4145fc2e983ffe597d1dcff39154c3bf21f0fa9dde6a0c50fdc9 exe=Zento.exe\n"
    "cWHiXavDch5kjDyW65Fmzj3+fRsB8vnQy5Bg1iEolovMfNWjPb3Au+Q/nBkJdGxxK9mcNEtsbfDKAbImy06vBg==\n";
constexpr std::string_view BY_C =
    "untrusted comment: signature from minisign secret key\n"
    "RUQIU1fDxeISepmg9fXWpHDzk5Q1dm7IyIw7kJKC7eYqFJ3sQJ+lHGhfzX66dJuCyFT3yxnZoCBqPvTll/3haQjO3DiXRmDLRA8=\n"
    "trusted comment: by c\n"
    "ht1CsgJ3SOu7CF7SjnYzpxYFULE05FPTE1kUgueuPeyXVdsRpn1f2I7euCZpUxRsymh5Qm6aXGPJlwG6y2qxCQ==\n";

// The executable name and the name to delete are the ones bound in the signed comments. Tests
// start from this matching manifest and change one field, so that a refusal has one cause.
UpdateManifest signed_manifest(std::string_view signature) {
    return {"https://h.test/p.zip",
            "Zento.exe",
            {"plugins/old codec.dll"},
            {SignatureMember::Kind::Text, std::string(signature)}};
}

// The manifest-time check, then the package in two pieces of one buffer and verified.
std::expected<void, SignatureFailure> whole_check(const UpdateManifest& manifest, std::string_view package) {
    // The result has two layers: an error means the manifest was refused, and a value that holds
    // nothing means the build has no keys. The two are asked in this order because the inner one
    // exists only on success.
    auto check = check_signature(manifest, KEYS);
    if (!check) {
        return std::unexpected(check.error());
    }
    if (!check->has_value()) {
        // ASSERT_ macros return without a value and so cannot stand in a function that returns
        // one. ADD_FAILURE marks the test as failed, and the error returned next just gives the
        // caller something to read.
        ADD_FAILURE() << "keys given, yet no check of the package";
        return std::unexpected(SignatureFailure{.kind = SignatureFailureKind::Unsigned});
    }
    // The pieces are views into one run of bytes, since verify is given the whole of what arrived.
    // PACKAGE splits into 5 and 16 bytes; a package shorter than 5 would break the precondition of
    // first(5).
    const std::span<const std::uint8_t> bytes = utf8_bytes(package);
    (*check)->arrived(bytes.first(5));
    (*check)->arrived(bytes.subspan(5));
    return (*check)->verify(bytes);
}

// With an empty key text the call succeeds and holds no check. The manifest's signature is made
// bad in two ways, wrong words and the NotText kind, and neither may turn into an error.
TEST(PackageSignature, WithoutKeysNothingIsReadOrChecked) {
    UpdateManifest manifest = signed_manifest("anything");
    manifest.signature.kind = SignatureMember::Kind::NotText;
    auto check = check_signature(manifest, "");
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->has_value());
}

// Covers key A with a prehashed signature, the same given as base64, and key B with a legacy one,
// each through both the manifest check and the package check.
TEST(PackageSignature, EitherKeyEitherFormEitherEncodingVerifies) {
    for (const std::string_view signature : {BOUND_BY_A, BOUND_BY_A_BASE64, LEGACY_BY_B}) {
        auto checked = whole_check(signed_manifest(signature), PACKAGE);
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a result that holds a value.
        EXPECT_TRUE(checked) << failure_text(checked.error());
    }
    // Asked again without the package, because the key id and the statement are known from the
    // manifest alone.
    auto check = check_signature(signed_manifest(LEGACY_BY_B), KEYS);
    ASSERT_TRUE(check && *check);
    // The id is written as sixteen hexadecimal digits with its leading zero kept.
    EXPECT_EQ((*check)->key_id(), "0FD7BA50CB7B72C6");
    // Read from the words product:zento and number:7 in the signed comment. The outer parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((*check)->statement(), (minisign::ReleaseStatement{"zento", 7}));
}

// One letter differs and the length stays the same. The manifest check still passes, since
// signature and comment are untouched, and the mismatch comes out of verify for the prehashed and
// the legacy form alike.
TEST(PackageSignature, AChangedPackageFailsAfterItsLastByte) {
    for (const std::string_view signature : {BOUND_BY_A, LEGACY_BY_B}) {
        auto checked = whole_check(signed_manifest(signature), "PK\3\4 a smalL package\n");
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), SignatureFailure{.kind = SignatureFailureKind::PackageMismatch});
    }
}

// No package byte is given here: check_signature alone has to refuse. The whole failure is
// compared, so the size, key id and parse error it carries are checked along with its kind.
TEST(PackageSignature, ManifestTimeRefusalsEachWithItsReason) {
    struct Case {
        std::string name;
        UpdateManifest manifest;
        SignatureFailure error;
    };
    UpdateManifest unsigned_manifest = signed_manifest("");
    // The member is set back to its default, which stands for a manifest that has no signature.
    unsigned_manifest.signature = {};
    UpdateManifest not_text = signed_manifest("");
    not_text.signature.kind = SignatureMember::Kind::NotText;
    // The signed comment stays genuine in this manifest and the next two; what no longer agrees
    // with it is the manifest's own executable name or delete list.
    UpdateManifest other_exe = signed_manifest(BOUND_BY_A);
    other_exe.exe_name = "Other.exe";
    UpdateManifest other_deletes = signed_manifest(BOUND_BY_A);
    other_deletes.files_to_delete.push_back("Zento.dll");
    UpdateManifest no_deletes = signed_manifest(BOUND_BY_A);
    no_deletes.files_to_delete.clear();
    UpdateManifest names_joined = signed_manifest(SPLIT_NAMES_BY_A);
    // The length has to be given, because a constructor taking just the pointer would stop at the
    // NUL and make the name "a". If names were joined with a NUL before hashing, this one name
    // would read the same as "a" and "b"; the expected refusal is for the control character
    // itself.
    names_joined.files_to_delete = {std::string("a\0b", 3)};
    using enum SignatureFailureKind;
    // The long texts are refused for their length, and the failure reports it: 16'385 is one more
    // than 16 KiB. The altered comment differs from the signed one by a single digit of its
    // timestamp, which leaves the package signature intact and spoils the signature over the
    // comment.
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
        {"a plain comment", signed_manifest(UNBOUND_BY_B), {.kind = Unbound}},
        {"bound, no product and number", signed_manifest(UNSTATED_BY_A), {.kind = NoStatement}},
        {"a NUL in a name to delete", names_joined, {.kind = ControlInDeleteName}},
    };
    for (const Case& c : cases) {
        auto check = check_signature(c.manifest, KEYS);
        // Stops at the first case that is wrongly accepted, since reading error() below needs a
        // refusal.
        ASSERT_FALSE(check) << c.name;
        EXPECT_EQ(check.error(), c.error) << c.name << ": " << failure_text(check.error());
    }
}

// The manifest is a good one, so the refusal can come only from the keys. A key text that cannot
// be read is an error and is not taken for having no keys, which would let packages through
// unchecked.
TEST(PackageSignature, MalformedBuildKeysRefuseEveryPackage) {
    auto check = check_signature(signed_manifest(BOUND_BY_A), "RWQ=\n");
    ASSERT_FALSE(check);
    // Four base64 characters with one padding sign hold two bytes, while a minisign public key
    // takes 42: two for the algorithm, eight for the id and 32 for the key. Keys are counted from
    // one in the failure.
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
    // The member initialisers have run before this body, so message is ready to be signed. A step
    // that fails makes value() throw, and the test then fails in its set-up instead of going on
    // with an empty signature.
    LandedPackage() {
        const minisign::SecretKey key =
            minisign::parse_secret_key_file(test_keys::text(test_keys::plain_secret))
                .value()
                .open("")
                .value();
        // The message is fed first and finish is given the trusted comment, which returns
        // signature text. That text goes through the same kind of parsing as a signature from
        // outside.
        minisign::Signer signer(key);
        signer.update(utf8_bytes(message));
        signature = minisign::parse_signature(signer.finish("zento: exe=Zento.exe").value()).value();
    }

    // Built directly, without check_signature, so the statement is handed in and need not appear
    // in the signed comment. The object is constructed in the caller's variable with no move in
    // between.
    PackageCheck check() const { return PackageCheck(signature, public_key, {"zento", 1}); }

    // The first `count` bytes of `bytes` landed in pieces of the sizes given, the last size repeated.
    static void land(PackageCheck& check, PackageBuffer& buffer, std::string_view bytes, std::size_t count,
                     const std::vector<std::size_t>& pieces) {
        // The index climbs to the last size and stays there: {7, 1'000'003, 13} gives 7, then
        // 1'000'003, then 13 until count is reached. The list must not be empty and its last size
        // must not be zero, or the loop would not end. count may not exceed the length of bytes.
        for (std::size_t piece = 0; buffer.size() < count; piece = std::min(piece + 1, pieces.size() - 1)) {
            const std::size_t size = std::min(pieces[piece], count - buffer.size());
            if (buffer.size() + size > buffer.capacity()) {
                // reserve can free the old storage, so the check has to let go of it first.
                // Starting from no room, a piece of 7 asks for 7; the next, of 1'000'003, asks for
                // max(14, 1'000'010).
                check.moving();
                buffer.reserve(std::max(2 * buffer.capacity(), buffer.size() + size));
            }
            const std::size_t at = buffer.size();
            // The room was made above, so this resize stays within the capacity and does not move
            // bytes that may be being read. The new part is filled before arrived tells of it.
            buffer.resize(at + size);
            std::memcpy(buffer.data() + at, bytes.data() + at, size);
            check.arrived(std::span(buffer).subspan(at));
        }
    }

    // Six MiB, or 6'291'456 bytes, so that the pieces used in the tests arrive many times over and
    // hashing can overlap with landing.
    const std::string message = test::noise(6 << 20, 29);
    const minisign::PublicKey public_key =
        minisign::parse_public_key(test_keys::text(test_keys::plain_public)).value();
    minisign::Signature signature;
};

TEST_F(LandedPackage, VerifiesInPlaceAndAcrossMovesAndFailsForAChangedByte) {
    std::string changed = message;
    // Flips one bit well inside the message. In pieces of 65'536 it falls in the 62nd of 96, so
    // neither the first nor the last piece gives it away.
    changed[4'000'000] ^= 1;
    struct Case {
        std::string name;
        std::size_t room;
        std::vector<std::size_t> pieces;
        // A view into message or changed, both of which outlive the table.
        std::string_view bytes;
        bool verifies;
    };
    // A fifth of the message is 1'258'291 bytes, and doubling asks for 2'516'582, 5'033'164 and
    // 10'066'328, so that case moves three times. The last case starts smaller and moves six times
    // before the verdict.
    const std::vector<Case> cases = {
        {"reserved whole, reads of 64 KiB", message.size(), {65'536}, message, true},
        {"a fifth reserved, moving as it grows", message.size() / 5, {1, 65'536, 300'000}, message, true},
        {"no room at first, odd pieces", 0, {7, 1'000'003, 13}, message, true},
        {"reserved whole, one byte changed", message.size(), {65'536}, changed, false},
        {"moving as it grows, one byte changed", 100'000, {65'536}, changed, false},
    };
    for (const Case& c : cases) {
        // The buffer is declared after the check and so is destroyed before it: no read of the
        // bytes may outlast verify.
        PackageCheck checking = check();
        PackageBuffer buffer;
        buffer.reserve(c.room);
        land(checking, buffer, c.bytes, c.bytes.size(), c.pieces);
        auto verified = checking.verify(buffer);
        EXPECT_EQ(verified.has_value(), c.verifies) << c.name;
        // A wrongly verified package is already reported above; asking it for an error would be
        // undefined.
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
        // Swapping with a temporary gives the storage back at the end of this statement, where
        // clear() would keep it allocated. A read still under way would then touch freed memory.
        PackageBuffer().swap(buffer);
        auto verified = checking.verify({}); // the prehashed digest is all it still needs
        EXPECT_TRUE(verified) << failure_text(verified.error());
    }
    {
        // A download cut half way: the check lets go, the buffer goes, the check ends unverified.
        PackageCheck checking = check();
        PackageBuffer buffer;
        buffer.reserve(message.size());
        // Half of the message is 3'145'728 bytes, exactly 48 pieces. verify is not called
        // afterwards, so the check's destruction has to cope with a package that never became
        // whole.
        land(checking, buffer, message, message.size() / 2, {65'536});
        checking.moving();
        PackageBuffer().swap(buffer);
    }
}

} // namespace
} // namespace zento
