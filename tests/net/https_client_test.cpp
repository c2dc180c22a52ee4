// Index of this file:
//   - readers, environment and fixtures
//   - bodies
//   - slow servers
//   - statuses and redirects
//   - request and response headers
//   - trust and connections
//   - against nginx

#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "net/https_client.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace zento::net {
namespace {

using test::Answer;
using test::NginxServer;
using test::Pace;
using test::ScriptedServer;
using test::ServerCert;
using test::TempDir;
using test::TestCa;
using test::TlsOffer;

// --- readers, environment and fixtures ---

constexpr auto SHORT_STALL = std::chrono::milliseconds(400);
// How the client writes SHORT_STALL, in seconds with three decimals. Tests compare it as part of a
// full message, so both constants have to change together.
constexpr std::string_view SHORT_STALL_TEXT = "no data received for 0.400 s";

// What reading a response to its end gave. After a failure, bytes keeps what had arrived and error
// holds the reason; with no error the end of the body was reached.
struct Body {
    std::string bytes;
    std::optional<std::string> error;
};

// Reads the whole body in pieces of at most chunk bytes.
Body read_all(Response& response, std::size_t chunk = 7) {
    Body body;
    // The buffer length is what limits one read, so chunk decides how finely the body is cut.
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        auto count = response.read(buffer);
        if (!count) {
            body.error = count.error();
            return body;
        }
        // A count of zero marks the end of the body and is no failure.
        if (*count == 0) {
            return body;
        }
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning Body cannot do.
        EXPECT_LE(*count, chunk);
        body.bytes.append(reinterpret_cast<const char*>(buffer.data()), *count);
    }
}

// Byte i depends on its index alone, so pattern(10) is also the start of pattern(1000). Values
// repeat after 251 bytes, a prime, so a piece lost, doubled or moved by a buffer size such as 4096
// changes the text.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Index 35 gives 245, and index 36 gives 252 % 251 = 1.
        text[i] = static_cast<char>(i * 7 % 251);
    }
    return text;
}

// A GET request. Both arguments are taken by value and moved on, so callers can pass temporaries
// without a copy.
Request get(std::string url, std::vector<Header> headers = {}) {
    return Request{"GET", std::move(url), std::move(headers)};
}

// Names keep the case in which they were sent. The set hides order and repetition: a header sent
// twice looks the same as one sent once.
std::set<std::string> header_names(const test::ReceivedRequest& request) {
    std::set<std::string> names;
    for (const auto& header : request.headers) {
        names.insert(header.name);
    }
    return names;
}

// Sets (or, given nullopt, removes) an environment variable for the life of the object.
class ScopedVariable {
public:
    // The old value is copied into a string before set() runs, because the pointer from getenv may
    // no longer be valid once setenv has changed the variable.
    ScopedVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        set(value);
    }
    // With old_ empty this removes the variable, so one that did not exist before the test does
    // not exist after it.
    ~ScopedVariable() { set(old_); }
    // A copy would restore the variable a second time, possibly over a value set since then.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) const {
        if (value) {
            // The 1 asks setenv to overwrite; with 0 an inherited value would stay in force.
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    // Empty when the variable was not set. A variable set to an empty string is kept as such and
    // restored as such.
    std::optional<std::string> old_;
};

// Gives a test its own CA and a client that trusts that CA's root. The stall time is cut to 400 ms
// so that tests of silence end quickly; the other limits keep their defaults.
class HttpsClientTest : public ::testing::Test {
protected:
    TestCa ca;
    // Has to stay below ca: members are initialised in order of declaration, and this one reads
    // the root certificate from ca.
    HttpsClient client{Trust{ca.root_pem()}, TransferLimits{.stall_timeout = SHORT_STALL}};
};

// Adds a server with a certificate for the fixture's CA. GoogleTest builds a new fixture for each
// test, so the counts of requests and connections start afresh.
class ScriptedTest : public HttpsClientTest {
protected:
    ScriptedServer server{ca};
};

// --- bodies ---

struct BodyCase {
    // Shown by SCOPED_TRACE when a check in this case fails.
    std::string name;
    Answer answer;
    // The largest piece one read may deliver, handed to read_all.
    std::size_t chunk;
};

