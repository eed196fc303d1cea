#include "app/history/GuiAction_history.h"
#include "app/history/FooterStampCommands.h"
#include "app/history/HistoryDialog.h"
#include "app/commands/DownloadCompletedDialog.h"
#include "app/commands/GuiAction_get.h"

#include "../TabOrder.h"
#include "../commands/CommandSession.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/ViewPaneController.h"
#include "davclient/client/ClientCHECKIN.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/widgets/HistoryDialogDoubleButton.h"
#include "guilib/widgets/WindowPlacement.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingPreview.h"
#include "qtsupport/RecordingProcesses.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

class HistoryDialogTest : public Gui::Test::CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        services.userDefaults().setValue(VelLoxKey_Alt1Comparer, 101);
        services.userDefaults().setValue(VelLoxKey_MailAutomation, "Mail");
        upload(base + "plan.txt", "one");
        newVersion("plan.txt", "two");
        newVersion("plan.txt", "three");
        upload(base + "report.pdf", "%PDF-1.4");
        newVersion("report.pdf", "%PDF-1.4 b");
        upload(base + "single.txt", "only");
        gui->requestChildUpdate(folder(base));
        ASSERT_TRUE(settle());
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        holder.close();
        VelLox::Test::waitUntil([&] { return !holder.command() || !holder.command()->isActive(); });
        CommandSession::TearDown();
    }

    void newVersion(const std::string& name, const std::string& content)
    {
        checkout(base + name);
        upload(base + name, content, false);
        DavClient::ClientCHECKIN::send(gui->client()->getConnection(), url(base + name));
    }
    // Opens the window for the document and waits for its versions.
    HistoryDialog* open(const std::string& name, int versions)
    {
        select({base + name});
        gui->forceVersionsUpdate(controller.selection.front());
        settle();
        holder.open(&controller);
        EXPECT_TRUE(holder.command() && holder.command()->isActive());
        HistoryDialog* dialog = holder.command() ? holder.command()->actionController() : nullptr;
        if (!dialog)
            return nullptr;
        EXPECT_TRUE(VelLox::Test::waitUntil([&] {
            settle();
            return dialog->viewPaneController().rows().rowCount() == versions;
        }));
        return dialog;
    }
    // Selects the rows (0 the top, the newest version).
    static void selectRows(HistoryDialog& dialog, const QList<int>& rows)
    {
        auto* pane = dialog.viewPaneController().contentPane();
        pane->selectionModel()->clearSelection();
        for (int row : rows)
            pane->selectionModel()->select(pane->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog.updateButtons();
    }
    // Clicks the row (0 the top, the newest version) in the window's list, as the user does.
    static void clickRow(HistoryDialog& dialog, int row)
    {
        auto* list = dialog.viewPaneController().contentPane();
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static QStringList versionIDs(HistoryDialog& dialog)
    {
        QStringList ids;
        auto& rows = dialog.viewPaneController().rows();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const GuiDavObjectPtr version = rows.davObjectForIndex(rows.index(row, 0));
            ids << (version && version->asVersion() ? version->asVersion()->versionID() : QString());
        }
        return ids;
    }
    static QStringList selectedIDs(HistoryDialog& dialog)
    {
        QStringList ids;
        for (const auto& version : dialog.selectedObjects())
            ids << (version->asVersion() ? version->asVersion()->versionID() : QString());
        return ids;
    }
    // "name:state" of each control: h hidden, e enabled, d disabled; the double buttons by part.
    static QString states(HistoryDialog& dialog)
    {
        const auto state = [](const QWidget* widget) -> QString {
            if (widget->isHidden())
                return "h";
            return widget->isEnabled() ? "e" : "d";
        };
        const auto pair = [&](HistoryDialogDoubleButton* box) {
            return box->isHidden() ? QString("h") : state(box->firstButton()) + state(box->secondButton());
        };
        return QStringList({"promote:" + state(dialog.promoteButton()), "ql:" + state(dialog.quickLookButton()),
                            "compare:" + state(dialog.compareButton()), "print:" + pair(dialog.printSegmented()),
                            "download:" + pair(dialog.downloadSegmented()), "attach:" + pair(dialog.attachSegmented())})
            .join(' ');
    }

    // Set to Latest of plan.txt's first version while every `method` request to `path` fails with
    // `status`; answers the steps that ended well (-1 when the run never ended).
    int promoteOldestAgainst(const std::string& method, const std::string& path, int status)
    {
        VelLox::Test::Emulator::Fault fault;
        fault.method = method;
        fault.path = path;
        fault.status = status;
        fault.times = 0;
        s_emulator->addFault(fault);
        alerts().answer({});
        answerTheCheckinQuestion();
        HistoryDialog* dialog = open("plan.txt", 3);
        if (!dialog)
            return -1;
        int steps = -1;
        dialog->setPromoteFinished([&](int done) { steps = done; });
        selectRows(*dialog, {2});
        s_emulator->clearRequests();
        dialog->onPromote();
        VelLox::Test::waitUntil([&] {
            settle();
            return steps >= 0;
        }, std::chrono::seconds(20));
        return steps;
    }

    // The check-in's tag question, answered with OK once it is up and has read the document; counts the
    // questions. One whose OK never becomes possible is cancelled after 15 s and fails the test, instead of
    // holding the test in its modal loop.
    // `leave`, when given, is how the user gets out of the question instead (the key or the button sent to
    // it).
    void answerTheCheckinQuestion(std::function<void(CheckinDialog&)> leave = {})
    {
        auto* poll = new QTimer(&window);
        poll->setInterval(20);
        auto waited = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [this, waited, leave] {
            // The question is a sheet of whichever window started the check-in.
            CheckinDialog* question = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                question = qobject_cast<CheckinDialog*>(top);
                if (!question)
                    question = top->findChild<CheckinDialog*>(QStringLiteral("CheckinDialog"));
                if (question && question->isVisible())
                    break;
                question = nullptr;
            }
            if (!question)
                return;
            if (question->isWaitingForRefresh() && ++*waited < 750)
                return;
            ++checkinQuestions;
            questionWindows << (question->parentWidget() ? question->parentWidget()->window()
                                                         : question->window());
            const bool ready = !question->isWaitingForRefresh();
            EXPECT_TRUE(ready) << "the tag question never finished reading the document";
            if (leave) {
                leave(*question);
                *waited = 0;
                return;
            }
            question
                ->findChild<QPushButton*>(ready ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
                ->click();
            *waited = 0;
        });
        poll->start();
    }

    HistoryWindowHolder holder;
    int checkinQuestions = 0;
    QList<QWidget*> questionWindows;
};

