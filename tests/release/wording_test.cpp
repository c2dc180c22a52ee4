/*
 * Builds failure values by hand and compares the sentence describe makes of them with the exact
 * text a user would see, so no failure has to be provoked. Each test hands expect_words rows of a
 * label, the sentence made and the sentence wanted. Failures nest: a pack failure may carry a
 * scan, key, zip or manifest failure, and its sentence puts a prefix, and often an ending, around
 * the inner one. Changing an inner sentence therefore breaks rows in several tests, and those rows
 * have to change together.
 */
#include "common/worded.h"
#include "release/wording.h"

#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

using test::expect_words;

// Number and message are written out instead of being taken from the running system, so the rows
// can spell "Permission denied (os error 13)" in full on each platform.
const platform::OsError DENIED{13, "Permission denied"};
// The standard library chooses the message of a std::error_code, and it differs between platforms.
// The rows therefore append IS_DIRECTORY.message() to the wanted text instead of spelling it out.
// Which error it is plays no part; the rows need just some code with a message.
const std::error_code IS_DIRECTORY = std::make_error_code(std::errc::is_a_directory);

// Covers the failures of reading a secret key and those of the signer. Most kinds are a fixed
// sentence. The ones with numbers must print what the failure carries: {WrongSize, 157, 158} gives
// the size found first and the size wanted second, and the signer's 8173 is the limit passed in.
TEST(Wording, SecretKeysAndTheSigner) {
    using enum minisign::SecretKeyError;
    // Naming the parameter's type lets a row pass a bare braced list such as {WrongSize, 157,
    // 158}; describe itself takes many failure types. The lambdas in the tests below serve the
    // same end.
    const auto key = [](minisign::SecretKeyFailure failure) { return describe(failure); };
    // The sentences name neither file nor option, because they are also used as the inner part of
    // longer ones, where the caller's prefix says which key is meant.
    expect_words({
        {"sodium", key({SodiumNotReady}), "libsodium did not start"},
        {"comment", key({NoComment}), "the first line is not an untrusted comment"},
        {"base64", key({NotBase64}), "the secret key line is not base64 of a secret key"},
        {"size", key({WrongSize, 157, 158}), "the secret key holds 157 bytes, not 158"},
        {"ed25519", key({NotEd25519}), "the secret key is not an Ed25519 key"},
        {"kdf", key({UnknownKdf}), "the secret key is encrypted by an unknown key derivation"},
        {"checksum kind", key({UnknownChecksum}), "the secret key's checksum is of an unknown kind"},
        {"limits", key({LimitsTooHigh}), "the secret key's scrypt limits are beyond minisign's"},
        {"no password", key({NoPassword}), "the secret key is encrypted and no password was given"},
        {"empty password", key({EmptyPassword}), "the password is empty"},
        {"derived", key({NotDerived}), "the key could not be derived from the password (out of memory?)"},
        {"wrong password", key({WrongPassword}), "wrong password for the secret key"},
        {"checksum", key({ChecksumMismatch}), "the secret key's checksum does not match"},
        {"halves", key({HalvesDiffer}), "the secret key is damaged: its two halves do not belong together"},
        {"no guarded memory", key({NoGuardedMemory}), "no locked memory could be had for the secret key"},
        {"signed", describe(minisign::SignerFailure{minisign::SignerError::NoMessage}),
         "the signer holds no message: it has signed it already, or libsodium did not start"},
        {"line end", describe(minisign::SignerFailure{minisign::SignerError::LineEnd}),
         "the trusted comment holds a line end"},
        {"long comment", describe(minisign::SignerFailure{minisign::SignerError::CommentTooLong, 8173}),
         "the trusted comment is longer than 8173 bytes"},
    });
}

