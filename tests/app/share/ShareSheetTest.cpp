// The share sheet against the emulator: create, update and delete, Show of a live, deleted and unreachable
// object, the existence check's wait, the look-up, the link's e-mail, and the password and expiry rules.
#include "../commands/CommandSession.h"

#include "../TabOrder.h"
#include "SubscriptionsOnly.h"
#include "app/share/Action_checkExists.h"
#include "app/share/CreateShareDialogController.h"
#include "app/share/DavObjectLocator.h"
#include "app/share/GuiAction_createShare.h"
#include "app/share/ShareSheetRules.h"
#include "davclient/client/ClientDELETE.h"
#include "common/FunctionTask.h"
#include "davclient/tasks/ShareTasks.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/userstate/SharesManager.h"
#include "platform/ModalGate.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/Midnight.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace VelLox::Gui::Test {

namespace Rules = ShareSheetRules;

// Fixture for the sheet tests. A test opens a sheet through createFor() or edit(), queues the
// alert answer it wants, clicks, and waits until ended has a value. watch() fills ended and
// lastShare when the dialog finishes, so the results outlive the sheet. The request log of the
// emulator then shows what reached the server, which is why tests clear it just before the part
// they measure.
class ShareSheetTest : public CommandSession
{
protected:
    // Each test starts with a document and an empty folder under base. The log is cleared last, so
    // the requests that made these two do not count in a test's own expectations.
    void SetUp() override
    {
        CommandSession::SetUp();
        upload(base + "doc.txt");
        mkcol(base + "folder/");
        s_emulator->clearRequests();
    }

    // Both the object name and the widget type must match, otherwise findChild gives null. The
    // names used in the tests are therefore part of the contract with the sheet: renaming a widget
    // there means renaming it here.
    template <typename T> T* child(CreateShareDialogController* sheet, const char* name)
    {
        return sheet->findChild<T*>(QString::fromLatin1(name));
    }
    // Opens the sheet and records its end code.
    void watch(CreateShareDialogController* sheet)
    {
        // A test may open several sheets in a row. With the code of the previous one still in
        // place, the next wait for ended would return at once and check the wrong sheet.
        ended.reset();
        // The share is copied inside the finished handler, while the sheet still exists. After
        // that the sheet may be deleted, and the tests read lastShare instead of the sheet.
        QObject::connect(sheet, &QDialog::finished, [this, sheet](int code) {
            ended = code;
            lastShare = sheet->share();
        });
    }
    // Goes through the command as the user would. invoke() has to return with the sheet open,
    // since sheet() is read right after it and watch() must be connected before the sheet ends.
    // When a shares list already holds the object, the sheet that comes back is in edit mode, not
    // an empty one.
    CreateShareDialogController* createFor(const std::string& path)
    {
        select({path});
        command = GuiAction_createShare::createWithController(&controller);
        EXPECT_TRUE(command->can());
        command->invoke();
        auto* sheet = command->sheet();
        watch(sheet);
        EXPECT_TRUE(VelLox::Test::waitUntil([sheet] { return sheet->isVisible(); }));
        return sheet;
    }
    // A share of the object made through the sheet, as the server answered it.
    WebDAV::VelloxShare created(const std::string& path, const QString& recipient = "bob@example.com")
    {
        // The path must name an object that is already on the server. The recipient is typed
        // because the Create button stays disabled without one.
        auto* sheet = createFor(path);
        QTest::keyClicks(child<QLineEdit>(sheet, "recipientTextField"), recipient);
        // Button 1 of the "Created Share" alert closes it without an e-mail; button 0 composes
        // one. The answer is queued before the click so that it is ready when the alert is asked.
        alerts().answer(press(1));
        child<QPushButton>(sheet, "createButton")->click();
        EXPECT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
        // value_or(-1) turns a sheet that never ended into a failed comparison, where value()
        // would throw.
        EXPECT_EQ(ended.value_or(-1), CreateShareDialogController::Created);
        return lastShare;
    }
    // Opens the sheet on a given record without the command, so a test can hand in a record that
    // differs from what the server holds, such as an expired one. Mode and share are set before
    // begin(), which starts the look-up of the shared object. Pass false for waitForLookup to see
    // the sheet while that look-up is still running.
    CreateShareDialogController* edit(const WebDAV::VelloxShare& share, bool waitForLookup = true)
    {
        auto* sheet = CreateShareDialogController::createWithController(&controller, nullptr);
        // No command holds this sheet, so it deletes itself when it closes. The returned pointer
        // must not be used once the test has gone on to process events after the end.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setEditMode(true);
        sheet->setShare(share);
        watch(sheet);
        sheet->begin();
        if (waitForLookup) {
            // The locator is tested for null first, so a sheet that has none yet counts as still
            // waiting. Without this wait the Show button would still be disabled when a test
            // clicks it.
            EXPECT_TRUE(
                VelLox::Test::waitUntil([sheet] { return sheet->locator() && !sheet->locator()->busy(); }));
        }
        return sheet;
    }
    // Gives the methods in the order they arrived, limited to saving, deleting and the existence
    // check. The look-up's own traffic is left out, so an expected list such as HEAD, DELETESHARE
    // holds whatever else the sheet asked for.
    static std::vector<std::string> shareRequests()
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests())
            if (request.method == "SETSHARE" || request.method == "DELETESHARE" || request.method == "HEAD")
                lines.push_back(request.method);
        return lines;
    }

    // A click on a tick's box, where a person clicks it (the row may be wider than its title).
    static void clickBox(QCheckBox* tick) { QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2)); }
    // An attribute of the last SETSHARE the server received.
    static std::string sentAttribute(const char* name)
    {
        // Kept in a local so that rbegin() and rend() come from the same container. The search
        // runs backwards because a test may have saved several times and the latest save is the
        // one that counts.
        const auto requests = s_emulator->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->method != "SETSHARE")
                continue;
            // The leading space makes the match start at a whole attribute name. Asking for
            // "password" looks for a space, then password=", and so does not stop inside
            // has-password="1", where a hyphen comes before the word.
            const std::string key = std::string(" ") + name + "=\"";
            const auto at = it->body.find(key);
            // A missing attribute gives an empty string, the same as one sent empty. A log with no
            // SETSHARE at all gives the marker text at the end instead, so the two failures read
            // differently.
            if (at == std::string::npos)
                return {};
            const auto from = at + key.size();
            // Takes the text up to the closing quote, as it stands in the body and without undoing
            // XML escapes. If the key of 8 characters for title starts at 0, from is 8; with
            // doc.txt the next quote is at 15, and 15 - 8 gives the 7 characters of the name.
            return it->body.substr(from, it->body.find('"', from) - from);
        }
        return "(no SETSHARE)";
    }

    // Held by the fixture so that the command outlives createFor() and a test can later check that
    // its sheet() has gone back to null.
    std::shared_ptr<GuiAction_createShare> command;
    // Empty while the sheet is open, then the dialog's end code. Tests use has_value() both to
    // wait for the end and to prove that a sheet has stayed.
    std::optional<int> ended;
    // The sheet's share at the moment it finished. After Created or Updated it is the record to
    // pass to edit() for the next step.
    WebDAV::VelloxShare lastShare;
};

