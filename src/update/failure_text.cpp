#include "update/failure_text.h"

#include "common/text.h"
#include "platform/paths.h"
#include "update/catalogue.h"

#include <utility>

namespace zento {

namespace {

std::string shown_path(const std::filesystem::path& path) {
    return shown_input(platform::path_to_utf8(path));
}

std::string signature_detail(const SignatureFailure& failure) {
    switch (failure.kind) {
    case SignatureFailureKind::Unsigned:
        break;
    case SignatureFailureKind::BuildKeysMalformed:
        return fill_text(text::BUILD_KEYS_MALFORMED, {minisign::to_string(failure.keys)});
    case SignatureFailureKind::NotText:
        return std::string(text::SIGNATURE_NOT_TEXT);
    case SignatureFailureKind::TooLong:
        return fill_text(text::SIGNATURE_TOO_LONG,
                         {std::to_string(failure.size), std::to_string(SIGNATURE_MEMBER_LIMIT)});
    case SignatureFailureKind::NotASignature:
        return std::string(text::NOT_A_SIGNATURE);
    case SignatureFailureKind::Malformed:
        return minisign::to_string(failure.parse);
    case SignatureFailureKind::UntrustedKey:
        return fill_text(text::UNTRUSTED_KEY, {minisign::key_id_text(failure.key_id)});
    case SignatureFailureKind::CommentMismatch:
        return std::string(text::COMMENT_MISMATCH);
    case SignatureFailureKind::InstructionsMismatch:
        return std::string(text::INSTRUCTIONS_MISMATCH);
    case SignatureFailureKind::PackageMismatch:
        return std::string(text::PACKAGE_MISMATCH);
    }
    std::unreachable();
}

} // namespace

std::string failure_text(const PackageZipFailure& failure) {
    const std::string reason = zip::to_string(failure.error);
    switch (failure.stage) {
    case ZipStage::Archive:
        return fill_text(text::ZIP_INVALID, {reason});
    case ZipStage::EntryOpened:
        return fill_text(text::ZIP_ENTRY, {reason});
    case ZipStage::EntryRead:
        return reason;
    }
    std::unreachable();
}

std::string failure_text(const ExtractFailure& failure) {
    switch (failure.kind) {
    case ExtractFailureKind::Zip:
        return failure_text(failure.zip);
    case ExtractFailureKind::CannotCreate:
        return fill_text(text::CANNOT_WRITE, {shown_path(failure.path), platform::describe(failure.os)});
    case ExtractFailureKind::CannotWrite:
    case ExtractFailureKind::CannotOpen:
        return platform::describe(failure.os);
    }
    std::unreachable();
}

std::string failure_text(const SignatureFailure& failure) {
    if (failure.kind == SignatureFailureKind::Unsigned) {
        return std::string(text::UNSIGNED_PACKAGE);
    }
    return fill_text(text::INVALID_SIGNATURE, {signature_detail(failure)});
}

} // namespace zento
