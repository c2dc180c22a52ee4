/*
 * Starts Python server scripts through the shell and exchanges data with them through files in a
 * temporary directory. ServerProcess launches a script, takes its port and pids from files in that
 * directory, and ends those pids in its destructor. The nginx, plain and scripted servers each own
 * a directory and one ServerProcess, and differ in the arguments they pass. Scripted answers go
 * out as a JSON file, and logs are read afresh on each call. A TestCa has to exist first, since
 * the servers are given paths to its certificate and key files.
 */
#include "common/test_servers.h"

#include "common/ascii.h"
#include "common/shell.h"
#include "platform/processes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zento::test {

namespace {

constexpr auto START_WAIT = 20s;
constexpr std::chrono::milliseconds STOP_WAIT = 5s;
constexpr auto POLL_PAUSE = 10ms;

std::filesystem::path servers_dir() {
    return ZENTO_TEST_SERVERS_DIR;
}

// The script path and the arguments are quoted, so spaces or shell characters in them stay part of
// one word. -B keeps Python from writing bytecode caches beside the scripts.
std::string python_command(std::string_view script, const std::vector<std::string>& arguments) {
    std::string command = "python3 -B " + shell_quoted((servers_dir() / script).string());
    for (const auto& argument : arguments) {
        command += " " + shell_quoted(argument);
    }
    return command;
}

std::string file_text_or_empty(const std::filesystem::path& path) {
    // The error_code overload reports a failed lookup as false instead of throwing, so a file not
    // written yet reads as empty text.
    std::error_code missing;
    return std::filesystem::exists(path, missing) ? read_file(path) : std::string();
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    return split_lines(file_text_or_empty(path));
}

// A pid of ours, opened once: ended only when it still names one of our server processes (and not a later
// process that reused the number), then waited for.
void stop_process(std::uint32_t pid) {
    const auto process = platform::Process::open(pid);
    if (!process) {
        return;
    }
    const auto image = process->image_path();
    if (!image) {
        return;
    }
    const std::string name = std::filesystem::path(*image).filename().string();
    // The prefix match also accepts versioned names such as python3.12. A process with another
    // name is left running, even if its pid was recorded.
    if (!name.starts_with("python") && !name.starts_with("nginx")) {
        return;
    }
    if (process->terminate(1)) {
        // The wait is bounded and its result dropped, so a process that is slow to exit holds up a
        // destructor for about five seconds, not forever.
        static_cast<void>(process->wait_for_exit(STOP_WAIT));
    }
}

// A JSON string whose code points 0-255 are the bytes of text.
std::string json_bytes(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string json_optional(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

std::string seconds_json(std::chrono::milliseconds duration) {
    // to_string writes six decimals, so 250 ms becomes 0.250000.
    return std::to_string(static_cast<double>(duration.count()) / 1000.0);
}

std::string pace_json(const std::optional<Pace>& pace) {
    if (!pace) {
        return "null";
    }
    return "{\"after\":" + std::to_string(pace->after) + ",\"bytes\":" + std::to_string(pace->bytes) +
           ",\"every\":" + seconds_json(pace->every) + "}";
}

std::string answer_json(const Answer& answer) {
    std::string headers;
    for (const auto& header : answer.headers) {
        // Headers go out as an array of [name, value] pairs, which keeps their order and repeated
        // names; an object keyed by name would not do so reliably.
        headers += (headers.empty() ? "" : ",") +
                   ("[" + json_bytes(header.name) + "," + json_bytes(header.value) + "]");
    }
    // Unset optional fields are written as null, which keeps them apart from zero: a cut_after of
    // 0 is written as 0. The body is written once with repeat as a number, so a very long answer
    // still needs only a small file.
    return "{\"status\":" + std::to_string(answer.status) + ",\"headers\":[" + headers +
           "],\"body\":" + json_bytes(answer.body) + ",\"repeat\":" + std::to_string(answer.repeat) +
           ",\"encoding\":" + (answer.encoding.empty() ? std::string("null") : json_bytes(answer.encoding)) +
           ",\"chunked\":" + (answer.chunked ? "true" : "false") +
           ",\"content_length\":" + (answer.content_length ? "true" : "false") +
           ",\"cut_after\":" + json_optional(answer.cut_after) +
           ",\"stall_after\":" + json_optional(answer.stall_after) +
           ",\"silent\":" + (answer.silent ? "true" : "false") +
           ",\"raw\":" + (answer.raw ? json_bytes(*answer.raw) : std::string("null")) +
           ",\"pace\":" + pace_json(answer.pace) + ",\"interim_every\":" +
           (answer.interim_every ? seconds_json(*answer.interim_every) : std::string("null")) + "}";
}

} // namespace

TestCa::TestCa() {
    // dir_ is made before this body runs, so the script has a directory to write to. The call
    // blocks until the script ends, and a nonzero status throws, so the file getters can count on
    // a script that succeeded.
    const std::string command = python_command("test_ca.py", {dir_.path().string()});
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("making the test certificates failed: " + command);
    }
}

std::string TestCa::root_pem() const {
    return read_file(dir_ / "ca.pem");
}

namespace {
// The stem shared by a certificate's .pem and .key files. TwinA's own certificate is
// twin_a_server.pem; twin_a.pem is the root that root_file returns for it.
std::string_view cert_name(ServerCert cert) {
    switch (cert) {
    case ServerCert::Localhost:
        return "localhost";
    case ServerCert::LocalhostRsa:
        return "localhost_rsa";
    case ServerCert::WrongHost:
        return "wrong_host";
    case ServerCert::Untrusted:
        return "untrusted";
    case ServerCert::TwinA:
        return "twin_a_server";
    case ServerCert::TwinB:
        return "twin_b_server";
    }
    return "localhost";
}
} // namespace

std::filesystem::path TestCa::cert_file(ServerCert cert) const {
    return dir_ / (std::string(cert_name(cert)) + ".pem");
}

std::filesystem::path TestCa::key_file(ServerCert cert) const {
    return dir_ / (std::string(cert_name(cert)) + ".key");
}

// Untrusted and the two twins each have a root file of their own, while the other three share
// ca.pem, the file root_pem reads.
std::filesystem::path TestCa::root_file(ServerCert cert) const {
    switch (cert) {
    case ServerCert::Untrusted:
        return dir_ / "other_ca.pem";
    case ServerCert::TwinA:
        return dir_ / "twin_a.pem";
    case ServerCert::TwinB:
        return dir_ / "twin_b.pem";
    case ServerCert::Localhost:
    case ServerCert::LocalhostRsa:
    case ServerCert::WrongHost:
        break;
    }
    return dir_ / "ca.pem";
}

// dir has to be the directory that the script is also told about in arguments, because the port
// and pids are looked for there.
ServerProcess::ServerProcess(std::string_view script, const std::vector<std::string>& arguments,
                             const TempDir& dir) {
    const auto log = dir / "server.log";
    const auto launcher_pid_file = dir / "launcher_pid";
    // The & puts the server in the background, and $! is its pid, kept for the case where it never
    // gets ready. The status tested below is that of the echo, so a script that fails at once
    // shows up only as a port file that does not appear.
    const std::string command = python_command(script, arguments) + " </dev/null >" +
                                shell_quoted(log.string()) + " 2>&1 & echo $! >" +
                                shell_quoted(launcher_pid_file.string());
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("cannot start " + command);
    }
    const auto port_file = dir / "port";
    const auto deadline = std::chrono::steady_clock::now() + START_WAIT;
    std::error_code ignored;
    // The port file is the sign of readiness. pids is read once, right after it, so the script has
    // to have written pids and the whole port number by the time this file can be seen; a pid
    // added later would not be stopped.
    while (!std::filesystem::exists(port_file, ignored)) {
        // The destructor does not run for an object whose constructor throws, so the clean-up is
        // done here. The server's log goes into the message to show the cause.
        if (std::chrono::steady_clock::now() > deadline) {
            // A server that never got ready is stopped too (nginx dies with its launcher).
            stop_process(static_cast<std::uint32_t>(std::stoul(read_file(launcher_pid_file))));
            throw std::runtime_error(std::string(script) + " did not start: " + file_text_or_empty(log));
        }
        std::this_thread::sleep_for(POLL_PAUSE);
    }
    for (const auto& line : lines_of(dir / "pids")) {
        pids_.push_back(static_cast<std::uint32_t>(std::stoul(line)));
    }
    port_ = static_cast<std::uint16_t>(std::stoul(read_file(port_file)));
}