TEST_F(HistoryDialogTest, ListsEveryVersionInItsOwnWindow)
{
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->window()->windowTitle(), "Versions - plan.txt");
    EXPECT_TRUE(dialog->window()->isVisible());
    const auto version = [&](int row) {
        return dialog->viewPaneController().rows().davObjectForIndex(dialog->viewPaneController().rows().index(row, 0));
    };
    ASSERT_TRUE(version(0) && version(2));
    // Newest first, under the server's name for the version-name tag.
    auto& rows = dialog->viewPaneController().rows();
    QStringList ids;
    QStringList shown;
    for (int row = 0; row < 3; ++row) {
        ids << version(row)->asVersion()->versionID();
        shown << rows.data(rows.index(row, 1)).toString();
    }
    EXPECT_EQ(ids, QStringList({"3", "2", "1"}));
    EXPECT_EQ(shown, QStringList({"3", "2", "1"}));
    EXPECT_EQ(rows.headerData(1, Qt::Horizontal).toString(), "Version");
    selectRows(*dialog, {1});
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog->window(), "history_window").isEmpty());
}

TEST_F(HistoryDialogTest, ButtonsFollowTheSelection)
{
    struct Case
    {
        const char* name;
        std::string document;
        int versions;
        QList<int> rows;
        int footerType;
        bool supportDownload;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"nothing selected",
         "plan.txt",
         3,
         {},
         0,
         true,
         "promote:d ql:d compare:d print:dd download:dd attach:dd"},
        {"one selected",
         "plan.txt",
         3,
         {1},
         0,
         true,
         "promote:e ql:e compare:d print:ed download:ed attach:ed"},
        {"two selected",
         "plan.txt",
         3,
         {0, 2},
         0,
         true,
         "promote:d ql:e compare:e print:ed download:dd attach:dd"},
        {"downloads off",
         "plan.txt",
         3,
         {1},
         0,
         false,
         "promote:e ql:e compare:d print:ed download:h attach:ed"},
        {"footer on a pdf",
         "report.pdf",
         2,
         {0},
         1,
         true,
         "promote:e ql:e compare:d print:ee download:ee attach:ee"},
        {"footer on a pdf, two",
         "report.pdf",
         2,
         {0, 1},
         1,
         true,
         "promote:d ql:e compare:e print:ed download:dd attach:dd"},
        {"footer on a text file",
         "plan.txt",
         3,
         {0},
         1,
         true,
         "promote:e ql:e compare:d print:ed download:ed attach:ed"},
        {"one version",
         "single.txt",
         1,
         {0},
         0,
         true,
         "promote:d ql:e compare:d print:ed download:ed attach:ed"},
    };
    for (const Case& c : cases) {
        services.userDefaults().setValue(VelLoxKey_FooterType, c.footerType);
        services.userDefaults().setValue(VelLoxKey_SupportDownload, c.supportDownload);
        HistoryDialog* dialog = open(c.document, c.versions);
        ASSERT_NE(dialog, nullptr) << c.name;
        selectRows(*dialog, c.rows);
        EXPECT_EQ(states(*dialog), c.expected) << c.name;
    }
}

