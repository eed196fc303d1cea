/*
 * Drives the Permissions command and its dialog against an emulated WebDAV server: when the
 * command is offered, which access levels the pop-ups allow, and what is sent when the sheet
 * closes. The tests sign in, resolve objects by path, and read the outcome back through a second
 * dialog instead of relying on the one under test. The request log is cleared just before the step
 * whose requests are counted. The cases share the sample's access settings, so a test that changes
 * those of Contents/Finance has to put them back before it ends.
 */
#include "AdministrationSuite.h"

#include "../TabOrder.h"
#include "app/admin/GuiAction_permissions.h"
#include "app/admin/PermissionsDialog.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/AdminTasks.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace VelLox::App {
namespace {

using VelLox::Test::waitUntil;

// Keeps the server's message of a failed task; written on the worker, read after the queue is idle.
class ErrorRecorder : public DavClient::TaskMonitor
{
public:
    void onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error) override
    {
        // The text is stored before the flag, so a reader that sees failed as true also sees the
        // finished message. The message itself is a plain string and must not be read while the
        // task can still run.
        message = error.m_serverMessage;
        failed = true;
    }
    // The remaining callbacks record nothing: failed staying false means that no error was
    // reported, not that the task has finished.
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask*) override {}

    std::atomic<bool> failed = false;
    std::string message;
};

// The Permissions command against the emulator's sample: who is offered it on what, the configuration
// folders that nobody may be locked out of, and a non-administrator's direct write refused by the server.
class PermissionsCommandTest : public AdminTesting::AdministrationSuite
{
protected:
    // The object at a path below the root ("Contents/Finance"), listed on the way.
    static Gui::GuiDavObjectPtr find(Gui::GuiDavClient* connection, const QString& path)
    {
        // Walks one segment at a time: "Contents/Finance" lists the root, takes Contents, lists
        // that and takes Finance. Null comes back when a name is missing or when something other
        // than a folder has segments after it. The last segment is not cast, so it may name any
        // object.
        Gui::GuiDavObjectPtr current = connection->root();
        for (const QString& name : path.split('/')) {
            const auto folder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(current);
            if (!folder)
                return nullptr;
            // The listing has to come before getChild, which looks the name up among the children
            // the folder already has.
            connection->ensureChildUpdate(folder);
            current = folder->getChild(name);
            if (!current)
                return nullptr;
        }
        return current;
    }
    bool offered(Gui::GuiDavClient* connection, const QList<Gui::GuiDavObjectPtr>& selection)
    {
        // Asks the command directly, without a menu: the recording controller supplies the
        // connection, the selection and the parent window that the command works from, and can()
        // answers without opening the sheet.
        Gui::Test::RecordingController controller;
        controller.client = connection;
        controller.selection = selection;
        controller.window = &shell;
        GuiAction_permissions command(services.services(), &controller);
        return command.can();
    }
    static bool noAccessEnabled(QComboBox* popup)
    {
        // findText gives -1 for a missing entry, so the row is checked before it is used as a
        // model index. False therefore means either that the entry is missing or that it is listed
        // but greyed out.
        const int row = popup->findText(QStringLiteral("No Access"));
        return row >= 0 && (popup->model()->flags(popup->model()->index(row, 0)) & Qt::ItemIsEnabled);
    }
    // The sheet on the real window with the default access changed to Read Only, not yet sent.
    void showWithReadOnlyDefault(PermissionsDialog& dialog, Gui::GuiDavClient* admin,
                                 const Gui::GuiDavObjectPtr& object)
    {
        dialog.start(admin, object);
        ASSERT_TRUE(waitUntil([&] { return dialog.isLoaded(); }));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.defaultPermissions()->setCurrentIndex(
            dialog.defaultPermissions()->findText(QStringLiteral("Read Only")));
        dialog.onChangeDefault();
    }
    // Sets the default access back (the sample's, for the other cases of the suite).
    void setDefaultAccess(Gui::GuiDavClient* admin, const Gui::GuiDavObjectPtr& object, const QString& access)
    {
        // Works through a sheet of its own that is never shown: load, choose, close. A failed
        // ASSERT here leaves just this helper and not the calling test, which is why the caller
        // reads the access again afterwards.
        PermissionsDialog restore(services.services());
        restore.start(admin, object);
        ASSERT_TRUE(waitUntil([&] { return restore.isLoaded(); }));
        restore.defaultPermissions()->setCurrentIndex(restore.defaultPermissions()->findText(access));
        restore.onClose();
    }
    // The default access of an object as an administrator reads it.
    QString defaultAccess(Gui::GuiDavClient* connection, const QString& path)
    {
        // A new dialog for each call requests the permissions again, so the answer does not depend
        // on what another open sheet currently shows.
        PermissionsDialog dialog(services.services());
        dialog.start(connection, find(connection, path));
        // ASSERT macros need a function that returns void. A read that does not finish is turned
        // into a text that is no access level, so a comparison with a real level fails and shows
        // the reason.
        if (!waitUntil([&] { return dialog.isLoaded(); }))
            return QStringLiteral("(not read)");
        return dialog.defaultPermissions()->currentText();
    }
};

