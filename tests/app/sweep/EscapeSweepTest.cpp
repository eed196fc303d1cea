// Every dialog, sheet, question, file panel and preview the menu bar opens, for each kind of selection, left
// once by Escape and once by its close box: each must close, and neither may send a request that changes the
// server nor delete or overwrite a local file. Questions are the real alerts, answered with what their
// Escape key or close box gives; windows get the key where their keyboard input goes, or their close box.
#include "SweepWindow.h"

#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "netlib/URL.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/QtPreview.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;

enum class Ending { Escape, CloseBox };

const char* endingName(Ending ending)
{
    return ending == Ending::Escape ? "Escape" : "the close box";
}

// The real alert of each question, left as the sweep leaves everything: the answer its Escape key or its
// close box gives. One that stays open is noted, and answered Cancel (else its last button) so that the
// command can end.
class EndingAlerts : public Platform::Alerts
{
public:
    Platform::AlertAnswer run(const Platform::AlertRequest& request) override { return answer(request); }
    void runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion) override
    {
        QTimer::singleShot(0, qApp, [completion = std::move(completion), answered = answer(request)] {
            completion(answered);
        });
    }

    Ending ending = Ending::Escape;
    QStringList asked;
    QStringList stayedOpen;

private:
    Platform::AlertAnswer answer(const Platform::AlertRequest& request)
    {
        asked << request.title;
        const VelLox::Test::EndingAnswers answers = VelLox::Test::endingAnswers(request);
        int button = ending == Ending::Escape ? answers.escape : answers.close;
        if (button < 0) {
            stayedOpen << request.title;
            button = int(request.buttons.indexOf(QStringLiteral("Cancel")));
            if (button < 0)
                button = std::max(0, int(request.buttons.size()) - 1);
        }
        return {button, false, {}};
    }
};

// File panels left by Escape or the close box: nothing chosen.
class EndingFileDialogs : public Platform::FileDialogs
{
public:
    QStringList run(QWidget*, const Platform::FileDialogRequest& request) override
    {
        asked << request.title;
        return {};
    }
    void runSheet(QWidget*, const Platform::FileDialogRequest& request, Completion completion) override
    {
        asked << request.title;
        QTimer::singleShot(0, qApp, [completion = std::move(completion)] { completion({}); });
    }
    QStringList asked;
};

enum class Selection { Nothing, Document, CheckedOut };

const char* selectionName(Selection selection)
{
    static const char* names[] = {"nothing selected", "a document", "a document checked out to me"};
    return names[int(selection)];
}

// A command of the menu bar that opens something the user leaves, with the selection that enables it.
struct Row
{
    const char* command;
    Selection selection;
};

const Row kRows[] = {
    {"onAddServer", Selection::Nothing},
    {"onRemoveServer", Selection::Nothing},
    {"onAddDocument", Selection::Nothing},
    {"onNewFolder", Selection::Nothing},
    {"onCreateDocument", Selection::Nothing},
    {"onEmptyMyTrash", Selection::Nothing},
    {"onCustomizeToolbar", Selection::Nothing},
    {"onReports", Selection::Nothing},
    {"onChangePassword", Selection::Nothing},
    {"onPreferences", Selection::Nothing},
    {"onEmailImportPasswords", Selection::Nothing},
    {"onQuicklook", Selection::Document},
    {"onVersionHistory", Selection::Document},
    {"onEditDocumentProperties", Selection::Document},
    {"onSubscribe", Selection::Document},
    {"onCreateShare", Selection::Document},
    {"onRename", Selection::Document},
    {"onDelete", Selection::Document},
    {"onCheckin", Selection::CheckedOut},
};

// Commands that act at once, with no window of their own to leave (the command sweep holds them to
// acting), or that end the session the sweep runs in.
const char* const kActsAtOnce[] = {
    "onNewTab", "onCloseOtherTabs", "onExit", "copy", "copyDownload", "onView", "onEmailAsAttachment",
    "onCompareStart", "onCompare", "onPrint", "onPrintSpecial", "onCopyLinkToClipboard", "onShowInFinder",
    "onBack", "onForward", "onDuplicate", "onCheckout", "onCancelCheckout", "onAddFavourite", "onRefresh",
    "onOpenInTab", "onNewQuery", "onOpenWindow", "onAddToPlaces", "onDisconnectServer", "onUnSubscribe",
    "paste", "onCheckForUpdates", "onHelp", "onAbout",
};

// Methods that only read.
const std::set<std::string> kReads = {"GET",    "HEAD",   "PROPFIND",  "BPROPFIND",         "OPTIONS",
                                      "REPORT", "SEARCH", "LISTSHARES", "LISTNOTIFICATIONS", "GUIDTOURL",
                                      "RUNREPORT"};

