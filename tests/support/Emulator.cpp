/*
 * Runs the Python emulator script as a child process on its own copy of a repository, and works
 * with it through files, signals and HTTP. launch copies the data into a temporary folder, forks,
 * and waits for a port file whose content becomes m_port. From then on requests() parses the log
 * in that folder, while the fault, login, upload and outbox calls are thin wrappers over
 * control(), one short HTTP exchange each. m_pid is set back to -1 once the child has been reaped,
 * so that it is not signalled again. The folder stays until the destructor, so the log can still
 * be read after stop().
 */
#include "support/Emulator.h"

#include "support/TestPaths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace VelLox::Test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a loaded machine running the sanitizer builds can take long to start Python.
constexpr auto startLimit = 120s;
// How long a child may take to end after SIGTERM before stop() kills it.
constexpr auto stopLimit = 10s;

// TMPDIR is used when it is set and not empty, else /tmp. mkdtemp writes the final name into
// `pattern` itself, which is why that string is returned. A failure throws and does not go through
// whyNot.
fs::path makeTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "vellox-emulator-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for the emulator");
    return pattern;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    // The unsigned type matters: as a signed char, a UTF-8 byte such as 0xC3 would be negative and
    // pass the test for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

bool iequals(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Header names compare without regard to case and the first match wins. A missing header and one
// with an empty value both give an empty string.
std::string Emulator::Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (iequals(key, name))
            return value;
    return {};
}

std::unique_ptr<Emulator> Emulator::start(const Options& options, std::string& whyNot)
{
    std::unique_ptr<Emulator> emulator(new Emulator());
    // On failure the object is destroyed here, which ends a child that is still running and
    // removes the folder.
    if (!emulator->launch(options, whyNot))
        return nullptr;
    return emulator;
}

bool Emulator::launch(const Options& options, std::string& whyNot)
{
    // The sample data lies beside the script and stands in for whichever of repository and users
    // the options leave empty. The child is given the copies, so what it writes there does not
    // touch the source. A failed copy throws.
    const fs::path sample = fs::path(VelLox::Test::emulatorScript()).parent_path() / "sample";
    m_folder = makeTempFolder();
    fs::copy(options.repository.empty() ? sample / "repository" : options.repository, repository(),
             fs::copy_options::recursive);
    fs::copy_file(options.users.empty() ? sample / "users.json" : options.users, m_folder / "users.json");
    m_tls = !options.tlsCertificate.empty();

    // Tests read state.json as soon as a reply is in: each change is written before its reply (a few
    // milliseconds for a sample).
    std::vector<std::string> args = {"python3",       VelLox::Test::emulatorScript(),
                                     "--repo",        repository().string(),
                                     "--users",       (m_folder / "users.json").string(),
                                     "--port",        std::to_string(options.port),
                                     "--port-file",   (m_folder / "port").string(),
                                     "--log",         (m_folder / "requests.log").string(),
                                     "--auth",        options.auth,
                                     "--state-delay", "0",
                                     "--quiet"};
    if (options.idleTimeoutSeconds > 0)
        args.insert(args.end(), {"--idle-timeout", std::to_string(options.idleTimeoutSeconds)});
    if (m_tls) {
        args.insert(args.end(), {"--tls-cert", options.tlsCertificate.string()});
        if (!options.tlsKey.empty())
            args.insert(args.end(), {"--tls-key", options.tlsKey.string()});
    }
    const fs::path output = m_folder / "output.txt";
    // execvp wants mutable, null-terminated pointers. They point into the strings of `args`, so
    // `args` must be complete before this loop and must not change until the exec.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        whyNot = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Output goes to a file, not a pipe: nobody has to drain it, and it can be quoted in
        // whyNot if the start fails.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            ::close(fd);
        }
        // execvp searches PATH, which finds "python3". If it fails, the child exits with 127 and
        // the wait loop below reports an early end.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    m_pid = pid;

    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    // The port file is the sign that the emulator is up. Each round also checks whether the child
    // has died, so a script error is reported at once and not after the full time limit.
    while (!fs::exists(m_folder / "port")) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has reaped the child, so its pid may be reused; -1 keeps stop() from
            // signalling a stranger.
            m_pid = -1;
            whyNot = "the emulator ended at start: " + readAll(output);
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The 120 in this text is written out and must change together with startLimit. m_pid
            // stays set here, so the destructor still ends the slow child.
            whyNot = "the emulator did not start within 120 s: " + readAll(output);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The port comes from the file, not from options.port, so the emulator has the last word on
    // it. stoi throws if the file holds no number.
    m_port = static_cast<std::uint16_t>(std::stoi(readAll(m_folder / "port")));
    return true;
}