// A password failure holds its kind, a detail and a limit, and the kind decides what the detail
// means: a file for FileUnreadable and LineTooLong, a variable's name for VariableUnset, and a
// finished sentence for the two terminal kinds. A signing key failure puts "the secret key", the
// path and a colon before its reason, which may be a sentence of its own or that of the nested key
// or password failure.
TEST(Wording, PasswordsAndTheSigningKey) {
    using enum PasswordError;
    const auto password = [](PasswordFailure failure) { return describe(failure); };
    // Terminal adds the two options that give the password another way, while TerminalAgain prints
    // its detail alone. The limit of 1024 comes from the failure, but 16384 comes from the
    // wording, since the TooLong failure carries no number. In the last row the empty braces hold
    // the place of the key failure, because the password failure is the fourth member and the
    // members are filled by position.
    expect_words({
        {"file", password({FileUnreadable, "pw.txt"}), "cannot read the password file pw.txt"},
        {"line", password({LineTooLong, "pw.txt", 1024}),
         "the first line of pw.txt is longer than 1024 bytes"},
        {"variable", password({VariableUnset, "PW"}), "the environment variable PW is not set"},
        {"terminal", password({.kind = Terminal, .detail = "no terminal to read a password from"}),
         "no terminal to read a password from; to read the password elsewhere, give --password-file FILE or "
         "--password-env NAME"},
        {"terminal again", password({.kind = TerminalAgain, .detail = "the terminal input ended"}),
         "the terminal input ended"},
        {"differ", password({Differ}), "the two passwords differ"},
        {"empty", password({Empty}), "the password is empty"},
        {"key file", describe(SigningKeyFailure{SigningKeyError::Unreadable, "keys/r.key"}),
         "the secret key keys/r.key: cannot read it"},
        {"key file too long", describe(SigningKeyFailure{SigningKeyError::TooLong, "big.key"}),
         "the secret key big.key: longer than the 16384 bytes of a secret key file"},
        {"key",
         describe(
             SigningKeyFailure{SigningKeyError::Key, "r.key", {minisign::SecretKeyError::WrongPassword}}),
         "the secret key r.key: wrong password for the secret key"},
        {"key password",
         describe(SigningKeyFailure{SigningKeyError::Password, "r.key", {}, {VariableUnset, "PW"}}),
         "the secret key r.key: the environment variable PW is not set"},
    });
}

// Two kinds of system error appear here. A std::error_code is shown by its message alone, while a
// platform::OsError also shows its number in brackets. The password and key failures pass through
// without a prefix: "the two passwords differ" reads the same here as in the password test above.
TEST(Wording, Keygen) {
    // Named members are used because each kind fills different ones: a path with an error, a path
    // alone, or a nested failure without a path. The members left out keep their defaults and must
    // not show in the sentence.
    expect_words({
        {"folder",
         describe(KeygenFailure{.kind = KeygenError::FolderNotMade, .path = "k", .error = IS_DIRECTORY}),
         "cannot make the folder k: " + IS_DIRECTORY.message()},
        {"exists", describe(KeygenFailure{.kind = KeygenError::Exists, .path = "k/release.key"}),
         "k/release.key exists; a key file is never overwritten"},
        {"unwritable",
         describe(
             KeygenFailure{.kind = KeygenError::Unwritable, .path = "k/release.pub", .os_error = DENIED}),
         "cannot write k/release.pub: Permission denied (os error 13)"},
        {"password",
         describe(KeygenFailure{.kind = KeygenError::Password, .password = {PasswordError::Differ}}),
         "the two passwords differ"},
        {"key",
         describe(KeygenFailure{.kind = KeygenError::Key, .key = {minisign::SecretKeyError::SodiumNotReady}}),
         "libsodium did not start"},
    });
}

