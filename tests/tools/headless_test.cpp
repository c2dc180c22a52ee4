#include "common/child_process.h"
#include "common/shell.h"
#include "common/temp_dir.h"
#include "common/test_bytes.h"
#include "common/test_servers.h"
#include "update/zip_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zento {
namespace {

using namespace std::chrono_literals;

const std::string USAGE = "usage: zento-headless --manifest-url URL [--ca-file PEM]... [--install-dir DIR]";

struct HeadlessRun {
    // Stays -1 until a run's own status is filled in, a value no exit status read from the shell
    // has.
    int exit_code = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Runs the headless runner (or a copy of it) with args in working_dir (else a scratch directory) and collects
// what it printed.
HeadlessRun run_headless(const std::vector<std::string>& args, const std::string& runner = HEADLESS_PATH,
                         const std::optional<std::filesystem::path>& working_dir = std::nullopt) {
    const test::TempDir scratch;
    std::string command = "cd " + test::shell_quoted(working_dir.value_or(scratch.path()).string()) + " && " +
                          test::shell_quoted(runner);
    for (const std::string& arg : args) {
        command += " " + test::shell_quoted(arg);
    }
    const auto output = [&](const char* name) { return test::shell_quoted((scratch / name).string()); };
    command += " >" + output("out") + " 2>" + output("err") + "; echo $? >" + output("code");
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("cannot run " + command);
    }
    return HeadlessRun{std::stoi(test::read_file(scratch / "code")),
                       test::split_lines(test::read_file(scratch / "out")),
                       test::split_lines(test::read_file(scratch / "err"))};
}

TEST(Headless, BadArgumentsExitWith2AndTheUsageLine) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--manifest-url URL is required"},
        {{"--manifest-url"}, "missing value for --manifest-url"},
        {{"--manifest-url="}, "missing value for --manifest-url"},
        {{"--install-dir", "/tmp"}, "--manifest-url URL is required"},
        {{"--manifest-url", "https://127.0.0.1/", "--colour", "red"}, "unknown option --colour"},
        {{"--manifest-url", "https://127.0.0.1/", "--manifest-url", "https://127.0.0.2/"},
         "--manifest-url given twice"},
        {{"--manifest-url", "https://127.0.0.1/", "/tmp"}, "argument 3 is not an option"},
        {{"--ca-file", "/nonexistent/ca.pem", "--manifest-url", "https://127.0.0.1/"},
         "cannot read /nonexistent/ca.pem"},
    };
    for (const auto& [args, mistake] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const HeadlessRun run = run_headless(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.out.empty());
        ASSERT_EQ(run.err.size(), 2u);
        EXPECT_EQ(run.err.front(), "zento-headless: " + mistake);
        EXPECT_EQ(run.err.back(), USAGE);
    }
}

TEST(Headless, NamesAnUnknownOptionAsItWasGivenUpToItsValue) {
    for (const auto& args :
         {std::vector<std::string>{"--manifest-url", "https://127.0.0.1/", "--thư-mục", "Cập nhật"},
          {"--manifest-url", "https://127.0.0.1/", "--thư-mục=Cập nhật"}}) {
        const HeadlessRun run = run_headless(args);
        EXPECT_EQ(run.exit_code, 2);
        ASSERT_EQ(run.err.size(), 2u);
        EXPECT_EQ(run.err.front(), "zento-headless: unknown option --thư-mục");
    }
}

TEST(Headless, PrintsEachStatusOnALineThenTheFailureAndExits1) {
    const test::TestCa ca;
    const test::ScriptedServer server(ca); // answers 404: the run fails in its first step
    const test::TempDir files;
    test::write_file(files / "ca.pem", ca.root_pem());

    const HeadlessRun run =
        run_headless({"--manifest-url", server.url("/versions/latest/id/12"), "--ca-file",
                      (files / "ca.pem").string(), "--install-dir", files.path().string()});

    EXPECT_EQ(run.exit_code, 1);
    // A failed update is reported on standard output; standard error stays empty, unlike with bad
    // arguments.
    EXPECT_TRUE(run.err.empty());
    ASSERT_EQ(run.out.size(), 2u);
    // Fields are separated by tabs: kind, percent with one decimal, text. 4.0 is
    // percent::CHECKING_VERSION.
    EXPECT_EQ(run.out.front(), "progress\t4.0\tĐang kiểm tra phiên bản mới...");
    EXPECT_TRUE(run.out.back().starts_with("failed\t")) << run.out.back();
}

