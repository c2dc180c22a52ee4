// Index of this file:
//   - nginx: the real server's HEAD, ranges, 206 and 416
//   - the scripted server: answers a real server does not give
//   - memory for large sizes
//   - percent and failure texts
//   - the request layer on its own

#include "common/ascii.h"
#include "common/status_log.h"
#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "update/download.h"
#include "update/download_request.h"
#include "update/failure_text.h"
#include "update/nginx_log.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <variant>

namespace zento {
namespace {

using test::Answer;
using test::LogHeader;

// The size of each ranged part.
constexpr std::uint64_t SEGMENT = 26'214'400;
// Both ends of a byte range are inclusive, so the last byte is SEGMENT - 1. The number is written
// out here and in the cases below, and has to follow any change of SEGMENT.
const std::string FIRST_PART = "bytes=0-26214399";

// The log writes a status as its text, "@" and the place of the bar. A download moves the bar from
// 36 to 86.
std::string starting_status() {
    return "Đang tải bản cập nhật...@36.0";
}

// --- nginx: the real server's HEAD, ranges, 206 and 416 ---

// Every 8-byte word holds its own index, so that any misplaced or missing byte shows.
void write_pattern_file(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // 131,072 words of 8 bytes, so the file is written in blocks of 1 MiB.
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t offset = 0; offset < size;) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = offset / 8 + i;
        }
        // The last block is cut to what is left. For a size of SEGMENT + 1 that is 25 full blocks
        // and then a single byte.
        const auto bytes = std::min<std::uint64_t>(block.size() * 8, size - offset);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
        offset += bytes;
    }
    // A fatal assertion needs a function returning void, and it leaves this helper alone, not the
    // test that called it.
    ASSERT_TRUE(out.good());
}

// Compares word by word with the index each word should hold. Both sides are in the machine's own
// byte order, so a last word of fewer than 8 bytes can be compared by its first bytes.
bool holds_pattern(const PackageBuffer& buffer, std::uint64_t size) {
    if (buffer.size() != size) {
        return false;
    }
    for (std::uint64_t word = 0; word * 8 < size; ++word) {
        std::uint64_t expected = word;
        const auto bytes = std::min<std::uint64_t>(8, size - word * 8);
        if (std::memcmp(buffer.data() + word * 8, &expected, bytes) != 0) {
            return false;
        }
    }
    return true;
}

// Checks what a download tells of its bytes as an observer sees them: each span right after the one before
// in the buffer unless the buffer was said to move in between, and the bytes told still where they landed
// when it is about to move.
class ArrivalRecord final : public ArrivalObserver {
public:
    void arrived(std::span<const std::uint8_t> bytes) override {
        // An empty span says nothing about where the buffer is, so it must not set the start.
        if (bytes.empty()) {
            return;
        }
        if (start_ == nullptr) {
            // The start is worked back from the first span after a move. With 1000 bytes told
            // before, a span at address p means that the buffer begins at p - 1000, and the older
            // bytes are expected there from then on.
            start_ = bytes.data() - bytes_.size();
        } else {
            EXPECT_EQ(bytes.data(), start_ + bytes_.size()) << "the buffer moved without a word";
        }
        // A copy of its own, because the bytes in the buffer are what it is later checked against.
        bytes_.append(bytes.begin(), bytes.end());
    }

    void moving() override {
        EXPECT_NE(start_, nullptr) << "told to let go twice, or of nothing";
        // The old place is read here, so a download has to call this before it reallocates or
        // frees the buffer. The null check comes first and keeps a second call in a row from
        // reading through a null pointer.
        EXPECT_TRUE(start_ != nullptr && std::equal(bytes_.begin(), bytes_.end(), start_))
            << "the bytes told are no longer where they landed";
        // Null means that no buffer is being watched. The next bytes to arrive set the start anew.
        start_ = nullptr;
        ++moves_;
    }

    // After the download: its package, or its failure.
    void check_end(const std::expected<PackageBuffer, DownloadFailure>& package, bool may_move) const {
        if (package) {
            EXPECT_EQ(bytes_, std::string(package->begin(), package->end()));
            if (!may_move) {
                EXPECT_EQ(moves_, 0);
            }
            if (!bytes_.empty()) {
                // Holds only if the last move was followed by more bytes, since it is their
                // arrival that sets the start again. An empty package has no start to compare and
                // is left out.
                EXPECT_EQ(start_, package->data()) << "the package is not the buffer the bytes landed in";
            }
        } else if (!bytes_.empty()) {
            // A failed download drops its buffer, so it must have announced that through moving()
            // first. If no byte was ever told, there is nothing to let go of.
            EXPECT_EQ(start_, nullptr) << "the buffer went with the bytes still told";
        }
    }

private:
    const std::uint8_t* start_ = nullptr;
    std::string bytes_;
    int moves_ = 0;
};

class NginxDownload : public ::testing::Test {
protected:
    // The access log without the accept-encoding field: "{method} {uri} {status} range={range}".
    std::vector<std::string> requests_seen(std::size_t expected_count) const {
        std::vector<std::string> lines = test::access_log_of(server, expected_count);
        for (auto& line : lines) {
            // Cuts the line at the accept-encoding field, and with it the connection field that
            // follows. A line without the field stays whole, since find then gives npos.
            line = line.substr(0, line.find(" accept-encoding="));
        }
        return lines;
    }

