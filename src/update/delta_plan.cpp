#include "update/delta_plan.h"

#include "platform/paths.h"
#include "update/path_containment.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace zento::delta {

namespace {

bool executable_mode(const index::IndexEntry& entry) {
    return (entry.mode & 0111) != 0;
}

// The key under which two names reach the same file: Windows compares names without regard to case (ASCII
// folded here; other letters keep their case, a difference only a real Windows install could show).
std::string file_key(const std::filesystem::path& relative) {
    std::string key = platform::path_to_utf8(relative.lexically_normal());
    if constexpr (platform::WINDOWS_FILE_NAMES) {
        std::ranges::transform(key, key.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : (c == '\\' ? '/' : c);
        });
    }
    return key;
}

bool names_meet(const index::ReleaseIndex& release,
                std::span<const std::optional<std::filesystem::path>> paths) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < release.entries.size(); ++i) {
        if (release.entries[i].is_directory() || !paths[i]) {
            continue;
        }
        if (paths[i]->empty() || !seen.insert(file_key(*paths[i])).second) {
            return true;
        }
    }
    return false;
}

bool patch_fits(const index::IndexEntry& entry, const InstalledFile& installed) {
    return entry.patch && installed.present && installed.hash == entry.patch->from;
}

bool same_content(const index::IndexEntry& entry, const InstalledFile& installed) {
    return installed.present && installed.size == entry.size && installed.hash == entry.hash;
}

// The chunks of entry, each from the installed file where a chunk of the same size and hash is in it;
// nothing when none is.
std::vector<ChunkStep> chunk_steps(const index::IndexEntry& entry,
                                   std::span<const InstalledChunk> installed) {
    std::map<ContentHash, const InstalledChunk*> by_hash;
    for (const InstalledChunk& chunk : installed) {
        by_hash.emplace(chunk.hash, &chunk);
    }
    std::vector<ChunkStep> steps;
    bool any_installed = false;
    std::uint64_t frame_offset = entry.offset;
    for (const auto& chunk : entry.chunks) {
        const auto found = by_hash.find(chunk.hash);
        if (found != by_hash.end() && found->second->size == chunk.size) {
            steps.push_back({.installed = true, .installed_offset = found->second->offset});
            any_installed = true;
        } else {
            steps.push_back({.frame = {Origin::Package, frame_offset, chunk.length}});
        }
        frame_offset += chunk.length;
    }
    if (!any_installed) {
        steps.clear();
    }
    return steps;
}

// The step for a file entry whose installed file is not the entry's content.
FileStep changed_file(FileStep step, const index::IndexEntry& entry, const InstalledFile& installed,
                      std::span<const InstalledChunk> chunked) {
    if (patch_fits(entry, installed)) {
        step.action = Action::Patch;
        step.piece = {Origin::Patches, entry.patch->offset, entry.patch->length};
        return step;
    }
    if (!chunked.empty()) {
        step.chunks = chunk_steps(entry, chunked);
        if (!step.chunks.empty()) {
            step.action = Action::Chunks;
            return step;
        }
    }
    step.action = Action::Entry;
    step.piece = {Origin::Package, entry.offset, entry.length};
    return step;
}

FileStep file_step(std::size_t i, const index::ReleaseIndex& release, const std::filesystem::path& relative,
                   const InstalledFile& installed, std::span<const InstalledChunk> chunked,
                   bool execute_bits) {
    const index::IndexEntry& entry = release.entries[i];
    FileStep step{.entry = i, .relative = relative};
    if (entry.is_directory()) {
        step.action = Action::Folder;
        return step;
    }
    const bool wanted = execute_bits && executable_mode(entry);
    if (same_content(entry, installed)) {
        step.action = wanted && !installed.executable ? Action::SetExecutable : Action::Keep;
        step.executable = wanted || installed.executable;
        return step;
    }
    step.executable = wanted || (execute_bits && installed.present && installed.executable);
    return changed_file(std::move(step), entry, installed, chunked);
}

