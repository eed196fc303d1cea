#pragma once

#include "app/browser/ContentOutlineView.h"
#include "app/browser/ViewPaneController.h"
#include "app/connection/ConnectDialogController.h"
#include "app/connection/KeychainSecretStore.h"
#include "app/connection/ServerList.h"
#include "app/shell/ClientController.h"
#include "davclient/client/ClientConfig.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/userstate/UserStateManagers.h"
#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/MemoryKeychain.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace VelLox::App::Test {

// The main window as the process sets it up, against the emulator, with scripted alerts. The window is
// made by window(); a test that signs in answers the sample server's welcome message through login().
class MainWindowSuite : public VelLox::Test::EmulatorSuite
{
protected:
    MainWindowSuite()
    {
        // The client's files and its local copies, which an earlier test in this process left: a copy there
        // would make a View fetch nothing.
        removeLocalFiles();
        m_test.threadedNotificationCenter = &m_center;
        Gui::PreferenceController::setDefaults(&m_test.userDefaults());
        // The sheet connects at once only when the user asks for it.
        m_test.userDefaults().setValue(QStringLiteral("ActionOnSelectServer"), 1);
        m_test.userDefaults().setValue(QStringLiteral("AutoReconnnect"), false);
        DavClient::ClientConfig::setSecretStore(m_store);
        Gui::UserStateManagers::install();
        m_services = m_test.services();
        s_emulator->clearRequests();
    }
    ~MainWindowSuite() override
    {
        signOut();
        m_window.reset();
        // Nor does a later test of another suite find this one's check-outs among its own working copies.
        removeLocalFiles();
        DavClient::ClientConfig::setSecretStore(nullptr);
        Gui::PreferenceController::setDefaults(nullptr);
        s_emulator->clearFaults();
    }

    // Ends the window's session and waits until its connection has closed: nothing of it reads the server
    // any more.
    void signOut()
    {
        if (m_window && m_window->selectedServer())
            m_window->disconnectServer(m_window->selectedServer());
        if (m_window)
            m_window->waitForBackgroundDisconnects();
    }

    static void removeLocalFiles()
    {
        std::filesystem::remove_all(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "VelLox");
        std::filesystem::remove_all(std::filesystem::path(std::getenv("HOME")) / "VelLox");
    }

    ClientController& window(QStringList arguments = {QStringLiteral("vellox")})
    {
        ClientOptions options;
        options.arguments = arguments;
        options.secretStore = m_store;
        m_window.emplace(m_services, options);
        m_window->show();
        return *m_window;
    }

    // A saved entry for the emulator whose password is its login.
    std::shared_ptr<Gui::GuiDavClient> addServer(const QString& name,
                                                 const QString& login = QStringLiteral("alice"))
    {
        return m_window->serverList().addHost(QStringLiteral("127.0.0.1"), name, s_emulator->port(), 2, login,
                                              login, true, false, false);
    }

    // Logs in to the emulator through the sheet, answering its welcome message.
    void login(const QString& name = QStringLiteral("VelLox demo"), const QString& login = QStringLiteral("alice"))
    {
        loginTo(addServer(name, login));
    }

    // Logs in to a saved entry through the sheet, answering the welcome message.
    void loginTo(const std::shared_ptr<Gui::GuiDavClient>& server)
    {
        m_test.alerts().answer({0, false, {}});
        m_window->onSelectServer(server);
        auto* connect = m_window->connectDialog().findChild<QPushButton*>(QStringLiteral("connectButton"));
        ASSERT_TRUE(connect && connect->isEnabled());
        connect->click();
        ASSERT_TRUE(
            VelLox::Test::waitUntil([&] { return m_window->isConnected() && m_window->tabs().size() > 0; },
                                    std::chrono::seconds(30)));
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] { return m_window->windowTitle() == QLatin1String("Contents"); }, std::chrono::seconds(10)));
    }

    // Brings the window itself in front of the keyboard. The hidden login sheet may still hold the window
    // system's focus, and a window counts as active while one of its sheets has it (qWaitForWindowActive is
    // met at once); the window's own activation comes later, and until then no widget of it takes focus.
    [[nodiscard]] bool activateWindow()
    {
        m_window->activateWindow();
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == m_window->windowHandle(); });
    }

    // The list of the tab in front; null before a tab exists.
    ViewPaneController* pane()
    {
        auto* tab = m_window ? m_window->selectedTab() : nullptr;
        return tab ? tab->contentViewController() : nullptr;
    }
    // The row of the object of that name in the list, invalid when it is not listed.
    QModelIndex rowNamed(const QString& name)
    {
        auto& rows = pane()->rows();
        for (int row = 0; row < rows.rowCount({}); ++row) {
            const QModelIndex index = rows.index(row, 0, {});
            if (const auto object = rows.davObjectForIndex(index); object && object->baseName() == name)
                return index;
        }
        return {};
    }

    VelLox::Test::TestServices m_test;
    Platform::ThreadedNotificationCenter m_center{m_test.mainThread(), m_test.modalGate()};
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>(m_test.keychain());
    Platform::Services m_services;
    std::optional<ClientController> m_window;
};

} // namespace VelLox::App::Test
