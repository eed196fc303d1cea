#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VelLox::Test {

// An Apache httpd on a free loopback port with a temporary configuration, started in the constructor of
// its options and stopped when the object goes. Nothing system-wide is touched: configuration, logs,
// served files and certificates live in a temporary folder that is removed afterwards.
class Apache
{
public:
    struct Options
    {
        // Module names as in "mod_<name>.so" (auth_basic, auth_digest, deflate, dav, dav_fs, auth_gssapi
        // ...); mpm_event, authz_core, authn_core, authn_file and authz_user are always loaded.
        std::vector<std::string> modules;
        // Lines added at the end of the configuration. "ROOT" in them stands for the server folder.
        std::string config;
        // Serve HTTPS with a certificate for localhost and 127.0.0.1 made for this server.
        bool tls = false;
        // Extra environment of the server process (for example KRB5_CONFIG).
        std::map<std::string, std::string> environment;
        // Called before the start with ROOT/run (files put there are handed to the workers) and the
        // environment, which it may change.
        std::function<void(const std::filesystem::path&, std::map<std::string, std::string>&)> prepare;
    };

    // Starts the server; returns null and sets `whyNot` when Apache is missing or does not come up.
    static std::unique_ptr<Apache> start(const Options& options, std::string& whyNot);
    ~Apache();
    Apache(const Apache&) = delete;
    Apache& operator=(const Apache&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://localhost:PORT".
    std::string baseUrl() const;
    const std::filesystem::path& folder() const { return m_folder; }
    // The document root (ROOT/htdocs), readable and writable by the server's workers.
    std::filesystem::path documentRoot() const { return m_folder / "htdocs"; }
    // Writes a file below the document root that the workers may read and replace.
    std::filesystem::path writeDocument(const std::string& relative, const std::string& content) const;
    // Runs htpasswd or htdigest into ROOT/users and returns that path.
    std::filesystem::path addBasicUser(const std::string& user, const std::string& password) const;
    std::filesystem::path addDigestUser(const std::string& realm, const std::string& user,
                                        const std::string& password) const;
    std::string errorLog() const;

private:
    Apache() = default;
    bool launch(const Options& options, std::string& whyNot);
    void giveToServer(const std::filesystem::path& path) const;

    std::filesystem::path m_folder;
    std::uint16_t m_port = 0;
    bool m_tls = false;
    bool m_running = false;
    std::map<std::string, std::string> m_environment;
};

// Runs a program with arguments (no shell) and optional extra environment; returns its exit status and
// its standard output and error in `output`.
int runProgram(const std::vector<std::string>& argv, std::string& output,
               const std::map<std::string, std::string>& environment = {});

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t freeLoopbackPort();

} // namespace VelLox::Test
