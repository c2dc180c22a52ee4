/*
 * Carries one output file from a new partial file to its final name and cleans up when that does
 * not happen. PartialFile::create records the new file's identity, the bytes go in through file()
 * or the ZIP adapter, read_back compares identities, and place renames. The kept_ flag decides
 * whether the destructor removes the partial file. Since a PartialFile holds a pointer to its
 * folder, the Directory must outlive it.
 */
#include "release/output_folder.h"

#include <utility>

namespace zento::release {
namespace {

namespace fs = std::filesystem;
using EntryType = platform::Directory::EntryType;

std::unexpected<PackFailure> os_failed(PackError kind, fs::path path, platform::OsError error) {
    return std::unexpected(PackFailure{.kind = kind, .path = std::move(path), .os_error = std::move(error)});
}

// A leftover partial file of an earlier run removed when it is a plain file.
std::expected<void, PackFailure> clear_leftover(const platform::Directory& folder, const fs::path& name) {
    const auto type = folder.entry_type(name);
    if (!type) {
        return os_failed(PackError::Create, folder.path() / name, type.error());
    }
    if (*type == EntryType::Missing) {
        return {};
    }
    if (*type != EntryType::File) {
        return std::unexpected(PackFailure{.kind = PackError::PartialNotFile, .path = folder.path() / name});
    }
    if (auto removed = folder.remove_file(name); !removed) {
        return os_failed(PackError::Create, folder.path() / name, removed.error());
    }
    return {};
}

// The ZIP writer's bytes into the partial file's handle.
class PartialOutput final : public zip::ZipOutput {
public:
    explicit PartialOutput(PartialFile& partial) : partial_(partial) {}

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        return worded("cannot write", partial_.file().write(bytes));
    }
    std::expected<void, std::string> seek(std::uint64_t offset) override {
        return worded("cannot seek in", partial_.file().seek(offset));
    }
    std::expected<void, std::string> finish(std::uint64_t size) override {
        return worded("cannot write", partial_.file().set_size(size));
    }

private:
    // The ZIP writer's interface reports failures as text, so the system error is put into words
    // here, with the partial file's path.
    std::expected<void, std::string> worded(std::string_view what,
                                            std::expected<void, platform::OsError> done) {
        if (!done) {
            return std::unexpected(std::string(what) + " " + platform::path_to_utf8(partial_.path()) + ": " +
                                   platform::describe(done.error()));
        }
        return {};
    }
    PartialFile& partial_;
};

} // namespace

std::expected<PartialFile, PackFailure> PartialFile::create(const platform::Directory& folder,
                                                            const std::string& final_name) {
    const fs::path final_path = platform::path_from_utf8(final_name);
    // += appends to the name without a separator: "zento-2.0.zip" becomes "zento-2.0.zip.partial".
    const fs::path name = fs::path(final_path) += PARTIAL_SUFFIX;
    if (auto cleared = clear_leftover(folder, name); !cleared) {
        return std::unexpected(std::move(cleared.error()));
    }
    auto file = folder.create_new_file(name);
    if (!file) {
        return os_failed(PackError::Create, folder.path() / name, file.error());
    }
    auto identity = file->identity();
    if (!identity) {
        // No PartialFile owns the new file yet, so no destructor would remove it.
        static_cast<void>(folder.remove_file(name));
        return os_failed(PackError::Create, folder.path() / name, identity.error());
    }
    return PartialFile(folder, name, final_path, std::move(*file), *identity);
}

// The source is marked kept, so its destructor leaves alone the file that now belongs to the new
// object.
PartialFile::PartialFile(PartialFile&& other) noexcept
    : folder_(other.folder_), name_(std::move(other.name_)), final_(std::move(other.final_)),
      file_(std::move(other.file_)), identity_(other.identity_), kept_(std::exchange(other.kept_, true)) {}

PartialFile::~PartialFile() {
    // The handle goes first, since an open one can stop Windows from removing the file.
    file_.close();
    if (!kept_) {
        static_cast<void>(folder_->remove_file(name_));
    }
}

std::expected<platform::InputFile, PackFailure> PartialFile::read_back() {
    file_.close();
    auto input = folder_->open_input(name_);
    if (!input) {
        if (input.error().link || input.error().not_regular) {
            return std::unexpected(PackFailure{.kind = PackError::PartialReplaced, .path = path()});
        }
        return os_failed(PackError::ReadBack, path(), input.error().error);
    }
    // Opening goes by name, and the name may lead to another file since create. Comparing with the
    // identity taken from the first handle ensures that the bytes read back are from the file
    // written.
    if (input->identity() != identity_) {
        return std::unexpected(PackFailure{.kind = PackError::PartialReplaced, .path = path()});
    }
    return std::move(*input);
}

std::expected<void, PackFailure> PartialFile::place() {
    file_.close();
    // The lambda gathers the failures of the type query, the link's removal and the rename, so
    // that all three are reported as one Rename failure with both paths.
    const auto renamed = [&]() -> std::expected<void, platform::OsError> {
        const auto type = folder_->entry_type(final_);
        if (!type) {
            return std::unexpected(type.error());
        }
        if (*type == EntryType::Link) {
            if (auto removed = folder_->remove_file(final_); !removed) {
                return removed;
            }
        }
        return folder_->rename_replace(name_, final_);
    }();
    if (!renamed) {
        return std::unexpected(PackFailure{
            .kind = PackError::Rename,
            .path = path(),
            .other = folder_->path() / final_,
            .error = std::error_code(static_cast<int>(renamed.error().code), std::system_category())});
    }
    // Set after the rename has succeeded: a failed place leaves the flag false, and the destructor
    // still removes the partial file.
    kept_ = true;
    return {};
}

std::unique_ptr<zip::ZipOutput> zip_output(PartialFile& partial) {
    return std::make_unique<PartialOutput>(partial);
}

} // namespace zento::release
