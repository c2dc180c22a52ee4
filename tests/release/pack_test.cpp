/*
 * Runs pack and verify inside the test process on temporary folders and checks exit codes, printed
 * text, failure values and the files left behind. Small helpers build release trees, key pairs and
 * hand-signed manifests from which a test makes its input. One fixture supplies default options
 * and a folder; a second one, derived from it, first packs a signed release, so that its tests can
 * alter the manifest, package or index and see what is refused. Tests call the command functions
 * when the wording or exit code matters, and pack_release or verify_release when the failure's
 * fields do.
 */
#include "common/stored_zip.h"
#include "common/temp_dir.h"
#include "common/test_bytes.h"
#include "common/tree_snapshot.h"
#include "common/utf8.h"
#include "common/whole_file.h"
#include "formats/release_index.h"
#include "platform/paths.h"
#include "release/command.h"
#include "release/index_check.h"
#include "release/pack.h"
#include "release/signing_key.h"
#include "release/verify.h"
#include "release/wording.h"
#include "signature/binding.h"
#include "signature/minisign.h"
#include "signature/secret_key.h"
#include "signature/signer.h"
#include "update/failure_text.h"
#include "update/manifest.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Calls the command with string streams in place of the console, so a test can compare the summary
// and the error text apart from each other. The result goes back as a value, which leaves a test
// free to use fatal checks on it.
Outcome pack_with(const PackOptions& options) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_pack(options, out, err);
    return {code, out.str(), err.str()};
}

Outcome verify_with(const VerifyOptions& options) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_verify(options, out, err);
    return {code, out.str(), err.str()};
}

// Each file's content is derived from its name, so files differ from one another and their sizes
// can be worked out: "contents of " is 12 bytes, so Zento.exe holds 12 + 9 = 21. Two trees that
// share a name hold the same bytes there, which matters wherever releases are compared. Only the
// root is made here; write_file makes the folders below it.
void make_tree(const fs::path& root, const std::vector<std::string>& files) {
    fs::create_directories(root);
    for (const std::string& name : files) {
        test::write_file(root / platform::path_from_utf8(name), "contents of " + name);
    }
}

// Reads back what a pack placed, through the same read_manifest for all tests. The checks are
// EXPECT and not ASSERT because gtest's fatal macros need a function that returns void, and this
// one returns the manifest.
UpdateManifest manifest_in(const fs::path& out) {
    const auto bytes = read_whole_file(out / "manifest.json");
    EXPECT_TRUE(bytes);
    auto manifest = read_manifest(*bytes);
    EXPECT_TRUE(manifest) << failure_text(manifest.error());
    return *manifest;
}

// A key made here, unencrypted, and its public key file.
struct KeyFiles {
    fs::path secret;
    fs::path pub;
};

// Writes both halves of a new pair as files, because the commands take keys by path. The key is
// generated on each call, so no test can hold a fixed key id: those that expect one parse it from
// the .pub file or cut it from pack's summary.
KeyFiles make_key(const test::TempDir& dir, const std::string& name) {
    auto key = minisign::SecretKey::generate();
    EXPECT_TRUE(key);
    KeyFiles files{dir / (name + ".key"), dir / (name + ".pub")};
    test::write_file(files.secret, minisign::secret_key_file_text(*key, std::nullopt)->view());
    test::write_file(files.pub, minisign::public_key_file_text(key->public_key()));
    return files;
}

// A manifest written by hand, signed by key with a trusted comment that binds the deletions it lists as the
// updater reads them (bound), or binds nothing.
void write_signed_manifest(const fs::path& path, const KeyFiles& key_files, std::string_view deletions_json,
                           std::span<const std::string> bound, bool binds = true) {
    // The fatal checks here end this helper only; the calling test goes on, and then fails on the
    // manifest that was not written.
    const auto key = load_signing_key(key_files.secret, {});
    ASSERT_TRUE(key);
    minisign::Signer signer(*key);
    // The signature covers these few bytes and no real package. That is enough because the tests
    // use such a manifest only as the previous one, where its signature and its binding are looked
    // at without a package at hand.
    signer.update(utf8_bytes("the package"));
    // Without the binding the trusted comment is just the file name. The signature itself is still
    // good then, which is what lets a test reach the Unbound refusal rather than a signature
    // failure.
    const auto signature = signer.finish(
        binds ? "file:v1.zip " + minisign::instructions_binding("Zento.exe", bound) : "file:v1.zip");
    ASSERT_TRUE(signature);
    // The signature text spans several lines, and a raw line break is not allowed inside a JSON
    // string, so each becomes a backslash and an n. No other character is escaped.
    std::string escaped;
    for (const char c : *signature) {
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    // The deletions are pasted in as raw JSON, separately from the names the binding covers. A
    // test can so list members that are no names, such as "" or 7, and bind only the names that
    // remain once those are dropped.
    test::write_file(path, R"({"success": true, "version": {"exe_link": "https://x/v1.zip", )"
                           R"("exe_filename": "Zento.exe", "files_to_delete": )" +
                               std::string(deletions_json) + R"(, "signature": ")" + escaped + "\"}}");
}

// Holds the temporary folder and the plainest options a pack accepts. gtest builds a new fixture
// object for each test, so no release, key or output is carried from one test to another.
class PackTest : public testing::Test {
protected:
    // Sets only the new release, the URL and the output folder: no key and no previous release, so
    // the result is unsigned and deletes nothing. The package takes its name from the URL's last
    // part, zento-2.0.zip. The output folder is named but not made, which lets a test take its
    // absence as proof that a refused pack wrote nothing.
    PackOptions options_for(const std::string& release) {
        PackOptions options;
        options.new_dir = dir_ / release;
        options.url = "https://updates.example/files/zento-2.0.zip";
        options.out_dir = dir_ / "out";
        return options;
    }

    test::TempDir dir_;
};

TEST_F(PackTest, WritesThePackageNamedByTheUrlAndItsManifest) {
    make_tree(dir_ / "v2", {"Zento.exe", "lib/core.dll"});
    const Outcome run = pack_with(options_for("v2"));
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out/zento-2.0.zip"));
    const UpdateManifest manifest = manifest_in(dir_ / "out");
    EXPECT_EQ(manifest.download_url, "https://updates.example/files/zento-2.0.zip");
    EXPECT_EQ(manifest.exe_name, "Zento.exe");
    EXPECT_TRUE(manifest.files_to_delete.empty());
    EXPECT_EQ(manifest.signature.kind, SignatureMember::Kind::Absent);
    // The count takes in the statement file that pack adds itself, so two files in the tree give
    // three in the package. The release number is 1 because neither a number nor a previous
    // manifest is given.
    EXPECT_TRUE(run.out.contains("files:     3\n")) << run.out << "the two, and the statement file";
    EXPECT_TRUE(run.out.contains("key id:    none (unsigned)\nrelease:   product:zento number:1\n"))
        << run.out;
    EXPECT_EQ(manifest.index_link, "https://updates.example/files/zento-2.0.zip.index");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out/zento-2.0.zip.index"));
    EXPECT_EQ(test::tree_snapshot(dir_ / "out").size(), 3u) << "the package, its index and the manifest";
}

TEST_F(PackTest, SamePackageTwice) {
    make_tree(dir_ / "v2", {"Zento.exe", "a/b.txt", "Tiếng Việt.txt"});
    PackOptions options = options_for("v2");
    ASSERT_EQ(pack_with(options).code, EXIT_OK);
    const auto first = read_whole_file(dir_ / "out/zento-2.0.zip");
    // The second run differs in its output folder and in its thread count. Equal bytes afterwards
    // show that neither finds its way into the package or the manifest. The tree has a subfolder
    // and a name outside ASCII so that the order and the encoding of names are covered as well.
    options.out_dir = dir_ / "again";
    options.threads = 1;
    ASSERT_EQ(pack_with(options).code, EXIT_OK);
    EXPECT_EQ(read_whole_file(dir_ / "again/zento-2.0.zip"), first);
    EXPECT_EQ(read_whole_file(dir_ / "again/manifest.json"), read_whole_file(dir_ / "out/manifest.json"));
}