    // Members are built in this order and destroyed in reverse. The server needs the certificate
    // authority and the directory to exist before it starts, and it is gone before the directory
    // is.
    test::TestCa ca;
    test::TempDir root;
    test::NginxServer server{ca, root.path()};
    net::HttpsClient client{net::Trust{ca.root_pem()}};
    test::StatusLog log;
};

struct NginxCase {
    // Also becomes the name of the test instance, so it may hold letters, digits and underscores
    // only.
    std::string name;
    std::uint64_t size;
    std::vector<std::string> requests;
    std::string done_status;
    // Makes a failing case print its name in place of a dump of its bytes.
    friend void PrintTo(const NginxCase& c, std::ostream* out) { *out << c.name; }
};

class NginxSizes : public NginxDownload, public ::testing::WithParamInterface<NginxCase> {};

TEST_P(NginxSizes, FetchesTheWholeFileWithTheRequestsItsSizeCallsFor) {
    const NginxCase& c = GetParam();
    write_pattern_file(root / "p.zip", c.size);

    ArrivalRecord record;

    auto package = download_package(log.sender(), client, server.url("/p.zip"), &record);

    ASSERT_TRUE(package.has_value()) << failure_text(package.error());
    EXPECT_TRUE(holds_pattern(*package, c.size));
    record.check_end(package, false); // the size known ahead: the bytes never move
    EXPECT_EQ(requests_seen(c.requests.size()), c.requests);
    // The size query and the requests after it, one after the other on one kept connection.
    std::set<std::string> connections;
    for (const auto& line : test::access_log_of(server, c.requests.size())) {
        // Takes the rest of the line from the connection field on, so equal strings mean the same
        // connection. A line without that field would make substr throw.
        connections.insert(line.substr(line.find(" connection=")));
    }
    EXPECT_EQ(connections.size(), 1u);
    const auto progress = log.drain_progress();
    // At least the starting and the final status, which the two checks below take from the ends.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), starting_status());
    EXPECT_EQ(progress.back(), c.done_status);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NginxSizes,
    ::testing::Values(NginxCase{"OneSegmentIsOnePlainGet",
                                SEGMENT,
                                {"HEAD /p.zip 200 range=-", "GET /p.zip 200 range=-"},
                                "Đã tải 25.0 MB@86.0"},
                      NginxCase{"OneByteMoreIsASecondOneBytePart",
                                SEGMENT + 1,
                                {"HEAD /p.zip 200 range=-", "GET /p.zip 206 range=" + FIRST_PART,
                                 "GET /p.zip 206 range=bytes=26214400-26214400"},
                                "Đã tải 25.0 MB@86.0"},
                      NginxCase{"TwoSegmentsAreExactlyTwoParts",
                                2 * SEGMENT,
                                {"HEAD /p.zip 200 range=-", "GET /p.zip 206 range=" + FIRST_PART,
                                 "GET /p.zip 206 range=bytes=26214400-52428799"},
                                "Đã tải 50.0 MB@86.0"},
                      NginxCase{"MegabytesRoundToOneDecimal",
                                12'345'678,
                                {"HEAD /p.zip 200 range=-", "GET /p.zip 200 range=-"},
                                "Đã tải 11.8 MB@86.0"},
                      // An empty file has no content-length worth using; nginx answers the probe with the
                      // whole (empty) file.
                      NginxCase{"EmptyFileEndsAtTheProbe",
                                0,
                                {"HEAD /p.zip 200 range=-", "GET /p.zip 200 range=" + FIRST_PART},
                                "Đã tải 0.0 MB@86.0"}),
    [](const auto& instance) { return instance.param.name; });

// 100 MiB in four parts: every percent from 1 to 100 once, the bar at 36 + 0.48 × percent.
TEST_F(NginxDownload, ReportsEveryPercentOnceAcrossAllParts) {
    // Four times SEGMENT. One percent is 1,048,576 bytes here, so no percent is skipped as long as
    // a single read brings no more than that.
    constexpr std::uint64_t size = 104'857'600;
    write_pattern_file(root / "p.zip", size);

    auto package = download_package(log.sender(), client, server.url("/p.zip"));

    ASSERT_TRUE(package.has_value()) << failure_text(package.error());
    EXPECT_TRUE(holds_pattern(*package, size));
    std::vector<std::string> expected = {starting_status()};
    for (int percent = 1; percent <= 100; ++percent) {
        char bar[16];
        // Gives 36.5 for 1 percent (36.48 rounded), 60.0 for 50 and 84.0 for 100. The finished
        // status then takes the bar the last step to 86.0.
        std::snprintf(bar, sizeof bar, "%.1f", 36.0 + 0.48 * percent);
        expected.push_back("Đang tải bản cập nhật... " + std::to_string(percent) + "%@" + bar);
    }
    expected.push_back("Đã tải 100.0 MB@86.0");
    EXPECT_EQ(log.drain_progress(), expected);
    EXPECT_EQ(requests_seen(5).size(), 5u); // HEAD and four parts
}

// --- the scripted server: answers a real server does not give ---

// One byte repeated count times.
Answer body_of(std::uint16_t status, char byte, std::size_t count, std::vector<LogHeader> headers = {}) {
    Answer answer;
    answer.status = status;
    answer.headers = std::move(headers);
    answer.body = std::string(1, byte);
    answer.repeat = count;
    // An empty body is sent once rather than some body zero times, so repeat is 1 or more in what
    // this returns.
    if (count == 0) {
        answer.body.clear();
        answer.repeat = 1;
    }
    return answer;
}

