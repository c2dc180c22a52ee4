#include "common/shell.h"
#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "formats/json.h"
#include "net/https_client.h"
#include "update/manifest.h"
#include "update/nginx_log.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace zento {
namespace {

using Result = std::expected<UpdateManifest, ManifestFailure>;

// The most bytes a manifest may have.
constexpr std::size_t BODY_LIMIT = 10'485'760;

// The smallest document that is accepted. It names no executable, so the result falls back to
// Zento.exe, as link_only expects.
constexpr std::string_view LINK_ONLY =
    R"({"success":true,"version":{"exe_link":"https://example.test/p.zip"}})";

UpdateManifest link_only(std::vector<std::string> files_to_delete = {}) {
    return {"https://example.test/p.zip", "Zento.exe", std::move(files_to_delete)};
}

// LINK_ONLY padded with trailing spaces to size bytes.
std::string padded_to(std::size_t size) {
    std::string body(LINK_ONLY);
    body.resize(size, ' ');
    return body;
}

// The server takes the authority and the root directory, and the client takes the authority's
// certificate, so these members must be declared in this order. They are destroyed in reverse,
// which ends the server before its directory is removed.
class ManifestFromNginx : public ::testing::Test {
protected:
    Result fetch(std::string_view document) {
        // Each call uses a new file name, so a test that fetches twice asks for two different
        // URLs.
        const std::string name = "m" + std::to_string(++files_) + ".json";
        test::write_file(root / name, document);
        return fetch_manifest(client, server.url("/" + name));
    }

    test::TestCa ca;
    test::TempDir root;
    test::NginxServer server{ca, root.path()};
    net::HttpsClient client{net::Trust{ca.root_pem()}};
    int files_ = 0;
};

struct DocumentCase {
    std::string name;
    std::string document;
    Result expected;
    // Makes the framework print the case's short name on a failure instead of the raw bytes of the
    // structure.
    friend void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }
};

// The reader's refusal of document, which must not parse.
std::unexpected<ManifestFailure> invalid_json(std::string_view document) {
    auto parsed = json::parse_detailed(document);
    EXPECT_FALSE(parsed) << document;
    return std::unexpected(ManifestFailure{.kind = ManifestFailureKind::InvalidJson,
                                           .json = parsed ? json::Error{} : parsed.error()});
}

std::unexpected<ManifestFailure> refused(ManifestFailureKind kind) {
    return std::unexpected(ManifestFailure{.kind = kind});
}

class Documents : public ManifestFromNginx, public ::testing::WithParamInterface<DocumentCase> {};

// nginx compresses JSON for a client that accepts gzip, so every document here arrives gzip-encoded.
TEST_P(Documents, GiveTheManifestOrTheirFailure) {
    EXPECT_EQ(fetch(GetParam().document), GetParam().expected);
    // Read after the fetch, since the request has to be made before it can be logged.
    const auto log = test::access_log_of(server, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("accept-encoding=gzip"), std::string::npos) << log[0];
}

// This string and the next are each used twice in the table below, as document and as source of
// the expected error. They must be defined above it, because objects in one source file are
// initialised in order.
const std::string TRAILING = std::string(LINK_ONLY) + " {}";
const std::string UNCLOSED = R"({"success":true,"version":{"exe_link":"x"})";

