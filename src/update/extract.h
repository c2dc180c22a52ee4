#pragma once
// Step 6: the package extracted over the installation directory.

#include "common/clock.h"
#include "formats/zip_errors.h"
#include "platform/error.h"
#include "platform/files.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace zento {

class StatusSender;

// Where the archive reader refused a package: the archive as a whole, an entry as it was opened, or an
// entry's data as it was read.
enum class ZipStage { Archive, EntryOpened, EntryRead };

struct PackageZipFailure {
    ZipStage stage = ZipStage::Archive;
    zip::ErrorKind error = zip::ErrorKind::NoEndRecord;
    bool operator==(const PackageZipFailure&) const = default;
};

// Why the package was not extracted; path is the output path of the entry (or the folder) concerned.
enum class ExtractFailureKind {
    Zip,          // zip: the reader refused the package
    CannotCreate, // path, os: an entry's file could not be created, or put in place of the running updater
    CannotWrite,  // path, os: an entry's bytes could not be written or flushed
    CannotOpen,   // path, os: the installation folder, or a folder on an entry's way, could not be opened
};

struct ExtractFailure {
    ExtractFailureKind kind = ExtractFailureKind::Zip;
    PackageZipFailure zip{};
    std::filesystem::path path{};
    platform::OsError os{};
};

// Each entry is copied out through a buffer of this size.
inline constexpr std::size_t EXTRACT_COPY_BUFFER_SIZE = 8 * 1024;

// Creates the file name in directory for writing, truncating an existing file (platform::Directory's
// create_file_once). While the file is locked by someone else, tries again every 400 ms until 60 s have
// passed since the first attempt; any other error is returned at once.
std::expected<platform::OutputFile, platform::OsError>
create_output_file(const platform::Directory& directory, const std::filesystem::path& name, bool executable,
                   Clock& clock);

std::expected<void, ExtractFailure> extract_package(const StatusSender& sender,
                                                    std::span<const std::uint8_t> package,
                                                    const std::filesystem::path& install_dir);

std::expected<void, ExtractFailure> extract_package(const StatusSender& sender,
                                                    std::span<const std::uint8_t> package,
                                                    const std::filesystem::path& install_dir, Clock& clock);

} // namespace zento
