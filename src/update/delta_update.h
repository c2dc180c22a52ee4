#pragma once
// An update by the release index, after the close and removal steps: the index fetched and checked, the
// installed files compared with it, and only what differs fetched by ranges, made in memory, checked and
// written. Where the index is no use (none at its link, one that does not parse in a build without keys, a
// plan that would fetch most of the package or hold too much, a server without ranges) nothing is written
// and the whole package is fetched instead.

#include "common/content_hash.h"
#include "update/delta_install.h"
#include "update/download.h"
#include "update/extract.h"
#include "update/package_signature.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

namespace zento {

class StatusSender;
namespace net {
class HttpsClient;
}

struct IndexUpdate {
    std::string_view index_link;
    std::string_view package_url;
    // A build with keys: the hash of the index that the checked signature states; its index must have it.
    // A build without keys: nothing, and any index that parses is taken.
    std::optional<ContentHash> signed_hash;
    const std::filesystem::path& install_dir;
};

enum class IndexUpdateOutcome {
    Installed, // every file of the release is in the install folder
    FullPath,  // nothing was written: the whole package is to be fetched and extracted
};

using IndexUpdateFailure =
    std::variant<SignatureFailure, DownloadFailure, delta::DeltaFailure, ExtractFailure>;

// Shows "Đang kiểm tra file đã cài..." at 36 while the installed files are compared; the fetch from 36 to 86
// over the bytes its requests carry, then "Đã tải {mb} MB"; the files written from 88 to 94.
std::expected<IndexUpdateOutcome, IndexUpdateFailure>
update_by_index(const StatusSender& sender, const net::HttpsClient& client, const IndexUpdate& update);

// The URL of a file beside the one at link: link up to its last "/" (before any query), then name.
std::string beside_link(std::string_view link, std::string_view name);

} // namespace zento