// Names from the release are outside input: a control character shows as U+FFFD.
TEST(Wording, TheFindingsOfTheReleaseChecks) {
    // The length defaults to 0 because the long path row is the one that sets it; the sentences of
    // the other kinds do not print it.
    const auto finding = [](FindingKind kind, std::vector<std::string> paths, std::size_t length = 0) {
        return describe(Finding{kind, std::move(paths), length});
    };
    // The paths of a finding are joined with a comma and a space, as in "Data, data". The three
    // exe findings start with the option instead of a bare path, since the mistake may lie in the
    // command line and not in the release. The long path row passes 139 with a path of 9
    // characters on purpose: the sentence must repeat the number in the finding and not count
    // again. A name the scan has already mended with U+FFFD goes through unchanged.
    expect_words({
        {"link", finding(FindingKind::Link, {"l"}), "l: a link (a package holds files and folders only)"},
        {"special", finding(FindingKind::NotRegular, {"pipe"}), "pipe: neither a file nor a folder"},
        {"utf8", finding(FindingKind::NotUtf8, {"a\uFFFD"}), "a\uFFFD: the name is not UTF-8"},
        {"reserved", finding(FindingKind::Reserved, {"plugins/COM1.dll"}),
         "plugins/COM1.dll: Windows takes the name for a device, trims it or reads a stream in it; "
         "the updater skips it"},
        {"forbidden", finding(FindingKind::Forbidden, {"bell\x07.txt"}),
         "bell\uFFFD.txt: holds a control character or one of \\ < > \" | ? *, "
         "which Windows cannot write in a name"},
        {"short name", finding(FindingKind::ShortName, {"ZENTO_~1.EXE"}),
         "ZENTO_~1.EXE: has the form of a Windows short name (~ and digits before the extension), "
         "which Windows may take for another file"},
        {"case", finding(FindingKind::CaseClash, {"Data", "data"}),
         "Data, data: one path under Windows' case rules"},
        {"exe name", finding(FindingKind::ExeNotStartable, {"../Z.exe"}),
         "--exe ../Z.exe: the updater would not start a file of this name"},
        {"exe folder", finding(FindingKind::ExeFolder, {"Z.exe"}), "--exe Z.exe: a folder, not a file"},
        {"exe missing", finding(FindingKind::ExeMissing, {"Z.exe"}),
         "--exe Z.exe: no such file in the release"},
        {"long", finding(FindingKind::LongPath, {"deep/path"}, 139),
         "deep/path: 139 characters; in an install folder of 120 characters "
         "the path passes the 260 of Windows' MAX_PATH"},
        {"deleted", finding(FindingKind::DeletedAndShipped, {"Lib.dll"}),
         "Lib.dll: in files_to_delete and shipped; the updater deletes it, then writes the package's copy"},
        {"not a folder", describe(ScanFailure{ScanError::NotFolder, "v2"}), "v2: not a folder"},
        {"unlisted", describe(ScanFailure{ScanError::Unlisted, "v2", IS_DIRECTORY}),
         "v2: cannot be listed: " + IS_DIRECTORY.message()},
    });
}

// Compression failures that concern a source file begin with or contain its path. Write leaves the
// path empty because its detail already names the output, and NoThread and Stopped belong to no
// file. A package check failure names the manifest's path for the three manifest kinds, while the
// public key and signature kinds leave it out.
TEST(Wording, CompressionAndThePackageCheck) {
    // The limit of 10485760 bytes, which is 10 * 1024 * 1024, travels in the failure and is
    // printed as given. The nested manifest, key and signature failures each have their own
    // member, and the kind decides which one is read. Some sentences are Vietnamese, or Vietnamese
    // with an English reason after the colon; the rows compare both parts letter for letter.
    expect_words({
        {"unreadable", describe(CompressFailure{CompressError::Unreadable, "v2/a.dll"}),
         "cannot read v2/a.dll"},
        {"changed", describe(CompressFailure{CompressError::Changed, "v2/a.dll"}),
         "v2/a.dll changed while it was packed"},
        {"zstd",
         describe(CompressFailure{CompressError::Zstd, "v2/a.dll", "Allocation error : not enough memory"}),
         "v2/a.dll: Allocation error : not enough memory"},
        {"write",
         describe(CompressFailure{CompressError::Write, {}, "cannot write o.zip: No space left on device"}),
         "cannot write o.zip: No space left on device"},
        {"thread", describe(CompressFailure{CompressError::NoThread}),
         "cannot start a thread to compress on"},
        {"stopped", describe(CompressFailure{CompressError::Stopped}), "stopped"},
        {"manifest", describe(PackageCheckFailure{PackageCheckError::ManifestUnreadable, "m.json"}),
         "m.json: cannot read it"},
        {"manifest long",
         describe(PackageCheckFailure{PackageCheckError::ManifestTooLong, "m.json", 10485760}),
         "m.json: longer than the 10485760 bytes the updater reads"},
        {"manifest invalid",
         describe(PackageCheckFailure{.kind = PackageCheckError::ManifestInvalid,
                                      .path = "m.json",
                                      .manifest = {ManifestFailureKind::SuccessFalse}}),
         "m.json: Server trả về success = false"},
        {"public key",
         describe(PackageCheckFailure{.kind = PackageCheckError::PublicKeyInvalid,
                                      .key = {minisign::ParseErrorKind::KeyEmpty}}),
         "the public key does not parse: the public key is empty"},
        {"signature",
         describe(PackageCheckFailure{.kind = PackageCheckError::Signature,
                                      .signature = {SignatureFailureKind::PackageMismatch}}),
         "Chữ ký bản cập nhật không hợp lệ: the package does not match its signature"},
    });
}

