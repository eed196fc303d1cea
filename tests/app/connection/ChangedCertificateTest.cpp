// The server's certificate changes while the user is signed in over HTTPS (the server restarted on its port
// with another self-signed certificate): the window asks whether to trust the new one instead of
// reconnecting for ever. Trusted, the session goes on through it; refused, the session ends.
#include "app/connection/SelfSignedCertificate.h"
#include "app/shell/MainWindowSuite.h"

#include "app/connection/HeartbeatManager.h"
#include "app/connection/SessionController.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"

#include <QtGui/QAction>

#include <gtest/gtest.h>

#include <chrono>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;
using Certificate = Test::SelfSignedCertificate;
using VelLox::Test::waitUntil;

class ChangedCertificateTest : public Test::MainWindowSuite
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<VelLox::Test::TempDir>();
        s_first = std::make_unique<Certificate>(*s_folder, "first");
        s_second = std::make_unique<Certificate>(*s_folder, "second");
        serve(*s_first, 0);
    }
    static void TearDownTestSuite()
    {
        MainWindowSuite::TearDownTestSuite();
        s_folder.reset();
    }
    // The emulator serves HTTPS with that certificate; on `port` when not 0, as a restarted server does.
    static void serve(const Certificate& certificate, std::uint16_t port)
    {
        s_emulator.reset();
        VelLox::Test::Emulator::Options options;
        options.tlsCertificate = certificate.pem;
        options.tlsKey = certificate.key;
        options.port = port;
        startEmulator(options);
        s_served = &certificate;
    }
    void SetUp() override
    {
        if (s_served != s_first.get())
            serve(*s_first, 0);
        ASSERT_EQ(s_first->fingerprint.size(), 95);
    }

    // Signs in over HTTPS with the first certificate trusted at an earlier login, the heartbeat on (online
    // ticks an hour apart, offline ones 200 ms), and waits until the heartbeat has found the server.
    void loginSecure()
    {
        m_test.userDefaults().setValue(QStringLiteral("AutoReconnnect"), true);
        ClientOptions options;
        options.arguments = {QStringLiteral("vellox")};
        options.secretStore = m_store;
        options.timing.heartbeat = {std::chrono::hours(1), 200ms};
        m_window.emplace(m_services, options);
        m_window->show();
        loginTo(m_window->serverList().addHost(
            QStringLiteral("127.0.0.1"), QStringLiteral("Secure"), s_emulator->port(), 2,
            QStringLiteral("alice"), QStringLiteral("alice"), true, true, false, s_first->fingerprint));
        ASSERT_FALSE(HasFatalFailure());
        const auto heartbeat = m_window->session().heartbeat();
        ASSERT_TRUE(heartbeat);
        ASSERT_TRUE(waitUntil([&] { return heartbeat->onlineStatus() == HeartbeatManager::Online; }, 10s));
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    }
    // The server restarts on its port with the second certificate, and the window looks at its connection
    // (as it does when the user comes back to it).
    void changeCertificate()
    {
        serve(*s_second, m_window->selectedServer()->port());
        m_window->session().heartbeat()->testConnection();
    }
    const Platform::AlertRequest* trustQuestion()
    {
        for (const auto& request : m_test.alerts().requests())
            if (request.objectName == QLatin1String("trustPrompt"))
                return &request;
        return nullptr;
    }
    static QString storedFingerprint()
    {
        const auto config = DavClient::ClientConfig::create();
        for (const auto& entry : *config)
            if (entry->getConnectionName() == "Secure")
                return QString::fromStdString(entry->getCertificateFingerprint());
        return {};
    }
    static int answeredOptions()
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            count += request.method == "OPTIONS" && request.status == 200 ? 1 : 0;
        return count;
    }
    // Signs in, changes the certificate and checks the question, which the user answers with `button`.
    void meetTheNewCertificate(int button)
    {
        loginSecure();
        ASSERT_FALSE(HasFatalFailure());
        m_server = m_window->selectedServer();
        m_test.alerts().answer({button, false, {}});
        changeCertificate();
        expectTheQuestion();
    }
    void expectTheQuestion()
    {
        ASSERT_TRUE(waitUntil([&] { return trustQuestion() != nullptr; }, 20s))
            << "no trust question; reconnecting shown: " << m_window->isReconnectingVisible();
        const auto& question = *trustQuestion();
        EXPECT_EQ(question.title, "Warning: the server's certificate has changed");
        EXPECT_EQ(question.style, Platform::AlertStyle::Critical);
        EXPECT_TRUE(
            question.message.startsWith("The certificate of 127.0.0.1 is not the one you trusted before."))
            << question.message.toStdString();
        EXPECT_TRUE(question.message.contains(
            "Do you want to trust this certificate and connect to 127.0.0.1 anyway?"));
        EXPECT_TRUE(question.message.contains(s_second->fingerprint)) << question.message.toStdString();
        EXPECT_TRUE(question.message.contains("certificate verify failed")) << question.message.toStdString();
        EXPECT_EQ(question.buttons, (QStringList{"Trust", "Disconnect"}));
        // Neither Return nor Escape trusts.
        EXPECT_EQ(question.defaultButton, 1);
        EXPECT_EQ(question.escapeButton, 1);
        for (const auto& request : m_test.alerts().requests())
            EXPECT_NE(request.objectName, "connectionLost") << "the Retry/Exit question came";
    }

    std::shared_ptr<Gui::GuiDavClient> m_server;
    static inline std::unique_ptr<VelLox::Test::TempDir> s_folder;
    static inline std::unique_ptr<Certificate> s_first;
    static inline std::unique_ptr<Certificate> s_second;
    static inline const Certificate* s_served = nullptr;
};