// A HEAD answer whose content-length header is given verbatim (or left out).
Answer head_with_length(std::optional<std::string> value, std::uint16_t status = 200) {
    Answer answer;
    answer.status = status;
    // Turns off the length the server would work out itself. The header added below is then the
    // only one, and a case can send a wrong value such as "12abc" or none at all.
    answer.content_length = false;
    if (value) {
        answer.headers.push_back({"Content-Length", *value});
    }
    return answer;
}

// The body runs until the connection closes.
Answer without_length(Answer answer) {
    answer.content_length = false;
    return answer;
}

// The range is sent as given and not compared with count, so a case can promise more than it
// delivers, as in 1000 bytes under "bytes 0-26214399/30000000".
Answer partial(char byte, std::size_t count, std::string content_range) {
    return body_of(206, byte, count, {{"Content-Range", std::move(content_range)}});
}

// The package as runs of one byte.
using Runs = std::vector<std::pair<char, std::size_t>>;

// Writes the runs out in order: {'a', 3} and {'b', 1} become "aaab".
std::string joined(const Runs& runs) {
    std::string bytes;
    for (const auto& [byte, count] : runs) {
        bytes.append(count, byte);
    }
    return bytes;
}

std::string as_text(const PackageBuffer& buffer) {
    return std::string(buffer.begin(), buffer.end());
}

class ScriptedDownload : public ::testing::Test {
protected:
    // Scripts the answer to "{method} /p.zip" with that Range header, or to any Range when range is empty.
    void on(std::string_view method, std::string_view range, const Answer& answer) {
        std::string key = std::string(method) + " /p.zip";
        // With a range the key reads "GET /p.zip bytes=0-26214399", without one just "GET /p.zip".
        // Two ranges of one file can so have different answers.
        if (!range.empty()) {
            key += " " + std::string(range);
        }
        server.answer(key, answer);
    }

    std::expected<PackageBuffer, DownloadFailure> download(ArrivalObserver* observer = nullptr) {
        return download_package(log.sender(), client, server.url("/p.zip"), observer);
    }

    // "{method} {Range or -}" for every request, checking that Range is the only header of ours.
    std::vector<std::string> requests_seen() const {
        std::vector<std::string> seen;
        for (const auto& request : server.requests()) {
            for (const auto& header : request.headers) {
                static const std::vector<std::string> standard = {"host", "user-agent", "accept",
                                                                  "accept-encoding", "range"};
                // Header names do not depend on case, so they are lowered before the lookup. A
                // header outside the list fails the test and names itself.
                EXPECT_NE(std::ranges::find(standard, ascii_lowered(header.name)), standard.end())
                    << header.name;
            }
            EXPECT_EQ(request.target, "/p.zip");
            // A request without a Range shows as "-", so the size query reads "HEAD -" and a plain
            // download "GET -".
            seen.push_back(request.method + " " + request.header("Range").value_or("-"));
        }
        return seen;
    }

    test::TestCa ca;
    test::ScriptedServer server{ca};
    net::HttpsClient client{net::Trust{ca.root_pem()}};
    test::StatusLog log;
};

// This and the helpers below set just the fields that the kind of failure is expected to carry.
// The others keep their defaults.
DownloadFailure out_of_memory(std::uint64_t bytes) {
    return {.kind = DownloadFailureKind::OutOfMemory, .bytes = bytes};
}
// The first number is what was received, the second what was announced. It works both ways: 1001
// of 1000 and 999 of 1000 are both mismatches.
DownloadFailure size_mismatch(std::uint64_t bytes, std::uint64_t expected) {
    return {.kind = DownloadFailureKind::SizeMismatch, .bytes = bytes, .expected_bytes = expected};
}
// Used for 416 and also for a 200 in answer to a later part, where the server ignored the range
// and starts the file again.
DownloadFailure no_byte_range(std::uint16_t status) {
    return {.kind = DownloadFailureKind::NoByteRange, .status = status};
}
DownloadFailure unexpected_status(std::uint16_t status) {
    return {.kind = DownloadFailureKind::UnexpectedStatus, .status = status};
}
DownloadFailure cut_short() {
    return {.kind = DownloadFailureKind::PartCutShort};
}

struct ScriptedCase {
    std::string name;
    std::vector<std::tuple<std::string, std::string, Answer>> answers; // method, range, answer
    std::vector<std::string> requests;
    // The type held decides which branch the test takes, so an expected empty package is written
    // as an empty Runs, not left out.
    std::variant<Runs, DownloadFailure> outcome; // the package, or its failure
    // When given: the statuses between "Đang tải bản cập nhật..." and the end.
    std::optional<std::vector<std::string>> between = std::nullopt;
    // Whether the buffer may move on the way to a whole package: only where no size is known ahead.
    bool may_move = false;
    friend void PrintTo(const ScriptedCase& c, std::ostream* out) { *out << c.name; }
};

class ScriptedCases : public ScriptedDownload, public ::testing::WithParamInterface<ScriptedCase> {};