// The ending tells the user what state the output folder is in. Failures in the options, the
// previous release or the key have no such ending. From the refusals on, the sentences end in
// "nothing written", even where a file ending in ".partial" is named. ManifestRename is the
// exception: the package has already taken its final name by then, so the sentence says that the
// package is in place and its manifest is not. A new kind of failure needs the ending that fits
// the step at which it occurs.
TEST(Wording, PackSaysWhatItLeftInTheOutputFolder) {
    // Used for two rows, the previous package and the one just made. The inner sentence is the
    // same, and the wrapping tells them apart: an option and a path in front for the first,
    // "nothing written" behind for the second.
    const PackageZipFailure no_end{ZipStage::Archive, zip::ErrorKind::NoEndRecord};
    // The stage decides the lead-in as much as the error does. At EntryRead the text is just
    // "Invalid checksum", while an error at the Archive stage is introduced as a faulty Zip
    // archive.
    const PackageZipFailure bad_crc{ZipStage::EntryRead, zip::ErrorKind::BadChecksum};
    const auto pack = [](PackFailure failure) { return describe(failure); };
    // The cause member takes a different failure type from row to row, and its sentence is set
    // into the outer one. A path held by both layers must appear once: "m.json" stands in the pack
    // failure, its cause and the nested check, yet the sentence names it a single time. Previous
    // key failures go three deep, as the manifest option, the key option and then the reason. Text
    // from outside is mended here too: the line end after "yesterday" becomes U+FFFD, which keeps
    // the message on one line. EntryCount prints the number found before the number wanted.
    expect_words({
        {"url", pack({.kind = PackError::Url, .name = "https://x/"}),
         "--url https://x/: its path does not end in a file name for the package"},
        {"epoch", pack({.kind = PackError::SourceDateEpoch, .name = "yesterday\n"}),
         "SOURCE_DATE_EPOCH is not a number of seconds: yesterday\uFFFD"},
        {"out in new", pack({.kind = PackError::OutInNew, .path = "v2/dist", .other = "v2"}),
         "--out v2/dist lies in --new v2: the next release would ship this one's package"},
        {"new", pack({.kind = PackError::NewRelease, .cause = ScanFailure{ScanError::NotFolder, "v2"}}),
         "--new v2: not a folder"},
        {"previous",
         pack({.kind = PackError::PreviousRelease, .cause = ScanFailure{ScanError::NotFolder, "v1"}}),
         "--previous v1: not a folder"},
        {"previous package", pack({.kind = PackError::PreviousPackageUnreadable, .path = "v1.zip"}),
         "--previous-package v1.zip: cannot read it"},
        {"previous zip", pack({.kind = PackError::PreviousPackage, .path = "v1.zip", .cause = no_end}),
         "--previous-package v1.zip: Zip lỗi: invalid Zip archive: Could not find EOCD"},
        {"previous manifest",
         pack({.kind = PackError::PreviousManifest,
               .path = "m.json",
               .cause = PreviousManifestFailure{.manifest = "m.json",
                                                .check = {PackageCheckError::ManifestUnreadable, "m.json"}}}),
         "--previous-manifest m.json: cannot read it"},
        {"previous manifest no key",
         pack({.kind = PackError::PreviousManifest,
               .cause = PreviousManifestFailure{.kind = PreviousManifestError::NoKey, .manifest = "m.json"}}),
         "--previous-manifest m.json: no key to check its signature with: give --key or --previous-key"},
        {"previous key unreadable",
         pack({.kind = PackError::PreviousManifest,
               .cause = PreviousManifestFailure{.kind = PreviousManifestError::KeyUnreadable,
                                                .manifest = "m.json",
                                                .path = "k.pub"}}),
         "--previous-manifest m.json: --previous-key k.pub: cannot read it"},
        {"previous key invalid",
         pack({.kind = PackError::PreviousManifest,
               .cause = PreviousManifestFailure{.kind = PreviousManifestError::KeyInvalid,
                                                .manifest = "m.json",
                                                .path = "k.pub",
                                                .key = {minisign::ParseErrorKind::KeyEmpty}}}),
         "--previous-manifest m.json: --previous-key k.pub: the public key is empty"},
        {"previous signature",
         pack({.kind = PackError::PreviousManifest,
               .cause = PreviousManifestFailure{.kind = PreviousManifestError::Signature,
                                                .manifest = "m.json",
                                                .signature = {SignatureFailureKind::Unsigned}}}),
         "--previous-manifest m.json: its signature is refused: Bản cập nhật không có chữ ký"},
        {"previous unbound",
         pack({.kind = PackError::PreviousManifest,
               .cause =
                   PreviousManifestFailure{.kind = PreviousManifestError::Unbound, .manifest = "m.json"}}),
         "--previous-manifest m.json: its signature does not bind its deletions"},
        {"key",
         pack({.kind = PackError::Key, .cause = SigningKeyFailure{SigningKeyError::Unreadable, "r.key"}}),
         "the secret key r.key: cannot read it"},
        {"refused", pack({.kind = PackError::Refused, .count = 3}), "3 refusals; nothing written"},
        {"interrupted", pack({.kind = PackError::Interrupted}), "interrupted; nothing written"},
        {"out", pack({.kind = PackError::OutFolder, .path = "o", .error = IS_DIRECTORY}),
         "--out o: " + IS_DIRECTORY.message() + "; nothing written"},
        {"write", pack({.kind = PackError::Write, .detail = "cannot write o/z.zip.partial: No space left"}),
         "cannot write o/z.zip.partial: No space left; nothing written"},
        {"compress",
         pack({.kind = PackError::Compress, .cause = CompressFailure{CompressError::Changed, "v2/a.dll"}}),
         "v2/a.dll changed while it was packed; nothing written"},
        {"read back", pack({.kind = PackError::ReadBack, .path = "o/z.zip.partial", .os_error = DENIED}),
         "cannot read o/z.zip.partial back: Permission denied (os error 13); nothing written"},
        {"sign",
         pack({.kind = PackError::Sign, .cause = minisign::SignerFailure{minisign::SignerError::LineEnd}}),
         "cannot sign: the trusted comment holds a line end; nothing written"},
        {"manifest", pack({.kind = PackError::ManifestUnwritten, .path = "o/manifest.json.partial"}),
         "cannot write o/manifest.json.partial; nothing written"},
        {"package", pack({.kind = PackError::PackageRefused, .cause = no_end}),
         "Zip lỗi: invalid Zip archive: Could not find EOCD; nothing written"},
        {"entries", pack({.kind = PackError::EntryCount, .count = 2, .expected = 3}),
         "the package holds 2 entries, not 3; nothing written"},
        {"entry header", pack({.kind = PackError::EntryHeader, .name = "a.dll"}),
         "entry a.dll read back: its name or mode differs; nothing written"},
        {"entry read", pack({.kind = PackError::EntryRead, .name = "a.dll", .cause = bad_crc}),
         "entry a.dll read back: Invalid checksum; nothing written"},
        {"entry differs", pack({.kind = PackError::EntryDiffers, .path = "v2/a.dll", .name = "a.dll"}),
         "entry a.dll read back: differs from v2/a.dll; nothing written"},
        {"entry shorter", pack({.kind = PackError::EntryShorter, .path = "v2/a.dll", .name = "a.dll"}),
         "entry a.dll read back: shorter than v2/a.dll; nothing written"},
        {"manifest read back",
         pack({.kind = PackError::ManifestReadBack,
               .cause = ManifestFailure{ManifestFailureKind::SuccessFalse}}),
         "the manifest read back: Server trả về success = false; nothing written"},
        {"manifest differs", pack({.kind = PackError::ManifestDiffers}),
         "the manifest read back names other instructions; nothing written"},
        {"signature",
         pack({.kind = PackError::SignatureReadBack,
               .cause = PackageCheckFailure{.kind = PackageCheckError::Signature,
                                            .signature = {SignatureFailureKind::PackageMismatch}}}),
         "the signature checked back: Chữ ký bản cập nhật không hợp lệ: "
         "the package does not match its signature; nothing written"},
        {"rename",
         pack({.kind = PackError::Rename,
               .path = "o/z.zip.partial",
               .other = "o/z.zip",
               .error = IS_DIRECTORY}),
         "cannot rename o/z.zip.partial to o/z.zip: " + IS_DIRECTORY.message() + "; nothing written"},
        {"manifest rename",
         pack({.kind = PackError::ManifestRename,
               .path = "o/manifest.json.partial",
               .other = "o/manifest.json",
               .placed = "o/z.zip",
               .error = IS_DIRECTORY}),
         "cannot rename o/manifest.json.partial to o/manifest.json: " + IS_DIRECTORY.message() +
             "; the package o/z.zip is in place, its manifest is not"},
    });
}

