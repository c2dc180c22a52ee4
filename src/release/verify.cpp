#include "release/verify.h"

#include "common/text.h"
#include "common/whole_file.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "release/command.h"
#include "release/made_by.h"
#include "release/package_check.h"
#include "release/wording.h"
#include "update/path_containment.h"

#include <iostream>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

constexpr options::Option OPTIONS[] = {
    {.name = "--manifest",
     .value = "FILE",
     .about = "the manifest, as the server answers it",
     .required = true},
    {.name = "--package", .value = "FILE", .about = "the package it names", .required = true},
    {.name = "--key", .value = "PUB", .about = "the public key (a minisign.pub) that signed them"},
};

// The release the package's statement file says it installs, as verify shows it; with a key checked against
// what the signature states, which is what the updater weighs against the install folder's.
std::expected<std::optional<std::string>, VerifyFailure>
statement_shown(const std::optional<std::string>& file, const UpdateManifest& manifest, bool verified,
                std::ostream& err) {
    if (!file) {
        err << "warning: the package holds no " << minisign::STATEMENT_FILE_NAME
            << "; once installed, it sets no floor for the next update\n";
        return std::nullopt;
    }
    const auto statement = minisign::parse_statement_file(*file);
    if (!statement) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::StatementMalformed});
    }
    const std::string fields = minisign::statement_fields(*statement);
    if (verified && stated_release(manifest.signature) != statement) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::StatementDiffers, .name = fields});
    }
    return fields + (verified ? " (as signed)" : " (unchecked)");
}

} // namespace

std::expected<void, VerifyFailure> verify_release(const VerifyOptions& options, std::ostream& out,
                                                  std::ostream& err) {
    auto manifest = read_manifest_file(options.manifest);
    if (!manifest) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::Manifest, .check = manifest.error()});
    }
    const auto mapped = platform::MappedFile::open(options.package);
    if (!mapped) {
        return std::unexpected(VerifyFailure{
            .kind = VerifyError::PackageUnreadable, .path = options.package, .os_error = mapped.error()});
    }
    const std::span<const std::uint8_t> package = mapped->bytes();
    if (options.key) {
        const auto key = read_whole_file(*options.key);
        if (!key) {
            return std::unexpected(VerifyFailure{.kind = VerifyError::KeyUnreadable, .path = *options.key});
        }
        auto key_id = verify_signed_package(
            *manifest, std::string_view(reinterpret_cast<const char*>(key->data()), key->size()), package);
        if (!key_id) {
            return std::unexpected(VerifyFailure{.kind = VerifyError::Signature, .check = key_id.error()});
        }
        out << "signature: verified, key id " << *key_id << '\n';
    } else {
        out << "signature: not checked (no --key)\n";
    }
    if (const auto maker = made_by(manifest->signature)) {
        out << "made by: " << *maker << (options.key ? "" : " (unchecked)") << '\n';
    }
    auto archive = open_package(package);
    if (!archive) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::Package, .zip = archive.error()});
    }
    for (const std::string& name : manifest->files_to_delete) {
        const bool inside = relative_inside(name, NameRules::Windows).has_value();
        out << (inside ? "delete: " : "delete: (skipped, not a name inside the install folder) ")
            << shown_input(name) << '\n';
    }
    std::optional<std::string> statement_file;
    bool holds_exe = false;
    for (std::size_t index = 0; index < archive->size(); ++index) {
        const std::string& name = archive->info(index).name;
        const auto relative = relative_inside(name, NameRules::Windows);
        if (!relative) {
            return std::unexpected(VerifyFailure{.kind = VerifyError::SkippedName, .name = name});
        }
        const bool is_statement = name == minisign::STATEMENT_FILE_NAME;
        std::string statement_bytes;
        std::uint64_t size = 0;
        auto read = read_entry(*archive, index, [&](std::span<const std::uint8_t> bytes) {
            size += bytes.size();
            if (is_statement && statement_bytes.size() <= minisign::STATEMENT_FILE_LIMIT) {
                statement_bytes.append(bytes.begin(), bytes.end());
            }
            return true;
        });
        if (!read) {
            return std::unexpected(
                VerifyFailure{.kind = VerifyError::Entry, .name = name, .zip = read.error()});
        }
        if (names_directory(name)) {
            out << "folder: " << shown_input(name) << '\n';
            continue;
        }
        if (is_statement) {
            statement_file = std::move(statement_bytes);
        }
        holds_exe = holds_exe || *relative == relative_inside(manifest->exe_name, NameRules::Windows);
        out << "write: " << shown_input(name) << " (" << size << " bytes)\n";
    }
    out << "start: " << shown_input(manifest->exe_name) << '\n';
    const auto release = statement_shown(statement_file, *manifest, options.key.has_value(), err);
    if (!release) {
        return std::unexpected(release.error());
    }
    if (*release) {
        out << "release: " << **release << '\n';
    }
    if (!holds_exe) {
        err << "warning: the package holds no " << shown_input(manifest->exe_name)
            << "; the update starts it only where the install folder has it already\n";
    }
    return {};
}

int run_verify(const VerifyOptions& options, std::ostream& out, std::ostream& err) {
    if (auto verified = verify_release(options, out, err); !verified) {
        err << "zento-release verify: " << describe(verified.error()) << '\n';
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

const options::Command VERIFY_COMMAND{
    .program = "zento-release verify",
    .summary = "Checks offline what an update with this manifest and package would do, as the updater "
               "checks it, and prints what it would delete, write and start.",
    .options = OPTIONS,
};

int verify(std::span<const std::string> arguments) {
    const auto command_line = options::parse(VERIFY_COMMAND, arguments);
    if (const auto answer = answered(VERIFY_COMMAND, command_line)) {
        return *answer;
    }
    const options::Given& given = command_line->given;
    return run_verify(
        {*path_given(given, "--manifest"), *path_given(given, "--package"), path_given(given, "--key")},
        std::cout, std::cerr);
}

} // namespace zento::release
