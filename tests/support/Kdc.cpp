/*
 * Runs a private Kerberos realm by driving the installed command-line tools. A start checks for
 * the tools, points the KRB5 variables into the temporary folder, writes the configuration, fills
 * the database and keytab, then forks the server and polls its port. The variables must be set
 * before the first tool runs, because child processes find the realm only through the environment
 * they inherit. The destructor ends the server and puts the environment back, also after a start
 * that failed midway.
 */
#include "support/Kdc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace VelLox::Test {

namespace {

constexpr const char* masterPassword = "masterpw";
constexpr int launchAttempts = 3;
constexpr auto startLimit = std::chrono::seconds(15);

// Looks in fixed folders rather than PATH, which for an ordinary user may lack the sbin ones.
// Gives "" when no folder holds an executable of that name.
std::string findTool(const std::string& name)
{
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// A loopback port on which both TCP and UDP are free right now.
int freePort()
{
    // Port 0 lets the kernel pick the TCP port, getsockname writes the pick into `address`, and
    // UDP is then tried on that same address. If TCP gets 40001 but UDP 40001 is taken, `port`
    // stays 0 and the next round asks again. After 20 rounds the result is 0.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = 0;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            const int udp = socket(AF_INET, SOCK_DGRAM, 0);
            if (bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                port = ntohs(address.sin_port);
            close(udp);
        }
        close(tcp);
        if (port != 0)
            return port;
    }
    return 0;
}

// A plain TCP connect as a readiness probe: on loopback it is refused at once while nobody
// listens, so launch can poll with it.
bool acceptsConnections(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// Truncates, so a retry with another port replaces the earlier configuration as a whole. The
// stream closes on return, which puts the text in the file before a tool is started.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as "", so launch can append kdc.log to its message even if
// the server ended before creating it.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Kdc::Kdc() = default;

// The tools are checked before the object is built, so a missing one is reported without the
// environment having been touched.
std::unique_ptr<Kdc> Kdc::start(std::string& whyNot)
{
    for (const char* tool : {"krb5kdc", "kdb5_util", "kadmin.local", "kinit"}) {
        if (findTool(tool).empty()) {
            whyNot = std::string("Kerberos KDC tool not installed: ") + tool;
            return nullptr;
        }
    }
    // Plain new, because std::make_unique cannot reach the private constructor. From here on a
    // failing setUp is cleaned up by the destructor.
    std::unique_ptr<Kdc> kdc(new Kdc());
    if (!kdc->setUp(whyNot))
        return nullptr;
    return kdc;
}

bool Kdc::setUp(std::string& whyNot)
{
    const std::string dir = folder().string();
    m_environment = {
        {"KRB5_CONFIG", configPath().string()},
        {"KRB5_KDC_PROFILE", (folder() / "kdc.conf").string()},
        {"KRB5CCNAME", "FILE:" + credentialCache().string()},
        {"KRB5_KTNAME", "FILE:" + keytabPath().string()},
        {"KRB5RCACHEDIR", dir},
    };
    // The old value is saved before it is overwritten. An empty optional records that the variable
    // was not set, which differs from being set to "".
    for (const auto& [name, value] : m_environment) {
        const char* old = std::getenv(name.c_str());
        m_savedEnvironment[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    writeText(folder() / "kadm5.acl", "");

    // The port is free when picked but not reserved, so another process may take it before the
    // server binds it. Each attempt therefore picks a new port and writes it into both files;
    // after the last one `whyNot` holds the message of the latest launch.
    for (int attempt = 0; attempt < launchAttempts; ++attempt) {
        m_port = freePort();
        if (m_port == 0) {
            whyNot = "no free loopback port for the KDC";
            return false;
        }
        // The client side. Looking up nothing in DNS keeps it on the loopback address given here,
        // and udp_preference_limit = 1 makes it try TCP first, the protocol launch probes.
        writeText(configPath(), "[libdefaults]\n"
                                "  default_realm = " +
                                    std::string(realm()) +
                                    "\n"
                                    "  dns_lookup_realm = false\n"
                                    "  dns_lookup_kdc = false\n"
                                    "  rdns = false\n"
                                    "  dns_canonicalize_hostname = false\n"
                                    "  udp_preference_limit = 1\n"
                                    "[realms]\n"
                                    "  " +
                                    std::string(realm()) +
                                    " = {\n"
                                    "    kdc = 127.0.0.1:" +
                                    std::to_string(m_port) +
                                    "\n"
                                    "  }\n"
                                    "[domain_realm]\n"
                                    "  localhost = " +
                                    std::string(realm()) +
                                    "\n"
                                    "[logging]\n"
                                    "  kdc = FILE:" +
                                    dir +
                                    "/kdc.log\n"
                                    "  default = FILE:" +
                                    dir + "/krb5.log\n");
        // The server side uses the one port for UDP and TCP alike, which is why freePort tests
        // both.
        writeText(folder() / "kdc.conf", "[kdcdefaults]\n"
                                         "  kdc_ports = " +
                                             std::to_string(m_port) +
                                             "\n"
                                             "  kdc_tcp_ports = " +
                                             std::to_string(m_port) +
                                             "\n"
                                             "[realms]\n"
                                             "  " +
                                             std::string(realm()) +
                                             " = {\n"
                                             "    database_name = " +
                                             dir +
                                             "/principal\n"
                                             "    key_stash_file = " +
                                             dir +
                                             "/stash\n"
                                             "    acl_file = " +
                                             dir +
                                             "/kadm5.acl\n"
                                             "  }\n");
        // The database, principals and keytab do not depend on the port, so they are made once and
        // kept for later attempts.
        if (attempt == 0) {
            std::string output;
            // -s stashes the master key in a file, so the server can open the database without
            // asking for the password.
            if (run({findTool("kdb5_util"), "create", "-s", "-r", realm(), "-P", masterPassword}, "",
                    output) != 0) {
                whyNot = "kdb5_util create failed: " + output;
                return false;
            }
            if (run({findTool("kadmin.local"), "-q",
                     std::string("addprinc -pw ") + userPassword() + " " + userName()},
                    "", output) != 0) {
                whyNot = "kadmin.local addprinc failed: " + output;
                return false;
            }
            if (!addService("HTTP/localhost", whyNot) || !addService("host/localhost", whyNot))
                return false;
        }
        if (launch(whyNot))
            return true;
    }
    return false;
}

// Returns true once the port accepts a connection. On false no child is left over and m_pid is -1,
// so setUp can call it again.
bool Kdc::launch(std::string& whyNot)
{
    const std::string program = findTool("krb5kdc");
    const std::string pidFile = (folder() / "kdc.pid").string();
    const std::string logFile = (folder() / "kdc.out").string();
    const pid_t pid = fork();
    if (pid < 0) {
        whyNot = "fork failed for krb5kdc";
        return false;
    }
    if (pid == 0) {
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // -n keeps the server in the foreground, so the forked pid is the server itself and can be
        // waited for and signalled.
        execl(program.c_str(), program.c_str(), "-n", "-P", pidFile.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Notices an early end, such as a port already in use, without waiting out the 15 seconds.
        // This waitpid has reaped the child, so the pid must be forgotten before the system gives
        // it to another process.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            whyNot = "krb5kdc exited at start: " + readText(logFile) + readText(folder() / "kdc.log");
            return false;
        }
        if (acceptsConnections(m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    whyNot = "krb5kdc did not open its port within 15 s";
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return false;
}

Kdc::~Kdc()
{
    // The guard matters: kill with pid -1 would signal every process this user may signal. The
    // folder member is destroyed only after this body, so the server has ended by then.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

bool Kdc::kinit(const std::string& user, const std::string& password, std::string& whyNot) const
{
    std::string output;
    if (run({findTool("kinit"), user}, password + "\n", output) == 0)
        return true;
    whyNot = "kinit failed: " + output;
    return false;
}

// Removing a cache that does not exist is fine, so this may be called before any kinit.
void Kdc::kdestroy() const
{
    std::error_code ignored;
    std::filesystem::remove(credentialCache(), ignored);
}

// Two steps: create the principal in the database, then export its key. The second is skipped if
// the first exits with an error, and `output` holds the text of the last tool run.
bool Kdc::addService(const std::string& principal, std::string& whyNot) const
{
    std::string output;
    const std::string kadmin = findTool("kadmin.local");
    if (run({kadmin, "-q", "addprinc -randkey " + principal}, "", output) != 0 ||
        run({kadmin, "-q", "ktadd -k " + keytabPath().string() + " " + principal}, "", output) != 0) {
        whyNot = "kadmin.local failed for " + principal + ": " + output;
        return false;
    }
    // An HTTP server running as another user reads the same keytab.
    std::filesystem::permissions(
        keytabPath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    return true;
}

// Runs a program to its end and returns its exit code: 127 when it cannot be executed, -1 when a
// pipe or the fork fails or a signal ends it. Standard output and error arrive mixed in `output`.
// The input is written in one go before anything is read, so it has to be short, like a password
// line.
int Kdc::run(const std::vector<std::string>& argv, const std::string& input, std::string& output) const
{
    output.clear();
    int in[2];
    int out[2];
    if (pipe(in) != 0)
        return -1;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        // The child must drop its copy of in[1] too, or it would never see the end of its own
        // input.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // With the parent's write end open, the read loop below would never reach end of file.
    close(out[1]);
    if (pid > 0 && !input.empty()) {
        [[maybe_unused]] const ssize_t written = write(in[1], input.data(), input.size());
    }
    close(in[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    // Tested only here so that a failed fork still closes all pipe ends.
    if (pid < 0)
        return -1;
    int status = 0;
    // Waits after the output is drained; a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace VelLox::Test
