#include "release/patches.h"

#include "common/content_hash.h"
#include "common/parallel.h"
#include "platform/mapped_file.h"
#include "release/output_folder.h"
#include "release/package_check.h"
#include "release/release_checks.h"
#include "update/path_containment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace zento::release {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The files of a previous release folder as its scan saw them, or its package mapped with the updater's
// reader over it; by name.
struct PreviousRelease::Source {
    struct Folder {
        std::map<std::string, PackEntry, std::less<>> files;
    };
    struct Package {
        fs::path path;
        platform::MappedFile bytes;
        zip::Archive archive;
        std::map<std::string, std::size_t, std::less<>> files; // entry index by name
    };
    std::variant<Folder, Package> release;
};

PreviousRelease::PreviousRelease(std::unique_ptr<Source> source) : source_(std::move(source)) {}
PreviousRelease::PreviousRelease(PreviousRelease&&) noexcept = default;
PreviousRelease& PreviousRelease::operator=(PreviousRelease&&) noexcept = default;
PreviousRelease::~PreviousRelease() = default;

std::expected<PreviousRelease, PackFailure> PreviousRelease::of_folder(const fs::path& folder) {
    auto tree = scan_release(folder);
    if (!tree) {
        return std::unexpected(PackFailure{.kind = PackError::PreviousRelease, .cause = tree.error()});
    }
    Source::Folder files;
    for (PackEntry& entry : tree->entries) {
        if (!names_directory(entry.name)) {
            std::string name = entry.name;
            files.files.emplace(std::move(name), std::move(entry));
        }
    }
    return PreviousRelease(std::make_unique<Source>(Source{std::move(files)}));
}

std::expected<PreviousRelease, PackFailure> PreviousRelease::of_package(const fs::path& package) {
    auto mapped = platform::MappedFile::open(package);
    if (!mapped) {
        return std::unexpected(PackFailure{.kind = PackError::PreviousPackageUnreadable, .path = package});
    }
    // The archive refers to the mapped bytes, which stay where they are when the mapping object moves.
    auto archive = open_package(mapped->bytes());
    if (!archive) {
        return std::unexpected(
            PackFailure{.kind = PackError::PreviousPackage, .path = package, .cause = archive.error()});
    }
    std::map<std::string, std::size_t, std::less<>> files;
    for (std::size_t index = 0; index < archive->size(); ++index) {
        if (!names_directory(archive->info(index).name)) {
            files.emplace(archive->info(index).name, index);
        }
    }
    return PreviousRelease(std::make_unique<Source>(
        Source{Source::Package{package, std::move(*mapped), std::move(*archive), std::move(files)}}));
}

std::optional<std::uint64_t> PreviousRelease::size_of(std::string_view name) const {
    if (const auto* folder = std::get_if<Source::Folder>(&source_->release)) {
        const auto found = folder->files.find(name);
        return found == folder->files.end() ? std::nullopt : std::optional(found->second.size);
    }
    const auto& package = std::get<Source::Package>(source_->release);
    const auto found = package.files.find(name);
    return found == package.files.end()
               ? std::nullopt
               : std::optional(package.archive.info(found->second).uncompressed_size);
}

std::expected<Bytes, PackFailure> PreviousRelease::content(std::string_view name) const {
    const auto unreadable = [&](PackCause cause) {
        return std::unexpected(
            PackFailure{.kind = PackError::PreviousFile, .name = std::string(name), .cause = cause});
    };
    if (const auto* folder = std::get_if<Source::Folder>(&source_->release)) {
        auto bytes = read_scanned(folder->files.find(name)->second);
        if (!bytes) {
            return unreadable(std::move(bytes.error()));
        }
        return std::move(*bytes);
    }
    const auto& package = std::get<Source::Package>(source_->release);
    const std::size_t index = package.files.find(name)->second;
    Bytes bytes;
    bytes.reserve(package.archive.info(index).uncompressed_size);
    const auto read = read_entry(package.archive, index, [&](std::span<const std::uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return true;
    });
    if (!read) {
        return unreadable(read.error());
    }
    return bytes;
}