// Each source of the previous release, and the earlier list carried forward less what comes back.
TEST_F(PackTest, FilesToDeleteFromThePreviousRelease) {
    // Compared with v1, v2 lacks old.dll and plugins/gone.dll, keeps kept.txt and adds new.dll and
    // back.dll. The file back.dll matters for the earlier list: it was deleted once and is now
    // shipped again.
    make_tree(dir_ / "v1", {"Zento.exe", "old.dll", "plugins/gone.dll", "kept.txt"});
    make_tree(dir_ / "v2", {"Zento.exe", "kept.txt", "new.dll", "back.dll"});
    {
        // Packs v1 as well, so that the same previous release can be given once as a folder and
        // once as a package; both must lead to the same deletions.
        PackOptions v1 = options_for("v1");
        v1.out_dir = dir_ / "v1-out";
        v1.url = "https://updates.example/v1.zip";
        ASSERT_EQ(pack_with(v1).code, EXIT_OK);
    }
    const KeyFiles earlier_key = make_key(dir_, "earlier");
    const std::vector<std::string> earlier = {"ancient.dll", "back.dll", "old.dll"};
    // The list holds an empty string and a number besides three names. The binding is made over
    // the three names alone, so the signature is accepted only if the reader drops the other two
    // before it compares.
    write_signed_manifest(dir_ / "earlier.json", earlier_key,
                          R"(["ancient.dll", "back.dll", "", 7, "old.dll"])", earlier);
    struct Case {
        std::string label;
        std::optional<fs::path> previous_dir;
        std::optional<fs::path> previous_package;
        std::optional<fs::path> previous_manifest;
        std::vector<std::string> expected;
    };
    // The manifest alone gives ancient.dll, back.dll and old.dll, less back.dll, which v2 ships:
    // two names. With the folder added, old.dll comes from both sources and must appear once, next
    // to plugins/gone.dll, which makes three.
    const std::vector<Case> cases = {
        {"folder", dir_ / "v1", {}, {}, {"old.dll", "plugins/gone.dll"}},
        {"package", {}, dir_ / "v1-out/v1.zip", {}, {"old.dll", "plugins/gone.dll"}},
        {"manifest_alone", {}, {}, dir_ / "earlier.json", {"ancient.dll", "old.dll"}},
        {"folder_and_manifest",
         dir_ / "v1",
         {},
         dir_ / "earlier.json",
         {"ancient.dll", "old.dll", "plugins/gone.dll"}},
        {"none", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        PackOptions options = options_for("v2");
        options.previous_dir = c.previous_dir;
        options.previous_package = c.previous_package;
        options.previous_manifest = c.previous_manifest;
        // The key is given in all the cases, also in those without a previous manifest, where
        // there is nothing for it to check and the pack must still succeed.
        options.previous_keys = {earlier_key.pub};
        options.out_dir = dir_ / ("out-" + c.label);
        const Outcome run = pack_with(options);
        ASSERT_EQ(run.code, EXIT_OK) << c.label << ": " << run.err;
        EXPECT_EQ(manifest_in(options.out_dir).files_to_delete, c.expected) << c.label;
        EXPECT_TRUE(run.out.contains("deletions: " + std::to_string(c.expected.size()) + "\n")) << run.out;
    }
}

TEST_F(PackTest, RefusalsWriteNothingAndNameEveryPath) {
    // A Windows folder cannot hold a device name or two names that differ in case.
    const bool windows = platform::WINDOWS_FILE_NAMES;
    // The Linux tree has three faults at once: no Zento.exe, a device name, and two names that
    // differ only in case. The run must report all three rather than stop at the first. On Windows
    // only the missing executable can be set up.
    make_tree(dir_ / "bad", windows ? std::vector<std::string>{"Zento.bin"}
                                    : std::vector<std::string>{"Zento.bin", "aux.txt", "Lib.dll", "lib.dll"});
    // A manifest from before stands in the output folder, so the snapshot below can show both that
    // it kept its bytes and that no package or partial file was put beside it.
    test::write_file(dir_ / "out/manifest.json", "the previous one");
    const Outcome run = pack_with(options_for("bad"));
    EXPECT_EQ(run.code, EXIT_FAILED);
    for (const std::string_view path :
         windows ? std::vector<std::string_view>{"--exe Zento.exe"}
                 : std::vector<std::string_view>{"--exe Zento.exe", "aux.txt", "Lib.dll, lib.dll"}) {
        EXPECT_TRUE(run.err.contains(path)) << run.err;
    }
    EXPECT_EQ(test::tree_snapshot(dir_ / "out"),
              (std::map<std::string, std::string>{{"manifest.json", "file:the previous one"}}));
}

TEST_F(PackTest, UrlWithoutAFileNameIsRefused) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    // In turn: a URL that ends in a slash and so has no last part, one whose last part is the
    // manifest's own name, one whose name is a Windows device name in spite of its extension, and
    // one without a scheme.
    for (const std::string url : {"https://updates.example/", "https://updates.example/dl/manifest.json",
                                  "https://updates.example/aux.zip", "updates.example/z.zip"}) {
        PackOptions options = options_for("v2");
        options.url = url;
        const Outcome run = pack_with(options);
        EXPECT_EQ(run.code, EXIT_FAILED) << url;
        EXPECT_FALSE(fs::exists(dir_ / "out")) << url;
    }
}

TEST_F(PackTest, AnOutputFolderInTheReleaseIsRefused) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    // The release folder itself, a folder below it, and a path that leads below it only once its
    // dots are resolved: v2/./dist/../dist2 is v2/dist2. None of the folders below exists yet, so
    // the check has to work on paths that are not there.
    for (const fs::path& out : {dir_ / "v2", dir_ / "v2/dist", dir_ / "v2/./dist/../dist2"}) {
        PackOptions options = options_for("v2");
        options.out_dir = out;
        const Outcome run = pack_with(options);
        EXPECT_EQ(run.code, EXIT_FAILED) << out;
        EXPECT_TRUE(run.err.contains("lies in --new")) << run.err;
    }
    // Still one entry: the refusal came before an output folder was made inside the release, where
    // the next pack would have picked it up as content.
    EXPECT_EQ(test::tree_snapshot(dir_ / "v2").size(), 1u);
    PackOptions beside = options_for("v2");
    // "v2-out" begins with the text "v2", so a plain prefix comparison of the two paths would
    // refuse it. They must be compared part by part.
    beside.out_dir = dir_ / "v2-out";
    EXPECT_EQ(pack_with(beside).code, EXIT_OK) << "a name that only starts like the release's is apart";
}

// The output folder is judged by the updater's rules for folders: on Windows a name in another case is the
// same folder; on POSIX it is another one.
TEST_F(PackTest, TheOutputFolderIsComparedAsTheSystemComparesNames) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    PackOptions options = options_for("v2");
    options.out_dir = dir_ / "V2/Dist";
    const Outcome run = pack_with(options);
    if (platform::WINDOWS_FILE_NAMES) {
        EXPECT_EQ(run.code, EXIT_FAILED) << run.out;
        EXPECT_TRUE(run.err.contains("lies in --new")) << run.err;
        // The refused run must not have made Dist, which on Windows would have landed in the
        // release folder itself.
        EXPECT_EQ(test::tree_snapshot(dir_ / "v2").size(), 1u);
    } else {
        EXPECT_EQ(run.code, EXIT_OK) << run.err;
        EXPECT_TRUE(fs::is_regular_file(dir_ / "V2/Dist/zento-2.0.zip"));
    }
}

