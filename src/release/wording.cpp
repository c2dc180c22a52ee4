/*
 * Turns the failure values of the release tools into the text a user reads, one describe overload
 * for each failure type. A failure that wraps another calls the overload for the inner one and
 * puts its own context in front, so a message grows from the outside in, as in "option path:
 * reason". The kind decides which members are read; the others are ignored. The switches have no
 * default and end in std::unreachable, so each new enumerator needs a case of its own: a kind
 * without one is undefined behaviour. Most messages carry no line end, which the callers add.
 */
#include "release/wording.h"

#include "common/text.h"
#include "formats/json.h"
#include "platform/paths.h"
#include "update/failure_text.h"

#include <string_view>
#include <utility>
#include <variant>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

// A path as a failure names it, outside input made fit to be shown.
std::string shown(const fs::path& path) {
    // The path is made UTF-8 first, since shown_input works on text and not on a path.
    return shown_input(platform::path_to_utf8(path));
}

// A path as the key and compression failures name it: its UTF-8 text as it is.
std::string plain(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// An empty list gives an empty string. The separator is put before a name once something has been
// written, so "a.txt" and "b.txt" give "a.txt, b.txt" with none at either end.
std::string joined_shown(const std::vector<std::string>& paths) {
    std::string names;
    for (const std::string& path : paths) {
        names += (names.empty() ? "" : ", ") + shown_input(path);
    }
    return names;
}

// A previous release's file that cannot be read: from its folder or from its package.
std::string previous_file_reason(std::string_view name, const PackCause& cause) {
    // The cause has to hold a CompressFailure or a PackageZipFailure: the first is tested for, and
    // std::get throws std::bad_variant_access if the second is not there either.
    return "the previous release's file " + shown_input(name) + ": " +
           (std::holds_alternative<CompressFailure>(cause)
                ? describe(std::get<CompressFailure>(cause))
                : failure_text(std::get<PackageZipFailure>(cause)));
}

} // namespace

// The text names no file, because this failure does not know one. The overload for
// SigningKeyFailure puts the path in front.
std::string describe(const minisign::SecretKeyFailure& failure) {
    using enum minisign::SecretKeyError;
    switch (failure.kind) {
    case SodiumNotReady:
        return "libsodium did not start";
    case NoComment:
        return "the first line is not an untrusted comment";
    case NotBase64:
        return "the secret key line is not base64 of a secret key";
    // The only kind here that reads size and expected: with 90 and 100 it gives "the secret key
    // holds 90 bytes, not 100".
    case WrongSize:
        return "the secret key holds " + std::to_string(failure.size) + " bytes, not " +
               std::to_string(failure.expected);
    case NotEd25519:
        return "the secret key is not an Ed25519 key";
    case UnknownKdf:
        return "the secret key is encrypted by an unknown key derivation";
    case UnknownChecksum:
        return "the secret key's checksum is of an unknown kind";
    case LimitsTooHigh:
        return "the secret key's scrypt limits are beyond minisign's";
    case NoPassword:
        return "the secret key is encrypted and no password was given";
    case EmptyPassword:
        return "the password is empty";
    case NotDerived:
        return "the key could not be derived from the password (out of memory?)";
    // Kept apart from ChecksumMismatch below, so that a user who mistyped the password is not told
    // that the key file is at fault.
    case WrongPassword:
        return "wrong password for the secret key";
    case ChecksumMismatch:
        return "the secret key's checksum does not match";
    case HalvesDiffer:
        return "the secret key is damaged: its two halves do not belong together";
    case NoGuardedMemory:
        return "no locked memory could be had for the secret key";
    }
    std::unreachable();
}

// limit is read for CommentTooLong alone; the other two kinds need nothing but the kind.
std::string describe(const minisign::SignerFailure& failure) {
    using enum minisign::SignerError;
    switch (failure.kind) {
    case NoMessage:
        return "the signer holds no message: it has signed it already, or libsodium did not start";
    case LineEnd:
        return "the trusted comment holds a line end";
    case CommentTooLong:
        return "the trusted comment is longer than " + std::to_string(failure.limit) + " bytes";
    }
    std::unreachable();
}

