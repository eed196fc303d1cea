/*
 * Runs a real httpd out of a throwaway folder so that tests can talk to it over loopback.
 * Apache::start builds the object and launch fills it in order: folder, optional certificate,
 * httpd.conf, then a poll until the port answers. The folder path, port and environment kept from
 * that are what the URL, document and user helpers and the destructor work from. The destructor
 * stops a running server before it deletes the folder, and it also clears up after a launch that
 * failed halfway. httpd, openssl and the password tools all go through runProgram.
 */
#include "support/Apache.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace VelLox::Test {

namespace {

// Bounds the wait for one start attempt and also the destructor's wait for the server to go away.
constexpr auto startLimit = std::chrono::seconds(15);
constexpr const char* apacheBinary = "/usr/sbin/apache2";
constexpr const char* moduleFolder = "/usr/lib/apache2/modules";

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A missing or unreadable file gives an empty string, not an error, so callers can add a log to a
// message without checking that it exists.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the TCP connection is tried and nothing is sent, so the same probe serves plain HTTP and
// TLS.
bool acceptsConnections(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (auto pos = text.find(from); pos != text.npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Returns the child's pid, or -1 when fork fails. execv does no PATH search, so argv[0] must be a
// path to the program. An outputFd below zero leaves the child's output going where the caller's
// goes.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            int outputFd)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // This runs in the child, so the extra variables do not reach the test process.
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (outputFd >= 0) {
            dup2(outputFd, STDOUT_FILENO);
            dup2(outputFd, STDERR_FILENO);
            close(outputFd);
        }
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and the caller sees status 127, as from a shell.
        _exit(127);
    }
    return pid;
}

} // namespace

int runProgram(const std::vector<std::string>& argv, std::string& output,
               const std::map<std::string, std::string>& environment)
{
    output.clear();
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t pid = spawn(argv, environment, out[1]);
    // The parent must drop its write end, or the read loop would never see end of file. The loop
    // drains the pipe before waitpid because a child with more output than the pipe holds would
    // block and never exit.
    close(out[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that exits with 3 gives 3; one killed by a signal gives -1, the same value as a
    // pipe or fork failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint16_t freeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname reads the choice back into `address`. The
    // socket is closed before the return, so another process can still take the port.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::unique_ptr<Apache> Apache::start(const Options& options, std::string& whyNot)
{
    if (access(apacheBinary, X_OK) != 0) {
        whyNot = "Apache httpd (package apache2) is not installed";
        return nullptr;
    }
    std::unique_ptr<Apache> apache(new Apache);
    if (!apache->launch(options, whyNot))
        return nullptr;
    return apache;
}

bool Apache::launch(const Options& options, std::string& whyNot)
{
    // Outside the test's private temporary folder: the workers run as www-data and must reach the files.
    char pattern[] = "/tmp/vellox-apache-XXXXXX";
    if (!mkdtemp(pattern)) {
        whyNot = "cannot make a temporary folder for Apache";
        return false;
    }
    m_folder = pattern;
    namespace fs = std::filesystem;
    // mkdtemp makes the folder for its owner alone (0700); 0755 lets workers under another user
    // enter it and read.
    fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(m_folder / "run");
    fs::create_directories(documentRoot());
    giveToServer(m_folder / "run");
    giveToServer(documentRoot());
    m_tls = options.tls;
    m_environment = options.environment;
    if (options.prepare) {
        // The callback works on the member copy, so its changes reach the start command and the
        // destructor's stop command alike. Only direct entries of run are handed over afterwards;
        // files in subfolders keep their owner.
        options.prepare(m_folder / "run", m_environment);
        for (const auto& entry : fs::directory_iterator(m_folder / "run"))
            giveToServer(entry.path());
    }
    std::string root = m_folder.string();
    std::string output;

    if (m_tls) {
        // -nodes leaves the key without a passphrase, so httpd can start with nobody there to type
        // one.
        int status =
            runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                        "-keyout", root + "/server.key", "-out", root + "/server.crt"},
                       output);
        if (status != 0) {
            whyNot = "openssl could not make a test certificate: " + output;
            return false;
        }
    }

    std::vector<std::string> modules = {"mpm_event", "authz_core", "authn_core", "authn_file", "authz_user"};
    modules.insert(modules.end(), options.modules.begin(), options.modules.end());
    if (m_tls)
        modules.push_back("ssl");

    // Each try takes a new port, in case the last one was taken before httpd could bind it. whyNot
    // may still hold an earlier failure when a later try succeeds, so it counts only when start
    // returns null.
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_port = freeLoopbackPort();
        std::ostringstream conf;
        conf << "ServerRoot \"/etc/apache2\"\n"
             << "ServerName localhost\n"
             << "PidFile " << root << "/httpd.pid\n"
             << "DefaultRuntimeDir " << root << "/run\n"
             << "Listen 127.0.0.1:" << m_port << "\n";
        for (const auto& module : modules)
            conf << "LoadModule " << module << "_module " << moduleFolder << "/mod_" << module << ".so\n";
        // httpd can change user only when started as root. Otherwise its workers run as the test's
        // own user.
        if (geteuid() == 0)
            conf << "User www-data\nGroup www-data\n";
        conf << "ErrorLog " << root << "/error.log\n"
             << "LogLevel warn\n"
             << "DocumentRoot " << root << "/htdocs\n"
             << "KeepAlive On\n"
             << "<Directory " << root << "/htdocs>\n  Require all granted\n</Directory>\n";
        if (m_tls) {
            conf << "SSLEngine on\n"
                 << "SSLCertificateFile " << root << "/server.crt\n"
                 << "SSLCertificateKeyFile " << root << "/server.key\n";
        }
        std::string extra = options.config;
        // With root "/tmp/vellox-apache-Ab12Cd", "ROOT/users" becomes
        // "/tmp/vellox-apache-Ab12Cd/users". The match is case-sensitive but not bound to whole
        // words: "DocumentRoot" stays, "MYROOT" would change.
        replaceAll(extra, "ROOT", root);
        conf << extra << "\n";
        writeText(m_folder / "httpd.conf", conf.str());

        output.clear();
        int status =
            runProgram({apacheBinary, "-f", root + "/httpd.conf", "-k", "start"}, output, m_environment);
        if (status != 0) {
            whyNot = "apache2 did not start: " + output + readText(m_folder / "error.log");
            continue;
        }
        auto deadline = std::chrono::steady_clock::now() + startLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Status 0 from "-k start" does not mean that the port is open yet, as httpd carries
            // on in the background. The pid file is awaited too because the destructor needs it.
            if (acceptsConnections(m_port) && fs::exists(m_folder / "httpd.pid")) {
                m_running = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!m_running)
            whyNot = "apache2 did not accept connections: " + readText(m_folder / "error.log");
    }
    return m_running;
}

