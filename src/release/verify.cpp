/*
 * Replays offline what an update would do with a manifest and a package, and prints the result on
 * two streams. verify turns arguments into options, run_verify sets up the progress line and the
 * exit code, and verify_release runs the checks, ending at the first failure. The checks go from
 * the outside in: manifest, signature, archive, entry names, entry data, statement file, then the
 * index and its patches. An index or patches file that is looked for beside its partner and not
 * found gives a warning instead of a failure. Without a key, what the signature says is shown as
 * unchecked.
 */
#include "release/verify.h"

#include "common/content_hash.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "release/command.h"
#include "release/made_by.h"
#include "release/package_check.h"
#include "release/progress_line.h"
#include "release/wording.h"
#include "signature/release_statement.h"
#include "update/path_containment.h"

#include <iostream>
#include <sstream>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

// The names here are the ones verify looks up again as text, so a renamed option must change in
// both places.
constexpr options::Option OPTIONS[] = {
    {.name = "--manifest",
     .value = "FILE",
     .about = "the manifest, as the server answers it",
     .required = true},
    {.name = "--package", .value = "FILE", .about = "the package it names", .required = true},
    {.name = "--key", .value = "PUB", .about = "the public key (a minisign.pub) that signed them"},
    {.name = "--index",
     .value = "FILE",
     .about = "the release's index (the file index_link names beside the package unless given)"},
    {.name = "--previous",
     .value = "DIR",
     .about = "the release before, as a folder: the index's patches are applied to its files",
     .alternatives = PREVIOUS_ALTERNATIVES},
    PREVIOUS_PACKAGE_OPTION,
    QUIET_OPTION,
};

// The files (not the folders) that archive holds, and their bytes.
ProgressState read_back_totals(const zip::Archive& archive) {
    // These totals are the goal the read loop in verify_release counts towards: one for each entry
    // that is not a folder, and the bytes as they are after decompression.
    ProgressState totals;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        if (!names_directory(archive.info(index).name)) {
            ++totals.files_total;
            totals.bytes_total += archive.info(index).uncompressed_size;
        }
    }
    return totals;
}

// The release the package's statement file says it installs, as verify shows it; with a key checked against
// what the signature states, which is what the updater weighs against the install folder's.
std::expected<std::optional<std::string>, VerifyFailure>
statement_shown(const std::optional<std::string>& file, const UpdateManifest& manifest, bool verified,
                std::ostream& err) {
    // A package without a statement file is still a valid one: the empty optional is a success,
    // and the caller then prints no release line.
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
    // Compared only with a key, since an unverified signature proves nothing about the file. The
    // fields go into name, where the wording of StatementDiffers expects them.
    if (verified && stated_release(manifest.signature) != statement) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::StatementDiffers, .name = fields});
    }
    return fields + (verified ? " (as signed)" : " (unchecked)");
}

// The index to check: --index, else the file of the name index_link ends in, in the package's folder, when
// it is there; nothing when the manifest links none or it is not there (said on err).
std::optional<fs::path> index_path(const VerifyOptions& options, const UpdateManifest& manifest,
                                   std::ostream& err) {
    // Returned without a look at the disk: a file named by --index that is missing fails later as
    // IndexUnreadable, while one derived from the link only earns the warning below.
    if (options.index) {
        return options.index;
    }
    if (manifest.index_link.empty()) {
        return std::nullopt;
    }
    const std::string_view link = manifest.index_link;
    // Query and fragment are cut first, since a '/' in them would mislead rfind.
    // "dl/app.json?from=a/b" gives the path "dl/app.json" and the name "app.json". With no '/' at
    // all, npos + 1 wraps to 0 and the whole path is the name.
    const std::string_view path = link.substr(0, link.find_first_of("?#"));
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const auto relative = relative_inside(name, NameRules::Windows);
    std::error_code error;
    // The link is outside input, so it may name only a file directly in the package's folder. A
    // link that ends in '/' leaves an empty name, and a name with a folder part is turned down
    // too; both end in the warning.
    if (relative && !relative->empty() && !relative->has_parent_path()) {
        const fs::path beside = options.package.parent_path() / *relative;
        if (fs::is_regular_file(beside, error)) {
            return beside;
        }
    }
    err << "warning: the manifest links the index " << shown_input(manifest.index_link)
        << ", which is not beside the package: not checked\n";
    return std::nullopt;
}