// Attach is offered exactly when a click mails something: with mail automation off the button is disabled
// and a click sends nothing; with it on, the click attaches the selected version's own copy.
TEST_F(HistoryDialogTest, AttachIsEnabledOnlyWhenItsClickMails)
{
    for (const char* automation : {"", "Mail"}) {
        const bool on = *automation != 0;
        services.userDefaults().setValue(VelLoxKey_MailAutomation, automation);
        HistoryDialog* dialog = open("plan.txt", 3);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        selectRows(*dialog, {1});
        QToolButton* attach = dialog->attachSegmented()->firstButton();
        EXPECT_EQ(attach->isEnabled(), on) << automation;
        const std::size_t before = services.automation().requests().size();
        QTest::mouseClick(attach, Qt::LeftButton);
        if (on) {
            ASSERT_TRUE(
                VelLox::Test::waitUntil([&] { return services.automation().requests().size() > before; }));
            const auto& mail = services.automation().requests().back().mail;
            ASSERT_EQ(mail.attachments.size(), 1);
            // The version's own copy, not the document's working copy.
            const GuiDavObjectPtr version = dialog->viewPaneController().selectedObjects().front();
            EXPECT_EQ(mail.attachments[0], gui->viewPathOfDavObject(version));
            EXPECT_NE(mail.attachments[0], gui->localPathOfDavObject(version));
            EXPECT_TRUE(QFileInfo::exists(mail.attachments[0]));
        } else {
            ASSERT_TRUE(settle());
            EXPECT_EQ(services.automation().requests().size(), before) << automation;
        }
    }
    // Attach Special mails a stamped copy: it follows the same setting.
    services.userDefaults().setValue(VelLoxKey_FooterType, 1);
    for (const char* automation : {"", "Mail"}) {
        services.userDefaults().setValue(VelLoxKey_MailAutomation, automation);
        HistoryDialog* dialog = open("report.pdf", 2);
        ASSERT_NE(dialog, nullptr);
        selectRows(*dialog, {0});
        EXPECT_EQ(dialog->attachSegmented()->secondButton()->isEnabled(), *automation != 0) << automation;
        EXPECT_EQ(GuiAction_createEmailSpecial::createWithController(dialog)->can(), *automation != 0) << automation;
    }
}

// Without a comparer the Compare button keeps its place, so a click aimed at it never lands on Print, and
// pressed it says what is missing: the tool named in the preferences, or any comparer for the file's type.
TEST_F(HistoryDialogTest, NoComparerKeepsCompareInPlaceAndSaysWhatIsMissing)
{
    HistoryDialog* withTool = open("plan.txt", 3);
    ASSERT_NE(withTool, nullptr);
    const QPoint compareAt = withTool->compareButton()->geometry().topLeft();
    const QPoint printAt = withTool->printSegmented()->geometry().topLeft();
    withTool->close();

    struct Case
    {
        qint64 comparer;
        QString message;
    };
    const Case cases[] = {
        {101, "The comparison tool \"/nonexistent/compare-tool\" is not installed. Install it, or choose "
              "another comparison tool in the Preferences."},
        {0, "No comparer is set for .txt files. Choose one in the Preferences."},
    };
    services.userDefaults().setValue(VelLoxKey_ExternalComparerPath, "/nonexistent/compare-tool");
    for (const Case& c : cases) {
        services.userDefaults().setValue(VelLoxKey_Alt1Comparer, c.comparer);
        HistoryDialog* dialog = open("plan.txt", 3);
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->compareIsPossible());
        selectRows(*dialog, {0, 2});
        EXPECT_FALSE(dialog->compareButton()->isHidden());
        EXPECT_EQ(dialog->compareButton()->geometry().topLeft(), compareAt);
        EXPECT_EQ(dialog->printSegmented()->geometry().topLeft(), printAt);
        alerts().answer({});
        const auto asked = alerts().requests().size();
        QTest::mouseClick(dialog->compareButton(), Qt::LeftButton);
        ASSERT_EQ(alerts().requests().size(), asked + 1);
        EXPECT_EQ(alerts().requests().back().message, c.message);
        EXPECT_TRUE(services.processes().calls().empty());
        VelLox::Test::grabToPng(dialog->window(), "versions-without-comparer");
        dialog->close();
    }
}

