// Every command the main window offers (the menu bar, the toolbar and its drop-down menus, the object
// context menu, the sidebar rows' menus and their submenus, the tab bar's menu, the keys that no menu item
// holds) and the version history window's buttons and list menu, for every kind of selection a user makes,
// signed in as a user and as an administrator: each item that is enabled is triggered as its menu, button
// or key does, and within a few seconds the command's own effect must show: a request of its kind, a
// window of its own, a question or an alert that names it, a file panel, the clipboard, a program, a
// change of the tab, folder or selection, a file written. Something else happening meanwhile (a read
// coming back, the heartbeat) is not the command's. Each question is answered once with Cancel and once
// with its acting button, so that what comes after the confirmation runs too. No item may show "&&" or
// "%1". The desktop's programs are the real ones (xdg-email and xdg-open, with a recording mail program and
// file opener set as the defaults; lpr without a printer), so that a command line the real program refuses
// fails here too.
#include "SweepItems.h"
#include "SweepWindow.h"
#include "app/shell/ShownWindows.h"

#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/ViewPaneController.h"
#include "app/history/GuiAction_history.h"
#include "app/history/GuiAction_print.h"
#include "app/history/HistoryDialog.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/search/SearchDataSource.h"
#include "app/shell/ClientToolBarController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/search/SearchResults.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/QtAutomation.h"
#include "platform/QtProcesses.h"
#include "platform/XdgWorkspace.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/RecordingDesktop.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingNotifications.h"
#include "qtsupport/RecordingPreview.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;
using Test::Scope;
using Test::scopeName;
using Test::SweepItem;

// How long an enabled command may take to show its effect.
constexpr auto kShowLimit = 5s;
// How long a run that shows its progress may take to come to its effect.
constexpr auto kRunLimit = 60s;

// Questions answered as a cautious user does (with what Escape would press: "Cancel", "No", or the button the
// question names for it), or as one who goes on (the first other button, the default one where it is not
// the cautious answer). An alert with one button is no question.
class AnsweringAlerts : public Platform::Alerts
{
public:
    struct Asked
    {
        Platform::AlertRequest request;
        bool question = false;
        bool wentOn = false; // answered with the acting button
    };

    Platform::AlertAnswer run(const Platform::AlertRequest& request) override { return record(request); }
    void runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion) override
    {
        QTimer::singleShot(0, qApp, [completion = std::move(completion), given = record(request)] {
            completion(given);
        });
    }
    std::vector<Asked> asked;
    bool goOn = false;

private:
    static int cautious(const Platform::AlertRequest& request)
    {
        if (request.escapeButton >= 0)
            return request.escapeButton;
        for (const char* escape : {"Cancel", "No"})
            if (const int found = int(request.buttons.indexOf(QLatin1String(escape))); found >= 0)
                return found;
        return -1;
    }
    Platform::AlertAnswer record(const Platform::AlertRequest& request)
    {
        Asked entry{request, request.buttons.size() > 1, false};
        const int careful = cautious(request);
        int button = std::max(0, int(request.buttons.size()) - 1);
        if (careful >= 0)
            button = careful;
        if (goOn && entry.question) {
            button = request.defaultButton != careful ? request.defaultButton : (careful == 0 ? 1 : 0);
            entry.wentOn = true;
        }
        asked.push_back(entry);
        return {button, false, {}};
    }
};

class CancelledFileDialogs : public Platform::FileDialogs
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

// The real process service, recording what it starts. A program named in `held` waits, once started, until
// the test lets it go: a run that lasts, as a print run on a slow print system does. The print command asks
// for a printer before anything else, so holding the question holds every run, printer or none.
class CountingProcesses : public Platform::Processes
{
public:
    Platform::ProcessResult run(const Platform::ProcessRequest& request) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_started.push_back(request.program);
            if (request.program == held) {
                ++m_waiting;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_holding; });
                --m_waiting;
            }
        }
        return m_real.run(request);
    }
    bool startDetached(const Platform::ProcessRequest& request) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_started.push_back(request.program);
        }
        // A second client is this program again: here the test's own executable, which must not run twice.
        if (QFileInfo(request.program).canonicalFilePath() ==
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
            return true;
        return m_real.startDetached(request);
    }
    QStringList started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void hold(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_holding = on;
        m_changed.notify_all();
    }
    QString held = QStringLiteral("lpstat");

private:
    Platform::QtProcesses m_real;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_started;
    int m_waiting = 0;
    bool m_holding = false;
};

// The windows shown, by name, in order: what a command opened.
class WindowLog : public QObject
{
public:
    WindowLog() { qApp->installEventFilter(this); }
    ~WindowLog() override { qApp->removeEventFilter(this); }
    QStringList shown;
    QWidget* main = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget != main)
                shown << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                         : widget->objectName());
        }
        return false;
    }
};

// What is selected when the commands run. Paths are names from the server's root.
enum class Selection {
    Nothing,            // Contents, no row
    Folder,             // Contents/Projects
    Document,           // Contents/Projects/budget.csv
    CheckedOut,         // Contents/Projects/plan.txt, checked out here with its working copy
    OtherUsers,         // Home/alice/Details/checked-out.txt, checked out by bob
    TwoDocuments,       // two of Home/alice/Reviews
    TwoCheckedOut,      // Home/alice/Details/first.txt and third.txt, checked out here
    Trash,              // the user's trash folder
    Home,               // the user's home folder
    Configuration,      // the configuration folder
    ReadOnlyDocument,   // Contents/Projects/Meetings/agenda.txt, the folder read-only for alice
    ReadOnlyCheckedOut, // Contents/Projects/Meetings/kickoff.txt there, checked out to alice earlier
    InTrashDocument,    // old-notes.txt in the user's trash
    InTrashFolder,      // Old drafts/ in the user's trash
    SearchResult,       // plan.txt among the results of a quick search for "plan"
    NamedWithSigns,     // Contents/Projects/Q&A 100%.txt, a name with an ampersand and a per cent sign
};

const char* selectionName(Selection selection)
{
    static const char* names[] = {"nothing",
                                  "a folder",
                                  "a document",
                                  "a document checked out here",
                                  "a document checked out by another user",
                                  "two documents",
                                  "two documents checked out here",
                                  "the trash folder",
                                  "the home folder",
                                  "the configuration folder",
                                  "a document in a read-only folder",
                                  "a document checked out here in a read-only folder",
                                  "a document in the trash",
                                  "a folder in the trash",
                                  "a search result",
                                  "a document named with & and %"};
    return names[int(selection)];
}

// Where a selection lies: a folder reached from one of the user's special folders by names, and the rows
// selected there.
enum class Base { Root, Contents, Home, HomeParent, TrashParent, Trash };

struct Place
{
    Base base;
    QStringList folder;
    QStringList rows;
    bool checkOut = false; // checked out through the client before the walk
    QString search;        // not empty: the rows are the results of this quick search
};

const QString kSigns = QStringLiteral("Q&A 100%.txt");

