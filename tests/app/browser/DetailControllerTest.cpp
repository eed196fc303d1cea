/*
 * Runs the detail pane against an emulated WebDAV server and checks its folder card, tabs, preview
 * and document buttons. Objects are read from the server first and then handed to the pane; fake
 * tabs, recording commands and a recording preview log what the pane asks of them. Requests and
 * their completions arrive later through the event loop, so the tests let the session settle, and
 * wait for a condition where the pane reacts after that. Commands, tab factory and preferences are
 * static state, set before the pane is built and cleared after it is gone. A second fixture
 * repeats the preview part with the real view.
 */
#include "app/browser/DetailController.h"

#include "FakeDetailTab.h"
#include "GuiSession.h"
#include "RecordingCommand.h"
#include "app/browser/ViewPaneController.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtPreview.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingPreview.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

// A PDF of one page with a heading, made with Qt's own writer.
std::string pdfBytes()
{
    // Removes itself and the file on return. That is early enough, as the bytes have been copied
    // into the string by then.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("page.pdf"));
    {
        // The inner block matters: the painter and then the writer are destroyed at its end, which
        // completes the PDF. Read any sooner, the file would be cut short.
        QPdfWriter writer(file);
        writer.setTitle(QStringLiteral("Quarterly report"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter,
                         QStringLiteral("Quarterly report"));
        font.setPointSize(12);
        painter.setFont(font);
        painter.drawText(QRect(0, writer.height() / 4, writer.width(), writer.height() / 2),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("Sales rose in every region.\nThe preview shows this page."));
    }
    QFile read(file);
    read.open(QIODevice::ReadOnly);
    return read.readAll().toStdString();
}

// Gives each test a server folder with two documents and a sub-folder, and a visible pane signed
// in through the session.
class DetailControllerTest : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults());
        // The quota notice is a static preference, so one left on by an earlier test would put the
        // notice in place of the previews.
        PreferenceController::setShowQuotaExceeded(false);
        upload(base + "a.txt", "first text");
        upload(base + "b.txt", "second text");
        mkcol(base + "Sub/");
        // Has to come before the pane is created, as do the commands below; the tab test finds
        // both tabs in a pane that has been given nothing yet.
        App::Test::installFakeDetailTabs(tabLog);
        ViewPaneController::setCommands(ViewPaneController::Commands{
            [this](GuiActionController* controller) {
                // checkoutRuns is looked up when a command is made, so a test can turn it off
                // halfway and make the next checkout decline.
                return std::make_shared<App::Test::RecordingCommand>("checkout", controller, ran,
                                                                     checkoutRuns);
            },
            [this](GuiActionController* controller) {
                return std::make_shared<App::Test::RecordingCommand>("get", controller, ran, true);
            },
            [this](GuiActionController*, const QList<GuiDavObjectPtr>& objects) {
                ran << "openDocument " + objects.first()->baseName();
            },
        });
        // The client is given to the owner before the pane is built on it.
        owner.client = gui.get();
        pane = std::make_unique<DetailController>(&owner);
        pane->view()->resize(720, 260);
        pane->view()->show();
    }
    void TearDown() override
    {
        // The pane goes first, and settling then lets outstanding requests finish without it. The
        // commands and the tab factory refer to this fixture, so they are cleared before it is
        // destroyed.
        pane.reset();
        settle();
        ViewPaneController::setCommands({});
        DetailController::setTabFactory({});
        PreferenceController::setShowQuotaExceeded(false);
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    // Fetches the full properties of an object. Calling it again refreshes the object the pane
    // already shows, which is how the checkout tests bring in a new lock.
    GuiDavObjectPtr read(const std::string& path)
    {
        auto found = object(path);
        gui->forceFullUpdate(found);
        // An EXPECT and not an ASSERT, which could not be used in a function that returns a value.
        EXPECT_TRUE(settle());
        return found;
    }
    VelLox::Test::RecordingPreviewView* recordingView() const
    {
        // Null when the real preview is in use, so only tests on this fixture itself may follow
        // the pointer.
        return dynamic_cast<VelLox::Test::RecordingPreviewView*>(pane->previewView());
    }
    // Counts the downloads of one address that reached the server, which shows whether the pane
    // made a request and not merely whether it looks right.
    static int gets(const std::string& target)
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            if (request.method == "GET" && request.target == target)
                ++count;
        return count;
    }
    QString cardText() const { return pane->folderInformationView()->text(); }

    QStringList ran;
    QStringList tabLog;
    bool checkoutRuns = true;
    Gui::Test::RecordingController owner;
    std::unique_ptr<DetailController> pane;
};