TEST_P(ScriptedCases, SendsTheseRequestsAndEndsSo) {
    const ScriptedCase& c = GetParam();
    // The answers are scripted before the download starts, since its requests follow at once.
    for (const auto& [method, range, answer] : c.answers) {
        on(method, range, answer);
    }

    ArrivalRecord record;

    auto package = download(&record);

    // Comes before the assertions on the package, which could end the test, and so checks the
    // observer for a success and a failure alike.
    record.check_end(package, c.may_move);
    EXPECT_EQ(requests_seen(), c.requests);
    const auto progress = log.drain_progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), starting_status());
    if (const auto* runs = std::get_if<Runs>(&c.outcome)) {
        ASSERT_TRUE(package.has_value()) << failure_text(package.error());
        EXPECT_EQ(as_text(*package), joined(*runs));
        EXPECT_TRUE(progress.back().starts_with("Đã tải ")) << progress.back();
    } else {
        ASSERT_FALSE(package.has_value());
        EXPECT_EQ(package.error(), std::get<DownloadFailure>(c.outcome)) << failure_text(package.error());
        // A failure must not be preceded by the finished status, which would tell the user that
        // the package had arrived.
        EXPECT_FALSE(progress.back().starts_with("Đã tải ")) << progress.back();
    }
    if (c.between) {
        // A success ends with the finished status, which is left out of the comparison, while a
        // failure has none to leave out. Three statuses of a success leave one in between, and so
        // do two statuses of a failure.
        const std::size_t last = package.has_value() ? progress.size() - 1 : progress.size();
        EXPECT_EQ(std::vector<std::string>(progress.begin() + 1,
                                           progress.begin() + static_cast<std::ptrdiff_t>(last)),
                  *c.between);
    }
}

const std::string HEAD = "HEAD -";
// Takes its value from FIRST_PART. Objects at namespace scope in one source file are initialised
// from top to bottom, so this has to stay below it.
const std::string PROBE = "GET " + FIRST_PART;
const Answer HUNDRED_BYTES = partial('a', 100, "bytes 0-99/100");
// An empty list demands that no percent is shown. That differs from a case giving no list at all,
// where the statuses in between are not compared.
const std::vector<std::string> NO_PERCENT = {};
// For a body of 100 bytes that a single read takes in, so the percent goes straight to 100 and the
// bar to 36 + 48 = 84.
const std::vector<std::string> ALL_AT_ONCE = {"Đang tải bản cập nhật... 100%@84.0"};

// A size query that gives no usable length leads to a GET for the first part, whose answer then
// tells the size. That holds for a refused HEAD even when it names a length. A 204 with a length
// counts, while a 405 does not, as the client itself turns that into a failure. The last size is
// 2^64 - 1, more than a buffer can ever hold, so the download ends before it asks for a byte.
INSTANTIATE_TEST_SUITE_P(
    SizeQuery, ScriptedCases,
    ::testing::Values(
        ScriptedCase{"RefusedHeadLeadsToTheProbe",
                     {{"HEAD", "", head_with_length("100", 405)}, {"GET", FIRST_PART, HUNDRED_BYTES}},
                     {HEAD, PROBE},
                     Runs{{'a', 100}},
                     ALL_AT_ONCE},
        ScriptedCase{"HeadWithoutLengthLeadsToTheProbe",
                     {{"HEAD", "", head_with_length(std::nullopt)}, {"GET", FIRST_PART, HUNDRED_BYTES}},
                     {HEAD, PROBE},
                     Runs{{'a', 100}},
                     ALL_AT_ONCE},
        ScriptedCase{"HeadWithLengthZeroLeadsToTheProbe",
                     {{"HEAD", "", head_with_length("0")}, {"GET", FIRST_PART, HUNDRED_BYTES}},
                     {HEAD, PROBE},
                     Runs{{'a', 100}},
                     ALL_AT_ONCE},
        ScriptedCase{"HeadWithANonNumberLeadsToTheProbe",
                     {{"HEAD", "", head_with_length("12abc")}, {"GET", FIRST_PART, HUNDRED_BYTES}},
                     {HEAD, PROBE},
                     Runs{{'a', 100}},
                     ALL_AT_ONCE},
        ScriptedCase{"HeadStatusIsNotExamined",
                     {{"HEAD", "", head_with_length("100", 204)}, {"GET", "", body_of(200, 'a', 100)}},
                     {HEAD, "GET -"},
                     Runs{{'a', 100}}},
        ScriptedCase{"SizeBeyondAnyBufferFailsWithoutAnyGet",
                     {{"HEAD", "", head_with_length("18446744073709551615")}},
                     {HEAD},
                     out_of_memory(18446744073709551615ull)}),
    [](const auto& instance) { return instance.param.name; });