TEST_F(ChangedCertificateTest, TrustingTheNewCertificateSignsInAgainThroughIt)
{
    meetTheNewCertificate(0);
    ASSERT_FALSE(HasFatalFailure());
    ClientController& main = *m_window;
    const auto server = m_server;

    ASSERT_TRUE(waitUntil([&] { return answeredOptions() > 0 && !main.isReconnectingVisible(); }, 20s))
        << "the heartbeat did not sign in again through the trusted certificate";
    EXPECT_TRUE(main.isConnected());
    EXPECT_EQ(main.selectedServer(), server);
    EXPECT_EQ(main.session().heartbeat()->onlineStatus(), HeartbeatManager::Online);
    EXPECT_EQ(server->certificateFingerprint(), s_second->fingerprint);
    EXPECT_EQ(storedFingerprint(), s_second->fingerprint) << "the next login would ask again";

    // The window's own reads go on through the new certificate.
    s_emulator->clearRequests();
    QAction* refresh = main.menuAction(QStringLiteral("onRefresh"));
    ASSERT_TRUE(refresh && main.validateMenuItem(refresh));
    refresh->trigger();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& request : s_emulator->requests())
                if (request.method == "PROPFIND" && request.target == "/Contents/" && request.status == 207)
                    return true;
            return false;
        },
        20s));
}

TEST_F(ChangedCertificateTest, RefusingTheNewCertificateEndsTheSession)
{
    meetTheNewCertificate(1);
    ASSERT_FALSE(HasFatalFailure());
    ClientController& main = *m_window;
    const auto server = m_server;

    ASSERT_TRUE(waitUntil([&] { return !main.selectedServer(); }, 20s)) << "the session was not ended";
    EXPECT_FALSE(main.isReconnectingVisible());
    EXPECT_FALSE(main.session().heartbeat()) << "the heartbeat goes on testing";
    EXPECT_EQ(server->certificateFingerprint(), s_first->fingerprint);
    EXPECT_EQ(storedFingerprint(), s_first->fingerprint);
}

} // namespace
} // namespace VelLox::App