// Takes one folder from a bare count to a known size, then a folder that has never been listed.
// The card may show only what listings have told.
TEST_F(DetailControllerTest, FolderCardCountsSubFoldersAndDocuments)
{
    for (const char* name : {"F1/", "F2/", "F3/"})
        mkcol(base + "Sub/" + name);
    for (const char* name : {"d1.txt", "d2.txt", "d3.txt", "d4.txt"})
        upload(base + "Sub/" + name, "x");
    auto sub = folder(base + "Sub/");
    // Lists this one level: three sub-folders and four documents make the seven items.
    gui->forceChildUpdate(sub);
    ASSERT_TRUE(settle());

    pane->setDavObject(sub, gui.get());
    EXPECT_TRUE(pane->folderInfoView()->isVisible());
    EXPECT_FALSE(pane->previewView()->isVisible());
    EXPECT_TRUE(pane->buttons().isEmpty()) << "a folder has no toolbar buttons";
    EXPECT_TRUE(cardText().contains("Sub")) << cardText().toStdString();
    // The sub-folders were never listed: the count is known, the size below them is not.
    EXPECT_TRUE(cardText().contains(">7 items<br>Last modified ")) << cardText().toStdString();
    EXPECT_EQ(pane->folderInformationView()->width(), 252);
    VelLox::Test::grabToPng(pane->view(), "detail-folder-card");

    // A new child on the server changes the count once the change reaches the pane.
    upload(base + "Sub/d5.txt", "x");
    gui->forceChildUpdate(sub);
    ASSERT_TRUE(settle());
    // The change is reported to the pane by hand; the refreshed listing alone is not relied on to
    // redraw the card.
    pane->onDavObjectChanged(sub);
    EXPECT_TRUE(cardText().contains(">8 items<br>")) << cardText().toStdString();

    // Once every folder below is listed the size is the sum of what the listings told.
    for (const char* name : {"F1/", "F2/", "F3/"})
        gui->forceChildUpdate(folder(base + "Sub/" + name));
    ASSERT_TRUE(settle());
    pane->onDavObjectChanged(sub);
    // Five documents of one byte each give 5 Bytes, and with the three sub-folders 8 items. The
    // size appears only now that nothing below is unlisted.
    EXPECT_TRUE(cardText().contains(">5 Bytes, 8 items<br>")) << cardText().toStdString();

    // A folder whose children were never read shows no made-up size or count; one child is one item.
    mkcol(base + "Unread/");
    mkcol(base + "Unread/Inner/");
    // Listing the parent makes the new folder known without reading its children, the state the
    // next checks need.
    gui->forceChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    const auto unread = folder(base + "Unread/");
    ASSERT_TRUE(unread);
    ASSERT_FALSE(unread->davFolder()->hasReadChildList());
    pane->setDavObject(unread, gui.get());
    EXPECT_FALSE(cardText().contains("item")) << cardText().toStdString();
    EXPECT_FALSE(cardText().contains("Bytes")) << cardText().toStdString();
    EXPECT_TRUE(cardText().contains(">Last modified ")) << cardText().toStdString();
    gui->forceChildUpdate(unread);
    ASSERT_TRUE(settle());
    pane->onDavObjectChanged(unread);
    // The bracket directly before the count shows that no size is given: Inner has still not been
    // listed.
    EXPECT_TRUE(cardText().contains(">1 item<br>")) << cardText().toStdString();
}