Place placeOf(Selection selection, const QString& user)
{
    switch (selection) {
    case Selection::Nothing:
        return {Base::Contents, {}, {}};
    case Selection::Folder:
        return {Base::Contents, {}, {QStringLiteral("Projects")}};
    case Selection::Document:
        return {Base::Contents, {QStringLiteral("Projects")}, {QStringLiteral("budget.csv")}};
    case Selection::CheckedOut:
        return {Base::Contents, {QStringLiteral("Projects")}, {QStringLiteral("plan.txt")}, true};
    case Selection::OtherUsers:
        return {Base::Home, {QStringLiteral("Details")}, {QStringLiteral("checked-out.txt")}};
    case Selection::TwoDocuments:
        return {Base::Home,
                {QStringLiteral("Reviews")},
                {QStringLiteral("bridge-review.txt"), QStringLiteral("road-review.txt")}};
    case Selection::TwoCheckedOut:
        return {Base::Home, {QStringLiteral("Details")}, {QStringLiteral("first.txt"), QStringLiteral("third.txt")}, true};
    case Selection::Trash:
        return {Base::TrashParent, {}, {user}};
    case Selection::Home:
        return {Base::HomeParent, {}, {user}};
    case Selection::Configuration:
        return {Base::Root, {}, {QStringLiteral("VelLoxConfig")}};
    case Selection::ReadOnlyDocument:
        return {Base::Contents, {QStringLiteral("Projects"), QStringLiteral("Meetings")}, {QStringLiteral("agenda.txt")}};
    case Selection::ReadOnlyCheckedOut:
        return {Base::Contents, {QStringLiteral("Projects"), QStringLiteral("Meetings")}, {QStringLiteral("kickoff.txt")}};
    case Selection::InTrashDocument:
        return {Base::Trash, {}, {QStringLiteral("old-notes.txt")}};
    case Selection::InTrashFolder:
        return {Base::Trash, {}, {QStringLiteral("Old drafts")}};
    case Selection::SearchResult:
        return {Base::Contents, {}, {QStringLiteral("plan.txt")}, false, QStringLiteral("plan")};
    case Selection::NamedWithSigns:
        return {Base::Contents, {QStringLiteral("Projects")}, {kSigns}};
    }
    return {};
}

// Commands the walk does not trigger: they end what it walks through.
bool endsTheWalk(const QString& key)
{
    return key == QLatin1String("onExit") || key == QLatin1String("onDisconnectServer") ||
           key == QLatin1String("chooseserver") || key == QLatin1String("doneButton");
}

// Commands that change the selected objects for good: they run after every other command of the selection.
bool changesTheSelection(const QString& key)
{
    static const QStringList keys = {
        QStringLiteral("onCheckout"),          QStringLiteral("checkout"),
        QStringLiteral("onCheckin"),           QStringLiteral("checkin"),
        QStringLiteral("onCancelCheckout"),    QStringLiteral("Check-Out to Edit (Lock)"),
        QStringLiteral("Check-In to Confirm Changes"), QStringLiteral("Undo Lock (Discard Changes)"),
        QStringLiteral("Check-Out Folder Contents to Edit (Lock)"),
        QStringLiteral("Check-In Folder Contents to Confirm Changes"),
        QStringLiteral("promoteButton"),
    };
    return keys.contains(key);
}

// Requests that change what the server stores: after one, a walk goes on against a fresh server.
bool writes(const std::string& method)
{
    static const std::set<std::string> reads = {"OPTIONS", "PROPFIND", "GET",    "HEAD", "REPORT",
                                                "SQRY",    "AQRY",     "HIST",   "LISTNOTIFICATIONS",
                                                "VIEW",    "TOTP"};
    return !reads.count(method);
}

// What a command did, read after its trigger.
struct Happened
{
    std::vector<VelLox::Test::Emulator::Request> requests;
    QStringList windows;
    std::vector<AnsweringAlerts::Asked> alerts;
    QStringList panels;
    QStringList programs;
    QStringList changed; // the names of the window states that changed: "clipboard", "folder", ...

    std::string describe() const
    {
        QStringList parts;
        QStringList sent;
        for (const auto& request : requests)
            if (request.method != "OPTIONS")
                sent << QString::fromStdString(request.method + " " + request.target);
        if (!sent.isEmpty())
            parts << QStringLiteral("requests [%1]").arg(sent.join(QStringLiteral(", ")));
        if (!windows.isEmpty())
            parts << QStringLiteral("windows [%1]").arg(windows.join(QStringLiteral(", ")));
        QStringList asked;
        for (const auto& alert : alerts)
            asked << QStringLiteral("\"%1: %2\"%3")
                         .arg(alert.request.title, alert.request.message,
                              alert.wentOn ? QStringLiteral(" (went on)") : QString());
        if (!asked.isEmpty())
            parts << QStringLiteral("alerts [%1]").arg(asked.join(QStringLiteral(", ")));
        if (!panels.isEmpty())
            parts << QStringLiteral("file panels [%1]").arg(panels.join(QStringLiteral(", ")));
        if (!programs.isEmpty())
            parts << QStringLiteral("programs [%1]").arg(programs.join(QStringLiteral(", ")));
        if (!changed.isEmpty())
            parts << QStringLiteral("changed [%1]").arg(changed.join(QStringLiteral(", ")));
        return parts.isEmpty() ? std::string("nothing") : parts.join(QStringLiteral("; ")).toStdString();
    }
};

// A command's own effect, as alternatives separated by "|", each a kind with its names after a colon:
//   request:M,N   a request of one of these methods      window:N,M  a window of one of these names ("*":
//                                                           any but a progress sheet or a menu)
//   alert:w,v     an alert whose text holds one of these words (in any case)
//   panel         a file panel                            program:p   a program of that name started
//   any other name: that state of the window changed (clipboard, folder, tabs, selection, preview, help,
//   places, checks, toolbar, focus, details, rows)
// After the question answered with its acting button, that question no longer counts: what came after it must.
bool shows(const QString& effect, const Happened& happened)
{
    for (const QString& alternative : effect.split(QLatin1Char('|'))) {
        const QString kind = alternative.section(QLatin1Char(':'), 0, 0);
        const QStringList names = alternative.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (kind == QLatin1String("request")) {
            for (const auto& request : happened.requests)
                if (names.contains(QString::fromStdString(request.method)))
                    return true;
        } else if (kind == QLatin1String("window")) {
            for (const QString& window : happened.windows)
                if (names.contains(window) || (names.contains(QStringLiteral("*")) && window != QLatin1String("progressWindow") &&
                                               window != QLatin1String("QMenu")))
                    return true;
        } else if (kind == QLatin1String("alert")) {
            bool passed = false;
            for (const auto& alert : happened.alerts) {
                // The question answered to go on is passed; what it leads to counts, a question too.
                if (alert.wentOn && !passed) {
                    passed = true;
                    continue;
                }
                const QString text = alert.request.title + QLatin1Char(' ') + alert.request.message;
                for (const QString& word : names)
                    if (text.contains(word, Qt::CaseInsensitive))
                        return true;
            }
        } else if (kind == QLatin1String("panel")) {
            if (!happened.panels.isEmpty())
                return true;
        } else if (kind == QLatin1String("program")) {
            for (const QString& program : happened.programs)
                if (names.isEmpty() || names.contains(QFileInfo(program).fileName()))
                    return true;
        } else if (happened.changed.contains(kind)) {
            return true;
        }
    }
    return false;
}