// Sharing needs exactly one object outside the trash and a user who has the right to share. The
// title stays the same whether or not the command can run.
TEST_F(ShareSheetTest, CanAndTitle)
{
    const struct
    {
        const char* what;
        std::vector<std::string> selection;
        bool can;
    } cases[] = {
        {"a document", {base + "doc.txt"}, true},
        {"a folder", {base + "folder/"}, true},
        {"two objects", {base + "doc.txt", base + "folder/"}, false},
        {"in the trash", {"/Trash/alice/"}, false},
    };
    for (const auto& c : cases) {
        select(c.selection);
        const auto share = GuiAction_createShare::createWithController(&controller);
        EXPECT_EQ(share->can(), c.can) << c.what;
        EXPECT_EQ(share->title(), "Create Share");
    }
    // Nothing selected: the folder shown.
    select({});
    // With an empty selection the command falls back to the container, so sharing the folder on
    // screen needs no selected row.
    controller.containerObject = read(base + "folder/");
    EXPECT_TRUE(GuiAction_createShare::createWithController(&controller)->can());
    // A user without the sharing right.
    auto bob = signedIn("bob", services.services());
    // Both the client and the selection are replaced, because the object has to be read through
    // the session of the user who lacks the right.
    controller.client = bob.get();
    controller.selection = {read(*bob, "/Contents/Projects/plan.txt")};
    EXPECT_FALSE(GuiAction_createShare::createWithController(&controller)->can());
    // bob ends with this test, so the controller is pointed back at the fixture's client before
    // that.
    controller.client = gui.get();
}

// Follows one creation from the defaults of the empty sheet to the link on the pasteboard. It
// starts away from midnight because the sheet and the test each ask for the current date, and a
// day change between the two would shift the expected expiry by one.
TEST_F(ShareSheetTest, CreateCopiesTheLinkAndTellsTheSharesList)
{
    ::VelLox::Test::startAwayFromMidnight();
    // Adds one for a notification whose object entry is 1 and nothing for another value. The check
    // for exactly 1 further down therefore fails on a missing notice as well as on a doubled one.
    int told = 0;
    services.notificationCenter().addObserver(
        &window, CreateShareDialogController::notificationName(), nullptr,
        [&told](const Platform::Notification& n) { told += n.userInfo.value("object").toInt() == 1; });
    auto* sheet = createFor(base + "doc.txt");
    EXPECT_EQ(child<QLabel>(sheet, "titleTextField")->text(), "Creating Share...");
    EXPECT_EQ(child<QLineEdit>(sheet, "shareNameTextField")->text(), "doc.txt");
    EXPECT_EQ(child<QLabel>(sheet, "typeTextField")->text(), "Document");
    // Adding new items makes sense for a folder, not for a document. The edit test on a folder
    // checks the opposite state of the same tick.
    EXPECT_FALSE(child<QCheckBox>(sheet, "canAddNewTick")->isEnabled());
    EXPECT_FALSE(child<QWidget>(sheet, "linkView")->isVisible());
    EXPECT_FALSE(child<QPushButton>(sheet, "createButton")->isEnabled());
    // The default expiry: 14 days from now; the range from today to the server's maximum.
    EXPECT_EQ(sheet->endDate(), QDate::currentDate().addDays(14));
    auto* picker = child<QDateEdit>(sheet, "expiryDatePicker");
    // Past days can be typed and clicked, to be refused with a word.
    EXPECT_LT(picker->minimumDate(), QDate::currentDate());
    // The upper limit comes from the client's value for this server, not from a constant, so the
    // test holds for whatever maximum the emulator announces.
    EXPECT_EQ(picker->maximumDate(), QDate::currentDate().addDays(gui->maxShareExpiryDays()));
    QTest::keyClicks(child<QLineEdit>(sheet, "recipientTextField"), "bob@example.com");
    EXPECT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet, "share-sheet-created").isEmpty());

    alerts().answer(press(1));
    child<QPushButton>(sheet, "createButton")->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Created);
    EXPECT_EQ(shareRequests(), std::vector<std::string>{"SETSHARE"});
    EXPECT_EQ(askedTitles(), QStringList{"Created Share"});
    // Escape and the window's close button close the alert without composing an e-mail.
    const auto ending = VelLox::Test::endingAnswers(alerts().requests().back());
    // Index 1 is the same button that press(1) chose above, so dismissing the alert cannot start
    // an e-mail by accident.
    EXPECT_EQ(ending.escape, 1);
    EXPECT_EQ(ending.close, 1);
    const QString link = QString::fromStdString(lastShare.url);
    EXPECT_FALSE(link.isEmpty());
    EXPECT_EQ(lastShare.title, "doc.txt");
    EXPECT_EQ(lastShare.recipient, "bob@example.com");
    // The link is offered twice, as plain text and as a URL, so that both a text field and a
    // program that takes URLs can paste it.
    EXPECT_EQ(services.pasteboard().items().text, link);
    EXPECT_EQ(services.pasteboard().items().urls, QList<QUrl>{QUrl(link)});
    EXPECT_EQ(told, 1);
    // The command lets go of its sheet a little after the finished signal, hence a wait and not a
    // direct check.
    EXPECT_TRUE(VelLox::Test::waitUntil([this] { return !command->sheet(); }));
}

// A sheet closed before the server answered would leave the share made with no link copied and the shares
// list not told: Cancel, Escape and the window's close wait for the answer.
TEST_F(ShareSheetTest, TheSheetStaysUntilItsCreateIsAnswered)
{
    auto* sheet = createFor(base + "doc.txt");
    QTest::keyClicks(child<QLineEdit>(sheet, "recipientTextField"), "bob@example.com");
    // The stall keeps the create request unanswered while the test tries to leave the sheet in
    // three ways. Without it the answer could arrive first and the checks would prove nothing.
    s_emulator->addFault(fault("stall", "SETSHARE", "", 0, 1.0));
    alerts().answer(press(1));
    child<QPushButton>(sheet, "createButton")->click();
    auto* cancel = child<QPushButton>(sheet, "cancelButton");
    EXPECT_FALSE(cancel->isEnabled());
    // onCancel() is called directly because the disabled button cannot be clicked. Escape and
    // close() reach the dialog by other routes, so each of them has to be held back too.
    sheet->onCancel();
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(ended.has_value());
    // The refused attempts must not cancel the request or be remembered: once the answer comes,
    // the sheet ends as Created, with the alert and the copied link as usual.
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Created);
    EXPECT_EQ(askedTitles(), QStringList{"Created Share"});
    EXPECT_EQ(services.pasteboard().items().text, QString::fromStdString(lastShare.url));
}

