#include "update/extract.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "formats/zip_archive.h"
#include "platform/paths.h"
#include "update/output_folders.h"
#include "update/path_containment.h"
#include "update/running_updater.h"

#include <array>

namespace zento {

namespace {

using namespace std::chrono_literals;

constexpr auto LOCKED_FILE_RETRY_PAUSE = 400ms;
constexpr auto LOCKED_FILE_RETRY_LIMIT = 60s;

// Linux departs here from "no attributes": an entry whose Unix mode carries an execute bit is created
// executable, so that the started application can run.
bool is_executable(const zip::EntryInfo& info) {
    // One execute bit for owner, group or others is enough: 0755 passes and 0644 does not. An
    // entry without a Unix mode is not executable.
    return info.unix_mode && (*info.unix_mode & 0111) != 0;
}

ExtractFailure zip_failure(ZipStage stage, zip::ErrorKind error) {
    return ExtractFailure{.kind = ExtractFailureKind::Zip, .zip = {stage, error}};
}

// Each chunk is written in full before the next read.
std::expected<void, ExtractFailure> copy_entry(zip::EntryReader& reader, platform::OutputFile& file,
                                               const ShownPath& shown) {
    std::array<std::uint8_t, EXTRACT_COPY_BUFFER_SIZE> buffer;
    for (;;) {
        auto read = reader.read(buffer);
        if (!read) {
            return std::unexpected(zip_failure(ZipStage::EntryRead, read.error()));
        }
        if (*read == 0) {
            return {};
        }
        if (auto written = file.write(std::span(buffer).first(*read)); !written) {
            return std::unexpected(file_failure(ExtractFailureKind::CannotWrite, shown(), written.error()));
        }
    }
}

// The entry copied into the file name of directory, which is left open; shown is the output path.
std::expected<platform::OutputFile, ExtractFailure>
write_entry(zip::EntryReader& reader, const zip::EntryInfo& info, const platform::Directory& directory,
            const std::filesystem::path& name, const ShownPath& shown, Clock& clock) {
    auto file = create_output_file(directory, name, is_executable(info), clock);
    if (!file) {
        return std::unexpected(file_failure(ExtractFailureKind::CannotCreate, shown(), file.error()));
    }
    if (auto copied = copy_entry(reader, *file, shown); !copied) {
        return std::unexpected(std::move(copied.error()));
    }
    return std::move(*file);
}

// The running updater's new copy is written whole under another name and then takes the updater's, so that
// a run that ends meanwhile leaves the old updater or the new one there, never a part.
std::expected<void, ExtractFailure> replace_running_updater(zip::EntryReader& reader,
                                                            const zip::EntryInfo& info,
                                                            const platform::Directory& directory,
                                                            const std::filesystem::path& name,
                                                            const ShownPath& shown, Clock& clock) {
    auto file = write_entry(reader, info, directory, new_copy_name(name), shown, clock);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    return place_new_copy(std::move(*file), directory, name, shown);
}

// A copy that fails leaves the file closed and as far as it was written.
std::expected<void, ExtractFailure> extract_file(zip::EntryReader& reader, const zip::EntryInfo& info,
                                                 OpenFolders& folders, const std::filesystem::path& relative,
                                                 Clock& clock) {
    auto parent = folders.reach(relative.parent_path());
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    if (!*parent) {
        return {};
    }
    const std::filesystem::path name = relative.filename();
    const ShownPath shown{folders.install_dir(), relative};
    if (holds_running_updater(**parent, name)) {
        return replace_running_updater(reader, info, **parent, name, shown, clock);
    }
    if (auto file = write_entry(reader, info, **parent, name, shown, clock); !file) {
        return std::unexpected(std::move(file.error()));
    }
    return {};
}

// A name that leads outside install_dir, or through a link in it, is skipped: nothing is created or written
// for it.
std::expected<void, ExtractFailure> extract_entry(const zip::Archive& archive, std::size_t index,
                                                  OpenFolders& folders, Clock& clock) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        return std::unexpected(zip_failure(ZipStage::EntryOpened, reader.error()));
    }
    const zip::EntryInfo& info = archive.info(index);
    const auto relative = relative_inside(info.name);
    if (!relative) {
        return {};
    }
    if (names_directory(info.name)) {
        if (auto directory = folders.reach(*relative); !directory) {
            return std::unexpected(std::move(directory.error()));
        }
        return {};
    }
    return extract_file(*reader, info, folders, *relative, clock);
}

std::expected<void, ExtractFailure> extract_entries(const StatusSender& sender,
                                                    std::span<const std::uint8_t> package,
                                                    const std::filesystem::path& install_dir, Clock& clock) {
    auto archive = zip::Archive::open(package);
    if (!archive) {
        return std::unexpected(zip_failure(ZipStage::Archive, archive.error()));
    }
    const std::size_t count = archive->size();
    const std::size_t total = count == 0 ? 1 : count;
    OpenFolders folders(install_dir);
    for (std::size_t index = 0; index < count; ++index) {
        if (auto extracted = extract_entry(*archive, index, folders, clock); !extracted) {
            return extracted;
        }
        if (entry_count_due(index, total)) {
            post_entry_count(sender, index + 1, total);
        }
    }
    return {};
}

} // namespace

std::expected<platform::OutputFile, platform::OsError>
create_output_file(const platform::Directory& directory, const std::filesystem::path& name, bool executable,
                   Clock& clock) {
    const auto deadline = clock.now() + LOCKED_FILE_RETRY_LIMIT;
    for (;;) {
        auto file = directory.create_file_once(name, executable);
        if (file) {
            return std::move(*file);
        }
        if (!file.error().locked || clock.now() >= deadline) {
            return std::unexpected(std::move(file.error().error));
        }
        clock.sleep_for(LOCKED_FILE_RETRY_PAUSE);
    }
}

std::expected<void, ExtractFailure> extract_package(const StatusSender& sender,
                                                    std::span<const std::uint8_t> package,
                                                    const std::filesystem::path& install_dir) {
    return extract_package(sender, package, install_dir, real_clock());
}

std::expected<void, ExtractFailure> extract_package(const StatusSender& sender,
                                                    std::span<const std::uint8_t> package,
                                                    const std::filesystem::path& install_dir, Clock& clock) {
    send_status(sender, std::string(text::EXTRACTING), percent::EXTRACTING);
    if (auto extracted = extract_entries(sender, package, install_dir, clock); !extracted) {
        return extracted;
    }
    send_status(sender, std::string(text::EXTRACTED), percent::EXTRACTED);
    return {};
}

} // namespace zento
