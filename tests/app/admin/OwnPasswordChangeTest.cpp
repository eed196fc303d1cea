/*
 * Drives a password change through the real dialogs against a local emulator, once with the
 * password remembered and once without. Each round signs in, saves a new password for another
 * user, then one for the signed-in user, then only a new full name. After each save the test
 * compares the requests the emulator recorded, the password held by the connected server object
 * and the keyring entry. The recorded requests are shared state, so each save is preceded by a
 * clear and followed by two waits: for the request to arrive and for the dialog to settle.
 */
#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"
#include "app/shell/MainWindowSuite.h"
#include "davclient/client/ClientConfig.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/model/GuiDavFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace VelLox::App {
namespace {

using VelLox::Test::Emulator;
using VelLox::Test::waitUntil;

// The signed-in administrator changes their own password in the Users and Groups window of the main
// window: the connection goes on with the new password, and a remembered password follows it.
class OwnPasswordChangeTest : public Test::MainWindowSuite
{
protected:
    OwnPasswordChangeTest() { window(); }

    // The login is passed as the password too, so an account can sign in here only while its
    // password still equals its name. Failures are recorded with EXPECT because the ASSERT macros
    // need a function returning void; the caller therefore checks the returned server itself.
    std::shared_ptr<Gui::GuiDavClient> signIn(const QString& name, const QString& login, bool remember)
    {
        auto server = m_window->serverList().addHost(QStringLiteral("127.0.0.1"), name, s_emulator->port(), 2,
                                                     login, login, remember, false, false);
        m_test.alerts().answer({0, false, {}});
        m_window->onSelectServer(server);
        auto* connect = m_window->connectDialog().findChild<QPushButton*>(QStringLiteral("connectButton"));
        EXPECT_TRUE(connect && connect->isEnabled());
        if (connect)
            connect->click();
        // Being connected is not enough: the later steps start from a window that also has a tab.
        EXPECT_TRUE(waitUntil([&] { return m_window->isConnected() && m_window->tabs().size() > 0; },
                              std::chrono::seconds(30)));
        return m_window->selectedServer();
    }
    // The window as the menu command opens it, loaded.
    GroupUserDialog* openUsersAndGroups()
    {
        m_window->dispatch(QStringLiteral("onGroupUser"));
        auto* dialog = m_window->findChild<GroupUserDialog*>();
        if (!dialog)
            return nullptr;
        EXPECT_TRUE(settled(dialog));
        EXPECT_TRUE(dialog->model());
        return dialog;
    }
    // Both signs of activity must be gone before the model, the fields or the recorded requests
    // are read.
    static bool settled(GroupUserDialog* dialog)
    {
        return waitUntil([&] { return !dialog->isBusy() && !dialog->progressIndicator()->isVisible(); });
    }
    // Looks the secret up through a throwaway ServerInfo with the same URL, login and connection
    // name, so the key comes from the same secretKey() code and not from a copy of its format.
    // Callers compare with QString(), which in Qt equals any empty string.
    QString keyringEntry(const QString& name, const QString& login)
    {
        auto entry = DavClient::ServerInfo::create();
        entry->setUrl(Gui::GuiDavClient::makeUrlFromHost(QStringLiteral("127.0.0.1"), s_emulator->port(), false));
        entry->setLogin(login.toStdString());
        entry->setConnectionName(name.toStdString());
        return m_test.keychain()
            .read(KeychainSecretStore::serviceName(), QString::fromStdString(entry->secretKey()))
            .secret;
    }
    // The space after the kind ends the element name: "modifyUser" searches for "<modifyUser " and
    // would not match a longer name that merely begins the same way. The result holds copies,
    // which stay valid after clearRequests().
    static std::vector<Emulator::Request> adminRequests(const std::string& kind)
    {
        std::vector<Emulator::Request> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == "VELLOXADMIN-2.0" && request.body.find("<" + kind + " ") != std::string::npos)
                found.push_back(request);
        return found;
    }
    static std::vector<Emulator::Request> ofMethod(const std::string& method)
    {
        std::vector<Emulator::Request> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == method)
                found.push_back(request);
        return found;
    }
    // The client's own files (settings, data, logs), not the emulator's folder.
    static std::string clientFiles()
    {
        namespace fs = std::filesystem;
        std::string text;
        const fs::path home = std::getenv("HOME");
        for (const char* folder : {".local", ".config"}) {
            // The error code keeps a missing folder from throwing: the loop is then skipped for
            // that folder. It is declared anew for each folder, so a failure in .local does not
            // stop the walk through .config.
            std::error_code error;
            for (fs::recursive_directory_iterator it(home / folder, error), end; !error && it != end;
                 it.increment(error)) {
                if (!it->is_regular_file())
                    continue;
                std::ifstream file(it->path(), std::ios::binary);
                text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
        }
        return text;
    }
};