// What stops a pack before anything is written, with the values each failure carries.
TEST_F(PackTest, EachFailureBeforeWritingNamesWhatStoppedIt) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    // This tree lacks the executable and has no other fault, so the "refused" case counts exactly
    // one refusal.
    make_tree(dir_ / "bad", {"Zento.bin"});
    test::write_file(dir_ / "not-a-zip.zip", "not a zip");
    struct Case {
        std::string label;
        // Receives the default options and spoils one thing. It may also touch the disk: the last
        // case writes a file into v2, the release that the cases share, and nothing removes it.
        // That case must stay last, or those after it would be refused for that file.
        std::function<void(PackOptions&)> change;
        PackFailure expected;
    };
    // Fields that a row does not name keep their defaults, and the loop compares path, other,
    // name, count and cause in each case. A row therefore also states that its failure carries no
    // value beyond those it lists.
    const std::vector<Case> cases = {
        {"url",
         [](PackOptions& o) { o.url = "https://updates.example/"; },
         {.kind = PackError::Url, .name = "https://updates.example/"}},
        {"out_in_new",
         [&](PackOptions& o) { o.out_dir = dir_ / "v2/dist"; },
         {.kind = PackError::OutInNew, .path = dir_ / "v2/dist", .other = dir_ / "v2"}},
        {"new",
         [&](PackOptions& o) { o.new_dir = dir_ / "v3"; },
         {.kind = PackError::NewRelease, .cause = ScanFailure{ScanError::NotFolder, dir_ / "v3"}}},
        {"previous",
         [&](PackOptions& o) { o.previous_dir = dir_ / "v1"; },
         {.kind = PackError::PreviousRelease, .cause = ScanFailure{ScanError::NotFolder, dir_ / "v1"}}},
        {"previous_package",
         [&](PackOptions& o) { o.previous_package = dir_ / "not-a-zip.zip"; },
         {.kind = PackError::PreviousPackage,
          .path = dir_ / "not-a-zip.zip",
          .cause = PackageZipFailure{ZipStage::Archive, zip::ErrorKind::NoEndRecord}}},
        {"key",
         [&](PackOptions& o) { o.key = dir_ / "none.key"; },
         {.kind = PackError::Key,
          .cause = SigningKeyFailure{SigningKeyError::Unreadable, dir_ / "none.key"}}},
        {"refused",
         [&](PackOptions& o) { o.new_dir = dir_ / "bad"; },
         {.kind = PackError::Refused, .count = 1}},
        // A ':' is no character of a Windows name, so no package name holds the binding's "zento: ".
        {"a package name that holds the binding's start",
         [](PackOptions& o) { o.url = "https://updates.example/a zento: b.zip"; },
         {.kind = PackError::Url, .name = "https://updates.example/a zento: b.zip"}},
        {"a product with a space",
         [](PackOptions& o) { o.product = "zento pro"; },
         {.kind = PackError::Product, .name = "zento pro"}},
        {"a number with a sign",
         [](PackOptions& o) { o.number = "+4"; },
         {.kind = PackError::Number, .name = "+4"}},
        {"the statement file in the release, in another case",
         [&](PackOptions& o) { test::write_file(o.new_dir / ".Zento-Installed-Release", "x"); },
         {.kind = PackError::StatementShipped, .name = ".Zento-Installed-Release"}},
    };
    for (const Case& c : cases) {
        PackOptions options = options_for("v2");
        c.change(options);
        Findings findings;
        const auto packed = pack_release(options, findings);
        ASSERT_FALSE(packed) << c.label;
        const PackFailure& failure = packed.error();
        EXPECT_EQ(failure.kind, c.expected.kind) << c.label << ": " << describe(failure);
        EXPECT_EQ(failure.path, c.expected.path) << c.label;
        EXPECT_EQ(failure.other, c.expected.other) << c.label;
        EXPECT_EQ(failure.name, c.expected.name) << c.label;
        EXPECT_EQ(failure.count, c.expected.count) << c.label;
        EXPECT_TRUE(failure.cause == c.expected.cause) << c.label << ": " << describe(failure);
        // The cases share this output folder, so a single early write would make this check fail
        // for the case that caused it and for those after it.
        EXPECT_FALSE(fs::exists(dir_ / "out")) << c.label;
    }
}

// The package is renamed into place before the manifest: when the manifest's rename fails, the package is
// there already and the failure says so.
TEST_F(PackTest, AManifestThatCannotBePlacedLeavesThePackageInPlaceAndSaysSo) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    // The manifest's place is taken by a folder with a file in it. A file cannot be renamed over a
    // folder that is not empty, so the last step of the pack fails after the earlier ones have
    // succeeded.
    test::write_file(dir_ / "out/manifest.json/planted.txt", "a folder where the manifest goes");
    Findings findings;
    const auto packed = pack_release(options_for("v2"), findings);
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error().kind, PackError::ManifestRename) << describe(packed.error());
    // The failure names the rename's source and target, and separately the package already placed,
    // so that the message can tell the user which half of the release is there.
    EXPECT_EQ(packed.error().path, dir_ / "out/manifest.json.partial");
    EXPECT_EQ(packed.error().other, dir_ / "out/manifest.json");
    EXPECT_EQ(packed.error().placed, dir_ / "out/zento-2.0.zip");
    EXPECT_TRUE(packed.error().error);
    const auto snapshot = test::tree_snapshot(dir_ / "out");
    EXPECT_TRUE(snapshot.contains("zento-2.0.zip"));
    EXPECT_TRUE(snapshot.contains("zento-2.0.zip.index"));
    EXPECT_EQ(snapshot.at("manifest.json/planted.txt"), "file:a folder where the manifest goes");
    // The four are the package, its index, the folder manifest.json and the file planted in it;
    // the snapshot counts folders too. A forgotten manifest.json.partial would make it five.
    EXPECT_EQ(snapshot.size(), 4u) << "no partial file left";

    // Runs again over the package the first attempt left, which must be replaced without complaint
    // and lead to the same failure. The system's own error text stands in the middle of the
    // message and differs between platforms, so only the start and the end are compared.
    const Outcome run = pack_with(options_for("v2"));
    EXPECT_EQ(run.code, EXIT_FAILED);
    const auto out = [&](std::string_view name) { return platform::path_to_utf8(dir_ / "out" / name); };
    EXPECT_TRUE(run.err.starts_with("zento-release pack: cannot rename " + out("manifest.json.partial") +
                                    " to " + out("manifest.json") + ": "))
        << run.err;
    EXPECT_TRUE(
        run.err.ends_with("; the package " + out("zento-2.0.zip") + " is in place, its manifest is not\n"))
        << run.err;
}

// The index's link: the package URL's folder and the index's name, the URL's query and fragment dropped.
TEST(PackLinks, TheIndexLinkIsBesideThePackage) {
    struct Case {
        std::string_view url;
        std::string_view link;
    };
    // The third URL has a slash inside its query. Cutting at the last slash of the whole text
    // would take "y#part" for the name, so the query and fragment have to go first: that leaves
    // /a/b/zento.zip, and the link is /a/b/zento.zip.index. The fourth shows that a port and
    // percent escapes in the folder are kept as written.
    for (const Case& c : {
             Case{"https://updates.example/files/zento-2.0.zip",
                  "https://updates.example/files/zento-2.0.zip.index"},
             Case{"https://h.test/zento.zip", "https://h.test/zento.zip.index"},
             Case{"https://h.test/a/b/zento.zip?token=x/y#part", "https://h.test/a/b/zento.zip.index"},
             Case{"https://h.test:8443/p%20q/zento.zip", "https://h.test:8443/p%20q/zento.zip.index"},
         }) {
        const auto name = package_name(c.url);
        ASSERT_TRUE(name) << c.url;
        EXPECT_EQ(link_beside(c.url, index::index_file_name(*name)), c.link) << c.url;
    }
}

