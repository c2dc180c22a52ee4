#include "common/status_log.h"
#include "common/temp_dir.h"
#include "common/text.h"
#include "update/extract.h"
#include "update/failure_text.h"
#include "update/launch.h"
#include "update/sequence.h"
#include "update/started_process.h"
#include "update/zip_fixture.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace zento {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// What the stand-in application wrote about its start into dir, once it has; empty if it never does.
std::map<std::string, std::string> wait_for_start_record(const fs::path& dir) {
    const fs::path record = dir / "started.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::map<std::string, std::string> fields;
    // If the deadline passed without a record, opening fails, the loop below reads nothing and the
    // map stays empty.
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so a value such as a path may contain more of them.
        const auto equals = line.find('=');
        fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// Reaps the started application, which exits at once.
void reap_started(const std::map<std::string, std::string>& record) {
    const auto pid = record.find("pid");
    // A fatal assertion leaves just this helper, not the test that called it. A later record.at on
    // an empty record then throws, which the framework reports as a failure too.
    ASSERT_NE(pid, record.end()) << "the application did not start";
    EXPECT_TRUE(test::reap_started_process(std::stoi(pid->second), std::chrono::seconds(10)))
        << "the started application did not exit";
}

// What a test compares of a failure: its kind, the name and the system's error code.
struct Seen {
    LaunchFailureKind kind = LaunchFailureKind::ExeMissing;
    std::string exe_name;
    std::int64_t os_code = 0;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& seen, std::ostream* out) {
        *out << "kind " << static_cast<int>(seen.kind) << ", " << seen.exe_name << ", os error "
             << seen.os_code;
    }
};

// Nothing when the application was started.
std::optional<Seen> seen(const std::expected<void, LaunchFailure>& result) {
    if (result) {
        return std::nullopt;
    }
    return Seen{result.error().kind, result.error().exe_name, result.error().os.code};
}

Progress opening(std::string_view exe_name) {
    return {"Đang mở " + std::string(exe_name) + "...", 98.0f};
}

class Launch : public ::testing::Test {
protected:
    Launch() { fs::create_directories(install); }

    void install_program(const fs::path& path) { fs::copy_file(test::stand_in_app(), path); }

    test::TempDir tmp;
    // The spaces and non-ASCII letters make the launch tests cover quoting and encoding of the
    // path. The depth of two below tmp is also used by the test that climbs out with ../../.
    fs::path install = tmp / "Zento App" / "thư mục cài đặt";
    test::StatusLog log;
};

TEST_F(Launch, StartsAKeptExecutableWithoutArgumentsInTheInstallationDirectory) {
    install_program(install / "Zento.exe");
    // Kept open across the launch so that there is a descriptor the child could inherit. The empty
    // "inherited" field below shows that it did not get it.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> open_file(std::fopen((tmp / "open.txt").c_str(), "w"),
                                                                 &std::fclose);
    ASSERT_TRUE(open_file);
    ASSERT_TRUE(launch_application(log.sender(), install, "Zento.exe").has_value());
    EXPECT_EQ(log.drain(), std::vector<UpdateStatus>{opening("Zento.exe")});
    const auto record = wait_for_start_record(install);
    reap_started(record);
    // An argc of 1 means that the program's own path is its sole argument.
    EXPECT_EQ(record.at("argc"), "1");
    EXPECT_EQ(record.at("argv0"), (install / "Zento.exe").string());
    EXPECT_EQ(record.at("cwd"), install.string());
    EXPECT_EQ(record.at("inherited"), "");
}

TEST_F(Launch, StartsFromARelativeInstallationDirectory) {
    install_program(install / "Zento.exe");
    const fs::path previous = fs::current_path();
    fs::current_path(tmp.path());
    auto result = launch_application(log.sender(), fs::relative(install, tmp.path()), "Zento.exe");
    fs::current_path(previous);
    ASSERT_TRUE(result.has_value()) << failure_text(result.error());
    const auto record = wait_for_start_record(install);
    reap_started(record);
    EXPECT_EQ(record.at("cwd"), install.string());
}

