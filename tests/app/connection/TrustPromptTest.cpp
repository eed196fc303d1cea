// A server whose certificate no authority vouches for: the user is asked once per certificate, and the
// entry keeps the fingerprint of the one trusted.
#include "app/connection/LoginFixture.h"
#include "app/connection/SelfSignedCertificate.h"

#include "davclient/client/ClientConfig.h"
#include "platform/AlertBuilder.h"
#include "support/TempDir.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using VelLox::Test::TempDir;

using Certificate = Test::SelfSignedCertificate;

class TrustPromptTest : public Test::LoginFixture
{
protected:
    // The folder comes first because both certificates are built in it, and the emulator comes
    // last because it needs the first certificate's key pair.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempDir>();
        s_first = std::make_unique<Certificate>(*s_folder, "first");
        s_second = std::make_unique<Certificate>(*s_folder, "second");
        serve(*s_first);
    }
    static void TearDownTestSuite()
    {
        // The fixture's own tear-down is hidden by this one and has to be called by name. It runs
        // while the certificate folder still exists.
        LoginFixture::TearDownTestSuite();
        s_folder.reset();
    }
    // Starts the emulator with the given certificate. Tests also call this midway to change
    // certificates, and read the port from s_emulator again afterwards rather than keep an earlier
    // one.
    static void serve(const Certificate& certificate)
    {
        VelLox::Test::Emulator::Options options;
        options.tlsCertificate = certificate.pem;
        options.tlsKey = certificate.key;
        startEmulator(options);
    }
    void fillSecureEntry(bool acceptUnverified)
    {
        fillNewEntry("Secure", ConnectDialogController::Internal, "alice", "alice");
        // click() emits clicked() as a user's click does, whereas setChecked() does not. That is
        // why the default-port box below needs its handler called by hand, and why the port is
        // typed only after that handler has run.
        field<QCheckBox>("sslBox")->click();
        field<QCheckBox>("defaultPortBox")->setChecked(false);
        m_sheet->onDefPortTick();
        field<QLineEdit>("portField")->setText(QString::number(s_emulator->port()));
        field<QCheckBox>("insecureBox")->setChecked(acceptUnverified);
    }
    // Reads a newly created configuration instead of the objects held by the sheet or the list, so
    // a match means the fingerprint was stored. A name that is not found gives a null string.
    static QString storedFingerprint(const QString& name)
    {
        const auto config = DavClient::ClientConfig::create();
        for (const auto& entry : *config)
            if (QString::fromStdString(entry->getConnectionName()) == name)
                return QString::fromStdString(entry->getCertificateFingerprint());
        return {};
    }

    static inline std::unique_ptr<TempDir> s_folder;
    static inline std::unique_ptr<Certificate> s_first;
    static inline std::unique_ptr<Certificate> s_second;
};

TEST_F(TrustPromptTest, TrustedCertificateIsPinnedAndAnotherOneAsksAgain)
{
    // Guards the checks below: an empty fingerprint would be found in every message and would
    // equal that of an entry that has none.
    ASSERT_EQ(s_first->fingerprint.size(), 95);
    fillSecureEntry(false);
    // Answers are queued before connecting, in the order the alerts come: button 0 is "Trust",
    // then the server's welcome is answered.
    answerAlert(0);
    answerWelcome();
    connectAndWait();
    ASSERT_EQ(m_returnCode, 1) << alertTitles().join(",").toStdString();
    const auto& prompt = m_test.alerts().requests().front();
    EXPECT_EQ(prompt.title, "SSL certificate problem");
    EXPECT_EQ(prompt.buttons, (QStringList{"Trust", "Cancel"}));
    EXPECT_TRUE(
        prompt.message.startsWith("There was an error verifying the SSL certificate.\r\rDo you want to "
                                  "trust this certificate and connect to 127.0.0.1 anyway?\r\rError: "));
    EXPECT_TRUE(prompt.message.contains(s_first->fingerprint));
    EXPECT_TRUE(prompt.message.contains("CN=127.0.0.1"));
    {
        // Return on the box is Cancel's: trusting is never the default.
        auto box = Platform::AlertBuilder::build(prompt, nullptr);
        VelLox::Test::grabToPng(box.get(), "trust-prompt");
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Return);
        ASSERT_TRUE(box->clickedButton());
        EXPECT_EQ(box->clickedButton()->text(), "Cancel");
    }
    EXPECT_EQ(storedFingerprint("Secure"), s_first->fingerprint);
    const auto server = m_list->getServerWithName("Secure");
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isConnected());
    server->disconnect();

    // The same server with another certificate: asked again, with that certificate.
    serve(*s_second);
    m_test.userDefaults().setValue(Gui::VelLoxKey_ActionOnSelectServer, 1);
    // Forgets the 1 left by the first connection, so that a code seen later can only come from the
    // second one.
    m_returnCode.reset();
    m_sheet->showWindowWithServer(server,
                                  [this](ConnectDialogController&, int code) { m_returnCode = code; });
    // The box was left unticked when the entry was filled in, so the tick seen here comes from
    // having trusted the certificate.
    EXPECT_TRUE(field<QCheckBox>("insecureBox")->isChecked());
    // The emulator was started again, and the entry still holds the port of the earlier one.
    field<QLineEdit>("portField")->setText(QString::number(s_emulator->port()));
    field<QLineEdit>("passwordField")->setText("alice");
    answerAlert(1);
    connectAndWait();
    EXPECT_FALSE(ended());
    // Two titles come from the first connection, the trust question and the welcome; the third is
    // the warning. A refused connection brings no second welcome.
    ASSERT_EQ(alertTitles().size(), 3);
    const auto& changed = m_test.alerts().requests().back();
    EXPECT_TRUE(changed.message.contains(s_second->fingerprint));
    EXPECT_EQ(changed.title, "Warning: the server's certificate has changed");
    EXPECT_EQ(changed.style, Platform::AlertStyle::Critical);
    EXPECT_TRUE(changed.message.startsWith("The certificate of 127.0.0.1 is not the one you trusted before."));
    EXPECT_EQ(changed.defaultButton, 1);
    EXPECT_FALSE(m_list->getServerWithName("Secure")->isConnected());
    // Refusing the new certificate leaves the pin on the first, so the next attempt would be
    // compared with the first again.
    EXPECT_EQ(storedFingerprint("Secure"), s_first->fingerprint);
    m_sheet->onCancel();
}

TEST_F(TrustPromptTest, AcceptingUnverifiedWithoutAPinTrustsTheFirstCertificate)
{
    // The emulator is shared by the suite and another test may have left it serving the second
    // certificate.
    serve(*s_first);
    fillSecureEntry(true);
    answerWelcome();
    connectAndWait();
    ASSERT_EQ(m_returnCode, 1) << alertTitles().join(",").toStdString();
    // The welcome is the only alert: with the box ticked and no pin stored, the certificate is
    // accepted without a question and still pinned.
    EXPECT_EQ(alertTitles(), QStringList{"VelLox Server Message"});
    EXPECT_EQ(storedFingerprint("Secure"), s_first->fingerprint);
    m_list->getServerWithName("Secure")->disconnect();
}

} // namespace
} // namespace VelLox::App
