#pragma once
// The release that is installed, as the statement file in the install folder says, against the one a signed
// manifest offers: before anything is closed or removed, an older release or another product's is refused.
// No statement file (a first install, or one made before releases carried it) sets no floor.

#include "platform/error.h"
#include "signature/release_statement.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zento {

// The product this build updates (the CMake setting ZENTO_PRODUCT).
std::string_view build_product();

enum class InstalledReleaseFailureKind {
    OtherProduct, // offered: the release is for another product than the build's
    Older,        // installed, offered: a lower number than the installed one
    // The statement file is there but says nothing that can be trusted; refused rather than read as no floor,
    // so that what is installed is never guessed.
    Link,       // the name holds a link, which is not followed
    NotAFile,   // it holds a directory or another entry that is no regular file
    TooLarge,   // more than STATEMENT_FILE_LIMIT bytes
    Malformed,  // not a statement
    Unreadable, // os: why it cannot be opened or read
};

struct InstalledReleaseFailure {
    InstalledReleaseFailureKind kind = InstalledReleaseFailureKind::OtherProduct;
    minisign::ReleaseStatement installed{};
    minisign::ReleaseStatement offered{};
    platform::OsError os{};
};

// offered, signed, for this build's product, checked against the statement file in install_dir: the same
// number installs again, a higher one is newer.
std::expected<void, InstalledReleaseFailure>
check_installed_release(const std::filesystem::path& install_dir, const minisign::ReleaseStatement& offered,
                        std::string_view product);

} // namespace zento
