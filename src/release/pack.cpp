/*
 * Turns a release folder into a package, its index, optional patches and a manifest, signed when a
 * key is given. pack parses the options, run_pack adds progress and printing, and pack_release
 * loads the key, has plan settle all that can be known before writing, checks the findings and
 * calls produce. produce writes everything under partial names, and sign_and_check reads the
 * package back and derives the other files from it in a fixed order: patches, index, signature,
 * manifest. Each step returns a PackFailure on error, and the destructors of the partial files and
 * made folders then undo the work.
 */
#include "release/pack.h"

#include "common/text.h"
#include "common/utf8.h"
#include "common/whole_file.h"
#include "formats/json.h"
#include "formats/zip_writer.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "release/command.h"
#include "release/index_check.h"
#include "release/made_by.h"
#include "release/output_folder.h"
#include "release/package_check.h"
#include "release/patches.h"
#include "release/progress_line.h"
#include "release/release_checks.h"
#include "release/signing_key.h"
#include "release/wording.h"
#include "signature/binding.h"
#include "signature/release_statement.h"
#include "signature/secret_key.h"
#include "signature/signer.h"
#include "update/failure_text.h"
#include "update/manifest.h"
#include "update/path_containment.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

namespace zento::release {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view SOURCE_DATE_EPOCH = "SOURCE_DATE_EPOCH";
// The package is hashed for its signature in pieces of this size, the progress counted after each.
constexpr std::size_t SIGNED_PIECE = 4 * 1024 * 1024;
// The statement file is read, never run.
constexpr std::uint32_t STATEMENT_FILE_MODE = 0100644;

std::string shown(const fs::path& path) {
    return shown_input(platform::path_to_utf8(path));
}

// --key is not marked as required: without it the package and manifest are still written, but the
// manifest carries no signature.
constexpr options::Option OPTIONS[] = {
    {.name = "--new",
     .value = "DIR",
     .about = "the release folder, as users should have it",
     .required = true},
    {.name = "--url",
     .value = "URL",
     .about = "where the package will be downloaded from; its last segment names it",
     .required = true},
    {.name = "--exe", .value = "NAME", .about = "the file an update starts (Zento.exe unless given)"},
    {.name = "--previous",
     .value = "DIR",
     .about = "the release before, as a folder: its files this one lacks are deleted",
     .alternatives = PREVIOUS_ALTERNATIVES},
    PREVIOUS_PACKAGE_OPTION,
    {.name = "--previous-manifest",
     .value = "FILE",
     .about = "its signed manifest: its deletions are carried forward"},
    {.name = "--previous-key",
     .value = "PUB",
     .about = "a public key besides --key's that may have signed --previous-manifest",
     .repeatable = true},
    {.name = "--key",
     .value = "SECRET",
     .about = "the secret key that signs the package and its instructions"},
    {.name = "--product", .value = "ID", .about = "the product the release is for (zento unless given)"},
    {.name = "--number",
     .value = "N",
     .about = "the release's number (one more than --previous-manifest's unless given, else 1)"},
    {.name = "--method",
     .about = "how the entries are compressed (zstd unless given)",
     .choices = METHOD_NAMES},
    PASSWORD_FILE_OPTION,
    PASSWORD_ENVIRONMENT_OPTION,
    {.name = "--out",
     .value = "DIR",
     .about = "where the package, its index and manifest.json are written",
     .required = true},
    QUIET_OPTION,
};
constexpr options::Refusal REFUSALS[] = {PASSWORD_REFUSAL};

// For failures that another module has already described: its error travels along as the cause,
// while kind says which step of the pack met it.
std::unexpected<PackFailure> failed(PackError kind, PackCause cause) {
    return std::unexpected(PackFailure{.kind = kind, .cause = std::move(cause)});
}

std::unexpected<PackFailure> interrupted() {
    return std::unexpected(PackFailure{.kind = PackError::Interrupted});
}

void begin(const PackOptions& options, Phase phase, std::uint64_t files = 0, std::uint64_t bytes = 0) {
    // Callers may leave progress null, and the pack then runs without reporting phases.
    if (options.progress != nullptr) {
        options.progress->begin(phase, files, bytes);
    }
}

// The files (not the folders) among entries, and their bytes.
struct Counted {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

Counted counted(std::span<const PackEntry> entries) {
    Counted counts;
    for (const PackEntry& entry : entries) {
        counts.bytes += entry.size;
        // Folders are entries of the package too, but they are left out of the file count that the
        // progress and the summary show.
        counts.files += names_directory(entry.name) ? 0u : 1u;
    }
    return counts;
}

// The time of every entry: SOURCE_DATE_EPOCH when it is set, else the earliest the headers hold.
std::expected<zip::DosTime, PackFailure> entry_time() {
    // getenv needs a terminated string, and data() gives one because the view spans a whole string
    // literal.
    const char* value = std::getenv(SOURCE_DATE_EPOCH.data());
    if (value == nullptr) {
        return zip::EARLIEST_DOS_TIME;
    }
    std::int64_t seconds = 0;
    const char* end = value + std::strlen(value);
    const auto [at, error] = std::from_chars(value, end, seconds);
    // The whole value must be a number. "12x" stops the parser before the end and is refused, and
    // so is a variable that is set but empty. It is not treated as unset, since that would quietly
    // give the entries another time than the caller meant.
    if (error != std::errc() || at != end || at == value) {
        return std::unexpected(PackFailure{.kind = PackError::SourceDateEpoch, .name = value});
    }
    return zip::dos_time_from_unix(seconds);
}

using Names = std::vector<std::string>;

// The names of the files (not the folders) of a previous release, as a folder or as its package.
std::expected<Names, PackFailure> previous_files(const PackOptions& options) {
    Names names;
    // The folder and the package are read into the same list, in whatever order they list their
    // files. deletions sorts the names and drops repeats later.
    if (options.previous_dir) {
        auto tree = scan_release(*options.previous_dir);
        if (!tree) {
            return failed(PackError::PreviousRelease, tree.error());
        }
        for (const PackEntry& entry : tree->entries) {
            if (!names_directory(entry.name)) {
                names.push_back(entry.name);
            }
        }
    }
    if (options.previous_package) {
        const auto bytes = read_whole_file(*options.previous_package);
        if (!bytes) {
            return std::unexpected(
                PackFailure{.kind = PackError::PreviousPackageUnreadable, .path = *options.previous_package});
        }
        auto archive = open_package(*bytes);
        if (!archive) {
            return std::unexpected(PackFailure{.kind = PackError::PreviousPackage,
                                               .path = *options.previous_package,
                                               .cause = archive.error()});
        }
        for (std::size_t index = 0; index < archive->size(); ++index) {
            if (!names_directory(archive->info(index).name)) {
                names.push_back(archive->info(index).name);
            }
        }
    }
    return names;
}

// The folders made for the output folder, removed again (when still empty) unless kept.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        // made_ runs from the innermost folder outwards, so each folder has lost the child made in
        // it before its own turn comes. fs::remove does not delete a folder that still holds
        // something, and the error is ignored because a destructor has nobody to report it to.
        for (const fs::path& folder : made_) {
            std::error_code ignored;
            fs::remove(folder, ignored);
        }
    }