// The name a command goes by wherever it is offered: the sidebar's and the tab bar's items without their
// row, the history menus' places without their number, repeated names without their marks.
QString commandOf(Scope scope, QString key)
{
    while (key.endsWith(QLatin1Char('+')))
        key.chop(1);
    if (scope == Scope::Sidebar)
        key = key.section(QStringLiteral(": "), 1);
    if (key.startsWith(QLatin1String("backHistoryMenu > ")) || key.startsWith(QLatin1String("forwardHistoryMenu > ")))
        return key.section(QStringLiteral(" > "), 0, 0);
    // A submenu's entry goes by its own name, an item that names its object by the rest.
    key = key.section(QStringLiteral(" > "), -1);
    if (const qsizetype quote = key.indexOf(QStringLiteral(" \"")); quote > 0 && key.endsWith(QLatin1Char('"')))
        key.truncate(quote);
    return key;
}

// Faults the sweep found that wait for their mend, as "item with selection" (its run after the question
// answered to go on marked so): each must stay as silent as
// it was found, so that its mend takes it off this list and nothing else passes by it.
const std::set<std::string>& knownSilent()
{
    static const std::set<std::string> known = {
        // Return and Ctrl+Down open only the folders among several selected rows: on documents alone
        // nothing happens, and nothing says why.
        "key \"Return\" with two documents",
        "key \"Return\" with two documents checked out here",
        "key \"Ctrl+Down\" with two documents",
        "key \"Ctrl+Down\" with two documents checked out here",
        // A document in the trash is opened for editing: the server refuses its check-out ("Unable to
        // Check-Out"), or, after "You are about to open the file" answered to go on, nothing follows.
        "key \"Return\" with a document in the trash, answered to go on",
        "key \"Ctrl+Down\" with a document in the trash, answered to go on",
        // A document checked out here in a folder now read-only: opening it shows nothing, and the check-in's
        // "cannot be checked in" question answered with its other button leads to nothing either.
        "key \"Return\" with a document checked out here in a read-only folder",
        "key \"Ctrl+Down\" with a document checked out here in a read-only folder",
        "menu bar \"onCheckin\" with a document checked out here in a read-only folder, answered to go on",
        "toolbar \"checkin\" with a document checked out here in a read-only folder, answered to go on",
        "context menu \"Check-In to Confirm Changes\" with a document checked out here in a read-only folder, "
        "answered to go on",
    };
    return known;
}