TEST(PackArguments, TheCommandLine) {
    // Mixes the two ways to give a value, "--url" followed by it and "--exe=" joined to it; both
    // must reach the same kind of field.
    const std::vector<std::string> arguments = {"--new",
                                                "v2",
                                                "--url",
                                                "https://x/z.zip",
                                                "--exe=bin/Z.exe",
                                                "--previous-package",
                                                "v1.zip",
                                                "--method",
                                                "deflate",
                                                "--out",
                                                "o"};
    auto line = options::parse(PACK_COMMAND, arguments);
    ASSERT_TRUE(line) << options::describe(PACK_COMMAND, line.error());
    const PackOptions given = pack_options(line->given);
    EXPECT_EQ(given.new_dir, fs::path("v2"));
    EXPECT_EQ(given.url, "https://x/z.zip");
    EXPECT_EQ(given.exe, "bin/Z.exe");
    // An option that is not given stays nullopt and does not become an empty path, which pack
    // could not tell from a folder named by mistake.
    EXPECT_EQ(given.previous_dir, std::nullopt);
    EXPECT_EQ(given.previous_package, fs::path("v1.zip"));
    EXPECT_EQ(given.method, Method::Deflate);
    EXPECT_EQ(given.out_dir, fs::path("o"));

    // Only the three required options, to show the defaults. The parser takes "u" as a URL:
    // whether it names a package is judged later, by pack, and not here.
    line = options::parse(PACK_COMMAND, std::vector<std::string>{"--new", "v2", "--url", "u", "--out", "o"});
    ASSERT_TRUE(line);
    const PackOptions defaults = pack_options(line->given);
    EXPECT_EQ(defaults.exe, "Zento.exe");
    EXPECT_EQ(defaults.method, Method::Zstd);
    EXPECT_EQ(defaults.key, std::nullopt);

    using options::Mistake;
    // Each failure holds the mistake and the option's name, and for options that exclude each
    // other the second name too. The rows with --password and --pass=hunter2 show that a password
    // is not accepted on the command line, and that the failure keeps only the option's name and
    // not the value typed after it.
    const std::vector<std::pair<std::vector<std::string>, options::Failure>> bad = {
        {{"--new", "v2", "--url", "https://x/z.zip"}, {Mistake::MissingRequired, "--out", "", 0}},
        {{"--new", "v2", "--url", "https://x/z.zip", "--out", "o", "--method", "lzma"},
         {Mistake::NotAChoice, "--method", "", 0}},
        {{"--new", "v2", "--url", "https://x/z.zip", "--out", "o", "--previous", "a", "--previous-package",
          "b"},
         {Mistake::Excluded, "--previous", "--previous-package", 0}},
        {{"--new", "v2", "--new", "v3", "--url", "https://x/z.zip", "--out", "o"},
         {Mistake::GivenTwice, "--new", "", 0}},
        {{"--new", "v2", "--url", "https://x/z.zip", "--out"}, {Mistake::MissingValue, "--out", "", 0}},
        {{"--new", "v2", "--url", "https://x/z.zip", "--out", "o", "--password", "secret"},
         {Mistake::UnknownOption, "--password", "", 0}},
        {{"--new", "v2", "--url", "https://x/z.zip", "--out", "o", "--pass=hunter2"},
         {Mistake::UnknownOption, "--pass", "", 0}},
    };
    for (const auto& [arguments_given, failure] : bad) {
        const auto refused = options::parse(PACK_COMMAND, arguments_given);
        ASSERT_FALSE(refused) << testing::PrintToString(arguments_given);
        EXPECT_EQ(refused.error(), failure) << testing::PrintToString(arguments_given);
    }
}

// Starts each test from a finished signed release: v2 packed against v1, with its manifest,
// package and index in "out". Tests then change one of these or the options and run verify, or use
// the manifest as the previous one for another pack. They may overwrite the files freely, since
// SetUp makes them anew for each test.
class SignedPackTest : public PackTest {
protected:
    void SetUp() override {
        make_tree(dir_ / "v1", {"Zento.exe", "old.dll"});
        // The name in data/ has a letter of three bytes in UTF-8, so sizes and order are tested on
        // bytes rather than on characters.
        make_tree(dir_ / "v2", {"Zento.exe", "data/ảnh.png"});
        key_ = make_key(dir_, "release");
        PackOptions options = options_for("v2");
        options.key = key_.secret;
        // Comparing with v1 yields exactly one deletion, old.dll. The tests below rely on it: the
        // signed digest, the carried names and the edited manifests all come from this one name.
        options.previous_dir = dir_ / "v1";
        // A fixed maker text stands in for the tool's own version line, so that the tests can
        // compare whole outputs and the whole trusted comment exactly.
        options.maker = "zento-release 9.8.7 (abcdef0)";
        const Outcome run = pack_with(options);
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs on a release
        // that was not packed.
        ASSERT_EQ(run.code, EXIT_OK) << run.err;
        pack_out_ = run.out;
    }

    // v2 packed into out-<label> against the previous manifest, signed with key when given.
    PackOptions with_previous(const std::string& label, const fs::path& manifest,
                              const std::optional<fs::path>& key,
                              const std::vector<fs::path>& previous_keys) {
        PackOptions options = options_for("v2");
        options.out_dir = dir_ / ("out-" + label);
        options.previous_manifest = manifest;
        options.key = key;
        options.previous_keys = previous_keys;
        return options;
    }

    // Points at what SetUp made, checked with the key that signed it. Tests take this as the good
    // case and replace one member, so a refusal can be traced to that member.
    VerifyOptions verify_options() const {
        return {dir_ / "out/manifest.json", dir_ / "out/zento-2.0.zip", key_.pub};
    }

    KeyFiles key_;
    // The summary SetUp's pack printed, kept because the key id differs on each run and has to be
    // read from it.
    std::string pack_out_;
};

TEST_F(SignedPackTest, VerifiesAsTheUpdaterWould) {
    const UpdateManifest manifest = manifest_in(dir_ / "out");
    ASSERT_EQ(manifest.signature.kind, SignatureMember::Kind::Text);
    EXPECT_TRUE(manifest.signature.text.contains("zento: delete-sha256=")) << manifest.signature.text;
    const Outcome run = verify_with(verify_options());
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    // The whole output is compared, so the order of its lines is fixed too. The key id is cut from
    // pack's summary: its label with the padding is 11 characters, and the 16 after it are the id.
    // For data/ảnh.png the size is 12 bytes of "contents of " plus 14 of the name, as ả takes
    // three: 26.
    EXPECT_EQ(run.out, "signature: verified, key id " +
                           pack_out_.substr(pack_out_.find("key id:    ") + 11, 16) +
                           "\nmade by: zento-release 9.8.7 (abcdef0)\n"
                           "delete: old.dll\nwrite: .zento-installed-release (23 bytes)\n"
                           "write: Zento.exe (21 bytes)\nwrite: data/ảnh.png (26 bytes)\n"
                           "start: Zento.exe\nrelease: product:zento number:1 (as signed)\nindex: " +
                           platform::path_to_utf8(dir_ / "out" / "zento-2.0.zip.index") +
                           ", 3 entries, 0 of them in 0 chunks (as signed)\n");
    EXPECT_TRUE(pack_out_.ends_with("\nmade by:   zento-release 9.8.7 (abcdef0)\n")) << pack_out_;
}

// The tool's version line and the release's statement stand in the trusted comment before the binding, which
// runs from the first "zento: " to the end as an updater that knows nothing of either compares it.
TEST_F(SignedPackTest, TheToolsVersionAndTheStatementStandBeforeTheBinding) {
    const UpdateManifest manifest = manifest_in(dir_ / "out");
    const auto signature = minisign::parse_signature(manifest.signature.text);
    ASSERT_TRUE(signature) << minisign::to_string(signature.error());
    // The index's BLAKE2b-256 before the statement; the digest: SHA-256 of "old.dll\0", the one deletion.
    const auto index_file = read_whole_file(dir_ / "out/zento-2.0.zip.index");
    ASSERT_TRUE(index_file);
    // One comparison fixes every field and their order. The index's hash is computed from the file
    // on disk, which shows that signing the comment ties the index to the release. The digest can
    // be a constant because the deletion list is always the same single name.
    EXPECT_EQ(
        signature->trusted_comment,
        "file:zento-2.0.zip made-by:zento-release 9.8.7 (abcdef0) index:" + to_hex(block_hash(*index_file)) +
            " product:zento number:1 zento: "
            "delete-sha256=0c0366143db07439cea01f60a001e43fb893c1d2c4d6a05c6b5c6f016ceb7bea exe=Zento.exe");
}