// The previous release the options name, when they name one.
std::expected<std::optional<PreviousRelease>, PackFailure> previous_release(const VerifyOptions& options) {
    // The folder wins if both are set; on the command line the two options are declared as
    // alternatives.
    if (options.previous_dir) {
        return PreviousRelease::of_folder(*options.previous_dir);
    }
    if (options.previous_package) {
        return PreviousRelease::of_package(*options.previous_package);
    }
    return std::nullopt;
}

// The patches file the index names, beside it, checked against the index (a warning when it is not there).
std::expected<void, VerifyFailure> verify_patches(const VerifyOptions& options, const fs::path& index_path,
                                                  const index::ReleaseIndex& parsed, std::ostream& out,
                                                  std::ostream& err) {
    // The caller must have seen that parsed.patches is set, because it is dereferenced here
    // without a check.
    const fs::path path = index_path.parent_path() / platform::path_from_utf8(parsed.patches->file);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        err << "warning: the index names the patches file " << shown_input(parsed.patches->file)
            << ", which is not beside it: not checked\n";
        return {};
    }
    const auto mapped = platform::MappedFile::open(path);
    if (!mapped) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::PatchesUnreadable, .path = path});
    }
    // Opened only once the patches file is there and mapped, so a run without patches to check
    // never touches the previous release.
    auto previous = previous_release(options);
    if (!previous) {
        return std::unexpected(VerifyFailure{
            .kind = VerifyError::Patches,
            .path = path,
            .patches = {.kind = PatchesCheckError::Previous, .previous = std::move(previous.error())}});
    }
    // The outer value is the success, the inner optional says whether a previous release was
    // named. A null pointer stands for none; otherwise the pointer leads into previous, which
    // lives until this function returns.
    const auto checked = check_patches(parsed, mapped->bytes(), *previous ? &**previous : nullptr);
    if (!checked) {
        return std::unexpected(
            VerifyFailure{.kind = VerifyError::Patches, .path = path, .patches = checked.error()});
    }
    out << "patches: " << shown_input(platform::path_to_utf8(path)) << ", " << checked->patches
        << " patches, ";
    if (*previous) {
        out << checked->applied << " of them applied to the previous release and checked\n";
    } else {
        out << "each one frame of its file's size (--previous or --previous-package applies them)\n";
    }
    return {};
}