TEST_F(ShareSheetTest, CreateSendsTheMailWhenAsked)
{
    auto* sheet = createFor(base + "doc.txt");
    child<QLineEdit>(sheet, "shareNameTextField")->clear();
    // The title has the characters that could upset a mail composer. In the mail the ampersand
    // becomes the full-width U+FF06, while the angle brackets stay as typed.
    QTest::keyClicks(child<QLineEdit>(sheet, "shareNameTextField"), "A & B <c>");
    QTest::keyClicks(child<QLineEdit>(sheet, "recipientTextField"), "bob@example.com");
    alerts().answer(press(0));
    child<QPushButton>(sheet, "createButton")->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    const auto& mails = services.automation().requests();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mail.recipients, QStringList{"bob@example.com"});
    EXPECT_EQ(mails[0].mail.subject, QString("Vellox Share: A \uFF06 B <c>"));
    // The comparison stops before the date, whose text depends on the locale of the machine.
    EXPECT_TRUE(
        mails[0].mail.body.startsWith(QString("A \uFF06 B <c> has been shared with you from VelLox and can "
                                              "be accessed by clicking on ") +
                                      QString::fromStdString(lastShare.url) +
                                      "\n\nIt will be valid until "
                                      "midnight on "));
    // The body is plain text with line breaks, so no paragraph tags may appear in it.
    EXPECT_FALSE(mails[0].mail.body.contains("<p>"));
    EXPECT_TRUE(mails[0].mail.attachments.isEmpty());
}

TEST_F(ShareSheetTest, UpdateAndDeleteInEditMode)
{
    // A folder is used here because the tick for adding new items is disabled for a document, and
    // that tick is the change this test saves.
    const auto share = created(base + "folder/");
    s_emulator->clearRequests();
    auto* sheet = edit(share);
    EXPECT_EQ(child<QLabel>(sheet, "titleTextField")->text(), "Editing Share...");
    EXPECT_EQ(child<QLabel>(sheet, "displaynameTextField")->text(), "folder");
    EXPECT_EQ(child<QLabel>(sheet, "typeTextField")->text(), "Folder");
    EXPECT_TRUE(child<QCheckBox>(sheet, "canAddNewTick")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(sheet, "linkText")->text(), QString::fromStdString(share.url));
    // Found, but nothing changed yet.
    EXPECT_TRUE(child<QPushButton>(sheet, "showButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(sheet, "createButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>(sheet, "createButton")->text(), "Update");
    EXPECT_EQ(child<QPushButton>(sheet, "cancelButton")->text(), "Close");
    // One changed setting is enough to enable Update. Before this click the button was disabled,
    // although the look-up had succeeded.
    child<QCheckBox>(sheet, "canAddNewTick")->click();
    EXPECT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet, "share-sheet-edited").isEmpty());
    alerts().answer(press(0));
    child<QPushButton>(sheet, "createButton")->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Updated);
    EXPECT_TRUE(lastShare.canAdd);
    EXPECT_EQ(shareRequests(), std::vector<std::string>{"SETSHARE"});

    s_emulator->clearRequests();
    // Continues from lastShare, the record after the update, since the first sheet has closed.
    // edit() also resets ended for the second wait.
    sheet = edit(lastShare);
    alerts().answer(press(0));
    child<QPushButton>(sheet, "deleteButton")->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Deleted);
    EXPECT_EQ(shareRequests(), std::vector<std::string>{"DELETESHARE"});
    EXPECT_EQ(askedTitles().back(), "Delete Share: folder");
    // Button 0 was the one that deleted, so Return choosing 1 means that a stray key press leaves
    // the share alone. The text after the check is what a failure would report.
    EXPECT_EQ(VelLox::Test::endingAnswers(alerts().requests().back()).enter, 1) << "Return deletes the share";
}

// Update tells the user that the server took the change before the sheet goes; a refused one says why and
// leaves the sheet with the change still in it, to try again or close.
TEST_F(ShareSheetTest, UpdateSaysTheChangeWasSavedAndARefusalSaysWhy)
{
    const auto share = created(base + "doc.txt");
    auto* sheet = edit(share);
    auto* recipient = child<QLineEdit>(sheet, "recipientTextField");
    recipient->clear();
    QTest::keyClicks(recipient, "dave@example.com");
    addRefusal("SETSHARE", 500, "Recipient not allowed");
    alerts().answer(press(0));
    // Earlier alerts stay in the list, including the one from created(). Waiting for the count to
    // grow makes sure that the title read next belongs to this update.
    const auto asked = alerts().requests().size();
    QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return alerts().requests().size() > asked; }));
    EXPECT_EQ(alerts().requests().back().title, "Error updating share");
    EXPECT_TRUE(alerts().requests().back().message.contains("Recipient not allowed"))
        << alerts().requests().back().message.toStdString();
    // Lets a close that was queued by mistake take effect before the test claims that the sheet is
    // still open.
    QApplication::processEvents();
    EXPECT_FALSE(ended.has_value());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(recipient->text(), "dave@example.com");
    EXPECT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());

    // The refusal was used up by the first attempt, so the same click now succeeds with the text
    // that was left in the field.
    alerts().answer(press(0));
    QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Updated);
    // Two alerts since the count was taken: the error and the confirmation. A third, or a missing
    // confirmation, fails here before its text is read.
    ASSERT_EQ(alerts().requests().size(), asked + 2);
    const auto& word = alerts().requests().back();
    EXPECT_EQ(word.title, "Updated Share");
    EXPECT_EQ(word.message,
              QString("The changes to doc.txt have been saved on the VelLox server.\n\nIts link "
                      "is\n\n%1")
                  .arg(QString::fromStdString(share.url)));
    EXPECT_EQ(lastShare.recipient, "dave@example.com");
    EXPECT_TRUE(alerts().allAnswered());
}