// A comparer chosen in the Preferences while the window is open is the one Compare uses at the next click.
TEST_F(HistoryDialogTest, CompareFollowsAComparerSetWhileTheWindowIsOpen)
{
    services.userDefaults().setValue(VelLoxKey_Alt1Comparer, 0);
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    selectRows(*dialog, {0, 2});
    alerts().answer({});
    const auto asked = alerts().requests().size();
    QTest::mouseClick(dialog->compareButton(), Qt::LeftButton);
    ASSERT_EQ(alerts().requests().size(), asked + 1);
    EXPECT_EQ(alerts().requests().back().objectName, "noComparerAlert");

    services.userDefaults().setValue(VelLoxKey_Alt1Comparer, 101);
    services.processes().clearCalls();
    QTest::mouseClick(dialog->compareButton(), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        settle();
        return !services.processes().calls().empty();
    }));
    EXPECT_EQ(alerts().requests().size(), asked + 1);
}

TEST_F(HistoryDialogTest, ACheckedOutDocumentCannotBePromoted)
{
    checkout(base + "plan.txt");
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    gui->forceFullUpdate(controller.selection.front());
    settle();
    selectRows(*dialog, {1});
    EXPECT_FALSE(dialog->promoteButton()->isEnabled());
}

// The cache holds the names as they are: a name with a non-ASCII letter, a lone "%" or an encoded "/.." is
// compared from inside the cache, and a click on Compare neither throws nor writes beside it.
TEST_F(HistoryDialogTest, CompareReadsTheCachedVersionsOfAnyName)
{
    // As the server path is written: "Übersicht.txt", "50% off.txt" and "a%2F..%2F..%2Fescape.txt".
    for (const std::string name :
         {"%C3%9Cbersicht.txt", "50%25%20off.txt", "a%252F..%252F..%252Fescape.txt"}) {
        upload(base + name, "first");
        newVersion(name, "second");
        gui->requestChildUpdate(folder(base));
        ASSERT_TRUE(settle());
        services.processes().clearCalls();
        HistoryDialog* dialog = open(name, 2);
        ASSERT_NE(dialog, nullptr) << name;
        selectRows(*dialog, {0, 1});
        ASSERT_TRUE(dialog->compareButton()->isEnabled()) << name;
        const GuiDavObjectPtr newest = dialog->viewPaneController().rows().davObjectForIndex(
            dialog->viewPaneController().rows().index(0, 0));
        // Each version lies in a folder of its own inside the document's folder of the cache.
        const QString cacheFolder =
            QFileInfo(QFileInfo(gui->cachePathOfDavObject(newest)).absolutePath()).absolutePath();
        QTest::mouseClick(dialog->compareButton(), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] {
                settle();
                return !services.processes().calls().empty();
            },
            std::chrono::seconds(20)))
            << name;
        const QStringList compared = services.processes().calls().front().request.arguments;
        ASSERT_EQ(compared.size(), 2) << name;
        QStringList contents;
        for (const QString& file : compared) {
            EXPECT_EQ(QFileInfo(QFileInfo(file).absolutePath()).absolutePath(), cacheFolder)
                << name << " " << file.toStdString();
            contents << QString::fromStdString(VelLox::Test::readFile(file.toStdString()));
        }
        EXPECT_EQ(contents, QStringList({"first", "second"})) << name;
    }
}

TEST_F(HistoryDialogTest, OpeningAgainClosesThePreviousWindow)
{
    HistoryDialog* first = open("plan.txt", 3);
    ASSERT_NE(first, nullptr);
    QPointer<QDialog> firstWindow = first->window();
    HistoryDialog* second = open("report.pdf", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !firstWindow || !firstWindow->isVisible(); }));
    EXPECT_TRUE(second->window()->isVisible());
    EXPECT_EQ(second->window()->windowTitle(), "Versions - report.pdf");
}

// Escape rejects the window without a close event; the window must end all the same, or the main window
// goes on taking the hidden window for the one its commands act on.
TEST_F(HistoryDialogTest, EscapeEndsTheWindow)
{
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    bool ended = false;
    holder.open(&controller, [&](bool) { ended = true; });
    ASSERT_TRUE(holder.command() && holder.command()->isActive());
    QDialog* shown = holder.command()->actionController()->window();
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return ended && !holder.command()->isActive(); }));
    EXPECT_EQ(holder.focusedController(), nullptr);
}