// pack reads the tool that made the previous release from its manifest, verify from the one it checks; one
// that names none (signed by minisign, or unsigned) shows no line.
TEST_F(SignedPackTest, ThePreviousReleasesToolIsShown) {
    // This pack has no key of its own and is left unsigned, but it still needs the earlier
    // release's public key to accept that release's manifest. From it come the number, 1 + 1 = 2,
    // the name of the tool, and old.dll, which v2 still does not ship.
    PackOptions next = options_for("v2");
    next.out_dir = dir_ / "next";
    next.previous_manifest = dir_ / "out/manifest.json";
    next.previous_keys = {key_.pub};
    const Outcome run = pack_with(next);
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_TRUE(run.out.ends_with("key id:    none (unsigned)\nrelease:   product:zento number:2\n"
                                  "previous:  made by zento-release 9.8.7 (abcdef0)\n"
                                  "carried:   old.dll\n"))
        << run.out;
    const Outcome unsigned_verify =
        verify_with({dir_ / "next/manifest.json", dir_ / "next/zento-2.0.zip", {}});
    ASSERT_EQ(unsigned_verify.code, EXIT_OK) << unsigned_verify.err;
    EXPECT_FALSE(unsigned_verify.out.contains("made by")) << unsigned_verify.out;
    // Without a key the tool's name is still shown, but marked as unchecked: it is read from a
    // comment whose signature nobody has compared, and the output must not let it pass for a
    // verified one.
    const Outcome unchecked = verify_with({dir_ / "out/manifest.json", dir_ / "out/zento-2.0.zip", {}});
    EXPECT_TRUE(unchecked.out.starts_with("signature: not checked (no --key)\n"
                                          "made by: zento-release 9.8.7 (abcdef0) (unchecked)\n"))
        << unchecked.out;
}

// The deletions of a previous manifest are carried forward only when one of the keys given signed them:
// the signing key's own, or a --previous-key. Each refusal names the manifest and writes nothing.
TEST_F(SignedPackTest, APreviousManifestIsBelievedOnlySigned) {
    const fs::path previous = dir_ / "out/manifest.json";
    const std::string original = test::read_file(previous);
    const KeyFiles other = make_key(dir_, "other");
    // Changes one letter of the deletion in the JSON and leaves the signature text as it was, so
    // the names no longer match the signed digest.
    test::write_file(dir_ / "renamed.json", test::replaced(original, "\"old.dll\"", "\"olc.dll\""));
    // This edit falls inside the signature's trusted comment, so the signature over that comment
    // fails; the deletions themselves are untouched.
    test::write_file(dir_ / "comment.json", test::replaced(original, "9.8.7", "9.8.8"));
    // Renaming the member makes the manifest one without a signature, while the rest of it stays
    // readable.
    test::write_file(dir_ / "unsigned.json", test::replaced(original, "\"signature\"", "\"signed\""));
    test::write_file(dir_ / "not-a-key.pub", "not a key");
    // Signed by the right key over a comment that names no deletions. Such a signature is valid
    // yet says nothing about the list, so the list must not be carried forward.
    write_signed_manifest(dir_ / "unbound.json", key_, R"(["old.dll"])", {}, false);
    // The id of the key that did sign. The refusals for a wrong key must name this one and not the
    // key that was offered.
    const minisign::KeyId signer = minisign::parse_public_key(test::read_file(key_.pub)).value().id;
    struct Case {
        std::string label;
        fs::path manifest;
        std::optional<fs::path> key;
        std::vector<fs::path> previous_keys;
        PreviousManifestFailure expected;
        std::string words;
    };
    const auto refused = [](SignatureFailureKind kind) { return SignatureFailure{.kind = kind}; };
    // The rows first spoil the manifest under a good key, then offer a wrong key for a good
    // manifest, and at the end give no key or one that cannot be used. Key and previous_keys are
    // both filled across the rows because either may supply the key that is checked.
    const std::vector<Case> cases = {
        {"deletion_changed",
         dir_ / "renamed.json",
         key_.secret,
         {},
         {.kind = PreviousManifestError::Signature,
          .signature = refused(SignatureFailureKind::InstructionsMismatch)},
         "renamed.json: its signature is refused: Chữ ký bản cập nhật không hợp lệ: "
         "the manifest's instructions differ from the signed ones"},
        {"comment_changed",
         dir_ / "comment.json",
         key_.secret,
         {},
         {.kind = PreviousManifestError::Signature,
          .signature = refused(SignatureFailureKind::CommentMismatch)},
         "comment.json: its signature is refused"},
        {"another_key",
         previous,
         other.secret,
         {},
         {.kind = PreviousManifestError::Signature,
          .signature = {.kind = SignatureFailureKind::UntrustedKey, .key_id = signer}},
         "manifest.json: its signature is refused"},
        {"another_previous_key",
         previous,
         {},
         {other.pub},
         {.kind = PreviousManifestError::Signature,
          .signature = {.kind = SignatureFailureKind::UntrustedKey, .key_id = signer}},
         "is not trusted by this updater"},
        {"unsigned",
         dir_ / "unsigned.json",
         key_.secret,
         {},
         {.kind = PreviousManifestError::Signature, .signature = refused(SignatureFailureKind::Unsigned)},
         "unsigned.json: its signature is refused"},
        {"unbound",
         dir_ / "unbound.json",
         {},
         {key_.pub},
         {.kind = PreviousManifestError::Unbound},
         "unbound.json: its signature does not bind its deletions"},
        {"no_key",
         previous,
         {},
         {},
         {.kind = PreviousManifestError::NoKey},
         "manifest.json: no key to check its signature with: give --key or --previous-key"},
        {"key_unreadable",
         previous,
         {},
         {dir_ / "none.pub"},
         {.kind = PreviousManifestError::KeyUnreadable, .path = dir_ / "none.pub"},
         "manifest.json: --previous-key " + platform::path_to_utf8(dir_ / "none.pub") + ": cannot read it"},
        {"key_invalid",
         previous,
         {},
         {dir_ / "not-a-key.pub"},
         {.kind = PreviousManifestError::KeyInvalid,
          .path = dir_ / "not-a-key.pub",
          .key = minisign::parse_public_key("not a key").error()},
         "not-a-key.pub: "},
    };
    for (const Case& c : cases) {
        const PackOptions options = with_previous(c.label, c.manifest, c.key, c.previous_keys);
        Findings findings;
        const auto packed = pack_release(options, findings);
        ASSERT_FALSE(packed) << c.label;
        EXPECT_EQ(packed.error().kind, PackError::PreviousManifest)
            << c.label << ": " << describe(packed.error());
        EXPECT_EQ(packed.error().path, c.manifest) << c.label;
        // The manifest's path is the same as the case's in all rows, so it is filled in here
        // instead of being repeated in the table. The cause is then compared as a whole, including
        // the members a row leaves at their defaults.
        PreviousManifestFailure expected = c.expected;
        expected.manifest = c.manifest;
        EXPECT_TRUE(packed.error().cause == PackCause(expected))
            << c.label << ": " << describe(packed.error());
        EXPECT_TRUE(describe(packed.error()).contains(c.words))
            << c.label << ": " << describe(packed.error());
        EXPECT_FALSE(fs::exists(options.out_dir)) << c.label;
    }
}

// Signed by the key that signs the new release, or by a key named with --previous-key among others: the
// carried names are listed in the summary, in the order the previous manifest lists them.
TEST_F(SignedPackTest, TheCarriedDeletionsAreListed) {
    const KeyFiles old_key = make_key(dir_, "old");
    // The names are not in alphabetical order, so a sorted list would show up in the output.
    // Zento.exe is in v2 and must be dropped; being last in the list, it would also come last in
    // the summary if it were carried, and the ends_with check would fail.
    write_signed_manifest(dir_ / "old.json", old_key, R"(["b.dll", "a.dll", "Zento.exe"])",
                          std::vector<std::string>{"b.dll", "a.dll", "Zento.exe"});
    const KeyFiles other = make_key(dir_, "other");
    struct Case {
        std::string label;
        fs::path manifest;
        std::optional<fs::path> key;
        std::vector<fs::path> previous_keys;
        std::string carried;
    };
    // The first case gives no previous key: the secret key that signs the new release also vouches
    // for the old manifest. In the second, other.pub did not sign the manifest and old_key.pub
    // did, so one match among the keys has to be enough.
    const std::vector<Case> cases = {
        {"own_key", dir_ / "out/manifest.json", key_.secret, {}, "carried:   old.dll\n"},
        {"previous_key",
         dir_ / "old.json",
         key_.secret,
         {other.pub, old_key.pub},
         "carried:   b.dll\ncarried:   a.dll\n"},
    };
    for (const Case& c : cases) {
        const PackOptions options = with_previous(c.label, c.manifest, c.key, c.previous_keys);
        const Outcome run = pack_with(options);
        ASSERT_EQ(run.code, EXIT_OK) << c.label << ": " << run.err;
        EXPECT_TRUE(run.out.ends_with(c.carried)) << c.label << ": " << run.out;
        EXPECT_FALSE(manifest_in(options.out_dir).files_to_delete.empty()) << c.label;
    }
}

