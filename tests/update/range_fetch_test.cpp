// Index of this file:
//   - the requests a set of ranges makes
//   - nginx: ranges, merged requests, kept-alive connections, progress
//   - the scripted server: cuts, stalls, validators and answers that are not the bytes asked for
//   - a host without ranges
//   - a whole small file

#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "net/https_client.h"
#include "update/failure_text.h"
#include "update/nginx_log.h"
#include "update/range_fetch.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace zento {
namespace {

using namespace std::chrono_literals;
using test::Answer;

// Every byte differs from its neighbours and from the bytes 251 places on, so a misplaced byte shows.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The values run 0, 7, 14 up to 245 and then 252 % 251 = 1, so no value comes twice within
        // a run of 251 bytes.
        text[i] = static_cast<char>(i * 7 % 251);
    }
    return text;
}

// Copies with an explicit length, because the pattern holds zero bytes that would end a C string.
std::string text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes each range should bring, from the file's content.
std::vector<std::string> expected_bytes(const std::string& file, const std::vector<FileRange>& ranges) {
    std::vector<std::string> pieces;
    for (const FileRange& range : ranges) {
        // substr cuts a length that runs past the end and throws when the offset does, so the
        // ranges are expected to lie within the file.
        pieces.push_back(file.substr(range.offset, range.length));
    }
    return pieces;
}

// Gives one piece for each range asked for, in the order asked, even where several ranges came in
// one merged answer.
std::vector<std::string> pieces_of(const FetchedRanges& fetched) {
    std::vector<std::string> pieces;
    for (std::size_t index = 0; index < fetched.size(); ++index) {
        pieces.push_back(text_of(fetched[index]));
    }
    return pieces;
}

// Every value told, in order.
class ProgressRecord final : public RangeProgress {
public:
    // Takes no lock: the fetch is expected to tell its progress on the thread that called it, and
    // the recorded thread ids let a test check that.
    void arrived(std::uint64_t received, std::uint64_t total) override {
        values.push_back(received);
        totals.insert(total);
        threads.insert(std::this_thread::get_id());
    }
    std::vector<std::uint64_t> values;
    // A set, so that a total which stays the same throughout leaves exactly one value.
    std::set<std::uint64_t> totals;
    std::set<std::thread::id> threads;
};

// --- the requests a set of ranges makes ---