// The total comes from the HEAD and everything received is held to it. With 1000 bytes announced
// there is one plain GET, and 1001 received still show as 100 percent because the division rounds
// down. With 26,214,401 the file takes two parts, the second of one byte. A 200 with the whole
// file is accepted in answer to the first part but not to a later one, where its bytes would land
// at the wrong place.
INSTANTIATE_TEST_SUITE_P(
    KnownTotal, ScriptedCases,
    ::testing::Values(
        ScriptedCase{"SingleGetLongerThanTheTotalFails",
                     {{"HEAD", "", head_with_length("1000")}, {"GET", "", body_of(200, 'a', 1001)}},
                     {HEAD, "GET -"},
                     size_mismatch(1001, 1000),
                     std::vector<std::string>{"Đang tải bản cập nhật... 100%@84.0"}},
        ScriptedCase{"SingleGetShorterThanTheTotalFails",
                     {{"HEAD", "", head_with_length("1000")}, {"GET", "", body_of(200, 'a', 999)}},
                     {HEAD, "GET -"},
                     size_mismatch(999, 1000)},
        ScriptedCase{"SingleGetAnswered416Fails",
                     {{"HEAD", "", head_with_length("1000")}, {"GET", "", body_of(416, 'x', 0)}},
                     {HEAD, "GET -"},
                     no_byte_range(416)},
        ScriptedCase{
            "WholeFileForTheFirstPart",
            {{"HEAD", "", head_with_length("26214401")}, {"GET", FIRST_PART, body_of(200, 'w', SEGMENT + 1)}},
            {HEAD, PROBE},
            Runs{{'w', SEGMENT + 1}}},
        ScriptedCase{"WholeFileWithoutLengthForTheFirstPartIsHeldToTheTotal",
                     {{"HEAD", "", head_with_length("26214401")},
                      {"GET", FIRST_PART, without_length(body_of(200, 'w', 5))}},
                     {HEAD, PROBE},
                     size_mismatch(5, 26214401)},
        ScriptedCase{"WholeFileForALaterPartFails",
                     {{"HEAD", "", head_with_length("26214401")},
                      {"GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/26214401")},
                      {"GET", "bytes=26214400-26214400", body_of(200, 'w', 10)}},
                     {HEAD, PROBE, "GET bytes=26214400-26214400"},
                     no_byte_range(200)},
        ScriptedCase{"PartAnswered416Fails",
                     {{"HEAD", "", head_with_length("26214401")}, {"GET", FIRST_PART, body_of(416, 'x', 0)}},
                     {HEAD, PROBE},
                     no_byte_range(416)},
        ScriptedCase{"ShortPartFails",
                     {{"HEAD", "", head_with_length("26214401")},
                      {"GET", FIRST_PART, partial('a', 1000, "bytes 0-26214399/26214401")}},
                     {HEAD, PROBE},
                     cut_short()},
        // The server sends the whole file for the first range: only the part asked for is kept.
        ScriptedCase{
            "OverlongPartIsCutAtItsEnd",
            {{"HEAD", "", head_with_length("26214401")},
             {"GET", FIRST_PART, partial('a', SEGMENT + 1, "bytes 0-26214400/26214401")},
             {"GET", "bytes=26214400-26214400", partial('b', 1, "bytes 26214400-26214400/26214401")}},
            {HEAD, PROBE, "GET bytes=26214400-26214400"},
            Runs{{'a', SEGMENT}, {'b', 1}}}),
    [](const auto& instance) { return instance.param.name; });

// No HEAD is scripted here, so the size query is refused and the probe has to find the size. A
// total in its Content-Range sets the further ranges exactly: 26,214,410 leaves 26214400-26214409.
// Without a total the download asks for full segments until a part comes short or the server
// answers 416. The buffer may then move, since nothing was known to reserve, and no percent is
// shown. A 416 to the probe itself means an empty package.
INSTANTIATE_TEST_SUITE_P(
    Probe, ScriptedCases,
    ::testing::Values(ScriptedCase{"Answered416IsAnEmptyPackage",
                                   {{"GET", FIRST_PART, body_of(416, 'x', 0)}},
                                   {HEAD, PROBE},
                                   Runs{},
                                   NO_PERCENT},
                      ScriptedCase{"TotalOfTheContentRange",
                                   {{"GET", FIRST_PART, HUNDRED_BYTES}},
                                   {HEAD, PROBE},
                                   Runs{{'a', 100}},
                                   ALL_AT_ONCE},
                      ScriptedCase{"TotalWithSpacesAroundIt",
                                   {{"GET", FIRST_PART, partial('a', 100, "bytes 0-99/ 100 ")}},
                                   {HEAD, PROBE},
                                   Runs{{'a', 100}},
                                   ALL_AT_ONCE},
                      ScriptedCase{"PromisedTotalCutShortFails",
                                   {{"GET", FIRST_PART, partial('a', 1000, "bytes 0-26214399/30000000")}},
                                   {HEAD, PROBE},
                                   cut_short()},
                      ScriptedCase{"TotalBeyondOneSegmentGoesOnInParts",
                                   {{"GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/26214410")},
                                    {"GET", "bytes=26214400-26214409",
                                     partial('b', 10, "bytes 26214400-26214409/26214410")}},
                                   {HEAD, PROBE, "GET bytes=26214400-26214409"},
                                   Runs{{'a', SEGMENT}, {'b', 10}}},
                      ScriptedCase{"TotalBeyondOneSegmentHasNoWholeFileFallback",
                                   {{"GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/26214410")},
                                    {"GET", "bytes=26214400-26214409", body_of(200, 'w', 10)}},
                                   {HEAD, PROBE, "GET bytes=26214400-26214409"},
                                   no_byte_range(200)},
                      ScriptedCase{"UnknownTotalAndAShortPartIsTheWholeFile",
                                   {{"GET", FIRST_PART, partial('a', 1000, "bytes 0-26214399/*")}},
                                   {HEAD, PROBE},
                                   Runs{{'a', 1000}},
                                   NO_PERCENT,
                                   true},
                      ScriptedCase{"UnknownTotalGoesOnUntil416",
                                   {{"GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/*")},
                                    {"GET", "bytes=26214400-52428799", body_of(416, 'x', 0)}},
                                   {HEAD, PROBE, "GET bytes=26214400-52428799"},
                                   Runs{{'a', SEGMENT}},
                                   std::nullopt,
                                   true},
                      ScriptedCase{
                          "UnknownTotalGoesOnUntilAShortPart",
                          {{"GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/*")},
                           {"GET", "bytes=26214400-52428799", partial('b', 7, "bytes 26214400-26214406/*")}},
                          {HEAD, PROBE, "GET bytes=26214400-52428799"},
                          Runs{{'a', SEGMENT}, {'b', 7}},
                          NO_PERCENT,
                          true},
                      ScriptedCase{"UnknownTotalAndAWholeFileLaterFails",
                                   {{"GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/*")},
                                    {"GET", "bytes=26214400-52428799", body_of(200, 'w', 10)}},
                                   {HEAD, PROBE, "GET bytes=26214400-52428799"},
                                   no_byte_range(200)},
                      ScriptedCase{"ContentRangeWithoutSlashHasNoTotal",
                                   {{"GET", FIRST_PART, partial('a', 10, "bytes 0-9")}},
                                   {HEAD, PROBE},
                                   Runs{{'a', 10}},
                                   NO_PERCENT,
                                   true},
                      ScriptedCase{"WithoutContentRangeThereIsNoTotal",
                                   {{"GET", FIRST_PART, body_of(206, 'a', 10)}},
                                   {HEAD, PROBE},
                                   Runs{{'a', 10}},
                                   NO_PERCENT,
                                   true},
                      ScriptedCase{"WholeFileOfItsContentLength",
                                   {{"GET", FIRST_PART, body_of(200, 'w', 5000)}},
                                   {HEAD, PROBE},
                                   Runs{{'w', 5000}}},
                      ScriptedCase{"WholeFileWithoutContentLengthTakesAnyLength",
                                   {{"GET", FIRST_PART, without_length(body_of(200, 'w', 5000))}},
                                   {HEAD, PROBE},
                                   Runs{{'w', 5000}},
                                   NO_PERCENT,
                                   true},
                      ScriptedCase{"OtherStatusFails",
                                   {{"GET", FIRST_PART, body_of(204, 'x', 0)}},
                                   {HEAD, PROBE},
                                   unexpected_status(204)},
                      ScriptedCase{"RedirectWithoutLocationIsAnotherStatus",
                                   {{"GET", FIRST_PART, body_of(302, 'x', 0)}},
                                   {HEAD, PROBE},
                                   unexpected_status(302)}),
    [](const auto& instance) { return instance.param.name; });

