// Subscribe and Unsubscribe against the emulator, and the notification sheet on its own: the PROPPATCH
// runs in the background, and the subscription list changes only after the server accepted it.
#include "../commands/CommandSession.h"
#include "SubscriptionsOnly.h"

#include "app/share/EmailNotificationDialog.h"
#include "app/share/SubscribeCommands.h"
#include "common/FunctionTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/userstate/SubscriptionsManager.h"
#include "guilib/widgets/WindowPlacement.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>

#include <algorithm>
#include <optional>

namespace VelLox::Gui::Test {

// The fixture signs in a client whose manager factory is swapped, then works the Subscribe and
// Unsubscribe commands through the shared controller. A test selects objects, runs a command,
// clicks in the notification sheet and then compares three views: the PROPPATCH requests the
// emulator recorded, the paths in the subscriptions manager, and in one case the property read
// back from the server.
class SubscribeCommandsTest : public CommandSession
{
protected:
    void SetUp() override
    {
        // The factory is set through static calls, so it is shared by the whole process. It is
        // saved here and replaced before the base SetUp, so that the replacement is already in
        // force while the base fixture runs.
        m_savedFactory = GuiDavClient::managerFactory();
        GuiDavClient::setManagerFactory(subscriptionsOnly());
        CommandSession::SetUp();
        // The initialisation runs as a task on the client, so settle() has to come before list()
        // is checked. The tests and listed() use list() without a null check and rely on that
        // assertion.
        gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(list());
        mkcol(base + "sub/");
        upload(base + "doc.txt");
        // Forgets the requests made by the setup, so that a test sees only what its own commands
        // sent.
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the base fixture is taken down while the replaced factory is
        // still set, and only then does the saved one return for later tests.
        CommandSession::TearDown();
        GuiDavClient::setManagerFactory(m_savedFactory);
    }

    SubscriptionsManager* list() const
    {
        return qobject_cast<SubscriptionsManager*>(gui->manager(GuiDavClient::Manager::Subscriptions));
    }
    // Paths in the manager's own order, without sorting. A test that lists more than one
    // subscription has to expect that order.
    QStringList listed() const
    {
        QStringList paths;
        for (const auto& item : list()->items())
            paths << item->urlPath();
        return paths;
    }
    // Searches the children of the window anew on each call and returns null while no sheet
    // exists, which is why subscribe() polls it.
    EmailNotificationDialog* sheet() { return window.findChild<EmailNotificationDialog*>(); }

    // Runs Subscribe on the selection; `answer` works the sheet, then the command is waited for.
    bool subscribe(const std::function<void(EmailNotificationDialog&)>& answer)
    {
        bool finished = false;
        auto command = GuiAction_cfgEmail::createWithController(&controller);
        command->setFinished([&finished] { finished = true; });
        command->invoke();
        // invoke() may finish the command at once without a sheet, as for a user without an email
        // address. In that case `answer` is never called.
        if (!finished) {
            if (!VelLox::Test::waitUntil([this] { return sheet() && sheet()->isVisible(); }))
                return false;
            answer(*sheet());
        }
        return VelLox::Test::waitUntil([&finished] { return finished; }) && settle();
    }
    // Gives one line per PROPPATCH, the target, a space and the value written, for example
    // "<target> 1". The value is the text between the '>' that ends the EmailNotification tag and
    // the next '<'. Each recorded PROPPATCH must have a body with that element, so a request
    // refused before its body is read has to be checked with sentOf() instead.
    static std::vector<std::string> patches()
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPPATCH") {
                const auto open = request.body.find("EmailNotification");
                const auto close = request.body.find('>', open);
                const auto from = close + 1;
                const auto to = request.body.find('<', from);
                // A self-closing element has '/' just before its '>' and no text to cut out. It
                // yields an empty value, so the line ends in the space after the target.
                const bool empty = request.body[close - 1] == '/';
                lines.push_back(request.target + " " +
                                (empty ? std::string() : request.body.substr(from, to - from)));
            }
        return lines;
    }
    // Reads the mask from the object's property after a forced update, not from the subscription
    // list, so it confirms what was stored independently of listed(). Text that is not a number
    // comes out as 0, because toUInt() returns 0 on failure.
    std::uint16_t maskOnServer(const std::string& path)
    {
        const auto object = read(path);
        settle();
        gui->forceBasicUpdate(object);
        settle();
        return static_cast<std::uint16_t>(
            object->propertyString(QString::fromStdString(Extension::Smtp::EmailPropName)).toUInt());
    }

private:
    GuiDavClient::ManagerFactory m_savedFactory;
};