// Titles and details arrive as plain text and end up in HTML, so markup characters have to be
// escaped and carriage returns turned into line breaks.
TEST_F(DetailControllerTest, ServerNamesOnTheCardAreShownAsTyped)
{
    const struct
    {
        const char* title;
        const char* info;
        const char* shownTitle;
        const char* shownInfo;
    } cases[] = {
        {"R&D <b>x</b>\r", "first\rsecond", "R&amp;D &lt;b&gt;x&lt;/b&gt;</p>", "first<br>second</p>"},
        // Markers in a folder's name are text, not places for the card's sizes.
        {"Plan %1\r", "1 KB, %2 items", ">Plan %1</p>", ">1 KB, %2 items</p>"},
    };
    for (const auto& c : cases) {
        // The carriage return closing a title vanishes, while the one between "first" and "second"
        // becomes a break.
        pane->updateInformation(QString::fromUtf8(c.title), QString::fromUtf8(c.info));
        EXPECT_TRUE(cardText().contains(c.shownTitle)) << cardText().toStdString();
        EXPECT_TRUE(cardText().contains(c.shownInfo)) << cardText().toStdString();
        // A leftover marker would mean that the card's template was not filled completely.
        EXPECT_FALSE(cardText().contains("%5")) << cardText().toStdString();
    }
}

// A hidden pane keeps the object but loads no tab and no preview; the work is done when it is
// shown.
TEST_F(DetailControllerTest, HandingOverWhileHiddenOnlyStoresTheObject)
{
    const auto a = read(base + "a.txt");
    pane->setHidden(true);
    pane->setDavObject(a, gui.get());
    EXPECT_EQ(pane->parentDavObject(), a);
    EXPECT_EQ(pane->viewedDavObject(), nullptr);
    EXPECT_TRUE(tabLog.isEmpty());
    // Clearing and handing over again while hidden must leave just the last object to be shown.
    pane->setDavObject(nullptr, gui.get());
    pane->setDavObject(a, gui.get());

    pane->setHidden(false);
    EXPECT_EQ(pane->viewedDavObject(), a);
    // The tabs are loaded in order, Details and then Notes, so the last entry proves that both had
    // their turn.
    EXPECT_EQ(tabLog.last(), "Notes a.txt");
    EXPECT_TRUE(pane->wantFocus());
    EXPECT_TRUE(pane->editButton()->isDefault()) << "the default action code asks, editing first";

    // Hiding empties the preview.
    ASSERT_NE(pane->previewView()->previewItem(), nullptr);
    pane->setHidden(true);
    EXPECT_EQ(pane->previewView()->previewItem(), nullptr);
}

// Covers the tabs with and without an object. Before one is handed over only Details can be
// chosen.
TEST_F(DetailControllerTest, TabsShowTheViewedObjectAndOnlyEnabledTabsCanBeChosen)
{
    const auto a = read(base + "a.txt");
    ASSERT_EQ(pane->tabBar()->count(), 2);
    EXPECT_EQ(pane->tabBar()->tabText(0), "Details");
    EXPECT_TRUE(pane->tabBar()->isTabEnabled(0));
    EXPECT_FALSE(pane->tabBar()->isTabEnabled(1));
    EXPECT_EQ(pane->tabBar()->currentIndex(), 0);

    pane->setDavObject(a, gui.get());
    EXPECT_EQ(tabLog, QStringList({"Details a.txt", "Notes a.txt"}));
    // b.txt has just been read but is not the object on view, so the log must stay at its two
    // entries; the same call for a.txt adds one for each tab.
    pane->onDavObjectChanged(read(base + "b.txt"));
    EXPECT_EQ(tabLog.size(), 2) << "a change of another object reloads nothing";
    pane->onDavObjectChanged(a);
    EXPECT_EQ(tabLog.size(), 4);
    EXPECT_EQ(pane->tabView()->currentWidget()->objectName(), "fakeTab Details");
    EXPECT_EQ(pane->tabs().front()->delegate(), pane.get());
}

