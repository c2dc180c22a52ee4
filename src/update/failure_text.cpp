#include "update/failure_text.h"

#include "catalogue/catalogue.h"
#include "common/text.h"
#include "platform/paths.h"

#include <utility>
#include <variant>

namespace zento {

namespace {

std::string shown_path(const std::filesystem::path& path) {
    return shown_input(platform::path_to_utf8(path));
}

// The English detail that INVALID_SIGNATURE places after its words; none for an unsigned package, which
// has a sentence of its own.
std::string signature_detail(const SignatureFailure& failure) {
    switch (failure.kind) {
    case SignatureFailureKind::Unsigned:
        return {};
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
    case SignatureFailureKind::Unbound:
        return std::string(text::UNBOUND);
    case SignatureFailureKind::NoStatement:
        return std::string(text::NO_STATEMENT);
    case SignatureFailureKind::InstructionsMismatch:
        return std::string(text::INSTRUCTIONS_MISMATCH);
    case SignatureFailureKind::ControlInDeleteName:
        return std::string(text::CONTROL_IN_DELETE_NAME);
    case SignatureFailureKind::PackageMismatch:
        return std::string(text::PACKAGE_MISMATCH);
    case SignatureFailureKind::IndexMismatch:
        return std::string(text::INDEX_MISMATCH);
    case SignatureFailureKind::IndexMalformed:
        return std::string(text::INDEX_MALFORMED);
    }
    std::unreachable();
}

// Why the statement file in the install folder tells nothing.
std::string statement_file_detail(const InstalledReleaseFailure& failure) {
    switch (failure.kind) {
    case InstalledReleaseFailureKind::Link:
        return std::string(text::STATEMENT_LINK);
    case InstalledReleaseFailureKind::NotAFile:
        return std::string(text::STATEMENT_NOT_A_FILE);
    case InstalledReleaseFailureKind::TooLarge:
        return fill_text(text::STATEMENT_TOO_LARGE, {std::to_string(minisign::STATEMENT_FILE_LIMIT)});
    case InstalledReleaseFailureKind::Malformed:
        return std::string(text::STATEMENT_MALFORMED);
    case InstalledReleaseFailureKind::Unreadable:
    case InstalledReleaseFailureKind::OtherProduct:
    case InstalledReleaseFailureKind::Older:
        break;
    }
    return platform::describe(failure.os);
}

} // namespace

std::string failure_text(const ManifestFailure& failure) {
    switch (failure.kind) {
    case ManifestFailureKind::Connect:
        return fill_text(text::CONNECT_FAILED, {failure.request.description});
    case ManifestFailureKind::ReadFailed:
        return fill_text(text::READ_FAILED, {failure.read_error});
    case ManifestFailureKind::TooBig:
        return fill_text(text::READ_FAILED, {text::RESPONSE_TOO_BIG});
    case ManifestFailureKind::InvalidJson:
        return fill_text(text::INVALID_JSON, {json::to_string(failure.json)});
    case ManifestFailureKind::SuccessFalse:
        return std::string(text::SUCCESS_FALSE);
    case ManifestFailureKind::NoDownloadLink:
        return std::string(text::NO_DOWNLOAD_LINK);
    }
    std::unreachable();
}

std::string failure_text(const SignatureFailure& failure) {
    if (failure.kind == SignatureFailureKind::Unsigned) {
        return std::string(text::UNSIGNED_PACKAGE);
    }
    return fill_text(text::INVALID_SIGNATURE, {signature_detail(failure)});
}

std::string failure_text(const InstalledReleaseFailure& failure) {
    switch (failure.kind) {
    case InstalledReleaseFailureKind::OtherProduct:
        return fill_text(text::OTHER_PRODUCT, {failure.offered.product});
    case InstalledReleaseFailureKind::Older:
        return fill_text(text::OLDER_RELEASE,
                         {std::to_string(failure.offered.number), std::to_string(failure.installed.number)});
    case InstalledReleaseFailureKind::Link:
    case InstalledReleaseFailureKind::NotAFile:
    case InstalledReleaseFailureKind::TooLarge:
    case InstalledReleaseFailureKind::Malformed:
    case InstalledReleaseFailureKind::Unreadable:
        return fill_text(text::INSTALLED_RELEASE_UNREADABLE,
                         {std::string(minisign::STATEMENT_FILE_NAME), statement_file_detail(failure)});
    }
    std::unreachable();
}

std::string failure_text(const CloseFailure& failure) {
    return fill_text(text::APP_STILL_RUNNING,
                     {process_list(failure.still_running, ProcessListForm::NamesAndPaths)});
}

std::string failure_text(const InstallDirFailure& failure) {
    return platform::describe(failure.current_directory);
}

std::string failure_text(const DownloadFailure& failure) {
    const std::string status = std::to_string(failure.status.value_or(0));
    switch (failure.kind) {
    case DownloadFailureKind::Request:
        return fill_text(text::DOWNLOAD_FAILED, {failure.detail});
    case DownloadFailureKind::UnexpectedStatus:
        return fill_text(text::DOWNLOAD_FAILED_STATUS, {status});
    case DownloadFailureKind::NoByteRange:
        return fill_text(text::NO_BYTE_RANGE, {status});
    case DownloadFailureKind::OutOfMemory:
        return fill_text(text::OUT_OF_MEMORY, {std::to_string(failure.bytes)});
    case DownloadFailureKind::SizeMismatch:
        return fill_text(text::SIZE_MISMATCH,
                         {std::to_string(failure.bytes), std::to_string(failure.expected_bytes)});
    case DownloadFailureKind::PartCutShort:
        return std::string(text::PART_CUT_SHORT);
    case DownloadFailureKind::ReadFailed:
        return failure.detail;
    }
    std::unreachable();
}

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

std::string failure_text(const delta::DeltaFailure& failure) {
    const std::string name = shown_input(failure.name);
    switch (failure.kind) {
    case delta::DeltaFailureKind::Mismatch:
        return fill_text(text::PIECES_MISMATCH, {name});
    case delta::DeltaFailureKind::SeedChanged:
        return fill_text(text::SEED_CHANGED, {name});
    }
    std::unreachable();
}

std::string failure_text(const LaunchFailure& failure) {
    const std::string name = shown_input(failure.exe_name);
    switch (failure.kind) {
    case LaunchFailureKind::ExeMissing:
        return fill_text(text::EXE_MISSING, {name});
    case LaunchFailureKind::CannotStart:
        return fill_text(text::CANNOT_START, {name, platform::describe(failure.os)});
    }
    std::unreachable();
}

std::string failure_text(const UpdateFailure& failure) {
    return std::visit([](const auto& step) { return failure_text(step); }, failure);
}

UpdateRun worded_update(RunConfig config) {
    return [config = std::move(config)](const StatusSender& sender) -> RunOutcome {
        if (auto run = run_update(sender, config); !run) {
            return std::unexpected(failure_text(run.error()));
        }
        return {};
    };
}

} // namespace zento