Apache::~Apache()
{
    if (m_running) {
        std::string output;
        // Read before the stop, since httpd deletes its pid file when it ends.
        std::string pidText = readText(m_folder / "httpd.pid");
        runProgram({apacheBinary, "-f", (m_folder / "httpd.conf").string(), "-k", "stop"}, output,
                   m_environment);
        pid_t pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
        auto deadline = std::chrono::steady_clock::now() + startLimit;
        // "-k stop" only signals the server, which is detached and so no child for waitpid; signal
        // 0 probes whether the pid still exists. An empty pid file gives 0 and skips the loop, as
        // kill(0, 0) would probe the test's own process group.
        while (pid > 0 && kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string Apache::baseUrl() const
{
    // There is no trailing slash, so callers add a path that begins with one.
    return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port);
}

std::filesystem::path Apache::writeDocument(const std::string& relative, const std::string& content) const
{
    // `relative` must not begin with a slash, or the path operator would drop the document root.
    // For "a/b/c.txt" the owner changes on a/b and the file, not on a.
    auto path = documentRoot() / relative;
    std::filesystem::create_directories(path.parent_path());
    giveToServer(path.parent_path());
    writeText(path, content);
    giveToServer(path);
    return path;
}

std::filesystem::path Apache::addBasicUser(const std::string& user, const std::string& password) const
{
    auto path = m_folder / "users";
    std::string output;
    std::vector<std::string> argv = {"/usr/bin/htpasswd", "-b"};
    // -c creates the file afresh and would wipe users added earlier, so only the first call passes
    // it.
    if (!std::filesystem::exists(path))
        argv.push_back("-c");
    argv.insert(argv.end(), {path.string(), user, password});
    runProgram(argv, output);
    return path;
}

std::filesystem::path Apache::addDigestUser(const std::string& realm, const std::string& user,
                                            const std::string& password) const
{
    // htdigest asks for the password on the terminal: write the line it would make.
    auto path = m_folder / "digest-users";
    std::string output;
    // The text reaches the shell as $1, so quotes or dollar signs in a password are not parsed.
    // printf '%s' adds no line feed, which would change the hash.
    runProgram(
        {"/usr/bin/sh", "-c", "printf '%s' \"$1\" | md5sum", "sh", user + ":" + realm + ":" + password},
        output);
    std::ofstream out(path, std::ios::app);
    // md5sum prints 32 hex digits and then a file name mark, hence the cut at 32.
    out << user << ":" << realm << ":" << output.substr(0, 32) << "\n";
    return path;
}

std::string Apache::errorLog() const
{
    return readText(m_folder / "error.log");
}

// Does nothing unless the test runs as root. The change is not recursive, so callers pass each
// path on its own.
void Apache::giveToServer(const std::filesystem::path& path) const
{
    if (geteuid() != 0)
        return;
    if (passwd* user = getpwnam("www-data")) [[maybe_unused]]
        int ignored = chown(path.c_str(), user->pw_uid, user->pw_gid);
}

} // namespace VelLox::Test
