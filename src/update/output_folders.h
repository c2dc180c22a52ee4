#pragma once
// What the steps that write the package's files into the install folder share: the folders held open from
// one file to the next, the failure of a file, the entry count on the status line, and a new copy of a file
// put in place of the old one.

#include "formats/zip_errors.h"
#include "platform/error.h"
#include "platform/files.h"
#include "update/extract.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>

namespace zento {

class StatusSender;

ExtractFailure file_failure(ExtractFailureKind kind, std::filesystem::path path, platform::OsError os);

// The folders of the file before, held open for the next: files of one folder usually follow each other, so
// that only the levels that differ are opened.
class OpenFolders {
public:
    explicit OpenFolders(const std::filesystem::path& install_dir) : install_dir_(install_dir) {}

    const std::filesystem::path& install_dir() const { return install_dir_; }

    // install_dir/relative, its missing levels created; nullptr when a level on the way is a link, which is
    // never followed.
    std::expected<const platform::Directory*, ExtractFailure> reach(const std::filesystem::path& relative);

private:
    std::filesystem::path install_dir_;
    std::optional<platform::Directory> held_;
};

// A file's output path as it is shown, install_dir joined with the entry's name; made only for a failure.
struct ShownPath {
    const std::filesystem::path& install_dir;
    const std::filesystem::path& relative;
    std::filesystem::path operator()() const { return install_dir / relative; }
};

// Whether "Đang giải nén... {done}/{total}" is shown after the file of this index (0-based): after the first,
// every 8th and the last.
bool entry_count_due(std::size_t index, std::size_t total);
// "Đang giải nén... {done}/{total}" at the share of the bar from 88 to 94 that done is of total.
void post_entry_count(const StatusSender& sender, std::size_t done, std::size_t total);

// The new copy of name, written whole into file under new_copy_name(name), flushed to the device, closed and
// renamed to name in one step: name holds the old file or the new one throughout, never a part. The running
// updater's own file is moved into place as move_new_copy_into_place does.
std::expected<void, ExtractFailure> place_new_copy(platform::OutputFile file,
                                                   const platform::Directory& directory,
                                                   const std::filesystem::path& name, const ShownPath& shown);

} // namespace zento