// source is the password file's name or the environment variable's, depending on the kind, and
// goes into the text as it is.
std::string describe(const PasswordFailure& failure) {
    using enum PasswordError;
    switch (failure.kind) {
    case FileUnreadable:
        return "cannot read the password file " + failure.source;
    case LineTooLong:
        return "the first line of " + failure.source + " is longer than " + std::to_string(failure.limit) +
               " bytes";
    case VariableUnset:
        return "the environment variable " + failure.source + " is not set";
    case Terminal:
        // The detail is the reason itself, and the hint on other password sources follows it.
        // TerminalAgain gives the detail without the hint.
        return failure.detail + "; to read the password elsewhere, " + std::string(OTHER_PASSWORD_SOURCES);
    case TerminalAgain:
        return failure.detail;
    case Differ:
        return "the two passwords differ";
    case Empty:
        return "the password is empty";
    }
    std::unreachable();
}

std::string describe(const SigningKeyFailure& failure) {
    // Each case sets only the reason, and the return adds the path, so the key file is named for a
    // wrong password as well as for an unreadable file.
    std::string reason;
    switch (failure.kind) {
    case SigningKeyError::Unreadable:
        reason = "cannot read it";
        break;
    case SigningKeyError::TooLong:
        // KEY_FILE_LIMIT is 16 * 1024, so this reads "longer than the 16384 bytes of a secret key
        // file".
        reason = "longer than the " + std::to_string(KEY_FILE_LIMIT) + " bytes of a secret key file";
        break;
    case SigningKeyError::Key:
        reason = describe(failure.key);
        break;
    case SigningKeyError::Password:
        reason = describe(failure.password);
        break;
    }
    return "the secret key " + plain(failure.path) + ": " + reason;
}

// source is the file being packed, and all kinds that concern one file name it. Write, NoThread
// and Stopped leave it out.
std::string describe(const CompressFailure& failure) {
    switch (failure.kind) {
    case CompressError::Unreadable:
        // The colon belongs to the detail: without one the text ends at the path, as in "cannot
        // read a.txt".
        return "cannot read " + plain(failure.source) + (failure.detail.empty() ? "" : ": " + failure.detail);
    case CompressError::Changed:
        return plain(failure.source) + " changed while it was packed";
    case CompressError::Link:
        return plain(failure.source) + " became a link while it was packed; it is not followed";
    case CompressError::Zstd:
        return plain(failure.source) + ": " + failure.detail;
    case CompressError::Write:
        // The detail is the whole message here, so whoever fills in a Write failure must say in it
        // what could not be written.
        return failure.detail;
    case CompressError::NoThread:
        return "cannot start a thread to compress on";
    case CompressError::Stopped:
        return "stopped";
    }
    std::unreachable();
}

std::string describe(const ScanFailure& failure) {
    switch (failure.kind) {
    case ScanError::NotFolder:
        return shown(failure.root) + ": not a folder";
    case ScanError::Unlisted:
        // error is read for Unlisted only; for NotFolder the kind says all there is to say.
        return shown(failure.root) + ": cannot be listed: " + failure.error.message();
    }
    std::unreachable();
}