// --- memory for large sizes ---

// A size that fits a buffer but not the memory: the allocation fails, and so does the download, politely.
TEST_F(ScriptedDownload, SizeBeyondMemoryFailsWithoutAnyGet) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer ends the process on an allocation this large";
#endif
    // This is 2^62. Unlike the 2^64 - 1 of the size query cases it is below the largest signed
    // 64-bit number, so it gets as far as the allocation and fails there.
    on("HEAD", "", head_with_length("4611686018427387904"));

    auto package = download();

    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(package.error(), out_of_memory(4611686018427387904ull));
    // The memory is taken before the first part is asked for, so the size query is the one request
    // sent.
    EXPECT_EQ(requests_seen(), std::vector<std::string>{HEAD});
}

// The process's peak resident size in bytes since the last reset_peak_resident(), from its own counters.
std::uint64_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // Drops the six characters of the label. stoull skips the blanks before the number and
            // stops at the unit, so 12345 kB gives 12,641,280 bytes.
            return std::stoull(line.substr(6)) * 1024; // "VmHWM:   12345 kB"
        }
    }
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    // The failure is already recorded, so this 0 cannot let a test pass although it is below any
    // limit.
    return 0;
}

void reset_peak_resident() {
    // On Linux, writing 5 here sets the peak back to what is resident now. Without that, the 100
    // MiB download of an earlier test in the same process would still count. The temporary stream
    // is closed, and so written out, at the end of the statement.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A claimed size takes address space only: the memory in use follows the bytes that arrive. Here 1 MiB of
// a claimed 1 GiB arrives and the body then stalls until the client gives up.
TEST_F(ScriptedDownload, AClaimedSizeTakesMemoryOnlyForWhatArrives) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow of the reservation is memory in use";
#endif
    constexpr std::uint64_t CLAIMED = 1ULL << 30;
    on("HEAD", "", head_with_length(std::to_string(CLAIMED)));
    // The answer promises a full first part of a 1 GiB file, so the client goes on waiting for the
    // rest once the first MiB is in.
    Answer stalled = partial('a', SEGMENT, "bytes 0-26214399/" + std::to_string(CLAIMED));
    stalled.stall_after = 1 << 20;
    on("GET", FIRST_PART, stalled);
    // A client of its own that gives up after 1.5 seconds without data, so the stalled body does
    // not hold up the test for longer.
    const net::HttpsClient impatient{net::Trust{ca.root_pem()},
                                     net::TransferLimits{.stall_timeout = std::chrono::milliseconds(1500)}};
    // As late as possible, so that the peak covers the download and not the setting up.
    reset_peak_resident();

    auto package = download_package(log.sender(), impatient, server.url("/p.zip"));

    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(requests_seen(), (std::vector<std::string>{HEAD, PROBE}));
    // 150 MiB leaves room for the process itself and is still far below the claimed 1 GiB, which
    // would be exceeded if the whole reservation were touched.
    EXPECT_LT(peak_resident_bytes(), 150ULL << 20);
}