// The number comes after the previous manifest's unless given, and is refused when it is not above it.
TEST_F(SignedPackTest, TheNumberFollowsThePreviousManifest) {
    PackOptions third = options_for("v2");
    third.out_dir = dir_ / "third";
    third.key = key_.secret;
    // Given by hand with no previous manifest, so the count can begin at 3 rather than 1.
    third.number = "3";
    ASSERT_EQ(pack_with(third).code, EXIT_OK);
    PackOptions fourth = options_for("v2");
    fourth.out_dir = dir_ / "fourth";
    fourth.key = key_.secret;
    // No previous key is needed, as both releases are signed with the same one. The manifest
    // carries number 3, and with none given here the new release gets 3 + 1 = 4.
    fourth.previous_manifest = dir_ / "third/manifest.json";
    const Outcome run = pack_with(fourth);
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_TRUE(run.out.contains("release:   product:zento number:4\n")) << run.out;
    EXPECT_EQ(test::tree_snapshot(dir_ / "fourth").size(), 3u) << "no partial file left";

    fourth.out_dir = dir_ / "again";
    // The previous manifest stays set from the run before. The number now equals its number, and
    // equal is refused as well as lower: the order of releases has to be strict.
    fourth.number = "3";
    const Outcome again = pack_with(fourth);
    EXPECT_EQ(again.code, EXIT_FAILED);
    EXPECT_EQ(again.err, "zento-release pack: release number 3 is not above 3, the number of "
                         "--previous-manifest\n");
    EXPECT_FALSE(fs::exists(dir_ / "again"));
}

TEST_F(SignedPackTest, VerifyRefusesAChangedByte) {
    // One bit is flipped and the size stays the same. The expected words are those of the
    // signature check and not of the archive reader, so the package is judged by its signature
    // first.
    auto package = *read_whole_file(dir_ / "out/zento-2.0.zip");
    package[40] ^= 1;
    test::write_file(dir_ / "out/zento-2.0.zip", std::string(package.begin(), package.end()));
    const Outcome run = verify_with(verify_options());
    EXPECT_EQ(run.code, EXIT_FAILED);
    EXPECT_TRUE(
        run.err.contains("Chữ ký bản cập nhật không hợp lệ: the package does not match its signature"))
        << run.err;
}

TEST_F(SignedPackTest, VerifyRefusesAnotherKey) {
    VerifyOptions options = verify_options();
    // A sound key pair that signed nothing here. The refusal comes from the key's id, without a
    // byte of the release being wrong.
    options.key = make_key(dir_, "other").pub;
    const Outcome run = verify_with(options);
    EXPECT_EQ(run.code, EXIT_FAILED);
    EXPECT_TRUE(run.err.contains("is not trusted by this updater")) << run.err;
}

// The signature binds what the manifest tells the updater to do: another list of deletions or another
// executable fails, though the package is the signed one.
TEST_F(SignedPackTest, VerifyRefusesChangedInstructions) {
    const std::string original = test::read_file(dir_ / "out/manifest.json");
    // Each edit starts again from the original text, so only one instruction differs at a time.
    // The first would have the updater delete the executable itself, the second would have it
    // start another program.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"old.dll\"", "\"Zento.exe\""},
                                   {"\"exe_filename\": \"Zento.exe\"", "\"exe_filename\": \"evil.exe\""}}) {
        test::write_file(dir_ / "out/manifest.json", test::replaced(original, from, to));
        const Outcome run = verify_with(verify_options());
        EXPECT_EQ(run.code, EXIT_FAILED) << to;
        EXPECT_TRUE(run.err.contains("the manifest's instructions differ from the signed ones")) << run.err;
    }
}

// verify stops at the first thing the updater would refuse, with the updater's own failure where it has
// one.
TEST_F(SignedPackTest, VerifyStopsAtTheFirstRefusalWithItsValues) {
    test::write_file(dir_ / "not-a-zip.zip", "not a zip");
    const KeyFiles other = make_key(dir_, "other");
    const minisign::KeyId signer = minisign::parse_public_key(test::read_file(key_.pub)).value().id;
    struct Case {
        std::string label;
        VerifyOptions options;
        VerifyError kind;
        fs::path path;
        PackageCheckFailure check;
        PackageZipFailure zip;
    };
    // Each case replaces one member of these good options, so the first thing that can go wrong is
    // the one under test.
    const VerifyOptions good = verify_options();
    // An unreadable manifest is reported through the check the updater shares, so its path is in
    // that failure and the outer path stays empty; for the package and the key it is the other way
    // round. The not_a_zip case gives no key, because with one the signature would be refused
    // before the archive is opened.
    const std::vector<Case> cases = {
        {"manifest",
         {dir_ / "none.json", good.package, good.key},
         VerifyError::Manifest,
         {},
         {PackageCheckError::ManifestUnreadable, dir_ / "none.json"},
         {}},
        {"package",
         {good.manifest, dir_ / "none.zip", good.key},
         VerifyError::PackageUnreadable,
         dir_ / "none.zip",
         {},
         {}},
        {"key",
         {good.manifest, good.package, dir_ / "none.pub"},
         VerifyError::KeyUnreadable,
         dir_ / "none.pub",
         {},
         {}},
        {"other_key",
         {good.manifest, good.package, other.pub},
         VerifyError::Signature,
         {},
         {.kind = PackageCheckError::Signature,
          .signature = {.kind = SignatureFailureKind::UntrustedKey, .key_id = signer}},
         {}},
        {"not_a_zip",
         {good.manifest, dir_ / "not-a-zip.zip", std::nullopt},
         VerifyError::Package,
         {},
         {},
         {ZipStage::Archive, zip::ErrorKind::NoEndRecord}},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        const auto verified = verify_release(c.options, out, err);
        ASSERT_FALSE(verified) << c.label;
        EXPECT_EQ(verified.error().kind, c.kind) << c.label << ": " << describe(verified.error());
        EXPECT_EQ(verified.error().path, c.path) << c.label;
        EXPECT_EQ(verified.error().check, c.check) << c.label << ": " << describe(verified.error());
        EXPECT_EQ(verified.error().zip, c.zip) << c.label;
    }
}