struct PlanCase {
    std::string name;
    std::vector<FileRange> ranges;
    // Offset, length, index of the first range served and number of ranges served: {0, 20, 0, 2}
    // is twenty bytes from 0 that carry ranges 0 and 1.
    std::vector<RangeRequest> requests;
    // GoogleTest prints a parameter through this function, so a failure shows the case's name and
    // not its raw bytes.
    friend void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

// Merging with a gap of at most 100 bytes and requests of at most 1000.
TEST_P(Plans, MergeNeighboursWithinTheGapAndTheRequestSize) {
    RangeFetchOptions options;
    options.merge_gap = 100;
    options.request_max = 1000;
    EXPECT_EQ(plan_requests(GetParam().ranges, options), GetParam().requests);
    std::uint64_t total = 0;
    for (const auto& request : GetParam().requests) {
        total += request.length;
    }
    // Counts what travels, gaps included: two ranges of 10 bytes with 100 between them make 120,
    // not 20.
    EXPECT_EQ(requested_bytes(GetParam().ranges, options), total);
}

// Both limits are inclusive. Ranges at 0 and 110 leave a gap of exactly 100 and merge, while 111
// leaves 101 and does not. In the merged case the third range ends at 1000, which just fits, and
// the fourth would make 1010 and so starts a request. A range of 5000 exceeds the limit by itself:
// it is not split and takes no neighbours, though its gaps of 40 and 10 would allow it.
INSTANTIATE_TEST_SUITE_P(
    RangeFetch, Plans,
    ::testing::Values(PlanCase{"None", {}, {}}, PlanCase{"One", {{5, 10}}, {{5, 10, 0, 1}}},
                      PlanCase{"Adjacent", {{0, 10}, {10, 10}}, {{0, 20, 0, 2}}},
                      PlanCase{"GapOfExactlyTheLimit", {{0, 10}, {110, 10}}, {{0, 120, 0, 2}}},
                      PlanCase{
                          "GapOneBeyondTheLimit", {{0, 10}, {111, 10}}, {{0, 10, 0, 1}, {111, 10, 1, 1}}},
                      PlanCase{"MergedUpToTheRequestSize",
                               {{0, 400}, {450, 500}, {960, 40}, {1000, 10}},
                               {{0, 1000, 0, 3}, {1000, 10, 3, 1}}},
                      PlanCase{"ALongRangeStaysWhole",
                               {{0, 10}, {50, 5000}, {5060, 10}},
                               {{0, 10, 0, 1}, {50, 5000, 1, 1}, {5060, 10, 2, 1}}}),
    [](const auto& instance) { return instance.param.name; });

// --- nginx: ranges, merged requests, kept-alive connections, progress ---

// "bytes=..." of each access-log line for path, sorted (requests run at once, in any order).
std::vector<std::string> ranges_asked(const std::vector<std::string>& log, const std::string& path) {
    std::vector<std::string> ranges;
    for (const auto& line : log) {
        // The space after the path keeps a longer path with the same beginning from matching.
        if (line.starts_with("GET " + path + " ")) {
            const auto at = line.find("range=") + 6;
            // Runs to the next space, or to the end of the line when none follows, because substr
            // clamps the length. A line for the path is expected to hold a range= field.
            ranges.push_back(line.substr(at, line.find(' ', at) - at));
        }
    }
    // Sorted as text, not by number, so the expected lists have to be in text order too.
    std::ranges::sort(ranges);
    return ranges;
}

// The value of field (e.g. "connection=") in each access-log line.
std::vector<std::string> field_of(const std::vector<std::string>& log, const std::string& field) {
    std::vector<std::string> values;
    for (const auto& line : log) {
        const auto at = line.find(field);
        // Lines without the field are left out, so the result can be shorter than the log.
        if (at != std::string::npos) {
            const auto start = at + field.size();
            values.push_back(line.substr(start, line.find(' ', start) - start));
        }
    }
    return values;
}

class NginxRanges : public ::testing::Test {
protected:
    // The server is already running when the file is written, since members are initialised before
    // this body. That is enough, as the file is there before a test sends its first request.
    NginxRanges() { test::write_file(root / "file.bin", file); }