// Subscribe is offered for exactly one folder or document. Two objects, an empty selection, the
// home and trash folders and the read-only configuration are all refused.
TEST_F(SubscribeCommandsTest, CanAndTitle)
{
    const struct
    {
        const char* what;
        std::vector<std::string> selection;
        bool subscribe;
    } cases[] = {
        {"a folder", {base + "sub/"}, true},
        {"a document", {base + "doc.txt"}, true},
        {"two objects", {base + "sub/", base + "doc.txt"}, false},
        {"nothing", {}, false},
        {"home folder", {"/Home/alice/"}, false},
        {"trash folder", {"/Trash/alice/"}, false},
        {"read-only configuration", {"/VelLoxConfig/"}, false},
    };
    for (const auto& c : cases) {
        select(c.selection);
        auto command = GuiAction_cfgEmail::createWithController(&controller);
        EXPECT_EQ(command->can(), c.subscribe) << c.what;
        EXPECT_EQ(command->title(), "Subscribe");
        // Nothing is subscribed yet.
        EXPECT_FALSE(GuiAction_clearEmail::createWithController(&controller)->can()) << c.what;
    }
    EXPECT_EQ(GuiAction_clearEmail::createWithController(&controller)->title(), "Unsubscribe");
    // Without a client the command is unavailable even for a folder that was accepted above.
    controller.client = nullptr;
    select({base + "sub/"});
    EXPECT_FALSE(GuiAction_cfgEmail::createWithController(&controller)->can());
}

