#pragma once

#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserTreeModel.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace VelLox::App::AdminTesting {

// The administration commands and windows against the emulator's sample: connections signed in with the
// login as password, the shell window they attach to, and the Users and Groups window as the shell's
// command opens it.
class AdministrationSuite : public VelLox::Test::EmulatorSuite
{
protected:
    void SetUp() override
    {
        services.threadedNotificationCenter = &center;
        shell.resize(1000, 640);
    }
    void TearDown() override
    {
        if (dialog)
            delete dialog.data();
        // The queues let go of their last jobs (which hold the client) before the connections go.
        for (auto& connection : connections)
            connection->nonBlockingWaitAllWithWarnAfter(10);
        connections.clear();
    }

    // Kept until the tear-down; the server errors of every connection count in `serverErrors`.
    Gui::GuiDavClient* signIn(const QString& login)
    {
        auto connection = std::make_unique<Gui::GuiDavClient>(services.services());
        connection->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, login, login, false, false,
                            false);
        connection->client()->setServices(DavClient::ClientServices::create());
        connection->startTask(DavClient::LoginTask::create(connection->client()));
        EXPECT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        // The observer hears the errors of every connection: registered once, each error counts once.
        if (connections.empty())
            connection->registerForErrorNotification(
                &shell, [this](const Platform::Notification&) { ++serverErrors; });
        connections.push_back(std::move(connection));
        return connections.back().get();
    }

    // The Users and Groups window on `connection`, given its user side by `attach` before it loads; true
    // once its load has ended.
    bool openGroupUserDialog(Gui::GuiDavClient* connection,
                             const std::function<void(GroupUserDialog&)>& attach)
    {
        dialog = new GroupUserDialog(services.services(), &shell);
        attach(*dialog);
        dialog->runWithConnection(connection);
        dialog->open();
        return settled();
    }
    bool settled()
    {
        return VelLox::Test::waitUntil(
            [&] { return !dialog->isBusy() && !dialog->progressIndicator()->isVisible(); });
    }
    // The names under `group` in the window's tree, and the names a list shows.
    QStringList children(const QString& group) const
    {
        QStringList names;
        auto* model = dialog->treeModel();
        const QModelIndex parent =
            model->indexOfNode(dialog->model()->tvItemForGroup(dialog->model()->groupFromName(group).get()));
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->index(row, 0, parent).data().toString();
        return names;
    }
    static QStringList rows(const QListView* list)
    {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->index(row, 0).data().toString();
        return names;
    }

    VelLox::Test::TestServices services;
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    std::vector<std::unique_ptr<Gui::GuiDavClient>> connections;
    QWidget shell;
    QPointer<GroupUserDialog> dialog;
    int serverErrors = 0;
};

} // namespace VelLox::App::AdminTesting
