/*
 * Pins the exact text that failure_text gives for the failures an update can end in. Each test
 * builds failures by hand, with no network, disk or archive involved, turns them into text and
 * passes a table of rows (label, actual text, expected text) to expect_words. The expected strings
 * are whole messages, so a changed prefix, space or bracket in the wording shows up here. Text
 * taken from lower layers, such as request, zip and OS errors, stays in English behind or without
 * a Vietnamese prefix.
 */
#include "common/worded.h"
#include "update/failure_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento {
namespace {

using test::expect_words;

// Built by hand rather than taken from a real call, so the number and message in the expected
// strings do not depend on the system running the test. It is rendered as "Is a directory (os
// error 21)".
const platform::OsError IS_A_DIRECTORY{21, "Is a directory"};

// The connect and read rows keep the lower layer's message whole after the prefix. The 404 is seen
// in the text only because that message already contains it.
TEST(FailureText, ManifestFailures) {
    using enum ManifestFailureKind;
    // failure_text is called with several failure types in this file. The typed parameter fixes
    // which one a bare braced list builds, so rows need to name just the fields that matter.
    auto worded = [](ManifestFailure failure) { return failure_text(failure); };
    expect_words({
        {"connect", worded({.kind = Connect, .request = {404, "https://127.0.0.1/m: status code 404"}}),
         "Không kết nối được máy chủ: https://127.0.0.1/m: status code 404"},
        {"read",
         worded(
             {.kind = ReadFailed, .read_error = "https://127.0.0.1/m: error reading the response body: x"}),
         "Không đọc được phản hồi: https://127.0.0.1/m: error reading the response body: x"},
        {"too big", worded({.kind = TooBig}),
         "Không đọc được phản hồi: response body is too big to be read as text"},
        {"json", worded({.kind = InvalidJson, .json = {json::ErrorKind::TrailingCharacters, 1, 5}}),
         "JSON không hợp lệ: trailing characters at line 1 column 5"},
        {"success", worded({.kind = SuccessFalse}), "Server trả về success = false"},
        {"no link", worded({.kind = NoDownloadLink}), "Không có link tải bản mới"},
    });
}

// Each running copy reads as "name (pid N, path)" and copies are joined with ", " inside one outer
// pair of brackets, which is why the text ends in "))". An install folder failure gets no prefix,
// just the OS message and its number.
TEST(FailureText, CloseAndInstallDirFailures) {
    // The nested braces are, from the outside in, the failure, its list of copies and one copy.
    // Adding a copy means adding an innermost group, as the second row does.
    expect_words({
        {"one copy", failure_text(CloseFailure{{{"zento.exe", "/opt/zento/zento.exe", 7}}}),
         "Ứng dụng Zento chưa đóng nên app update không thể ghi đè (zento.exe (pid 7, "
         "/opt/zento/zento.exe))"},
        {"two copies",
         failure_text(CloseFailure{
             {{"zento.exe", "/opt/zento/zento.exe", 7}, {"cap_nhat.exe", "/opt/zento/cap_nhat.exe", 9}}}),
         "Ứng dụng Zento chưa đóng nên app update không thể ghi đè (zento.exe (pid 7, /opt/zento/zento.exe), "
         "cap_nhat.exe (pid 9, /opt/zento/cap_nhat.exe))"},
        {"install dir", failure_text(InstallDirFailure{{2, "No such file or directory"}}),
         "No such file or directory (os error 2)"},
    });
}

// Which fields reach the text depends on the kind: Request prints detail and leaves status out,
// while UnexpectedStatus and NoByteRange have only the status to show. ReadFailed passes detail
// through with no prefix.
TEST(FailureText, DownloadFailures) {
    using enum DownloadFailureKind;
    auto worded = [](DownloadFailure failure) { return failure_text(failure); };
    // The memory row uses 2 to the power 62, which fits no 32-bit type, so a byte count narrowed
    // on its way to the text would fail. In the size row the received count comes before the
    // expected one: 999 / 1000.
    expect_words({
        {"request", worded({.kind = Request, .status = 404, .detail = "https://h/p.zip: status code 404"}),
         "Tải ZIP thất bại: https://h/p.zip: status code 404"},
        {"status", worded({.kind = UnexpectedStatus, .status = 204}), "Tải ZIP thất bại: HTTP 204"},
        {"no range", worded({.kind = NoByteRange, .status = 416}), "Máy chủ không trả đoạn byte (HTTP 416)"},
        {"memory", worded({.kind = OutOfMemory, .bytes = 4611686018427387904ull}),
         "Không đủ bộ nhớ để tải bản cập nhật (4611686018427387904 byte)"},
        {"size", worded({.kind = SizeMismatch, .bytes = 999, .expected_bytes = 1000}),
         "File tải thiếu (999 / 1000 byte)"},
        {"cut short", worded({.kind = PartCutShort}), "Kết nối đóng trước khi tải đủ đoạn"},
        {"read",
         worded({.kind = ReadFailed, .detail = "https://h/p.zip: error reading the response body: x"}),
         "https://h/p.zip: error reading the response body: x"},
    });
}

// The executable's name is cleaned before it is shown: the escape character 0x1b becomes U+FFFD
// and the letters around it stay. In the literal, \x1b ends at the "t" because that is not a hex
// digit; a following letter from a to f would be swallowed into the escape.
TEST(FailureText, LaunchFailures) {
    using enum LaunchFailureKind;
    auto worded = [](LaunchFailure failure) { return failure_text(failure); };
    expect_words({
        {"missing", worded({.kind = ExeMissing, .exe_name = "Zento.exe"}),
         "Không thấy Zento.exe sau khi giải nén"},
        {"missing, control characters", worded({.kind = ExeMissing, .exe_name = "Zen\x1bto.exe"}),
         "Không thấy Zen\uFFFDto.exe sau khi giải nén"},
        {"cannot start",
         worded({.kind = CannotStart, .exe_name = "Zento.exe", .os = {8, "Exec format error"}}),
         "Không khởi động Zento.exe: Exec format error (os error 8)"},
    });
}

// A run's failure reads as the failure of the step that failed.
TEST(FailureText, ARunsFailureIsItsStepsWords) {
    // The step's type is spelled out inside each UpdateFailure because it decides which failure
    // the run holds. The expected strings carry nothing extra in front, so wrapping a failure must
    // not alter its wording.
    expect_words({
        {"manifest", failure_text(UpdateFailure{ManifestFailure{.kind = ManifestFailureKind::SuccessFalse}}),
         "Server trả về success = false"},
        {"signature", failure_text(UpdateFailure{SignatureFailure{.kind = SignatureFailureKind::Unsigned}}),
         "Bản cập nhật không có chữ ký"},
        {"install dir", failure_text(UpdateFailure{InstallDirFailure{{2, "No such file or directory"}}}),
         "No such file or directory (os error 2)"},
        {"extract",
         failure_text(UpdateFailure{ExtractFailure{.kind = ExtractFailureKind::Zip,
                                                   .zip = {ZipStage::Archive, zip::ErrorKind::NoEndRecord}}}),
         "Zip lỗi: invalid Zip archive: Could not find EOCD"},
        {"launch",
         failure_text(
             UpdateFailure{LaunchFailure{.kind = LaunchFailureKind::ExeMissing, .exe_name = "A.exe"}}),
         "Không thấy A.exe sau khi giải nén"},
    });
}

// For zip failures the stage picks the prefix: "Zip lỗi: " for the archive, "Zip entry: " for
// opening an entry, and none for reading its data. For file failures only CannotCreate names the
// path; CannotWrite and CannotOpen give the OS error alone.
TEST(FailureText, ExtractFailures) {
    using enum ExtractFailureKind;
    auto zip_at = [](ZipStage stage, zip::ErrorKind error) {
        return failure_text(ExtractFailure{.kind = Zip, .zip = {stage, error}});
    };
    // Sets a path for every kind, including those whose text omits it, so the rows also show that
    // the path is not printed there.
    auto file = [](ExtractFailureKind kind, const char* path) {
        return failure_text(ExtractFailure{.kind = kind, .path = path, .os = IS_A_DIRECTORY});
    };
    // In the control character row both the escape and the tab turn into U+FFFD, one for one,
    // while the printable "[2J" between them is kept.
    expect_words({
        {"archive", zip_at(ZipStage::Archive, zip::ErrorKind::NoEndRecord),
         "Zip lỗi: invalid Zip archive: Could not find EOCD"},
        {"entry", zip_at(ZipStage::EntryOpened, zip::ErrorKind::Encrypted),
         "Zip entry: unsupported Zip archive: Password required to decrypt file"},
        {"entry data", zip_at(ZipStage::EntryRead, zip::ErrorKind::BadChecksum), "Invalid checksum"},
        {"entry data truncated", zip_at(ZipStage::EntryRead, zip::ErrorKind::TruncatedData),
         "i/o error: Unexpected end of compressed data"},
        {"create", file(CannotCreate, "Zento.exe"), "Không ghi được Zento.exe: Is a directory (os error 21)"},
        {"create, control characters", file(CannotCreate, "a\x1b[2J\tb.dll"),
         "Không ghi được a\uFFFD[2J\uFFFDb.dll: Is a directory (os error 21)"},
        {"write", file(CannotWrite, "Zento.exe"), "Is a directory (os error 21)"},
        {"open a folder", file(CannotOpen, "bin"), "Is a directory (os error 21)"},
    });
}

// Unsigned has a sentence of its own. The other kinds share one Vietnamese prefix followed by an
// English reason.
TEST(FailureText, SignatureFailures) {
    using enum SignatureFailureKind;
    const std::string invalid = "Chữ ký bản cập nhật không hợp lệ: ";
    // A parse error nested in the build keys failure. Its line, size and expected fields become
    // "the public key holds 2 bytes, not 42", and key_number adds the "key 1" in front.
    const minisign::ParseError short_key{.kind = minisign::ParseErrorKind::WrongSize,
                                         .line = minisign::Line::PublicKey,
                                         .size = 2,
                                         .expected = 42};
    auto worded = [](SignatureFailure failure) { return failure_text(failure); };
    // The key id is stored least significant byte first and printed reversed in upper-case hex: 08
    // 53 57 c3 c5 e2 12 7a reads 7A12E2C5C3575308. In the too long row only the actual size comes
    // from the failure; the limit of 16384 is supplied by the wording itself.
    expect_words({
        {"unsigned", worded({.kind = Unsigned}), "Bản cập nhật không có chữ ký"},
        {"build keys", worded({.kind = BuildKeysMalformed, .keys = {.key_number = 1, .error = short_key}}),
         invalid + "this build's keys do not parse (key 1: the public key holds 2 bytes, not 42)"},
        {"not text", worded({.kind = NotText}), invalid + "the signature member is not a string"},
        {"too long", worded({.kind = TooLong, .size = 1'048'576}),
         invalid + "the signature member is 1048576 bytes, more than 16384"},
        {"not a signature", worded({.kind = NotASignature}),
         invalid + "neither a minisign signature nor base64 of one"},
        {"malformed",
         worded({.kind = Malformed, .parse = {.kind = minisign::ParseErrorKind::NoTrustedComment}}),
         invalid + "the third line is not a trusted comment"},
        {"untrusted key",
         worded({.kind = UntrustedKey, .key_id = {0x08, 0x53, 0x57, 0xc3, 0xc5, 0xe2, 0x12, 0x7a}}),
         invalid + "key id 7A12E2C5C3575308 is not trusted by this updater"},
        {"comment", worded({.kind = CommentMismatch}),
         invalid + "the trusted comment does not match its signature"},
        {"instructions", worded({.kind = InstructionsMismatch}),
         invalid + "the manifest's instructions differ from the signed ones"},
        {"package", worded({.kind = PackageMismatch}), invalid + "the package does not match its signature"},
        {"unbound", worded({.kind = Unbound}), invalid + "the trusted comment binds no instructions"},
        {"no statement", worded({.kind = NoStatement}),
         invalid + "the trusted comment names no product and release number"},
        {"control in a name", worded({.kind = ControlInDeleteName}),
         invalid + "a name in files_to_delete holds a control character"},
    });
}

TEST(FailureText, InstalledReleaseFailures) {
    using enum InstalledReleaseFailureKind;
    const minisign::ReleaseStatement offered{"other", 1};
    // Fills every field whatever the kind, so each row also proves that the wording picks only
    // what belongs to it. Older uses both numbers, offered first (1 < 2), OtherProduct uses the
    // offered name, and Unreadable is the one kind here that shows the OS error.
    auto worded = [&](InstalledReleaseFailureKind kind) {
        return failure_text(InstalledReleaseFailure{
            .kind = kind, .installed = {"zento", 2}, .offered = offered, .os = {13, "Permission denied"}});
    };
    const std::string unreadable = "Không đọc được bản đang cài (.zento-installed-release): ";
    expect_words({
        {"older", worded(Older), "Bản cập nhật cũ hơn bản đang cài (1 < 2)"},
        {"other product", worded(OtherProduct), "Bản cập nhật dành cho sản phẩm khác: other"},
        {"link", worded(Link), unreadable + "it is a link"},
        {"not a file", worded(NotAFile), unreadable + "it is not a file"},
        {"too large", worded(TooLarge), unreadable + "it holds more than 256 bytes"},
        {"malformed", worded(Malformed), unreadable + "it holds no product and release number"},
        {"unreadable", worded(Unreadable), unreadable + "Permission denied (os error 13)"},
    });
}

} // namespace
} // namespace zento