TEST_F(PermissionsCommandTest, OfferedForOneObjectTheUserAdministers)
{
    Gui::GuiDavClient* admin = signIn("admin");
    Gui::GuiDavClient* alice = signIn("alice");
    struct Case
    {
        const char* why;
        Gui::GuiDavClient* connection;
        QStringList paths;
        bool offered;
    };
    // The rows vary one condition at a time. Two objects are refused even to the administrator,
    // and alice is refused on Contents/Finance but accepted on Home/alice, so the answer depends
    // on the user's privilege on that object and not on the account alone.
    const std::vector<Case> cases = {
        {"administrator, one folder", admin, {"Contents/Finance"}, true},
        {"administrator, several objects", admin, {"Contents/Finance", "Home/alice"}, false},
        {"administrator inside the configuration folders", admin, {"VelLoxConfig/Reports"}, true},
        {"alice without the administer privilege", alice, {"Contents/Finance"}, false},
        {"alice administers her own folder", alice, {"Home/alice"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QList<Gui::GuiDavObjectPtr> selection;
        for (const QString& path : c.paths) {
            // Each path is resolved over the connection of its own case, because the privileges on
            // an object are those of the user who listed it.
            selection << find(c.connection, path);
            ASSERT_TRUE(selection.back()) << path.toStdString();
        }
        EXPECT_EQ(offered(c.connection, selection), c.offered);
    }

    // Holding the administer privilege inside the configuration folders is not enough for a
    // non-administrator; the same privilege elsewhere is.
    for (const auto& [path, expected] : {std::pair{QStringLiteral("VelLoxConfig/Reports"), false},
                                         std::pair{QStringLiteral("Contents/Finance"), true}}) {
        SCOPED_TRACE(path.toStdString());
        const Gui::GuiDavObjectPtr object = find(alice, path);
        ASSERT_TRUE(object);
        // The privilege is added to the client's copy of the object and no task is started. With
        // the same flag on both objects the path alone decides: Contents/Finance, refused to alice
        // in the table above, is now offered, while VelLoxConfig/Reports still is not.
        auto permissions = object->davObject()->getPermissions();
        permissions.set(DavClient::Permissions::Admin);
        object->davObject()->setPermissions(permissions);
        EXPECT_EQ(offered(alice, {object}), expected);
    }
}

TEST_F(PermissionsCommandTest, NoAccessIsNotOfferedForTheConfigurationFolders)
{
    Gui::GuiDavClient* admin = signIn("admin");
    // The rule holds for the configuration root and for a folder below it, even for an
    // administrator. Contents/Finance is the counter-example that shows the entry is not simply
    // disabled everywhere.
    for (const auto& [path, noAccess] : {std::pair{QStringLiteral("VelLoxConfig"), false},
                                         std::pair{QStringLiteral("VelLoxConfig/Reports"), false},
                                         std::pair{QStringLiteral("Contents/Finance"), true}}) {
        SCOPED_TRACE(path.toStdString());
        const Gui::GuiDavObjectPtr object = find(admin, path);
        ASSERT_TRUE(object);
        PermissionsDialog dialog(services.services());
        dialog.start(admin, object);
        ASSERT_TRUE(waitUntil([&] { return dialog.isLoaded(); }));
        // Both pop-ups are checked, since an entry disabled in just one of them could still be
        // chosen in the other.
        EXPECT_EQ(noAccessEnabled(dialog.defaultPermissions()), noAccess);
        EXPECT_EQ(noAccessEnabled(dialog.editPermissions()), noAccess);
        if (path == QLatin1String("VelLoxConfig/Reports")) {
            EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, "permissions-configuration-folder").isEmpty());
        }
    }
}