std::string describe(const Finding& finding) {
    // Built once, since each case below uses it. A finding may concern several paths, and they
    // share one reason: "A.txt, a.txt: one path under Windows' case rules".
    const std::string path = joined_shown(finding.paths);
    switch (finding.kind) {
    case FindingKind::Link:
        return path + ": a link (a package holds files and folders only)";
    case FindingKind::NotRegular:
        return path + ": neither a file nor a folder";
    case FindingKind::NotUtf8:
        return path + ": the name is not UTF-8";
    case FindingKind::Reserved:
        return path + ": Windows takes the name for a device, trims it or reads a stream in it; "
                      "the updater skips it";
    case FindingKind::Forbidden:
        return path + ": holds a control character or one of \\ < > \" | ? *, "
                      "which Windows cannot write in a name";
    case FindingKind::ShortName:
        return path + ": has the form of a Windows short name (~ and digits before the extension), "
                      "which Windows may take for another file";
    case FindingKind::CaseClash:
        return path + ": one path under Windows' case rules";
    case FindingKind::ExeNotStartable:
        // The three Exe kinds start with the option, since the fault may lie in what the user
        // passed and not in the release folder.
        return "--exe " + path + ": the updater would not start a file of this name";
    case FindingKind::ExeFolder:
        return "--exe " + path + ": a folder, not a file";
    case FindingKind::ExeMissing:
        return "--exe " + path + ": no such file in the release";
    case FindingKind::LongPath:
        // The four placeholders are filled in order: path, length, 120 and 260. A path of length
        // 150 reads "150 characters; in an install folder of 120 characters the path passes the
        // 260 of Windows' MAX_PATH". The numbers count UTF-16 units, so a character outside the
        // basic plane counts as two.
        return fill_text("{}: {} characters; in an install folder of {} characters the path passes the {} of "
                         "Windows' MAX_PATH",
                         {path, std::to_string(finding.length), std::to_string(DEEP_INSTALL_DIR_LENGTH),
                          std::to_string(WINDOWS_PATH_LIMIT)});
    case FindingKind::DeletedAndShipped:
        return path +
               ": in files_to_delete and shipped; the updater deletes it, then writes the package's copy";
    }
    std::unreachable();
}

// The failure has two error members: error, a std::error_code, for the folder, and os_error,
// worded by platform::describe, for the file. A case that reads the wrong one would print an
// unrelated reason.
std::string describe(const KeygenFailure& failure) {
    switch (failure.kind) {
    case KeygenError::FolderNotMade:
        return "cannot make the folder " + plain(failure.path) + ": " + failure.error.message();
    case KeygenError::Exists:
        return plain(failure.path) + " exists; a key file is never overwritten";
    case KeygenError::Unwritable:
        return "cannot write " + plain(failure.path) + ": " + platform::describe(failure.os_error);
    case KeygenError::Password:
        // Passed on without a path, because the password or the key is at fault here and not the
        // file to be written.
        return describe(failure.password);
    case KeygenError::Key:
        return describe(failure.key);
    }
    std::unreachable();
}

// The manifest kinds begin with the path so that a caller can put words before it: verify's "the
// manifest " gives "the manifest m.json: cannot read it".
std::string describe(const PackageCheckFailure& failure) {
    switch (failure.kind) {
    case PackageCheckError::ManifestUnreadable:
        return shown(failure.path) + ": cannot read it";
    case PackageCheckError::ManifestTooLong:
        return shown(failure.path) + ": longer than the " + std::to_string(failure.limit) +
               " bytes the updater reads";
    case PackageCheckError::ManifestInvalid:
        return shown(failure.path) + ": " + failure_text(failure.manifest);
    case PackageCheckError::PublicKeyInvalid:
        // This kind and Signature name no path, as the check gets the key and the signature as
        // data and not as files.
        return "the public key does not parse: " + minisign::to_string(failure.key);
    case PackageCheckError::Signature:
        return failure_text(failure.signature);
    }
    std::unreachable();
}

namespace {

// Why a previous manifest that was read is not believed.
std::string previous_manifest_reason(const PreviousManifestFailure& failure) {
    // Gives the reason without the manifest's path, which the describe overload below puts in
    // front.
    switch (failure.kind) {
    // describe handles this kind before it calls here; the case keeps the switch complete.
    case PreviousManifestError::Manifest:
        return describe(failure.check);
    case PreviousManifestError::NoKey:
        return "no key to check its signature with: give --key or --previous-key";
    case PreviousManifestError::KeyUnreadable:
        // path is the file given as --previous-key, while the previous manifest itself is in the
        // member manifest.
        return "--previous-key " + shown(failure.path) + ": cannot read it";
    case PreviousManifestError::KeyInvalid:
        return "--previous-key " + shown(failure.path) + ": " + minisign::to_string(failure.key);
    case PreviousManifestError::Signature:
        return "its signature is refused: " + failure_text(failure.signature);
    case PreviousManifestError::Unbound:
        return "its signature does not bind its deletions";
    }
    std::unreachable();
}

} // namespace

