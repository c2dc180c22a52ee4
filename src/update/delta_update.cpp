#include "update/delta_update.h"

#include "catalogue/catalogue.h"
#include "common/parallel.h"
#include "common/status_channel.h"
#include "formats/release_index.h"
#include "platform/paths.h"
#include "update/delta_plan.h"
#include "update/download_request.h"
#include "update/installed_files.h"
#include "update/range_fetch.h"

#include <string>
#include <utility>
#include <vector>

namespace zento {

namespace {

// The download's percent over the bytes of both fetches, the package's pieces first.
class FetchProgress final : public RangeProgress {
public:
    FetchProgress(const StatusSender& sender, std::uint64_t total) : sender_(sender), total_(total) {}

    void arrived(std::uint64_t received, std::uint64_t) override {
        post_download_percent(sender_, before_ + received, total_, last_percent_);
    }
    // The fetch after this one: its bytes come after done.
    void next_fetch(std::uint64_t done) { before_ += done; }

private:
    const StatusSender& sender_;
    std::uint64_t total_;
    std::uint64_t before_ = 0;
    std::uint64_t last_percent_ = 0;
};

// What the installed files are, next to the release's entries: each hashed, the chunks of those worth
// chunking cut.
struct Installed {
    std::vector<std::optional<std::filesystem::path>> paths;
    std::vector<InstalledFile> files;
    std::vector<std::vector<InstalledChunk>> chunks;
};

Installed compare_installed(const index::ReleaseIndex& release, const std::filesystem::path& install_dir) {
    Installed installed{delta::entry_paths(release), {}, {}};
    std::vector<std::filesystem::path> names;
    names.reserve(release.entries.size());
    for (std::size_t i = 0; i < release.entries.size(); ++i) {
        const bool file = !release.entries[i].is_directory() && installed.paths[i];
        names.push_back(file ? *installed.paths[i] : std::filesystem::path());
    }
    const unsigned threads = core_count();
    installed.files = hash_installed_files(install_dir, names, threads);
    installed.chunks.resize(release.entries.size());
    const std::vector<std::size_t> chosen = delta::entries_to_chunk(release, installed.files);
    std::vector<std::filesystem::path> chunked_names;
    for (const std::size_t i : chosen) {
        chunked_names.push_back(names[i]);
    }
    auto chunked = chunk_installed_files(install_dir, chunked_names, chunks::CHUNKING, threads);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        installed.chunks[chosen[i]] = std::move(chunked[i]);
    }
    return installed;
}

// The release index at its link, checked against the signed hash when there is one; nothing when it is no
// use (not there, unreadable, or not parsing in a build without keys).
std::expected<std::optional<index::ReleaseIndex>, IndexUpdateFailure>
fetch_index(const net::HttpsClient& client, const IndexUpdate& update) {
    auto text = fetch_whole(client, update.index_link, index::INDEX_LIMIT);
    if (!text) {
        return std::nullopt;
    }
    if (update.signed_hash && block_hash(*text) != *update.signed_hash) {
        return std::unexpected(SignatureFailure{.kind = SignatureFailureKind::IndexMismatch});
    }
    auto release = index::parse_index(*text);
    if (!release) {
        if (update.signed_hash) {
            return std::unexpected(SignatureFailure{.kind = SignatureFailureKind::IndexMalformed});
        }
        return std::nullopt;
    }
    return std::move(*release);
}

struct Fetched {
    FetchedRanges package;
    FetchedRanges patches;
    delta::FetchedPieces pieces;
};

std::vector<std::span<const std::uint8_t>> spans_of(const FetchedRanges& ranges) {
    std::vector<std::span<const std::uint8_t>> spans;
    spans.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        spans.push_back(ranges[i]);
    }
    return spans;
}

// The plan's pieces from the package and the patches file; nothing when the server serves no ranges.
std::expected<std::optional<Fetched>, IndexUpdateFailure>
fetch_pieces(const StatusSender& sender, const net::HttpsClient& client, const IndexUpdate& update,
             const index::ReleaseIndex& release, const delta::Plan& plan) {
    send_status(sender, std::string(text::DOWNLOADING), percent::DOWNLOADING);
    FetchProgress progress(sender, plan.fetch_bytes);
    Fetched fetched;
    const auto package_ranges = delta::file_ranges(plan.package_pieces);
    const auto patch_ranges = delta::file_ranges(plan.patch_pieces);
    if (!package_ranges.empty()) {
        auto got = fetch_ranges(client, update.package_url, package_ranges, release.package_size, &progress);
        if (!got) {
            if (got.error().no_ranges) {
                return std::nullopt;
            }
            return std::unexpected(std::move(got.error().download));
        }
        fetched.package = std::move(*got);
        progress.next_fetch(requested_bytes(package_ranges));
    }
    if (!patch_ranges.empty() && release.patches) {
        const std::string url = beside_link(update.index_link, release.patches->file);
        auto got = fetch_ranges(client, url, patch_ranges, release.patches->size, &progress);
        if (!got) {
            if (got.error().no_ranges) {
                return std::nullopt;
            }
            return std::unexpected(std::move(got.error().download));
        }
        fetched.patches = std::move(*got);
    }
    fetched.pieces = {spans_of(fetched.package), spans_of(fetched.patches)};
    send_status(sender, downloaded_size_text(plan.fetch_bytes), percent::DOWNLOADED_MB);
    return fetched;
}

} // namespace

std::string beside_link(std::string_view link, std::string_view name) {
    const std::size_t query = link.find_first_of("?#");
    const std::string_view path = link.substr(0, query);
    const std::size_t slash = path.rfind('/');
    std::string url(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    url += name;
    return url;
}

std::expected<IndexUpdateOutcome, IndexUpdateFailure>
update_by_index(const StatusSender& sender, const net::HttpsClient& client, const IndexUpdate& update) {
    send_status(sender, std::string(text::CHECKING_INSTALLED), percent::CHECKING_INSTALLED);
    auto release = fetch_index(client, update);
    if (!release) {
        return std::unexpected(std::move(release.error()));
    }
    if (!*release) {
        return IndexUpdateOutcome::FullPath;
    }
    const Installed installed = compare_installed(**release, update.install_dir);
    auto plan = delta::plan_update(**release, installed.paths, installed.files, installed.chunks,
                                   !platform::WINDOWS_FILE_NAMES);
    if (!plan) {
        return IndexUpdateOutcome::FullPath;
    }
    auto fetched = fetch_pieces(sender, client, update, **release, *plan);
    if (!fetched) {
        return std::unexpected(std::move(fetched.error()));
    }
    if (!*fetched) {
        return IndexUpdateOutcome::FullPath;
    }
    auto made = delta::make_files(*plan, **release, (*fetched)->pieces, update.install_dir, core_count());
    if (!made) {
        return std::unexpected(std::move(made.error()));
    }
    fetched->reset(); // the pieces are in the files made now
    if (auto written = delta::write_files(sender, *plan, *made, update.install_dir); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return IndexUpdateOutcome::Installed;
}

} // namespace zento
