#include "common/shell.h"
#include "common/temp_dir.h"
#include "common/test_servers.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace zento {
namespace {

const std::string USAGE = "usage: zento-headless --manifest-url URL [--ca-file PEM] [--install-dir DIR]";

struct HeadlessRun {
    int exit_code = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Runs the headless runner with args in a scratch directory and collects what it printed.
HeadlessRun run_headless(const std::vector<std::string>& args) {
    const test::TempDir scratch;
    std::string command =
        "cd " + test::shell_quoted(scratch.path().string()) + " && " + test::shell_quoted(HEADLESS_PATH);
    for (const std::string& arg : args) {
        command += " " + test::shell_quoted(arg);
    }
    command += " >out 2>err; echo $? >code";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("cannot run " + command);
    }
    return HeadlessRun{std::stoi(test::read_file(scratch / "code")),
                       test::split_lines(test::read_file(scratch / "out")),
                       test::split_lines(test::read_file(scratch / "err"))};
}

TEST(Headless, BadArgumentsExitWith2AndTheUsageLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--manifest-url"},
        {"--install-dir", "/tmp"},
        {"--manifest-url", "https://127.0.0.1/", "--colour", "red"},
        {"--ca-file", "/nonexistent/ca.pem", "--manifest-url", "https://127.0.0.1/"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const HeadlessRun run = run_headless(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.out.empty());
        ASSERT_EQ(run.err.size(), 2u);
        EXPECT_EQ(run.err.back(), USAGE);
    }
}

TEST(Headless, NamesAnUnknownOptionAsItWasGiven) {
    const HeadlessRun run = run_headless({"--manifest-url", "https://127.0.0.1/", "--thư-mục", "Cập nhật"});

    EXPECT_EQ(run.exit_code, 2);
    ASSERT_EQ(run.err.size(), 2u);
    EXPECT_EQ(run.err.front(), "unknown option --thư-mục");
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
    EXPECT_TRUE(run.err.empty());
    ASSERT_EQ(run.out.size(), 2u);
    EXPECT_EQ(run.out.front(), "progress\t4.0\tĐang kiểm tra phiên bản mới...");
    EXPECT_TRUE(run.out.back().starts_with("failed\t")) << run.out.back();
}

} // namespace
} // namespace zento