ServerProcess::~ServerProcess() {
    for (const auto pid : pids_) {
        stop_process(pid);
    }
}

std::string ServerProcess::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// dir_ is declared before process_, so it exists when the arguments are built and is destroyed
// only after the server has been stopped; the order of the two members must stay. root is made
// absolute so that it still holds if the process works in another directory.
NginxServer::NginxServer(const TestCa& ca, const std::filesystem::path& root, ServerCert cert,
                         std::chrono::seconds time_limit)
    : process_("nginx_server.py",
               {dir_.path().string(), std::filesystem::absolute(root).string(), ca.cert_file(cert).string(),
                ca.key_file(cert).string(), std::to_string(time_limit.count())},
               dir_) {}

std::vector<std::string> NginxServer::access_log() const {
    return lines_of(dir_ / "access.log");
}

PlainServer::PlainServer(const TestCa& ca, const std::filesystem::path& root)
    : process_("plain_server.py",
               {dir_.path().string(), std::filesystem::absolute(root).string(),
                ca.cert_file(ServerCert::Localhost).string(), ca.key_file(ServerCert::Localhost).string(),
                std::to_string(SERVER_TIME_LIMIT.count())},
               dir_) {}

std::vector<std::string> PlainServer::requests() const {
    return lines_of(dir_ / "requests.log");
}