// verify reads the index the manifest links from beside the package (or --index), checks its hash against
// the signature with a key, and every entry against the package with or without one.
TEST_F(SignedPackTest, VerifyChecksTheIndexAgainstTheSignatureAndThePackage) {
    const fs::path index_file = dir_ / "out" / "zento-2.0.zip.index";
    const auto original = read_whole_file(index_file);
    ASSERT_TRUE(original);
    const auto parsed = index::parse_index(*original);
    ASSERT_TRUE(parsed);
    // The cases below change entries by position, so the positions are pinned first: the statement
    // file at 0, the executable at 1 and the image at 2.
    ASSERT_EQ(parsed->entries.size(), 3u);
    ASSERT_EQ(parsed->entries[1].name, "Zento.exe");
    ASSERT_EQ(parsed->entries[2].name, "data/ảnh.png");
    struct Case {
        std::string label;
        // Edits the parsed index, which is then written out as a well-formed file. The refusal so
        // comes from comparing values and not from reading the text.
        std::function<void(index::ReleaseIndex&)> change;
        bool with_key;
        VerifyError kind;
        IndexCheckFailure check;
    };
    // The first two rows make the same change. With the key, the index's hash no longer matches
    // the signed one and the check ends there; without it, the entry's content is hashed and found
    // to differ. In the last two rows count is what the package has and expected is what the index
    // claims: 3 entries against 2, and the true size against one byte more.
    const std::vector<Case> cases = {
        {"a hash changed, with the key",
         [](index::ReleaseIndex& i) { i.entries[2].hash[0] ^= 1; },
         true,
         VerifyError::IndexHash,
         {}},
        {"a hash changed",
         [](index::ReleaseIndex& i) { i.entries[2].hash[0] ^= 1; },
         false,
         VerifyError::Index,
         {.kind = IndexCheckError::Content, .name = "data/ảnh.png"}},
        {"an offset moved",
         [](index::ReleaseIndex& i) { i.entries[2].offset -= 1; },
         false,
         VerifyError::Index,
         {.kind = IndexCheckError::EntryDiffers, .name = "data/ảnh.png", .member = "offset"}},
        {"a mode changed",
         [](index::ReleaseIndex& i) { i.entries[1].mode = 0100600; },
         false,
         VerifyError::Index,
         {.kind = IndexCheckError::EntryDiffers, .name = "Zento.exe", .member = "mode"}},
        {"an entry left out",
         [](index::ReleaseIndex& i) { i.entries.pop_back(); },
         false,
         VerifyError::Index,
         {.kind = IndexCheckError::EntryCount, .count = 3, .expected = 2}},
        {"another package size",
         [](index::ReleaseIndex& i) { i.package_size += 1; },
         false,
         VerifyError::Index,
         {.kind = IndexCheckError::PackageSize,
          .count = parsed->package_size,
          .expected = parsed->package_size + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case, so that the changes do not add up.
        index::ReleaseIndex changed = *parsed;
        c.change(changed);
        test::write_file(index_file, index::index_text(changed));
        VerifyOptions options = verify_options();
        if (!c.with_key) {
            options.key.reset();
        }
        std::ostringstream out;
        std::ostringstream err;
        const auto verified = verify_release(options, out, err);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().kind, c.kind) << describe(verified.error());
        EXPECT_EQ(verified.error().path, index_file);
        EXPECT_EQ(verified.error().index_check, c.check) << describe(verified.error());
    }
    // This text is valid JSON but lacks the members an index needs. Verification runs with the key
    // here, and the answer is still the parse error and not IndexHash: the index is parsed before
    // its hash is compared.
    test::write_file(index_file, "{\"zento-index\":1}");
    const Outcome refused = verify_with(verify_options());
    EXPECT_EQ(refused.code, EXIT_FAILED);
    EXPECT_EQ(refused.err, "zento-release verify: the index " + platform::path_to_utf8(index_file) +
                               ": package: missing or not of its type\n");

    // Given elsewhere by --index; and not beside the package, said and left unchecked.
    fs::rename(index_file, dir_ / "elsewhere.index");
    // The file just moved holds the broken text from the step above, so the original bytes are
    // written over it before it is given with the option.
    test::write_file(dir_ / "elsewhere.index", std::string(original->begin(), original->end()));
    VerifyOptions given = verify_options();
    given.index = dir_ / "elsewhere.index";
    const Outcome elsewhere = verify_with(given);
    EXPECT_EQ(elsewhere.code, EXIT_OK) << elsewhere.err;
    EXPECT_TRUE(elsewhere.out.ends_with(", 3 entries, 0 of them in 0 chunks (as signed)\n")) << elsewhere.out;
    // With no index beside the package and none named, the release still verifies: a warning goes
    // to the error stream, the output has no index line, and the exit code is that of success.
    const Outcome missing = verify_with(verify_options());
    EXPECT_EQ(missing.code, EXIT_OK) << missing.err;
    EXPECT_FALSE(missing.out.contains("index:")) << missing.out;
    EXPECT_TRUE(missing.err.contains("warning: the manifest links the index "
                                     "https://updates.example/files/zento-2.0.zip.index, which is not beside "
                                     "the package: not checked\n"))
        << missing.err;
}

// Of two entries that fail, the first in the package's order is named, on any number of threads.
TEST_F(SignedPackTest, TheIndexCheckNamesTheFirstFailingEntryWhateverTheThreads) {
    const auto package = read_whole_file(dir_ / "out/zento-2.0.zip");
    const auto text = read_whole_file(dir_ / "out/zento-2.0.zip.index");
    ASSERT_TRUE(package && text);
    auto changed = index::parse_index(*text);
    ASSERT_TRUE(changed);
    // The untouched index must pass first, so that the failures below can only come from the two
    // hashes changed after this line.
    ASSERT_TRUE(check_index(*changed, *package));
    changed->entries[1].hash[5] ^= 1;
    changed->entries[2].hash[5] ^= 1;
    // Eight threads are more than the three entries. When the threads run side by side the later
    // entry may be found wrong first, and the answer must be Zento.exe all the same.
    for (const unsigned threads : {1u, 2u, 8u}) {
        const auto checked = check_index(*changed, *package, nullptr, threads);
        ASSERT_FALSE(checked) << threads;
        EXPECT_EQ(checked.error(), (IndexCheckFailure{.kind = IndexCheckError::Content, .name = "Zento.exe"}))
            << threads;
    }
}

// verify takes the patches file the index names from beside it: each patch one frame of its file's size,
// and with the previous release applied to its file and compared with the index's hash.
TEST_F(PackTest, VerifyChecksThePatchesAndAppliesThemToThePreviousRelease) {
    std::string library = test::noise(600'000, 1);
    make_tree(dir_ / "v1", {"Zento.exe"});
    test::write_file(dir_ / "v1/app.dll", library);
    // Changes one byte in every 2000, from offset 17 on: 300 bytes of 600,000, with the size
    // unchanged. The two versions are so alike that pack makes a patch between them; Zento.exe is
    // the same in both releases and gets none, which is why the output counts one.
    for (std::size_t at = 17; at < library.size(); at += 2000) {
        library[at] = static_cast<char>(library[at] ^ 0x21);
    }
    make_tree(dir_ / "v2", {"Zento.exe"});
    test::write_file(dir_ / "v2/app.dll", library);
    PackOptions options = options_for("v2");
    options.previous_dir = dir_ / "v1";
    const Outcome packed = pack_with(options);
    ASSERT_EQ(packed.code, EXIT_OK) << packed.err;
    const fs::path patches = dir_ / "out" / "zento-2.0.zip.patches";
    ASSERT_TRUE(fs::is_regular_file(patches));
    const std::string shown_patches = platform::path_to_utf8(patches);

    // No key is given, so the patches are checked for their form and their result alone. Without a
    // previous release a patch cannot be applied, and the output says which options would do it.
    VerifyOptions verify{dir_ / "out/manifest.json", dir_ / "out/zento-2.0.zip", std::nullopt};
    const Outcome shape = verify_with(verify);
    ASSERT_EQ(shape.code, EXIT_OK) << shape.err;
    EXPECT_TRUE(shape.out.ends_with(
        "\npatches: " + shown_patches +
        ", 1 patches, each one frame of its file's size (--previous or --previous-package applies them)\n"))
        << shape.out;
    struct Case {
        std::string label;
        fs::path previous;
        std::string applied;
    };
    // With v2 given as the previous release, its app.dll is not the file the patch was made from.
    // The patch is then passed over and the run succeeds with 0 applied, so the count is the only
    // sign that nothing was tried.
    for (const Case& c : {Case{"the release it was made from", dir_ / "v1", "1"},
                          Case{"another release", dir_ / "v2", "0"}}) {
        verify.previous_dir = c.previous;
        const Outcome run = verify_with(verify);
        EXPECT_EQ(run.code, EXIT_OK) << c.label << ": " << run.err;
        EXPECT_TRUE(run.out.ends_with(", 1 patches, " + c.applied +
                                      " of them applied to the previous release and checked\n"))
            << c.label << ": " << run.out;
    }

    // A byte of the patch's data changed: it no longer applies; the file cut short: not the index's size.
    const auto original = *read_whole_file(patches);
    std::string changed(original.begin(), original.end());
    // Flipping a bit in the middle keeps the file's size, so the size check passes and the fault
    // is found when the patch is applied.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x40);
    test::write_file(patches, changed);
    // The loop above left v2 here. It has to be v1 again, since with v2 no patch would be applied
    // and the changed byte would not come to light.
    verify.previous_dir = dir_ / "v1";
    std::ostringstream out;
    std::ostringstream err;
    auto refused = verify_release(verify, out, err);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, VerifyError::Patches) << describe(refused.error());
    EXPECT_EQ(refused.error().patches.kind, PatchesCheckError::Apply) << describe(refused.error());
    EXPECT_EQ(refused.error().patches.name, "app.dll");
    // Cut from the original bytes and not from the changed ones, so that the missing last byte is
    // the only fault. The message gives both sizes.
    test::write_file(patches, std::string(original.begin(), original.end() - 1));
    const Outcome cut = verify_with(verify);
    EXPECT_EQ(cut.code, EXIT_FAILED);
    EXPECT_EQ(cut.err, "zento-release verify: the patches file " + shown_patches + ": it holds " +
                           std::to_string(original.size() - 1) + " bytes, the index says " +
                           std::to_string(original.size()) + "\n");

    fs::remove(patches);
    // As with the index, a patches file that is not there is a warning and not a failure, even
    // though a previous release was given to apply it to.
    const Outcome missing = verify_with(verify);
    EXPECT_EQ(missing.code, EXIT_OK) << missing.err;
    EXPECT_EQ(missing.err, "warning: the index names the patches file zento-2.0.zip.patches, which is not "
                           "beside it: not checked\n");
}

TEST_F(PackTest, WrongPasswordFailsBeforePacking) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    auto key = minisign::SecretKey::generate();
    ASSERT_TRUE(key);
    // This key file is encrypted, unlike those of make_key, so loading it depends on the password
    // read from the file.
    test::write_file(dir_ / "locked.key", minisign::secret_key_file_text(*key, "right password")->view());
    test::write_file(dir_ / "password.txt", "wrong password\n");
    PackOptions options = options_for("v2");
    options.key = dir_ / "locked.key";
    options.password.file = platform::path_to_utf8(dir_ / "password.txt");
    const Outcome run = pack_with(options);
    EXPECT_EQ(run.code, EXIT_FAILED);
    EXPECT_TRUE(run.err.contains("wrong password")) << run.err;
    // The key is unlocked before anything is written, so a mistyped password leaves no half-made
    // release.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(PackTest, VerifyRefusesANameTheWindowsUpdaterSkips) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    ASSERT_EQ(pack_with(options_for("v2")).code, EXIT_OK);
    auto package = *read_whole_file(dir_ / "out/zento-2.0.zip");
    // "Zento.exe" becomes "Zento.ex." in the local header and the central record alike.
    std::string text(package.begin(), package.end());
    // Offset 8 is the last letter of the nine-character name. The length stays the same, so the
    // lengths and offsets stored in the archive still hold and only the name is at fault. The
    // search starts again at the same position, where the text no longer matches, and so moves on
    // to the next copy.
    for (std::size_t at = 0; (at = text.find("Zento.exe", at)) != std::string::npos;) {
        text[at + 8] = '.';
    }
    test::write_file(dir_ / "out/zento-2.0.zip", text);
    const Outcome run = verify_with({dir_ / "out/manifest.json", dir_ / "out/zento-2.0.zip", std::nullopt});
    EXPECT_EQ(run.code, EXIT_FAILED);
    EXPECT_TRUE(run.err.contains("entry Zento.ex.: the Windows updater skips this name")) << run.err;
}