Emulator::~Emulator()
{
    stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

// Returns true when there is nothing to stop or the child exits with 0. Another exit status, death
// by a signal or a forced kill gives false. A second call finds m_pid at -1 and returns true, so
// the destructor can call it again.
bool Emulator::stop()
{
    if (m_pid <= 0)
        return true;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + stopLimit;
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie.
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    m_pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Emulator::baseUrl() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/";
}

// The log file holds, per request: "REQUEST <status> <method> <target>", header lines, an empty line,
// "BODY <n>", n bytes and a line feed. A request is logged before its answer goes out, so every answered
// request is whole; the log can end in the part written so far of one still on its way, which is left for
// a later read.
std::vector<Emulator::Request> Emulator::requests() const
{
    // The whole log is read and parsed from the start on each call, so a record skipped as
    // incomplete now turns up in a later call.
    const std::string log = readAll(m_folder / "requests.log");
    std::size_t pos = 0;
    // Takes the next complete line without its line feed and moves `pos` past it. Without a line
    // feed it returns false and leaves `pos` alone.
    auto line = [&](std::string& text) {
        const std::size_t end = log.find('\n', pos);
        if (end == std::string::npos)
            return false;
        text = log.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    // The record at `pos`, or none when the log ends inside it.
    auto record = [&]() -> std::optional<Request> {
        Request r;
        std::string text;
        if (!line(text))
            return std::nullopt;
        std::istringstream first(text);
        std::string word;
        // Extraction stops at white space, so the target is taken up to its first space.
        first >> word >> r.status >> r.method >> r.target;
        if (word != "REQUEST")
            throw std::runtime_error("unexpected emulator log line");
        while (true) {
            if (!line(text))
                return std::nullopt;
            if (text.empty())
                break;
            // The split is at the first ": ", so a value may contain more of them. A line without
            // one becomes a name with an empty value.
            const std::size_t colon = text.find(": ");
            r.headers.emplace_back(text.substr(0, colon),
                                   colon == std::string::npos ? "" : text.substr(colon + 2));
        }
        if (!line(text))
            return std::nullopt;
        // Skips the five characters of "BODY ". For "BODY 2" followed by "hi" and a line feed,
        // length is 2, three bytes must remain, the body is "hi" and `pos` moves on by 3. Reading
        // by length lets a body contain line feeds or text that looks like a record.
        const std::size_t length = std::stoul(text.substr(5));
        if (log.size() - pos < length + 1)
            return std::nullopt;
        r.body = log.substr(pos, length);
        pos += length + 1;
        return r;
    };
    std::vector<Request> out;
    while (pos < log.size()) {
        auto r = record();
        // A cut-off record can only be the last one, so parsing ends here with the whole ones
        // kept.
        if (!r)
            break;
        out.push_back(std::move(*r));
    }
    return out;
}

void Emulator::clearRequests()
{
    control("DELETE", "log");
}

void Emulator::addFault(const Fault& fault)
{
    // action comes first and without a comma, so each later member can begin with one whichever
    // are left out. Empty texts are omitted, while status, message, seconds and times are always
    // sent.
    std::string json = "{\"action\": " + jsonString(fault.action);
    if (!fault.method.empty())
        json += ", \"method\": " + jsonString(fault.method);
    if (!fault.path.empty())
        json += ", \"path\": " + jsonString(fault.path);
    json += ", \"status\": " + std::to_string(fault.status);
    json += ", \"message\": " + jsonString(fault.message);
    json += ", \"seconds\": " + std::to_string(fault.seconds);
    // keep and count are tested for being set, not for their value, so an explicit 0 is still
    // sent; a skip of 0 is left out.
    if (fault.keep)
        json += ", \"keep\": " + std::to_string(*fault.keep);
    if (!fault.user.empty())
        json += ", \"user\": " + jsonString(fault.user);
    if (fault.count)
        json += ", \"count\": " + std::to_string(*fault.count);
    if (fault.skip > 0)
        json += ", \"skip\": " + std::to_string(fault.skip);
    json += ", \"times\": " + std::to_string(fault.times) + "}";
    control("POST", "faults", json);
}

void Emulator::clearFaults()
{
    control("DELETE", "faults");
}

std::string Emulator::faults()
{
    return control("GET", "faults");
}

void Emulator::releaseHeld()
{
    control("POST", "release");
}

void Emulator::expireNonce()
{
    control("POST", "expire-nonce");
}

void Emulator::forgetLogins()
{
    control("POST", "forget-logins");
}

std::string Emulator::totpCode(const std::string& login)
{
    // The login goes into the query as it is, so it must not need percent-encoding.
    const std::string reply = control("GET", "totp?login=" + login);
    const std::size_t at = reply.find("\"code\": \"");
    if (at == std::string::npos)
        throw std::runtime_error("no one-time code for " + login);
    // The searched text is 9 characters long, so the code starts at `at` + 9; six characters are
    // taken. The search depends on the space after the colon in the reply.
    return reply.substr(at + 9, 6);
}

void Emulator::pauseListening(double seconds)
{
    // to_string writes six decimals, so 1.5 is sent as 1.500000.
    control("POST", "pause-listening", "{\"seconds\": " + std::to_string(seconds) + "}");
}

std::string Emulator::crashUploads()
{
    return control("GET", "crash-uploads");
}

void Emulator::clearCrashUploads()
{
    control("DELETE", "crash-uploads");
}

std::string Emulator::outbox()
{
    return control("GET", "outbox");
}

std::string Emulator::controlUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/_emulator/";
}

// The control endpoint takes plain HTTP on the emulator's port, also when it serves TLS to clients.
std::string Emulator::control(const std::string& method, const std::string& what, const std::string& body)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot reach the emulator's control endpoint");
    }
    // Content-Length is sent even for an empty body, as 0. "Connection: close" matters for the
    // read below, which takes the end of the stream as the end of the reply.
    const std::string request = method + " /_emulator/" + what + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return; SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write to the emulator's control endpoint");
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    // Compares the 12 characters of version and status code, so an empty reply fails too. Any
    // other status throws with the first line of the reply, and the wrappers above pass that on to
    // the test.
    if (reply.compare(0, 12, "HTTP/1.1 200") != 0)
        throw std::runtime_error("emulator control " + what +
                                 " failed: " + reply.substr(0, reply.find('\r')));
    const std::size_t bodyAt = reply.find("\r\n\r\n");
    // The body starts after the 4 characters of the blank line. Reply headers are not interpreted,
    // so the body comes back just as it was sent.
    return bodyAt == std::string::npos ? std::string() : reply.substr(bodyAt + 4);
}

} // namespace VelLox::Test