class EscapeSweep : public Test::SweepWindow
{
protected:
    EscapeSweep()
    {
        // The real preview panel, so that its own keys are what closes it.
        m_test.usePreview(&m_preview);
        m_services = m_test.services();
        m_services.alerts = &m_alerts;
        m_services.fileDialogs = &m_files;
    }
    // The window goes before the preview, the questions and the panels it was given.
    ~EscapeSweep() override
    {
        if (m_window && m_window->selectedServer())
            m_window->disconnectServer(m_window->selectedServer());
        if (m_window)
            m_window->waitForBackgroundDisconnects();
        m_window.reset();
    }


    // Projects shown in the first tab, alone, with `row` selected there (empty: nothing).
    void showProjects(const QString& row)
    {
        while (m_window->tabs().size() > 1)
            m_window->closeTab(m_window->tabs().size() - 1);
        m_window->tabBar()->setCurrentIndex(0);
        auto* tab = m_window->selectedTab();
        ASSERT_NE(tab, nullptr);
        const auto root = pane()->dataSource() ? pane()->dataSource()->rootDavObject() : nullptr;
        if (!root || !root->path().endsWith(QStringLiteral("Contents/Projects/"))) {
            tab->showFolder(m_window->selectedServer()->contentsFolder(), nullptr, 0);
            ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(QStringLiteral("Projects")).isValid(); }, 30s));
            tab->showFolder(pane()->rows().davObjectForIndex(rowNamed(QStringLiteral("Projects")))->asCollection(),
                            nullptr, 0);
        }
        auto* selection = pane()->contentPane()->selectionModel();
        selection->clearSelection();
        if (row.isEmpty())
            return;
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(row).isValid(); }, 30s)) << row.toStdString();
        selection->select(rowNamed(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane()->selectedObjects().size() == 1; }));
    }

    void select(Selection selection)
    {
        switch (selection) {
        case Selection::Nothing:
            return showProjects({});
        case Selection::Document:
            return showProjects(QStringLiteral("budget.csv"));
        case Selection::CheckedOut:
            showProjects(QStringLiteral("plan.txt"));
            if (HasFatalFailure() || m_window->validate(QStringLiteral("onCheckin")))
                return;
            // Checked out, its working copy as it came: Check-In asks about an unchanged file.
            m_window->dispatch(QStringLiteral("onCheckout"));
            ASSERT_TRUE(VelLox::Test::waitUntil([this] { return m_window->validate(QStringLiteral("onCheckin")); }, 30s))
                << "plan.txt is not checked out";
            ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
            return;
        }
    }

    // The item as the user finds it: its menu validated as when it opens.
    QAction* menuItem(const QString& command)
    {
        QAction* item = m_window->menuAction(command);
        // Or one the configuration menus added.
        std::function<QAction*(QMenu*)> walk = [&](QMenu* menu) -> QAction* {
            Q_EMIT menu->aboutToShow();
            for (QAction* action : menu->actions()) {
                if (action->objectName() == command)
                    return action;
                if (action->menu())
                    if (QAction* found = walk(action->menu()))
                        return found;
            }
            return nullptr;
        };
        for (QAction* top : m_window->menuBar()->actions())
            if (!item && top->menu())
                item = walk(top->menu());
        if (!item)
            return nullptr;
        for (QObject* owner : item->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner))
                Q_EMIT menu->aboutToShow();
        return item;
    }

    // Every enabled item of the menu bar with the selection, by its name.
    QStringList enabledItems()
    {
        QStringList found;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            Q_EMIT menu->aboutToShow();
            for (QAction* action : menu->actions()) {
                if (action->menu() && action->isVisible())
                    walk(action->menu());
                else if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
                         !action->objectName().isEmpty())
                    found << action->objectName();
            }
        };
        for (QAction* top : m_window->menuBar()->actions())
            if (top->menu())
                walk(top->menu());
        return found;
    }

    // The windows of the client shown now, but the main window and its own progress sheet.
    std::vector<QWidget*> shownWindows() const
    {
        std::vector<QWidget*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget != &*m_window && !qobject_cast<QMenu*>(widget) &&
                widget->windowType() != Qt::ToolTip && widget->objectName() != QLatin1String("progressWindow"))
                shown.push_back(widget);
        return shown;
    }

    static QString describe(const QWidget* window)
    {
        return QStringLiteral("%1 \"%2\" (%3)")
            .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle(), window->objectName());
    }

    // The local files of the client (working copies, caches) with a digest of their content.
    static std::map<QString, QByteArray> localFiles()
    {
        std::map<QString, QByteArray> files;
        for (const char* root : {"XDG_DATA_HOME", "HOME"}) {
            QDirIterator it(QString::fromLocal8Bit(qgetenv(root)) + QStringLiteral("/VelLox"), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly))
                    files[file.fileName()] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
            }
        }
        return files;
    }

    // Runs the command and leaves everything it opens by `ending`; the findings come back as lines.
    QStringList leave(const Row& row, Ending ending)
    {
        QStringList findings;
        const QString where = QStringLiteral("%1 with %2, left by %3: ")
                                  .arg(QLatin1String(row.command), QLatin1String(selectionName(row.selection)),
                                       QLatin1String(endingName(ending)));
        QAction* item = menuItem(QLatin1String(row.command));
        const QString command = QLatin1String(row.command);
        // Empty My Trash is greyed on a trash known to be empty: something in it to be asked about.
        if (command == QLatin1String("onEmptyMyTrash") && m_window->selectedServer())
            if (Gui::GuiDavClient* server = m_window->selectedServer().get()) {
                Net::URL url = server->client()->getURL();
                url.setPath("/Trash/" + server->userName().toStdString() + "/Contents/");
                try {
                    DavClient::ClientMKCOL::send(server->client()->getConnection(), url);
                } catch (const std::exception&) {
                    // There already.
                }
                if (const auto trash = server->trashFolder())
                    trash->davFolder()->setNeedUpdate();
            }
        if ((!item || !item->isEnabled()) && !m_window->validate(command))
            return {where + QStringLiteral("not in the menu bar, or disabled")};
        m_alerts.ending = ending;
        m_alerts.stayedOpen.clear();
        const auto before = localFiles();
        s_emulator->clearRequests();

        std::map<QWidget*, int> tries;
        QStringList opened;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* window : shownWindows()) {
                int& tried = tries[window];
                if (tried == 0)
                    opened << describe(window);
                // Once now, then again every few rounds: a window still loading may take the key late.
                if (tried++ % 10 != 0)
                    continue;
                if (ending == Ending::Escape) {
                    QWidget* modal = QApplication::activeModalWidget();
                    QWidget* target = modal && modal->isVisible() ? modal : window;
                    QTest::keyClick(target->focusWidget() ? target->focusWidget() : target, Qt::Key_Escape);
                } else {
                    window->close();
                }
            }
        });
        closer.start();
        if (item && item->isEnabled())
            item->trigger();
        else
            m_window->dispatch(command);
        // Some commands open their window from the main loop, after the item's own event.
        VelLox::Test::waitUntil(
            [&] { return !opened.isEmpty() || !m_alerts.asked.isEmpty() || !m_files.asked.isEmpty(); }, 3s);
        const bool closed = VelLox::Test::waitUntil([&] { return shownWindows().empty(); }, 10s);
        closer.stop();
        for (QWidget* window : shownWindows()) {
            findings << where + describe(window) + QStringLiteral(" stays open");
            window->close();
        }
        if (!closed)
            VelLox::Test::waitUntil([&] { return shownWindows().empty(); }, 5s);
        if (!m_window->selectedServer() || !m_window->isConnected())
            return findings << where + QStringLiteral("ended the session");
        EXPECT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
        for (const QString& title : m_alerts.stayedOpen)
            findings << where + QStringLiteral("the question \"%1\" stays open").arg(title);
        for (const auto& request : s_emulator->requests())
            if (!kReads.count(request.method))
                findings << where + QString::fromStdString("sent " + request.method + " " + request.target);
        const auto after = localFiles();
        for (const auto& [path, digest] : before) {
            const auto found = after.find(path);
            if (found == after.end())
                findings << where + QStringLiteral("deleted ") + path;
            else if (found->second != digest)
                findings << where + QStringLiteral("overwrote ") + path;
        }
        if (opened.isEmpty() && m_alerts.asked.isEmpty() && m_files.asked.isEmpty())
            findings << where + QStringLiteral("opened nothing to leave");
        m_alerts.asked.clear();
        m_files.asked.clear();
        return findings;
    }

    Platform::QtPreview m_preview;
    EndingAlerts m_alerts;
    EndingFileDialogs m_files;
};

TEST_F(EscapeSweep, EveryWindowOfTheMenuBarClosesOnEscapeAndItsCloseBoxAndChangesNothing)
{
    window();
    login();
    QStringList findings;
    for (const Selection selection : {Selection::Nothing, Selection::Document, Selection::CheckedOut}) {
        select(selection);
        ASSERT_FALSE(HasFatalFailure()) << selectionName(selection);
        // A command that opens something gets its line here; one that acts at once is the command sweep's.
        for (const QString& item : enabledItems()) {
            bool known = false;
            for (const Row& row : kRows)
                known = known || item == QLatin1String(row.command);
            for (const char* command : kActsAtOnce)
                known = known || item == QLatin1String(command);
            if (!known)
                findings << item + QStringLiteral(" with ") + QLatin1String(selectionName(selection)) +
                                QStringLiteral(": enabled, without a line in the sweep");
        }
        for (const Row& row : kRows) {
            if (row.selection != selection)
                continue;
            for (const Ending ending : {Ending::Escape, Ending::CloseBox}) {
                if (!m_window->isConnected())
                    login();
                select(selection);
                findings << leave(row, ending);
            }
        }
    }
    EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
}

} // namespace
} // namespace VelLox::App