// Share... on an object the user has shared already opens that share, and what the sheet does to it reaches
// the list the sidebar shows; an object not shared gets a new share.
TEST_F(ShareSheetTest, ShareOfASharedObjectOpensItsShare)
{
    // The other tests make no shares list.
    const std::shared_ptr<void> reset(nullptr, [](void*) { GuiDavClient::setManagerFactory({}); });
    // The factory is shared by the clients, so the guard above clears it when the test leaves,
    // also through a failed ASSERT. It works because shared_ptr runs its deleter even when the
    // pointer it holds is null. The factory has to be set before initDuringConnection(), so that
    // the manager read below exists.
    GuiDavClient::setManagerFactory(managerOnly<SharesManager>(GuiDavClient::Manager::Shares));
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    auto* shares = qobject_cast<SharesManager*>(gui->manager(GuiDavClient::Manager::Shares));
    ASSERT_TRUE(shares);
    const auto made = created(base + "doc.txt");
    // The list holds the suite's other shares too.
    const auto listed = [shares, &made]() -> const WebDAV::VelloxShare* {
        // Searches by URL afresh on each call and returns null when the share is not listed. No
        // pointer into the list is kept across a change, which could leave it dangling.
        for (const auto& share : *shares->items())
            if (share.url == made.url)
                return &share;
        return nullptr;
    };
    // The list learns of the new share after the sheet has ended. The count is taken only once the
    // share is in it, otherwise the comparison after the update would start one too low.
    ASSERT_TRUE(VelLox::Test::waitUntil([&listed] { return listed() != nullptr; }));
    const std::size_t count = shares->items()->size();
    s_emulator->clearRequests();

    auto* sheet = createFor(base + "doc.txt");
    EXPECT_TRUE(sheet->editMode()) << "an empty sheet for a second share";
    EXPECT_EQ(sheet->share().url, made.url);
    EXPECT_EQ(child<QLabel>(sheet, "titleTextField")->text(), "Editing Share...");
    EXPECT_EQ(child<QLineEdit>(sheet, "recipientTextField")->text(), "bob@example.com");
    auto* recipient = child<QLineEdit>(sheet, "recipientTextField");
    recipient->clear();
    QTest::keyClicks(recipient, "carol@example.com");
    alerts().answer(press(0));
    child<QPushButton>(sheet, "createButton")->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Updated);
    // An equal count together with the new recipient shows that the update replaced the entry. A
    // second entry for the same object would raise the count.
    EXPECT_EQ(shares->items()->size(), count);
    ASSERT_TRUE(listed());
    EXPECT_EQ(listed()->recipient, "carol@example.com");
    EXPECT_EQ(shareRequests(), std::vector<std::string>{"SETSHARE"});

    // The contrasting case: the folder has no share in the list, so the same command opens an
    // empty sheet.
    sheet = createFor(base + "folder/");
    EXPECT_FALSE(sheet->editMode());
    sheet->onCancel();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
}

TEST_F(ShareSheetTest, ShowOpensTheFolderOfADocument)
{
    const auto share = created(base + "doc.txt");
    s_emulator->clearRequests();
    // Drops what the controller recorded so far, so the list compared below holds just the calls
    // made by Show.
    controller.calls.clear();
    auto* sheet = edit(share);
    child<QPushButton>(sheet, "showButton")->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Shown);
    // Show first asks the server whether the object still exists. That costs one HEAD and changes
    // nothing on the share.
    EXPECT_EQ(shareRequests(), std::vector<std::string>{"HEAD"});
    const QString folder = read(base)->baseName();
    // The order matters: the tab for the enclosing folder has to be there before the document can
    // be shown in it.
    EXPECT_EQ(controller.calls, (QStringList{"addFolderTab " + folder, "showDavObject"}));
}

TEST_F(ShareSheetTest, ShowOfADeletedObjectOffersRemoval)
{
    // Both cases find the object missing and differ in the answer. "Not now" still ends the sheet
    // as Shown and sends no more than the HEAD; "Remove" adds a DELETESHARE and ends it as
    // Deleted.
    const struct
    {
        const char* name;
        int answer; // 0 "Not now", 1 "Remove"
        int code;
        std::vector<std::string> requests;
    } cases[] = {{"kept.txt", 0, CreateShareDialogController::Shown, {"HEAD"}},
                 {"removed.txt", 1, CreateShareDialogController::Deleted, {"HEAD", "DELETESHARE"}}};
    for (const auto& c : cases) {
        upload(base + c.name);
        const auto share = created(base + c.name);
        auto* sheet = edit(share);
        // The look-up has to succeed while the object still exists. If it were deleted before the
        // sheet opened, the Show button would be disabled and the existence check would not be
        // reached.
        ASSERT_TRUE(sheet->sharedObject()) << c.name;
        DavClient::ClientDELETE::send(connection, url(base + c.name));
        s_emulator->clearRequests();
        alerts().answer(press(c.answer));
        child<QPushButton>(sheet, "showButton")->click();
        ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); })) << c.name;
        EXPECT_EQ(askedTitles().back(), "Missing Share");
        EXPECT_EQ(*ended, c.code) << c.name;
        EXPECT_EQ(shareRequests(), c.requests) << c.name;
    }
    // Escape and the window's close button keep the share: "Not now".
    const auto ending = VelLox::Test::endingAnswers(alerts().requests().back());
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
}

TEST_F(ShareSheetTest, ShowOfAnUnreachableObjectKeepsTheSheet)
{
    const auto share = created(base + "doc.txt");
    auto* sheet = edit(share);
    // One round lets the server answer with status 500, the other breaks off the connection.
    // Neither proves that the object is gone, so the user gets an error and not the offer to
    // remove the share.
    for (const char* action : {"status", "close"}) {
        addFault(action, "HEAD", served("doc.txt"), 500, 0);
        alerts().answer(press(0));
        child<QPushButton>(sheet, "showButton")->click();
        // Checked without a wait: the click returns after the existence check has been answered
        // and the alert has been asked.
        EXPECT_EQ(askedTitles().back(), "Unable to check the share") << action;
        EXPECT_FALSE(ended.has_value()) << action;
        EXPECT_TRUE(sheet->isVisible());
        // Cleared in each round so that the second fault acts alone.
        s_emulator->clearFaults();
    }
    sheet->onCancel();
    // onCancel() emits finished before it returns, so the code can be read at once.
    EXPECT_EQ(ended.value_or(-1), CreateShareDialogController::Cancelled);
}

// The check looks like a plain blocking call to its caller, but runs the event loop while it
// waits. During that time the modal gate is closed, and it has to be open again afterwards.
TEST_F(ShareSheetTest, ExistenceCheckServesEventsWhileTheServerStalls)
{
    s_emulator->addFault(fault("stall", "HEAD", served("doc.txt"), 0, 1.5));
    int ticks = 0;
    bool gateClosed = false;
    QTimer timer;
    // gateClosed latches: once a tick has seen the gate closed it stays true, although the gate
    // opens again before the result is checked. The timer can fire only if the waiting call serves
    // events.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        gateClosed = gateClosed || !services.modalGate().isOpen();
    });
    timer.start(20);
    const auto result =
        Action_checkExists::runWithDavClient(gui.get(), QString::fromStdString(base + "doc.txt"));
    EXPECT_EQ(result.answer, Action_checkExists::Answer::Exists);
    // At 20 ms a tick, more than 10 ticks mean that events were served for at least about 200 ms
    // of the stall. The margin is wide so that a slow machine does not fail the test.
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(gateClosed);
    EXPECT_TRUE(services.modalGate().isOpen());
    const struct
    {
        std::string path;
        Action_checkExists::Answer answer;
    } cases[] = {{base + "none.txt", Action_checkExists::Answer::Absent},
                 {base + "folder/", Action_checkExists::Answer::Exists}};
    for (const auto& c : cases)
        EXPECT_EQ(Action_checkExists::runWithDavClient(gui.get(), QString::fromStdString(c.path)).answer,
                  c.answer)
            << c.path;
    // A server error gives Unknown, not Absent. The difference matters to Show, which offers to
    // remove the share when the object is absent.
    addFault("status", "HEAD", served("doc.txt"), 500);
    EXPECT_EQ(
        Action_checkExists::runWithDavClient(gui.get(), QString::fromStdString(base + "doc.txt")).answer,
        Action_checkExists::Answer::Unknown);
    s_emulator->clearRequests();
    // With no client there is nobody to ask, so the answer is Unknown and, as the empty log shows,
    // no request is sent.
    EXPECT_EQ(Action_checkExists::runWithDavClient(nullptr, "/Contents/").answer,
              Action_checkExists::Answer::Unknown);
    EXPECT_TRUE(s_emulator->requests().empty());
}