namespace {

// A file of the release that the previous one has under its name.
struct Candidate {
    std::size_t entry = 0; // in the index and the entries
    std::uint64_t previous_size = 0;
};

// What became of a candidate: the same content, another without a patch small enough, or its patch.
struct Made {
    bool differs = false;
    ContentHash from{};
    std::optional<Bytes> patch{};
};
using Outcome = std::expected<Made, PackFailure>;

std::unexpected<PackFailure> patch_failed(const index::IndexEntry& entry, std::string detail) {
    return std::unexpected(
        PackFailure{.kind = PackError::Patch, .name = entry.name, .detail = std::move(detail)});
}

// The largest patch kept for an entry of length compressed bytes.
std::size_t kept_limit(std::uint64_t length, double ratio) {
    return static_cast<std::size_t>(std::floor(static_cast<double>(length) * ratio));
}

// The candidate's patch, made and applied again; none when the previous file holds the same content or the
// patch would be above the kept limit.
Outcome make_one(const index::IndexEntry& entry, const PackEntry& source, const PreviousRelease& previous,
                 const PatchingOptions& options) {
    auto reference = previous.content(entry.name);
    if (!reference) {
        return std::unexpected(std::move(reference.error()));
    }
    const ContentHash from = content_hash(*reference);
    if (from == entry.hash) {
        return Made{};
    }
    auto target = read_scanned(source);
    if (!target) {
        return std::unexpected(PackFailure{.kind = PackError::Compress, .cause = std::move(target.error())});
    }
    // The file changed since the index hashed it: a patch from it would give what the index does not name.
    if (content_hash(*target) != entry.hash) {
        return std::unexpected(PackFailure{.kind = PackError::Compress,
                                           .cause = CompressFailure{CompressError::Changed, source.source}});
    }
    auto patch =
        patch::make_patch(*reference, *target,
                          patch::PatchSettings{.level = options.level,
                                               .max_size = kept_limit(entry.length, options.keep_ratio)});
    if (!patch && patch.error() == patch::PatchError::OverLimit) {
        return Made{.differs = true, .from = from};
    }
    if (!patch) {
        return patch_failed(entry, std::string(patch::to_string(patch.error())));
    }
    Bytes applied(target->size());
    if (const auto result = patch::apply_patch(*reference, *patch, applied); !result || applied != *target) {
        return patch_failed(entry, result ? "the patch does not give the file back"
                                          : std::string(patch::to_string(result.error())));
    }
    return Made{.differs = true, .from = from, .patch = std::move(*patch)};
}

// The candidates made on workers in their order, as far as PATCHING_MEMORY_LIMIT lets them hold their
// files; the calling thread takes each outcome in turn.
class Patching {
public:
    Patching(std::span<const Candidate> candidates, const index::ReleaseIndex& index,
             std::span<const PackEntry> entries, const PreviousRelease& previous,
             const PatchingOptions& options)
        : candidates_(candidates), index_(index), entries_(entries), previous_(previous), options_(options),
          outcomes_(candidates.size()) {}

    void work() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || next_ == candidates_.size() || may_start(); });
            if (stopped_ || next_ == candidates_.size()) {
                return;
            }
            const std::size_t at = next_++;
            held_ += cost(at);
            lock.unlock();
            const std::size_t entry = candidates_[at].entry;
            Outcome outcome = make_one(index_.entries[entry], entries_[entry], previous_, options_);
            lock.lock();
            held_ -= cost(at);
            outcomes_[at] = std::move(outcome);
            changed_.notify_all();
        }
    }

    // The outcome of candidate at, once made; nullopt when the progress says to stop first.
    std::optional<Outcome> take(std::size_t at) {
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, STOP_CHECK, [&] { return outcomes_[at].has_value(); })) {
            if (stopped(options_.progress)) {
                return std::nullopt;
            }
        }
        if (stopped(options_.progress)) {
            return std::nullopt;
        }
        changed_.notify_all();
        return std::exchange(outcomes_[at], std::nullopt);
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    static constexpr std::chrono::milliseconds STOP_CHECK{100};

    // A candidate holds its previous file and its file, and a copy of the file applied again.
    std::uint64_t cost(std::size_t at) const {
        return candidates_[at].previous_size + 2 * index_.entries[candidates_[at].entry].size;
    }
    // The next candidate fits beside those being made, or none is being made.
    bool may_start() const { return held_ == 0 || held_ + cost(next_) <= PATCHING_MEMORY_LIMIT; }

    std::span<const Candidate> candidates_;
    const index::ReleaseIndex& index_;
    std::span<const PackEntry> entries_;
    const PreviousRelease& previous_;
    const PatchingOptions& options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<Outcome>> outcomes_;
    std::size_t next_ = 0;
    std::uint64_t held_ = 0;
    bool stopped_ = false;
};