// Each command's own effect (see `shows`). A command met that is not here fails: its effect has to be
// named before the sweep passes it.
const std::map<QString, QString>& effects()
{
    // The same command under the names the menu bar, the toolbar, the context menu and the keys give it.
    const QString checkOut = QStringLiteral("request:CHECKOUT|alert:check");
    // Unchanged working copies are checked in by undoing their check-out.
    const QString checkIn = QStringLiteral("window:*|request:CHECKIN,UNCHECKOUT|alert:check");
    const QString undoCheckOut = QStringLiteral("alert:undo,discard|request:UNCHECKOUT");
    const QString trash = QStringLiteral("alert:trash,delete|request:MOVE,DELETE");
    const QString download = QStringLiteral("request:GET|window:*|program:xdg-open,desktop|alert:download");
    // Opening asks first whether to view or to edit.
    const QString open = QStringLiteral("folder|alert:open,edit,check-out|") + download;
    const QString quickLook = QStringLiteral("preview|window:*");
    const QString window = QStringLiteral("window:*");
    const QString print = QStringLiteral("program:lpstat,lpr|alert:print");
    const QString printSpecial = QStringLiteral("window:*|panel|alert:print");
    const QString mail = QStringLiteral("program:xdg-email,desktop|alert:mail");
    const QString paste = QStringLiteral("request:COPY,MOVE|window:*|alert:paste,copy,move,already");
    const QString subscribe = QStringLiteral("request:SUB,UNSUB|window:*|alert:subscri");
    const QString favourite = QStringLiteral("sidebar|request:PUT|alert:favourite");
    const QString link = QStringLiteral("clipboard|window:dropDownMenu");
    const QString showLocally = QStringLiteral("program:xdg-open,desktop|alert:file manager|request:GET");
    const QString newFolder = QStringLiteral("window:makeFolderDialog");
    // A place of the history that is a search runs it again.
    const QString back = QStringLiteral("folder|request:SEARCH");
    const QString duplicate = QStringLiteral("request:COPY,PUT,VERSION-CONTROL|alert:duplicate");
    const QString emptyTrash = QStringLiteral("alert:trash|request:DELETE");
    static const std::map<QString, QString> table = {
        // The menu bar.
        {"onAddServer", "window:ConnectDialog"},
        {"onRemoveServer", "alert:remove|page"},
        {"onNewTab", "tabs"},
        {"onCloseOtherTabs", "tabs"},
        {"onAddDocument", "panel"},
        {"onNewFolder", newFolder},
        {"onCreateDocument", window},
        {"onTemplates", window},
        {"copy", "clipboard"},
        {"paste", paste},
        {"onPasteWithType", paste},
        {"pasteLatestVersion", paste},
        {"pasteMove", paste},
        {"copyDownload", "clipboard"},
        {"onDuplicate", duplicate},
        {"onRename", window},
        {"onDelete", trash},
        {"onEmptyMyTrash", emptyTrash},
        {"onRestoreTrash", "request:MOVE|alert:restore"},
        {"onMetatags", window},
        {"onView", download},
        {"onCheckout", checkOut},
        {"onCheckin", checkIn},
        {"onCancelCheckout", undoCheckOut},
        {"onQuicklook", quickLook},
        {"onVersionHistory", window},
        {"onEditDocumentProperties", window},
        {"onEditFolderProperties", window},
        {"onPermissions", window},
        {"onEmailAsAttachment", mail},
        {"onCompareStart", "compare"},
        {"onCompare", "window:*|program|alert:compare"},
        {"onPrint", print},
        {"onPrintSpecial", printSpecial},
        {"onAddFavourite", favourite},
        {"onSubscribe", subscribe},
        {"onUnSubscribe", subscribe},
        {"onCreateShare", window},
        {"onCopyLinkToClipboard", link},
        {"onBack", back},
        {"onForward", back},
        {"onRefresh", "request:PROPFIND"},
        {"onOpenInTab", "tabs"},
        {"onShowInFinder", showLocally},
        {"onNewQuery", "folder"},
        {"onViewAdminFolders", "checks"},
        {"onShowEveryFolder", "checks"},
        {"onCustomizeToolbar", window},
        {"onChangePassword", "window:changePasswordSheet"},
        {"onPreferences", window},
        {"onCheckForUpdates", "window:*|alert:update|program"},
        {"onOpenWindow", "program"},
        {"onAddToPlaces", "places|alert:places"},
        {"onReports", "window:reportWindow"},
        {"onInvoke", "window:*|alert|program|request"},
        {"onGroupUser", window},
        {"onImportProfiles", window},
        {"onEmailImportManager", window},
        {"onEmailImportPasswords", window},
        {"onEmailServerConfig", window},
        {"onOpenBackup", "window:*|program|alert:backup"},
        {"onOpenChecker", "window:*|program|alert:checker"},
        // The toolbar.
        {"backButton", back},
        {"refresh", "request:PROPFIND"},
        {"searchviews", "window:savedSearchList"},
        {"forwardButton", back},
        {"newfolder", newFolder},
        {"checkin", checkIn},
        {"checkout", checkOut},
        {"quicklook", quickLook},
        {"adddocument", "panel"},
        {"createdocument", window},
        {"versionhistory", window},
        {"mailattachment", mail},
        {"action", "alert:not yet supported"},
        {"addtags", window},
        {"copyLink", link},
        {"print", print},
        {"printSpecial", printSpecial},
        {"compare", "window:dropDownMenu"},
        {"advancedSearch", "folder"},
        {"moveToTrash", trash},
        {"rename", window},
        {"duplicate", duplicate},
        {"subscribeUnsubscribe", subscribe},
        {"permissions", window},
        // The toolbar's drop-down menus.
        {"Start New Compare", "compare"},
        {"All Versions", paste},
        {"Latest Version", paste},
        {"Move", paste},
        {"backHistoryMenu", back},
        {"forwardHistoryMenu", back},
        // The object context menu.
        {"Open in New Tab", "tabs"},
        {"Show in File Manager", showLocally},
        {"Quick Look", quickLook},
        {"Share...", window},
        {"Add To Favourites", favourite},
        {"Add to Favourites", favourite},
        {"Delete", "alert:delete|request:DELETE"},
        {"Download File", download},
        {"Download Files", download},
        {"Permissions", window},
        {"Quick Look 2 Items", quickLook},
        {"Restore from Trash", "request:MOVE|alert:restore"},
        {"Show in File Manager...", showLocally},
        {"copyLinkChoice", "clipboard"},
        {"openEnclosingFolder", "folder"},
        {"Edit Folder Properties", window},
        {"Create Share", window},
        {"Edit", "program:xdg-open,desktop|request:GET|alert:edit,open"},
        {"Add Existing File(s)", "panel"},
        {"Create Document from Master", window},
        {"Print", print},
        {"Print Special", printSpecial},
        {"Add Documents...", "panel"},
        {"Create Document from Master...", window},
        {"New Folder", newFolder},
        {"Rename", window},
        {"Edit Folder Properties...", window},
        {"Download", download},
        {"Update Document Tags...", window},
        {"Check-Out to Edit (Lock)", checkOut},
        {"Check-Out Folder Contents to Edit (Lock)", checkOut},
        {"Undo Lock (Discard Changes)", undoCheckOut},
        {"Check-In to Confirm Changes", checkIn},
        {"Check-In Folder Contents to Confirm Changes", checkIn},
        {"Duplicate", duplicate},
        {"Version History", window},
        {"Move to Trash", trash},
        {"Restore", "request:MOVE|alert:restore"},
        {"Copy", "clipboard"},
        {"Copy Documents to Clipboard", "clipboard"},
        {"Paste", paste},
        {"Paste All Versions", paste},
        {"Paste Latest Version", paste},
        {"Mail as Attachment", mail},
        {"Mail Folder Contents as Attachments", mail},
        {"Permissions...", window},
        // The sidebar rows' menus and the tab bar's.
        {"Empty My Trash", emptyTrash},
        {"Rename Favourite", window},
        {"Remove from Favourites", "alert:favourite|sidebar|request:PUT"},
        {"Unsubscribe", subscribe},
        {"Subscribe", subscribe},
        {"Edit Subscriptions", "window:*|alert:subscri"},
        {"Close Other Tabs", "tabs"},
        // The keys no menu item holds.
        {"Space", quickLook},
        {"Return", open},
        {"Ctrl+Down", open},
        {"Backspace", "folder"},
        {"Alt+Up", "folder"},
        {"Ctrl+Up", "folder"},
        {"Ctrl+A", "selection"},
        {"Ctrl+Shift+A", "selection"},
        {"Ctrl+I", "details"},
        // The whole set leaves the search field out of the bar: Ctrl+F shows it in a popup under the toolbar.
        {"Ctrl+F", "focus|window:toolbarItemPopup"},
        // The version history window.
        // Set to Latest checks the document in with the old version's content, through the check-in's sheet;
        // that sheet cancelled undoes the check-out it made.
        {"promoteButton", "window:*|request:CHECKIN,UNCHECKOUT|alert:latest"},
        {"firstButton", "selection|versions"},
        {"previousButton", "selection|versions"},
        {"nextButton", "selection|versions"},
        {"lastButton", "selection|versions"},
        {"quickLookButton", quickLook},
        {"helpButton", "help"},
        {"compareButton", "window:*|program|alert:compare"},
        {"printSegmented/Print", print},
        {"printSegmented/Print Special", printSpecial},
        {"downloadSegmented/Download", download},
        {"downloadSegmented/Download Special", download},
        {"attachSegmented/Attach", mail},
        {"attachSegmented/Attach Special", mail},
    };
    return table;
}

std::string lines(const std::set<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts)
        out += "\n  " + text;
    return out;
}