// --- percent and failure texts ---

// The probe's percent runs on the content-range total; a body past its total shows more than 100 %, with the
// bar clamped at 100.
TEST_F(ScriptedDownload, PercentFollowsTheBytesPastOneHundred) {
    on("HEAD", "", head_with_length("1000"));
    on("GET", "", body_of(200, 'a', 2000));

    auto package = download();

    ASSERT_FALSE(package.has_value());
    // The count is 2000 and not 1000: the body is read to its end and compared with the total
    // afterwards.
    EXPECT_EQ(package.error(), size_mismatch(2000, 1000));
    const auto progress = log.drain_progress();
    ASSERT_GE(progress.size(), 2u);
    // 2000 of 1000 bytes is 200 percent, for which the bar would stand at 36 + 96 = 132 without
    // the clamp.
    EXPECT_EQ(progress.back(), "Đang tải bản cập nhật... 200%@100.0");
}

// The window shows no share of a download until its size is known: the statuses say which is which.
TEST_F(ScriptedDownload, OnlyTheStatusBeforeTheSizeIsKnownHasNoSize) {
    on("HEAD", "", head_with_length("100"));
    on("GET", "", body_of(200, 'a', 100));

    ASSERT_TRUE(download().has_value());
    std::vector<std::pair<std::string, WorkSize>> sized;
    for (const UpdateStatus& status : log.drain()) {
        // Takes each status to be a Progress. Any other kind would make std::get throw and fail
        // the test.
        const Progress& progress = std::get<Progress>(status);
        sized.emplace_back(progress.text, progress.size);
    }
    // The finished text says 0.0 MB because 100 bytes are far less than a twentieth of a megabyte,
    // yet its size counts as known.
    EXPECT_EQ(sized, (std::vector<std::pair<std::string, WorkSize>>{
                         {"Đang tải bản cập nhật...", WorkSize::Unknown},
                         {"Đang tải bản cập nhật... 100%", WorkSize::Known},
                         {"Đã tải 0.0 MB", WorkSize::Known}}));
}

TEST_F(ScriptedDownload, UnknownTotalShowsNoPercent) {
    on("GET", FIRST_PART, partial('a', SEGMENT, "bytes 0-26214399/*"));
    // The first part was full and had no total, so a second one is asked for. The 416 says that
    // the file ended exactly at the segment.
    on("GET", "bytes=26214400-52428799", body_of(416, 'x', 0));

    ASSERT_TRUE(download().has_value());
    EXPECT_EQ(log.drain_progress(), (std::vector<std::string>{starting_status(), "Đã tải 25.0 MB@86.0"}));
}