TEST_F(ShareSheetTest, SheetClosedDuringAStalledLookup)
{
    const auto share = created(base + "doc.txt");
    // Added after created(), so it delays the look-up of the sheet and not the making of the
    // share. It names no method or path, so the test need not know which request the look-up uses.
    s_emulator->addFault(fault("stall", "", "", 0, 1.0));
    // The default wait for the look-up would outlast the state this test is about, so it is
    // switched off.
    auto* sheet = edit(share, false);
    EXPECT_EQ(child<QLabel>(sheet, "displaynameTextField")->text(), "Updating...");
    EXPECT_FALSE(child<QPushButton>(sheet, "showButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(sheet, "createButton")->isEnabled());
    sheet->onCancel();
    EXPECT_EQ(ended.value_or(-1), CreateShareDialogController::Cancelled);
    // The look-up ends after the sheet is gone, and reaches nobody.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(1500));
    // The condition of the wait above never holds, so it runs its full 1500 ms, long enough for
    // the stalled answer to arrive without a sheet. settle() then lets the remaining work finish
    // before the fixture is taken down.
    settle();
}

TEST_F(ShareSheetTest, NotFoundAndExpiredShares)
{
    ::VelLox::Test::startAwayFromMidnight();
    // Built by hand and never saved: the path names no object on the server, so the look-up ends
    // without a result. Its expiry lies three days back, which shows both conditions in one sheet.
    WebDAV::VelloxShare missing;
    missing.title = "Gone";
    missing.recipient = "bob@example.com";
    missing.path = base + "nothing.txt";
    missing.id = "00000000-0000-0000-0000-000000000000";
    missing.url = "http://127.0.0.1/share/gone";
    missing.expires = Rules::utcNowPlusDays(-3);
    auto* sheet = edit(missing);
    EXPECT_EQ(child<QLabel>(sheet, "displaynameTextField")->text(),
              "The share cannot be found on this VelLox server.");
    EXPECT_FALSE(child<QPushButton>(sheet, "showButton")->isEnabled());
    // A share whose object is gone can still be deleted, or the user could not get rid of it.
    EXPECT_TRUE(child<QPushButton>(sheet, "deleteButton")->isEnabled());
    EXPECT_EQ(child<QLabel>(sheet, "statusLabel")->text(), "Expired");
    EXPECT_EQ(child<QLabel>(sheet, "expiryInfoLabel")->text(), "Expired:");
    // An expired share keeps its day until the user picks another.
    EXPECT_EQ(sheet->endDate(), QDate::currentDate().addDays(-3));
    EXPECT_EQ(child<QDateEdit>(sheet, "expiryDatePicker")->date(), QDate::currentDate().addDays(-3));
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet, "share-sheet-not-found").isEmpty());
    sheet->onCancel();

    const auto share = created(base + "doc.txt");
    // Just the copy given to the sheet is expired; the server still holds the share with its
    // normal expiry.
    auto expired = share;
    expired.expires = Rules::utcNowPlusDays(-2);
    sheet = edit(expired);
    EXPECT_EQ(child<QLabel>(sheet, "statusLabel")->text(), "Expired");
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet, "share-sheet-expired").isEmpty());
    // A day before today, typed into the field or clicked in the calendar, gives today and says why.
    const QString refused = QStringLiteral("a share cannot expire in the past, so today was taken");
    auto* field = child<QDateEdit>(sheet, "expiryDatePicker");
    field->setFocus();
    // A date set a year back goes through the sheet's own rule, since the field's minimum lies in
    // the past. The sheet takes today instead and says so in the detail label.
    field->setDate(QDate::currentDate().addYears(-1));
    EXPECT_EQ(sheet->endDate(), QDate::currentDate());
    EXPECT_TRUE(child<QLabel>(sheet, "expiryInfoDetail")->text().contains(refused))
        << child<QLabel>(sheet, "expiryInfoDetail")->text().toStdString();
    // An allowed day must remove the notice again. This also gives the calendar step below a clean
    // start, so the notice found there comes from the second refusal.
    sheet->pickDate(QDate::currentDate().addDays(3));
    EXPECT_FALSE(child<QLabel>(sheet, "expiryInfoDetail")->text().contains(refused));
    auto* calendar = child<QCalendarWidget>(sheet, "expiryCalendar");
    EXPECT_LT(calendar->minimumDate(), QDate::currentDate()) << "a past day cannot be clicked";
    // Emits the signal that a mouse click on yesterday would cause, which avoids working out where
    // that day is drawn.
    Q_EMIT calendar->clicked(QDate::currentDate().addDays(-1));
    EXPECT_EQ(sheet->endDate(), QDate::currentDate());
    // The label changes from "Expired:" because today, the day taken, lasts until its midnight.
    // The sheet can be saved again for the same reason.
    EXPECT_EQ(child<QLabel>(sheet, "expiryInfoLabel")->text(), "Expires:");
    EXPECT_TRUE(child<QLabel>(sheet, "expiryInfoDetail")->text().contains(refused));
    EXPECT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());
    child<QToolButton>(sheet, "datePickerButton")->click();
    EXPECT_TRUE(child<QCalendarWidget>(sheet, "expiryCalendar")->isVisible());
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet, "share-sheet-calendar").isEmpty());
    sheet->onHelp();
    EXPECT_EQ(services.help().calls, QStringList{"pgs/panelShareConfig.html"});
    alerts().answer(press(0));
    sheet->onCopyLink();
    EXPECT_EQ(askedTitles().back(), "The link has been copied to the clipboard");
    EXPECT_EQ(services.pasteboard().items().text, QString::fromStdString(share.url));
    sheet->onCancel();
}