// The index at path read, parsed and checked against the package; with a key, its hash against the one
// the verified signature binds.
std::expected<void, VerifyFailure> verify_index(const VerifyOptions& options, const fs::path& path,
                                                const UpdateManifest& manifest,
                                                std::span<const std::uint8_t> package, std::ostream& out,
                                                std::ostream& err) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // The size is asked first so that a huge file is not read into memory. The length is tested
    // again after the read, since the file may have grown in between.
    const auto text = error || size > index::INDEX_LIMIT ? std::nullopt : read_whole_file(path);
    if (!text || text->size() > index::INDEX_LIMIT) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::IndexUnreadable, .path = path});
    }
    auto parsed = index::parse_index(*text);
    if (!parsed) {
        return std::unexpected(
            VerifyFailure{.kind = VerifyError::IndexRefused, .path = path, .index_error = parsed.error()});
    }
    // The hash counts only as the verified signature binds it: without a key nothing of it is known.
    const auto comment = options.key ? trusted_comment(manifest.signature) : std::nullopt;
    const auto signed_hash = comment ? minisign::signed_index_hash(*comment) : std::nullopt;
    // The hash is taken over the bytes of the file as read, not over the parsed index, so a change
    // in white space alone is a mismatch too.
    if (signed_hash && *signed_hash != block_hash(*text)) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::IndexHash, .path = path});
    }
    // An index that the signature does not bind is still checked against the package below; only
    // the warning and the " (not signed)" mark tell the difference.
    if (options.key && !signed_hash) {
        err << "warning: the signature binds no index; an updater with keys takes the full download\n";
    }
    if (options.progress != nullptr) {
        // Starts a new count after that of the entries: this pass goes by the index's number of
        // entries and the whole package's size.
        options.progress->begin(Phase::ReadingBack, parsed->entries.size(), package.size());
    }
    if (auto checked = check_index(*parsed, package, options.progress); !checked) {
        // A stop asked for by the user is no fault of the index, so it gets the kind that
        // run_verify turns into the interrupted exit code.
        return std::unexpected(VerifyFailure{.kind = checked.error().kind == IndexCheckError::Stopped
                                                         ? VerifyError::Interrupted
                                                         : VerifyError::Index,
                                             .path = path,
                                             .index_check = checked.error()});
    }
    std::size_t chunked = 0;
    std::size_t chunks = 0;
    for (const index::IndexEntry& entry : parsed->entries) {
        // An entry without chunks adds nothing to either sum: entries with 0, 4 and 2 chunks print
        // as "3 entries, 2 of them in 6 chunks".
        chunked += entry.chunks.empty() ? 0u : 1u;
        chunks += entry.chunks.size();
    }
    const std::string_view bound = !options.key  ? " (unchecked)"
                                   : signed_hash ? " (as signed)"
                                                 : " (not signed)";
    out << "index: " << shown_input(platform::path_to_utf8(path)) << ", " << parsed->entries.size()
        << " entries, " << chunked << " of them in " << chunks << " chunks" << bound << '\n';
    if (parsed->patches) {
        return verify_patches(options, path, *parsed, out, err);
    }
    return {};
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
    // The signature is judged before the archive is opened, so with a key a package that does not
    // match it is refused before its entries are read.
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
    std::vector<std::string> names;
    // All names are judged before any data is decompressed. A name that the updater would skip
    // ends the check here, and the loops below can count on relative_inside having a value for
    // each entry.
    for (std::size_t index = 0; index < archive->size(); ++index) {
        const std::string& name = archive->info(index).name;
        if (!relative_inside(name, NameRules::Windows)) {
            return std::unexpected(VerifyFailure{.kind = VerifyError::SkippedName, .name = name});
        }
        names.push_back(name);
    }
    // Needs the complete list at once, because a CaseClash shows only when names are compared with
    // each other.
    if (auto refusals = name_refusals(names); !refusals.empty()) {
        return std::unexpected(VerifyFailure{.kind = VerifyError::Refused, .refusals = std::move(refusals)});
    }
    for (const std::string& name : manifest->files_to_delete) {
        // A name outside the install folder is no failure: the line printed says that the updater
        // skips it.
        const bool inside = relative_inside(name, NameRules::Windows).has_value();
        out << (inside ? "delete: " : "delete: (skipped, not a name inside the install folder) ")
            << shown_input(name) << '\n';
    }
    if (options.progress != nullptr) {
        const ProgressState totals = read_back_totals(*archive);
        options.progress->begin(Phase::ReadingBack, totals.files_total, totals.bytes_total);
    }
    std::optional<std::string> statement_file;
    bool holds_exe = false;
    for (std::size_t index = 0; index < archive->size(); ++index) {
        const std::string& name = archive->info(index).name;
        const auto relative = relative_inside(name, NameRules::Windows);
        const bool is_statement = name == minisign::STATEMENT_FILE_NAME;
        std::string statement_bytes;
        std::uint64_t size = 0;
        auto read = read_entry(*archive, index, [&](std::span<const std::uint8_t> bytes) {
            size += bytes.size();
            // The length is tested before the append, so the copy passes the limit by at most one
            // block and a huge entry of this name cannot fill memory. size goes on counting all
            // the bytes.
            if (is_statement && statement_bytes.size() <= minisign::STATEMENT_FILE_LIMIT) {
                statement_bytes.append(bytes.begin(), bytes.end());
            }
            return !advanced(options.progress, 0, bytes.size());
        });
        // Asked before the read's own result, so a stop is reported as Interrupted whatever
        // read_entry makes of being cut short.
        if (stopped(options.progress)) {
            return std::unexpected(VerifyFailure{.kind = VerifyError::Interrupted});
        }
        if (!read) {
            return std::unexpected(
                VerifyFailure{.kind = VerifyError::Entry, .name = name, .zip = read.error()});
        }
        if (names_directory(name)) {
            out << "folder: " << shown_input(name) << '\n';
            continue;
        }
        // The bytes were counted in the callback, so only the file itself is added here. Folders
        // have left the loop body already and do not count, as in read_back_totals.
        advanced(options.progress, 1, 0);
        if (is_statement) {
            statement_file = std::move(statement_bytes);
        }
        // Both names go through relative_inside and are compared in that form. An exe_name that it
        // refuses gives an empty optional, which equals no entry, since the entries' names all
        // passed above.
        holds_exe = holds_exe || relative == relative_inside(manifest->exe_name, NameRules::Windows);
        out << "write: " << shown_input(name) << " (" << size << " bytes)\n";
    }
    out << "start: " << shown_input(manifest->exe_name) << '\n';
    // Waits for the end of the loop because the statement file may be any entry of the package.
    const auto release = statement_shown(statement_file, *manifest, options.key.has_value(), err);
    if (!release) {
        return std::unexpected(release.error());
    }
    if (*release) {
        out << "release: " << **release << '\n';
    }
    // Not a failure, since an update may leave out an executable that is installed already.
    if (!holds_exe) {
        err << "warning: the package holds no " << shown_input(manifest->exe_name)
            << "; the update starts it only where the install folder has it already\n";
    }
    if (const auto index = index_path(options, *manifest, err)) {
        return verify_index(options, *index, *manifest, package, out, err);
    }
    return {};
}