// A piece without bytes (an empty stored file) needs no request.
void add_piece(Plan& plan, const Piece& piece) {
    if (piece.length == 0) {
        return;
    }
    (piece.origin == Origin::Package ? plan.package_pieces : plan.patch_pieces).push_back(piece);
}

void add_pieces(Plan& plan, const FileStep& step) {
    if (step.action == Action::Patch || step.action == Action::Entry) {
        add_piece(plan, step.piece);
    }
    for (const ChunkStep& chunk : step.chunks) {
        if (!chunk.installed) {
            add_piece(plan, chunk.frame);
        }
    }
}

// Sorted by offset; false when two overlap.
bool sort_apart(std::vector<Piece>& pieces) {
    std::ranges::sort(pieces, {}, &Piece::offset);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i - 1].offset + pieces[i - 1].length > pieces[i].offset) {
            return false;
        }
    }
    return true;
}

bool writes(Action action) {
    return action == Action::Patch || action == Action::Chunks || action == Action::Entry;
}

} // namespace

std::vector<FileRange> file_ranges(std::span<const Piece> pieces) {
    std::vector<FileRange> ranges;
    ranges.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        ranges.push_back({piece.offset, piece.length});
    }
    return ranges;
}

std::vector<std::optional<std::filesystem::path>> entry_paths(const index::ReleaseIndex& release) {
    std::vector<std::optional<std::filesystem::path>> paths;
    paths.reserve(release.entries.size());
    for (const auto& entry : release.entries) {
        paths.push_back(relative_inside(entry.name));
    }
    return paths;
}

std::vector<std::size_t> entries_to_chunk(const index::ReleaseIndex& release,
                                          std::span<const InstalledFile> installed) {
    std::vector<std::size_t> chosen;
    if (!index::own_chunking(release.chunking)) {
        return chosen;
    }
    for (std::size_t i = 0; i < release.entries.size(); ++i) {
        const auto& entry = release.entries[i];
        if (!entry.chunks.empty() && installed[i].present && !same_content(entry, installed[i]) &&
            !patch_fits(entry, installed[i])) {
            chosen.push_back(i);
        }
    }
    return chosen;
}

std::expected<Plan, FullPathReason> plan_update(const index::ReleaseIndex& release,
                                                std::span<const std::optional<std::filesystem::path>> paths,
                                                std::span<const InstalledFile> installed,
                                                std::span<const std::vector<InstalledChunk>> chunked,
                                                bool execute_bits) {
    if (names_meet(release, paths)) {
        return std::unexpected(FullPathReason::NamesMeet);
    }
    Plan plan;
    plan.steps.reserve(release.entries.size());
    for (std::size_t i = 0; i < release.entries.size(); ++i) {
        if (!paths[i]) {
            plan.steps.push_back({.entry = i});
            continue;
        }
        FileStep step = file_step(i, release, *paths[i], installed[i], chunked[i], execute_bits);
        add_pieces(plan, step);
        if (writes(step.action)) {
            // Past the limit the sum stops growing: sizes an index gives cannot wrap it round.
            plan.held_bytes =
                std::min(plan.held_bytes + std::min(release.entries[i].size, DELTA_HELD_LIMIT + 1),
                         DELTA_HELD_LIMIT + 1);
            ++plan.written;
        }
        plan.steps.push_back(std::move(step));
    }
    if (!sort_apart(plan.package_pieces) || !sort_apart(plan.patch_pieces)) {
        return std::unexpected(FullPathReason::PiecesOverlap);
    }
    plan.fetch_bytes =
        requested_bytes(file_ranges(plan.package_pieces)) + requested_bytes(file_ranges(plan.patch_pieces));
    if (static_cast<double>(plan.fetch_bytes) > DELTA_MAX_SHARE * static_cast<double>(release.package_size)) {
        return std::unexpected(FullPathReason::TooMuchToFetch);
    }
    if (plan.held_bytes > DELTA_HELD_LIMIT) {
        return std::unexpected(FullPathReason::TooMuchToHold);
    }
    return plan;
}

} // namespace zento::delta