// From the keyboard: Tab reaches every enabled control of the sheet once, in reading order; Escape ends it
// cancelled with nothing sent; Return, in the recipient field, creates the share (Create is the default).
TEST_F(ShareSheetTest, TabGoesInReadingOrderEscapeCancelsAndReturnCreates)
{
    // Each round opens its own sheet, fills in the same recipient and differs only in the final
    // key, so Escape is tested on a form that could have been sent.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        auto* sheet = createFor(base + "doc.txt");
        auto* recipient = child<QLineEdit>(sheet, "recipientTextField");
        QTest::keyClicks(recipient, "bob@example.com");
        ASSERT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());

        const QList<QWidget*> chain = VelLox::App::Test::tabChain(sheet);
        const QStringList names = VelLox::App::Test::namesOf(chain);
        const std::string seen = names.join(", ").toStdString();
        EXPECT_EQ(VelLox::App::Test::tabOrderFaults(sheet, chain), QStringList()) << seen;
        for (const char* name :
             {"shareNameTextField", "recipientTextField", "expiryDatePicker", "datePickerButton",
              "passwordEnableTick", "helpButton", "cancelButton", "createButton"}) {
            // A control with a focus proxy appears in the chain as that proxy, so the proxy is
            // counted in its place. A count of exactly 1 catches a control that is skipped and one
            // that is visited twice.
            QWidget* control = child<QWidget>(sheet, name);
            ASSERT_TRUE(control) << name;
            EXPECT_EQ(chain.count(control->focusProxy() ? control->focusProxy() : control), 1)
                << name << " in " << seen;
        }
        // The reverse check: it walks the sheet's real widgets, so a control added later fails
        // here if Tab misses it, even when nobody puts it in the list above. Disabled and hidden
        // widgets are passed over.
        for (QWidget* widget : sheet->findChildren<QWidget*>()) {
            // The mask accepts any policy that includes Tab, such as StrongFocus, and not just the
            // plain TabFocus value.
            if (widget->isVisibleTo(sheet) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
                !widget->focusProxy()) {
                EXPECT_TRUE(chain.contains(widget))
                    << VelLox::App::Test::nameOf(widget).toStdString() << " never reached: " << seen;
            }
        }

        // Only Return leads to an alert. An answer queued in the Escape round would be left over
        // for the next alert.
        if (key == Qt::Key_Return)
            alerts().answer(press(1));
        recipient->setFocus(Qt::TabFocusReason);
        QTest::keyClick(recipient, static_cast<Qt::Key>(key));
        ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
        EXPECT_EQ(*ended, key == Qt::Key_Return ? int(CreateShareDialogController::Created)
                                                : int(CreateShareDialogController::Cancelled));
        EXPECT_EQ(shareRequests(),
                  key == Qt::Key_Return ? std::vector<std::string>{"SETSHARE"} : std::vector<std::string>{});
        // The next round uses the command member again, so the old sheet has to be gone first.
        EXPECT_TRUE(VelLox::Test::waitUntil([this] { return !command->sheet(); }));
        s_emulator->clearRequests();
    }
}

TEST_F(ShareSheetTest, ADayTypedIntoValidUntilIsTaken)
{
    // Locales whose short format has one-digit days and months, and some with two.
    const QLocale before;
    for (const auto& name : {"en_US", "de_DE", "fi_FI", "C"}) {
        // The default locale is set before the sheet is made, because widgets take their locale
        // when they are created.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        auto* sheet = createFor(base + "doc.txt");
        auto* picker = child<QDateEdit>(sheet, "expiryDatePicker");
        const QDate shown = picker->date();
        // Another day of the shown month that the range allows.
        QDate target;
        // Tries the nearest days first and stays inside the month, since just the day section is
        // typed over. If the field shows the 1st, -1 falls into the month before and +1 gives the
        // 2nd. If the range ends on the shown day, -1 is taken.
        for (const int step : {-1, 1, -2, 2, -3, 3}) {
            const QDate day = shown.addDays(step);
            if (day.month() == shown.month() && day >= picker->minimumDate() && day <= picker->maximumDate()) {
                target = day;
                break;
            }
        }
        ASSERT_TRUE(target.isValid()) << name;
        // The field gets keyboard focus only in an active window, and it needs the focus to handle
        // the selected section and the typed digits.
        QApplication::setActiveWindow(sheet);
        picker->setFocus();
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        // Always two digits: the 7th is typed as 07. The section is then complete whatever the
        // locale's format, and a lone 1 or 2 is not left waiting for a second digit.
        QTest::keyClicks(picker, QStringLiteral("%1").arg(target.day(), 2, 10, QLatin1Char('0')));
        EXPECT_EQ(picker->date(), target) << name << " " << picker->displayFormat().toStdString();
        // The sheet keeps its own end date, so the typed day has to arrive there as well and not
        // just in the field.
        EXPECT_EQ(sheet->endDate(), target) << name;
        sheet->onCancel();
    }
    QLocale::setDefault(before);
}

TEST_F(ShareSheetTest, PasswordTextsInEditMode)
{
    auto stored = created(base + "doc.txt");
    // Gives the local record a password that the server's share does not have. That is enough
    // here, because the texts depend on the record the sheet was given.
    stored.setRawPassword("Secret123");
    auto* sheet = edit(stored);
    auto* tick = child<QCheckBox>(sheet, "passwordEnableTick");
    auto* field = child<QLineEdit>(sheet, "passwordTextField");
    auto* info = child<QLabel>(sheet, "passwordInfoLabel");
    ASSERT_TRUE(tick->isChecked());
    EXPECT_EQ(field->placeholderText(), "Change Password");
    EXPECT_EQ(info->text(), "Password unchanged");
    QTest::keyClicks(field, "abc");
    EXPECT_EQ(info->text(), "Password strength: Weak (Too short)");
    field->clear();
    // clear() changes the text from the program, for which QLineEdit does not emit textEdited.
    // Calling the handler directly makes the sheet look at the empty field as it would after
    // typing.
    sheet->controlTextDidChange(field);
    EXPECT_EQ(info->text(), "Password unchanged");
    EXPECT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());
    tick->click();
    EXPECT_EQ(field->placeholderText(), "Password Protection Disabled");
    // Switching protection off is not a new password, so passwordChanged() stays false although
    // the tick differs from the record.
    EXPECT_FALSE(sheet->passwordChanged());
    sheet->onCancel();
}