// Counts both the items given to the preview and the requests at the server, as a repeated item
// and a repeated download are separate mistakes.
TEST_F(DetailControllerTest, AnUnchangedVersionStartsNoSecondDownload)
{
    const auto a = read(base + "a.txt");
    const auto b = read(base + "b.txt");
    const std::string target = served("a.txt");
    // Half a second of delay keeps the download open long enough to see the busy indicator and the
    // waiting state.
    s_emulator->addFault(fault("stall", "GET", target, 200, 0.5));
    pane->setDavObject(a, gui.get());
    EXPECT_TRUE(pane->previewBusyIndicator()->isVisible());
    EXPECT_EQ(recordingView()->shownKind(), "waiting");
    ASSERT_TRUE(settle());
    // The indicator is cleared by a completion that may run after the network has settled, so it
    // is waited for separately.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !pane->previewBusyIndicator()->isVisible(); }));
    EXPECT_EQ(gets(target), 1);
    EXPECT_GE(recordingView()->refreshes, 1) << "a finished download refreshes the preview";
    EXPECT_EQ(recordingView()->shownKind(), "file");
    const int itemsSet = recordingView()->itemsSet;

    // Handed over again: the same item, no request.
    pane->setDavObject(a, gui.get());
    ASSERT_TRUE(settle());
    EXPECT_EQ(recordingView()->itemsSet, itemsSet);
    EXPECT_EQ(gets(target), 1);

    // Another object gets its own item and download.
    pane->setDavObject(b, gui.get());
    ASSERT_TRUE(settle());
    EXPECT_EQ(recordingView()->itemsSet, itemsSet + 1);
    EXPECT_EQ(gets(served("b.txt")), 1);
}

// The first refused download asks the user and sets a preference; from then on the pane shows the
// notice on its card without asking again.
TEST_F(DetailControllerTest, DownloadQuotaExceededAlertsOnceThenShowsTheCard)
{
    const auto a = read(base + "a.txt");
    const auto b = read(base + "b.txt");
    auto quota = fault("status", "GET", base + "*", 403);
    // The status alone does not mark a used-up quota; the pane also has this message to go by.
    quota.message = "Download Quota Exceeded";
    quota.times = 0;
    s_emulator->addFault(quota);
    // The answer is queued beforehand, since the alert comes up while the events are being
    // processed.
    services.alerts().answer({0, false, {}});
    pane->setDavObject(a, gui.get());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return PreferenceController::showQuotaExceeded(); }));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& asked = services.alerts().requests().front();
    EXPECT_EQ(asked.title, "Download Quota Exceeded");
    EXPECT_TRUE(asked.message.startsWith("You have exceeded the limit set on your account"));
    EXPECT_TRUE(asked.message.endsWith("\n\nContact the Administrator if you need this limit raising."));
    EXPECT_FALSE(pane->previewBusyIndicator()->isVisible());

    // Further documents show the notice and ask nothing.
    pane->setDavObject(b, gui.get());
    ASSERT_TRUE(settle());
    // Gives a second alert, if one had been posted, the chance to appear before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_TRUE(pane->folderInfoView()->isVisible());
    EXPECT_TRUE(cardText().contains("Download Quota Exceeded")) << cardText().toStdString();
    EXPECT_TRUE(cardText().contains("b.txt"));
    EXPECT_EQ(pane->buttons().size(), 2) << "the notice keeps the document's buttons";
    VelLox::Test::grabToPng(pane->view(), "detail-quota-card");
}

// An ordinary server error also raises an alert, but it must not switch on the quota notice, which
// would stop later previews.
TEST_F(DetailControllerTest, AFailedPreviewDownloadShowsTheErrorWithTheTaskAsTitle)
{
    const auto a = read(base + "a.txt");
    addFault("status", "GET", served("a.txt"), 500);
    services.alerts().answer({0, false, {}});
    pane->setDavObject(a, gui.get());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.alerts().requests().empty(); }));
    EXPECT_FALSE(services.alerts().requests().front().title.isEmpty());
    EXPECT_FALSE(PreferenceController::showQuotaExceeded());
    EXPECT_FALSE(pane->previewBusyIndicator()->isVisible());
}

