#include "release/package_check.h"

#include "common/text.h"
#include "common/whole_file.h"
#include "platform/paths.h"
#include "signature/minisign.h"
#include "signature/secret_key.h"
#include "update/failure_text.h"
#include "update/package_signature.h"

#include <array>

namespace zento::release {

std::expected<UpdateManifest, std::string> read_manifest_file(const std::filesystem::path& path) {
    const std::string shown = shown_input(platform::path_to_utf8(path));
    const auto bytes = read_whole_file(path);
    if (!bytes) {
        return std::unexpected(shown + ": cannot read it");
    }
    if (bytes->size() > MANIFEST_BODY_LIMIT) {
        return std::unexpected(shown + ": longer than the " + std::to_string(MANIFEST_BODY_LIMIT) +
                               " bytes the updater reads");
    }
    auto manifest = read_manifest(*bytes);
    if (!manifest) {
        return std::unexpected(shown + ": " + failure_text(manifest.error()));
    }
    return std::move(*manifest);
}

std::expected<std::string, std::string> verify_signed_package(const UpdateManifest& manifest,
                                                              std::string_view public_key,
                                                              std::span<const std::uint8_t> package) {
    auto key = minisign::parse_public_key(public_key);
    if (!key) {
        return std::unexpected("the public key does not parse: " + minisign::to_string(key.error()));
    }
    auto check = check_signature(manifest, minisign::public_key_line(*key));
    if (!check) {
        return std::unexpected(failure_text(check.error()));
    }
    (*check)->absorb(package);
    if (auto verified = (*check)->verify(package); !verified) {
        return std::unexpected(failure_text(verified.error()));
    }
    return (*check)->key_id();
}

std::expected<zip::Archive, std::string> open_package(std::span<const std::uint8_t> package) {
    auto archive = zip::Archive::open(package);
    if (!archive) {
        return std::unexpected(failure_text(PackageZipFailure{ZipStage::Archive, archive.error()}));
    }
    return std::move(*archive);
}

std::expected<void, std::string> read_entry(const zip::Archive& archive, std::size_t index,
                                            const std::function<bool(std::span<const std::uint8_t>)>& sink,
                                            std::string_view mismatch) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        return std::unexpected(failure_text(PackageZipFailure{ZipStage::EntryOpened, reader.error()}));
    }
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        auto count = reader->read(buffer);
        if (!count) {
            return std::unexpected(failure_text(PackageZipFailure{ZipStage::EntryRead, count.error()}));
        }
        if (*count == 0) {
            return {};
        }
        if (!sink(std::span(buffer).first(*count))) {
            return std::unexpected(std::string(mismatch));
        }
    }
}

} // namespace zento::release