INSTANTIATE_TEST_SUITE_P(
    Manifest, Documents,
    ::testing::Values(
        DocumentCase{"EveryMemberRead",
                     R"({"success":true,"id":12,"version":{"name":"2.0","exe_link":" https://h.test/a b.zip ",
                         "exe_filename":"App.exe","files_to_delete":["a.dll","b/c.txt"]}})",
                     UpdateManifest{" https://h.test/a b.zip ", "App.exe", {"a.dll", "b/c.txt"}}},
        DocumentCase{"IndexLinkRead",
                     R"({"success":true,"version":{"exe_link":"https://h.test/a.zip",
                         "index_link":"https://h.test/a.zip.index"}})",
                     UpdateManifest{.download_url = "https://h.test/a.zip",
                                    .exe_name = "Zento.exe",
                                    .files_to_delete = {},
                                    .signature = {},
                                    .index_link = "https://h.test/a.zip.index"}},
        DocumentCase{
            "IndexLinkNotAString",
            R"({"success":true,"version":{"exe_link":"https://example.test/p.zip","index_link":["i"]}})",
            link_only()},
        DocumentCase{"WhiteSpaceAround", "\r\n\t " + std::string(LINK_ONLY) + " \n", link_only()},
        DocumentCase{"TrailingValue", TRAILING, invalid_json(TRAILING)},
        DocumentCase{"Unclosed", UNCLOSED, invalid_json(UNCLOSED)},
        DocumentCase{"EmptyBody", "", invalid_json("")},
        DocumentCase{"SuccessAsString", R"({"success":"true","version":{"exe_link":"x"}})",
                     refused(ManifestFailureKind::SuccessFalse)},
        DocumentCase{"SuccessAsOne", R"({"success":1,"version":{"exe_link":"x"}})",
                     refused(ManifestFailureKind::SuccessFalse)},
        DocumentCase{"SuccessMissing", R"({"version":{"exe_link":"x"}})",
                     refused(ManifestFailureKind::SuccessFalse)},
        DocumentCase{"BodyAnArray", R"([{"success":true,"version":{"exe_link":"x"}}])",
                     refused(ManifestFailureKind::SuccessFalse)},
        DocumentCase{"NoVersion", R"({"success":true})", refused(ManifestFailureKind::NoDownloadLink)},
        DocumentCase{"VersionNotAnObject", R"({"success":true,"version":["x"]})",
                     refused(ManifestFailureKind::NoDownloadLink)},
        DocumentCase{"LinkEmpty", R"({"success":true,"version":{"exe_link":""}})",
                     refused(ManifestFailureKind::NoDownloadLink)},
        DocumentCase{"LinkANumber", R"({"success":true,"version":{"exe_link":7}})",
                     refused(ManifestFailureKind::NoDownloadLink)},
        DocumentCase{
            "ExeNameANumber",
            R"({"success":true,"version":{"exe_link":"https://example.test/p.zip","exe_filename":5}})",
            link_only()},
        DocumentCase{
            "ExeNameEmpty",
            R"({"success":true,"version":{"exe_link":"https://example.test/p.zip","exe_filename":""}})",
            link_only()},
        DocumentCase{"InvalidUtf8Replaced",
                     "{\"success\":true,\"version\":{\"exe_link\":\"https://example.test/p.zip\","
                     "\"exe_filename\":\"Zen\xFFto.exe\"}}",
                     UpdateManifest{"https://example.test/p.zip", "Zen\xEF\xBF\xBDto.exe", {}}},
        DocumentCase{
            "FilesToDeleteAString",
            R"({"success":true,"version":{"exe_link":"https://example.test/p.zip","files_to_delete":"a.dll"}})",
            link_only()},
        DocumentCase{"FilesToDeleteMixed",
                     R"({"success":true,"version":{"exe_link":"https://example.test/p.zip",
                         "files_to_delete":[1,"","a.dll",null,"a.dll",["b"],{"c":"d"}]}})",
                     link_only({"a.dll", "a.dll"})}),
    [](const auto& instance) { return instance.param.name; });

// The limit is inclusive: 10,485,760 bytes are read, and the next test shows that one more is
// refused. The padding is white space, so both documents would parse and size alone decides.
TEST_F(ManifestFromNginx, BodyOfExactlyTheLimitIsRead) {
    EXPECT_EQ(fetch(padded_to(BODY_LIMIT)), link_only());
}

TEST_F(ManifestFromNginx, BodyOneByteOverTheLimitIsTooBig) {
    EXPECT_EQ(fetch(padded_to(BODY_LIMIT + 1)), Result(refused(ManifestFailureKind::TooBig)));
}

TEST_F(ManifestFromNginx, MissingManifestIsAFailedConnection) {
    const std::string url = server.url("/versions/latest/id/12");
    EXPECT_EQ(fetch_manifest(client, url),
              Result(std::unexpected(ManifestFailure{.kind = ManifestFailureKind::Connect,
                                                     .request = {404, url + ": status code 404"}})));
}

// The declaration order matters here as well: the server and the client are both built from the
// authority.
class ManifestFromScriptedServer : public ::testing::Test {
protected:
    test::TestCa ca;
    test::ScriptedServer server{ca};
    net::HttpsClient client{net::Trust{ca.root_pem()}};
};

TEST_F(ManifestFromScriptedServer, RedirectToPlainHttpIsRefused) {
    const std::string http_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain";
    server.answer("/m", test::redirect(302, http_url));
    auto direct = client.send(net::Request{"GET", server.url("/m"), {}});
    ASSERT_FALSE(direct.has_value());

    EXPECT_EQ(fetch_manifest(client, server.url("/m")),
              Result(std::unexpected(
                  ManifestFailure{.kind = ManifestFailureKind::Connect, .request = direct.error()})));
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.target, "/plain");
    }
}

TEST_F(ManifestFromScriptedServer, GzipBodyIsDecoded) {
    test::Answer answer;
    answer.body = std::string(LINK_ONLY);
    answer.encoding = "gzip";
    server.answer("/m", answer);

    EXPECT_EQ(fetch_manifest(client, server.url("/m")), link_only());
}