TEST_F(PermissionsCommandTest, ANonAdministratorsWriteIsRefusedAndNothingChanges)
{
    Gui::GuiDavClient* admin = signIn("admin");
    Gui::GuiDavClient* alice = signIn("alice");
    const QString before = defaultAccess(admin, "Contents/Finance");
    ASSERT_EQ(before, "No Access");

    const Gui::GuiDavObjectPtr finance = find(alice, "Contents/Finance");
    ASSERT_TRUE(finance);
    // The group named "*" carries the default access. The change is built by hand and given
    // straight to the task, because the command is not offered to alice here and would never let
    // the request reach the server.
    auto everyone = std::make_shared<AdminHttpInterface::GroupPermissionInfo>();
    everyone->getGroupPtr()->setName("*");
    everyone->getPermissionsPtr()->setRead(true);
    everyone->getPermissionsPtr()->setWrite(true);
    s_emulator->clearRequests();
    const auto write = DavClient::SetPermissionsTask::create(alice->client(), finance->davObject(), {everyone});
    const auto recorder = std::make_shared<ErrorRecorder>();
    // The monitor is attached before the task starts; otherwise the worker could fail before
    // anyone listens.
    write->addMonitor(recorder);
    alice->startTask(write);
    // The queue has to be idle before the recorder is read, as the error arrives on the worker.
    ASSERT_TRUE(alice->nonBlockingWaitAllWithWarnAfter(10));
    // One logged request shows that the refusal came from the server and not from a check in the
    // client that stopped the write earlier.
    EXPECT_EQ(requestTargets("VELLOXADMIN-2.0").size(), 1u) << "the request reached the server";
    EXPECT_TRUE(recorder->failed);
    EXPECT_NE(recorder->message.find("admin permission"), std::string::npos) << recorder->message;
    // Read over the administrator's connection, since alice lacks the privilege on this folder.
    EXPECT_EQ(defaultAccess(admin, "Contents/Finance"), before);
}

// A write the server fails, or one the user stopped waiting for, keeps the sheet open with the
// administrator's edits: Close tries again and sends them once, on the real window as shown.
TEST_F(PermissionsCommandTest, AFailedOrAbandonedWriteKeepsTheSheetAndItsChangesForAnotherTry)
{
    Gui::GuiDavClient* admin = signIn("admin");
    const QString before = defaultAccess(admin, "Contents/Finance");
    ASSERT_EQ(before, "No Access");
    const Gui::GuiDavObjectPtr finance = find(admin, "Contents/Finance");
    ASSERT_TRUE(finance);

    PermissionsDialog dialog(services.services());
    dialog.start(admin, finance);
    ASSERT_TRUE(waitUntil([&] { return dialog.isLoaded(); }));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Nothing changed: the button closes; a change is sent by it, and it says so.
    EXPECT_EQ(dialog.closeButton()->text(), "Close");
    dialog.defaultPermissions()->setCurrentIndex(dialog.defaultPermissions()->findText(QStringLiteral("Read Only")));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // signal is sent by hand so that the dialog notices the change and relabels its button.
    Q_EMIT dialog.defaultPermissions()->activated(dialog.defaultPermissions()->currentIndex());
    EXPECT_EQ(dialog.closeButton()->text(), "Apply and Close");

    addRefusal("VELLOXADMIN-2.0", 500, "database offline");
    // The answer is queued before the click, because the error box opens while the click is still
    // being handled.
    services.alerts().answer({});
    dialog.closeButton()->click();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().title, "Error setting permissions");
    EXPECT_TRUE(dialog.isVisible()) << "the sheet closed and the edits were lost";
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
    EXPECT_EQ(dialog.defaultPermissions()->currentText(), "Read Only");
    EXPECT_EQ(defaultAccess(admin, "Contents/Finance"), before);

    // "No" to going on waiting while the change waits behind a slow read: the change is dropped, never
    // sent, and the sheet keeps it and says so (it was sent anyway, and Close sent it a second time).
    auto slow = fault("stall", "PROPFIND", "/Contents/Finance*", 0);
    // The listing is held for two seconds, so the permission change sent by Close has to wait
    // behind it and can still be withdrawn.
    slow.seconds = 2;
    s_emulator->addFault(slow);
    // Marking the folder as out of date makes the next request list it again, which is what meets
    // the stall.
    finance->davObject()->setNeedUpdate(DavClient::NonRecursive);
    admin->requestChildUpdate(finance);
    // With a slice of one millisecond the question about waiting comes up long before the two
    // seconds are over.
    admin->setWaitSlice(std::chrono::milliseconds(1));
    services.alerts().scriptLoadWarnings(true);
    // Button 1 is the "No" to waiting further; the empty answer after it dismisses the box that
    // says the permissions were not set.
    services.alerts().answer({.button = 1});
    services.alerts().answer({});
    s_emulator->clearRequests();
    dialog.closeButton()->click();
    // One box from the failed write above, then the question about waiting and the closing
    // message: 1 + 2 = 3.
    ASSERT_EQ(services.alerts().requests().size(), 3u);
    EXPECT_EQ(services.alerts().requests()[2].title, "Permissions not set");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
    // The warnings and the slice go back to normal before the queue is drained, so that this wait
    // does not raise the same question again.
    services.alerts().scriptLoadWarnings(false);
    admin->setWaitSlice(std::chrono::milliseconds(100));
    ASSERT_TRUE(admin->nonBlockingWaitAllWithWarnAfter(20));
    // Checked after the queue is idle: an empty log earlier could just mean that the change had
    // not been sent yet.
    EXPECT_TRUE(requestTargets("VELLOXADMIN-2.0").empty()) << "the change was sent after No";
    EXPECT_EQ(defaultAccess(admin, "Contents/Finance"), before);

    // Close sends it, once.
    s_emulator->clearRequests();
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(services.alerts().requests().size(), 3u);
    EXPECT_EQ(requestTargets("VELLOXADMIN-2.0").size(), 1u);
    EXPECT_EQ(defaultAccess(admin, "Contents/Finance"), "Read Only");

    // The sample's access again, for the other cases of the suite.
    setDefaultAccess(admin, finance, before);
    EXPECT_EQ(defaultAccess(admin, "Contents/Finance"), before);
}