Answer redirect(std::uint16_t status, std::string location) {
    Answer answer;
    answer.status = status;
    answer.headers.push_back({"Location", std::move(location)});
    return answer;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& header : headers) {
        if (equal_ascii_folded(header.name, name)) {
            return header.value;
        }
    }
    // An absent header gives nullopt, which differs from a header sent with an empty value.
    return std::nullopt;
}

namespace {
// The scripted server's name of offer (its TLS_OFFERS).
std::string_view offer_name(TlsOffer offer) {
    // Default falls through to the empty string. scripted_arguments leaves out --tls for it, so
    // the script keeps its own default.
    switch (offer) {
    case TlsOffer::Default:
        break;
    case TlsOffer::Tls10:
        return "tls1.0";
    case TlsOffer::Tls11:
        return "tls1.1";
    case TlsOffer::Tls12Cbc:
        return "tls1.2-cbc";
    case TlsOffer::Tls12RsaKx:
        return "tls1.2-rsa-kx";
    case TlsOffer::Tls12EcdheGcm:
        return "tls1.2-ecdhe-gcm";
    case TlsOffer::Tls12EcdheChacha:
        return "tls1.2-ecdhe-chacha";
    case TlsOffer::Tls13:
        return "tls1.3";
    }
    return "";
}

std::vector<std::string> scripted_arguments(const TempDir& dir, const TestCa& ca, ServerCert cert,
                                            std::chrono::seconds time_limit, TlsOffer offer) {
    std::vector<std::string> arguments{dir.path().string(), ca.cert_file(cert).string(),
                                       ca.key_file(cert).string(), std::to_string(time_limit.count())};
    if (offer != TlsOffer::Default) {
        arguments.insert(arguments.end(), {"--tls", std::string(offer_name(offer))});
    }
    return arguments;
}
} // namespace

ScriptedServer::ScriptedServer(const TestCa& ca, ServerCert cert, std::chrono::seconds time_limit,
                               TlsOffer offer)
    : process_("scripted_server.py", scripted_arguments(dir_, ca, cert, time_limit, offer), dir_) {}

void ScriptedServer::answer(const std::string& target, const Answer& answer) {
    const auto same_target = [&](const auto& entry) { return entry.first == target; };
    if (auto it = std::ranges::find_if(answers_, same_target); it != answers_.end()) {
        it->second = answer;
    } else {
        answers_.emplace_back(target, answer);
    }
    std::string json = "{";
    for (const auto& [scripted_target, scripted] : answers_) {
        // Before the first entry json holds just the opening brace, so its size is 1 and no comma
        // is added. The whole of answers_ is written on each call, because the new file replaces
        // the old one entirely.
        json += (json.size() > 1 ? "," : "") + json_bytes(scripted_target) + ":" + answer_json(scripted);
    }
    // The table is written under another name and then renamed within the directory. On POSIX that
    // replaces the old file in one step, so a reader gets the old table or the new one, not half
    // of one.
    write_file(dir_ / "answers.json.new", json + "}");
    std::filesystem::rename(dir_ / "answers.json.new", dir_ / "answers.json");
}

std::vector<ReceivedRequest> ScriptedServer::requests() const {
    std::vector<ReceivedRequest> requests;
    bool in_request = false;
    for (const auto& line : lines_of(dir_ / "requests.log")) {
        // "REQUEST GET /a" loses its first 8 characters and splits into GET and /a. The lines up
        // to the next empty one are its headers; other lines between requests, such as CONNECTION,
        // are skipped because in_request is false.
        if (line.starts_with("REQUEST ")) {
            std::istringstream words(line.substr(8));
            ReceivedRequest request;
            words >> request.method >> request.target;
            requests.push_back(std::move(request));
            in_request = true;
        } else if (line.empty()) {
            in_request = false;
        } else if (in_request) {
            // The line is split at its first ": ", so "Range: bytes=0-9" gives Range and
            // bytes=0-9, and a value may itself hold another ": ".
            const auto colon = line.find(": ");
            requests.back().headers.push_back({line.substr(0, colon), line.substr(colon + 2)});
        }
    }
    return requests;
}

std::size_t ScriptedServer::connections() const {
    // Only a line that is exactly CONNECTION counts, so the word inside a target or a header does
    // not.
    return static_cast<std::size_t>(
        std::ranges::count(lines_of(dir_ / "requests.log"), std::string("CONNECTION")));
}

} // namespace zento::test