// The share keeps what the password field shows: a password typed before the tick went off and on again is
// sent, and one typed and cleared again in edit mode leaves the stored password in place.
TEST_F(ShareSheetTest, ThePasswordFieldDecidesWhatTheShareKeeps)
{
    auto* sheet = createFor(base + "doc.txt");
    auto* tick = child<QCheckBox>(sheet, "passwordEnableTick");
    // The tick may start on or off. It is toggled only when off, so the password field is
    // certainly in use before text goes into it.
    if (!tick->isChecked())
        QTest::keyClick(tick, Qt::Key_Space);
    QTest::keyClicks(child<QLineEdit>(sheet, "passwordTextField"), "Secret123");
    // Off and on again. The text stays in the field through both steps, and the check of
    // hasPassword after the creation shows that it was also sent.
    QTest::keyClick(tick, Qt::Key_Space);
    QTest::keyClick(tick, Qt::Key_Space);
    ASSERT_TRUE(tick->isChecked());
    QTest::keyClicks(child<QLineEdit>(sheet, "recipientTextField"), "bob@example.com");
    alerts().answer(press(1));
    ASSERT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    ASSERT_EQ(*ended, CreateShareDialogController::Created) << askedTitles().join('\n').toStdString();
    ASSERT_TRUE(lastShare.hasPassword);

    // As the shares list gives the record: with its password in the salted form.
    auto stored = lastShare;
    stored.setRawPassword("Secret123");
    sheet = edit(stored);
    auto* field = child<QLineEdit>(sheet, "passwordTextField");
    QTest::keyClicks(field, "abc");
    // One Backspace for each of the three letters. Real key events are used so that the sheet sees
    // the field become empty the way a user would make it so.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(child<QLabel>(sheet, "passwordInfoLabel")->text(), "Password unchanged");
    // Gives the save a change that has nothing to do with the password. The result must still have
    // one, which shows that an empty field means "keep" and not "remove".
    QTest::keyClick(child<QCheckBox>(sheet, "canUpdateTick"), Qt::Key_Space);
    alerts().answer(press(0));
    QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, CreateShareDialogController::Updated);
    EXPECT_TRUE(lastShare.hasPassword) << "the server was told to drop the password";

    // The e-mail quotes the saved expiry, not a day picked and not saved.
    sheet = edit(lastShare);
    auto* picker = child<QDateEdit>(sheet, "expiryDatePicker");
    QApplication::setActiveWindow(sheet);
    picker->setFocus();
    picker->setSelectedSection(QDateTimeEdit::DaySection);
    // Steps the day section down by one day without saving. The ASSERT_NE below makes sure that
    // the day really changed; otherwise the check of the mail could pass without telling the two
    // dates apart.
    QTest::keyClick(picker, Qt::Key_Down);
    const QDate saved = Rules::localDayOf(lastShare.expires);
    ASSERT_NE(sheet->endDate(), saved);
    QTest::mouseClick(child<QToolButton>(sheet, "linkEmailButton"), Qt::LeftButton);
    ASSERT_FALSE(services.automation().requests().empty());
    EXPECT_TRUE(services.automation().requests().back().mail.body.endsWith(
        QLocale().toString(saved, QLocale::LongFormat)))
        << services.automation().requests().back().mail.body.toStdString();
    sheet->onCancel();
}

// An edit sends what the user changed and nothing else: a tick set and cleared again leaves the stored
// expiry alone, also none at all or one at another hour than the end of a day; a day picked is sent.
TEST_F(ShareSheetTest, AnEditKeepsTheExpiryTheUserLeftAlone)
{
    ::VelLox::Test::startAwayFromMidnight();
    const auto share = created(base + "doc.txt");
    // Only the date is taken from this value. The hour in the second case is fixed at 14:30, so it
    // cannot be the end of a day by accident.
    const auto afternoon = Rules::utcNowPlusDays(5).date();
    // shown is the text expected for a link without expiry. It is null where there is a real date,
    // and the field is then compared with the sheet's end date.
    const struct
    {
        const char* what;
        boost::posix_time::ptime expires;
        const char* shown;
    } cases[] = {
        {"never", boost::posix_time::ptime(boost::posix_time::not_a_date_time), "Never"},
        {"at half past two", boost::posix_time::ptime(afternoon, boost::posix_time::hours(14) +
                                                                     boost::posix_time::minutes(30)),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto stored = share;
        stored.expires = c.expires;
        auto* sheet = edit(stored);
        auto* field = child<QDateEdit>(sheet, "expiryDatePicker");
        if (c.shown) {
            EXPECT_EQ(child<QLabel>(sheet, "expiryInfoDetail")->text(), c.shown);
            // The date field shows no day for a link that has none.
            EXPECT_EQ(field->text(), c.shown);
        } else {
            EXPECT_EQ(field->date(), sheet->endDate());
        }
        EXPECT_EQ(child<QLabel>(sheet, "statusLabel")->text(), "Current");
        auto* tick = child<QCheckBox>(sheet, "canUpdateTick");
        // Two clicks bring the tick back to where it was. The form now equals the record again,
        // but the sheet has been touched and can be saved.
        clickBox(tick);
        clickBox(tick);
        alerts().answer(press(0));
        QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
        EXPECT_EQ(*ended, CreateShareDialogController::Updated);
        // The whole text is compared, time included: 14:30:00 must not become the end of the day.
        // For the link without expiry, Boost writes not-a-date-time, and that is what must be
        // sent.
        EXPECT_EQ(sentAttribute("expires"), boost::posix_time::to_simple_string(c.expires));
        // The e-mail gives no day for a link that has none.
        sheet = edit(lastShare);
        QTest::mouseClick(child<QToolButton>(sheet, "linkEmailButton"), Qt::LeftButton);
        ASSERT_FALSE(services.automation().requests().empty());
        // is_special() is true for the missing date, so the sentence about validity is expected
        // only in the 14:30 case.
        EXPECT_EQ(services.automation().requests().back().mail.body.contains("valid until"),
                  !c.expires.is_special());
        // A day the user picks is what the next save sends.
        const QDate day = QDate::currentDate().addDays(3);
        sheet->pickDate(day);
        EXPECT_EQ(child<QLabel>(sheet, "expiryInfoDetail")->text(),
                  "Midnight on " + QLocale().toString(day, QLocale::LongFormat));
        EXPECT_EQ(child<QDateEdit>(sheet, "expiryDatePicker")->date(), day);
        EXPECT_NE(child<QDateEdit>(sheet, "expiryDatePicker")->text(), "Never");
        alerts().answer(press(0));
        QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
        // A picked day has no hour of its own, so it is sent as the last second of that day in
        // local time, converted to UTC.
        EXPECT_EQ(sentAttribute("expires"), boost::posix_time::to_simple_string(Rules::endOfDayUtc(day)));
    }
}

// A refused Update leaves the sheet on the record the server keeps: the password, title and day typed for
// it are sent again only while the form still shows them, and the e-mail quotes the saved record.
TEST_F(ShareSheetTest, AFailedUpdateGoesBackToTheRecord)
{
    ::VelLox::Test::startAwayFromMidnight();
    auto stored = created(base + "doc.txt");
    // The record needs a stored password, since the test is about keeping it through a refused
    // change.
    stored.setRawPassword("Secret123");
    const struct
    {
        const char* what;
        bool tickOffAndOn; // else a new password is typed, refused, and cleared from the field
    } cases[] = {{"the field cleared", false}, {"the tick off and on", true}};
    // Both rounds start from the same stored record, though the first has already saved a new
    // title to the server. The sheet works from the record it is given, so the expectations are
    // the same each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* sheet = edit(stored);
        auto* tick = child<QCheckBox>(sheet, "passwordEnableTick");
        auto* field = child<QLineEdit>(sheet, "passwordTextField");
        auto* name = child<QLineEdit>(sheet, "shareNameTextField");
        // Typed at the end of the existing title, which gives "doc.txt draft". The title and the
        // day stay in the form after the refusal, while the password change is undone.
        QTest::keyClicks(name, " draft");
        sheet->pickDate(QDate::currentDate().addDays(2));
        if (c.tickOffAndOn)
            clickBox(tick);
        else
            QTest::keyClicks(field, "Other1234");
        addRefusal("SETSHARE", 500, "Refused");
        alerts().answer(press(0));
        const auto asked = askedTitles().size();
        QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return askedTitles().size() > asked; }));
        EXPECT_EQ(askedTitles().back(), "Error updating share");
        EXPECT_FALSE(ended.has_value());

        // Sent while the form still shows the draft title and another day. Both the subject and
        // the date must come from the record the server kept.
        QTest::mouseClick(child<QToolButton>(sheet, "linkEmailButton"), Qt::LeftButton);
        ASSERT_FALSE(services.automation().requests().empty());
        const auto& mail = services.automation().requests().back().mail;
        EXPECT_EQ(mail.subject, QString("Vellox Share: doc.txt"));
        EXPECT_TRUE(mail.body.endsWith(QLocale().toString(Rules::localDayOf(stored.expires), QLocale::LongFormat)))
            << mail.body.toStdString();

        if (c.tickOffAndOn) {
            clickBox(tick);
        } else {
            // Nine presses for the nine characters of Other1234. In the other case the second
            // click on the tick undoes the change.
            for (int i = 0; i < 9; ++i)
                QTest::keyClick(field, Qt::Key_Backspace);
        }
        ASSERT_TRUE(tick->isChecked());
        EXPECT_EQ(child<QLabel>(sheet, "passwordInfoLabel")->text(), "Password unchanged");
        ASSERT_TRUE(child<QPushButton>(sheet, "createButton")->isEnabled());
        alerts().answer(press(0));
        QTest::mouseClick(child<QPushButton>(sheet, "createButton"), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([this] { return ended.has_value(); }));
        EXPECT_EQ(*ended, CreateShareDialogController::Updated);
        EXPECT_EQ(sentAttribute("has-password"), "1");
        // The stored form has to go out exactly as it was. Had the refused password stayed in the
        // record, this comparison would fail even though the label says "unchanged".
        EXPECT_EQ(sentAttribute("password"), stored.password) << "the password shown as unchanged changed";
        // The title was not undone in the form, so the second attempt sends it again.
        EXPECT_EQ(sentAttribute("title"), "doc.txt draft");
    }
}