    // folder and the folders above it that are missing, made; the innermost first in made_.
    std::error_code make(const fs::path& folder) {
        // Walks upwards until a folder exists or cannot be queried. With only "out" present,
        // "out/a/b" records "out/a/b" and then "out/a". The comparison with parent_path ends the
        // walk at a root, which is its own parent.
        for (fs::path at = folder; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
            std::error_code error;
            if (fs::exists(at, error) || error) {
                break;
            }
            // Recorded before create_directories runs, so that a chain made only in part is
            // cleaned up as well.
            made_.push_back(at);
        }
        std::error_code error;
        fs::create_directories(folder, error);
        return error;
    }
    // Forgetting the list is enough to keep the folders, as the destructor removes nothing else.
    void keep() { made_.clear(); }

private:
    std::vector<fs::path> made_;
};

std::expected<void, PackFailure> write_text(PartialFile& partial, std::string_view text) {
    // produce writes the statement file through this function too, so a failure there also comes
    // out as ManifestUnwritten, told apart by its path.
    if (auto written = partial.file().write(utf8_bytes(text)); !written) {
        return std::unexpected(PackFailure{.kind = PackError::ManifestUnwritten, .path = partial.path()});
    }
    return {};
}

// What the ZIP writer did, its failure in its words.
std::expected<void, PackFailure> written(auto result) {
    if (!result) {
        return std::unexpected(PackFailure{.kind = PackError::Write, .detail = std::move(result.error())});
    }
    return {};
}

using Contents = std::vector<EntryContent>;