int run_verify(const VerifyOptions& given, std::ostream& out, std::ostream& err) {
    ProgressDisplay display(given.quiet);
    VerifyOptions options = given;
    // The display's progress replaces whatever the caller had set, which is why the options are
    // copied.
    options.progress = display.progress();
    // Under the line, what verify prints waits until the line is gone.
    std::ostringstream held_out;
    std::ostringstream held_err;
    // With the line shown, output goes to the two buffers; otherwise it goes straight to the
    // streams and the buffers stay empty, so printing them below adds nothing.
    auto verified =
        verify_release(options, display.shown() ? held_out : out, display.shown() ? held_err : err);
    // The line must be gone before the held text is printed, or the two would mix on the terminal.
    display.end();
    out << held_out.str() << std::flush;
    err << held_err.str();
    if (!verified) {
        // The refusals get a line each, since the wording of the failure itself gives only their
        // number. For other kinds the list is empty.
        for (const Finding& refusal : verified.error().refusals) {
            err << "refused: " << describe(refusal) << '\n';
        }
        err << "zento-release verify: " << describe(verified.error()) << '\n';
        return verified.error().kind == VerifyError::Interrupted ? platform::interrupted_exit_code()
                                                                 : EXIT_FAILED;
    }
    return EXIT_OK;
}

// The extern declaration in the header gives this const object external linkage; without it the
// name would be private to this source.
const options::Command VERIFY_COMMAND{
    .program = "zento-release verify",
    .summary = "Checks offline what an update with this manifest and package would do, as the updater "
               "checks it, and prints what it would delete, write and start.",
    .options = OPTIONS,
};

int verify(std::span<const std::string> arguments) {
    const auto command_line = options::parse(VERIFY_COMMAND, arguments);
    // The use of command_line below relies on answered giving an exit code whenever the parse
    // failed.
    if (const auto answer = answered(VERIFY_COMMAND, command_line)) {
        return *answer;
    }
    const options::Given& given = command_line->given;
    // The dereferences of --manifest and --package rely on both being marked required in OPTIONS;
    // the other paths stay optional.
    return run_verify({.manifest = *path_given(given, "--manifest"),
                       .package = *path_given(given, "--package"),
                       .key = path_given(given, "--key"),
                       .index = path_given(given, "--index"),
                       .previous_dir = path_given(given, "--previous"),
                       .previous_package = path_given(given, "--previous-package"),
                       .quiet = given.has(QUIET_OPTION.name)},
                      std::cout, std::cerr);
}

} // namespace zento::release
