#include "update/manifest.h"

#include "common/utf8.h"
#include "formats/json.h"
#include "net/https_client.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zento {

namespace {

// The application's file name when the manifest names none.
constexpr std::string_view DEFAULT_EXE_NAME = "Zento.exe";

std::unexpected<ManifestFailure> refused(ManifestFailureKind kind) {
    return std::unexpected(ManifestFailure{.kind = kind});
}

// The body up to limit bytes; one byte more is read to tell a body of exactly limit bytes from a longer one.
std::expected<std::vector<std::uint8_t>, ManifestFailure> read_limited(net::Response& response,
                                                                       std::size_t limit) {
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> chunk(net::READ_CHUNK_SIZE);
    while (body.size() <= limit) {
        const std::size_t want = std::min(chunk.size(), limit + 1 - body.size());
        auto got = response.read(std::span(chunk).first(want));
        if (!got) {
            return std::unexpected(ManifestFailure{.kind = ManifestFailureKind::ReadFailed,
                                                   .read_error = std::move(got.error())});
        }
        if (*got == 0) {
            return body;
        }
        body.insert(body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    return refused(ManifestFailureKind::TooBig);
}

// A value that is not a string becomes empty, so the checks in fetch_manifest treat it like an
// empty one.
std::string string_or_empty(const json::Value& value) {
    const std::string* text = value.as_string();
    return text ? *text : std::string();
}

// The non-empty string items in order, duplicates kept; anything but an array gives none.
std::vector<std::string> non_empty_strings(const json::Value& value) {
    std::vector<std::string> names;
    if (const json::Array* items = value.as_array()) {
        for (const json::Value& item : *items) {
            if (const std::string* name = item.as_string(); name && !name->empty()) {
                names.push_back(*name);
            }
        }
    }
    return names;
}

// A null member counts as none.
SignatureMember signature_member(const json::Value& member) {
    if (const std::string* text = member.as_string()) {
        return {SignatureMember::Kind::Text, *text};
    }
    return {member.is_null() ? SignatureMember::Kind::Absent : SignatureMember::Kind::NotText, {}};
}

} // namespace

std::expected<UpdateManifest, ManifestFailure> fetch_manifest(const net::HttpsClient& client,
                                                              std::string_view manifest_url) {
    auto response = client.send(net::Request{"GET", std::string(manifest_url), {}});
    if (!response) {
        return std::unexpected(
            ManifestFailure{.kind = ManifestFailureKind::Connect, .request = std::move(response.error())});
    }
    auto body = read_limited(*response, MANIFEST_BODY_LIMIT);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    return read_manifest(*body);
}

std::expected<UpdateManifest, ManifestFailure> read_manifest(std::span<const std::uint8_t> body) {
    auto document = json::parse_detailed(lossy_utf8(body));
    if (!document) {
        return std::unexpected(
            ManifestFailure{.kind = ManifestFailureKind::InvalidJson, .json = document.error()});
    }
    if (!document->get("success").is_true()) {
        return refused(ManifestFailureKind::SuccessFalse);
    }
    const json::Value& version = document->get("version");
    UpdateManifest manifest{
        string_or_empty(version.get("exe_link")), string_or_empty(version.get("exe_filename")),
        non_empty_strings(version.get("files_to_delete")), signature_member(version.get("signature")),
        string_or_empty(version.get("index_link"))};
    if (manifest.download_url.empty()) {
        return refused(ManifestFailureKind::NoDownloadLink);
    }
    if (manifest.exe_name.empty()) {
        manifest.exe_name = DEFAULT_EXE_NAME;
    }
    return manifest;
}

} // namespace zento