// The menu bar and the toolbar live in the main window: using them makes it the active window, and their
// commands must still act on the versions shown in the open history window. A window opened from the menu
// revalidates the toolbar when it ends.
TEST_F(HistoryDialogTest, CommandsReachTheOpenWindowWhileAnotherWindowIsActive)
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    int revalidations = 0;
    Gui::CommandRegistry registry(services.services());
    holder.registerWith(
        registry, [&]() -> GuiActionController* { return &controller; }, [&] { ++revalidations; });
    select({base + "plan.txt"});
    gui->forceVersionsUpdate(controller.selection.front());
    settle();
    ASSERT_TRUE(registry.perform(GuiAction_history::Identifier, &controller));
    ASSERT_TRUE(holder.command() && holder.command()->isActive());
    HistoryDialog* shown = holder.command()->actionController();
    QApplication::setActiveWindow(&mainWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    EXPECT_EQ(holder.focusedController(), shown);
    QTest::keyClick(shown->window(), Qt::Key_Escape);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return revalidations == 1; }));
    EXPECT_EQ(holder.focusedController(), nullptr);
}

// A window narrower than its buttons (a small screen, a large scale) puts Done and Help on a second line:
// squeezed into one, Done lay over the attach buttons. Wide again, they come back.
TEST_F(HistoryDialogTest, DoneNeverLiesOverTheButtonsInANarrowWindow)
{
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    QDialog* shown = dialog->window();
    auto* bar = shown->findChild<QWidget*>(QStringLiteral("historyButtonBar"));
    ASSERT_TRUE(bar);
    const auto inBar = [bar](const QWidget* widget) {
        return QRect(widget->mapTo(bar, QPoint()), widget->size());
    };
    const QWidget* attach = dialog->attachSegmented();
    const QWidget* done = dialog->doneButton();
    // As a window manager does for a window larger than its screen.
    shown->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    shown->setMinimumSize(0, 0);
    shown->resize(560, shown->height());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return bar->width() <= 560; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(inBar(done).intersects(inBar(attach)))
        << "Done at " << inBar(done).x() << "," << inBar(done).y() << ", attach at " << inBar(attach).x();
    EXPECT_GT(inBar(done).top(), inBar(attach).bottom());
    EXPECT_FALSE(inBar(dialog->downloadSegmented()).intersects(inBar(attach)));
    EXPECT_LE(inBar(attach).right(), bar->width());
    VelLox::Test::grabToPng(shown, "history-narrow");
    shown->resize(1000, shown->height());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return bar->width() > 900; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_LT(inBar(done).top(), inBar(attach).bottom());
    EXPECT_GT(inBar(done).left(), inBar(attach).right());
}

// From the keyboard: Tab goes from the version list (not round inside it) through every enabled button in
// reading order; Return, with the focus on a button, presses Done, the default. Help opens the window's
// page of the book.
TEST_F(HistoryDialogTest, TabReachesEveryButtonReturnIsDoneAndHelpOpensItsPage)
{
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    selectRows(*dialog, {0, 1});
    QDialog* shown = dialog->window();
    QApplication::setActiveWindow(shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));

    const QList<QWidget*> chain = VelLox::App::Test::tabChain(shown);
    const QStringList names = VelLox::App::Test::namesOf(chain);
    const std::string seen = names.join(", ").toStdString();
    EXPECT_EQ(VelLox::App::Test::tabOrderFaults(shown, chain), QStringList()) << seen;
    QList<QWidget*> wanted = {dialog->viewPaneController().contentPane()};
    for (QWidget* button : std::initializer_list<QWidget*>{
             dialog->quickLookButton(), dialog->printSegmented()->firstButton(), dialog->doneButton(),
             shown->findChild<QToolButton*>(QStringLiteral("helpButton"))})
        wanted << button;
    for (QWidget* control : wanted) {
        ASSERT_TRUE(control);
        EXPECT_EQ(chain.count(control), 1) << VelLox::App::Test::nameOf(control).toStdString() << " in " << seen;
    }
    QWidget* list = dialog->viewPaneController().contentPane();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == list)
        << "Tab stayed in the version list";

    shown->findChild<QToolButton*>(QStringLiteral("helpButton"))->click();
    EXPECT_EQ(services.help().calls, QStringList{"pgs/panelVersionHistory.html"});
    EXPECT_TRUE(VelLox::Test::inHelpBook(services.help().calls.value(0)));
    EXPECT_TRUE(shown->isVisible());

    // In the list Return opens the version, as in every document list; on the buttons it presses Done.
    dialog->quickLookButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->quickLookButton(), Qt::Key_Return);
    EXPECT_FALSE(shown->isVisible()) << "Return did not press Done";
}