// The sizes are chosen to leave a remainder: 300'001 bytes read 1000 at a time need at least 301
// reads, the last for a single byte. 10'485'761 is 10 * 1'048'576 + 1.
TEST_F(ScriptedTest, DeliversEachBodyFormDecodedInPiecesOfAtMostTheAskedSize) {
    const std::string body = pattern(300'001);
    const std::vector<BodyCase> cases = {
        {"content-length", Answer{.body = body}, 1000},
        {"chunked", Answer{.body = body, .chunked = true}, 65'536},
        {"gzip", Answer{.body = body, .encoding = "gzip"}, 4096},
        {"x-gzip chunked", Answer{.body = body, .encoding = "x-gzip", .chunked = true}, 65'536},
        {"until close", Answer{.body = body, .content_length = false}, 65'536},
        {"10 MiB + 1", Answer{.body = "z", .repeat = 10'485'761}, 65'536},
    };
    for (const auto& [name, answer, chunk] : cases) {
        SCOPED_TRACE(name);
        server.answer("/file", answer);
        auto response = client.send(get(server.url("/file")));
        ASSERT_TRUE(response) << response.error().description;
        EXPECT_EQ(response->status(), 200);
        const Body read = read_all(*response, chunk);
        EXPECT_FALSE(read.error) << *read.error;
        std::string expected = answer.body;
        // Starts at 1 because expected already holds one copy of the body; for the 10 MiB case the
        // loop adds the other 10'485'760.
        for (std::size_t i = 1; i < answer.repeat; ++i) {
            expected += answer.body;
        }
        EXPECT_EQ(read.bytes.size(), expected.size());
        // EXPECT_TRUE on the comparison keeps a mismatch from printing both bodies, as EXPECT_EQ
        // would; the size check before it gives the first hint.
        EXPECT_TRUE(read.bytes == expected);
    }
}

// The head arrives intact, so send succeeds and the failure shows up while reading. Bytes
// delivered before the cut are still handed to the caller, who must not take them for a whole
// body.
TEST_F(ScriptedTest, ABodyCutOffMidwayGivesWhatArrivedThenAReadError) {
    const std::string body = pattern(100'000);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "content-length");
        server.answer("/cut", Answer{.body = body, .chunked = chunked, .cut_after = 50'000});
        auto response = client.send(get(server.url("/cut")));
        ASSERT_TRUE(response) << response.error().description;
        const Body read = read_all(*response, 65'536);
        ASSERT_TRUE(read.error);
        // Just the start is compared; the cause that follows is left open for the two framings.
        EXPECT_TRUE(read.error->starts_with(server.url("/cut") + ": error reading the response body: "))
            << *read.error;
        EXPECT_GT(read.bytes.size(), 0u);
        // An upper bound and no exact count: the test does not require that everything sent before
        // the cut is delivered.
        EXPECT_LE(read.bytes.size(), 50'000u);
        EXPECT_TRUE(body.starts_with(read.bytes));
    }
}

// The head and ten bytes arrive before the silence, so send succeeds and the stall is reported by
// read. The message therefore has the wording of a body error and not that of a Network Error.
TEST_F(ScriptedTest, ASilentBodyFailsAsAReadErrorAfterTheStallTime) {
    server.answer("/stall", Answer{.body = pattern(1000), .stall_after = 10});
    auto response = client.send(get(server.url("/stall")));
    ASSERT_TRUE(response) << response.error().description;
    const Body read = read_all(*response, 65'536);
    EXPECT_EQ(read.bytes, pattern(10));
    // An absent error compares unequal to the text, so a body that ended without a failure is
    // caught here as well.
    EXPECT_EQ(read.error,
              server.url("/stall") + ": error reading the response body: " + std::string(SHORT_STALL_TEXT));
}

// Without a head there is no response to return, so here the stall is reported by send itself.
TEST_F(ScriptedTest, AServerThatNeverAnswersFailsTheRequestAfterTheStallTime) {
    server.answer("/silent", Answer{.silent = true});
    auto response = client.send(get(server.url("/silent")));
    ASSERT_FALSE(response);
    // No status means that the request failed without an HTTP answer to report; compare the 410
    // and 404 tests, where it is set.
    EXPECT_EQ(response.error().status, std::nullopt);
    EXPECT_EQ(response.error().description,
              server.url("/silent") + ": Network Error: " + std::string(SHORT_STALL_TEXT));
}

// --- slow servers: nothing for 1 s, or fewer than 1024 bytes in any 2 s, ends a transfer ---

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The scripted pauses have to suit both limits: a pause of 300 ms stays below the 1 s stall time,
// so at one byte per pause, about 7 bytes in 2 s, the low-speed limit is the one reached.
constexpr TransferLimits PACED_LIMITS{.stall_timeout = 1s, .low_speed_bytes = 1024, .low_speed_time = 2s};
// Whole seconds are written without decimals, unlike the 0.400 of SHORT_STALL_TEXT.
constexpr std::string_view PACED_STALL_TEXT = "no data received for 1 s";
// Also used in the table test to tell which limit a case should hit, and so how long it must take
// at least.
constexpr std::string_view PACED_SLOW_TEXT = "less than 1024 bytes received in 2 s";

// The head for an answer given as raw bytes. Tests keep it apart from the body because its length
// tells the server after how many bytes to start pacing.
std::string answer_head(std::size_t body_size) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_size) +
           "\r\nConnection: close\r\n\r\n";
}

// The inherited client is still there with its 400 ms stall time; tests of the paced limits must
// use paced_client.
class PacedTest : public ScriptedTest {
protected:
    HttpsClient paced_client{Trust{ca.root_pem()}, PACED_LIMITS};
};

// Whether a limit is reached in the head or in the body decides who reports it, send or read, but
// the reason after the prefix is the same text.
TEST_F(PacedTest, ASlowOrSilentServerFailsTheRequestWhenALimitIsReached) {
    const std::string body = pattern(3000);
    const std::string head = answer_head(body.size());
    // 89 bytes in total. The status line with its line end takes 17, so pacing after 21 begins
    // four letters into the header name; the other 68 bytes at 300 ms would take 20.4 s, far
    // beyond the 2 s window.
    const std::string slow_line = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(60, 'a') + "\r\n\r\n";
    struct Case {
        std::string name;
        Answer answer;
        std::string_view expected; // the request's or the read's failure after the URL
    };
    // The interim answers arrive every 200 ms, well within the 1 s stall time, yet the stall text
    // is expected: such answers must not count as progress, or a server could hold a request open
    // with them.
    const Case cases[] = {
        {"body, one byte every 300 ms",
         Answer{.raw = head + body, .pace = Pace{.after = head.size(), .bytes = 1, .every = 300ms}},
         PACED_SLOW_TEXT},
        // 1500 bytes at once do not carry the 2 s after them
        {"body, 1500 bytes, then one byte every 300 ms",
         Answer{.raw = head + body, .pace = Pace{.after = head.size() + 1500, .bytes = 1, .every = 300ms}},
         PACED_SLOW_TEXT},
        {"header line, one byte every 300 ms",
         Answer{.raw = slow_line, .pace = Pace{.after = 21, .bytes = 1, .every = 300ms}}, PACED_SLOW_TEXT},
        {"status line, one byte every 300 ms",
         Answer{.raw = slow_line, .pace = Pace{.bytes = 1, .every = 300ms}}, PACED_SLOW_TEXT},
        {"interim answers every 200 ms", Answer{.interim_every = 200ms}, PACED_STALL_TEXT},
        {"silent after the head", Answer{.body = body, .stall_after = 0}, PACED_STALL_TEXT},
    };
    for (const auto& [name, answer, expected] : cases) {
        SCOPED_TRACE(name);
        server.answer("/slow", answer);
        const std::string url = server.url("/slow");
        const auto started = SteadyClock::now();
        auto response = paced_client.send(get(url));
        std::string failure;
        // A response means the head came through before a limit was reached, so the failure has to
        // come from read. Otherwise send has already failed, and the prefix differs.
        if (response) {
            const Body read = read_all(*response, 65'536);
            // Stops the test before the empty optional would be dereferenced in the next line.
            ASSERT_TRUE(read.error) << read.bytes.size() << " bytes";
            failure = *read.error;
            EXPECT_EQ(failure, url + ": error reading the response body: " + std::string(expected));
        } else {
            failure = response.error().description;
            EXPECT_EQ(failure, url + ": Network Error: " + std::string(expected));
        }
        const auto took = SteadyClock::now() - started;
        // The lower bound shows that the client did wait for its limit: 2 s for low speed, 1 s for
        // silence.
        EXPECT_GE(took, expected == PACED_SLOW_TEXT ? 2s : 1s) << failure;
        // The upper bound shows that the limit ended the transfer and not the server: 3000 bytes
        // at 300 ms each would take 900 s.
        EXPECT_LT(took, 15s) << failure;
    }
}

// Ten pieces of 400 bytes, one per 300 ms, take 3 s. A window of 2 s sees about six of them, 2400
// bytes, which is well above 1024.
TEST_F(PacedTest, AServerThatKeepsAboveTheLowSpeedPassesAlthoughItTakesLongerThanTheWindow) {
    const std::string body = pattern(4000);
    const std::string head = answer_head(body.size());
    server.answer("/steady", Answer{.raw = head + body,
                                    .pace = Pace{.after = head.size(), .bytes = 400, .every = 300ms}});
    const auto started = SteadyClock::now();
    auto response = paced_client.send(get(server.url("/steady")));
    ASSERT_TRUE(response) << response.error().description;
    const Body read = read_all(*response, 65'536);
    EXPECT_FALSE(read.error) << *read.error;
    EXPECT_TRUE(read.bytes == body) << read.bytes.size() << " bytes";
    // Confirms that the transfer outlasted the 2 s window; a faster one would say nothing about
    // the limit.
    EXPECT_GE(SteadyClock::now() - started, 3s);
}

// The time between the caller's reads is not time spent waiting for the server.
TEST_F(PacedTest, TheCallersPauseBetweenReadsDoesNotCountAsSlow) {
    // The server sends 1500 bytes at once and the other 1500 after 3.5 s. The caller sleeps for 3
    // s of that, so the client itself waits about 0.5 s, less than either limit.
    const std::string body = pattern(3000);
    const std::string head = answer_head(body.size());
    server.answer("/paused",
                  Answer{.raw = head + body,
                         .pace = Pace{.after = head.size() + 1500, .bytes = 1500, .every = 3500ms}});
    auto response = paced_client.send(get(server.url("/paused")));
    ASSERT_TRUE(response) << response.error().description;
    std::string received;
    std::vector<std::uint8_t> buffer(1500);
    while (received.size() < 1500) {
        // Asks for no more than is left of the first 1500 bytes, so the loop does not wait for the
        // second half before the pause. The loop condition keeps the span from being empty.
        auto count = response->read(std::span(buffer).first(1500 - received.size()));
        ASSERT_TRUE(count) << count.error();
        // An early end of the body would give zero and keep the loop running for good.
        ASSERT_GT(*count, 0u);
        received.append(reinterpret_cast<const char*>(buffer.data()), *count);
    }
    // Longer than both the stall time and the low-speed window: if the pause were counted, the
    // next read would fail.
    std::this_thread::sleep_for(3s);
    const Body rest = read_all(*response, 65'536);
    EXPECT_FALSE(rest.error) << *rest.error;
    EXPECT_TRUE(received + rest.bytes == body) << received.size() + rest.bytes.size() << " bytes";
}

// The kind stands between the URL and the detail. The first two cases break the status line, the
// next two a header line: one has no colon, the other a length that is no number. All of them fail
// in send, before any body is read.
TEST_F(ScriptedTest, MalformedAnswersFailWithTheirKinds) {
    const std::pair<std::string, std::string> cases[] = {
        {"garbage\r\n\r\n", "Bad Status"},
        {"HTTP/1.1 abc OK\r\n\r\n", "Bad Status"},
        {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "Bad Header"},
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "Bad Header"},
        {"", "Network Error"},
    };
    for (const auto& [raw, kind] : cases) {
        SCOPED_TRACE(raw);
        server.answer("/raw", Answer{.raw = raw});
        auto response = client.send(get(server.url("/raw")));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().status, std::nullopt);
        EXPECT_TRUE(response.error().description.starts_with(server.url("/raw") + ": " + kind + ": "))
            << response.error().description;
    }
}

// --- statuses and redirects ---

TEST_F(ScriptedTest, AFailureStatusIsARequestErrorWithTheStatus) {
    // An answer with a failure status is no response for the caller to read: send returns an error
    // whose status field carries the code.
    server.answer("/gone", Answer{.status = 410, .body = "gone"});
    auto response = client.send(get(server.url("/gone")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().status, 410);
    EXPECT_EQ(response.error().description, server.url("/gone") + ": status code 410");
}

TEST_F(ScriptedTest, FollowsRedirectStatusesFrom300To398WithALocation) {
    // 300 and 398 are the two ends of the range; the next test covers 399. 304 is followed too,
    // since it comes with a Location here.
    for (const std::uint16_t status : std::array<std::uint16_t, 8>{300, 301, 302, 303, 304, 307, 308, 398}) {
        SCOPED_TRACE(status);
        server.answer("/from", test::redirect(status, server.url("/to")));
        server.answer("/to", Answer{.body = "arrived"});
        auto response = client.send(get(server.url("/from")));
        ASSERT_TRUE(response) << response.error().description;
        // The status belongs to the last answer; the redirects before it do not show.
        EXPECT_EQ(response->status(), 200);
        EXPECT_EQ(read_all(*response).bytes, "arrived");
    }
}

// Neither answer is followed and neither is an error. A caller must therefore look at status()
// before using the body: a successful send does not imply a 2xx answer.
TEST_F(ScriptedTest, HandsBackOtherRedirectLikeAnswersAsResponses) {
    server.answer("/399", test::redirect(399, server.url("/to")));
    server.answer("/302-without-location", Answer{.status = 302, .body = "here"});
    server.answer("/to", Answer{.body = "must not be asked"});
    for (const auto& [target, status] : {std::pair{"/399", 399}, std::pair{"/302-without-location", 302}}) {
        SCOPED_TRACE(target);
        auto response = client.send(get(server.url(target)));
        ASSERT_TRUE(response) << response.error().description;
        EXPECT_EQ(response->status(), status);
    }
    // Checks the requests the server saw, since the returned status alone would not show an extra
    // request.
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.target, "/to");
    }
}

// /r0 redirects to /r1 and so on; /r{count} answers 200.
void script_chain(ScriptedServer& server, int count) {
    // Used in turn: with a count of 4 the chain has 301, 302, 303 and 307; a count of 5 adds 308
    // for /r4.
    const std::array<std::uint16_t, 5> statuses = {301, 302, 303, 307, 308};
    for (int i = 0; i < count; ++i) {
        // The Location is a path without a host, so following the chain also needs the client to
        // resolve it against the current URL.
        server.answer("/r" + std::to_string(i),
                      test::redirect(statuses[static_cast<std::size_t>(i) % statuses.size()],
                                     "/r" + std::to_string(i + 1)));
    }
    server.answer("/r" + std::to_string(count), Answer{.body = "end of chain"});
}

// Five requests, /r0 to /r4, are within the limit: the limit counts redirects, of which there are
// four.
TEST_F(ScriptedTest, FourRedirectsInARowPass) {
    script_chain(server, 4);
    auto response = client.send(get(server.url("/r0")));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(read_all(*response).bytes, "end of chain");
    EXPECT_EQ(server.requests().size(), 5u);
}

// The fifth request, for /r4, is answered with the fifth redirect, and that is where send gives
// up. The message names /r4, the URL that redirected once too often, and not its target.
TEST_F(ScriptedTest, TheFifthRedirectFailsAsTooManyRedirects) {
    script_chain(server, 5);
    auto response = client.send(get(server.url("/r0")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().status, std::nullopt);
    EXPECT_EQ(response.error().description,
              server.url("/r4") + ": Too Many Redirects: reached max redirects (5)");
    EXPECT_EQ(server.requests().size(), 5u); // /r5 is never asked for
}

// The relative Location is resolved against /start, giving /next/missing, and its query is kept.
// The message leads with the URL that failed and ends with the one the caller asked for.
TEST_F(ScriptedTest, AFailureAfterRedirectsNamesTheFirstUrl) {
    server.answer("/start", test::redirect(302, "next/missing?q=1"));
    server.answer("/next/missing?q=1", Answer{.status = 404});
    auto response = client.send(get(server.url("/start")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().status, 404);
    EXPECT_EQ(response.error().description, server.url("/next/missing?q=1") +
                                                ": status code 404 (redirected from " + server.url("/start") +
                                                ")");
}

// Nothing is scripted for the long target; the test relies on the server answering 404 to it.
TEST_F(ScriptedTest, AVeryLongUrlIsShownShortenedInItsMiddle) {
    const std::string start = server.url("/start");
    const std::string prefix = server.url("/");
    server.answer("/start", test::redirect(302, "/" + std::string(5000, 'l')));
    auto response = client.send(get(start));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().status, 404);
    // 2000 characters remain: 1000 from the start, the ellipsis and 999 from the end. The prefix
    // counts towards the first 1000, so after one of 24 characters 976 letters follow. The first
    // URL is short and stays whole.
    EXPECT_EQ(response.error().description, prefix + std::string(1000 - prefix.size(), 'l') + "…" +
                                                std::string(999, 'l') +
                                                ": status code 404 (redirected from " + start + ")");
}

TEST_F(ScriptedTest, ARedirectToPlainHttpIsRefusedWithoutContactingIt) {
    // Points at the test server's own port, so an attempt to follow the redirect would show in its
    // connection count.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain";
    server.answer("/start", test::redirect(302, plain));
    auto response = client.send(get(server.url("/start")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().status, std::nullopt);
    // The refused target is named, without the "redirected from" part that a status failure
    // carries.
    EXPECT_EQ(response.error().description, plain + ": Insecure Scheme: only https URLs are allowed");
    // The one connection is that of /start.
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(ScriptedTest, URLsThatAreNotHttpsAreRefusedBeforeAnyConnection) {
    // A port that is really listening, so that a count of zero connections at the end proves the
    // refusal came first.
    const std::string address = "127.0.0.1:" + std::to_string(server.port()) + "/x";
    // The message shows the scheme in lower case, whatever the caller wrote. The NUL case builds
    // its suffix with an explicit length of 5, as a plain literal would end at the NUL; the
    // message shows U+FFFD in its place.
    const std::pair<std::string, std::string> cases[] = {
        {"http://" + address, "http://" + address + ": Insecure Scheme: only https URLs are allowed"},
        {"HTTP://" + address, "http://" + address + ": Insecure Scheme: only https URLs are allowed"},
        {"ftp://" + address, "ftp://" + address + ": Unknown Scheme: ftp"},
        {address, address + ": Bad URL: "},
        // cut short at the NUL, the URL would ask for another file
        {"https://" + address + std::string("\0.zip", 5),
         "https://" + address + "\uFFFD.zip: Bad URL: Malformed input to a URL function"},
    };
    for (const auto& [url, description] : cases) {
        SCOPED_TRACE(url);
        auto response = client.send(get(url));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().status, std::nullopt);
        // Compares the start because the case without a scheme leaves the text after "Bad URL: "
        // open.
        EXPECT_TRUE(response.error().description.starts_with(description)) << response.error().description;
    }
    EXPECT_EQ(server.connections(), 0u);
}

// --- request and response headers ---

TEST_F(ScriptedTest, SendsOnlyTheStandardHeadersAndGzipWithoutARange) {
    server.answer("/plain", Answer{.body = "x"});
    ASSERT_TRUE(client.send(get(server.url("/plain"))));
    const auto requests = server.requests();
    // Ends the test before requests[0] is used if nothing, or more than one request, was recorded.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The set has to match exactly, so a header newly added to the client fails here until it is
    // listed.
    EXPECT_EQ(header_names(requests[0]),
              (std::set<std::string>{"Host", "User-Agent", "Accept", "Accept-Encoding"}));
    EXPECT_EQ(requests[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[0].header("accept"), "*/*");
    EXPECT_EQ(requests[0].header("accept-encoding"), "gzip");
}

// Range ends are inclusive: 0-26214399 asks for the first 25 MiB, 25 * 1'048'576 bytes. Offsets
// count in the encoded form if there is one, so gzip is not offered with a range. The one-byte
// answer is accepted: send does not compare it with the range asked for.
TEST_F(ScriptedTest, SendsTheRangeAsGivenAndNoAcceptEncodingWithIt) {
    server.answer("/part", Answer{.status = 206, .body = "x"});
    auto response = client.send(get(server.url("/part"), {{"Range", "bytes=0-26214399"}}));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->status(), 206);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(header_names(requests[0]), (std::set<std::string>{"Host", "User-Agent", "Accept", "Range"}));
    EXPECT_EQ(requests[0].header("range"), "bytes=0-26214399");
}

// Decoding follows the Content-Encoding of the answer and not what the request offered, since a
// server may pack a body unasked.
TEST_F(ScriptedTest, DecodesAGzipBodyAlsoWhenTheRequestDidNotOfferGzip) {
    const std::string body = pattern(70'000);
    const std::pair<std::string, Header> cases[] = {
        {"a range", {"Range", "bytes=0-69999"}},
        {"an accept-encoding of its own", {"Accept-Encoding", "identity"}},
    };
    for (const auto& [name, header] : cases) {
        SCOPED_TRACE(name);
        server.answer("/packed", Answer{.status = 206, .body = body, .encoding = "gzip"});
        auto response = client.send(get(server.url("/packed"), {header}));
        ASSERT_TRUE(response) << response.error().description;
        const Body read = read_all(*response, 65'536);
        EXPECT_FALSE(read.error) << *read.error;
        EXPECT_TRUE(read.bytes == body) << read.bytes.size() << " bytes";
        const auto sent = server.requests().back().headers;
        // A list and not a set, so that a second Accept-Encoding added next to the caller's own
        // would be noticed.
        std::vector<std::string> offers;
        for (const auto& [sent_name, sent_value] : sent) {
            if (sent_name == "Accept-Encoding") {
                offers.push_back(sent_value);
            }
        }
        // A range sends no offer at all; a caller's own value goes out once, unchanged, in place
        // of gzip.
        EXPECT_EQ(offers, header.name == "Range" ? std::vector<std::string>{}
                                                 : std::vector<std::string>{header.value});
    }
}

// The Content-Length of a HEAD answer describes the body a GET would have. The client must not
// wait for those 5000 bytes: the first read reports the end.
TEST_F(ScriptedTest, HeadAsksWithHeadAndGivesNoBody) {
    server.answer("/file", Answer{.body = pattern(5000)});
    auto response = client.send(Request{"HEAD", server.url("/file"), {}});
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->header("content-length"), "5000");
    const Body read = read_all(*response);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.bytes, "");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

TEST_F(ScriptedTest, LooksHeadersUpRegardlessOfCaseAndTrimmed) {
    server.answer("/h", Answer{.headers = {{"X-Padded", " \t some  value \t "},
                                           {"x-MiXeD", "Yes"},
                                           {"X-Empty", ""},
                                           {"X-Latin", "caf\xe9"}},
                               .body = "x"});
    auto response = client.send(get(server.url("/h")));
    ASSERT_TRUE(response) << response.error().description;
    // Spaces and tabs are cut at both ends, while the two spaces inside the value stay.
    EXPECT_EQ(response->header("x-padded"), "some  value");
    EXPECT_EQ(response->header("X-MIXED"), "Yes");
    // A header that is present but empty gives an empty string, which differs from the nullopt of
    // an absent one.
    EXPECT_EQ(response->header("x-empty"), "");
    // A value with a byte outside ASCII is reported like an absent header, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(response->header("x-latin"), std::nullopt);
    EXPECT_EQ(response->header("x-absent"), std::nullopt);
    EXPECT_EQ(response->header("Content-Length"), "1");
}

// The 302 carries X-Hop and Location; if headers of several answers were gathered together, both
// would still be found after the redirect.
TEST_F(ScriptedTest, GivesOnlyTheFinalAnswersHeaders) {
    server.answer("/from", Answer{.status = 302, .headers = {{"Location", "/to"}, {"X-Hop", "first"}}});
    server.answer("/to", Answer{.body = "x"});
    auto response = client.send(get(server.url("/from")));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->header("x-hop"), std::nullopt);
    EXPECT_EQ(response->header("location"), std::nullopt);
}

// --- trust and connections ---

TEST_F(HttpsClientTest, RefusesServersItCannotVerify) {
    const HttpsClient product_client; // embedded roots only
    struct Case {
        std::string name;
        ServerCert cert;
        // A pointer, as the cases share two clients: the fixture's, which trusts the test CA, and
        // one without that root.
        const HttpsClient* client;
    };
    // The first two cases vary the certificate against a client that trusts the test CA. The third
    // turns this round: a good certificate, and a client that does not know its root.
    const Case cases[] = {
        {"untrusted root", ServerCert::Untrusted, &client},
        {"wrong host name", ServerCert::WrongHost, &client},
        {"test root not embedded", ServerCert::Localhost, &product_client},
    };
    for (const auto& [name, cert, used_client] : cases) {
        SCOPED_TRACE(name);
        // The certificate is chosen when the server is built, so each case needs a server of its
        // own.
        ScriptedServer untrusted(ca, cert);
        untrusted.answer("/x", Answer{.body = "x"});
        auto response = used_client->send(get(untrusted.url("/x")));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().status, std::nullopt);
        EXPECT_TRUE(response.error().description.starts_with(untrusted.url("/x") + ": Connection Failed: "))
            << response.error().description;
        // The refusal comes during the handshake, so the server gets to see no request, and with
        // it no URL path or headers.
        EXPECT_TRUE(untrusted.requests().empty());
    }
}

// The test root is offered through each variable. If the client took it from there, the handshake
// would succeed and the request would be answered.
TEST_F(HttpsClientTest, TheSystemsTrustSettingsAreNotConsulted) {
    TempDir dir;
    test::write_file(dir / "roots.pem", ca.root_pem());
    test::write_file(dir / "certs" / "roots.pem", ca.root_pem());
    // Named objects, because an unnamed one would be destroyed, and the variable restored, at the
    // end of its own statement.
    const ScopedVariable file("SSL_CERT_FILE", (dir / "roots.pem").string());
    const ScopedVariable directory("SSL_CERT_DIR", (dir / "certs").string());
    const ScopedVariable bundle("CURL_CA_BUNDLE", (dir / "roots.pem").string());
    // Built after the variables are set, so that reading them at construction would be noticed as
    // well as reading them on connecting.
    const HttpsClient product_client; // embedded roots only
    ScriptedServer server(ca);
    server.answer("/x", Answer{.body = "x"});
    auto response = product_client.send(get(server.url("/x")));
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().description.starts_with(server.url("/x") + ": Connection Failed: "))
        << response.error().description;
    EXPECT_TRUE(server.requests().empty());
}

// The fixture's client exists before the variables are set, so this covers settings looked up at
// the time of the request. The second server plays the proxy and merely counts connections.
TEST_F(ScriptedTest, TheEnvironmentsProxySettingsAreNotConsulted) {
    ScriptedServer proxy(ca);
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Held by pointer, as ScopedVariable can be neither copied nor moved and a vector needs one of
    // these to grow.
    std::vector<std::unique_ptr<ScopedVariable>> variables;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        variables.push_back(std::make_unique<ScopedVariable>(name, proxy_url));
    }
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        variables.push_back(std::make_unique<ScopedVariable>(name, std::nullopt));
    }
    server.answer("/x", Answer{.body = "direct"});
    auto response = client.send(get(server.url("/x")));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(read_all(*response).bytes, "direct");
    EXPECT_EQ(proxy.connections(), 0u);
}

// Refused before a request: below the floor. Reached: TLS 1.3, or TLS 1.2 with ECDHE and an AEAD cipher.
TEST_F(HttpsClientTest, TransportFloorRefusesServersBelowItAndReachesTheOthers) {
    struct Case {
        std::string name;
        TlsOffer offer;
        // The kind of key in the certificate decides which suites the server can use: ECDHE-RSA
        // and RSA key exchange need the RSA one.
        ServerCert cert;
        bool reached;
    };
    // Each refused case lacks one requirement: the protocol version, an AEAD cipher, or, with
    // AES-GCM but RSA key exchange, the ephemeral key exchange. The CBC suites are tried with both
    // kinds of certificate, so the refusal does not hang on the key.
    const Case cases[] = {
        {"TLS 1.0 only", TlsOffer::Tls10, ServerCert::Localhost, false},
        {"TLS 1.1 only", TlsOffer::Tls11, ServerCert::Localhost, false},
        {"TLS 1.2, ECDHE-ECDSA with AES-CBC only", TlsOffer::Tls12Cbc, ServerCert::Localhost, false},
        {"TLS 1.2, ECDHE-RSA with AES-CBC only", TlsOffer::Tls12Cbc, ServerCert::LocalhostRsa, false},
        {"TLS 1.2, RSA key exchange with AES-GCM only", TlsOffer::Tls12RsaKx, ServerCert::LocalhostRsa,
         false},
        {"TLS 1.2, ECDHE-ECDSA with AES-GCM", TlsOffer::Tls12EcdheGcm, ServerCert::Localhost, true},
        {"TLS 1.2, ECDHE-RSA with AES-GCM", TlsOffer::Tls12EcdheGcm, ServerCert::LocalhostRsa, true},
        {"TLS 1.2, ECDHE-ECDSA with ChaCha20-Poly1305", TlsOffer::Tls12EcdheChacha, ServerCert::Localhost,
         true},
        {"TLS 1.3 only", TlsOffer::Tls13, ServerCert::Localhost, true},
    };
    for (const auto& [name, offer, cert, reached] : cases) {
        SCOPED_TRACE(name);
        ScriptedServer server(ca, cert, test::SERVER_TIME_LIMIT, offer);
        server.answer("/x", Answer{.body = "reached"});
        auto response = client.send(get(server.url("/x")));
        if (reached) {
            ASSERT_TRUE(response) << response.error().description;
            EXPECT_EQ(read_all(*response).bytes, "reached");
            continue;
        }
        ASSERT_FALSE(response) << "reached";
        const std::string refused = server.url("/x") + ": Connection Failed: ";
        const std::string& description = response.error().description;
        EXPECT_TRUE(description.starts_with(refused)) << description;
        // The search starts behind the fixed prefix, so the word has to come from the reason and
        // cannot be found in the URL.
        EXPECT_NE(description.find("SSL", refused.size()), std::string::npos)
            << "no reason of the TLS library";
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(HttpsClientTest, AClosedPortIsAConnectionFailure) {
    std::string url;
    {
        // Lives for this block alone. Its destruction closes the port, while url keeps the
        // address, which gives a port that was just in use and no longer listens.
        ScriptedServer stopped(ca);
        url = stopped.url("/x");
    }
    auto response = client.send(get(url));
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().description.starts_with(url + ": Connection Failed: "))
        << response.error().description;
}

// --- against nginx ---

class NginxTest : public HttpsClientTest {
protected:
    // Runs after the members are initialised, so nginx is already set up on the directory when the
    // files are written into it.
    NginxTest() {
        test::write_file(root / "package.bin", package);
        test::write_file(root / "manifest.json", manifest);
    }
    TempDir root;
    // No multiple of the 65'536-byte buffer: 15 full buffers leave 16'963 bytes, so the end of the
    // file falls inside a piece.
    std::string package = pattern(1'000'003);
    std::string manifest =
        R"({"success": true, "version": {"exe_link": "https://127.0.0.1/p.zip", "padding": ")" +
        std::string(5000, 'p') + "\"}}";
    // Declared after root, whose path it needs, and therefore destroyed before the directory is.
    NginxServer nginx{ca, root.path()};
};

TEST_F(NginxTest, ServesAFileReadInChunks) {
    auto response = client.send(get(nginx.url("/package.bin")));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(response->header("Content-Length"), std::to_string(package.size()));
    const Body read = read_all(*response, 65'536);
    EXPECT_FALSE(read.error);
    EXPECT_TRUE(read.bytes == package);
}

// The size has to come from the header, as reading the response gives nothing.
TEST_F(NginxTest, HeadGivesTheSizeAndNoBody) {
    auto response = client.send(Request{"HEAD", nginx.url("/package.bin"), {}});
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(response->header("content-length"), std::to_string(package.size()));
    EXPECT_EQ(read_all(*response).bytes, "");
}

TEST_F(NginxTest, ARangeGivesItsBytesAndARangeBeyondTheEndGives416) {
    auto part = client.send(get(nginx.url("/package.bin"), {{"Range", "bytes=1000-1999"}}));
    ASSERT_TRUE(part) << part.error().description;
    EXPECT_EQ(part->status(), 206);
    EXPECT_EQ(part->header("content-range"), "bytes 1000-1999/" + std::to_string(package.size()));
    // Both ends of a range are included, so 1000-1999 is 1000 bytes starting at offset 1000.
    EXPECT_TRUE(read_all(*part).bytes == package.substr(1000, 1000));

    const std::string url = nginx.url("/package.bin");
    // Starts at 2'000'000, past the 1'000'003 bytes of the file. The 416 arrives as an error with
    // its status, so a caller can tell this case from a failed connection.
    auto beyond = client.send(get(url, {{"Range", "bytes=2000000-2999999"}}));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().status, 416);
    EXPECT_EQ(beyond.error().description, url + ": status code 416");
}

TEST_F(NginxTest, AMissingFileIs404) {
    const std::string url = nginx.url("/versions/latest/id/12");
    auto response = client.send(get(url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().status, 404);
    EXPECT_EQ(response.error().description, url + ": status code 404");
}

TEST_F(NginxTest, DecodesAGzipBody) {
    auto response = client.send(get(nginx.url("/manifest.json")));
    ASSERT_TRUE(response) << response.error().description;
    // The header still says gzip although read delivers decoded bytes, so a caller must not unpack
    // the body again on the strength of it.
    EXPECT_EQ(response->header("content-encoding"), "gzip");
    EXPECT_EQ(read_all(*response, 100).bytes, manifest);
}

// The connection field of each access-log line, once there are count lines (nginx logs an answer once sent).
std::vector<std::string> connections_logged(const NginxServer& server, std::size_t count) {
    // Bounds the wait: if lines are missing after 5 s, what is there is returned, and the callers'
    // check of the size fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto lines = server.access_log();
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = server.access_log();
    }
    std::vector<std::string> connections;
    for (const auto& line : lines) {
        const auto at = line.find(" connection=");
        // From "a connection=12 b" this takes "connection=12": at is 1, the next space is at 15,
        // and 15 - 1 - 1 = 13 characters. If the field ends the line, find gives npos and substr
        // stops at the end. A line without the field is returned whole.
        connections.push_back(at == std::string::npos ? line
                                                      : line.substr(at + 1, line.find(' ', at + 1) - at - 1));
    }
    return connections;
}

// Requests one after the other share one connection; a body left half read takes its connection with it;
// another client has connections of its own.
TEST_F(NginxTest, KeepsAConnectionForTheNextRequestsOfTheSameClient) {
    const std::string url = nginx.url("/package.bin");
    // The response is a temporary and is gone at the end of the statement, which frees its
    // connection for the first GET.
    ASSERT_TRUE(client.send(Request{"HEAD", url, {}}));
    for (int i = 0; i < 2; ++i) {
        auto whole = client.send(get(url));
        ASSERT_TRUE(whole) << whole.error().description;
        // Reading to the end matters: the connection can carry the next request once nothing of
        // this body is left on it.
        EXPECT_TRUE(read_all(*whole, 65'536).bytes == package);
    }
    {
        auto half = client.send(get(url));
        ASSERT_TRUE(half) << half.error().description;
        // 100 of 1'000'003 bytes. The response is destroyed at the end of the block with the rest
        // unread, so the request after it needs a new connection.
        std::array<std::uint8_t, 100> start{};
        ASSERT_TRUE(half->read(start));
    }
    auto after = client.send(get(url, {{"Range", "bytes=0-9"}}));
    ASSERT_TRUE(after) << after.error().description;
    EXPECT_TRUE(read_all(*after).bytes == package.substr(0, 10));
    const HttpsClient other{Trust{ca.root_pem()}};
    auto from_other = other.send(get(url, {{"Range", "bytes=0-9"}}));
    ASSERT_TRUE(from_other) << from_other.error().description;
    EXPECT_TRUE(read_all(*from_other).bytes == package.substr(0, 10));

    // Six requests: the HEAD, two whole GETs, the half-read one, the range after it and the one
    // from the other client.
    const auto connections = connections_logged(nginx, 6);
    ASSERT_EQ(connections.size(), 6u);
    EXPECT_EQ(std::set<std::string>(connections.begin(), connections.begin() + 4).size(), 1u)
        << "HEAD, two GETs and the one left half read";
    // One connection shared by the first four, one for the range after the half-read body, and one
    // for the other client.
    EXPECT_EQ(std::set<std::string>(connections.begin(), connections.end()).size(), 3u);
}

// nginx closes a connection idle for 2 s: the next request finds it closed and opens another.
TEST_F(NginxTest, AConnectionTheServerClosedWhileIdleIsReplaced) {
    const std::string url = nginx.url("/package.bin");
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            // Half a second more than the server's idle time, so the connection kept from the
            // first round is closed by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
        auto response = client.send(get(url, {{"Range", "bytes=0-9"}}));
        // The caller must not notice the closed connection: the second request succeeds without
        // being sent again by the test.
        ASSERT_TRUE(response) << response.error().description;
        EXPECT_TRUE(read_all(*response).bytes == package.substr(0, 10));
    }
    const auto connections = connections_logged(nginx, 2);
    ASSERT_EQ(connections.size(), 2u);
    // Different connections show that the pause did have its effect; with the same one the test
    // would not have covered a replacement.
    EXPECT_NE(connections[0], connections[1]);
}

// The same file is served packed when gzip is offered, as the test of the gzip body shows. Here
// the ten bytes must be those of the file itself, {"success", and not the start of a gzip stream.
TEST_F(NginxTest, ARangedRequestAsksForNoEncoding) {
    auto response = client.send(get(nginx.url("/manifest.json"), {{"Range", "bytes=0-9"}}));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->status(), 206);
    EXPECT_EQ(response->header("content-encoding"), std::nullopt);
    EXPECT_EQ(read_all(*response).bytes, manifest.substr(0, 10));
}

} // namespace
} // namespace zento::net
