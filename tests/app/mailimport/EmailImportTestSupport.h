#pragma once

#include "app/commands/GuiAction_get.h"
#include "app/mailimport/EmailImportEditor.h"
#include "app/mailimport/EmailImportManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

namespace VelLox::App::MailImportTesting {

// Serves events until the condition holds (at most 30 s); whether it holds. The connections' queues answer
// through posted events.
template <typename Condition>
bool serveUntil(const std::vector<std::unique_ptr<Gui::GuiDavClient>>& /*connections*/, Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    // Generous: CI runs these under the sanitizers on a small, loaded machine.
    while (!condition() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// The user's press of the alert button at `index`.
inline Platform::AlertAnswer press(int index)
{
    Platform::AlertAnswer answer;
    answer.button = index;
    return answer;
}

// Deletes what the connections downloaded or wrote locally. Every test's emulator serves the same server name,
// so a test that kept its check-outs (local edits) would otherwise meet "File Already Exists" in the next.
inline void forgetLocalCopies(const std::vector<std::unique_ptr<Gui::GuiDavClient>>& connections)
{
    for (const auto& connection : connections)
        QDir(connection->localPathOfDavObject(nullptr)).removeRecursively();
}

// The e-mail import window against a fresh copy of the emulator's sample for every test (every test changes
// the server): sign-in, the menu command's steps and the tear-down of windows, connections and local copies.
class EmailImportEmulatorTest : public VelLox::Test::EmulatorSuite
{
protected:
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        // A test with settings of its own starts its emulator before this.
        if (!customEmulator)
            startEmulator();
        services.threadedNotificationCenter = &center;
        window.resize(1000, 700);
    }
    // Every answer a test queued was asked for.
    void TearDown() override
    {
        EXPECT_TRUE(services.alerts().allAnswered());
        managers.clear();
        for (auto& connection : connections)
            connection->nonBlockingWaitAllWithWarnAfter(20);
        forgetLocalCopies(connections);
        connections.clear();
        EmailImportManager::resetProcessWideState();
        EmailImportEditor::resetProcessWideState();
        s_emulator.reset();
    }

    // Logs in with the login as password; the connection becomes the controller's.
    Gui::GuiDavClient* signIn(const QString& login)
    {
        auto connection = std::make_unique<Gui::GuiDavClient>(services.services());
        connection->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, login, login, false, false, false);
        connection->client()->setServices(DavClient::ClientServices::create());
        connection->startTask(DavClient::LoginTask::create(connection->client()));
        EXPECT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
        controller.client = connection.get();
        connections.push_back(std::move(connection));
        return connections.back().get();
    }

    template <typename Condition> bool waitFor(Condition condition) { return serveUntil(connections, condition); }

    // The window made after login, once its settings report answered (or was dropped).
    std::unique_ptr<EmailImportManager> makeManager(Gui::GuiDavClient* connection)
    {
        auto made = std::make_unique<EmailImportManager>(services.services(), connection, &window, &controller);
        waitFor([&] {
            return !EmailImportManager::emReportMonitor() || made->isSupported() || made->isPasswordSupported();
        });
        QCoreApplication::processEvents();
        return made;
    }

    // The menu command's steps after the probe: items to download, the download, the wait, and run without its
    // modal wait. False when the window does not open.
    bool runMenuCommand(EmailImportManager& made, Gui::GuiDavClient* connection)
    {
        return downloadItems(made, connection) && made.prepareRun();
    }
    // The menu command's steps before `run`: the items downloaded into the local copies.
    bool downloadItems(EmailImportManager& made, Gui::GuiDavClient* connection)
    {
        const auto items = made.itemsToDownLoad();
        if (!items)
            return false;
        auto get = GuiAction_get::createWithController(&controller);
        get->setObjects(*items);
        get->invoke();
        connection->nonBlockingWaitAllWithWarnAfter(20);
        QCoreApplication::processEvents();
        return true;
    }

    // Made and opened by the menu command's steps, every navigator heading open; kept until the tear-down.
    // Null when the window does not open.
    EmailImportManager* openExpanded(Gui::GuiDavClient* connection)
    {
        auto made = makeManager(connection);
        if (!runMenuCommand(*made, connection))
            return nullptr;
        for (const auto& row : made->connections())
            if (row->canExpand())
                row->setIsExpanded(true);
        made->rebuildConnectionTVData();
        managers.push_back(std::move(made));
        return managers.back().get();
    }

    std::vector<std::string> requests(const std::string& method) const { return requestTargets(method); }
    // What changed the server, as "METHOD target", in the order the emulator took it.
    std::vector<std::string> changingRequests() const
    {
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            if (request.method != "PROPFIND" && request.method != "GET" && request.method != "OPTIONS" &&
                request.method != "RUNREPORT")
                out.push_back(request.method + " " + request.target);
        return out;
    }
    QString lastAlertTitle() { return services.alerts().requests().back().title; }
    QString lastAlertMessage() { return services.alerts().requests().back().message; }

    bool customEmulator = false;
    VelLox::Test::TestServices services;
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    QMainWindow window;
    Gui::Test::RecordingController controller;
    std::vector<std::unique_ptr<Gui::GuiDavClient>> connections;
    std::vector<std::unique_ptr<EmailImportManager>> managers;
};

} // namespace VelLox::App::MailImportTesting