// Without a kept frame the window opens at its own size, never smaller than its minimum, and whole on the
// screen: centred over a small main window at the top of the screen, its title bar lay above the screen's
// edge, out of reach. Moved and resized, then closed, it opens again where and as large as it was left.
TEST_F(HistoryDialogTest, TheWindowOpensWholeOnTheScreenAndAgainWhereItWasLeft)
{
    services.userDefaults().remove(HistoryDialog::frameKey());
    const QRect area = Gui::WindowPlacement::availableArea(&window);
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    QDialog* shown = dialog->window();
    EXPECT_EQ(shown->size(), QSize(690, 600));
    EXPECT_EQ(shown->minimumSize(), QSize(650, 600));
    EXPECT_TRUE(area.contains(shown->geometry()))
        << shown->x() << "," << shown->y() << " " << shown->width() << "x" << shown->height();
    shown->resize(300, 200);
    EXPECT_EQ(shown->size(), QSize(650, 600)) << "smaller than the minimum";

    const QRect left(area.topLeft() + QPoint(16, 24), QSize(700, 610));
    shown->setGeometry(left);
    ASSERT_EQ(shown->geometry(), left);
    // As the window's close button does.
    ASSERT_TRUE(shown->close());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !holder.command()->isActive(); }));
    HistoryDialog* again = open("plan.txt", 3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->window()->geometry(), left);
}

// The list follows the server while the window is open: a version checked in meanwhile joins it on top,
// the rows shown stay and so does the user's selection; the buttons stay usable.
TEST_F(HistoryDialogTest, AVersionCheckedInWhileTheWindowIsOpenJoinsTheList)
{
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    clickRow(*dialog, 1);
    ASSERT_EQ(selectedIDs(*dialog), QStringList{"2"});
    auto& rows = dialog->viewPaneController().rows();
    const GuiDavObjectPtr second = rows.davObjectForIndex(rows.index(1, 0));

    newVersion("plan.txt", "four");
    // The connection reads the versions again, as a refresh does.
    gui->forceVersionsUpdate(controller.selection.front());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        settle();
        return rows.rowCount() == 4;
    })) << versionIDs(*dialog).join(',').toStdString();
    EXPECT_EQ(versionIDs(*dialog), QStringList({"4", "3", "2", "1"}));
    EXPECT_EQ(selectedIDs(*dialog), QStringList{"2"});
    EXPECT_EQ(rows.davObjectForIndex(rows.index(2, 0)), second) << "the row of a version shown is kept";
    EXPECT_TRUE(dialog->promoteButton()->isEnabled());
    EXPECT_TRUE(dialog->quickLookButton()->isEnabled());
}

// Quick Look shows the selected version in the preview panel and, pressed again, closes the panel.
TEST_F(HistoryDialogTest, QuickLookOpensAndClosesThePreviewOfTheSelectedVersion)
{
    QuickLookController quickLook(services.services());
    controller.quickLook = &quickLook;
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    clickRow(*dialog, 2);
    ASSERT_EQ(selectedIDs(*dialog), QStringList{"1"});
    ASSERT_TRUE(dialog->quickLookButton()->isEnabled());
    QTest::mouseClick(dialog->quickLookButton(), Qt::LeftButton);
    EXPECT_TRUE(services.preview().isVisible());
    ASSERT_EQ(services.preview().dataSource(), &quickLook);
    ASSERT_EQ(quickLook.numberOfPreviewItems(), 1);
    EXPECT_TRUE(quickLook.items().front()->davObject()->isEqual(dialog->selectedObjects().front().get()));
    QTest::mouseClick(dialog->quickLookButton(), Qt::LeftButton);
    EXPECT_FALSE(services.preview().isVisible());
    EXPECT_EQ(services.preview().dataSource(), nullptr);
    dialog->close();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        settle();
        return quickLook.isIdle();
    }));
    controller.quickLook = nullptr;
}