// The files that the previous release has under their names, with a compressed length a patch can be
// below, that fit a patch's window together with the previous one.
std::vector<Candidate> candidates(const index::ReleaseIndex& index, const PreviousRelease& previous,
                                  const PatchingOptions& options) {
    std::vector<Candidate> found;
    for (std::size_t at = 0; at < index.entries.size(); ++at) {
        const index::IndexEntry& entry = index.entries[at];
        if (entry.is_directory() || kept_limit(entry.length, options.keep_ratio) == 0) {
            continue;
        }
        const auto previous_size = previous.size_of(entry.name);
        if (previous_size && patch::patchable(*previous_size, entry.size)) {
            found.push_back({at, *previous_size});
        }
    }
    return found;
}

std::expected<void, PackFailure> on_threads(Patching& patching, unsigned threads, const auto& take_all) {
    // Fewer threads than asked for still make the patches; none cannot.
    const std::vector<std::jthread> workers = start_threads(threads, [&patching] { patching.work(); });
    if (workers.empty()) {
        return std::unexpected(
            PackFailure{.kind = PackError::Compress, .cause = CompressFailure{CompressError::NoThread}});
    }
    auto taken = take_all();
    patching.stop();
    return taken;
}

} // namespace

std::expected<PatchSummary, PackFailure>
add_patches(index::ReleaseIndex& index, std::span<const PackEntry> entries, const PreviousRelease& previous,
            PartialFile& out, std::string_view patches_file, const PatchingOptions& options) {
    for (std::size_t at = 0; at < index.entries.size(); ++at) {
        if (at >= entries.size() || entries[at].name != index.entries[at].name) {
            return std::unexpected(
                PackFailure{.kind = PackError::EntryHeader, .name = index.entries[at].name});
        }
    }
    const std::vector<Candidate> found = candidates(index, previous, options);
    if (options.progress != nullptr) {
        std::uint64_t bytes = 0;
        for (const Candidate& candidate : found) {
            bytes += index.entries[candidate.entry].size;
        }
        options.progress->begin(Phase::Patching, found.size(), bytes);
    }
    Patching patching(found, index, entries, previous, options);
    PatchSummary summary;
    const auto take_all = [&]() -> std::expected<void, PackFailure> {
        for (std::size_t at = 0; at < found.size(); ++at) {
            auto outcome = patching.take(at);
            if (!outcome) {
                return std::unexpected(PackFailure{.kind = PackError::Interrupted});
            }
            if (!*outcome) {
                return std::unexpected(std::move(outcome->error()));
            }
            const Made& made = **outcome;
            advanced(options.progress, 1, index.entries[found[at].entry].size);
            summary.compared += made.differs ? 1 : 0;
            if (!made.patch) {
                continue;
            }
            if (auto written = out.file().write(*made.patch); !written) {
                return std::unexpected(PackFailure{
                    .kind = PackError::PatchesUnwritten, .path = out.path(), .os_error = written.error()});
            }
            index.entries[found[at].entry].patch = index::Patch{made.from, summary.bytes, made.patch->size()};
            summary.bytes += made.patch->size();
            ++summary.kept;
        }
        return {};
    };
    const unsigned threads = options.threads != 0 ? options.threads : core_count();
    if (auto taken = on_threads(patching, threads, take_all); !taken) {
        return std::unexpected(std::move(taken.error()));
    }
    if (summary.kept != 0) {
        index.patches = index::PatchesFile{std::string(patches_file), summary.bytes};
    }
    return summary;
}

} // namespace zento::release