// The package written: the content of each entry, in the tree's order.
std::expected<Contents, PackFailure> write_package(PartialFile& partial, const ReleaseTree& tree,
                                                   const PackOptions& options, zip::DosTime time) {
    auto writer = zip::ZipWriter::over(zip_output(partial), time);
    const Counted counts = counted(tree.entries);
    begin(options, Phase::Compressing, counts.files, counts.bytes);
    auto entries = write_entries(writer, tree.entries, options.method, options.threads, options.progress);
    // A stop that was asked for is separated from a real compression failure, because run_pack
    // gives an interruption its own exit code.
    if (!entries && entries.error().kind == CompressError::Stopped) {
        return interrupted();
    }
    if (!entries) {
        return failed(PackError::Compress, entries.error());
    }
    // The archive is complete only after finish, so its failure counts as a failed write even when
    // every entry went in.
    if (auto finished = written(writer.finish()); !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    return std::move(*entries);
}

// The source file, read through a handle on the file scanned, compared with an entry's bytes as they come.
class SourceComparison {
public:
    explicit SourceComparison(platform::InputFile file) : in_(std::move(file)) {}

    bool next(std::span<const std::uint8_t> bytes) {
        // The buffer takes the size of each piece, so the source is read in step with the entry. A
        // failed read, or a source that ends inside the piece, counts as a difference just like
        // unequal bytes.
        buffer_.resize(bytes.size());
        const auto count = in_.read(buffer_);
        return count && *count == bytes.size() &&
               std::memcmp(buffer_.data(), bytes.data(), bytes.size()) == 0;
    }
    bool at_end() {
        std::uint8_t byte = 0;
        // next cannot notice bytes left over in the source. With 8 bytes in the entry and 10 in
        // the source, every piece matches, but this read still returns a byte and shows that the
        // entry is too short.
        const auto count = in_.read(std::span(&byte, 1));
        return count && *count == 0;
    }

private:
    platform::InputFile in_;
    Bytes buffer_;
};

// The package opened by the updater's reader, with as many entries as the tree.
std::expected<zip::Archive, PackFailure> tree_archive(std::span<const std::uint8_t> package,
                                                      const ReleaseTree& tree) {
    auto archive = open_package(package);
    if (!archive) {
        return failed(PackError::PackageRefused, archive.error());
    }
    // Equal counts are what allow check_entries and package_index to use one index for both the
    // archive and the tree.
    if (archive->size() != tree.entries.size()) {
        return std::unexpected(PackFailure{
            .kind = PackError::EntryCount, .count = archive->size(), .expected = tree.entries.size()});
    }
    return std::move(*archive);
}

// The package read by the updater's reader: the entries of the tree in order, each with its mode and the
// bytes of its source.
std::expected<void, PackFailure> check_entries(std::span<const std::uint8_t> package, const ReleaseTree& tree,
                                               Progress* progress) {
    auto archive = tree_archive(package, tree);
    if (!archive) {
        return std::unexpected(std::move(archive.error()));
    }
    for (std::size_t index = 0; index < archive->size(); ++index) {
        const PackEntry& entry = tree.entries[index];
        const zip::EntryInfo& info = archive->info(index);
        // Names are compared at the same position, so entries that are all present but in another
        // order are refused as well.
        if (info.name != entry.name || info.unix_mode != entry.unix_mode) {
            return std::unexpected(PackFailure{.kind = PackError::EntryHeader, .name = entry.name});
        }
        if (names_directory(entry.name)) {
            continue;
        }
        auto file = open_scanned(entry);
        if (!file) {
            return failed(PackError::Compress, file.error());
        }
        SourceComparison source(std::move(*file));
        // The callback returns false both for differing bytes and for a stop that was asked for,
        // so the result alone does not tell which of them ended the reading.
        const auto read = read_entry(*archive, index, [&](std::span<const std::uint8_t> bytes) {
            return source.next(bytes) && !advanced(progress, 0, bytes.size());
        });
        // Must come before the result is judged: otherwise an interruption would be reported as
        // EntryDiffers.
        if (stopped(progress)) {
            return interrupted();
        }
        if (!read) {
            return std::unexpected(
                PackFailure{.kind = PackError::EntryRead, .name = entry.name, .cause = read.error()});
        }
        // A false result means that a piece differed. A true one with source bytes left over means
        // that the entry ended too early, and the kind is chosen accordingly.
        if (!*read || !source.at_end()) {
            return std::unexpected(
                PackFailure{.kind = *read ? PackError::EntryShorter : PackError::EntryDiffers,
                            .path = entry.source,
                            .name = entry.name});
        }
        // The result is not needed here: a stop is noticed at a later piece or by the check in
        // produce before anything is placed.
        advanced(progress, 1, 0);
    }
    return {};
}

// The key id that signed a package, when one did.
using SignedBy = std::optional<std::string>;

// The manifest read back as the updater reads it, naming what was meant; with a key its signature verified
// against the package: the key id.
std::expected<SignedBy, PackFailure>
check_manifest(std::string_view text, std::span<const std::uint8_t> package, const PackOptions& options,
               std::span<const std::string> delete_names, std::string_view index_link,
               const std::optional<minisign::SecretKey>& key) {
    auto manifest = read_manifest(utf8_bytes(text));
    if (!manifest) {
        return failed(PackError::ManifestReadBack, manifest.error());
    }
    // The fields are compared with the values the text was built from, so anything lost or changed
    // by quoting and parsing shows up before the files are placed.
    if (manifest->download_url != options.url || manifest->exe_name != options.exe ||
        !std::ranges::equal(manifest->files_to_delete, delete_names) || manifest->index_link != index_link) {
        return std::unexpected(PackFailure{.kind = PackError::ManifestDiffers});
    }
    // Success with an empty value: an unsigned pack has no signature to check, and the summary
    // then says that there is no key id.
    if (!key) {
        return std::nullopt;
    }
    // The public key comes from the secret key that signed, and the signature is the one parsed
    // out of the manifest, so the check covers the whole way from signing through quoting to
    // reading.
    auto key_id = verify_signed_package(*manifest, minisign::public_key_line(key->public_key()), package);
    if (!key_id) {
        return failed(PackError::SignatureReadBack, key_id.error());
    }
    return std::move(*key_id);
}

// The trusted comment names the package's file and the tool and binds the index (free for an updater that
// does not know them), then states the release and binds the instructions (signature/release_statement.h).
// The file's name holds no ':' (package_name takes only a name Windows can hold), so no "zento: " in it
// starts the binding early.
std::expected<std::string, PackFailure>
sign(const minisign::SecretKey& key, std::span<const std::uint8_t> package, std::string_view name,
     const PackOptions& options, const minisign::ReleaseStatement& statement,
     std::span<const std::string> delete_names, const ContentHash& index_hash) {
    minisign::Signer signer(key);
    begin(options, Phase::Signing, 0, package.size());
    for (std::size_t at = 0; at < package.size(); at += SIGNED_PIECE) {
        // The last piece is cut to what remains: a package of 10 MiB is fed to the signer as 4, 4
        // and 2 MiB.
        const auto piece = package.subspan(at, std::min(SIGNED_PIECE, package.size() - at));
        signer.update(piece);
        if (advanced(options.progress, 0, piece.size())) {
            return interrupted();
        }
    }
    // The order matters to the readers: made_by searches only the text before the binding starts,
    // so the maker field has to stand ahead of the instructions binding. The index hash must be
    // final by now, since a later change to the index would no longer match the signed comment.
    auto text =
        signer.finish("file:" + std::string(name) + " " + made_by_field(options.maker) + " " +
                      minisign::index_field(index_hash) + " " + minisign::statement_fields(statement) + " " +
                      minisign::instructions_binding(options.exe, delete_names));
    if (!text) {
        return failed(PackError::Sign, text.error());
    }
    return std::move(*text);
}

// Whether path is folder or lies below it: folder is met among path's folders (links resolved as far as
// they exist) as the updater compares folders, by name (regardless of case on Windows) or by identity.
bool inside(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, as is usual for an output
    // folder that the pack has still to make.
    fs::path at = fs::weakly_canonical(fs::absolute(path, error), error);
    // Climbs one folder at a time: for "/rel/new/out" and the folder "/rel/new", the second step
    // matches. A path equal to the folder matches at once. At the root, parent_path returns the
    // same path, which the check inside the loop uses to end it.
    for (; !error; at = at.parent_path()) {
        if (platform::same_file(at, folder)) {
            return true;
        }
        if (at == at.parent_path()) {
            break;
        }
    }
    return false;
}

// The files a pack makes in the output folder, each under its partial name until all are read back.
struct Outputs {
    PartialFile& package;
    PartialFile& index;
    PartialFile& manifest;
    PartialFile* patches; // with a previous release
};

// Everything decided before the first output is written. plan fills it, and produce changes one
// thing in it afterwards: the identity of the statement file's entry, which cannot be known until
// that file exists.
struct Plan {
    std::string name;
    zip::DosTime time;
    ReleaseTree tree;
    std::vector<std::string> delete_names;
    std::optional<PreviousManifest> previous;
    std::vector<std::string> carried; // the names of delete_names that previous lists
    minisign::ReleaseStatement statement;
    fs::path statement_source; // the statement file's bytes, written into the output folder for the packing
};

// The release's product and number: as given, the number else one more than the previous manifest's (when
// it states one), else 1; never at or below the previous one.
std::expected<minisign::ReleaseStatement, PackFailure>
release_statement(const PackOptions& options, const std::optional<minisign::ReleaseStatement>& previous) {
    if (!minisign::is_product_id(options.product)) {
        return std::unexpected(PackFailure{.kind = PackError::Product, .name = options.product});
    }
    // A previous number of 7 gives 8, and no previous statement gives 1. A number given in the
    // options replaces this default below.
    minisign::ReleaseStatement statement{options.product, previous ? previous->number + 1 : 1};
    if (options.number) {
        const auto number = minisign::parse_release_number(*options.number);
        if (!number) {
            return std::unexpected(PackFailure{.kind = PackError::Number, .name = *options.number});
        }
        statement.number = *number;
    }
    // Equality is refused as well: after release 7, a given 7 fails and 8 passes. The failure
    // carries both numbers for its message.
    if (previous && statement.number <= previous->number) {
        return std::unexpected(PackFailure{
            .kind = PackError::NumberNotAbove, .count = statement.number, .expected = previous->number});
    }
    return statement;
}

// The statement file as an entry of the package, in the order of the entries; a file of its name in the
// release is refused, since the updater reads the one pack writes.
std::expected<void, PackFailure> add_statement_entry(ReleaseTree& tree, const Plan& plan) {
    const std::string name(minisign::STATEMENT_FILE_NAME);
    const auto key = platform::windows_case_key(name);
    for (const PackEntry& entry : tree.entries) {
        // Only the first path segment is compared, and regardless of case, so a folder with the
        // statement file's name is refused just like a file, whatever lies below it.
        const std::string_view top = std::string_view(entry.name).substr(0, entry.name.find('/'));
        if (platform::windows_case_key(top) == key) {
            return std::unexpected(PackFailure{.kind = PackError::StatementShipped, .name = entry.name});
        }
    }
    // lower_bound relies on the entries being sorted by name, and inserting at its result keeps
    // them so.
    const auto at = std::ranges::lower_bound(tree.entries, name, {}, &PackEntry::name);
    // The file does not exist yet, so the size is taken from the text that produce will write.
    // Both must come from the same statement, or the entry's size would be wrong.
    tree.entries.insert(at,
                        PackEntry{name, plan.statement_source,
                                  minisign::statement_file_text(plan.statement).size(), STATEMENT_FILE_MODE});
    return {};
}

// The names of delete_names that the earlier list holds, in its order.
std::vector<std::string> carried_names(std::span<const std::string> delete_names,
                                       std::span<const std::string> earlier) {
    // The set holds views into the earlier list, which must outlive it. The result follows the
    // order of delete_names, not that of the set.
    const std::set<std::string_view> listed(earlier.begin(), earlier.end());
    std::vector<std::string> carried;
    std::ranges::copy_if(delete_names, std::back_inserter(carried),
                         [&](const std::string& name) { return listed.contains(name); });
    return carried;
}

std::expected<Plan, PackFailure> plan(const PackOptions& options,
                                      const std::optional<minisign::SecretKey>& key) {
    auto name = package_name(options.url);
    if (!name) {
        return std::unexpected(PackFailure{.kind = PackError::Url, .name = options.url});
    }
    auto time = entry_time();
    if (!time) {
        return std::unexpected(std::move(time.error()));
    }
    // Checked before the scan: with the output folder inside the release folder, the files that a
    // pack writes would become part of the release being packed.
    if (inside(options.out_dir, options.new_dir)) {
        return std::unexpected(
            PackFailure{.kind = PackError::OutInNew, .path = options.out_dir, .other = options.new_dir});
    }
    auto tree = scan_release(options.new_dir);
    if (!tree) {
        return failed(PackError::NewRelease, tree.error());
    }
    auto previous = previous_files(options);
    if (!previous) {
        return std::unexpected(std::move(previous.error()));
    }
    auto manifest = verified_previous_manifest(options, key);
    if (!manifest) {
        return std::unexpected(std::move(manifest.error()));
    }
    // stated_release parses a signature without verifying it, so it is given the manifest that
    // verified_previous_manifest has returned. Without such a manifest there is no earlier number
    // to stay above.
    const auto previous_statement =
        *manifest ? stated_release((*manifest)->manifest.signature) : std::nullopt;
    auto statement = release_statement(options, previous_statement);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    // The manifest is moved in here, so previous_statement had to be read first. statement_source
    // has to be spelled exactly as PartialFile::create names the file, the final name plus
    // PARTIAL_SUFFIX, because the compressor later opens the entry by this path.
    Plan planned{.name = std::move(*name),
                 .time = *time,
                 .tree = {},
                 .delete_names = {},
                 .previous = std::move(*manifest),
                 .carried = {},
                 .statement = std::move(*statement),
                 .statement_source = options.out_dir / (std::string(minisign::STATEMENT_FILE_NAME) +
                                                        std::string(PARTIAL_SUFFIX))};
    // Must come before the shipped names are collected. A previous package holds a statement file
    // too, and its name would otherwise end up among the deletions although this release ships it.
    if (auto added = add_statement_entry(*tree, planned); !added) {
        return std::unexpected(std::move(added.error()));
    }
    const std::vector<std::string> earlier =
        planned.previous ? planned.previous->manifest.files_to_delete : std::vector<std::string>();
    std::vector<std::string> shipped;
    for (const PackEntry& entry : tree->entries) {
        shipped.push_back(entry.name);
    }
    // Takes the files of the previous release and the deletions its manifest listed, so a file
    // dropped several releases ago stays listed until a release ships it again.
    planned.delete_names = deletions(*previous, earlier, shipped);
    planned.carried = carried_names(planned.delete_names, earlier);
    planned.tree = std::move(*tree);
    return planned;
}

// The index of the package written: each entry as the updater's reader finds it, with the content the
// compressor saw.
std::expected<index::ReleaseIndex, PackFailure>
package_index(std::span<const std::uint8_t> package, const ReleaseTree& tree, const Contents& contents) {
    auto archive = tree_archive(package, tree);
    if (!archive) {
        return std::unexpected(std::move(archive.error()));
    }
    index::ReleaseIndex built{.package_size = package.size()};
    built.entries.reserve(tree.entries.size());
    for (std::size_t at = 0; at < tree.entries.size(); ++at) {
        const PackEntry& source = tree.entries[at];
        index::IndexEntry entry{.name = source.name, .mode = source.unix_mode};
        // A folder's entry keeps just its name and mode, as it has no bytes to hash or locate.
        if (!entry.is_directory()) {
            const zip::EntryInfo& info = archive->info(at);
            const auto offset = archive->data_offset(at);
            if (!offset) {
                return std::unexpected(
                    PackFailure{.kind = PackError::EntryRead,
                                .name = source.name,
                                .cause = PackageZipFailure{ZipStage::EntryOpened, offset.error()}});
            }
            // Size, method, offset and length come from the archive as it is read back, while the
            // hash and the chunks come from the compressor. contents runs parallel to the tree, so
            // one position serves all three.
            entry.size = info.uncompressed_size;
            entry.hash = contents[at].hash;
            entry.method = info.method;
            entry.offset = *offset;
            entry.length = info.compressed_size;
            entry.chunks = contents[at].chunks;
        }
        built.entries.push_back(std::move(entry));
    }
    return built;
}

// The index's text written into its partial file and read back as an updater reads it: its hash.
std::expected<ContentHash, PackFailure> write_index(PartialFile& partial, const index::ReleaseIndex& built) {
    const std::string text = index_text(built);
    if (auto written = partial.file().write(utf8_bytes(text)); !written) {
        return std::unexpected(PackFailure{.kind = PackError::IndexUnwritten, .path = partial.path()});
    }
    const auto parsed = index::parse_index(utf8_bytes(text));
    if (!parsed) {
        return failed(PackError::IndexReadBack, parsed.error());
    }
    // Comparing the whole index catches a value that its text form does not reproduce, before the
    // hash of that text is signed.
    if (*parsed != built) {
        return std::unexpected(PackFailure{.kind = PackError::IndexDiffers});
    }
    // This is the hash that sign puts into the trusted comment, taken over the same text that went
    // into the file.
    return block_hash(utf8_bytes(text));
}

// The patches of the files that changed since the previous release, written into their partial file and
// named in built.
std::expected<PatchSummary, PackFailure> patch_files(const PackOptions& options, const Plan& plan,
                                                     index::ReleaseIndex& built, PartialFile& patches) {
    // Reached only when produce has made a patches file, which it does when one of the two options
    // is set, so previous_package holds a value whenever previous_dir does not.
    auto previous = options.previous_dir ? PreviousRelease::of_folder(*options.previous_dir)
                                         : PreviousRelease::of_package(*options.previous_package);
    if (!previous) {
        return std::unexpected(std::move(previous.error()));
    }
    // built is changed in place to name the patches, which is why this has to run before
    // write_index turns it into text.
    return add_patches(built, plan.tree.entries, *previous, patches, index::patches_file_name(plan.name),
                       PatchingOptions{.threads = options.threads, .progress = options.progress});
}

// The package written mapped through a handle on the file made, its index written beside it, both signed,
// the manifest written, all read back; the mapping ends before the files are renamed.
std::expected<Packed, PackFailure> sign_and_check(const PackOptions& options, const Plan& plan,
                                                  const std::optional<minisign::SecretKey>& key,
                                                  const Contents& contents, Outputs& outputs) {
    // Closes the writing handle and confirms that the partial name still leads to the file
    // written. All that follows, the signature included, works on these bytes and not on what the
    // compressor meant to write.
    auto input = outputs.package.read_back();
    if (!input) {
        return std::unexpected(std::move(input.error()));
    }
    const auto mapped = platform::MappedFile::of(*input);
    if (!mapped) {
        return std::unexpected(PackFailure{
            .kind = PackError::ReadBack, .path = outputs.package.path(), .os_error = mapped.error()});
    }
    const std::span<const std::uint8_t> bytes = mapped->bytes();
    auto built = package_index(bytes, plan.tree, contents);
    if (!built) {
        return std::unexpected(std::move(built.error()));
    }
    // Without a previous release this is a success with an empty summary, so the code below needs
    // no second case.
    auto patched = outputs.patches != nullptr ? patch_files(options, plan, *built, *outputs.patches)
                                              : std::expected<PatchSummary, PackFailure>();
    if (!patched) {
        return std::unexpected(std::move(patched.error()));
    }
    // Comes after the patches, which the index names, and before the signature, which binds the
    // index by its hash.
    const auto index_hash = write_index(outputs.index, *built);
    if (!index_hash) {
        return std::unexpected(std::move(index_hash.error()));
    }
    std::optional<std::string> signature;
    if (key) {
        auto signed_text =
            sign(*key, bytes, plan.name, options, plan.statement, plan.delete_names, *index_hash);
        if (!signed_text) {
            return std::unexpected(std::move(signed_text.error()));
        }
        signature = std::move(*signed_text);
    }
    // The link is signed only indirectly: the signature binds the hash of the index, and
    // check_manifest compares the link itself with what was meant.
    const std::string index_link = link_beside(options.url, index::index_file_name(plan.name));
    const std::string text =
        manifest_text(options.url, options.exe, plan.delete_names, signature, index_link);
    if (auto written = write_text(outputs.manifest, text); !written) {
        return std::unexpected(std::move(written.error()));
    }
    const Counted counts = counted(plan.tree.entries);
    begin(options, Phase::ReadingBack, counts.files, counts.bytes);
    // Compares the finished package with the source files once more, so a source that changed
    // after it was compressed stops the pack here.
    if (auto checked = check_entries(bytes, plan.tree, options.progress); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (auto checked = check_index(*built, bytes, nullptr, options.threads); !checked) {
        return failed(PackError::IndexCheck, checked.error());
    }
    auto key_id = check_manifest(text, bytes, options, plan.delete_names, index_link, key);
    if (!key_id) {
        return std::unexpected(std::move(key_id.error()));
    }
    Packed packed{.bytes_out = bytes.size(),
                  .deletions = plan.delete_names.size(),
                  .carried = plan.carried,
                  .key_id = std::move(*key_id),
                  .previous_maker = plan.previous ? plan.previous->maker : std::nullopt,
                  .statement = plan.statement};
    // Read out of the finished signature and not copied from the options, so the summary shows
    // what a later reader of the manifest will find.
    if (signature) {
        packed.maker = made_by(SignatureMember{SignatureMember::Kind::Text, *signature});
    }
    packed.bytes_in = counts.bytes;
    packed.files = counts.files;
    packed.patches = patched->kept;
    packed.patch_bytes = patched->bytes;
    return packed;
}

// The statement file's entry, which add_statement_entry put in the tree.
PackEntry& statement_entry(ReleaseTree& tree) {
    return *std::ranges::find(tree.entries, std::string(minisign::STATEMENT_FILE_NAME), &PackEntry::name);
}

// Written under partial names in the output folder, opened once, read back, then renamed into place: the
// package first, the manifest last.
std::expected<Packed, PackFailure> produce(const PackOptions& options, Plan& plan,
                                           const std::optional<minisign::SecretKey>& key) {
    // Declared first and so destroyed last: on failure the partial files are removed before the
    // folders, which can be removed only when empty.
    MadeFolders folders;
    if (const std::error_code error = folders.make(options.out_dir); error) {
        return std::unexpected(
            PackFailure{.kind = PackError::OutFolder, .path = options.out_dir, .error = error});
    }
    // Stands before the partial files because each of them points to it, also in its destructor.
    const auto folder = platform::Directory::open(options.out_dir);
    if (!folder) {
        return std::unexpected(PackFailure{
            .kind = PackError::OutFolder,
            .path = options.out_dir,
            .error = std::error_code(static_cast<int>(folder.error().code), std::system_category())});
    }
    // All output files are created before the compression starts, so a name that cannot be used
    // fails the pack early and not after the long work.
    auto package = PartialFile::create(*folder, plan.name);
    if (!package) {
        return std::unexpected(std::move(package.error()));
    }
    auto index_file = PartialFile::create(*folder, index::index_file_name(plan.name));
    if (!index_file) {
        return std::unexpected(std::move(index_file.error()));
    }
    auto manifest = PartialFile::create(*folder, std::string(MANIFEST_NAME));
    if (!manifest) {
        return std::unexpected(std::move(manifest.error()));
    }
    std::optional<PartialFile> patches;
    if (options.previous_dir || options.previous_package) {
        auto made = PartialFile::create(*folder, index::patches_file_name(plan.name));
        if (!made) {
            return std::unexpected(std::move(made.error()));
        }
        patches.emplace(std::move(*made));
    }
    // The statement file is made new beside them, packed as the entry the plan holds, then removed.
    auto statement = PartialFile::create(*folder, std::string(minisign::STATEMENT_FILE_NAME));
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    if (auto written = write_text(*statement, minisign::statement_file_text(plan.statement)); !written) {
        return std::unexpected(std::move(written.error()));
    }
    // Closed before it is read as an entry: Windows refuses a reader that does not share writing while a
    // writer holds the file.
    statement->file().close();
    // The file did not exist when the tree was planned, so its entry gets its identity here,
    // before write_package reads the tree.
    statement_entry(plan.tree).identity = statement->identity();
    const auto contents = write_package(*package, plan.tree, options, plan.time);
    if (!contents) {
        return std::unexpected(std::move(contents.error()));
    }
    Outputs outputs{*package, *index_file, *manifest, patches ? &*patches : nullptr};
    auto packed = sign_and_check(options, plan, key, *contents, outputs);
    if (!packed) {
        return packed;
    }
    // The last point at which a stop is honoured. No check follows, so an interruption does not
    // end the pack between the renames, with a new package beside an old manifest.
    if (stopped(options.progress)) {
        return interrupted();
    }
    folders.keep();
    // The manifest leads to the package and the index, so it is placed after both. If this first
    // rename fails, no final name has been replaced by a new file, and the destructors remove the
    // partial ones.
    if (auto placed = package->place(); !placed) {
        return std::unexpected(std::move(placed.error()));
    }
    // The patches file before the index that names it; without a patch kept it is not placed, so removed.
    for (PartialFile* file : {packed->patches != 0 ? &*patches : nullptr, &*index_file, &*manifest}) {
        // The null pointer stands for a patches file that was not made or in which no patch was
        // kept.
        if (file == nullptr) {
            continue;
        }
        if (auto placed = file->place(); !placed) {
            // The package already has its final name by now, so the failure gets a kind of its own
            // and names that file, which stays where it is.
            placed.error().kind = PackError::ManifestRename;
            placed.error().placed = options.out_dir / platform::path_from_utf8(plan.name);
            return std::unexpected(std::move(placed.error()));
        }
    }
    packed->package = options.out_dir / platform::path_from_utf8(plan.name);
    return packed;
}

void print_summary(std::ostream& out, const Packed& packed) {
    // A release without any bytes would divide by zero, so its ratio is given as 0. Otherwise 1000
    // bytes in and 250 out give 0.25.
    const double ratio = packed.bytes_in == 0
                             ? 0.0
                             : static_cast<double>(packed.bytes_out) / static_cast<double>(packed.bytes_in);
    out << "package:   " << shown(packed.package) << '\n'
        << "files:     " << packed.files << '\n'
        << "bytes in:  " << packed.bytes_in << '\n'
        << "bytes out: " << packed.bytes_out << '\n'
        << "ratio:     " << fixed_decimal(ratio, 3) << '\n'
        << "deletions: " << packed.deletions << '\n'
        << "key id:    " << packed.key_id.value_or("none (unsigned)") << '\n'
        << "release:   " << minisign::statement_fields(packed.statement) << '\n';
    // Printed as it is, since made_by has already passed it through shown_input. The carried names
    // below have not been, so they go through it here.
    if (packed.maker) {
        out << "made by:   " << *packed.maker << '\n';
    }
    if (packed.previous_maker) {
        out << "previous:  made by " << *packed.previous_maker << '\n';
    }
    for (const std::string& name : packed.carried) {
        out << "carried:   " << shown_input(name) << '\n';
    }
    if (packed.patches != 0) {
        out << "patches:   " << packed.patches << " files, " << packed.patch_bytes << " bytes\n";
    }
}

} // namespace

const options::Command PACK_COMMAND{
    .program = "zento-release pack",
    .summary =
        "Writes a release folder as a package and its manifest, signed with --key, and reads both back "
        "as the updater will.",
    .options = OPTIONS,
    .refusals = REFUSALS,
};

PackOptions pack_options(const options::Given& given) {
    PackOptions options;
    // Dereferenced without a test because --new is a required option, as is --out below. given
    // must therefore come from a command line that was parsed successfully with PACK_COMMAND.
    options.new_dir = *path_given(given, "--new");
    options.url = given.value("--url");
    // An option that is not given leaves the default of PackOptions in place. Assigning without
    // the test would overwrite it.
    if (given.has("--exe")) {
        options.exe = given.value("--exe");
    }
    options.previous_dir = path_given(given, "--previous");
    options.previous_package = path_given(given, "--previous-package");
    options.previous_manifest = path_given(given, "--previous-manifest");
    for (const std::string_view key : given.values("--previous-key")) {
        options.previous_keys.push_back(platform::path_from_utf8(key));
    }
    options.key = path_given(given, "--key");
    if (given.has("--product")) {
        options.product = given.value("--product");
    }
    if (given.has("--number")) {
        options.number = given.value("--number");
    }
    options.method = method_named(given.value("--method")).value_or(Method::Zstd);
    options.password = password_options(given);
    options.out_dir = *path_given(given, "--out");
    options.quiet = given.has(QUIET_OPTION.name);
    return options;
}

std::optional<std::string> package_name(std::string_view url) {
    const std::size_t scheme = url.find("://");
    // "host/dl/zento-2.0.zip?x=1" after the scheme is cut at "?" and gives "zento-2.0.zip". A URL
    // without a scheme, a bare "host" and a path that ends in "/" leave the name empty and are
    // refused below.
    std::string_view path = scheme == std::string_view::npos ? std::string_view() : url.substr(scheme + 3);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const auto inside = relative_inside(name, NameRules::Windows);
    // The name becomes a file in the output folder, so it has to be a single segment that Windows
    // accepts. The manifest's own name is refused in any case of letters, because both files are
    // placed in the same folder and one would replace the other.
    if (name.empty() || !inside || inside->has_parent_path() || !is_valid_utf8(name) ||
        platform::windows_case_key(name) == platform::windows_case_key(MANIFEST_NAME)) {
        return std::nullopt;
    }
    return std::string(name);
}

std::expected<std::optional<PreviousManifest>, PackFailure>
verified_previous_manifest(const PackOptions& options, const std::optional<minisign::SecretKey>& key) {
    // No previous manifest is a success with an empty value, which callers must tell apart from a
    // manifest that was refused.
    if (!options.previous_manifest) {
        return std::nullopt;
    }
    // The public half of the signing key is passed along with the --previous-key files, so a
    // vendor who keeps using one key need not name it again.
    auto previous =
        read_previous_manifest(*options.previous_manifest,
                               key ? std::optional(key->public_key()) : std::nullopt, options.previous_keys);
    if (!previous) {
        return std::unexpected(PackFailure{.kind = PackError::PreviousManifest,
                                           .path = *options.previous_manifest,
                                           .cause = std::move(previous.error())});
    }
    return std::move(*previous);
}

std::vector<std::string> deletions(std::span<const std::string> previous_files,
                                   std::span<const std::string> carried,
                                   std::span<const std::string> new_files) {
    const std::set<std::string_view> shipped(new_files.begin(), new_files.end());
    std::set<std::string_view> listed;
    std::vector<std::string> names;
    const auto add = [&](const std::string& name) {
        // The test for shipped files comes first, so their names never enter listed. insert
        // reports false for a name already there, which keeps the first of several equal names.
        if (!shipped.contains(name) && listed.insert(name).second) {
            names.push_back(name);
        }
    };
    // Carried names keep their order and come first, followed by the previous files in sorted
    // order. With carried b, a, previous files c, a, d and a new release that ships d, the result
    // is b, a, c.
    std::ranges::for_each(carried, add);
    std::vector<std::string> sorted(previous_files.begin(), previous_files.end());
    // Sorting has to be finished before the names are added, because listed keeps views of these
    // strings. It also makes the result independent of the order in which the files were listed.
    std::ranges::sort(sorted);
    std::ranges::for_each(sorted, add);
    return names;
}

std::string link_beside(std::string_view url, std::string_view name) {
    const std::size_t scheme = url.find("://");
    const std::size_t path = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The search starts after the scheme. "host/dl/a.zip?x=1" becomes "host/dl/a.zip", and
    // everything after its last slash is replaced, so the query is dropped. For the URL of a pack,
    // package_name has already required a slash after the host.
    const std::string_view bare = url.substr(0, url.find_first_of("?#", path));
    return std::string(bare.substr(0, bare.rfind('/') + 1)) + std::string(name);
}

std::string manifest_text(std::string_view url, std::string_view exe,
                          std::span<const std::string> delete_names,
                          std::optional<std::string_view> signature, std::string_view index_link) {
    std::string text = "{\n  \"success\": true,\n  \"version\": {\n";
    text += "    \"exe_link\": " + json::quoted(url) + ",\n";
    text += "    \"exe_filename\": " + json::quoted(exe) + ",\n";
    text += "    \"files_to_delete\": [";
    for (std::size_t i = 0; i < delete_names.size(); ++i) {
        // The comma goes before each name but the first, so none trails after the last. An empty
        // list closes on the same line as "[]".
        text += (i == 0 ? "\n      " : ",\n      ") + json::quoted(delete_names[i]);
    }
    text += delete_names.empty() ? "]" : "\n    ]";
    // Each optional member brings its own leading comma, so the text stays valid JSON with both,
    // either or neither of them. Both belong to the "version" object.
    if (signature) {
        text += ",\n    \"signature\": " + json::quoted(*signature);
    }
    if (!index_link.empty()) {
        text += ",\n    \"index_link\": " + json::quoted(index_link);
    }
    return text + "\n  }\n}\n";
}

std::expected<Packed, PackFailure> pack_release(const PackOptions& options, Findings& findings) {
    std::optional<minisign::SecretKey> key;
    // Loaded before the scan, so a wrong password or an unreadable key ends the pack before any
    // long work. plan also needs the key for the previous manifest.
    if (options.key) {
        auto loaded = load_signing_key(*options.key, options.password);
        if (!loaded) {
            return failed(PackError::Key, loaded.error());
        }
        key.emplace(std::move(*loaded));
    }
    begin(options, Phase::Scanning);
    auto planned = plan(options, key);
    if (!planned) {
        return std::unexpected(std::move(planned.error()));
    }
    // Stored in the caller's object before any refusal is returned, so run_pack can print the
    // warnings and refusals even though the pack failed.
    findings = check_release(planned->tree, options.exe, planned->delete_names);
    if (!findings.refusals.empty()) {
        return std::unexpected(PackFailure{.kind = PackError::Refused, .count = findings.refusals.size()});
    }
    // Up to this point the pack has written nothing, so a stop leaves nothing to clean up.
    if (stopped(options.progress)) {
        return interrupted();
    }
    return produce(options, *planned, key);
}

int run_pack(const PackOptions& given, std::ostream& out, std::ostream& err) {
    ProgressDisplay display(given.quiet);
    // Copied because the caller's options are const and the progress pointer has to be set.
    // display must live until pack_release returns, as options points into it.
    PackOptions options = given;
    options.progress = display.progress();
    Findings findings;
    auto packed = pack_release(options, findings);
    // Ended before anything is printed, so that the messages do not run into the progress line.
    display.end();
    // Warnings are printed whether or not the pack succeeded, and they go to err, which leaves the
    // summary alone on out.
    for (const Finding& warning : findings.warnings) {
        err << "warning: " << describe(warning) << '\n';
    }
    for (const Finding& refusal : findings.refusals) {
        err << "refused: " << describe(refusal) << '\n';
    }
    if (!packed) {
        err << "zento-release pack: " << describe(packed.error()) << '\n';
        return packed.error().kind == PackError::Interrupted ? platform::interrupted_exit_code()
                                                             : EXIT_FAILED;
    }
    print_summary(out, *packed);
    return EXIT_OK;
}

int pack(std::span<const std::string> arguments) {
    const auto command_line = options::parse(PACK_COMMAND, arguments);
    // An answer is an exit code for a command line that needs no pack. Past this point
    // command_line holds a value and can be dereferenced.
    if (const auto answer = answered(PACK_COMMAND, command_line)) {
        return *answer;
    }
    return run_pack(pack_options(command_line->given), std::cout, std::cerr);
}

} // namespace zento::release