// These sentences have no ending about the output folder, unlike those of pack. The manifest
// failure puts "the manifest" before the package check's own sentence, which already starts with
// the path, and the signature failure is passed on as it is. An unreadable package shows the
// system's error, while an unreadable key shows its path alone.
TEST(Wording, Verify) {
    const auto verify = [](VerifyFailure failure) { return describe(failure); };
    // The refused row counts the findings it is given, here 2, and names neither of them. The
    // skipped name "Zento.ex." ends in a dot, one of the reasons its sentence lists; the sentence
    // gives the whole list and does not say which reason applied. For a faulty entry, the entry's
    // name comes first and the zip error follows, with the lead-in of the EntryOpened stage, which
    // differs from that of the Archive stage two rows earlier in the table's zip cases.
    expect_words({
        {"manifest",
         verify({.kind = VerifyError::Manifest, .check = {PackageCheckError::ManifestUnreadable, "m.json"}}),
         "the manifest m.json: cannot read it"},
        {"package", verify({.kind = VerifyError::PackageUnreadable, .path = "z.zip", .os_error = DENIED}),
         "cannot read the package z.zip: Permission denied (os error 13)"},
        {"key", verify({.kind = VerifyError::KeyUnreadable, .path = "r.pub"}), "cannot read the key r.pub"},
        {"signature",
         verify({.kind = VerifyError::Signature,
                 .check = {.kind = PackageCheckError::Signature,
                           .signature = {SignatureFailureKind::Unsigned}}}),
         "Bản cập nhật không có chữ ký"},
        {"zip",
         verify({.kind = VerifyError::Package, .zip = {ZipStage::Archive, zip::ErrorKind::NoEndRecord}}),
         "Zip lỗi: invalid Zip archive: Could not find EOCD"},
        {"skipped", verify({.kind = VerifyError::SkippedName, .name = "Zento.ex."}),
         "entry Zento.ex.: the Windows updater skips this name "
         "(a device, a trailing dot or space, ':', or outside the install folder)"},
        {"refused",
         verify({.kind = VerifyError::Refused,
                 .refusals = {{FindingKind::Forbidden, {"q?.txt"}}, {FindingKind::ShortName, {"A~1"}}}}),
         "2 refusals of the names the package holds"},
        {"entry",
         verify({.kind = VerifyError::Entry,
                 .name = "a.dll",
                 .zip = {ZipStage::EntryOpened, zip::ErrorKind::Encrypted}}),
         "entry a.dll: Zip entry: unsupported Zip archive: Password required to decrypt file"},
        {"interrupted", verify({.kind = VerifyError::Interrupted}), "interrupted"},
    });
}

} // namespace
} // namespace zento::release