TEST_F(Launch, AMissingExecutableIsNotFound) {
    install_program(tmp / "Zento.exe");
    fs::create_directories(install / "Folder.exe");
    for (const char* name : {"Zento.exe", "Folder.exe", "../../Zento.exe"}) {
        EXPECT_EQ(seen(launch_application(log.sender(), install, name)),
                  (Seen{LaunchFailureKind::ExeMissing, name}))
            << name;
    }
    EXPECT_TRUE(log.drain().empty());
    EXPECT_FALSE(fs::exists(tmp / "started.txt"));
}

TEST_F(Launch, AFileThatCannotRunFailsWithTheSystemText) {
    struct Case {
        const char* contents;
        fs::perms mode;
        int code;
    };
    const auto readable = fs::perms::owner_read | fs::perms::owner_write;
    for (const Case& c : {Case{"not a program\n", readable | fs::perms::owner_exec, ENOEXEC},
                          Case{"not a program\n", readable, EACCES}}) {
        write_file(install / "Zento.exe", c.contents);
        fs::permissions(install / "Zento.exe", c.mode);
        EXPECT_EQ(seen(launch_application(log.sender(), install, "Zento.exe")),
                  (Seen{LaunchFailureKind::CannotStart, "Zento.exe", c.code}));
        EXPECT_EQ(log.drain(), std::vector<UpdateStatus>{opening("Zento.exe")});
    }
}

// Steps 6 and 7 of a run, as the update sequence calls them.
std::expected<void, UpdateFailure> install_and_start(const StatusSender& sender,
                                                     std::span<const std::uint8_t> package,
                                                     const fs::path& install_dir, std::string_view exe_name) {
    if (auto extracted = extract_package(sender, package, install_dir); !extracted) {
        return std::unexpected(std::move(extracted.error()));
    }
    if (auto launched = launch_application(sender, install_dir, exe_name); !launched) {
        return std::unexpected(std::move(launched.error()));
    }
    return {};
}

// The entry's mode 0100755 is what makes the extracted program startable. Three entries give the
// counts 1 and 3, and the first shows 88 + 6 / 3 = 90.0.
TEST_F(Launch, AnExtractedApplicationIsStartedAndWritesItsMarker) {
    const auto program = test::read_bytes(test::stand_in_app());
    const auto package = test::make_zip(
        tmp.path(), {{"Zento.exe", std::string(program.begin(), program.end()), false, 0100755},
                     {"data/", ""},
                     {"data/readme.txt", "read me"}});
    ASSERT_TRUE(install_and_start(log.sender(), package, install, "Zento.exe").has_value());
    EXPECT_EQ(log.drain_progress(),
              (std::vector<std::string>{"Đang giải nén...@88.0", "Đang giải nén... 1/3@90.0",
                                        "Đang giải nén... 3/3@94.0", "Giải nén xong@94.0",
                                        "Đang mở Zento.exe...@98.0"}));
    const auto record = wait_for_start_record(install);
    reap_started(record);
    EXPECT_EQ(record.at("cwd"), install.string());
    EXPECT_EQ(test::read_file(install / "data/readme.txt"), "read me");
}

TEST_F(Launch, APackageWithoutTheExecutableEndsAfterExtraction) {
    const auto package = test::make_zip(tmp.path(), {{"readme.txt", "read me"}});
    const auto result = install_and_start(log.sender(), package, install, "Zento.exe");
    ASSERT_FALSE(result);
    const auto* missing = std::get_if<LaunchFailure>(&result.error());
    ASSERT_NE(missing, nullptr) << failure_text(result.error());
    EXPECT_EQ(missing->kind, LaunchFailureKind::ExeMissing);
    EXPECT_EQ(missing->exe_name, "Zento.exe");
    EXPECT_EQ(log.drain_progress().back(), "Giải nén xong@94.0");
}

} // namespace
} // namespace zento
