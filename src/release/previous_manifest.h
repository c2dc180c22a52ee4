#pragma once
// The manifest of the release before, whose deletions a new release carries forward: read as the updater
// reads it and believed only when a key the vendor names signed it and its signature binds those deletions.

#include "release/package_check.h"
#include "signature/minisign.h"
#include "update/manifest.h"
#include "update/package_signature.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zento::release {

enum class PreviousManifestError {
    Manifest,      // check: the file is refused as the updater refuses a manifest
    NoKey,         // no key to check it with: neither the signing key nor a --previous-key
    KeyUnreadable, // path: a --previous-key file that cannot be read
    KeyInvalid,    // path: a --previous-key file, key: why it does not parse
    Signature,     // signature: an updater holding the keys refuses its signature
    Unbound,       // its signature binds no instructions, so nothing vouches for its deletions
};

struct PreviousManifestFailure {
    PreviousManifestError kind = PreviousManifestError::Manifest;
    std::filesystem::path manifest{}; // the manifest file
    std::filesystem::path path{};     // a --previous-key file
    PackageCheckFailure check{};
    minisign::ParseError key{};
    SignatureFailure signature{};
    bool operator==(const PreviousManifestFailure&) const = default;
};

struct PreviousManifest {
    UpdateManifest manifest;
    std::string key_id;                 // the key that signed it
    std::optional<std::string> maker{}; // the tool that made it, as its signature says
};

// The manifest at path, its signature checked as an updater holding signing_key (when given) and the keys in
// key_files checks one, without the package: the key is one of them, the trusted comment is the key's, and
// it binds the manifest's instructions.
std::expected<PreviousManifest, PreviousManifestFailure>
read_previous_manifest(const std::filesystem::path& path,
                       const std::optional<minisign::PublicKey>& signing_key,
                       std::span<const std::filesystem::path> key_files);

} // namespace zento::release