TEST(ShareSheetRulesTest, PasswordRules)
{
    // An empty pattern accepts any password, even a short one. Otherwise one match anywhere is
    // enough: axxb passes x{2} because it contains xx, and axb does not. A pattern that is meant
    // for the whole password has to bring its own anchors, like the third one.
    const struct
    {
        const char* pattern;
        const char* password;
        bool good;
    } cases[] = {
        {"", "short", true},
        {"[0-9]", "abc1def", true}, // any match counts: the pattern is not anchored
        {"^[0-9]+$", "abc1def", false},
        {"x{2}", "axxb", true},
        {"x{2}", "axb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rules::isGoodPassword(c.pattern, c.password), c.good) << c.pattern << " " << c.password;
    // Seven characters are too short; from eight on the mix decides. abcDefg1 has small and
    // capital letters and a digit and is strong, while ABCDEFG1 lacks small letters and is medium.
    // The last has eight characters in 11 UTF-8 bytes, with an accented pair and an Arabic digit,
    // so length and classes go by Unicode characters.
    const struct
    {
        const char* password;
        const char* strength;
    } strengths[] = {{"abcdefg", "Weak (Too short)"},
                     {"abcdefgh", "Medium"},
                     {"abcDefg1", "Strong"},
                     {"ABCDEFG1", "Medium"},
                     {"\u00e9\u00c9bcdef\u0663", "Strong"}};
    for (const auto& s : strengths)
        EXPECT_EQ(Rules::passwordStrength(QString::fromUtf8(s.password)), s.strength) << s.password;
}

// A pattern that cannot be compiled must not lock users out, so the password is accepted. The
// problem is reported to the system log without the password, and nothing is written to stderr.
TEST(ShareSheetRulesTest, BadPatternAcceptsThePasswordQuietly)
{
    VelLox::Test::LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Rules::isGoodPassword("([a-z", "the secret"));
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find("the secret"), std::string::npos);
    EXPECT_TRUE(written.empty()) << written;
    bool warned = false;
    // A line counts only if it has the expected level and wording and does not contain the
    // password, so a warning that quotes it leaves warned false.
    for (const auto& line : log.systemLog())
        warned = warned || (line.level == 7 && line.text.find("does not compile") != std::string::npos &&
                            line.text.find("the secret") == std::string::npos);
    EXPECT_TRUE(warned);
}

TEST(ShareSheetRulesTest, ExpiryIsTheEndOfTheLocalDayInUtc)
{
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing. The isNull() test at the end relies on this to restore the right state.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps its own copy of the zone, so it has to be told to read TZ again after
    // each change.
    tzset();
    // Berlin is one hour ahead of UTC in winter, so 23:59:59 becomes 22:59:59, and two hours ahead
    // in summer, giving 21:59:59. On both days of the change the clock moves in the early morning,
    // so the end of the day already has the new offset.
    const struct
    {
        QDate day;
        const char* utc;
    } cases[] = {
        {QDate(2026, 1, 15), "2026-Jan-15 22:59:59"},
        {QDate(2026, 3, 29), "2026-Mar-29 21:59:59"},  // summer time begins that night
        {QDate(2026, 10, 25), "2026-Oct-25 22:59:59"}, // and ends
        {QDate(2026, 7, 1), "2026-Jul-01 21:59:59"},
    };
    for (const auto& c : cases) {
        const auto utc = Rules::endOfDayUtc(c.day);
        EXPECT_EQ(boost::posix_time::to_simple_string(utc), c.utc);
        // The way back must give the same local day, as the sheet stores the UTC time and shows
        // the day.
        EXPECT_EQ(Rules::localDayOf(utc), c.day);
    }
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    // Without this call the tests that run later in the same process would go on in Berlin time.
    tzset();
}

// The title holds %2 on purpose. If the body were built with chained arg() calls, the link would
// be put into the title as well. The ampersand is replaced in subject and body alike, and the
// angle brackets are kept.
TEST(ShareSheetRulesTest, MailTexts)
{
    EXPECT_EQ(Rules::mailSubject("R&D <plans>"), QString("Vellox Share: R\uFF06D <plans>"));
    EXPECT_EQ(Rules::mailBody("%2 & co", "https://h/s/x", QDate(2026, 5, 4)),
              QString("%2 \uFF06 co has been shared with you from VelLox and can be accessed by clicking on "
                      "https://h/s/x\n\nIt will be valid until midnight on ") +
                  QLocale().toString(QDate(2026, 5, 4), QLocale::LongFormat));
}

} // namespace VelLox::Gui::Test
