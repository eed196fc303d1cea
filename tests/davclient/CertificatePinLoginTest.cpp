// A server whose certificate no authority vouches for: the login's failure names the certificate, and a
// client pinned to it logs in while one pinned to another certificate is refused.
#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "netlib/URL.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"
#include "support/client/TaskRecorder.h"

#include <boost/asio/ssl/error.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace VelLox::DavClient {
namespace {

using Recorder = DavClient::Test::TaskRecorder;
using VelLox::Test::TempDir;

// Runs the command through the shell and returns what it wrote to standard output. If the pipe
// cannot be opened the result is empty, and the exit status is dropped, so a caller has to judge
// success by the text.
std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char block[256];
        // At the end of the pipe fread gives 0, which ends the loop; a short block is appended
        // with its exact length.
        while (std::size_t n = std::fread(block, 1, sizeof(block), pipe))
            output.append(block, n);
        ::pclose(pipe);
    }
    return output;
}

// A self-signed certificate for 127.0.0.1; the fingerprint as OpenSSL's command line prints it.
struct SelfSigned
{
    explicit SelfSigned(const TempDir& folder, const std::string& name)
        : certificate(folder.path() / (name + ".pem")), key(folder.path() / (name + ".key"))
    {
        // With -nodes the key is written without a passphrase, so it can be loaded unattended. The
        // CN given here is the subject that the refused login is expected to report.
        const std::string make =
            "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-keyout '" +
            key.string() + "' -out '" + certificate.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(make.c_str()), 0) << make;
        const std::string printed = commandOutput("/usr/bin/openssl x509 -noout -fingerprint -sha256 -in '" +
                                                  certificate.string() + "'");
        const auto equals = printed.find('=');
        // The value follows the equals sign and ends before the line break. With '=' at index 5
        // and the last other character at index 10, the count is 10 - 5 = 5, which takes indexes 6
        // to 10. Without an equals sign the fingerprint stays empty.
        if (equals != std::string::npos)
            fingerprint = printed.substr(equals + 1, printed.find_last_not_of("\r\n") - equals);
    }

    std::filesystem::path certificate;
    std::filesystem::path key;
    std::string fingerprint;
};

class CertificatePinLoginTest : public VelLox::Test::EmulatorSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The order matters: the certificate files are written into the folder, and the emulator's
        // options name those files, so they must exist before it starts.
        s_folder = std::make_unique<TempDir>();
        s_served = std::make_unique<SelfSigned>(*s_folder, "served");
        VelLox::Test::Emulator::Options options;
        options.tlsCertificate = s_served->certificate;
        options.tlsKey = s_served->key;
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        // The base teardown runs first, while the certificate and key still exist; the folder
        // holding them goes last.
        EmulatorSuite::TearDownTestSuite();
        s_served.reset();
        s_folder.reset();
    }

    // Makes a fresh client for each login and returns the recorder once the queued work is done,
    // so the caller can read a finished list of events.
    static std::shared_ptr<Recorder> logIn(bool insecure, const std::string& pin,
                                           const std::string& password = "alice")
    {
        auto client = WebDavClient::create(WebDavClient::KeepLocalFiles);
        client->setServices(ClientServices::create());
        client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", password, insecure, pin);
        auto recorder = std::make_shared<Recorder>();
        auto task = LoginTask::create(client);
        // The recorder is attached before the task is queued, so that it misses no event.
        task->addMonitor(recorder);
        client->addTask(task);
        client->waitAll();
        client->disconnect();
        // The server's local data and working copies would make later logins to this host in the same
        // process skip reads.
        client->deleteLocalInfo();
        std::filesystem::remove_all(client->getLocalPath().str());
        return recorder;
    }

    static inline std::unique_ptr<TempDir> s_folder;
    static inline std::unique_ptr<SelfSigned> s_served;
};

TEST_F(CertificatePinLoginTest, RefusedLoginNamesThePresentedCertificate)
{
    // A SHA-256 has 32 bytes, printed as 32 pairs with 31 colons: 64 + 31 = 95. Without this check
    // a failed openssl call would leave an empty fingerprint, which could equal an error that
    // carries none.
    ASSERT_EQ(s_served->fingerprint.size(), 95u) << s_served->fingerprint;
    const auto recorder = logIn(false, {});
    ASSERT_FALSE(recorder->events().empty());
    const DavClientException error = recorder->lastError();
    EXPECT_EQ(error.m_code, NetworkError);
    // The category tells a failed TLS handshake from other network errors, which share the same
    // code.
    EXPECT_EQ(error.m_networkError.category(), boost::asio::error::get_ssl_category());
    EXPECT_EQ(error.m_certificateFingerprint, s_served->fingerprint);
    EXPECT_EQ(error.m_certificateSubject, "CN=127.0.0.1");
}

TEST_F(CertificatePinLoginTest, PinnedCertificateLogsIn)
{
    const auto recorder = logIn(true, s_served->fingerprint);
    ASSERT_FALSE(recorder->events().empty());
    EXPECT_EQ(recorder->events().back(), "complete");
}

TEST_F(CertificatePinLoginTest, PinOfAnotherCertificateIsRefusedEvenWithInsecureTicked)
{
    // The second pair is stored under another name, so the files the emulator was started with are
    // not overwritten.
    const SelfSigned other(*s_folder, "other");
    const auto recorder = logIn(true, other.fingerprint);
    const DavClientException error = recorder->lastError();
    EXPECT_EQ(error.m_code, NetworkError);
    // The error names the certificate the server presented, not the one the client was pinned to.
    EXPECT_EQ(error.m_certificateFingerprint, s_served->fingerprint);
}

TEST_F(CertificatePinLoginTest, ErrorsOtherThanTheCertificateCarryNone)
{
    // The right pin lets the connection through, so the wrong password is refused by an HTTP
    // answer.
    const auto refused = logIn(true, s_served->fingerprint, "wrong");
    EXPECT_EQ(refused->lastError().m_code, HttpError);
    EXPECT_TRUE(refused->lastError().m_certificateFingerprint.empty());
}

} // namespace
} // namespace VelLox::DavClient