class CommandSweep : public Test::SweepWindow
{
protected:
    static void SetUpTestSuite()
    {
        App::Test::SweepWindow::SetUpTestSuite();
        s_repository = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_repository->isValid());
        prepareRepository(s_repository->path());
        if (HasFatalFailure())
            return;
        startServer();
    }
    static void startServer()
    {
        VelLox::Test::Emulator::Options options;
        options.repository = s_repository->path().toStdString();
        s_emulator.reset();
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        s_emulator.reset();
        s_repository.reset();
    }

    static void write(const QString& path, const QByteArray& content)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The sample, with a folder alice may only read, holding a document of its own and one she checked
    // out before the folder became read-only for her; a document and a folder in her trash and in the
    // administrator's; a document whose name holds an ampersand and a per cent sign.
    static void prepareRepository(const QString& target)
    {
        const std::filesystem::path sample =
            std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" / "repository";
        std::filesystem::copy(sample, target.toStdString(), std::filesystem::copy_options::recursive);
        write(target + QStringLiteral("/tree/Contents/Projects/Meetings/agenda.txt"), "Agenda\n");
        write(target + QStringLiteral("/tree/Contents/Projects/") + kSigns, "Questions and answers\n");
        for (const char* user : {"alice", "admin"}) {
            write(target + QStringLiteral("/tree/Trash/%1/old-notes.txt").arg(QLatin1String(user)), "Old notes\n");
            write(target + QStringLiteral("/tree/Trash/%1/Old drafts/draft.txt").arg(QLatin1String(user)), "Draft\n");
        }
        QFile state(target + QStringLiteral("/state.json"));
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(state.readAll()).object();
        state.close();
        QJsonObject objects = root.value(QStringLiteral("objects")).toObject();
        QJsonObject meetings = objects.value(QStringLiteral("Contents/Projects/Meetings")).toObject();
        meetings.insert(QStringLiteral("acl"),
                        QJsonObject{{QStringLiteral("*"), QJsonObject{{QStringLiteral("read"), true},
                                                                      {QStringLiteral("write"), false},
                                                                      {QStringLiteral("delete"), false},
                                                                      {QStringLiteral("admin"), false}}}});
        objects.insert(QStringLiteral("Contents/Projects/Meetings"), meetings);
        QJsonObject kickoff = objects.value(QStringLiteral("Contents/Projects/Meetings/kickoff.txt")).toObject();
        kickoff.insert(QStringLiteral("checked_out"), QStringLiteral("alice"));
        kickoff.insert(QStringLiteral("checked_out_date"), 1797246400.0);
        objects.insert(QStringLiteral("Contents/Projects/Meetings/kickoff.txt"), kickoff);
        root.insert(QStringLiteral("objects"), objects);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(QJsonDocument(root).toJson());
    }

    CommandSweep()
    {
        // A fresh server for every walk after the first: one walk's check-outs never meet another's.
        if (s_walks++ > 0)
            startServer();
        QFile::remove(placesPath());
        m_services.alerts = &m_alerts;
        m_services.fileDialogs = &m_files;
        m_services.processes = &m_processes;
        m_services.workspace = &m_workspace;
        m_services.automation = &m_automation;
        m_test.userDefaults().setValue(QStringLiteral("SupportDownload"), true);
        m_test.userDefaults().setValue(QStringLiteral("mailAutomationSupported"), true);
        // Opening a downloaded file goes to the desktop without the download's own report.
        m_test.userDefaults().setValue(QStringLiteral("RunDefaultApplications"), true);
    }
    ~CommandSweep() override
    {
        m_processes.hold(false);
        closeNewWindows();
        m_items.reset();
        if (m_window && m_window->selectedServer())
            m_window->disconnectServer(m_window->selectedServer());
        if (m_window)
            m_window->waitForBackgroundDisconnects();
        m_window.reset();
        // Nothing of this walk's texts is checked twice.
        EXPECT_TRUE(m_badTexts.empty()) << "items show \"&&\" or \"%1\": " << lines(m_badTexts);
    }

    // The file manager's places, where Add to File Manager Places writes.
    static QString placesPath()
    {
        return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/gtk-3.0/bookmarks");
    }

    void closeNewWindows() { m_watcher.closeAll(); }

    QString rowNames()
    {
        QStringList names;
        for (int row = 0; row < pane()->rows().rowCount({}); ++row)
            if (const auto object = pane()->rows().davObjectForIndex(pane()->rows().index(row, 0, {})))
                names << object->baseName();
        return names.join(QLatin1Char(','));
    }
    QString shownFolder()
    {
        const auto root = pane() && pane()->dataSource() ? pane()->dataSource()->rootDavObject() : nullptr;
        return root ? root->path() : QString();
    }

    void signIn()
    {
        window();
        m_windows.main = &*m_window;
        login(QStringLiteral("VelLox demo"), m_user);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(
            VelLox::Test::waitUntil([&] { return m_window->createDocument().supported().has_value(); }, 30s));
        m_window->toolbar().setItemIdentifiers(ClientToolBarController::allowedItemIdentifiers());
        m_items = std::make_unique<App::Test::SweepItems>(*m_window);
        m_processes.hold(true);
    }

    // A server as it was before the walk, signed in afresh: after a confirmed command changed what the
    // walk's selection stands on.
    void restart()
    {
        m_processes.hold(false);
        closeNewWindows();
        m_items.reset();
        m_history = nullptr;
        signOut();
        m_window.reset();
        m_checkedOut.clear();
        removeLocalFiles();
        startServer();
        signIn();
    }

    // Shows the place's folder in the only tab and selects its rows; checks them out first where the
    // place says so.
    void select(Selection selection)
    {
        const Place place = placeOf(selection, m_user);
        while (m_window->tabs().size() > 1)
            m_window->closeTab(m_window->tabs().size() - 1);
        m_window->tabBar()->setCurrentIndex(0);
        auto* tab = m_window->selectedTab();
        ASSERT_NE(tab, nullptr);
        auto server = m_window->selectedServer();
        Gui::GuiDavFolderPtr base;
        switch (place.base) {
        case Base::Root:
            base = server->root() ? server->root()->asCollection() : nullptr;
            break;
        case Base::Contents:
            base = server->contentsFolder();
            break;
        case Base::Home:
            base = server->homeFolder();
            break;
        case Base::HomeParent:
            base = server->homeFolder() ? server->homeFolder()->parent() : nullptr;
            break;
        case Base::TrashParent:
            base = server->trashFolder() ? server->trashFolder()->parent() : nullptr;
            break;
        case Base::Trash:
            base = server->trashFolder();
            break;
        }
        ASSERT_TRUE(base) << "no folder to start from for " << selectionName(selection);
        const QString wanted = base->path() + place.folder.join(QLatin1Char('/')) +
                               (place.folder.isEmpty() ? QString() : QStringLiteral("/"));
        if (!place.search.isEmpty()) {
            // The results of a search afresh.
            tab->showFolder(base, nullptr, 0);
            tab->onQuickSearch(place.search);
            ASSERT_TRUE(VelLox::Test::waitUntil(
                [&] {
                    const auto source = std::dynamic_pointer_cast<SearchDataSource>(tab->dataSource());
                    return source && source->searchResults()->hasStarted() && !source->searchResults()->isRunning();
                },
                30s))
                << "the search for " << place.search.toStdString() << " did not end";
        } else if (shownFolder() != wanted || pane()->dataSource()->isSearch()) {
            // A search's results are rooted at a folder too: the folder itself is listed afresh.
            tab->showFolder(base, nullptr, 0);
            for (const QString& name : place.folder) {
                ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(name).isValid(); }, 30s))
                    << "no " << name.toStdString() << " in " << shownFolder().toStdString();
                const auto object = pane()->rows().davObjectForIndex(rowNamed(name));
                tab->showFolder(object->asCollection(), nullptr, 0);
            }
        }
        auto* selectionModel = pane()->contentPane()->selectionModel();
        selectionModel->clearSelection();
        for (const QString& name : place.rows) {
            ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(name).isValid(); }, 30s))
                << "no " << name.toStdString() << " in " << shownFolder().toStdString() << ": "
                << rowNames().toStdString();
            selectionModel->select(rowNamed(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane()->selectedObjects().size() == place.rows.size(); }));
        if (place.checkOut && !m_checkedOut.contains(selection)) {
            m_checkedOut << selection;
            ASSERT_TRUE(m_window->validate(QStringLiteral("onCheckout")));
            m_window->dispatch(QStringLiteral("onCheckout"));
            ASSERT_TRUE(VelLox::Test::waitUntil(
                [this] {
                    closeNewWindows();
                    return m_window->validate(QStringLiteral("onCheckin"));
                },
                30s));
            ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
            closeNewWindows();
        }
        if (selection == Selection::ReadOnlyCheckedOut && !m_checkedOut.contains(selection)) {
            // The edits made while the folder was still writable.
            m_checkedOut << selection;
            const QString copy = m_window->selectedServer()->localPathOfDavObject(pane()->selectedObjects().first());
            QDir().mkpath(QFileInfo(copy).absolutePath());
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Kick-off, with the edits\n");
        }
    }

    // A folder download fetches only what is not held here already, and like every folder download it ends
    // without a dialog: the copies the login (or an earlier item) fetched are removed first, so that it has
    // work to show whenever it runs. Read-only copies only, a writable one being a working copy, except in the
    // configuration folder, whose copies the client keeps writable and fetches again at will.
    void dropViewedFolderCopies()
    {
        if (!pane() || !m_window->selectedServer())
            return;
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
        for (const auto& object : pane()->selectedObjects()) {
            if (!object->isCollection())
                continue;
            const bool configuration = object->isInVelLoxConfigHierarchy();
            QDirIterator files(m_window->selectedServer()->localPathOfDavObject(object), QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                if (configuration || !(QFile::permissions(file) & QFileDevice::WriteOwner))
                    QFile::remove(file);
            }
        }
    }

    std::map<QString, SweepItem> collect(Scope scope)
    {
        m_items->setHistory(m_history);
        auto found = m_items->collect(scope);
        for (const QString& text : std::as_const(m_items->texts))
            if (text.contains(QLatin1String("&&")) || text.contains(QLatin1String("%1")))
                m_badTexts.insert(std::string(scopeName(scope)) + ": \"" + text.toStdString() + "\"");
        m_items->texts.clear();
        return found;
    }

    // The states of the window a command can change, by name.
    std::map<QString, QString> states()
    {
        std::map<QString, QString> now;
        now["clipboard"] = QString::number(m_test.pasteboard().changes);
        now["preview"] = QString::number(m_test.preview().calls.size());
        now["help"] = QString::number(m_test.help().calls.size());
        now["notification"] = QString::number(m_test.notifications().posted.size());
        now["desktop"] = QString::number(m_desktop.receivedSize());
        now["places"] = QString::number(QFileInfo(placesPath()).size());
        now["title"] = m_window->windowTitle();
        now["tabs"] = QStringLiteral("%1/%2").arg(m_window->tabs().size()).arg(m_window->tabBar()->currentIndex());
        now["page"] = QString::number(m_window->findChild<QStackedWidget*>(QStringLiteral("pages"))->currentIndex());
        now["folder"] = shownFolder() + (pane() && pane()->dataSource() && pane()->dataSource()->isSearch()
                                              ? QStringLiteral(" (search)")
                                              : QString());
        if (pane()) {
            QStringList selected;
            for (const auto& object : pane()->selectedObjects())
                selected << object->path();
            now["selection"] = selected.join(QLatin1Char(','));
            now["rows"] = QString::number(pane()->rows().rowCount({}));
            now["details"] = QString::number(pane()->detailsVisible());
        }
        if (auto* tab = m_window->selectedTab()) {
            auto* model = tab->sidePanelModel();
            QStringList counts;
            for (int i = 0; i < model->rowCount({}); ++i)
                counts << QString::number(model->rowCount(model->index(i, 0)));
            now["sidebar"] = counts.join(QLatin1Char(','));
        }
        QStringList checks;
        for (QAction* top : m_window->menuBar()->actions())
            if (top->menu())
                for (QAction* action : top->menu()->actions())
                    if (action->isCheckable())
                        checks << action->objectName() + QStringLiteral("=%1").arg(action->isChecked());
        now["checks"] = checks.join(QLatin1Char(','));
        if (m_history) {
            QStringList versions;
            for (const QModelIndex& row : m_history->viewPaneController().contentPane()->selectionModel()->selectedRows())
                versions << QString::number(row.row());
            now["versions"] = versions.join(QLatin1Char(','));
        }
        // Start New Compare keeps its first document for the next Compare, which then names it.
        now["compare"] = m_window->commands().title(QStringLiteral("onCompare"), m_window->controllerWithFocus());
        now["toolbar"] = m_window->toolbar().itemIdentifiers().join(QLatin1Char(',')) +
                         QString::number(int(m_window->toolbar().toolbar()->toolButtonStyle()));
        const QWidget* focus = QApplication::focusWidget();
        now["focus"] = focus ? focus->objectName() + QLatin1Char('/') + QLatin1String(focus->metaObject()->className())
                             : QString();
        return now;
    }

    struct Mark
    {
        size_t requests, alerts;
        qsizetype windows, panels, programs;
        std::map<QString, QString> states;
    };
    Mark mark()
    {
        return {s_emulator->requests().size(), m_alerts.asked.size(), m_windows.shown.size(), m_files.asked.size(),
                m_processes.started().size(), states()};
    }
    Happened since(const Mark& from)
    {
        Happened happened;
        const auto requests = s_emulator->requests();
        happened.requests.assign(requests.begin() + std::min(from.requests, requests.size()), requests.end());
        happened.windows = m_windows.shown.mid(from.windows);
        happened.alerts.assign(m_alerts.asked.begin() + from.alerts, m_alerts.asked.end());
        happened.panels = m_files.asked.mid(from.panels);
        happened.programs = m_processes.started().mid(from.programs);
        for (const auto& [name, value] : states())
            if (from.states.count(name) && from.states.at(name) != value)
                happened.changed << name;
        // A window shown counts as a window; the desktop program's log is a program's answer.
        if (happened.changed.contains(QStringLiteral("desktop")))
            happened.programs << QStringLiteral("desktop");
        return happened;
    }

    // Alerts that say a desktop program refused what it was given: the real program's answer to a command
    // line the client should not have made.
    static std::string refusals(const Happened& happened)
    {
        std::string out;
        for (const auto& asked : happened.alerts) {
            const QString text =
                asked.request.title + QLatin1Char('\n') + asked.request.message + QLatin1Char('\n') + asked.request.details;
            if (text.contains(QLatin1String("--help")) || text.contains(QLatin1String("argument missing")) ||
                text.contains(QLatin1String("does not exist")))
                out += " \"" + asked.request.title.toStdString() + ": " + asked.request.message.toStdString() + "\"";
        }
        return out;
    }

    // Waits until what a command started has ended and what it showed is closed.
    void settle()
    {
        // A print run's answer comes from its own thread.
        EXPECT_TRUE(VelLox::Test::waitUntil([] { return GuiAction_print::runningThreads() == 0; }, 30s));
        if (auto server = m_window->selectedServer()) {
            EXPECT_TRUE(server->nonBlockingWaitAllWithWarnAfter(20));
        }
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [this] {
                closeNewWindows();
                return QApplication::activeModalWidget() == nullptr;
            },
            30s))
            << "a modal window stayed open: "
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString()
                                                  : std::string());
        closeNewWindows();
    }

    // Triggers one enabled item and waits for the command's own effect. True when it asked a question,
    // which a second run answers with its acting button.
    struct Outcome
    {
        bool asked = false;
        bool wrote = false;
        bool moved = false; // something moved or deleted without a question (Restore)
    };
    Outcome run(Scope scope, Selection selection, const QString& key, const SweepItem& item, bool goOn)
    {
        const std::string where = std::string(scopeName(scope)) + " \"" + key.toStdString() + "\" with " +
                                  selectionName(selection) + " as " + m_user.toStdString() +
                                  (goOn ? ", its question answered to go on" : "");
        // Where a walk stands, for reading its log.
        std::cout << "[ sweep    ] " << where << std::endl;
        const QString command = commandOf(scope, key);
        const auto effect = effects().find(command);
        m_alerts.goOn = goOn;
        const Mark before = mark();
        const int waitingBefore = m_processes.waiting();
        if (effect != effects().end() && effect->second == effects().at(QStringLiteral("onView")))
            dropViewedFolderCopies();
        // A window shown while the command goes on is closed at once, so that one a later step shows in a
        // loop of its own (a sheet after a download) cannot hold the walk.
        *m_watcher.running = true;
        item.trigger();
        // A menu item's work runs after the menu's own event: it belongs to the trigger.
        QCoreApplication::sendPostedEvents();
        // A run that goes on (the print question still unanswered): the same item, asked afresh as the menus
        // ask it, must not start another meanwhile.
        Happened happened;
        const auto ownEffect = [&] {
            happened = since(before);
            return effect != effects().end() && shows(effect->second, happened);
        };
        bool shown = VelLox::Test::waitUntil([&] { return ownEffect() || m_processes.waiting() > waitingBefore; },
                                             kShowLimit);
        if (m_processes.waiting() > waitingBefore) {
            auto again = collect(scope);
            const auto found = again.find(key);
            EXPECT_TRUE(found == again.end() || !found->second.enabled())
                << where << " stays enabled while its run goes on";
            m_processes.hold(false);
            VelLox::Test::waitUntil([&] { return m_processes.waiting() == 0; }, 10s);
            m_processes.hold(true);
            shown = VelLox::Test::waitUntil(ownEffect, kShowLimit);
        }
        // A run still under way shows its effect at the end of its walk, which on a busy machine can take
        // longer than the limit (a download of the whole configuration folder reads every folder first).
        const auto running = [] {
            const auto windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(), [](const QWidget* widget) {
                return widget->isVisible() && widget->objectName() == QLatin1String("progressWindow");
            });
        };
        if (!shown && running())
            shown = VelLox::Test::waitUntil([&] { return ownEffect() || !running(); }, kRunLimit) && ownEffect();
        settle();
        *m_watcher.running = false;
        happened = since(before);
        m_alerts.goOn = false;
        std::cout << "[ saw      ] " << command.toStdString() << " = " << happened.describe() << std::endl;
        if (effect == effects().end())
            ADD_FAILURE() << where << ": no effect is named for \"" << command.toStdString()
                          << "\"; it did: " << happened.describe();
        else if (knownSilent().count(std::string(scopeName(scope)) + " \"" + key.toStdString() + "\" with " +
                                     selectionName(selection) + (goOn ? ", answered to go on" : "")))
            EXPECT_FALSE(shown) << where << " acts now: take it off the list of known silent items";
        else
            EXPECT_TRUE(shown) << where << " is enabled and did not show its own effect ("
                               << effect->second.toStdString() << "); it did: " << happened.describe();
        const std::string refused = refusals(happened);
        EXPECT_TRUE(refused.empty()) << where << ": the desktop program refused what it was given:" << refused;
        Outcome outcome;
        for (const auto& alert : happened.alerts)
            outcome.asked = outcome.asked || alert.question;
        for (const auto& request : happened.requests) {
            outcome.wrote = outcome.wrote || writes(request.method);
            outcome.moved = outcome.moved || request.method == "MOVE" || request.method == "DELETE";
        }
        return outcome;
    }

    void prepare(Scope scope, Selection selection)
    {
        if (scope == Scope::History || scope == Scope::VersionList) {
            selectVersions(selection);
            return;
        }
        select(selection);
        if (scope == Scope::TabBar && m_secondTab && !HasFatalFailure()) {
            m_window->dispatch(QStringLiteral("onNewTab"));
            ASSERT_TRUE(VelLox::Test::waitUntil([&] { return m_window->tabs().size() == 2; }));
            m_window->tabBar()->setCurrentIndex(0);
        }
    }

    // Every enabled item of the place with the selection, the selection made afresh before each; the items
    // that change the selected objects run last. Then each that asked a question runs again, answered to go
    // on; one whose confirmed run changed the server leaves the next a fresh one.
    void freshIfChanged(Scope scope)
    {
        if (!m_changedServer)
            return;
        m_changedServer = false;
        restart();
        if (!HasFatalFailure() && (scope == Scope::History || scope == Scope::VersionList))
            openHistory();
    }

    // The selection made afresh, on a fresh server where the last item changed the one before.
    bool ready(Scope scope, Selection selection)
    {
        freshIfChanged(scope);
        if (!HasFatalFailure())
            prepare(scope, selection);
        return !HasFatalFailure();
    }

    void walk(Scope scope, Selection selection)
    {
        if (!ready(scope, selection))
            return;
        std::vector<QString> keys, last;
        for (const auto& [key, item] : collect(scope)) {
            if (endsTheWalk(key))
                continue;
            (changesTheSelection(commandOf(scope, key)) ? last : keys).push_back(key);
        }
        keys.insert(keys.end(), last.begin(), last.end());
        std::vector<QString> questions;
        const auto runEach = [&](const std::vector<QString>& which, bool goOn) {
            for (const QString& key : which) {
                if (!ready(scope, selection))
                    return;
                auto items = collect(scope);
                const auto found = items.find(key);
                if (found == items.end() || !found->second.enabled())
                    continue;
                const Outcome outcome = run(scope, selection, key, found->second, goOn);
                if (HasFatalFailure())
                    return;
                if (outcome.asked && !goOn)
                    questions.push_back(key);
                m_changedServer = outcome.moved ||
                                  (goOn && (outcome.wrote || !m_window->isConnected() || !m_window->selectedTab()));
            }
        };
        runEach(keys, false);
        if (!HasFatalFailure())
            runEach(questions, true);
    }

    void walkMainWindow(Selection selection,
                        std::initializer_list<Scope> scopes = {Scope::MenuBar, Scope::Toolbar, Scope::ToolbarMenus,
                                                               Scope::Context, Scope::Keys})
    {
        if (!m_window) {
            signIn();
            if (HasFatalFailure())
                return;
        }
        for (Scope scope : scopes) {
            walk(scope, selection);
            if (HasFatalFailure())
                return;
        }
    }

    // The sidebar rows' menus and the tab bar's, with one tab and with two.
    void walkSidebarAndTabs()
    {
        if (!m_window) {
            signIn();
            if (HasFatalFailure())
                return;
        }
        walk(Scope::Sidebar, Selection::Nothing);
        walk(Scope::TabBar, Selection::Nothing);
        m_secondTab = true;
        walk(Scope::TabBar, Selection::Nothing);
        m_secondTab = false;
    }

    // The history window of the selected document, its versions listed.
    void openHistory()
    {
        if (m_history && m_history->window()->isVisible())
            return;
        select(Selection::Document);
        if (HasFatalFailure())
            return;
        m_window->dispatch(QStringLiteral("onVersionHistory"));
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] {
                m_history = dynamic_cast<HistoryDialog*>(m_window->historyWindow().focusedController());
                return m_history && m_history->viewPaneController().rows().rowCount({}) > 1;
            },
            30s))
            << "the version history window did not list the versions";
        // The window stays for the walk: it is no window a command opened.
        m_ignored << m_history->window();
        std::erase(m_watcher.shown, QPointer<QWidget>(m_history->window()));
    }
    // With a document selected: its oldest version; with two (the same document's history): its two oldest.
    void selectVersions(Selection selection)
    {
        if (!m_history)
            return;
        auto* versions = m_history->viewPaneController().contentPane();
        const int rows = versions->model()->rowCount({});
        versions->selectionModel()->clearSelection();
        const int count = selection == Selection::TwoDocuments ? 2 : 1;
        for (int i = 0; i < count && rows - 1 - i >= 0; ++i)
            versions->selectionModel()->select(versions->model()->index(rows - 1 - i, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString m_user = QStringLiteral("alice");
    VelLox::Test::RecordingDesktop m_desktop;
    AnsweringAlerts m_alerts;
    CancelledFileDialogs m_files;
    CountingProcesses m_processes;
    Platform::XdgWorkspace m_workspace{m_processes};
    Platform::QtAutomation m_automation{m_test.mainThread(), m_processes};
    QList<QPointer<QWidget>> m_ignored;
    WindowLog m_windows;
    // A progress sheet shows a run and closes at its end.
    VelLox::App::Test::ShownWindows m_watcher{[this](QWidget* widget) {
                                     return (m_window && widget == &*m_window) || m_ignored.contains(widget) ||
                                            widget->objectName() == QLatin1String("progressWindow");
                                 },
                                 true};
    std::unique_ptr<App::Test::SweepItems> m_items;
    QList<Selection> m_checkedOut;
    QPointer<HistoryDialog> m_history;
    bool m_secondTab = false;
    // A confirmed command changed what the walk stands on: the next item starts on a fresh server.
    bool m_changedServer = false;
    std::set<std::string> m_badTexts;

    static inline std::unique_ptr<QTemporaryDir> s_repository;
    static inline int s_walks = 0;
};

// One walk a test: each walk is long, and a test ends within the watchdog's time.
TEST_F(CommandSweep, Nothing)
{
    walkMainWindow(Selection::Nothing);
}

TEST_F(CommandSweep, AFolder)
{
    walkMainWindow(Selection::Folder);
}

TEST_F(CommandSweep, TheSidebarRowsAndTheTabs)
{
    walkSidebarAndTabs();
}

TEST_F(CommandSweep, ADocument)
{
    walkMainWindow(Selection::Document);
}

TEST_F(CommandSweep, ADocumentNamedWithSigns)
{
    walkMainWindow(Selection::NamedWithSigns, {Scope::MenuBar, Scope::Toolbar, Scope::ToolbarMenus, Scope::Context});
}

// The version history window of a document: its oldest version, then its two oldest.
TEST_F(CommandSweep, OldVersionsOfADocument)
{
    signIn();
    if (HasFatalFailure())
        return;
    openHistory();
    for (Scope scope : {Scope::History, Scope::VersionList}) {
        walk(scope, Selection::Document);
        walk(scope, Selection::TwoDocuments);
    }
}

TEST_F(CommandSweep, ADocumentCheckedOutHere)
{
    walkMainWindow(Selection::CheckedOut);
}

TEST_F(CommandSweep, ADocumentCheckedOutByAnother)
{
    walkMainWindow(Selection::OtherUsers);
}

TEST_F(CommandSweep, TwoDocuments)
{
    walkMainWindow(Selection::TwoDocuments);
}

TEST_F(CommandSweep, TwoDocumentsCheckedOutHere)
{
    walkMainWindow(Selection::TwoCheckedOut);
}

TEST_F(CommandSweep, TheTrashFolder)
{
    walkMainWindow(Selection::Trash);
}

TEST_F(CommandSweep, TheHomeAndConfigurationFolders)
{
    walkMainWindow(Selection::Home);
    walkMainWindow(Selection::Configuration);
}

TEST_F(CommandSweep, ADocumentInTheTrash)
{
    walkMainWindow(Selection::InTrashDocument);
}

TEST_F(CommandSweep, AFolderInTheTrash)
{
    walkMainWindow(Selection::InTrashFolder);
}

TEST_F(CommandSweep, ASearchResult)
{
    walkMainWindow(Selection::SearchResult);
}

TEST_F(CommandSweep, ADocumentInAReadOnlyFolder)
{
    walkMainWindow(Selection::ReadOnlyDocument);
}

TEST_F(CommandSweep, ADocumentCheckedOutHereInAReadOnlyFolder)
{
    walkMainWindow(Selection::ReadOnlyCheckedOut);
}

// In a folder alice may only read, the greyed Check-Out says so on the toolbar and in the menu, and its key
// (Ctrl+E) says so in the status bar instead of doing nothing.
TEST_F(CommandSweep, AReadOnlyFoldersGreyedCheckOutSaysWhy)
{
    signIn();
    ASSERT_FALSE(HasFatalFailure());
    select(Selection::ReadOnlyDocument);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(m_window->validate(QStringLiteral("onCheckout")));
    const QString readOnly = QStringLiteral("read-only");
    m_window->toolbar().validateVisibleItems();
    QAction* button = m_window->toolbar().item(QStringLiteral("checkout"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().contains(readOnly)) << button->toolTip().toStdString();
    QAction* item = m_window->menuAction(QStringLiteral("onCheckout"));
    ASSERT_NE(item, nullptr);
    QMenu* menu = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("DocumentMenu"));
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(item->statusTip().contains(readOnly)) << item->statusTip().toStdString();
    Q_EMIT menu->aboutToHide();

    ASSERT_TRUE(activateWindow());
    auto* list = m_window->selectedTab()->contentViewController()->contentPane();
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("statusMessage"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return status->isVisible() && status->text().contains(readOnly); }))
        << "Ctrl+E said: " << status->text().toStdString();
}

// An administrator is offered the administration menus and folders besides; the sample gives the
// administrator no home folder.
TEST_F(CommandSweep, NothingAsAnAdministrator)
{
    m_user = QStringLiteral("admin");
    walkMainWindow(Selection::Nothing);
}

TEST_F(CommandSweep, ADocumentAsAnAdministrator)
{
    m_user = QStringLiteral("admin");
    walkMainWindow(Selection::Document);
}

TEST_F(CommandSweep, TheConfigurationFolderAsAnAdministrator)
{
    m_user = QStringLiteral("admin");
    walkMainWindow(Selection::Configuration);
}

TEST_F(CommandSweep, ADocumentInTheTrashAsAnAdministrator)
{
    m_user = QStringLiteral("admin");
    walkMainWindow(Selection::InTrashDocument);
}

TEST_F(CommandSweep, TheSidebarRowsAndTheTabsAsAnAdministrator)
{
    m_user = QStringLiteral("admin");
    walkSidebarAndTabs();
}

} // namespace
} // namespace VelLox::App