// window's page of the book and leaves the window up.
TEST_F(PermissionsCommandTest, KeyboardReachesEveryControlEscapeSendsNothingAndHelpOpensItsPage)
{
    Gui::GuiDavClient* admin = signIn("admin");
    const QString before = defaultAccess(admin, "Contents/Finance");
    const Gui::GuiDavObjectPtr finance = find(admin, "Contents/Finance");
    ASSERT_TRUE(finance);
    // Each key gets a sheet of its own, as both of them close it.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        PermissionsDialog dialog(services.services());
        dialog.start(admin, finance);
        ASSERT_TRUE(waitUntil([&] { return dialog.isLoaded(); }));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("groupTableView"));
        ASSERT_TRUE(table);
        // More than one row is needed so that row 0 is not the last one. Otherwise Tab could leave
        // the table merely because it had reached the end.
        ASSERT_GT(table->rowCount(), 1);
        table->selectRow(0);

        const QList<QWidget*> chain = VelLox::App::Test::tabChain(&dialog);
        const QStringList names = VelLox::App::Test::namesOf(chain);
        EXPECT_EQ(names, QStringList({"groupTableView", "defaultPermissions", "editPermissions", "helpButton",
                                      "revertButton", "closeButton"}));
        EXPECT_EQ(VelLox::App::Test::tabOrderFaults(&dialog, chain), QStringList()) << names.join(", ").toStdString();
        // Tab from inside the table, on a row that is not its last, goes on to the next control.
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog.defaultPermissions()) << "Tab stayed in the table";

        // The Escape pass leaves an unsent change behind, while the Return pass leaves the sheet
        // untouched. The access read at the end must therefore equal the first reading in both,
        // though one result is Rejected and the other Accepted.
        if (key == Qt::Key_Escape) {
            auto* help = dialog.findChild<QPushButton*>(QStringLiteral("helpButton"));
            ASSERT_TRUE(help);
            help->click();
            EXPECT_EQ(services.help().calls, QStringList{"pgs/topicPermissions.html"});
            EXPECT_TRUE(VelLox::Test::inHelpBook(services.help().calls.value(0)));
            EXPECT_TRUE(dialog.isVisible());
            // A changed access that Escape must not send.
            const int other = dialog.defaultPermissions()->findText(QStringLiteral("Read Only"));
            ASSERT_GE(other, 0);
            dialog.defaultPermissions()->setCurrentIndex(other);
            ASSERT_NE(dialog.defaultPermissions()->currentText(), before);
        }
        table->setFocus(Qt::TabFocusReason);
        // The key goes to the table, which has the focus, so it reaches the dialog only if the
        // table passes it on.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(defaultAccess(admin, "Contents/Finance"), before);
    }
}

} // namespace
} // namespace VelLox::App
