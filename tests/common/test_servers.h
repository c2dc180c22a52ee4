#pragma once
// HTTPS servers on 127.0.0.1 for tests: a test certificate authority made with openssl, nginx serving a
// directory, and a scripted server for answers a real server does not give. Each server runs as a child
// process, is stopped by its pid when its object goes, and ends by itself after its time limit.

#include "common/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zento::test {

using namespace std::chrono_literals;

inline constexpr auto SERVER_TIME_LIMIT = 300s;

enum class ServerCert {
    Localhost,    // for 127.0.0.1 and localhost, signed by the test root
    LocalhostRsa, // the same with an RSA key, for suites whose key exchange is RSA
    WrongHost,    // signed by the test root for another host name
    Untrusted,    // for 127.0.0.1, signed by a root nobody trusts
    TwinA,        // for 127.0.0.1, signed by one of two roots that share their subject name
    TwinB,        // for 127.0.0.1, signed by the other of them
};

// A root certificate and server certificates made for one test.
class TestCa {
public:
    TestCa();
    // The root in PEM, to hand to the client as an extra root.
    std::string root_pem() const;
    std::filesystem::path cert_file(ServerCert cert) const;
    std::filesystem::path key_file(ServerCert cert) const;
    // The root (PEM) that signed cert.
    std::filesystem::path root_file(ServerCert cert) const;

private:
    TempDir dir_;
};

// A started server process: its directory, port and pids.
class ServerProcess {
public:
    ServerProcess(std::string_view script, const std::vector<std::string>& arguments, const TempDir& dir);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:{port}{path}"
    std::string url(std::string_view path) const;

private:
    std::uint16_t port_ = 0;
    std::vector<std::uint32_t> pids_;
};

struct LogHeader {
    std::string name;
    std::string value;
};

// nginx serving the files below root: HEAD, ranges (206, 416), gzip for JSON.
class NginxServer {
public:
    NginxServer(const TestCa& ca, const std::filesystem::path& root, ServerCert cert = ServerCert::Localhost,
                std::chrono::seconds time_limit = SERVER_TIME_LIMIT);
    std::uint16_t port() const { return process_.port(); }
    std::string url(std::string_view path) const { return process_.url(path); }
    // One line per request so far: "{method} {uri} {status} range={range or -} accept-encoding={... or -}
    // connection={serial number} tls-reused={r or .}".
    std::vector<std::string> access_log() const;

private:
    TempDir dir_;
    ServerProcess process_;
};

// Python's http.server serving the files below root: no ranges, every GET answered with the whole file.
class PlainServer {
public:
    PlainServer(const TestCa& ca, const std::filesystem::path& root);
    std::string url(std::string_view path) const { return process_.url(path); }
    // One line per request so far: "{method} {path} range={range or -}".
    std::vector<std::string> requests() const;

private:
    TempDir dir_;
    ServerProcess process_;
};

// The pace of what an answer sends: the first `after` bytes at once, then `bytes` bytes every `every`.
struct Pace {
    std::size_t after = 0;
    std::size_t bytes = 1;
    std::chrono::milliseconds every{};
};

// One scripted answer.
struct Answer {
    std::uint16_t status = 200;
    std::vector<LogHeader> headers{};
    std::string body{};     // bytes
    std::size_t repeat = 1; // the body is sent this many times
    std::string encoding{}; // "gzip" or "x-gzip": the body is sent compressed and says so
    bool chunked = false;
    bool content_length = true;               // without chunked: a content-length header
    std::optional<std::size_t> cut_after{};   // the connection closes after this many body bytes
    std::optional<std::size_t> stall_after{}; // nothing more is sent after this many body bytes
    bool silent = false;                      // the request is read and never answered
    std::optional<std::string> raw{};         // sent instead of an answer made of the fields above
    std::optional<Pace> pace{};               // of the raw bytes, or of the head and body as sent
    // Instead of an answer, "HTTP/1.1 100 Continue" answers this often until the client goes.
    std::optional<std::chrono::milliseconds> interim_every{};
};

// A redirect answer to location.
Answer redirect(std::uint16_t status, std::string location);

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<LogHeader> headers; // in the order received
    // First value of a header, by name regardless of case.
    std::optional<std::string> header(std::string_view name) const;
};

// What a scripted server offers in its handshake: one TLS version and, up to TLS 1.2, some suites.
enum class TlsOffer {
    Default,          // TLS 1.2 and 1.3, the ssl module's default suites
    Tls10,            // TLS 1.0 only
    Tls11,            // TLS 1.1 only
    Tls12Cbc,         // TLS 1.2, ECDHE with AES-CBC only: forward-secret, not AEAD
    Tls12RsaKx,       // TLS 1.2, AES-GCM with RSA key exchange only: AEAD, not forward-secret
    Tls12EcdheGcm,    // TLS 1.2, ECDHE with AES-GCM only
    Tls12EcdheChacha, // TLS 1.2, ECDHE with ChaCha20-Poly1305 only
    Tls13,            // TLS 1.3 only
};

// A TLS server on 127.0.0.1 whose answers each test scripts, by request target; unscripted targets get 404.
class ScriptedServer {
public:
    explicit ScriptedServer(const TestCa& ca, ServerCert cert = ServerCert::Localhost,
                            std::chrono::seconds time_limit = SERVER_TIME_LIMIT,
                            TlsOffer offer = TlsOffer::Default);
    // Scripts (or replaces) the answer for target, e.g. "/file?x=1"; takes effect for the next request.
    void answer(const std::string& target, const Answer& answer);
    std::uint16_t port() const { return process_.port(); }
    std::string url(std::string_view path) const { return process_.url(path); }
    std::vector<ReceivedRequest> requests() const;
    // TCP connections accepted so far, whether or not a request followed.
    std::size_t connections() const;

private:
    TempDir dir_;
    ServerProcess process_;
    std::vector<std::pair<std::string, Answer>> answers_;
};

} // namespace zento::test