std::string describe(const PreviousManifestFailure& failure) {
    // A manifest that could not be read or parsed already has its path in the text of check. The
    // prefix below would name it a second time.
    if (failure.kind == PreviousManifestError::Manifest) {
        return describe(failure.check);
    }
    return shown(failure.manifest) + ": " + previous_manifest_reason(failure);
}

namespace {

// Says only what is wrong, in words that follow a colon; describe puts the place in the index
// before it.
std::string index_reason(const index::IndexError& failure) {
    switch (failure.kind) {
    case index::IndexErrorKind::TooLong:
        return "longer than the " + std::to_string(index::INDEX_LIMIT) + " bytes an index may have";
    case index::IndexErrorKind::Json:
        return json::to_string(failure.json);
    case index::IndexErrorKind::Version:
        return "not an index of version " + std::to_string(index::INDEX_VERSION);
    case index::IndexErrorKind::Missing:
        return "missing or not of its type";
    case index::IndexErrorKind::BadHash:
        return "not 64 hex digits";
    case index::IndexErrorKind::BadName:
        return "not the name of a package entry";
    case index::IndexErrorKind::DuplicateName:
        return "the name of an earlier entry";
    case index::IndexErrorKind::DirectoryData:
        return "data of a folder";
    case index::IndexErrorKind::BadMethod:
        return "a method other than store (0), deflate (8) and Zstandard (93)";
    case index::IndexErrorKind::OutsidePackage:
        return "data beyond the package";
    case index::IndexErrorKind::StoredLength:
        return "a stored entry's length other than its size";
    case index::IndexErrorKind::ChunkSums:
        return "chunks that are empty or do not add up to the entry";
    case index::IndexErrorKind::ChunkedMethod:
        return "chunks of an entry that is not Zstandard";
    case index::IndexErrorKind::PatchesName:
        return "not a plain file name";
    case index::IndexErrorKind::NoPatchesFile:
        return "a patch in an index that names no patches file";
    case index::IndexErrorKind::OutsidePatches:
        return "a patch beyond the patches file";
    }
    std::unreachable();
}

} // namespace

std::string describe(const index::IndexError& failure) {
    // With where "w" and entry "a.txt" the text is "w (a.txt): " and the reason. Without an entry
    // the brackets are left out, and with neither the reason stands alone, with no colon before
    // it. The entry's name comes from the index, so it is made fit to be shown.
    std::string place = failure.where;
    if (!failure.entry.empty()) {
        place += " (" + shown_input(failure.entry) + ")";
    }
    return (place.empty() ? "" : place + ": ") + index_reason(failure);
}

std::string describe(const IndexCheckFailure& failure) {
    // Built for all kinds but used only by those that concern one entry; for the others name may
    // be empty.
    const std::string entry = "entry " + shown_input(failure.name) + ": ";
    switch (failure.kind) {
    case IndexCheckError::PackageSize:
        // count and expected change their meaning with the kind: bytes here, entries for
        // EntryCount, and for Chunk count is the number of the chunk.
        return "the package holds " + std::to_string(failure.count) + " bytes, the index says " +
               std::to_string(failure.expected);
    case IndexCheckError::Package:
        return failure_text(failure.zip);
    case IndexCheckError::EntryCount:
        return "the package holds " + std::to_string(failure.count) + " entries, the index " +
               std::to_string(failure.expected);
    case IndexCheckError::EntryDiffers:
        // member is the name of the index field that differs: with "size" the text is "entry
        // a.txt: the index's size is not the package's".
        return entry + "the index's " + failure.member + " is not the package's";
    case IndexCheckError::EntryRead:
        return entry + failure_text(failure.zip);
    case IndexCheckError::Content:
        return entry + "its content does not have the index's hash";
    case IndexCheckError::Chunk:
        return entry + "its chunk " + std::to_string(failure.count) +
               " is not one frame of the index's length that decodes to the index's size and hash";
    case IndexCheckError::Stopped:
        return "interrupted";
    }
    std::unreachable();
}

