/*
 * Gives template tests a signed-in client, a window and a recording controller against an emulated
 * server, and wraps the steps of opening and closing the editor. SetUp builds the client on the
 * test services, logs in and clears old working copies; a test then opens the editor, selects
 * nodes, answers alerts and closes it. Results are read back from the alerts raised, the requests
 * the emulator received and the files in its repository. TearDown goes from the editor to the
 * client to the base session, because each still needs the next.
 */
#pragma once

#include "app/templates/TemplateFile.h"
#include "app/templates/TemplateMaintenanceController.h"

#include "common/XML_Document.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/client/ServerSession.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QFile>
#include <QTreeView>
#include <QWidget>

#include <memory>
#include <set>
#include <string>

namespace VelLox::App::Test {

// The emulator's sample templates, as an administrator sees them: an interface connection signed in as
// "admin", a main window and a recording controller that the closing commands run on.
class TemplateSession : public VelLox::Test::ServerSession
{
protected:
    static constexpr const char* s_folder = "/VelLoxConfig/Templates/";

    TemplateSession() : ServerSession({.signIn = SignIn::Connection}) {}

    void SetUp() override
    {
        ServerSession::SetUp();
        // The center has to be in place before services.services() is handed to the client's
        // constructor on the next line.
        services.threadedNotificationCenter = &center;
        gui = std::make_unique<Gui::GuiDavClient>(services.services());
        gui->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "admin", "admin", false, false, false);
        gui->client()->setServices(DavClient::ClientServices::create());
        // Host, account and client services are set before the login starts. settle() then waits
        // for it, so the connection check sees its outcome.
        gui->startTask(DavClient::LoginTask::create(gui->client()));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(gui->isConnected());
        // Working copies of an earlier test would make the check-out ask about replacing them.
        QDir(gui->localPath().toLocalFile() + QStringLiteral("VelLoxConfig/Templates")).removeRecursively();
        window.resize(1000, 700);
        // The fixture keeps ownership, so this pointer is good only until TearDown resets gui.
        controller.client = gui.get();
        controller.window = &window;
        controller.searchResults = false;
    }
    void TearDown() override
    {
        // A test may end with the editor still open; deleting a null pointer does nothing if it is
        // gone. This comes before gui.reset() because the editor was opened with that client, and
        // settle() also runs through it.
        delete TemplateMaintenanceController::templateDialog().data();
        settle();
        gui.reset();
        ServerSession::TearDown();
    }

    bool settle() { return gui->nonBlockingWaitAllWithWarnAfter(20); }

    // The Templates command as the main window runs it.
    TemplateMaintenanceController* openEditor()
    {
        // The lambda captures the fixture, which therefore has to outlive the editor. The caller
        // gets a plain pointer and does not own it: TearDown deletes the dialog that is left.
        auto editor = TemplateMaintenanceController::onTemplates(services.services(), gui.get(), &window,
                                                                 [this] { return &controller; });
        return editor.data();
    }
    // The Close button: the close, then the closing commands once the sheet has ended.
    bool closeEditor(TemplateMaintenanceController* editor)
    {
        // If onClose() refuses, the sheet is not accepted and the editor stays as it was.
        if (!editor->onClose())
            return false;
        editor->accept();
        settle();
        return true;
    }

    void answer(int button) { services.alerts().answer({.button = button}); }
    std::vector<std::string> titlesAsked()
    {
        std::vector<std::string> titles;
        for (const auto& request : services.alerts().requests())
            titles.push_back(request.title.toStdString());
        return titles;
    }
    // The requests of these methods the emulator received, as "METHOD name".
    static std::vector<std::string> sentOf(const std::set<std::string>& methods)
    {
        std::vector<std::string> sent;
        for (const auto& request : s_emulator->requests())
            if (methods.count(request.method)) {
                // A target ending in "/Templates/My%20Letter.xml" sent with GET becomes "GET My
                // Letter.xml". Without a slash rfind gives npos, and npos + 1 wraps to 0, so the
                // whole target is the name. Escapes other than %20 stay as sent.
                const auto slash = request.target.rfind('/');
                std::string name = request.target.substr(slash + 1);
                for (std::size_t at; (at = name.find("%20")) != std::string::npos;)
                    name.replace(at, 3, " ");
                sent.push_back(request.method + " " + name);
            }
        return sent;
    }
    void releaseOnServer(const std::string& name, const std::string& login)
    {
        auto as = signIn(login);
        DavClient::ClientUNCHECKOUT::send(as->getConnection(), url(std::string(s_folder) + name));
        // Drops the whole request record, including what came before this call, so that sentOf()
        // shows only later traffic.
        s_emulator->clearRequests();
    }
    // The server's current content of a template.
    static std::string onServer(const std::string& name)
    {
        // Reads the emulator's repository on disk, which adds no request to the record. A file
        // that cannot be opened gives the same empty string as an empty one.
        QFile file(QString::fromStdString((s_emulator->repository() / "tree" / "VelLoxConfig" / "Templates" / name).string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    static TemplateNode* nodeNamed(TemplateMaintenanceController& editor, const QString& path)
    {
        // Walks down one level for each part of the path: "A/B" looks for A under the top node,
        // then B under A. The inner loop has no break, so the last of several equal names wins; a
        // level without a match gives null.
        TemplateNode* node = editor.outlineModel()->top();
        for (const QString& part : path.split(u'/')) {
            TemplateNode* next = nullptr;
            for (const auto& child : node->children)
                if (child->name == part)
                    next = child.get();
            if (!next)
                return nullptr;
            node = next;
        }
        return node;
    }
    static void select(TemplateMaintenanceController& editor, const QString& path)
    {
        TemplateNode* node = nodeNamed(editor, path);
        // A fatal assertion leaves only this function, so selectNode() is not reached with null
        // but the calling test goes on.
        ASSERT_TRUE(node) << path.toStdString();
        editor.selectNode(node);
    }

    VelLox::Test::TestServices services;
    // Built from services, so it has to stay declared after it; destruction in reverse order then
    // removes the center first.
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    std::unique_ptr<Gui::GuiDavClient> gui;
    QWidget window;
    Gui::Test::RecordingController controller;
};

} // namespace VelLox::App::Test