// --ca-file may be given again: the roots of every file are trusted, so that a server certified by the
// second file is reached (its request arrives), and not without that file.
TEST(Headless, TrustsTheRootsOfEveryCaFile) {
    const test::TestCa other;
    const test::TestCa ca;
    const test::ScriptedServer server(ca);
    const test::TempDir files;
    test::write_file(files / "other.pem", other.root_pem());
    test::write_file(files / "ca.pem", ca.root_pem());
    const std::vector<std::string> base = {"--manifest-url", server.url("/versions/latest/id/12"),
                                           "--install-dir",  files.path().string(),
                                           "--ca-file",      (files / "other.pem").string()};

    EXPECT_EQ(run_headless(base).exit_code, 1);
    EXPECT_TRUE(server.requests().empty()) << "reached without the server's CA";
    std::vector<std::string> both = base;
    both.insert(both.end(), {"--ca-file", (files / "ca.pem").string()});
    EXPECT_EQ(run_headless(both).exit_code, 1); // the server answers 404
    EXPECT_EQ(server.requests().size(), 1u);
}

namespace fs = std::filesystem;

constexpr std::string_view UPDATER = "zento_updater";

// Names go into the JSON unescaped, so they must hold no quotes or backslashes. Two names a and b
// give "a", "b" between the brackets, and no names give an empty list.
std::string manifest(const std::string& package_url, const std::vector<std::string>& files_to_delete) {
    std::string list;
    for (const std::string& name : files_to_delete) {
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    }
    return R"({"success": true, "version": {"exe_link": ")" + package_url +
           R"(", "exe_filename": "Zento.exe", "files_to_delete": [)" + list + "]}}";
}