// A frame kept from a larger screen, or from a screen to the right that is gone, opens whole inside this
// screen; the frame the window closes with is kept for the next time.
TEST_F(HistoryDialogTest, AKeptFrameOpensInsideTheScreen)
{
    struct Case
    {
        const char* why;
        QRect saved;
    };
    const QRect area = Gui::WindowPlacement::availableArea(&window);
    const std::vector<Case> cases = {
        {"larger than the screen", QRect(0, 0, area.width() + 1200, area.height() + 700)},
        {"beyond the right edge", QRect(area.right() + 4000, 100, 650, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QWidget keeper;
        keeper.setGeometry(c.saved);
        services.userDefaults().setValue(HistoryDialog::frameKey(), keeper.saveGeometry());
        HistoryDialog* dialog = open("plan.txt", 3);
        ASSERT_NE(dialog, nullptr);
        QDialog* shown = dialog->window();
        ASSERT_TRUE(shown->isVisible());
        EXPECT_TRUE(area.contains(shown->geometry()))
            << shown->x() << "," << shown->y() << " " << shown->width() << "x" << shown->height();
        shown->setGeometry(QRect(area.topLeft() + QPoint(20, 30), shown->size() - QSize(10, 0)));
        const QRect left = shown->geometry();
        dialog->close();
        QWidget next;
        ASSERT_TRUE(next.restoreGeometry(services.userDefaults().dataValue(HistoryDialog::frameKey())));
        EXPECT_EQ(next.geometry().size(), left.size());
    }
}

// The check-in of the last step asks for the tags of the new version, as every check-in without a comment
// does.
// An old version goes to a folder of its own beside the compare copies: the working copy, edited and not yet
// checked in, stays as it is, and nothing offers to overwrite it. From the window's button or from the main
// menu's Download (which acts on the versions while the window is open), the result comes up over the
// versions and gives the keyboard back to them: over the main window it left them behind that window.
TEST_F(HistoryDialogTest, DownloadingAnOldVersionWritesItsContent)
{
    const std::vector<std::pair<const char*, std::function<void(HistoryDialog&)>>> ways = {
        {"the window's button", [](HistoryDialog& dialog) { dialog.onDownloadSegmented(0); }},
        {"the main menu's Download",
         [](HistoryDialog& dialog) {
             const auto download = GuiAction_get::createWithController(&dialog);
             ASSERT_TRUE(download->can());
             download->invoke();
         }},
    };
    services.userDefaults().setValue(VelLoxKey_SupportDownload, true);
    for (const auto& [way, download] : ways) {
        SCOPED_TRACE(way);
        HistoryDialog* dialog = open("plan.txt", 3);
        ASSERT_NE(dialog, nullptr);
        selectRows(*dialog, {2}); // version 1
        const QString working = gui->localPathOfDavObject(controller.selection.front());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(working).absolutePath()));
        {
            QFile edited(working);
            ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
            edited.write("unsent edits");
        }
        const QString local = gui->viewPathOfDavObject(dialog->selectedObjects().front());
        ASSERT_FALSE(local.isEmpty());
        EXPECT_NE(QFileInfo(local).absolutePath(), QFileInfo(working).absolutePath());
        QFile::remove(local);
        const std::size_t asked = alerts().requests().size();
        download(*dialog);
        DownloadCompletedDialog* told = nullptr;
        ASSERT_TRUE(VelLox::Test::waitUntil([&] {
            settle();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<DownloadCompletedDialog*>(top); found && found->isVisible())
                    told = found;
            return told != nullptr;
        }, std::chrono::seconds(20)));
        EXPECT_EQ(VelLox::Test::readFile(local.toStdString()), "one");
        EXPECT_EQ(VelLox::Test::readFile(working.toStdString()), "unsent edits");
        EXPECT_EQ(alerts().requests().size(), asked) << "no question about a file in the way";
        EXPECT_EQ(told->parentWidget(), dialog->window());
        told->close();
        dialog->close();
        QFile::remove(working);
    }
}

TEST_F(HistoryDialogTest, SetToLatestMakesTheOldContentTheNewestVersion)
{
    answerTheCheckinQuestion();
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    int steps = -1;
    dialog->setPromoteFinished([&](int done) { steps = done; });
    selectRows(*dialog, {2}); // version 1, "one"
    s_emulator->clearRequests();
    dialog->onPromote();
    // Another selection, then closing the window meanwhile, neither changes nor stops the run.
    selectRows(*dialog, {0});
    dialog->close();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        settle();
        return steps >= 0;
    }, std::chrono::seconds(20)));
    EXPECT_EQ(steps, 3) << askedTitles().join(", ").toStdString();
    EXPECT_EQ(checkinQuestions, 1);
    // Check-out (which reads the newest content first), the old version read, then written back and checked in.
    std::vector<std::string> order;
    for (const auto& request : s_emulator->requests())
        if (request.method == "CHECKOUT" || request.method == "CHECKIN" || request.method == "PUT" ||
            (request.method == "GET" && request.target.find("version=") != std::string::npos))
            order.push_back(request.method);
    EXPECT_EQ(order, (std::vector<std::string>{"CHECKOUT", "GET", "PUT", "CHECKIN"}));
    EXPECT_EQ(checkedOutOnServer(base + "plan.txt"), "");
    // The newest version holds the old content.
    EXPECT_EQ(VelLox::Test::readFile((s_emulator->repository() / "tree" / base.substr(1) / "plan.txt").string()),
              "one");
}