TEST_F(SubscribeCommandsTest, SubscribeAddsSubFoldersAndUnsubscribeClearsOnlyWhatWasSet)
{
    select({base + "sub/"});
    ASSERT_TRUE(subscribe([](EmailNotificationDialog& dialog) {
        dialog.newFileButton()->click();
        dialog.onOK();
    }));
    EXPECT_EQ(patches(), std::vector<std::string>{served("sub/") + " 1"});
    EXPECT_EQ(listed(), QStringList{QString::fromStdString(base + "sub/")});
    // 1 is the bit of the new-file box, the only one clicked.
    EXPECT_EQ(maskOnServer(base + "sub/"), 1);

    // 1 to 0x8001: the sub-folders are re-read.
    s_emulator->clearRequests();
    select({base + "sub/"});
    ASSERT_TRUE(subscribe([](EmailNotificationDialog& dialog) {
        EXPECT_TRUE(dialog.newFileButton()->isChecked());
        dialog.subfolderButton()->click();
        dialog.onOK();
    }));
    // 32769 is 0x8001: the new-file bit 0x0001 was already set when the sheet opened, and the
    // sub-folder box adds 0x8000.
    EXPECT_EQ(patches(), std::vector<std::string>{served("sub/") + " 32769"});
    EXPECT_TRUE(reRead(served("sub/"), "0"));
    EXPECT_EQ(listed(), QStringList{QString::fromStdString(base + "sub/")});

    // Unchanged: nothing is written.
    s_emulator->clearRequests();
    ASSERT_TRUE(subscribe([](EmailNotificationDialog& dialog) { dialog.onOK(); }));
    EXPECT_TRUE(patches().empty());

    // The question names the folder; Cancel keeps the subscription.
    const auto unsubscribeWith = [&](int button) {
        auto unsubscribe = GuiAction_clearEmail::createWithController(&controller);
        ASSERT_TRUE(unsubscribe->can());
        alerts().answer(press(button));
        bool finished = false;
        unsubscribe->setFinished([&finished] { finished = true; });
        unsubscribe->invoke();
        ASSERT_TRUE(VelLox::Test::waitUntil([&finished] { return finished; }));
        settle();
    };
    s_emulator->clearRequests();
    select({base + "sub/"});
    unsubscribeWith(1);
    EXPECT_EQ(alerts().requests().back().message,
              "Are you sure you want to unsubscribe from email notifications about \"sub\"?");
    EXPECT_TRUE(patches().empty());

    // Unsubscribe from the folder and the unsubscribed document: both written empty, the folder unlisted.
    s_emulator->clearRequests();
    // One subscribed object in the selection is enough to make Unsubscribe available; doc.txt was
    // never subscribed.
    select({base + "sub/", base + "doc.txt"});
    unsubscribeWith(0);
    EXPECT_EQ(askedTitles().back(), "Unsubscribe");
    EXPECT_EQ(alerts().requests().back().message,
              "Are you sure you want to unsubscribe from email notifications about 2 items?");
    // The trailing space with nothing after it is how patches() shows an empty value, which
    // differs from a written "0".
    EXPECT_EQ(patches(), (std::vector<std::string>{served("sub/") + " ", served("doc.txt") + " "}));
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(SubscribeCommandsTest, CancelledSheetAndConfirmationChangeNothing)
{
    select({base + "doc.txt"});
    ASSERT_TRUE(subscribe([](EmailNotificationDialog& dialog) {
        // A box is changed before cancelling, so the test shows that a changed mask is dropped
        // too, not just an untouched one.
        dialog.updatedFileButton()->click();
        dialog.onCancel();
    }));
    EXPECT_TRUE(patches().empty());
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(SubscribeCommandsTest, RefusedProppatchKeepsTheList)
{
    select({base + "sub/"});
    // The emulator answers the PROPPATCH for this folder with 403. The log capture and the queued
    // alert answer must both be in place before the command runs, since the refusal is logged and
    // shown within subscribe().
    addFault("status", "PROPPATCH", served("sub/"), 403);
    VelLox::Test::LogCapture log;
    alerts().answer(press(0));
    ASSERT_TRUE(subscribe([](EmailNotificationDialog& dialog) {
        dialog.newFolderButton()->click();
        dialog.onOK();
    }));
    // The dialog has closed: the refusal is told, naming the folder.
    ASSERT_EQ(askedTitles(), QStringList{"Email notifications not changed"});
    EXPECT_TRUE(alerts().requests().back().message.contains("sub")) << alerts().requests().back().message.toStdString();
    // The refusal comes before the body is read: only the request itself is logged.
    EXPECT_EQ(sentOf({"PROPPATCH"}), std::vector<std::string>{"PROPPATCH " + served("sub/")});
    EXPECT_TRUE(listed().isEmpty());
    bool logged = false;
    // The text must start with the phrase, as find() has to return 0, and the line must have level
    // 9. Other lines in the log are ignored.
    for (const auto& line : log.systemLog())
        logged = logged || (line.level == 9 && line.text.find("Exception in proppatch") == 0);
    EXPECT_TRUE(logged);
}

TEST_F(SubscribeCommandsTest, WithoutAnEmailAddressSubscribingIsUnavailable)
{
    auto tina = signedIn("tina", services.services());
    controller.client = tina.get();
    controller.selection = {read(*tina, "/Contents/")};
    // For this user the object has no email property at all, which differs from a property that is
    // present but empty.
    EXPECT_FALSE(
        controller.selection.front()->hasProperty(QString::fromStdString(Extension::Smtp::EmailPropName)));
    EXPECT_FALSE(GuiAction_cfgEmail::createWithController(&controller)->can());
    alerts().answer(press(0));
    // The command is invoked although can() is false. It must still finish, with an alert in place
    // of the sheet; the callback fails the test if a sheet opens after all.
    ASSERT_TRUE(subscribe([](EmailNotificationDialog&) { ADD_FAILURE() << "no sheet expected"; }));
    EXPECT_EQ(askedTitles(), QStringList{"VelLox Alert"});
    EXPECT_FALSE(sheet());
    // `tina` is destroyed when the test body ends, before TearDown, so the controller must not
    // keep pointing to that client.
    controller.client = gui.get();
}

// Drives the sheet without a command, client or server: a mask goes in, boxes are clicked, and the
// mask and the confirmation come out.
class EmailNotificationDialogTest : public ::testing::Test
{
protected:
    // Runs the sheet over the window with the mask; `work` clicks; answers whether it was confirmed and
    // the mask then.
    std::pair<bool, std::uint16_t> run(std::uint16_t mask, bool isFolder,
                                       const std::function<void(EmailNotificationDialog&)>& work)
    {
        auto* dialog = EmailNotificationDialog::create(services.services(), &window);
        // Stays empty until the sheet has answered, which tells a cancelled sheet from one still
        // open. If the wait times out, run() returns false and 0.
        std::optional<bool> confirmed;
        std::uint16_t result = 0;
        // The call returns while the sheet is still open, so `work` can click in it afterwards.
        // The mask is read inside the callback, on cancel as well as on OK. `work` has to end with
        // onOK() or onCancel(), or the wait runs until it times out.
        dialog->runModalWithWindow(&window, mask, isFolder, [&confirmed, &result, dialog](bool yes) {
            confirmed = yes;
            result = dialog->emailSettings();
        });
        work(*dialog);
        VelLox::Test::waitUntil([&confirmed] { return confirmed.has_value(); });
        return {confirmed.value_or(false), result};
    }

    // Declared before the window and so destroyed after it: the services given to the sheets
    // outlive the window they belong to.
    VelLox::Test::TestServices services;
    QMainWindow window;
};

TEST_F(EmailNotificationDialogTest, FileAndFolderControls)
{
    // A document has nothing inside it to watch, so the new-file, new-folder and sub-folder boxes
    // are disabled. The updated and deleted boxes stay enabled, with texts worded for a single
    // file.
    for (const bool isFolder : {false, true}) {
        run(0, isFolder, [isFolder](EmailNotificationDialog& dialog) {
            EXPECT_EQ(dialog.newFolderButton()->isEnabled(), isFolder);
            EXPECT_EQ(dialog.newFileButton()->isEnabled(), isFolder);
            EXPECT_EQ(dialog.subfolderButton()->isEnabled(), isFolder);
            EXPECT_TRUE(dialog.updatedFileButton()->isEnabled());
            EXPECT_TRUE(dialog.deletedFileButton()->isEnabled());
            EXPECT_EQ(dialog.updatedFileButton()->text(),
                      isFolder ? "Notify me of updated files" : "Notify me when this file is updated");
            EXPECT_EQ(dialog.deletedFileButton()->text(),
                      isFolder ? "Notify me of deleted files" : "Notify me if this file is deleted");
            EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
            EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, isFolder ? "email-notification-folder"
                                                                   : "email-notification-file")
                             .isEmpty());
            dialog.onCancel();
        });
    }
}