    // Order matters among these members: the server and the client are built from the certificate
    // authority, and the server from the directory, so both sources are declared first and
    // destroyed last.
    test::TestCa ca;
    test::TempDir root;
    // 3'145'745 bytes, an odd size whose last byte is at offset 3'145'744.
    std::string file = pattern(3 * 1024 * 1024 + 17);
    test::NginxServer server{ca, root.path()};
    net::HttpsClient client{net::Trust{ca.root_pem()}};
};

struct NginxCase {
    std::string name;
    std::vector<FileRange> ranges;
    std::vector<std::string> asked; // sorted
    friend void PrintTo(const NginxCase& c, std::ostream* out) { *out << c.name; }
};

class NginxRangeCases : public NginxRanges, public ::testing::WithParamInterface<NginxCase> {};

// Compares the bytes that came with the file and the requests in nginx's own log with those
// planned, so a fetch that brings the right bytes through the wrong requests fails as well.
TEST_P(NginxRangeCases, BringEachRangesBytesWithTheRequestsPlanned) {
    const auto& ranges = GetParam().ranges;
    ProgressRecord progress;
    auto fetched = fetch_ranges(client, server.url("/file.bin"), ranges, file.size(), &progress);
    ASSERT_TRUE(fetched) << failure_text(fetched.error().download);
    EXPECT_EQ(pieces_of(*fetched), expected_bytes(file, ranges));
    EXPECT_EQ(ranges_asked(test::access_log_of(server, GetParam().asked.size()), "/file.bin"),
              GetParam().asked);
    // Progress grows to what the requests carry, told on this thread.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::ranges::is_sorted(progress.values));
    // The end value counts the gaps that merged requests carry. For the neighbours case that is
    // 65'640 + 10 = 65'650 bytes, although the ranges themselves add up to 114.
    EXPECT_EQ(progress.values.back(), requested_bytes(ranges));
    EXPECT_EQ(progress.totals, std::set<std::uint64_t>{requested_bytes(ranges)});
    EXPECT_EQ(progress.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// The ends in a Range header are inclusive: 70'000 bytes from 1'000'000 end at 1'069'999. In the
// neighbours case the gap from 110 to 65'646 is exactly 65'536 and is still merged, while the one
// from 65'650 to 200'000 is not. The last case adds up to the whole file in a single request.
INSTANTIATE_TEST_SUITE_P(
    RangeFetch, NginxRangeCases,
    ::testing::Values(NginxCase{"OneInTheMiddle", {{1'000'000, 70'000}}, {"bytes=1000000-1069999"}},
                      NginxCase{"TheLastByte", {{3'145'744, 1}}, {"bytes=3145744-3145744"}},
                      NginxCase{"NeighboursMergedAcrossTheirGap",
                                {{10, 100}, {65'646, 4}, {200'000, 10}},
                                {"bytes=10-65649", "bytes=200000-200009"}},
                      NginxCase{"AdjacentRangesOfTheWholeFileInOneRequest",
                                {{0, 1'000'000}, {1'000'000, 1'000'000}, {2'000'000, 1'145'745}},
                                {"bytes=0-3145744"}}),
    [](const auto& instance) { return instance.param.name; });

// Many ranges far apart: one request each, on a few connections kept alive across both fetches, and no
// TLS handshake beyond those connections' first ones.
TEST_F(NginxRanges, ManyRangesTakeAFewConnectionsKeptForTheNextFetch) {
    std::vector<FileRange> ranges;
    // Gives the offsets 0 to 3'100'000, which makes 32 ranges with 99'000 bytes between them, too
    // far apart to merge.
    for (std::uint64_t offset = 0; offset + 1000 < file.size(); offset += 100'000) {
        ranges.push_back({offset, 1000});
    }
    ASSERT_EQ(ranges.size(), 32u);
    // The client is shared by both rounds, so connections left open by the first can serve the
    // second.
    for (int fetch = 0; fetch < 2; ++fetch) {
        auto fetched = fetch_ranges(client, server.url("/file.bin"), ranges, file.size(), nullptr);
        ASSERT_TRUE(fetched) << failure_text(fetched.error().download);
        EXPECT_EQ(pieces_of(*fetched), expected_bytes(file, ranges));
    }
    const auto log = test::access_log_of(server, 64);
    ASSERT_EQ(ranges_asked(log, "/file.bin").size(), 64u);
    const auto connections = field_of(log, "connection=");
    const std::set<std::string> distinct(connections.begin(), connections.end());
    // Guards against an empty set: if the log held no connection field, the upper bound below
    // would pass without testing anything.
    EXPECT_GE(distinct.size(), 1u);
    EXPECT_LE(distinct.size(), RANGE_CONNECTIONS) << "connections of 64 requests";
}

// A second connection opened while the first is busy resumes the first one's TLS session.
TEST_F(NginxRanges, ANewConnectionOfTheSameClientResumesItsTlsSession) {
    // The body is left unread, which keeps this connection occupied and makes the fetch below open
    // a second one.
    auto busy = client.send(net::Request{"GET", server.url("/file.bin"), {}});
    ASSERT_TRUE(busy) << busy.error().description;
    auto fetched =
        fetch_ranges(client, server.url("/file.bin"), std::vector<FileRange>{{5, 5}}, file.size(), nullptr);
    ASSERT_TRUE(fetched) << failure_text(fetched.error().download);
    EXPECT_EQ(pieces_of(*fetched), expected_bytes(file, {{5, 5}}));
    std::array<std::uint8_t, 65'536> rest{};
    // Reads the body to its end, or to an error, so that nginx can finish this answer and log it.
    for (auto got = busy->read(rest); got && *got > 0; got = busy->read(rest)) {
    }
    // nginx logs each request when its answer is sent, in either order here.
    std::map<std::string, std::string> resumed_by_range;
    std::set<std::string> connections;
    for (const auto& line : test::access_log_of(server, 2)) {
        const std::vector<std::string> one{line};
        // at(0) throws when a field is missing from the line, so a changed log format fails the
        // test instead of passing unnoticed.
        resumed_by_range[field_of(one, "range=").at(0)] = field_of(one, "tls-reused=").at(0);
        connections.insert(field_of(one, "connection=").at(0));
    }
    // nginx writes "-" for a request without a Range header, "." for a full TLS handshake and "r"
    // for a resumed session.
    EXPECT_EQ(resumed_by_range, (std::map<std::string, std::string>{{"-", "."}, {"bytes=5-9", "r"}}));
    EXPECT_EQ(connections.size(), 2u);
}

// --- the scripted server: cuts, stalls, validators and answers that are not the bytes asked for ---

constexpr std::uint64_t FILE_SIZE = 10'000;
const std::string FILE_BYTES = pattern(FILE_SIZE);

// A 206 with bytes first..last of the file and the validator headers given.
Answer partial(std::uint64_t first, std::uint64_t last, std::vector<test::LogHeader> validators = {}) {
    // Both ends are inclusive, so the body has last - first + 1 bytes: 1000 to 2999 is 2000. The
    // range has to lie within the file.
    Answer answer;
    answer.status = 206;
    answer.headers = std::move(validators);
    answer.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                   "/" + std::to_string(FILE_SIZE)});
    answer.body = FILE_BYTES.substr(first, last - first + 1);
    return answer;
}

// Takes its answer by value and returns the changed copy. The headers still speak of the whole
// range, so the client can tell that bytes are missing.
Answer cut(Answer answer, std::size_t after) {
    answer.cut_after = after;
    return answer;
}

// Each request the server saw: its Range and If-Range ("-" when absent).
std::vector<std::string> ranges_with_validators(const test::ScriptedServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
        seen.push_back(request.header("Range").value_or("-") +
                       " if-range=" + request.header("If-Range").value_or("-"));
    }
    return seen;
}

class ScriptedRanges : public ::testing::Test {
protected:
    // Short pauses between attempts; the product's are a few tenths of a second.
    ScriptedRanges() { options.retry_pauses = {10ms, 10ms, 10ms}; }

    // Goes through the members, so a test adjusts options before calling and reads progress
    // afterwards.
    std::expected<FetchedRanges, RangeFetchFailure> fetch(std::vector<FileRange> ranges) {
        return fetch_ranges(client, server.url("/f"), ranges, FILE_SIZE, &progress, options);
    }

    test::TestCa ca;
    test::ScriptedServer server{ca};
    // The client gives up on a silent connection after 300 ms, which keeps the stall test short.
    net::HttpsClient client{net::Trust{ca.root_pem()},
                            net::TransferLimits{.stall_timeout = 300ms, .low_speed_time = 300ms}};
    RangeFetchOptions options;
    ProgressRecord progress;
};

struct ResumeCase {
    std::string name;
    std::vector<test::LogHeader> validators;
    // What the second and later requests should carry; the first has nothing yet to compare with.
    std::string if_range;
    friend void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }
};

class Resumes : public ScriptedRanges, public ::testing::WithParamInterface<ResumeCase> {};

// Cut twice: each request starts where the answer before it ended, under If-Range, on a new connection
// each time (the server closes every one).
TEST_P(Resumes, ACutRangeIsAskedAgainFromItsFirstMissingByte) {
    const auto& validators = GetParam().validators;
    // The answers join without overlap: 700 bytes from 1000, then 500 from 1700, then the last 800
    // from 2200, together 2000. Answers are looked up by the exact range, so a request resuming at
    // another offset would find none.
    server.answer("GET /f bytes=1000-2999", cut(partial(1000, 2999, validators), 700));
    server.answer("GET /f bytes=1700-2999", cut(partial(1700, 2999, validators), 500));
    server.answer("GET /f bytes=2200-2999", partial(2200, 2999, validators));
    auto fetched = fetch({{1000, 2000}});
    ASSERT_TRUE(fetched) << failure_text(fetched.error().download);
    EXPECT_EQ(pieces_of(*fetched), expected_bytes(FILE_BYTES, {{1000, 2000}}));
    const std::string if_range = GetParam().if_range;
    EXPECT_EQ(ranges_with_validators(server),
              (std::vector<std::string>{"bytes=1000-2999 if-range=-", "bytes=1700-2999 if-range=" + if_range,
                                        "bytes=2200-2999 if-range=" + if_range}));
    EXPECT_EQ(server.connections(), 3u);
    ASSERT_FALSE(progress.values.empty());
    // The bytes of the three answers add up to the range's length, so nothing was counted twice
    // across the resumptions.
    EXPECT_EQ(progress.values.back(), 2000u);
}

// A strong ETag is preferred over the date. A weak one does not promise identical bytes and may
// not be used in If-Range, so the date is sent in its place.
INSTANTIATE_TEST_SUITE_P(
    RangeFetch, Resumes,
    ::testing::Values(ResumeCase{"OnTheStrongETag",
                                 {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 04 Jan 2027 10:00:00 GMT"}},
                                 "\"v1\""},
                      ResumeCase{"OnLastModifiedBesideAWeakETag",
                                 {{"ETag", "W/\"v1\""}, {"Last-Modified", "Mon, 04 Jan 2027 10:00:00 GMT"}},
                                 "Mon, 04 Jan 2027 10:00:00 GMT"}),
    [](const auto& instance) { return instance.param.name; });

// Without a validator the bytes that came cannot be known to be of the same file: each attempt asks for the
// whole request again.
TEST_F(ScriptedRanges, WithoutAValidatorACutRangeIsAskedAgainWhole) {
    server.answer("GET /f bytes=0-999", cut(partial(0, 999), 400));
    // Scripted although it should not be asked for: a fetch that resumed without a validator would
    // succeed here, and the test would catch it.
    server.answer("GET /f bytes=400-999", partial(400, 999));
    auto fetched = fetch({{0, 1000}});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().download.kind, DownloadFailureKind::ReadFailed);
    // The first attempt and three retries, one for each pause in the options, all from byte 0.
    EXPECT_EQ(ranges_with_validators(server), std::vector<std::string>(4, "bytes=0-999 if-range=-"));
    // Told once: the bytes that came again are not counted again.
    EXPECT_EQ(progress.values, std::vector<std::uint64_t>{400});
}

TEST_F(ScriptedRanges, AStalledRangeIsAskedAgainFromItsFirstMissingByte) {
    Answer stalled = partial(0, 1999, {{"ETag", "\"s\""}});
    // The server sends 1500 bytes and then goes silent with the connection still open. The
    // client's stall limit turns that into a failed read, which is resumed like a cut.
    stalled.stall_after = 1500;
    server.answer("GET /f bytes=0-1999", stalled);
    server.answer("GET /f bytes=1500-1999", partial(1500, 1999, {{"ETag", "\"s\""}}));
    auto fetched = fetch({{0, 2000}});
    ASSERT_TRUE(fetched) << failure_text(fetched.error().download);
    EXPECT_EQ(pieces_of(*fetched), expected_bytes(FILE_BYTES, {{0, 2000}}));
    EXPECT_EQ(ranges_with_validators(server),
              (std::vector<std::string>{"bytes=0-1999 if-range=-", "bytes=1500-1999 if-range=\"s\""}));
}

// Four attempts in all, each cut: the fetch fails with the last read's failure, worded as the download's.
TEST_F(ScriptedRanges, ARangeCutEveryTimeFailsAfterItsRetries) {
    // Scripts an answer for ten starts, 0 to 900, each giving 100 bytes before its cut. Only the
    // first four are reached: bytes gained on the way do not buy further attempts.
    for (std::uint64_t start = 0; start < 1000; start += 100) {
        server.answer("GET /f bytes=" + std::to_string(start) + "-999",
                      cut(partial(start, 999, {{"ETag", "\"c\""}}), 100));
    }
    auto fetched = fetch({{0, 1000}});
    ASSERT_FALSE(fetched);
    // The server does answer ranges, so this is a failed download and not a reason to report that
    // ranges are unsupported.
    EXPECT_FALSE(fetched.error().no_ranges);
    EXPECT_EQ(fetched.error().download.kind, DownloadFailureKind::ReadFailed);
    // Only the beginning is compared, because the rest is the wording of the underlying read
    // error.
    EXPECT_TRUE(failure_text(fetched.error().download)
                    .starts_with(server.url("/f") + ": error reading the response body: "))
        << failure_text(fetched.error().download);
    EXPECT_EQ(ranges_with_validators(server),
              (std::vector<std::string>{"bytes=0-999 if-range=-", "bytes=100-999 if-range=\"c\"",
                                        "bytes=200-999 if-range=\"c\"", "bytes=300-999 if-range=\"c\""}));
}

// The file replaced after the first answer: the server's 200 to If-Range, or a 206 of another version from a
// server that ignores If-Range. Nothing of the two is put together: no ranges, the whole file instead.
TEST_F(ScriptedRanges, AFileChangedBetweenTwoAnswersIsNeverPutTogether) {
    Answer whole_new;
    whole_new.status = 200;
    whole_new.headers = {{"ETag", "\"v2\""}};
    // Five bytes longer than the old file, so it differs in size as well as in its ETag.
    whole_new.body = pattern(FILE_SIZE + 5);
    for (const Answer& second : {whole_new, partial(600, 999, {{"ETag", "\"v2\""}})}) {
        // A new server for each second answer, so that scripts and seen requests do not mix. It
        // uses the same certificate authority, which the fixture's client trusts.
        test::ScriptedServer changing(ca);
        changing.answer("GET /f bytes=0-999", cut(partial(0, 999, {{"ETag", "\"v1\""}}), 600));
        changing.answer("GET /f bytes=600-999", second);
        auto fetched = fetch_ranges(client, changing.url("/f"), std::vector<FileRange>{{0, 1000}}, FILE_SIZE,
                                    nullptr, options);
        ASSERT_FALSE(fetched);
        // The whole failure is compared, so no download error may be set beside no_ranges.
        EXPECT_EQ(fetched.error(), RangeFetchFailure{.no_ranges = true});
        EXPECT_EQ(ranges_with_validators(changing),
                  (std::vector<std::string>{"bytes=0-999 if-range=-", "bytes=600-999 if-range=\"v1\""}));
    }
}

struct WrongAnswerCase {
    std::string name;
    Answer answer;
    std::string text;
    friend void PrintTo(const WrongAnswerCase& c, std::ostream* out) { *out << c.name; }
};

class WrongAnswers : public ScriptedRanges, public ::testing::WithParamInterface<WrongAnswerCase> {};

// Answers that are not the bytes asked for fail at once, without a second request.
TEST_P(WrongAnswers, FailTheFetchWithTheDownloadsText) {
    server.answer("GET /f bytes=0-999", GetParam().answer);
    auto fetched = fetch({{0, 1000}});
    ASSERT_FALSE(fetched);
    EXPECT_FALSE(fetched.error().no_ranges);
    EXPECT_EQ(failure_text(fetched.error().download), GetParam().text);
    // One request in all: asking again would bring the same wrong answer, unlike a cut or a server
    // error.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The status and the 1000 body bytes stay right and just the header is replaced, so the refusal
// has to come from reading Content-Range.
Answer with_content_range(std::string value) {
    Answer answer = partial(0, 999);
    answer.headers = {{"Content-Range", std::move(value)}};
    return answer;
}

Answer without_content_range() {
    Answer answer = partial(0, 999);
    answer.headers.clear();
    return answer;
}

Answer status_only(std::uint16_t status) {
    Answer answer;
    answer.status = status;
    return answer;
}

// The first three headers are one byte short, one byte too large in the file size, and without a
// size. The last of these is valid HTTP, but it cannot show that the file is the one expected. The
// failure text carries the status as it came.
INSTANTIATE_TEST_SUITE_P(
    RangeFetch, WrongAnswers,
    ::testing::Values(
        WrongAnswerCase{"ContentRangeOfOtherBytes", with_content_range("bytes 0-998/10000"),
                        "Máy chủ không trả đoạn byte (HTTP 206)"},
        WrongAnswerCase{"ContentRangeOfAnotherSize", with_content_range("bytes 0-999/10001"),
                        "Máy chủ không trả đoạn byte (HTTP 206)"},
        WrongAnswerCase{"ContentRangeWithoutSize", with_content_range("bytes 0-999/*"),
                        "Máy chủ không trả đoạn byte (HTTP 206)"},
        WrongAnswerCase{"NoContentRange", without_content_range(), "Máy chủ không trả đoạn byte (HTTP 206)"},
        WrongAnswerCase{"NotSatisfiable", status_only(416), "Máy chủ không trả đoạn byte (HTTP 416)"},
        WrongAnswerCase{"NoContent", status_only(204), "Máy chủ không trả đoạn byte (HTTP 204)"}),
    [](const auto& instance) { return instance.param.name; });

// Nothing is scripted, and the server answers an unknown request with 404. That is final, so a
// single request is made.
TEST_F(ScriptedRanges, AMissingFileFailsAsTheDownloadsRequestWithoutRetries) {
    auto fetched = fetch({{0, 1000}});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(failure_text(fetched.error().download),
              "Tải ZIP thất bại: " + server.url("/f") + ": status code 404");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A server error may pass: asked again, as a cut is.
TEST_F(ScriptedRanges, AServerErrorIsAskedAgain) {
    server.answer("GET /f bytes=0-999", status_only(503));
    auto fetched = fetch({{0, 1000}});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(failure_text(fetched.error().download),
              "Tải ZIP thất bại: " + server.url("/f") + ": status code 503");
    // One attempt and three retries. The 503 is scripted once and given to each of them.
    EXPECT_EQ(server.requests().size(), 4u);
}

// A server that ignores Range answers 200 with the whole file. The fetch stops at the status
// without a retry and leaves the caller to download the file whole.
TEST_F(ScriptedRanges, A200ToARangedRequestIsNoRangesItsBodyLeftUnread) {
    Answer whole;
    whole.body = FILE_BYTES;
    server.answer("GET /f bytes=0-999", whole);
    auto fetched = fetch({{0, 1000}});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), RangeFetchFailure{.no_ranges = true});
    EXPECT_EQ(server.requests().size(), 1u);
    // Either nothing was told or a zero was; bytes of the unwanted body must not show as progress.
    EXPECT_TRUE(progress.values.empty() || progress.values.back() == 0);
}

// A server that closes every connection: each of several requests on a new one.
TEST_F(ScriptedRanges, AServerThatClosesEveryConnectionGetsANewOneForEachRequest) {
    const std::vector<FileRange> ranges{{0, 100}, {2000, 100}, {4000, 100}, {6000, 100}, {8000, 100}};
    for (const FileRange& range : ranges) {
        server.answer("GET /f bytes=" + std::to_string(range.offset) + "-" +
                          std::to_string(range.offset + range.length - 1),
                      partial(range.offset, range.offset + range.length - 1, {{"ETag", "\"k\""}}));
    }
    // Without this the ranges, 1900 bytes apart, would merge into one request, and the scripted
    // answers for the single ranges would not be asked for.
    options.merge_gap = 0;
    auto fetched = fetch(ranges);
    ASSERT_TRUE(fetched) << failure_text(fetched.error().download);
    EXPECT_EQ(pieces_of(*fetched), expected_bytes(FILE_BYTES, ranges));
    EXPECT_EQ(server.connections(), 5u);
}

// In a file of 10'000 bytes these are a range ending one past the end, one starting at the end, an
// empty one, two in falling order and two sharing byte 99. The failure takes the form of a 416,
// although no server was asked.
TEST_F(ScriptedRanges, RangesOutsideTheFileOrOutOfOrderAreRefusedWithoutARequest) {
    const std::vector<std::vector<FileRange>> refused{
        {{9'999, 2}}, {{10'000, 1}}, {{0, 0}}, {{100, 10}, {50, 10}}, {{0, 100}, {99, 10}}};
    for (const auto& ranges : refused) {
        auto fetched = fetch(ranges);
        ASSERT_FALSE(fetched);
        EXPECT_EQ(failure_text(fetched.error().download), "Máy chủ không trả đoạn byte (HTTP 416)");
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

// --- a host without ranges ---

TEST(PlainHost, PythonsFileServerGivesNoRanges) {
    const test::TestCa ca;
    const test::TempDir root;
    const std::string file = pattern(200'000);
    test::write_file(root / "file.bin", file);
    const test::PlainServer server(ca, root.path());
    const net::HttpsClient client{net::Trust{ca.root_pem()}};
    // Two ranges too far apart to merge, so two requests are planned, and they may run at once.
    auto fetched = fetch_ranges(client, server.url("/file.bin"),
                                std::vector<FileRange>{{10, 10}, {150'000, 10}}, file.size(), nullptr);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), RangeFetchFailure{.no_ranges = true});
    const std::set<std::string> asked{"GET /file.bin range=bytes=10-19",
                                      "GET /file.bin range=bytes=150000-150009"};
    ASSERT_FALSE(server.requests().empty());
    // The first 200 ends the fetch, and the other request may or may not have been sent by then.
    // So the test requires at least one request and checks that those seen were planned, without
    // fixing their number.
    for (const auto& line : server.requests()) {
        EXPECT_TRUE(asked.contains(line)) << line;
    }
}

// --- a whole small file ---

TEST_F(NginxRanges, AWholeFileWithinItsLimitComesWhole) {
    // The limit is inclusive: a file of exactly that size is accepted.
    auto whole = fetch_whole(client, server.url("/file.bin"), file.size());
    ASSERT_TRUE(whole) << failure_text(whole.error());
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of three megabytes.
    EXPECT_TRUE(text_of(*whole) == file);
}

TEST_F(NginxRanges, AWholeFileOverItsLimitFails) {
    auto whole = fetch_whole(client, server.url("/file.bin"), file.size() - 1);
    ASSERT_FALSE(whole);
    // The text gives the file's size first and then the limit it went over, here by one byte.
    EXPECT_EQ(failure_text(whole.error()), "File tải thiếu (3145745 / 3145744 byte)");
}

TEST_F(NginxRanges, AMissingWholeFileFailsWithItsStatus) {
    auto whole = fetch_whole(client, server.url("/none.index"), 100);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().status, 404);
    EXPECT_EQ(failure_text(whole.error()),
              "Tải ZIP thất bại: " + server.url("/none.index") + ": status code 404");
}

class ScriptedWhole : public ::testing::Test {
protected:
    test::TestCa ca;
    test::ScriptedServer server{ca};
    const net::HttpsClient client{net::Trust{ca.root_pem()}};
};

TEST_F(ScriptedWhole, ABodyPastItsLimitWithoutALengthFailsOnceItPassesIt) {
    Answer endless;
    endless.body = std::string(1000, 'x');
    // Makes 1'000'000 bytes, ten times the limit. They are sent in chunks without a length, so the
    // excess can be noticed only while reading.
    endless.repeat = 1000;
    endless.chunked = true;
    server.answer("/i", endless);
    auto whole = fetch_whole(client, server.url("/i"), 100'000);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind, DownloadFailureKind::SizeMismatch);
    EXPECT_GT(whole.error().bytes, 100'000u);
    // The fetch stops at the read that crosses the limit, so it overshoots by no more than one
    // buffer of 65'536 bytes and does not take in the whole body.
    EXPECT_LE(whole.error().bytes, 100'000u + 65'536u);
    EXPECT_EQ(whole.error().expected_bytes, 100'000u);
}

// The limit holds for the body as decoded, whatever length the compressed one announced.
TEST_F(ScriptedWhole, AGzipBodyIsMeasuredDecoded) {
    Answer compressed;
    compressed.body = pattern(50'000);
    compressed.encoding = "gzip";
    server.answer("/i", compressed);
    // The limit equals the decoded size and passes; 49'999 below is one byte too few and fails.
    auto whole = fetch_whole(client, server.url("/i"), 50'000);
    ASSERT_TRUE(whole) << failure_text(whole.error());
    EXPECT_TRUE(text_of(*whole) == pattern(50'000));
    auto over = fetch_whole(client, server.url("/i"), 49'999);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, DownloadFailureKind::SizeMismatch);
}

// 204 is a success status, yet it brings no file, so anything but 200 counts as a failure. Its
// text names the status without the address, unlike that of a 404.
TEST_F(ScriptedWhole, AnAnswerOtherThan200Fails) {
    Answer no_content;
    no_content.status = 204;
    server.answer("/i", no_content);
    auto whole = fetch_whole(client, server.url("/i"), 100);
    ASSERT_FALSE(whole);
    EXPECT_EQ(failure_text(whole.error()), "Tải ZIP thất bại: HTTP 204");
}

} // namespace
} // namespace zento
