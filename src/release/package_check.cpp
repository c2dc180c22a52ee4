/*
 * Checks a release with the updater's own manifest, signature and zip code, and turns each refusal
 * into a failure value that tells which step refused. A manifest file is parsed into an
 * UpdateManifest, which is then checked together with the package bytes against a public key.
 * Separately, package bytes are opened as an archive whose entries are streamed to a callback. The
 * functions share no state, and open_package makes no signature check of its own.
 */
#include "release/package_check.h"

#include "common/whole_file.h"
#include "signature/secret_key.h"

#include <array>

namespace zento::release {

std::expected<UpdateManifest, PackageCheckFailure> read_manifest_file(const std::filesystem::path& path) {
    const auto bytes = read_whole_file(path);
    if (!bytes) {
        return std::unexpected(PackageCheckFailure{PackageCheckError::ManifestUnreadable, path});
    }
    // A file of exactly MANIFEST_BODY_LIMIT bytes passes; one byte more is refused before any
    // parsing.
    if (bytes->size() > MANIFEST_BODY_LIMIT) {
        return std::unexpected(
            PackageCheckFailure{PackageCheckError::ManifestTooLong, path, MANIFEST_BODY_LIMIT});
    }
    auto manifest = read_manifest(*bytes);
    if (!manifest) {
        return std::unexpected(PackageCheckFailure{.kind = PackageCheckError::ManifestInvalid,
                                                   .path = path,
                                                   .manifest = std::move(manifest.error())});
    }
    return std::move(*manifest);
}

std::expected<std::string, PackageCheckFailure> verify_signed_package(const UpdateManifest& manifest,
                                                                      std::string_view public_key,
                                                                      std::span<const std::uint8_t> package) {
    auto key = minisign::parse_public_key(public_key);
    if (!key) {
        return std::unexpected(
            PackageCheckFailure{.kind = PackageCheckError::PublicKeyInvalid, .key = key.error()});
    }
    const auto refused = [](SignatureFailure failure) {
        return std::unexpected(
            PackageCheckFailure{.kind = PackageCheckError::Signature, .signature = std::move(failure)});
    };
    // The parsed key is written back as its line, so check_signature gets the same form whether
    // the caller gave that line or the text of a key file.
    auto check = check_signature(manifest, minisign::public_key_line(*key));
    if (!check) {
        return refused(check.error());
    }
    (*check)->arrived(package);
    if (auto verified = (*check)->verify(package); !verified) {
        return refused(verified.error());
    }
    return (*check)->key_id();
}

// The archive refers to the bytes of package, so they must outlive it.
std::expected<zip::Archive, PackageZipFailure> open_package(std::span<const std::uint8_t> package) {
    auto archive = zip::Archive::open(package);
    if (!archive) {
        return std::unexpected(PackageZipFailure{ZipStage::Archive, archive.error()});
    }
    return std::move(*archive);
}

std::expected<bool, PackageZipFailure>
read_entry(const zip::Archive& archive, std::size_t index,
           const std::function<bool(std::span<const std::uint8_t>)>& sink) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        return std::unexpected(PackageZipFailure{ZipStage::EntryOpened, reader.error()});
    }
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        auto count = reader->read(buffer);
        if (!count) {
            return std::unexpected(PackageZipFailure{ZipStage::EntryRead, count.error()});
        }
        // An empty entry ends here on the first pass, with sink never called.
        if (*count == 0) {
            return true;
        }
        // The next read overwrites buffer, so sink must copy what it wants to keep. An entry of
        // 100000 bytes takes at least two calls, and a later read can still fail after sink has
        // taken earlier pieces.
        if (!sink(std::span(buffer).first(*count))) {
            return false;
        }
    }
}

} // namespace zento::release