TEST_F(ScriptedDownload, FirstPercentShownIsOneOrMore) {
    // One percent is 3000 bytes here. A first read smaller than that comes to 0 percent, which
    // must not be sent.
    on("GET", FIRST_PART, partial('a', 300'000, "bytes 0-299999/300000"));

    ASSERT_TRUE(download().has_value());
    const auto progress = log.drain_progress();
    // The start, at least one percent and the end. This makes the indexes used below valid, also
    // when the whole body comes in one read.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_FALSE(progress[1].starts_with("Đang tải bản cập nhật... 0%")) << progress[1];
    EXPECT_TRUE(progress[1].starts_with("Đang tải bản cập nhật... ")) << progress[1];
    EXPECT_EQ(progress[progress.size() - 2], "Đang tải bản cập nhật... 100%@84.0");
    // 300,000 bytes are 0.286 MB, rounded to 0.3.
    EXPECT_EQ(progress.back(), "Đã tải 0.3 MB@86.0");
}

// The client's own failure is carried as it was: its status and description, or a read error's description.
TEST_F(ScriptedDownload, FailedProbeCarriesTheClientsDescription) {
    // Nothing is scripted, so the server answers 404. Asking the client directly gives the
    // description to expect, and the test does not depend on its wording.
    auto direct = client.send(net::Request{"GET", server.url("/p.zip"), {}});
    ASSERT_FALSE(direct.has_value());
    ASSERT_EQ(direct.error().status, 404);

    auto package = download();

    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(package.error(), (DownloadFailure{.kind = DownloadFailureKind::Request,
                                                .status = 404,
                                                .detail = direct.error().description}));
}

TEST_F(ScriptedDownload, ReadErrorHalfWayIsTheErrorsOwnText) {
    on("HEAD", "", head_with_length("100000"));
    Answer cut = body_of(200, 'a', 100'000);
    // The server promises 100,000 bytes and breaks off after half of them, so the headers arrive
    // in order and the error comes while reading.
    cut.cut_after = 50'000;
    on("GET", "", cut);
    std::string own_text;
    {
        auto direct = client.send(net::Request{"GET", server.url("/p.zip"), {}});
        ASSERT_TRUE(direct.has_value());
        std::vector<std::uint8_t> chunk(net::READ_CHUNK_SIZE);
        // At most 100 reads, so a body that never fails cannot keep the test going. The loop stops
        // at the first error text.
        for (int reads = 0; reads < 100 && own_text.empty(); ++reads) {
            auto got = direct->read(chunk);
            // A read of 0 bytes would mean a proper end of the body, which a cut one must not
            // show.
            ASSERT_TRUE(!got || *got > 0) << "the cut body ended without an error";
            own_text = got ? "" : got.error();
        }
    }

    auto package = download();

    ASSERT_FALSE(package.has_value());
    EXPECT_FALSE(own_text.empty());
    // The failure carries the text alone and no status, although the answer itself had begun with
    // a 200.
    EXPECT_EQ(package.error(),
              (DownloadFailure{.kind = DownloadFailureKind::ReadFailed, .detail = own_text}));
}

TEST_F(ScriptedDownload, NonHttpsLinkIsRefusedWithoutAnyConnection) {
    // The port of the running server, so a connection, if one were made, would succeed and be
    // counted.
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/p.zip";
    auto direct = client.send(net::Request{"GET", url, {}});
    ASSERT_FALSE(direct.has_value());

    auto package = download_package(log.sender(), client, url);

    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(package.error(),
              (DownloadFailure{.kind = DownloadFailureKind::Request, .detail = direct.error().description}));
    // Covers the direct request as well as the download: both are refused by the link alone,
    // before anything is sent.
    EXPECT_EQ(server.connections(), 0u);
}

// --- the request layer on its own ---

TEST_F(ScriptedDownload, ZeroLimitReadsNothing) {
    on("GET", "", body_of(200, 'a', 10));
    auto response = request_range(client, server.url("/p.zip"), std::nullopt);
    ASSERT_TRUE(response.has_value()) << failure_text(response.error());
    // Two bytes that are there beforehand, to show that the buffer is neither cleared nor added
    // to.
    PackageBuffer buffer = {1, 2};
    std::uint64_t last_percent = 0;

    // The 0 is the most bytes to take and the 10 the total that the percent is counted against.
    // Ten bytes are waiting in the answer, so it is the limit and not an empty body that stops the
    // read.
    auto got = read_body(std::move(*response), buffer, 0, 10, log.sender(), last_percent);

    ASSERT_TRUE(got.has_value()) << failure_text(got.error());
    EXPECT_EQ(*got, 0u);
    EXPECT_EQ(buffer, (PackageBuffer{1, 2}));
    // With nothing read there is no progress to tell, so no status is sent either.
    EXPECT_TRUE(log.drain().empty());
}

// Reads 50 more bytes after the 9,950 of earlier parts.
class PercentOfTheBuffer : public ScriptedDownload {
protected:
    // The caller chooses the total, and with it what share the 10,000 bytes make. The buffer and
    // last_percent live in the fixture, so a test can set them before the read and look at them
    // after it.
    std::expected<std::uint64_t, DownloadFailure> read_fifty(std::uint64_t progress_total) {
        on("GET", "", body_of(200, 'a', 50));
        auto response = request_range(client, server.url("/p.zip"), std::nullopt);
        if (!response) {
            return std::unexpected(response.error());
        }
        // No limit is given here, so the body is read to its end.
        return read_body(std::move(*response), buffer, std::nullopt, progress_total, log.sender(),
                         last_percent);
    }
    // The parentheses make 9950 copies of 'z'. Braces would be taken as a list of two bytes.
    PackageBuffer buffer = PackageBuffer(9950, 'z');
    std::uint64_t last_percent = 0;
};

TEST_F(PercentOfTheBuffer, CountsTheBytesOfEarlierParts) {
    auto got = read_fifty(10'000);

    ASSERT_TRUE(got.has_value()) << failure_text(got.error());
    EXPECT_EQ(*got, 50u);
    // The percent counts the whole buffer: 9950 + 50 of 10,000 is 100. Counting only the bytes of
    // this read would give 0.
    EXPECT_EQ(last_percent, 100u);
    const auto progress = log.drain_progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "Đang tải bản cập nhật... 100%@84.0");
    // The 50 bytes may come in more than one read. A first read of fewer than 50 leaves the buffer
    // between 99.5 and 100 percent, which rounds down to 99.
    EXPECT_TRUE(progress.front().starts_with("Đang tải bản cập nhật... 99%") ||
                progress.front().starts_with("Đang tải bản cập nhật... 100%"))
        << progress.front();
}

TEST_F(PercentOfTheBuffer, IsSentOnlyWhenItDiffersFromTheLastOneSent) {
    // Stands for a 1 percent that an earlier part has already sent.
    last_percent = 1;

    auto got = read_fifty(1'000'000); // 10,000 bytes of 1,000,000: still 1 %

    ASSERT_TRUE(got.has_value()) << failure_text(got.error());
    // The bytes were added to the buffer all the same. What is left out is the repeated status.
    EXPECT_EQ(buffer.size(), 10'000u);
    EXPECT_EQ(last_percent, 1u);
    EXPECT_TRUE(log.drain().empty());
}

TEST(ParseDecimalU64, AcceptsOnlyPlainDigitsThatFit) {
    // One leading plus sign and leading zeros are accepted, and the largest value is 2^64 - 1, one
    // more being refused instead of wrapping to 0. Blanks are refused even at the ends, so the
    // total written as " 100 " in a probe case above must have been trimmed before it is parsed.
    // The last input is a digit of another script, which does not count as one here.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"123", 123},
        {"+123", 123},
        {"007", 7},
        {"18446744073709551615", 18'446'744'073'709'551'615u},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1 2", std::nullopt},
        {"1,000", std::nullopt},
        {"1_000", std::nullopt},
        {"0x1F", std::nullopt},
        {"1f", std::nullopt},
        {"١", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(parse_decimal_u64(input), expected) << '"' << input << '"';
    }
}

} // namespace
} // namespace zento