// The delay is longer than the pane lives, so the answer is certain to arrive when its receiver
// has gone.
TEST_F(DetailControllerTest, APaneDeletedDuringAStalledDownloadHearsNothing)
{
    const auto a = read(base + "a.txt");
    s_emulator->addFault(fault("stall", "GET", served("a.txt"), 200, 1.0));
    pane->setDavObject(a, gui.get());
    EXPECT_TRUE(pane->previewBusyIndicator()->isVisible());
    pane.reset();
    ASSERT_TRUE(settle());
    // The completion is posted after the pane went: it must find nothing.
    QCoreApplication::processEvents();
    // A second pass picks up events that were posted while the first was running.
    QCoreApplication::processEvents();
    EXPECT_TRUE(services.alerts().requests().empty());
}

// Takes the edit button through three states of a document: free, checked out to us, and checked
// out to somebody else.
TEST_F(DetailControllerTest, OpenToViewAndOpenToEditRunTheirCommandsOnTheViewedObject)
{
    const auto a = read(base + "a.txt");
    pane->setDavObject(a, gui.get());
    ASSERT_EQ(pane->buttons().size(), 2);
    EXPECT_EQ(pane->buttons().first(), pane->viewButton());
    EXPECT_EQ(pane->viewButton()->text(), "Open to View");
    EXPECT_EQ(pane->editButton()->text(), "Open to Edit");
    EXPECT_FALSE(pane->editButton()->icon().isNull());
    pane->viewButton()->click();
    pane->editButton()->click();
    EXPECT_EQ(ran, QStringList({"get a.txt", "checkout a.txt"}));

    // Checked out to us: the working copy is opened.
    checkoutRuns = false;
    DavClient::ClientCHECKOUT::send(signIn("alice")->getConnection(), url(base + "a.txt"));
    // The lock was placed directly at the server, so the object must be read again before the
    // toolbar can reflect it.
    read(base + "a.txt");
    pane->updateDocumentToolbar();
    EXPECT_FALSE(pane->viewButton()->isEnabled());
    pane->onEditDocument();
    EXPECT_EQ(ran.last(), "openDocument a.txt");

    // Checked out to someone else: the alert, whose "Quick Look" goes to the content pane.
    const auto b = read(base + "b.txt");
    DavClient::ClientCHECKOUT::send(signIn("bob")->getConnection(), url(base + "b.txt"));
    read(base + "b.txt");
    pane->setDavObject(b, gui.get());
    EXPECT_FALSE(pane->editButton()->isEnabled());
    // Answer 1 is the second button, "Quick Look"; 0 would be "Skip".
    services.alerts().answer({1, false, {}});
    // Called directly because the button is disabled, and a click on a disabled button does
    // nothing.
    pane->onEditDocument();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& asked = services.alerts().requests().front();
    EXPECT_EQ(asked.title, "Unable to Check-Out");
    EXPECT_EQ(asked.message, "Either this document is already checked out or you do not have permission to "
                             "edit it");
    EXPECT_EQ(asked.buttons, QStringList({"Skip", "Quick Look"}));
    // Escape and the window's close button skip.
    const auto ending = VelLox::Test::endingAnswers(asked);
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
    EXPECT_TRUE(owner.calls.contains("onQuicklook"));
}