std::string describe(const PatchesCheckFailure& failure) {
    // Used as the start of the messages on one patch; Size is about the whole patches file and
    // leaves it out.
    const std::string entry = "entry " + shown_input(failure.name) + ": ";
    switch (failure.kind) {
    case PatchesCheckError::Size:
        // "it" is the patches file, which the wording of VerifyFailure names just before this
        // text.
        return "it holds " + std::to_string(failure.count) + " bytes, the index says " +
               std::to_string(failure.expected);
    case PatchesCheckError::NotAFrame:
        return entry + "its patch is not one Zstandard frame of the file's size";
    case PatchesCheckError::Previous:
        // An empty name means that the previous release failed as a whole, before any entry was
        // reached, so no entry is put in front. The inner failure is a PackFailure and goes
        // through the overload for that type, with the ending it adds.
        return (failure.name.empty() ? "" : entry) + "the previous release: " + describe(failure.previous);
    case PatchesCheckError::Apply:
        return entry + std::string(patch::to_string(failure.patch));
    case PatchesCheckError::Content:
        return entry + "its patch applied gives a content without the index's hash";
    }
    std::unreachable();
}

namespace {

// The reason a pack stopped for, without what it left.
std::string pack_reason(const PackFailure& failure) {
    // Serves the four kinds that compare an entry of the finished package with its source,
    // EntryHeader to EntryShorter. Patch is about an entry too, but nothing was read back for it,
    // so it builds its own start.
    const std::string entry = "entry " + shown_input(failure.name) + " read back: ";
    switch (failure.kind) {
    // For Url, SourceDateEpoch, Product and Number the member name holds the text the user gave,
    // not an entry's name. It is quoted back through shown_input.
    case PackError::Url:
        return "--url " + shown_input(failure.name) +
               ": its path does not end in a file name for the package";
    case PackError::SourceDateEpoch:
        return "SOURCE_DATE_EPOCH is not a number of seconds: " + shown_input(failure.name);
    case PackError::Product:
        return "--product " + shown_input(failure.name) + ": not 1 to " +
               std::to_string(minisign::PRODUCT_LIMIT) + " of a-z, 0-9, '.', '_' and '-'";
    case PackError::Number:
        return "--number " + shown_input(failure.name) + ": not a release number (0 to 18446744073709551615)";
    // The new number must be greater, not merely equal: count 7 with expected 7 reads "release
    // number 7 is not above 7".
    case PackError::NumberNotAbove:
        return "release number " + std::to_string(failure.count) + " is not above " +
               std::to_string(failure.expected) + ", the number of --previous-manifest";
    case PackError::StatementShipped:
        return "--new holds " + shown_input(failure.name) +
               ", the name of the file pack writes to say "
               "which release is installed";
    case PackError::OutInNew:
        // path is the output folder and other the release folder that contains it; swapped, the
        // message would state the reverse.
        return "--out " + shown(failure.path) + " lies in --new " + shown(failure.other) +
               ": the next release would ship this one's package";
    case PackError::NewRelease:
        // cause is a variant, and the kind tells which alternative it holds. std::get throws
        // std::bad_variant_access when they do not agree, so code that makes a PackFailure has to
        // set the two together. The same holds for each std::get below.
        return "--new " + describe(std::get<ScanFailure>(failure.cause));
    case PackError::PreviousRelease:
        return "--previous " + describe(std::get<ScanFailure>(failure.cause));
    case PackError::PreviousPackageUnreadable:
        return "--previous-package " + shown(failure.path) + ": cannot read it";
    case PackError::PreviousPackage:
        return "--previous-package " + shown(failure.path) + ": " +
               failure_text(std::get<PackageZipFailure>(failure.cause));
    case PackError::PreviousManifest:
        return "--previous-manifest " + describe(std::get<PreviousManifestFailure>(failure.cause));
    case PackError::Key:
        // No option is put in front, because the inner text already starts with "the secret key"
        // and its path.
        return describe(std::get<SigningKeyFailure>(failure.cause));
    case PackError::Refused:
        // Gives the number only; what was refused is worded by the overload for Finding.
        return std::to_string(failure.count) + " refusals";
    case PackError::Interrupted:
        return "interrupted";
    case PackError::OutFolder:
        return "--out " + shown(failure.path) + ": " + failure.error.message();
    case PackError::PartialNotFile:
        return shown(failure.path) + " is a link or no plain file: it was left alone";
    case PackError::Create:
        return "cannot create " + shown(failure.path) + ": " + platform::describe(failure.os_error);
    case PackError::PartialReplaced:
        return shown(failure.path) + " was replaced while it was written";
    case PackError::Write:
        // The detail is the complete message, as for CompressError::Write.
        return failure.detail;
    case PackError::Compress:
        return describe(std::get<CompressFailure>(failure.cause));
    case PackError::ReadBack:
        return "cannot read " + shown(failure.path) + " back: " + platform::describe(failure.os_error);
    case PackError::Sign:
        return "cannot sign: " + describe(std::get<minisign::SignerFailure>(failure.cause));
    // One text serves both kinds, since the path shows whether the manifest or the index could not
    // be written.
    case PackError::ManifestUnwritten:
    case PackError::IndexUnwritten:
        return "cannot write " + shown(failure.path);
    case PackError::IndexReadBack:
        return "the index read back: " + describe(std::get<index::IndexError>(failure.cause));
    case PackError::IndexDiffers:
        return "the index read back says other than what was written";
    case PackError::IndexCheck:
        return "the index checked against the package: " +
               describe(std::get<IndexCheckFailure>(failure.cause));
    case PackError::PreviousFile:
        // name is a file of the previous release here, and the helper picks the wording by what
        // cause holds.
        return previous_file_reason(failure.name, failure.cause);
    case PackError::Patch:
        return "entry " + shown_input(failure.name) + ": " + failure.detail;
    case PackError::PatchesUnwritten:
        return "cannot write " + shown(failure.path) + ": " + platform::describe(failure.os_error);
    case PackError::PackageRefused:
        return failure_text(std::get<PackageZipFailure>(failure.cause));
    case PackError::EntryCount:
        // count is what the package holds and expected what was meant to go in: 4 and 5 give "the
        // package holds 4 entries, not 5".
        return "the package holds " + std::to_string(failure.count) + " entries, not " +
               std::to_string(failure.expected);
    case PackError::EntryHeader:
        return entry + "its name or mode differs";
    case PackError::EntryRead:
        return entry + failure_text(std::get<PackageZipFailure>(failure.cause));
    case PackError::EntryDiffers:
        // path is the source file on disk that the entry was compared with, while the entry itself
        // is in name.
        return entry + "differs from " + shown(failure.path);
    case PackError::EntryShorter:
        return entry + "shorter than " + shown(failure.path);
    case PackError::ManifestReadBack:
        return "the manifest read back: " + failure_text(std::get<ManifestFailure>(failure.cause));
    case PackError::ManifestDiffers:
        return "the manifest read back names other instructions";
    case PackError::SignatureReadBack:
        return "the signature checked back: " + describe(std::get<PackageCheckFailure>(failure.cause));
    // The two renames read alike, from path to other. left_behind tells them apart, as only the
    // second can leave a package behind.
    case PackError::Rename:
    case PackError::ManifestRename:
        return "cannot rename " + shown(failure.path) + " to " + shown(failure.other) + ": " +
               failure.error.message();
    }
    std::unreachable();
}

// What the output folder holds after the failure: no word before the output folder is touched; nothing new
// once a refusal stops the pack or the packing has begun, unless the package is in place already.
std::string left_behind(const PackFailure& failure) {
    // A new PackError needs a place in one of these three groups as well as a case in pack_reason.
    // The group is a promise to the user about the state of the output folder, so it has to follow
    // the point at which the pack stops.
    switch (failure.kind) {
    case PackError::Url:
    case PackError::SourceDateEpoch:
    case PackError::Product:
    case PackError::Number:
    case PackError::NumberNotAbove:
    case PackError::StatementShipped:
    case PackError::OutInNew:
    case PackError::NewRelease:
    case PackError::PreviousRelease:
    case PackError::PreviousPackageUnreadable:
    case PackError::PreviousPackage:
    case PackError::PreviousManifest:
    case PackError::Key:
        // These are faults of the arguments or the inputs, found before the output folder matters,
        // so nothing is said about it.
        return "";
    case PackError::ManifestRename:
        // placed is a member of its own because path and other are already taken by the two names
        // of the rename that failed.
        return "; the package " + shown(failure.placed) + " is in place, its manifest is not";
    case PackError::Refused:
    case PackError::Interrupted:
    case PackError::OutFolder:
    case PackError::PartialNotFile:
    case PackError::Create:
    case PackError::PartialReplaced:
    case PackError::Write:
    case PackError::Compress:
    case PackError::ReadBack:
    case PackError::Sign:
    case PackError::ManifestUnwritten:
    case PackError::IndexUnwritten:
    case PackError::IndexReadBack:
    case PackError::IndexDiffers:
    case PackError::IndexCheck:
    case PackError::PreviousFile:
    case PackError::Patch:
    case PackError::PatchesUnwritten:
    case PackError::PackageRefused:
    case PackError::EntryCount:
    case PackError::EntryHeader:
    case PackError::EntryRead:
    case PackError::EntryDiffers:
    case PackError::EntryShorter:
    case PackError::ManifestReadBack:
    case PackError::ManifestDiffers:
    case PackError::SignatureReadBack:
    case PackError::Rename:
        // Rename is in this group and ManifestRename is not: when the first rename fails, the
        // package has not got its final name yet.
        return "; nothing written";
    }
    std::unreachable();
}

} // namespace

