#include "update/output_folders.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "update/running_updater.h"

#include <string>

namespace zento {

namespace {
// The entry count is shown after the first entry, every this many entries, and after the last.
constexpr std::size_t EXTRACT_PROGRESS_CADENCE = 8;
} // namespace

ExtractFailure file_failure(ExtractFailureKind kind, std::filesystem::path path, platform::OsError os) {
    return ExtractFailure{.kind = kind, .path = std::move(path), .os = std::move(os)};
}

std::expected<const platform::Directory*, ExtractFailure>
OpenFolders::reach(const std::filesystem::path& relative) {
    if (!held_) {
        auto opened = platform::Directory::open(install_dir_);
        if (!opened) {
            return std::unexpected(
                file_failure(ExtractFailureKind::CannotOpen, install_dir_, opened.error()));
        }
        held_.emplace(std::move(*opened));
    }
    auto moved = held_->move_to(relative, true);
    if (!moved) {
        return std::unexpected(
            file_failure(ExtractFailureKind::CannotOpen, install_dir_ / relative, moved.error()));
    }
    return *moved ? &*held_ : nullptr;
}

bool entry_count_due(std::size_t index, std::size_t total) {
    const std::size_t done = index + 1;
    return index == 0 || done == total || done % EXTRACT_PROGRESS_CADENCE == 0;
}

void post_entry_count(const StatusSender& sender, std::size_t done, std::size_t total) {
    constexpr float span = percent::EXTRACTED - percent::EXTRACTING;
    const float bar = percent::EXTRACTING + span * static_cast<float>(done) / static_cast<float>(total);
    send_status(sender, fill_text(text::EXTRACTING_COUNT, {std::to_string(done), std::to_string(total)}),
                bar);
}

// A copy that cannot take the name is removed, so that no stray copy stays beside it.
std::expected<void, ExtractFailure> place_new_copy(platform::OutputFile file,
                                                   const platform::Directory& directory,
                                                   const std::filesystem::path& name,
                                                   const ShownPath& shown) {
    if (auto flushed = file.flush_to_device(); !flushed) {
        return std::unexpected(file_failure(ExtractFailureKind::CannotWrite, shown(), flushed.error()));
    }
    file.close();
    const std::filesystem::path copy = new_copy_name(name);
    auto placed = holds_running_updater(directory, name) ? move_new_copy_into_place(directory, name)
                                                         : directory.rename_replace(copy, name);
    if (!placed) {
        static_cast<void>(directory.remove_file(copy));
        return std::unexpected(file_failure(ExtractFailureKind::CannotCreate, shown(), placed.error()));
    }
    return {};
}

} // namespace zento