// verify refuses what pack refuses in a package made by hand, each refusal named, before any entry is
// read.
TEST_F(PackTest, VerifyRefusesTheNamesPackRefuses) {
    // Packs a good release for the sake of its manifest; the package beside it is then replaced in
    // each case. No key is given, so the replaced bytes do not fail on a signature before the
    // names are looked at.
    make_tree(dir_ / "v2", {"Zento.exe"});
    ASSERT_EQ(pack_with(options_for("v2")).code, EXIT_OK);
    const VerifyOptions options{dir_ / "out/manifest.json", dir_ / "out/zento-2.0.zip", std::nullopt};
    struct Case {
        std::vector<std::string> names;
        std::string refused;
    };
    // Each row must give exactly one refusal, as the last line of the error text counts them; the
    // two names that differ in case count as one together. The tab is shown as U+FFFD, so a
    // control character from a package does not reach the terminal.
    const std::vector<Case> cases = {
        {{"a<b.txt"},
         "refused: a<b.txt: holds a control character or one of \\ < > \" | ? *, which Windows cannot "
         "write "
         "in a "
         "name\n"},
        {{"q?.txt"},
         "refused: q?.txt: holds a control character or one of \\ < > \" | ? *, which Windows cannot "
         "write "
         "in a "
         "name\n"},
        {{"tab\there.txt"},
         "refused: tab\uFFFDhere.txt: holds a control character or one of \\ < > \" | ? *, which Windows "
         "cannot write in a name\n"},
        {{"pipe|x"},
         "refused: pipe|x: holds a control character or one of \\ < > \" | ? *, which Windows cannot "
         "write "
         "in a "
         "name\n"},
        {{"A.DLL", "a.dll"}, "refused: A.DLL, a.dll: one path under Windows' case rules"},
        {{"ZENTO_~1.EXE"},
         "refused: ZENTO_~1.EXE: has the form of a Windows short name (~ and digits before the "
         "extension), "
         "which Windows may take for another file\n"},
    };
    for (const Case& c : cases) {
        // The executable is always included, since its absence might be reported as well and spoil
        // the count. The archive is built by hand because pack would refuse these names.
        std::vector<test::StoredEntry> entries = {{"Zento.exe", "contents of Zento.exe"}};
        for (const std::string& name : c.names) {
            entries.push_back({name, "by hand"});
        }
        const auto zip = test::stored_zip(entries);
        test::write_file(options.package, std::string(zip.begin(), zip.end()));
        const Outcome run = verify_with(options);
        EXPECT_EQ(run.code, EXIT_FAILED) << c.refused;
        EXPECT_TRUE(run.err.starts_with(c.refused)) << run.err;
        EXPECT_TRUE(run.err.ends_with("zento-release verify: 1 refusals of the names the package holds\n"))
            << run.err;
        // No line about writing may appear: the names are judged as a whole before the entries are
        // listed.
        EXPECT_FALSE(run.out.contains("write:")) << run.out;
    }
}

// pack refuses a short name's form in the release folder too.
TEST_F(PackTest, PackRefusesAShortNamesForm) {
    make_tree(dir_ / "v2", {"Zento.exe", "ZENTO_~1.EXE"});
    const Outcome run = pack_with(options_for("v2"));
    EXPECT_EQ(run.code, EXIT_FAILED);
    EXPECT_TRUE(run.err.starts_with("refused: ZENTO_~1.EXE: has the form of a Windows short name"))
        << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// An empty file maps to no bytes, which the updater's reader refuses as it refuses any non-archive.
TEST_F(PackTest, VerifyRefusesWhatIsNoArchive) {
    make_tree(dir_ / "v2", {"Zento.exe"});
    ASSERT_EQ(pack_with(options_for("v2")).code, EXIT_OK);
    // Both contents lack the record that ends a Zip archive, so the empty file and the short text
    // get the same words. Without a key the package goes straight to the archive reader, whose
    // message is the one expected.
    for (const std::string contents : {"", "not a zip"}) {
        test::write_file(dir_ / "out/zento-2.0.zip", contents);
        const Outcome run =
            verify_with({dir_ / "out/manifest.json", dir_ / "out/zento-2.0.zip", std::nullopt});
        EXPECT_EQ(run.code, EXIT_FAILED);
        EXPECT_TRUE(run.err.contains("Zip lỗi: invalid Zip archive: Could not find EOCD")) << run.err;
    }
}

} // namespace
} // namespace zento::release
