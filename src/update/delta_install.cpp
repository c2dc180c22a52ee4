/*
 * Carries out a delta plan in two stages: make_files builds the content of each file that needs
 * new bytes in memory, and write_files then puts the results into the install directory. Content
 * comes from fetched pieces, from the installed file, or from both, and must match the hash in the
 * release index before it is handed on. Making runs in parallel and only reads the installed
 * files; writing runs one step at a time in plan order. The two stages are tied by the step index
 * in each MadeFile, so both must be given the same plan.
 */
#include "update/delta_install.h"

#include "catalogue/catalogue.h"
#include "common/clock.h"
#include "common/parallel.h"
#include "common/status_channel.h"
#include "formats/zip_decoders.h"
#include "formats/zstd_patch.h"
#include "update/installed_files.h"
#include "update/output_folders.h"
#include "update/running_updater.h"

#include <algorithm>
#include <optional>

namespace zento::delta {

namespace {

// Zstandard: every frame of a chunked entry decodes on its own.
constexpr std::uint16_t ZSTANDARD = 93;

// Finds a piece's bytes by its place in the plan: fetched.package and fetched.patches run parallel
// to the plan's lists, which must be sorted by offset for the binary search. With pieces at
// offsets 0, 100 and 250, the one at 100 is index 1 and gets bytes[1]. A piece that is not in the
// list, or has no fetched bytes, gives an empty span rather than an error of its own.
std::span<const std::uint8_t> piece_bytes(const Plan& plan, const FetchedPieces& fetched,
                                          const Piece& piece) {
    const auto& pieces = piece.origin == Origin::Package ? plan.package_pieces : plan.patch_pieces;
    const auto& bytes = piece.origin == Origin::Package ? fetched.package : fetched.patches;
    const auto found = std::ranges::lower_bound(pieces, piece.offset, {}, &Piece::offset);
    if (found == pieces.end() || *found != piece) {
        return {};
    }
    const auto at = static_cast<std::size_t>(found - pieces.begin());
    return at < bytes.size() ? bytes[at] : std::span<const std::uint8_t>{};
}

// data decoded by method into all of out; false when it gives fewer bytes or more.
bool decode_into(std::uint16_t method, std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    auto decoder = zip::make_decoder({.method = method, .uncompressed_size = out.size(), .data = data});
    if (!decoder) {
        return false;
    }
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto read = (*decoder)->read(out.subspan(filled));
        // A read of 0 before out is full means the data ended early; without this test the loop
        // would not end.
        if (!read || *read == 0) {
            return false;
        }
        filled += *read;
    }
    // With out full, one more byte is asked for to detect surplus data. For an out of 10 bytes,
    // reads of 6 and 4 fill it, and this read must then give 0; an eleventh byte makes the result
    // false.
    std::uint8_t beyond = 0;
    auto read = (*decoder)->read(std::span(&beyond, 1));
    return read && *read == 0;
}

// What the workers share, read-only. It holds references, so it must not outlive the make_files
// call that builds it.
struct Making {
    const Plan& plan;
    const index::ReleaseIndex& release;
    const FetchedPieces& fetched;
    const std::filesystem::path& install_dir;
};

std::unexpected<DeltaFailure> failure(DeltaFailureKind kind, const index::IndexEntry& entry) {
    return std::unexpected(DeltaFailure{kind, entry.name});
}

// Fills out from front to back, pairing step.chunks[i] with entry.chunks[i], so the index entry
// needs at least as many chunks as the step. Sizes 40, 60 and 25 give slots at 0, 40 and 100. The
// installed file is mapped once, and only if some chunk is copied from it.
std::expected<void, DeltaFailure> make_chunks(const Making& making, const FileStep& step,
                                              const index::IndexEntry& entry, std::span<std::uint8_t> out) {
    const bool seeded = std::ranges::any_of(step.chunks, &ChunkStep::installed);
    const auto seed = seeded ? map_installed_file(making.install_dir, step.relative) : std::nullopt;
    if (seeded && !seed) {
        return failure(DeltaFailureKind::SeedChanged, entry);
    }
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < step.chunks.size(); ++i) {
        const ChunkStep& chunk = step.chunks[i];
        const auto slot = out.subspan(at, entry.chunks[i].size);
        at += entry.chunks[i].size;
        if (!chunk.installed) {
            if (!decode_into(ZSTANDARD, piece_bytes(making.plan, making.fetched, chunk.frame), slot)) {
                return failure(DeltaFailureKind::Mismatch, entry);
            }
            continue;
        }
        // The first test keeps the subtraction from wrapping, and subtracting avoids a sum that
        // could overflow. In an installed file of 100 bytes, offset 80 leaves 20, too few for a
        // slot of 30: SeedChanged.
        if (chunk.installed_offset > seed->bytes().size() ||
            seed->bytes().size() - chunk.installed_offset < slot.size()) {
            return failure(DeltaFailureKind::SeedChanged, entry);
        }
        // Only the range was checked here; altered bytes of the right length are caught by the
        // hash in make_files.
        std::ranges::copy(seed->bytes().subspan(chunk.installed_offset, slot.size()), slot.begin());
    }
    return {};
}

