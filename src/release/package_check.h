#pragma once
// A package and its manifest checked as the updater checks them: the signature against a key, every entry
// opened and decompressed by the updater's reader. The failures are the updater's own where it has them.

#include "formats/zip_archive.h"
#include "signature/minisign.h"
#include "update/extract.h"
#include "update/manifest.h"
#include "update/package_signature.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zento::release {

enum class PackageCheckError {
    ManifestUnreadable, // the manifest file cannot be read
    ManifestTooLong,    // it is longer than limit, what the updater reads of a response
    ManifestInvalid,    // the updater refuses it (manifest)
    PublicKeyInvalid,   // the public key given does not parse (key)
    Signature,          // the updater refuses the signature or the package against it (signature)
};

struct PackageCheckFailure {
    PackageCheckError kind = PackageCheckError::ManifestUnreadable;
    std::filesystem::path path{}; // the manifest file
    std::size_t limit = 0;
    ManifestFailure manifest{};
    minisign::ParseError key{};
    SignatureFailure signature{};
    bool operator==(const PackageCheckFailure&) const = default;
};

// The manifest file read as the updater reads a response body, up to the same limit.
std::expected<UpdateManifest, PackageCheckFailure> read_manifest_file(const std::filesystem::path& path);

// The manifest's signature checked against the public key (its base64 line, or the text of its file) as the
// updater holding that one key checks it, then package against it: the key id.
std::expected<std::string, PackageCheckFailure> verify_signed_package(const UpdateManifest& manifest,
                                                                      std::string_view public_key,
                                                                      std::span<const std::uint8_t> package);

// The updater's reader over package.
std::expected<zip::Archive, PackageZipFailure> open_package(std::span<const std::uint8_t> package);

// Entry index opened and read to its end, its CRC-32 checked, each piece handed to sink in order (sink
// returns false to stop). True when the entry was read to its end, false when sink stopped it.
std::expected<bool, PackageZipFailure>
read_entry(const zip::Archive& archive, std::size_t index,
           const std::function<bool(std::span<const std::uint8_t>)>& sink);

} // namespace zento::release
