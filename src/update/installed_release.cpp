#include "update/installed_release.h"

#include "platform/files.h"

namespace zento {

namespace {

#ifndef ZENTO_PRODUCT
#error "ZENTO_PRODUCT names the product of this build"
#endif

std::unexpected<InstalledReleaseFailure> refused(InstalledReleaseFailureKind kind,
                                                 const minisign::ReleaseStatement& offered) {
    return std::unexpected(InstalledReleaseFailure{.kind = kind, .offered = offered});
}

// The installed statement: nothing when there is no file. Read through the install folder's descriptor,
// never through a link, since people with fewer rights than the updater may write the folder.
std::expected<std::optional<minisign::ReleaseStatement>, InstalledReleaseFailure>
installed_statement(const std::filesystem::path& install_dir, const minisign::ReleaseStatement& offered) {
    auto dir = platform::Directory::open(install_dir);
    if (!dir) {
        return std::unexpected(InstalledReleaseFailure{
            .kind = InstalledReleaseFailureKind::Unreadable, .offered = offered, .os = dir.error()});
    }
    auto file = dir->read_small_file(std::filesystem::path(minisign::STATEMENT_FILE_NAME),
                                     minisign::STATEMENT_FILE_LIMIT);
    if (!file) {
        return std::unexpected(InstalledReleaseFailure{
            .kind = InstalledReleaseFailureKind::Unreadable, .offered = offered, .os = file.error()});
    }
    switch (file->kind) {
    case platform::SmallFile::Kind::Missing:
        return std::nullopt;
    case platform::SmallFile::Kind::Link:
        return refused(InstalledReleaseFailureKind::Link, offered);
    case platform::SmallFile::Kind::NotRegular:
        return refused(InstalledReleaseFailureKind::NotAFile, offered);
    case platform::SmallFile::Kind::TooLarge:
        return refused(InstalledReleaseFailureKind::TooLarge, offered);
    case platform::SmallFile::Kind::Read:
        break;
    }
    auto statement = minisign::parse_statement_file(
        std::string_view(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()));
    if (!statement) {
        return refused(InstalledReleaseFailureKind::Malformed, offered);
    }
    return statement;
}

} // namespace

std::string_view build_product() {
    return ZENTO_PRODUCT;
}

std::expected<void, InstalledReleaseFailure>
check_installed_release(const std::filesystem::path& install_dir, const minisign::ReleaseStatement& offered,
                        std::string_view product) {
    if (offered.product != product) {
        return refused(InstalledReleaseFailureKind::OtherProduct, offered);
    }
    auto installed = installed_statement(install_dir, offered);
    if (!installed) {
        return std::unexpected(std::move(installed.error()));
    }
    if (*installed && (*installed)->number > offered.number) {
        return std::unexpected(InstalledReleaseFailure{
            .kind = InstalledReleaseFailureKind::Older, .installed = **installed, .offered = offered});
    }
    return {};
}

} // namespace zento
