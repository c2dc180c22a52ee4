#include "update/failure_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento {
namespace {

struct Worded {
    std::string name;
    std::string text;
    std::string expected;
};

void expect_words(const std::vector<Worded>& cases) {
    for (const Worded& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.name;
    }
}

const platform::OsError IS_A_DIRECTORY{21, "Is a directory"};

TEST(FailureText, ExtractFailures) {
    using enum ExtractFailureKind;
    auto zip_at = [](ZipStage stage, zip::ErrorKind error) {
        return failure_text(ExtractFailure{.kind = Zip, .zip = {stage, error}});
    };
    auto file = [](ExtractFailureKind kind, const char* path) {
        return failure_text(ExtractFailure{.kind = kind, .path = path, .os = IS_A_DIRECTORY});
    };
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

TEST(FailureText, SignatureFailures) {
    using enum SignatureFailureKind;
    const std::string invalid = "Chữ ký bản cập nhật không hợp lệ: ";
    const minisign::ParseError short_key{.kind = minisign::ParseErrorKind::WrongSize,
                                         .line = minisign::Line::PublicKey,
                                         .size = 2,
                                         .expected = 42};
    auto worded = [](SignatureFailure failure) { return failure_text(failure); };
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
    });
}

} // namespace
} // namespace zento
