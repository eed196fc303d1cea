#pragma once

#include "support/TempDir.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelLox::Test {

// A throw-away MIT Kerberos KDC on a free loopback port, with its realm, database, keytab and credential
// cache in a temporary folder. While it lives, KRB5_CONFIG, KRB5_KDC_PROFILE, KRB5CCNAME, KRB5_KTNAME and
// KRB5RCACHEDIR of this process point into that folder (restored afterwards), so the GSS-API of the
// process and of children started with `environment()` talk to it and to nothing system-wide.
//
// The realm holds the user "alice" (password `userPassword()`) and the services "HTTP/localhost" and
// "host/localhost", whose keys are in `keytabPath()`.
class Kdc
{
public:
    // Starts the KDC; returns null and sets `whyNot` when the Kerberos tools are missing or the KDC does
    // not come up, so the caller can skip with that text.
    static std::unique_ptr<Kdc> start(std::string& whyNot);
    ~Kdc();
    Kdc(const Kdc&) = delete;
    Kdc& operator=(const Kdc&) = delete;

    static constexpr const char* realm() { return "TEST.LOCAL"; }
    static constexpr const char* userName() { return "alice"; }
    static constexpr const char* userPassword() { return "userpw"; }

    // Gets a ticket for `user` into the credential cache; false (with the tool's output in `whyNot`) when
    // kinit fails.
    bool kinit(const std::string& user, const std::string& password, std::string& whyNot) const;
    // Empties the credential cache.
    void kdestroy() const;
    // Adds a service principal with a random key and writes its key to the keytab.
    bool addService(const std::string& principal, std::string& whyNot) const;

    int port() const { return m_port; }
    const std::filesystem::path& folder() const { return m_dir.path(); }
    std::filesystem::path configPath() const { return folder() / "krb5.conf"; }
    // Readable by all, but inside private temporary folders: a server running as another user needs a
    // copy in a place it can reach.
    std::filesystem::path keytabPath() const { return folder() / "service.keytab"; }
    std::filesystem::path credentialCache() const { return folder() / "ccache"; }
    // The variables a child process (an HTTP server, curl) needs to use this realm.
    const std::map<std::string, std::string>& environment() const { return m_environment; }

private:
    Kdc();
    bool setUp(std::string& whyNot);
    bool launch(std::string& whyNot);
    int run(const std::vector<std::string>& argv, const std::string& input, std::string& output) const;

    TempDir m_dir{"kdc"};
    int m_port = 0;
    pid_t m_pid = -1;
    std::map<std::string, std::string> m_environment;
    std::map<std::string, std::optional<std::string>> m_savedEnvironment;
};

} // namespace VelLox::Test