// Set to Latest from a window still open asks its tag question over that window, not over the main window.
TEST_F(HistoryDialogTest, SetToLatestAsksItsTagQuestionOverTheHistoryWindow)
{
    answerTheCheckinQuestion();
    HistoryDialog* dialog = open("plan.txt", 3);
    ASSERT_NE(dialog, nullptr);
    int steps = -1;
    dialog->setPromoteFinished([&](int done) { steps = done; });
    selectRows(*dialog, {2});
    QTest::mouseClick(dialog->promoteButton(), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            settle();
            return steps >= 0;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(questionWindows, QList<QWidget*>{dialog->window()});
    // The list read again shows the version just made, selected and in sight, not the old one far below.
    // The selection moves once the reload that brought the row has ended, after the row is there.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        settle();
        return dialog->viewPaneController().rows().rowCount() == 4 && selectedIDs(*dialog) == QStringList{"4"};
    })) << "rows " << dialog->viewPaneController().rows().rowCount() << ", selected "
        << selectedIDs(*dialog).join(',').toStdString();
    auto* list = dialog->viewPaneController().contentPane();
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(0, 0)))) << "out of sight";
}

// The user cancels the tag question of the check-in, by Escape or by its Cancel button: the document is
// released again, no version is made, and the old content does not stay where the working copy was.
TEST_F(HistoryDialogTest, CancellingTheCheckinOfSetToLatestLeavesTheDocumentAsItWas)
{
    const std::vector<std::pair<const char*, std::function<void(CheckinDialog&)>>> leaves = {
        {"Escape",
         [](CheckinDialog& question) {
             QWidget* window = question.window();
             QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
         }},
        {"Cancel",
         [](CheckinDialog& question) {
             QTest::mouseClick(question.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
         }},
    };
    std::function<void(CheckinDialog&)> leaving;
    answerTheCheckinQuestion([&](CheckinDialog& question) { leaving(question); });
    for (const auto& [name, leave] : leaves) {
        leaving = leave;
        HistoryDialog* dialog = open("plan.txt", 3);
        ASSERT_NE(dialog, nullptr);
        int steps = -1;
        dialog->setPromoteFinished([&](int done) { steps = done; });
        selectRows(*dialog, {1}); // version 2, "two"
        s_emulator->clearRequests();
        QTest::mouseClick(dialog->promoteButton(), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] {
            settle();
            return steps >= 0;
        }, std::chrono::seconds(20))) << name;
        EXPECT_EQ(checkinQuestions, 1) << name;
        checkinQuestions = 0;
        std::vector<std::string> order;
        for (const auto& request : s_emulator->requests())
            if (request.method == "CHECKOUT" || request.method == "UNCHECKOUT" || request.method == "CHECKIN" ||
                request.method == "PUT")
                order.push_back(request.method);
        EXPECT_EQ(order, (std::vector<std::string>{"CHECKOUT", "UNCHECKOUT"})) << name;
        EXPECT_EQ(checkedOutOnServer(base + "plan.txt"), "") << name << ": left checked out";
        EXPECT_EQ(
            VelLox::Test::readFile((s_emulator->repository() / "tree" / base.substr(1) / "plan.txt").string()),
            "three");
        const QString local = gui->localPathOfDavObject(dialog->davDocument());
        EXPECT_FALSE(QFile::exists(local) && VelLox::Test::readFile(local.toStdString()) == "two")
            << name << ": the old version's bytes stayed as the working copy";
        dialog->close();
        settle();
    }
}

TEST_F(HistoryDialogTest, ARefusedCheckOutStopsSetToLatestThere)
{
    EXPECT_EQ(promoteOldestAgainst("CHECKOUT", base + "plan.txt", 403), 0);
    EXPECT_EQ(checkinQuestions, 0);
    for (const auto& request : s_emulator->requests()) {
        EXPECT_NE(request.method, "CHECKIN");
        EXPECT_NE(request.method, "PUT");
    }
}

// The version's content never arrives: the document must not stay checked out to the user without a
// working copy.
TEST_F(HistoryDialogTest, AFailedVersionDownloadReleasesTheCheckOutOfSetToLatest)
{
    EXPECT_EQ(promoteOldestAgainst("GET", base + "plan.txt?version=*", 500), 1);
    EXPECT_EQ(checkinQuestions, 0);
    std::vector<std::string> order;
    for (const auto& request : s_emulator->requests())
        if (request.method == "CHECKOUT" || request.method == "UNCHECKOUT" || request.method == "CHECKIN" ||
            request.method == "PUT")
            order.push_back(request.method);
    EXPECT_EQ(order, (std::vector<std::string>{"CHECKOUT", "UNCHECKOUT"}));
    EXPECT_EQ(checkedOutOnServer(base + "plan.txt"), "");
    EXPECT_EQ(sheet.errors.size(), 1) << sheet.errors.join(" | ").toStdString();
    EXPECT_EQ(VelLox::Test::readFile((s_emulator->repository() / "tree" / base.substr(1) / "plan.txt").string()),
              "three");
}

} // namespace
} // namespace VelLox::App
