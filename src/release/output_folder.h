#pragma once
// The output folder of a pack, opened once and written through that handle: each file made new under a
// partial name, read back through a handle checked to be the file made, and renamed over its final name,
// which replaces whatever entry is there, a link itself included, never what a link leads to.

#include "formats/zip_writer.h"
#include "platform/files.h"
#include "release/pack.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace zento::release {

inline constexpr std::string_view PARTIAL_SUFFIX = ".partial";

// A file written under the partial name of final_name in the output folder; removed unless placed.
class PartialFile {
public:
    // Made new. A partial file left by an earlier run is removed first when it is a plain file; anything
    // else there, a link among them, is refused (PartialNotFile) and left as it is.
    static std::expected<PartialFile, PackFailure> create(const platform::Directory& folder,
                                                          const std::string& final_name);
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();

    // The file's path, for what is said about it.
    std::filesystem::path path() const { return folder_->path() / name_; }
    platform::OutputFile& file() { return file_; }
    // The identity of the file made.
    const platform::FileIdentity& identity() const { return identity_; }

    // The file closed and opened again for reading: only when its name still leads to the file made.
    std::expected<platform::InputFile, PackFailure> read_back();

    // Renamed to its final name, replacing the file there; a link there is removed itself first (POSIX's
    // rename would replace the link itself anyway; on Windows the rename then meets no link). Kept from
    // then on.
    std::expected<void, PackFailure> place();

private:
    PartialFile(const platform::Directory& folder, std::filesystem::path name,
                std::filesystem::path final_name, platform::OutputFile file, platform::FileIdentity identity)
        : folder_(&folder), name_(std::move(name)), final_(std::move(final_name)), file_(std::move(file)),
          identity_(identity) {}
    const platform::Directory* folder_;
    std::filesystem::path name_;
    std::filesystem::path final_;
    platform::OutputFile file_;
    platform::FileIdentity identity_;
    bool kept_ = false;
};

// The ZIP writer's output into a partial file's handle.
std::unique_ptr<zip::ZipOutput> zip_output(PartialFile& partial);

} // namespace zento::release