// Looks at one level only. The set makes the comparison independent of the order in which the
// directory is read, which is unspecified.
std::set<std::string> file_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A copy of the headless runner as install/zento_updater, run from there (so that the install folder is its
// own directory) against nginx serving a package and a manifest.
class RunningUpdater : public ::testing::Test {
protected:
    RunningUpdater() {
        lay_out_install();
        test::write_file(files / "ca.pem", ca.root_pem());
    }

    // The install folder afresh, holding the runner alone.
    void lay_out_install() {
        fs::remove_all(install);
        fs::create_directories(install);
        fs::copy_file(HEADLESS_PATH, install / UPDATER);
    }

    // The package and the manifest that names it, served for the next run.
    void publish(const std::vector<test::ZipEntry>& entries,
                 const std::vector<std::string>& files_to_delete) {
        const auto package = test::make_zip(files.path(), entries);
        test::write_file(root / "packages" / "p.zip", std::string(package.begin(), package.end()));
        test::write_file(root / "versions" / "latest" / "id" / "12",
                         manifest(server.url("/packages/p.zip"), files_to_delete));
    }

    // install_dir: the value of --install-dir, given in tree as the working directory.
    std::vector<std::string> arguments(const std::optional<std::string>& install_dir = std::nullopt) const {
        std::vector<std::string> args = {"--manifest-url", server.url("/versions/latest/id/12"), "--ca-file",
                                         (files / "ca.pem").string()};
        if (install_dir) {
            args.insert(args.end(), {"--install-dir", *install_dir});
        }
        return args;
    }

    // The run's output lines, the Zento.exe it started having recorded its start.
    HeadlessRun update(const std::vector<test::ZipEntry>& entries,
                       const std::vector<std::string>& files_to_delete,
                       const std::optional<std::string>& install_dir = std::nullopt) {
        publish(entries, files_to_delete);
        HeadlessRun run = run_headless(arguments(install_dir), (install / UPDATER).string(), tree.path());
        for (int i = 0; i < 100 && !fs::exists(install / "started.txt"); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        return run;
    }

    test::ZipEntry app() const {
        const auto program = test::read_bytes(test::stand_in_app());
        // Octal 0100755 is a regular file with rwxr-xr-x, so that the unpacked program can be
        // started.
        return {"Zento.exe", std::string(program.begin(), program.end()), false, 0100755};
    }

    // The runner with bytes after its end, which a loader ignores: another file that still runs.
    std::string new_updater() const { return test::read_file(HEADLESS_PATH) + "\nversion 2.0\n"; }

    // Declaration order matters: install and root are derived from tree, and server takes ca and
    // root. Destruction runs in reverse, so the server goes before the folder it serves.
    test::TestCa ca;
    test::TempDir files;
    test::TempDir tree;
    fs::path install = tree / "install";
    fs::path root = tree / "site";
    test::NginxServer server{ca, root};
};

TEST_F(RunningUpdater, APackageReplacesItAndNoCopyStays) {
    // A copy that an earlier run moved aside and could not remove.
    test::write_file(install / "zento_updater.2.old", "left by an earlier run");
    // Differs from the running copy in its last bytes, which lets the comparison below tell a
    // replaced file from an untouched one.
    const std::string updater = new_updater();
    const HeadlessRun run = update({app(),
                                    {"zento_updater", updater, false, 0100755},
                                    {"zento_updater.1.old", "named like a moved copy"},
                                    {"data.txt", "2.0"}},
                                   {});

    ASSERT_EQ(run.exit_code, 0) << testing::PrintToString(run.out);
    EXPECT_EQ(run.out.back(), "finished");
    EXPECT_EQ(test::read_file(install / UPDATER), updater);
    EXPECT_TRUE((fs::status(install / UPDATER).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(test::read_file(install / "zento_updater.1.old"), "named like a moved copy");
    // The leftover .2.old is gone while .1.old, which came with the package, is kept: the name
    // pattern alone must not decide what is removed.
    EXPECT_EQ(file_names(install), (std::set<std::string>{"Zento.exe", "zento_updater", "zento_updater.1.old",
                                                          "data.txt", "started.txt"}));
}

// A file of install named after the updater, not yet as long as the updater being written and not the old
// one: the moment a part is on the disk.
bool part_written(const fs::path& install, std::uintmax_t old_size, std::uintmax_t new_size) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(install, error)) {
        const std::uintmax_t size = entry.file_size(error);
        if (!error && entry.path().filename().string().starts_with(UPDATER) && size > 0 && size < new_size &&
            size != old_size) {
            return true;
        }
    }
    return false;
}

// Killed while it writes the package's copy of itself (40 MiB, so that the moment can be caught), the run
// leaves the old updater or the new one whole under its name; the next run, whose package does not carry
// the updater, removes what the killed one left beside it.
TEST_F(RunningUpdater, ARunKilledWhileItReplacesItLeavesTheOldOrTheNewWhole) {
    const std::string old_updater = test::read_file(install / UPDATER);
    const std::string updater = new_updater() + test::noise(40u << 20, 19);
    const std::vector<test::ZipEntry> entries = {app(), {"zento_updater", updater, true, 0100755}};
    publish(entries, {});

    bool caught = false;
    {
        test::ChildProcess run(install / UPDATER, arguments());
        while (!caught && !run.wait_for(0ms)) {
            caught = part_written(install, old_updater.size(), updater.size());
        }
        if (caught) {
            kill(static_cast<pid_t>(run.pid()), SIGKILL);
            EXPECT_EQ(run.wait_for(10s), test::ChildEnding::killed());
        }
    }
    ASSERT_TRUE(caught) << "the run ended before a part of the new updater was seen";
    const std::string left = test::read_file(install / UPDATER);
    EXPECT_TRUE(left == old_updater || left == updater) << "a part of " << left.size() << " bytes";
    ASSERT_EQ(fs::status(install / UPDATER).type(), fs::file_type::regular);

    const HeadlessRun again = update({app()}, {});
    ASSERT_EQ(again.exit_code, 0) << testing::PrintToString(again.out);
    EXPECT_EQ(test::read_file(install / UPDATER), left);
    EXPECT_EQ(file_names(install), (std::set<std::string>{"Zento.exe", "zento_updater", "started.txt"}));
}

// Of the two listed names one does not exist, so the count is 1. The package does not bring the
// updater back, and the final listing shows that no renamed copy of it remains either.
TEST_F(RunningUpdater, AManifestThatListsItRemovesItAndCountsIt) {
    const HeadlessRun run = update({app()}, {"zento_updater", "missing.txt"});

    ASSERT_EQ(run.exit_code, 0) << testing::PrintToString(run.out);
    EXPECT_NE(std::ranges::find(run.out, "progress\t34.0\tĐã xóa 1 file cũ"), run.out.end())
        << testing::PrintToString(run.out);
    EXPECT_EQ(file_names(install), (std::set<std::string>{"Zento.exe", "started.txt"}));
}

// The runner's own folder given in other forms, through a link to it too: the copy of the application running
// there is found and closed, and the runner's own file in the package is recognised and replaced at once, so
// the run does not wait for either to come free.
TEST_F(RunningUpdater, TakesItsFolderRelativeWithATrailingSeparatorOrThroughALink) {
    fs::create_directory_symlink("install", tree / "install link");
    for (const std::string& given :
         {std::string("install"), std::string("./install/"), std::string("site/../install"),
          install.string() + "/", (tree / "install link").string()}) {
        SCOPED_TRACE(given);
        lay_out_install();
        fs::copy_file(APP_STUB_PATH, install / "Zento.exe");
        test::ChildProcess running(install / "Zento.exe", {"wait"});
        const std::string updater = new_updater();

        const HeadlessRun run = update({app(), {"zento_updater", updater, false, 0100755}}, {}, given);

        ASSERT_EQ(run.exit_code, 0) << testing::PrintToString(run.out);
        EXPECT_EQ(run.out.back(), "finished");
        const std::string closing =
            "progress\t18.0\tĐang đóng Zento.exe (pid " + std::to_string(running.pid()) + ")...";
        EXPECT_NE(std::ranges::find(run.out, closing), run.out.end()) << testing::PrintToString(run.out);
        EXPECT_EQ(running.wait_for(10s), test::ChildEnding::killed());
        EXPECT_EQ(test::read_file(install / UPDATER), updater);
        EXPECT_EQ(file_names(install), (std::set<std::string>{"Zento.exe", "zento_updater", "started.txt"}));
    }
}

} // namespace
} // namespace zento