// The window manager writes the title in a bold face between its buttons, each about as wide as the title bar
// is high (openbox cut "Email Notification" to "Email N...fication" on a 217 points wide sheet): at the
// sheet's size the title has room for six such squares beside it, for a folder's boxes and a document's.
TEST_F(EmailNotificationDialogTest, TheTitleFitsTheSheetsTitleBar)
{
    for (const bool isFolder : {false, true}) {
        run(0, isFolder, [isFolder](EmailNotificationDialog& dialog) {
            // Lets pending show and layout events run before the width is measured.
            QCoreApplication::processEvents();
            QFont bold = dialog.font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // The decoration margin can be smaller than a real title bar, or zero where none is
            // drawn, so the bold text height plus 8 is the lower limit. With a text height of 16
            // and no margin, bar is 24, and the sheet must be at least 144 wider than its title.
            const int bar = std::max(WindowPlacement::decorationMargins(&dialog).top(), metrics.height() + 8);
            EXPECT_EQ(dialog.windowTitle(), "Email Notification");
            EXPECT_GE(dialog.width(), metrics.horizontalAdvance(dialog.windowTitle()) + 6 * bar)
                << (isFolder ? "folder" : "document") << ": the title bar cuts the title";
            dialog.onCancel();
        });
    }
}

// The bits are 0x0001 for new files, 0x0002 for new folders, 0x0004 for updates, 0x0018 for
// deletions and 0x8000 for sub-folders. A mask is returned as it came until a box is clicked; from
// then on it is built from the boxes alone. So 0x4021 with the update box clicked becomes 0x0001 +
// 0x0004 = 0x0005, and 0x4000 and 0x0020 are gone.
TEST_F(EmailNotificationDialogTest, MaskFromAndToTheBoxes)
{
    const struct
    {
        const char* what;
        std::uint16_t mask;
        // Object names of the boxes, clicked in this order. A click toggles, so naming a box the
        // mask has already checked would clear it.
        std::vector<const char*> clicks;
        bool ok;
        bool confirmed;
        // Checked for a cancelled sheet too: it still reports the clicked 0x0002, so a caller has
        // to look at `confirmed` before using the mask.
        std::uint16_t result;
    } cases[] = {
        {"deleted from 0x0008", 0x0008, {}, true, true, 0x0008},
        {"deleted from 0x0010, a click stores both bits", 0x0010, {"newFileButton"}, true, true, 0x0019},
        {"other bits pass unclicked", 0x4021, {}, true, true, 0x4021},
        {"other bits lost after a click", 0x4021, {"updatedFileButton"}, true, true, 0x0005},
        {"new file, updated, sub-folders",
         0,
         {"newFileButton", "updatedFileButton", "subfolderButton"},
         true,
         true,
         0x8005},
        {"cancel", 0, {"newFolderButton"}, false, false, 0x0002},
    };
    for (const auto& c : cases) {
        // Run as a folder, because click() does nothing on a disabled box and a document's sheet
        // disables three of them.
        const auto [confirmed, result] = run(c.mask, true, [&c](EmailNotificationDialog& dialog) {
            // Either of the two deletion bits alone is enough to check the box.
            if (c.mask & 0x0018) {
                EXPECT_TRUE(dialog.deletedFileButton()->isChecked()) << c.what;
            }
            for (const char* name : c.clicks)
                dialog.findChild<QCheckBox*>(QString::fromLatin1(name))->click();
            if (c.ok)
                dialog.onOK();
            else
                dialog.onCancel();
        });
        EXPECT_EQ(confirmed, c.confirmed) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST_F(EmailNotificationDialogTest, HelpOpensTheNotificationsPage)
{
    run(0, true, [](EmailNotificationDialog& dialog) {
        dialog.onHelp();
        // Help leaves the sheet open, so it is cancelled here to let run() return.
        dialog.onCancel();
    });
    EXPECT_EQ(services.help().calls, QStringList{"pgs/topicNotifications.html"});
}

} // namespace VelLox::Gui::Test