// Expects out to have the entry's full size already. SeedChanged means the installed file could
// not serve as a source, Mismatch that the bytes did not produce the content.
std::expected<void, DeltaFailure> make_content(const Making& making, const FileStep& step,
                                               std::span<std::uint8_t> out) {
    const index::IndexEntry& entry = making.release.entries[step.entry];
    switch (step.action) {
    case Action::Entry:
        if (!decode_into(entry.method, piece_bytes(making.plan, making.fetched, step.piece), out)) {
            return failure(DeltaFailureKind::Mismatch, entry);
        }
        return {};
    case Action::Chunks:
        return make_chunks(making, step, entry, out);
    case Action::Patch: {
        const auto seed = map_installed_file(making.install_dir, step.relative);
        if (!seed) {
            return failure(DeltaFailureKind::SeedChanged, entry);
        }
        if (!patch::apply_patch(seed->bytes(), piece_bytes(making.plan, making.fetched, step.piece), out)) {
            return failure(DeltaFailureKind::Mismatch, entry);
        }
        return {};
    }
    default:
        return {};
    }
}

// Must name the same actions as the cases of make_content: one added only here would get a buffer
// that nothing fills.
bool makes_file(Action action) {
    return action == Action::Patch || action == Action::Chunks || action == Action::Entry;
}

} // namespace

// The result lists files in ascending step order, which write_files relies on. For the steps
// Folder, Patch, SetExecutable, Entry it holds steps 1 and 3.
std::expected<std::vector<MadeFile>, DeltaFailure>
make_files(const Plan& plan, const index::ReleaseIndex& release, const FetchedPieces& fetched,
           const std::filesystem::path& install_dir, unsigned threads) {
    std::vector<MadeFile> made;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        if (makes_file(plan.steps[i].action)) {
            made.push_back({i, {}});
        }
    }
    // One slot per file, sized before the workers start: each worker touches only its own item in
    // made and failures, so no lock is needed.
    std::vector<std::optional<DeltaFailure>> failures(made.size());
    const Making making{plan, release, fetched, install_dir};
    for_each_parallel(made.size(), threads, [&](std::size_t item, unsigned) {
        const FileStep& step = plan.steps[made[item].step];
        const index::IndexEntry& entry = release.entries[step.entry];
        PackageBuffer& content = made[item].content;
        content.resize(static_cast<std::size_t>(entry.size));
        auto result = make_content(making, step, content);
        // The one check that covers all three ways of making content, including bytes copied from
        // the installed file.
        if (result && content_hash(content) != entry.hash) {
            result = failure(DeltaFailureKind::Mismatch, entry);
        }
        if (!result) {
            failures[item] = std::move(result.error());
            // Swapping with an empty buffer gives the memory back now, where clear could keep the
            // capacity.
            PackageBuffer().swap(content);
        }
    });
    // Scanned in plan order, so of several failures the earliest step's is reported, whichever
    // worker finished first.
    for (auto& failed : failures) {
        if (failed) {
            return std::unexpected(std::move(*failed));
        }
    }
    return made;
}

