/*
 * Gathers the accepted public keys into one text, reads the manifest, has check_signature judge it
 * against those keys, and only then takes out the key id and the maker. Keys come before the
 * manifest, so a bad key file is what gets reported even when the manifest cannot be read either.
 */
#include "release/previous_manifest.h"

#include "common/whole_file.h"
#include "release/made_by.h"
#include "signature/binding.h"
#include "signature/secret_key.h"

namespace zento::release {
namespace {

namespace fs = std::filesystem;

using Failed = std::unexpected<PreviousManifestFailure>;

// The keys, one base64 line each, as check_signature takes a build's.
std::expected<std::string, PreviousManifestFailure>
key_lines(const std::optional<minisign::PublicKey>& signing_key, std::span<const fs::path> key_files) {
    std::string lines;
    if (signing_key) {
        lines += minisign::public_key_line(*signing_key) + "\n";
    }
    // One unreadable or invalid key file fails the whole call, even when another key would have
    // matched the signature.
    for (const fs::path& file : key_files) {
        const auto bytes = read_whole_file(file);
        if (!bytes) {
            return Failed({.kind = PreviousManifestError::KeyUnreadable, .path = file});
        }
        const auto key = minisign::parse_public_key(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!key) {
            return Failed({.kind = PreviousManifestError::KeyInvalid, .path = file, .key = key.error()});
        }
        lines += minisign::public_key_line(*key) + "\n";
    }
    // Reached only with neither a signing key nor a key file, since each of those adds a line or
    // returns.
    if (lines.empty()) {
        return Failed({.kind = PreviousManifestError::NoKey});
    }
    return lines;
}

} // namespace

std::expected<PreviousManifest, PreviousManifestFailure>
read_previous_manifest(const fs::path& path, const std::optional<minisign::PublicKey>& signing_key,
                       std::span<const fs::path> key_files) {
    auto keys = key_lines(signing_key, key_files);
    if (!keys) {
        // key_lines does not know the manifest, so its path is filled in here; every failure
        // returned below names it as well.
        keys.error().manifest = path;
        return Failed(std::move(keys.error()));
    }
    auto manifest = read_manifest_file(path);
    if (!manifest) {
        return Failed({.kind = PreviousManifestError::Manifest, .manifest = path, .check = manifest.error()});
    }
    // A release made before release numbers states none; its deletions are still bound.
    auto check = check_signature(*manifest, *keys, StatementRule::Optional);
    if (!check && check.error().kind == SignatureFailureKind::Unbound) {
        return Failed({.kind = PreviousManifestError::Unbound, .manifest = path});
    }
    if (!check) {
        return Failed(
            {.kind = PreviousManifestError::Signature, .manifest = path, .signature = check.error()});
    }
    // Must come before the move below, after which the signature in *manifest can no longer be
    // relied on.
    const auto comment = trusted_comment(manifest->signature);
    PreviousManifest previous{.manifest = std::move(*manifest), .key_id = (*check)->key_id()};
    // A signature without a trusted comment leaves maker empty and is no failure here.
    previous.maker = comment ? made_by(*comment) : std::nullopt;
    return previous;
}

} // namespace zento::release