std::string describe(const PackFailure& failure) {
    // The ending starts with its own "; " or is empty, so the two parts join without a test:
    // "cannot write m.json; nothing written".
    return pack_reason(failure) + left_behind(failure);
}

std::string describe(const VerifyFailure& failure) {
    switch (failure.kind) {
    case VerifyError::Manifest:
        // The inner text starts with the manifest's path, so the two words before it complete the
        // sentence. Signature below uses the same member but needs no such start.
        return "the manifest " + describe(failure.check);
    case VerifyError::PackageUnreadable:
        return "cannot read the package " + shown(failure.path) + ": " + platform::describe(failure.os_error);
    case VerifyError::KeyUnreadable:
        return "cannot read the key " + shown(failure.path);
    case VerifyError::Signature:
        return describe(failure.check);
    case VerifyError::Package:
        return failure_text(failure.zip);
    case VerifyError::SkippedName:
        return "entry " + shown_input(failure.name) +
               ": the Windows updater skips this name "
               "(a device, a trailing dot or space, ':', or outside the install folder)";
    case VerifyError::Entry:
        return "entry " + shown_input(failure.name) + ": " + failure_text(failure.zip);
    case VerifyError::Refused:
        // run_verify prints the refusals one by one before this line, so their number is enough
        // here.
        return std::to_string(failure.refusals.size()) + " refusals of the names the package holds";
    case VerifyError::Interrupted:
        return "interrupted";
    case VerifyError::StatementMalformed:
        return "entry " + std::string(minisign::STATEMENT_FILE_NAME) +
               ": states no product and release number";
    case VerifyError::StatementDiffers:
        // name holds the fields of the statement file, put there by statement_shown, and not the
        // name of an entry as in the cases above.
        return "entry " + std::string(minisign::STATEMENT_FILE_NAME) + " states " +
               shown_input(failure.name) + ", which the signature does not";
    case VerifyError::IndexUnreadable:
        // verify_index uses this kind both for a file that cannot be read and for one that is too
        // long, so the limit is given with it.
        return "cannot read the index " + shown(failure.path) + " (at most " +
               std::to_string(index::INDEX_LIMIT) + " bytes)";
    case VerifyError::IndexRefused:
        return "the index " + shown(failure.path) + ": " + describe(failure.index_error);
    case VerifyError::IndexHash:
        // Needs no inner reason: the kind arises only when the signature binds a hash and the file
        // has another.
        return "the index " + shown(failure.path) + " is not the one the signature binds";
    case VerifyError::Index:
        return "the index " + shown(failure.path) + ": " + describe(failure.index_check);
    case VerifyError::PatchesUnreadable:
        return "cannot read the patches file " + shown(failure.path);
    case VerifyError::Patches:
        // The text of the inner failure may start with "it", meaning the file named here, so the
        // path has to come first.
        return "the patches file " + shown(failure.path) + ": " + describe(failure.patches);
    }
    std::unreachable();
}

} // namespace zento::release
