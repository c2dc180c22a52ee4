#pragma once
// A package and its manifest checked as the updater checks them: the signature against a key, every entry
// opened and decompressed by the updater's reader. Failures read as the updater words them.

#include "formats/zip_archive.h"
#include "update/manifest.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zento::release {

// The manifest file read as the updater reads a response body, up to the same limit.
std::expected<UpdateManifest, std::string> read_manifest_file(const std::filesystem::path& path);

// The manifest's signature checked against the public key (its base64 line, or the text of its file) as the
// updater holding that one key checks it, then package against it: the key id.
std::expected<std::string, std::string> verify_signed_package(const UpdateManifest& manifest,
                                                              std::string_view public_key,
                                                              std::span<const std::uint8_t> package);

// The updater's reader over package: "Zip lỗi: ..." when it refuses it.
std::expected<zip::Archive, std::string> open_package(std::span<const std::uint8_t> package);

// Entry index opened and read to its end, its CRC-32 checked, each piece handed to sink in order (sink
// returns false to stop: the entry then fails with mismatch). Fails with the updater's text.
std::expected<void, std::string> read_entry(const zip::Archive& archive, std::size_t index,
                                            const std::function<bool(std::span<const std::uint8_t>)>& sink,
                                            std::string_view mismatch = {});

} // namespace zento::release