namespace {

// Windows refuses to rename over a file that someone holds open without sharing its deletion (a scanner
// reading it, say) while it lets the file be written: the content then goes in as extraction writes it, in
// place, waiting while the file is locked.
std::expected<void, ExtractFailure> write_in_place(const platform::Directory& folder,
                                                   const std::filesystem::path& name, bool executable,
                                                   std::span<const std::uint8_t> content,
                                                   const ShownPath& shown) {
    auto file = create_output_file(folder, name, executable, real_clock());
    if (!file) {
        return std::unexpected(file_failure(ExtractFailureKind::CannotCreate, shown(), file.error()));
    }
    if (auto written = file->write(content); !written) {
        return std::unexpected(file_failure(ExtractFailureKind::CannotWrite, shown(), written.error()));
    }
    return {};
}

// Writes the content under a temporary name and then puts it in place of the old file, so a failed
// write leaves the old one untouched. A null parent without an error skips the file and counts as
// success.
std::expected<void, ExtractFailure> write_file(OpenFolders& folders, const FileStep& step,
                                               std::span<const std::uint8_t> content) {
    auto parent = folders.reach(step.relative.parent_path());
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    if (!*parent) {
        return {};
    }
    const std::filesystem::path name = step.relative.filename();
    const ShownPath shown{folders.install_dir(), step.relative};
    auto file = (*parent)->create_replacement(new_copy_name(name), name, step.executable);
    if (!file) {
        return std::unexpected(file_failure(ExtractFailureKind::CannotCreate, shown(), file.error().error));
    }
    if (auto written = file->write(content); !written) {
        // The result of the removal is dropped so that the write error is the one reported.
        static_cast<void>((*parent)->remove_file(new_copy_name(name)));
        return std::unexpected(file_failure(ExtractFailureKind::CannotWrite, shown(), written.error()));
    }
    auto placed = place_new_copy(std::move(*file), **parent, name, shown);
    // A failed placement is returned as it is when the name holds the running updater; any other
    // file gets a second try in place, with the content still in memory.
    if (placed || holds_running_updater(**parent, name)) {
        return placed;
    }
    return write_in_place(**parent, name, step.executable, content, shown);
}

// For a file whose content stays: only its execute bits are added.
std::expected<void, ExtractFailure> set_executable(OpenFolders& folders, const FileStep& step) {
    auto parent = folders.reach(step.relative.parent_path());
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    if (!*parent) {
        return {};
    }
    if (auto set = (*parent)->add_execute_bits(step.relative.filename()); !set) {
        return std::unexpected(file_failure(ExtractFailureKind::CannotWrite,
                                            folders.install_dir() / step.relative, set.error()));
    }
    return {};
}

} // namespace

std::expected<void, ExtractFailure> write_files(const StatusSender& sender, const Plan& plan,
                                                std::span<const MadeFile> made,
                                                const std::filesystem::path& install_dir) {
    send_status(sender, std::string(text::EXTRACTING), percent::EXTRACTING);
    OpenFolders folders(install_dir);
    const std::size_t total = std::max<std::size_t>(made.size(), 1);
    // Index of the next made file to write. It moves only when a step uses it, so made must be in
    // step order: with made files for steps 1 and 3, step 2 leaves it at 1 and step 3 then
    // matches.
    std::size_t next = 0;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const FileStep& step = plan.steps[i];
        // Starts as success, so a step that matches no branch below counts as done.
        std::expected<void, ExtractFailure> done;
        if (step.action == Action::Folder) {
            if (auto reached = folders.reach(step.relative); !reached) {
                done = std::unexpected(std::move(reached.error()));
            }
        } else if (step.action == Action::SetExecutable) {
            done = set_executable(folders, step);
        } else if (next < made.size() && made[next].step == i) {
            done = write_file(folders, step, made[next].content);
            if (done && entry_count_due(next, total)) {
                post_entry_count(sender, next + 1, total);
            }
            ++next;
        }
        // The first failure ends the run; files written by earlier steps stay, and the extracted
        // status is not sent.
        if (!done) {
            return done;
        }
    }
    send_status(sender, std::string(text::EXTRACTED), percent::EXTRACTED);
    return {};
}

} // namespace zento::delta