TEST_F(ManifestFromScriptedServer, BodyCutOffIsAReadFailure) {
    test::Answer answer;
    answer.body = padded_to(100'000);
    answer.cut_after = 50'000;
    server.answer("/m", answer);

    auto manifest = fetch_manifest(client, server.url("/m"));

    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().kind, ManifestFailureKind::ReadFailed);
    EXPECT_FALSE(manifest.error().read_error.empty());
}

// The whole run without a window: 4 % before the request, 10 % with the executable's name after it.
class Headless : public ManifestFromNginx {
protected:
    // Returns the program's standard output and error together, as lines in the order they were
    // written. The authority's certificate goes through a file because the separate process cannot
    // share the client of this test.
    std::vector<std::string> run(const std::string& manifest_url) {
        test::write_file(work / "ca.pem", ca.root_pem());
        const auto out = work / "out.txt";
        const std::string command = test::shell_quoted(ZENTO_HEADLESS) + " --manifest-url " +
                                    test::shell_quoted(manifest_url) + " --ca-file " +
                                    test::shell_quoted((work / "ca.pem").string()) + " --install-dir " +
                                    test::shell_quoted((work / "install").string()) + " >" +
                                    test::shell_quoted(out.string()) + " 2>&1";
        std::filesystem::create_directories(work / "install");
        // A result of -1 means that the command could not be run at all. Other exit codes are
        // accepted, since the runs here are meant to end in failure and are judged by their lines.
        EXPECT_NE(std::system(command.c_str()), -1);
        return test::split_lines(test::read_file(out));
    }
    test::TempDir work;
};

TEST_F(Headless, ShowsTheCheckThenTheNewVersion) {
    // The link points to a file that the server does not have, so the run gets past the manifest
    // and ends at the download.
    test::write_file(root / "manifest.json",
                     R"({"success":true,"version":{"exe_link":")" + server.url("/missing.zip") + R"("}})");

    const auto lines = run(server.url("/manifest.json"));

    // Stops the test before lines are read by index or from the back of a list that is too short.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "progress\t4.0\tĐang kiểm tra phiên bản mới...");
    EXPECT_EQ(lines[1], "progress\t10.0\tPhiên bản mới: Zento.exe");
    EXPECT_TRUE(lines.back().starts_with("failed\t")) << lines.back();
}

TEST_F(Headless, FailedManifestEndsTheRunAfterTheCheck) {
    const std::string url = server.url("/manifest.json");

    const auto lines = run(url);

    // Compares the whole output, so the run must stop right after the failed request, without a 10
    // percent line.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"progress\t4.0\tĐang kiểm tra phiên bản mới...",
                                        "failed\tKhông kết nối được máy chủ: " + url + ": status code 404"}));
}

// A link or a name from the manifest is shown without its control characters and, when very long,
// shortened in its middle; the run still ends with the download's failure.
TEST_F(Headless, ALinkWithANulOrOfNineMebibytesFailsWithAShortReadableText) {
    const std::string start = server.url("/");
    struct Case {
        std::string name;
        std::string link_json; // as written in the manifest
        std::string exe_json;
        std::string new_version; // the status line
        std::string failure;
    };
    // The doubled backslashes put JSON escapes into the document, so the NUL and the line feed
    // arise when it is parsed. The second link stays below the manifest's size limit of 10 MiB.
    // Its text is cut to 1000 characters, an ellipsis and the last 999, which makes 2000; the
    // start of the URL counts towards the first 1000, so the x characters fill what is left.
    const Case cases[] = {
        {"NUL", start + "p\\u0000.zip", "Zento\\n.exe", "Phiên bản mới: Zento\uFFFD.exe",
         "Tải ZIP thất bại: " + start + "p\uFFFD.zip: Bad URL: Malformed input to a URL function"},
        {"9 MiB", start + std::string(9 * 1024 * 1024, 'x'), "Zento.exe", "Phiên bản mới: Zento.exe",
         "Tải ZIP thất bại: " + start + std::string(1000 - start.size(), 'x') + "…" + std::string(999, 'x') +
             ": Bad URL: Malformed input to a URL function"},
    };
    for (const auto& [name, link_json, exe_json, new_version, failure] : cases) {
        SCOPED_TRACE(name);
        test::write_file(root / "manifest.json", R"({"success":true,"version":{"exe_link":")" + link_json +
                                                     R"(","exe_filename":")" + exe_json + R"("}})");

        const auto lines = run(server.url("/manifest.json"));

        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "progress\t10.0\t" + new_version);
        EXPECT_EQ(lines.back(), "failed\t" + failure);
        // The shortened link takes 1999 single-byte characters and a three-byte ellipsis, 2002
        // bytes, which leaves room under 2200 for the words around it.
        EXPECT_LT(lines.back().size(), 2200u);
    }
}

} // namespace
} // namespace zento