// Tries each preference code on a free document, one checked out to us and one checked out to
// somebody else. The code states a wish, and the buttons that are enabled decide what becomes of
// it.
TEST_F(DetailControllerTest, TheDefaultButtonFollowsTheDoubleClickCode)
{
    DavClient::ClientCHECKOUT::send(signIn("alice")->getConnection(), url(base + "a.txt"));
    DavClient::ClientCHECKOUT::send(signIn("bob")->getConnection(), url(base + "b.txt"));
    upload(base + "c.txt", "third");
    const auto ours = read(base + "a.txt");
    const auto theirs = read(base + "b.txt");
    const auto free = read(base + "c.txt");
    struct Case
    {
        qint64 code;
        const char* free;   // "edit", "view" or "none"
        const char* ours;   // view disabled, edit enabled
        const char* theirs; // edit disabled
    };
    // With code 2 the free document highlights viewing. Ours cannot be viewed, and the choice does
    // not pass to editing, hence "none". In the other direction it does pass: theirs cannot be
    // edited, so code 1 falls back to viewing.
    const Case cases[] = {
        {1, "edit", "edit", "view"},  {2, "view", "none", "view"},  {3, "edit", "edit", "view"},
        {4, "view", "none", "view"},  {10, "edit", "edit", "view"}, {11, "view", "none", "view"},
        {12, "edit", "edit", "view"}, {-1, "edit", "edit", "view"},
    };
    const auto highlighted = [&] {
        if (pane->editButton()->isDefault())
            return std::string("edit");
        return std::string(pane->viewButton()->isDefault() ? "view" : "none");
    };
    for (const auto& c : cases) {
        for (const auto& [object, expected] :
             {std::pair{free, c.free}, std::pair{ours, c.ours}, std::pair{theirs, c.theirs}}) {
            pane->setDavObject(object, gui.get());
            // Asked for anew on each round, so that a wish used up or dropped by the round before
            // cannot affect the result.
            pane->setWantFocus(true);
            // Set after the object is handed over and before the focus is placed, which shows that
            // the code is read at that moment.
            PreferenceController::setActionOnDoubleClick(c.code);
            pane->setKeyboardFocus();
            EXPECT_EQ(highlighted(), expected) << c.code << " " << object->baseName().toStdString();
        }
    }
    // Without wanting the focus nothing is highlighted.
    pane->setWantFocus(false);
    pane->setKeyboardFocus();
    EXPECT_EQ(highlighted(), "none");
}

// The pane over the real preview view, to look at.
class DetailPreviewTest : public DetailControllerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp() builds the pane, so the real preview must be in the services before it
        // runs. The upload comes after it because it needs the running session.
        services.usePreview(&preview);
        DetailControllerTest::SetUp();
        upload(base + "report.pdf", pdfBytes());
    }

    // An ASSERT in here ends only this helper, not the calling test.
    void showReport()
    {
        pane->setDavObject(read(base + "report.pdf"), gui.get());
        ASSERT_TRUE(settle());
        // Reading and showing the PDF goes on after the download, so the kind shown is waited for.
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->previewView()->shownKind() == "pdf"; }));
        EXPECT_FALSE(pane->previewBusyIndicator()->isVisible());
    }

    // Destroyed before the members of the base fixture. TearDown() has already removed the pane by
    // then, so nothing is left showing through it.
    Platform::QtPreview preview;
};

TEST_F(DetailPreviewTest, ADocumentShowsInThePreviewBesideTheTabs)
{
    showReport();
    VelLox::Test::grabToPng(pane->view(), "detail-preview-pdf");
    // The same pane now has to change from the PDF to plain text.
    pane->setDavObject(read(base + "a.txt"), gui.get());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->previewView()->shownKind() == "text"; }));
    VelLox::Test::grabToPng(pane->view(), "detail-preview-text");
}

TEST_F(DetailPreviewTest, RealWindowPdfPreviewInAMainWindow)
{
    // Ends the test early where no real windows are to be had.
    VELLOX_REQUIRE_REAL_WINDOWS();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VelLox"));
    window.setCentralWidget(pane->view());
    window.resize(900, 420);
    window.show();
    // A window not yet exposed has nothing painted, so the report is loaded only after this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    showReport();
    // Leaves the window system a moment to paint the page before the picture is taken.
    QTest::qWait(200);
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "RealWindow-detail-preview-pdf").isEmpty());
}

} // namespace
} // namespace VelLox::App