TEST_F(OwnPasswordChangeTest, SignsInAgainAndTheRememberedPasswordFollows)
{
    struct Case
    {
        QString name;
        QString login;
        bool remember;
    };
    // The rounds need different accounts. After the first one the emulator holds a new password
    // for "admin", and signIn, which uses the login as the password, would be refused.
    for (const Case& c : {Case{QStringLiteral("Remembered"), QStringLiteral("admin"), true},
                          Case{QStringLiteral("Typed each time"), QStringLiteral("admin2"), false}}) {
        SCOPED_TRACE(c.login.toStdString());
        // Capturing starts before the sign-in, so the search at the end covers the whole round.
        VelLox::Test::LogCapture log;
        // Gives "admin-Own7q" and "admin2-Own7q". The later searches look for the whole text, so
        // the bare login in a log line does not count as a leak.
        const QString next = c.login + QStringLiteral("-Own7q");
        const auto server = signIn(c.name, c.login, c.remember);
        ASSERT_TRUE(server && server->isConnected());
        GroupUserDialog* dialog = openUsersAndGroups();
        ASSERT_TRUE(dialog);
        auto* users = dialog->findChild<GroupUserDialogUsers*>();
        ASSERT_TRUE(users);
        dialog->scUserTree()->button(1)->click();

        // Another user's new password is not the signed-in user's: no new sign-in, the keyring as it was.
        dialog->selectUser(dialog->model()->userFromUsername(QStringLiteral("bob")));
        s_emulator->clearRequests();
        QTest::keyClicks(dialog->passwordEdit(), QStringLiteral("bob-Other3"));
        QTest::keyClicks(dialog->verifyPasswordEdit(), QStringLiteral("bob-Other3"));
        QTest::keyClick(dialog->verifyPasswordEdit(), Qt::Key_Return);
        // Wait for the request first: straight after the key press the dialog may not be busy yet,
        // and settled() alone could return too early.
        ASSERT_TRUE(waitUntil([&] { return !adminRequests("modifyUser").empty(); }));
        ASSERT_TRUE(settled(dialog));
        // OPTIONS is the request that marks a sign-in in this test.
        EXPECT_TRUE(ofMethod("OPTIONS").empty());
        EXPECT_EQ(server->password(), c.login);
        EXPECT_EQ(keyringEntry(c.name, c.login), c.remember ? c.login : QString());

        dialog->selectUser(dialog->model()->userFromUsername(c.login));
        ASSERT_TRUE(dialog->selectedUser());
        ASSERT_EQ(dialog->selectedUser()->username(), c.login);

        // Typed into both fields and Return: one request with the new password.
        s_emulator->clearRequests();
        QTest::keyClicks(dialog->passwordEdit(), next);
        QTest::keyClicks(dialog->verifyPasswordEdit(), next);
        QTest::keyClick(dialog->verifyPasswordEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !adminRequests("modifyUser").empty(); }));
        ASSERT_TRUE(settled(dialog));
        const auto modify = adminRequests("modifyUser");
        ASSERT_EQ(modify.size(), 1u);
        // The closing quote makes this an exact match of the attribute's value, not of a prefix.
        EXPECT_NE(modify[0].body.find("password=\"" + next.toStdString() + "\""), std::string::npos);
        EXPECT_TRUE(dialog->passwordEdit()->text().isEmpty());
        EXPECT_TRUE(dialog->selectedUser()->password().isEmpty()) << "the window keeps no password";

        // Signed in again with the new password, which the emulator now holds: the old one would be refused.
        const auto options = ofMethod("OPTIONS");
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(options.empty());
        // Only the last request counts, so an earlier one answered with an authentication
        // challenge does not fail the test.
        EXPECT_EQ(options.back().status, 200);
        EXPECT_NE(options.back().header("Authorization").find("username=\"" + c.login.toStdString() + "\""),
                  std::string::npos);
        EXPECT_EQ(server->password(), next);
        // The session keeps working: a listing after the change succeeds.
        const auto root = server->root();
        ASSERT_TRUE(root);
        s_emulator->clearRequests();
        // No wait follows, so the listing has to be finished when this call returns. A successful
        // PROPFIND is answered with 207, not 200.
        server->forceChildUpdateWithIsHierarchyCheckedoutToMe(root);
        const auto listings = ofMethod("PROPFIND");
        ASSERT_FALSE(listings.empty());
        EXPECT_EQ(listings.back().status, 207);
        EXPECT_TRUE(root->getChild(QStringLiteral("Contents")));

        // The keyring holds the new password only where one was remembered.
        ASSERT_TRUE(waitUntil([&] { return !c.remember || keyringEntry(c.name, c.login) == next; }));
        EXPECT_EQ(keyringEntry(c.name, c.login), c.remember ? next : QString());

        // A later change of the user's own record sends no password and does not sign in again.
        s_emulator->clearRequests();
        users->userFullNameEdit()->setFocus();
        // With the old name selected, typing replaces it; otherwise the request could carry both
        // names joined.
        users->userFullNameEdit()->selectAll();
        QTest::keyClicks(users->userFullNameEdit(), QStringLiteral("Renamed Administrator"));
        QTest::keyClick(users->userFullNameEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !adminRequests("modifyUser").empty(); }));
        ASSERT_TRUE(settled(dialog));
        const auto rename = adminRequests("modifyUser");
        ASSERT_EQ(rename.size(), 1u);
        EXPECT_NE(rename[0].body.find(R"(fullName="Renamed Administrator")"), std::string::npos);
        // The attribute is still sent, but empty, and the checks below show that the password
        // stays in force.
        EXPECT_NE(rename[0].body.find(R"(password="")"), std::string::npos) << rename[0].body;
        EXPECT_TRUE(ofMethod("OPTIONS").empty()) << "no second sign-in";
        EXPECT_EQ(server->password(), next);
        EXPECT_EQ(keyringEntry(c.name, c.login), c.remember ? next : QString());

        // The typed password reached no log line and no file of the client.
        std::string lines;
        for (const auto& line : log.core())
            lines += line.text + "\n";
        for (const auto& line : log.systemLog())
            lines += line.text + "\n";
        for (const auto& line : log.standardError())
            lines += line + "\n";
        // Without this, an empty capture would let the search for the password pass without
        // proving anything.
        EXPECT_FALSE(lines.empty()) << "the log was captured";
        EXPECT_EQ(lines.find(next.toStdString()), std::string::npos);
        EXPECT_EQ(clientFiles().find(next.toStdString()), std::string::npos);

        dialog->onClose();
        // The next round finds its dialog with findChild, so the old one must be gone or it could
        // be picked up again.
        ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<GroupUserDialog*>(); }));
        m_window->disconnectServer(server);
        // The window serves both rounds, so the disconnect has to finish before the next sign-in
        // starts.
        ASSERT_TRUE(m_window->waitForBackgroundDisconnects());
    }
}

} // namespace
} // namespace VelLox::App
