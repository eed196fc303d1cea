// Every command of the main window (menu bar, the content pane's context menu on a document and on a
// folder, the toolbar) run against the emulator with a selection that enables it: each enabled command must show
// something (an alert, a file panel, a window or menu, a request to the server, a change of the window or a
// call of a desktop service), and none may leave a window behind. The table is the list of commands: a
// command the walk finds without a line fails, so a new command gets its line.
#include "app/shell/MainWindowSuite.h"
#include "app/shell/ShownWindows.h"

#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/SidePanelSection.h"
#include "app/browser/ViewPaneController.h"
#include "app/history/GuiAction_history.h"
#include "app/history/HistoryDialog.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/reports/ReportController.h"
#include "app/shell/ClientToolBarController.h"
#include "netlib/HttpClientConnection.h"
#include "davclient/client/ClientDELETE.h"
#include "app/folders/MakeFolderDialogController.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/widgets/ImageToolbarItem.h"
#include "guilib/widgets/ValidatableToolbarItem.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingNotifications.h"
#include "qtsupport/RecordingPreview.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/RecordingWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <iostream>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <span>
#include <vector>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;

// Alerts answered as a cautious user does: "Cancel" where there is one, else the last button (the default
// where there is one only).
class CancellingAlerts : public Platform::Alerts
{
public:
    Platform::AlertAnswer run(const Platform::AlertRequest& request) override
    {
        asked.push_back(request);
        return answer(request);
    }
    void runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion) override
    {
        asked.push_back(request);
        QTimer::singleShot(0, qApp, [completion = std::move(completion), answered = answer(request)] {
            completion(answered);
        });
    }
    std::vector<Platform::AlertRequest> asked;

private:
    static Platform::AlertAnswer answer(const Platform::AlertRequest& request)
    {
        const int cancel = int(request.buttons.indexOf(QStringLiteral("Cancel")));
        if (cancel >= 0)
            return {cancel, false, {}};
        return {request.buttons.size() > 1 ? int(request.buttons.size()) - 1 : 0, false, {}};
    }
};

// File panels the user cancels.
class CancellingFileDialogs : public Platform::FileDialogs
{
public:
    QStringList run(QWidget*, const Platform::FileDialogRequest& request) override
    {
        asked.push_back(request);
        return {};
    }
    void runSheet(QWidget*, const Platform::FileDialogRequest& request, Completion completion) override
    {
        asked.push_back(request);
        QTimer::singleShot(0, qApp, [completion = std::move(completion)] { completion({}); });
    }
    std::vector<Platform::FileDialogRequest> asked;
};

enum class Scope { MenuBar, Content, Sidebar, Toolbar };
// What is selected when the command runs. Sidebar commands run on the sidebar row that offers them.
// Document is Projects/budget.csv; Subscribed another document, Projects/Meetings/kickoff.txt, subscribed to.
enum class Selection { Nothing, Folder, Document, CheckedOut, Subscribed, SidebarRow };
enum class Effect {
    Alert,      // a scripted alert was asked
    FileDialog, // a scripted file panel was asked
    Window,     // a window or dialog of the client appeared
    Menu,       // a pop-up menu appeared
    Request,    // the emulator received a request (of `method` when given)
    Change,     // the main window changed: tabs, shown folder, selection, a checked item, the page
    Desktop,    // a desktop service was called: workspace, preview, clipboard, mail, help, processes
    Disabled,   // disabled with the row's selection, by design
    Skipped,    // enabled, but cannot run in a test; `why` says why
};

const char* effectName(Effect effect)
{
    static const char* names[] = {"Alert",   "FileDialog", "Window",   "Menu",   "Request",
                                  "Change",  "Desktop",    "Disabled", "Skipped"};
    return names[int(effect)];
}

struct Row
{
    const char* key; // the action's object name, else its text without "&"
    Selection selection;
    Effect effect;
    const char* method = nullptr; // Request: the method that must reach the emulator
    const char* why = nullptr;    // Disabled, Skipped: the reason
    const char* first = nullptr;  // an action of the same scope run before this one (Forward after Back)
};

// The commands of one place (the menu bar, a context menu, the toolbar): every action found there must have
// a line.
struct Table
{
    Scope scope;
    std::span<const Row> rows;
};

using S = Selection;
using E = Effect;

// One line per command, in the order the commands run within a selection: commands that leave the window
// elsewhere (Disconnect) run last. The walk's settings offer the download command and a compare tool for
// every type of file, so that those commands are enabled for a plain document.
const Row kMenuBarRows[] = {
    // File
    {"onAddServer", S::Nothing, E::Window},
    {"onRemoveServer", S::Nothing, E::Alert},
    {"onNewTab", S::Nothing, E::Change},
    {"onCloseOtherTabs", S::Nothing, E::Change, nullptr, nullptr, "onNewTab"},
    {"onAddDocument", S::Nothing, E::FileDialog},
    {"onNewFolder", S::Nothing, E::Window},
    {"onCreateDocument", S::Nothing, E::Window},
    {"onTemplates", S::Folder, E::Disabled, nullptr, "administrators only"},
    {"onExit", S::Nothing, E::Skipped, nullptr, "Quit ends the event loop and the process with it"},
    // Edit and Document: the commands that leave the document as it was first, then those that change it.
    {"copy", S::Document, E::Desktop},
    {"copyDownload", S::Document, E::Desktop},
    {"onView", S::Document, E::Request, "GET"},
    {"onQuicklook", S::Document, E::Desktop},
    {"onVersionHistory", S::Document, E::Window},
    {"onEditDocumentProperties", S::Document, E::Window},
    {"onEmailAsAttachment", S::Document, E::Desktop},
    // Start New Compare names the document in the Compare item; Compare refuses the same document, and runs
    // the compare tool on another (the Subscribed walk, after this one).
    {"onCompareStart", S::Document, E::Change},
    {"onCompare", S::Document, E::Alert, nullptr, nullptr, "onCompareStart"},
    // Printing hands the file to the print tool, with no window of its own.
    {"onPrint", S::Document, E::Desktop},
    {"onPrintSpecial", S::Document, E::Disabled, nullptr, "a footer is stamped on a PDF or a .docx only"},
    {"onSubscribe", S::Document, E::Window},
    {"onUnSubscribe", S::Subscribed, E::Alert},
    {"onCompare", S::Subscribed, E::Desktop},
    {"onCreateShare", S::Document, E::Window},
    {"onCopyLinkToClipboard", S::Document, E::Desktop},
    {"onShowInFinder", S::Document, E::Desktop},
    {"onBack", S::Document, E::Change},
    {"onForward", S::Document, E::Change, nullptr, nullptr, "onBack"},
    {"onRename", S::Document, E::Window},
    {"onDuplicate", S::Document, E::Change},
    // Before the check-out: a checked-out document cannot be moved to the trash.
    {"onDelete", S::Document, E::Alert},
    {"onCheckout", S::Document, E::Request, "CHECKOUT"},
    {"paste", S::Folder, E::Disabled, nullptr, "nothing copied yet"},
    {"onEmptyMyTrash", S::Nothing, E::Alert},
    {"onRestoreTrash", S::Nothing, E::Disabled, nullptr, "only in the trash"},
    {"onMetatags", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onCheckin", S::CheckedOut, E::Window},
    {"onCancelCheckout", S::CheckedOut, E::Request, "UNCHECKOUT"},
    {"onEditFolderProperties", S::Folder, E::Disabled, nullptr, "administrators only"},
    {"onPermissions", S::Folder, E::Disabled, nullptr, "administrators only"},
    {"onAddFavourite", S::Folder, E::Request, "PUT"},
    // View
    {"onRefresh", S::Folder, E::Request, "PROPFIND"},
    {"onOpenInTab", S::Folder, E::Change},
    {"onShowInFinder", S::Document, E::Desktop},
    {"onNewQuery", S::Nothing, E::Change},
    {"onViewAdminFolders", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onShowEveryFolder", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onCustomizeToolbar", S::Nothing, E::Window},
    // Tools
    {"onReports", S::Nothing, E::Window},
    {"onReports/mmSettings", S::Nothing, E::Window},
    {"onChangePassword", S::Nothing, E::Window},
    {"onPreferences", S::Nothing, E::Window},
    {"onCheckForUpdates", S::Nothing, E::Disabled, nullptr, "no update feed is configured"},
    {"onOpenWindow", S::Nothing, E::Desktop},
    {"onAddToPlaces", S::Nothing, E::Desktop},
    // Administration: alice is no administrator.
    {"onGroupUser", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onImportProfiles", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onEmailImportManager", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onEmailImportPasswords", S::Nothing, E::Window},
    {"onEmailServerConfig", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onOpenBackup", S::Nothing, E::Disabled, nullptr, "administrators only"},
    {"onOpenChecker", S::Nothing, E::Disabled, nullptr, "administrators only"},
    // Last: leaves the window without a connection.
    {"onDisconnectServer", S::Nothing, E::Change},
};
const Table kMenuBar{Scope::MenuBar, kMenuBarRows};

// The toolbar, every button the user can choose shown.
const Row kToolbarRows[] = {
    {"paste", S::Folder, E::Disabled, nullptr, "nothing copied yet"},
    {"permissions", S::Folder, E::Disabled, nullptr, "administrators only"},
    {"newfolder", S::Nothing, E::Window},
    {"adddocument", S::Nothing, E::FileDialog},
    {"createdocument", S::Nothing, E::Window},
    {"searchviews", S::Nothing, E::Window},
    {"refresh", S::Nothing, E::Request, "PROPFIND"},
    {"advancedSearch", S::Nothing, E::Change},
    // With one server, connected: the button logs out.
    {"chooseserver", S::Nothing, E::Request, "LOGOUT"},
    {"quicklook", S::Document, E::Desktop},
    {"versionhistory", S::Document, E::Window},
    {"mailattachment", S::Document, E::Desktop},
    {"addtags", S::Document, E::Window},
    {"copyLink", S::Document, E::Desktop},
    {"print", S::Document, E::Desktop},
    {"printSpecial", S::Document, E::Disabled, nullptr, "a footer is stamped on a PDF or a .docx only"},
    {"compare", S::Document, E::Menu},
    {"copy", S::Document, E::Desktop},
    {"subscribeUnsubscribe", S::Document, E::Window},
    {"backButton", S::Document, E::Change},
    {"forwardButton", S::Document, E::Change, nullptr, nullptr, "backButton"},
    {"rename", S::Document, E::Window},
    {"duplicate", S::Document, E::Change},
    {"moveToTrash", S::Document, E::Alert},
    {"checkout", S::Document, E::Request, "CHECKOUT"},
    {"checkin", S::CheckedOut, E::Window},
    // Subscribed, the button unsubscribes, after a question.
    {"subscribeUnsubscribe", S::Subscribed, E::Alert},
};
const Table kToolbar{Scope::Toolbar, kToolbarRows};

// The content pane's context menu, opened on the selected row; its items are named by their titles, which
// follow the selection.
const Row kContentRows[] = {
    // A document. Before Copy: nothing copied yet; before the check-out: nothing to check in.
    {"Paste", S::Document, E::Disabled, nullptr, "nothing copied yet"},
    {"Paste All Versions", S::Document, E::Disabled, nullptr, "nothing copied yet"},
    {"Paste Latest Version", S::Document, E::Disabled, nullptr, "nothing copied yet"},
    {"Move", S::Document, E::Disabled, nullptr, "nothing copied yet"},
    {"Check-In to Confirm Changes", S::Document, E::Disabled, nullptr, "not checked out"},
    {"Undo Lock (Discard Changes)", S::Document, E::Disabled, nullptr, "not checked out"},
    {"Compare Not Started", S::Document, E::Disabled, nullptr, "no compare started"},
    {"Restore from Trash", S::Document, E::Disabled, nullptr, "only in the trash"},
    {"Edit Folder Properties", S::Document, E::Disabled, nullptr, "administrators only"},
    {"Permissions", S::Document, E::Disabled, nullptr, "administrators only"},
    {"Open in New Tab", S::Document, E::Disabled, nullptr, "folders only"},
    {"Print Special", S::Document, E::Disabled, nullptr, "a footer is stamped on a PDF or a .docx only"},
    {"Unsubscribe", S::Document, E::Disabled, nullptr, "not subscribed"},
    {"Copy", S::Document, E::Desktop},
    {"Copy Documents to Clipboard", S::Document, E::Desktop},
    {"copyLinkChoice", S::Document, E::Desktop},
    {"Quick Look \"budget.csv\"", S::Document, E::Desktop},
    {"Version History", S::Document, E::Window},
    {"Update Document Tags", S::Document, E::Window},
    {"Mail as Attachment", S::Document, E::Desktop},
    {"Start New Compare", S::Document, E::Change},
    {"Print", S::Document, E::Desktop},
    {"Subscribe", S::Document, E::Window},
    {"Create Share", S::Document, E::Window},
    // The copy Quick Look, Mail and Print fetched serves: no request, the download's report.
    {"Download File", S::Document, E::Window},
    {"Show in File Manager", S::Document, E::Desktop},
    {"Add Existing File(s)", S::Document, E::FileDialog},
    {"New Folder", S::Document, E::Window},
    {"Create Document from Master", S::Document, E::Window},
    {"Add to Favourites", S::Document, E::Request, "PUT"},
    {"Rename", S::Document, E::Window},
    {"Duplicate", S::Document, E::Change},
    {"Move to Trash", S::Document, E::Alert},
    {"Check-Out to Edit (Lock)", S::Document, E::Request, "CHECKOUT"},
    // A folder.
    {"Version History", S::Folder, E::Disabled, nullptr, "documents only"},
    {"Update Document Tags", S::Folder, E::Disabled, nullptr, "documents only"},
    {"Print", S::Folder, E::Disabled, nullptr, "documents only"},
    {"Start New Compare", S::Folder, E::Disabled, nullptr, "documents only"},
    {"Add to Favourites", S::Folder, E::Request, "PUT"},
    {"Copy", S::Folder, E::Desktop},
    {"Copy Documents to Clipboard", S::Folder, E::Desktop},
    {"copyLinkChoice", S::Folder, E::Desktop},
    {"Quick Look \"Projects\"", S::Folder, E::Desktop},
    {"Mail Folder Contents as Attachments", S::Folder, E::Desktop},
    {"Subscribe", S::Folder, E::Window},
    {"Create Share", S::Folder, E::Window},
    {"Download Files", S::Folder, E::Window},
    {"Add Existing File(s)", S::Folder, E::FileDialog},
    {"New Folder", S::Folder, E::Window},
    {"Create Document from Master", S::Folder, E::Window},
    {"Open in New Tab", S::Folder, E::Change},
    {"Rename", S::Folder, E::Window},
    {"Duplicate", S::Folder, E::Change},
    {"Move to Trash", S::Folder, E::Alert},
    {"Check-Out Folder Contents to Edit (Lock)", S::Folder, E::Request, "CHECKOUT"},
    // Nothing changed: the check-in gives the locks back.
    {"Check-In Folder Contents to Confirm Changes", S::Folder, E::Request, "UNCHECKOUT"},
    {"Undo Lock (Discard Changes)", S::Folder, E::Alert},
};
const Table kContent{Scope::Content, kContentRows};

QString keyOf(const QAction* action)
{
    return action->objectName().isEmpty() ? QString(action->text()).remove(QLatin1Char('&'))
                                          : action->objectName();
}

class CommandTable : public Test::MainWindowSuite
{
protected:
    CommandTable()
    {
        m_services.alerts = &m_alerts;
        m_services.fileDialogs = &m_files;
        // The download command offered, and a compare tool for every type of file.
        m_test.userDefaults().setValue(QStringLiteral("SupportDownload"), true);
        m_test.userDefaults().setValue(QStringLiteral("Alt1Comparer"), 101);
        m_test.userDefaults().setValue(QStringLiteral("FileTypeComparer"), QString());
        // The places are the process's, not the test's: a place an earlier test in this process added would
        // make this test's Add to File Manager Places change nothing.
        QFile::remove(placesPath());
    }
    ~CommandTable() override
    {
        closeNewWindows();
    }

    void closeNewWindows() { m_watcher.closeAll(); }

    // The folder the list shows (the window's current folder is the selected one where a folder is selected).
    QString shownFolder()
    {
        const auto root = pane() && pane()->dataSource() ? pane()->dataSource()->rootDavObject() : nullptr;
        return root ? root->path() : QString();
    }

    // Shows `folder` (a path of names under Contents) in the first tab, the only one, and selects `row`
    // there (empty: nothing).
    void show(const QStringList& folder, const QString& row)
    {
        while (m_window->tabs().size() > 1)
            m_window->closeTab(m_window->tabs().size() - 1);
        m_window->tabBar()->setCurrentIndex(0);
        auto* tab = m_window->selectedTab();
        ASSERT_NE(tab, nullptr);
        if (!shownFolder().endsWith(QStringLiteral("Contents/") + folder.join('/') +
                                    (folder.isEmpty() ? QString() : QStringLiteral("/")))) {
            tab->showFolder(m_window->selectedServer()->contentsFolder(), nullptr, 0);
            for (const QString& name : folder) {
                ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(name).isValid(); }, 30s)) << name.toStdString();
                const auto object = pane()->rows().davObjectForIndex(rowNamed(name));
                tab->showFolder(object->asCollection(), nullptr, 0);
            }
        }
        pane()->contentPane()->selectionModel()->clearSelection();
        if (row.isEmpty())
            return;
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(row).isValid(); }, 30s)) << row.toStdString();
        pane()->contentPane()->selectionModel()->select(rowNamed(row), QItemSelectionModel::ClearAndSelect |
                                                                            QItemSelectionModel::Rows);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] {
            const auto selected = pane()->selectedObjects();
            return selected.size() == 1 && selected.first()->baseName() == row;
        }));
    }

    void select(Selection selection)
    {
        switch (selection) {
        case Selection::Nothing:
        case Selection::SidebarRow:
            return show({}, {});
        case Selection::Folder:
            return show({}, QStringLiteral("Projects"));
        case Selection::Document:
            return show({QStringLiteral("Projects")}, QStringLiteral("budget.csv"));
        case Selection::CheckedOut:
            show({QStringLiteral("Projects")}, QStringLiteral("plan.txt"));
            if (!HasFatalFailure() && !m_window->validate(QStringLiteral("onCheckin"))) {
                m_window->dispatch(QStringLiteral("onCheckout"));
                ASSERT_TRUE(VelLox::Test::waitUntil(
                    [this] {
                        closeNewWindows();
                        return m_window->validate(QStringLiteral("onCheckin"));
                    },
                    30s))
                    << "plan.txt is not checked out";
                ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
                closeNewWindows();
            }
            return;
        case Selection::Subscribed:
            show({QStringLiteral("Projects"), QStringLiteral("Meetings")}, QStringLiteral("kickoff.txt"));
            if (!HasFatalFailure() && !m_window->validate(QStringLiteral("onUnSubscribe")))
                subscribe();
            return;
        }
    }

    // Subscribes to the selected document as the user does: Subscribe, "Notify me of updated files", OK.
    void subscribe()
    {
        ASSERT_TRUE(m_window->validate(QStringLiteral("onSubscribe"))) << "kickoff.txt cannot be subscribed to";
        m_window->dispatch(QStringLiteral("onSubscribe"));
        QPointer<QDialog> dialog;
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] {
                dialog = m_window->findChild<QDialog*>(QStringLiteral("EmailNotificationDialog"));
                return dialog && dialog->isVisible();
            },
            30s));
        auto* updated = dialog->findChild<QCheckBox*>(QStringLiteral("updatedFileButton"));
        ASSERT_TRUE(updated && updated->isEnabled());
        updated->click();
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        ASSERT_TRUE(VelLox::Test::waitUntil([this] { return m_window->validate(QStringLiteral("onUnSubscribe")); },
                                            30s))
            << "kickoff.txt is not subscribed";
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    }

    // The actions of a scope as the user sees them now: validated, visible, no submenu entries.
    std::map<QString, QPointer<QAction>> collect(Scope scope)
    {
        std::map<QString, QPointer<QAction>> found;
        const auto add = [&](QAction* action) {
            if (action->isSeparator() || action->menu() || !action->isVisible())
                return;
            QString key = keyOf(action);
            if (found.count(key))
                key += QLatin1Char('/') + QString(action->text()).remove(QLatin1Char('&'));
            found[key] = action;
        };
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            Q_EMIT menu->aboutToShow();
            for (QAction* action : menu->actions()) {
                if (action->menu() && action->isVisible())
                    walk(action->menu());
                add(action);
            }
        };
        switch (scope) {
        case Scope::MenuBar:
            for (QAction* top : m_window->menuBar()->actions())
                if (top->menu())
                    walk(top->menu());
            break;
        case Scope::Content: {
            m_contextMenu = std::make_unique<QMenu>();
            const auto selected = pane()->contentPane()->selectionModel()->selectedRows();
            pane()->menuNeedsUpdate(m_contextMenu.get(), selected.isEmpty() ? QModelIndex() : selected.first());
            walk(m_contextMenu.get());
            break;
        }
        case Scope::Sidebar:
            if (m_sidebarRow.isValid()) {
                m_contextMenu = std::make_unique<QMenu>();
                m_window->selectedTab()->updateSidebarMenu(m_contextMenu.get(), m_sidebarRow);
                walk(m_contextMenu.get());
            }
            break;
        case Scope::Toolbar:
            m_window->toolbar().validateVisibleItems();
            for (QAction* item : m_window->toolbar().toolbar()->actions()) {
                auto* validatable = qobject_cast<Gui::ValidatableToolbarItem*>(item);
                if (!validatable || !item->isVisible())
                    continue;
                if (validatable->identifier() == QLatin1String("back")) {
                    for (const char* name : {"backButton", "forwardButton"})
                        if (auto* button = m_window->toolbar().toolbar()->findChild<QToolButton*>(name))
                            found[QString::fromLatin1(name)] = button->defaultAction()
                                                                   ? button->defaultAction()
                                                                   : validatable;
                    continue;
                }
                found[validatable->identifier()] = item;
            }
            break;
        }
        return found;
    }

    bool enabled(Scope scope, const QString& key, QAction* action)
    {
        if (scope == Scope::Toolbar) {
            if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(action))
                return image->button()->isEnabled();
            if (key == QLatin1String("backButton") || key == QLatin1String("forwardButton"))
                return m_window->toolbar().toolbar()->findChild<QToolButton*>(key)->isEnabled();
        }
        return action->isEnabled();
    }

    void trigger(Scope scope, const QString& key, QAction* action)
    {
        *m_watcher.running = true;
        if (scope == Scope::Toolbar) {
            if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(action))
                image->button()->click();
            else if (auto* button = m_window->toolbar().toolbar()->findChild<QToolButton*>(key))
                button->click();
            else
                action->trigger();
        } else {
            action->trigger();
        }
        // A menu item's work runs after the menu's own event: it belongs to the trigger.
        QCoreApplication::sendPostedEvents();
        *m_watcher.running = false;
    }

    // What a command can be seen to have done.
    struct Seen
    {
        size_t alerts = 0, files = 0, windows = 0, menus = 0, requests = 0;
        QString window, desktop;
        std::vector<std::string> methods;
    };
    QString windowState()
    {
        QStringList state;
        state << m_window->windowTitle() << QString::number(m_window->tabs().size())
              << QString::number(m_window->tabBar()->currentIndex())
              << QString::number(m_window->findChild<QStackedWidget*>(QStringLiteral("pages"))->currentIndex())
              << shownFolder();
        if (pane()) {
            for (const auto& object : pane()->selectedObjects())
                state << object->path();
            state << QString::number(pane()->rows().rowCount({}));
            for (int row = 0; row < pane()->rows().rowCount({}); ++row)
                if (const auto object = pane()->rows().davObjectForIndex(pane()->rows().index(row, 0, {})))
                    state << object->baseName();
        }
        if (auto* tab = m_window->selectedTab())
            state << QString::number(tab->locationHistory().canGoBack())
                  << QString::number(tab->locationHistory().canGoForward());
        for (QAction* top : m_window->menuBar()->actions())
            if (top->menu())
                for (QAction* action : top->menu()->actions())
                    if (action->isCheckable())
                        state << QString::number(action->isChecked());
        // The Compare item names the document a compare starts from.
        state << m_window->commands().title(QStringLiteral("onCompare"), m_window->controllerWithFocus());
        state << m_window->toolbar().itemIdentifiers();
        for (int i = 0; i < m_window->selectedTab()->sidePanelModel()->rowCount({}); ++i) {
            const QModelIndex section = m_window->selectedTab()->sidePanelModel()->index(i, 0);
            state << QString::number(m_window->selectedTab()->sidePanelModel()->rowCount(section));
        }
        return state.join(QLatin1Char('|'));
    }
    QString desktopState()
    {
        return QStringList{QString::number(m_test.workspace().calls.size()),
                           QString::number(m_test.preview().calls.size()),
                           QString::number(m_test.processes().calls().size()),
                           QString::number(m_test.help().calls.size()),
                           QString::number(m_test.notifications().posted.size()),
                           QString::number(m_test.pasteboard().changes),
                           QString::number(m_test.automation().requests().size()),
                           QString::fromUtf8(placesFile())}
            .join(QLatin1Char('|'));
    }
    // The file manager's places, where Add to File Manager Places writes.
    static QString placesPath()
    {
        return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME").isEmpty() ? qgetenv("HOME") + "/.config"
                                                                         : qgetenv("XDG_CONFIG_HOME")) +
               QStringLiteral("/gtk-3.0/bookmarks");
    }
    static QByteArray placesFile()
    {
        QFile file(placesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    Seen now()
    {
        Seen seen;
        seen.alerts = m_alerts.asked.size();
        seen.files = m_files.asked.size();
        seen.windows = m_watcher.windows;
        seen.menus = m_watcher.menus;
        const auto requests = s_emulator->requests();
        seen.requests = requests.size();
        for (const auto& request : requests)
            seen.methods.push_back(request.method);
        seen.window = m_window->isConnected() || m_window->selectedTab() ? windowState() : QString();
        seen.desktop = desktopState();
        return seen;
    }
    static bool shows(const Seen& before, const Seen& after, const Row& row)
    {
        switch (row.effect) {
        case Effect::Alert:
            return after.alerts > before.alerts;
        case Effect::FileDialog:
            return after.files > before.files;
        case Effect::Window:
            return after.windows > before.windows;
        case Effect::Menu:
            return after.menus > before.menus;
        case Effect::Request:
            if (!row.method)
                return after.requests > before.requests;
            for (size_t i = before.requests; i < after.methods.size(); ++i)
                if (after.methods[i] == row.method)
                    return true;
            return false;
        case Effect::Change:
            return after.window != before.window;
        case Effect::Desktop:
            return after.desktop != before.desktop;
        default:
            return false;
        }
    }
    static std::string describe(const Seen& before, const Seen& after)
    {
        std::string out;
        if (after.alerts > before.alerts)
            out += " Alert";
        if (after.files > before.files)
            out += " FileDialog";
        if (after.windows > before.windows)
            out += " Window";
        if (after.menus > before.menus)
            out += " Menu";
        for (size_t i = before.requests; i < after.methods.size(); ++i)
            out += " Request:" + after.methods[i];
        if (after.window != before.window)
            out += " Change(" + before.window.toStdString() + " -> " + after.window.toStdString() + ")";
        if (after.desktop != before.desktop)
            out += " Desktop";
        return out.empty() ? " nothing" : out;
    }

    // Signs in on the first call, makes the selection and runs every line of the table for it; every
    // action the table's place offers then must have a line.
    void walk(const Table& table, Selection selection)
    {
        if (HasFatalFailure())
            return;
        if (!m_window || !m_window->isConnected()) {
            signIn();
            if (HasFatalFailure())
                return;
        }
        select(selection);
        if (HasFatalFailure())
            return;
        for (const auto& [key, action] : collect(table.scope)) {
            bool listed = false;
            for (const Row& row : table.rows)
                listed = listed || key == QLatin1String(row.key);
            EXPECT_TRUE(listed) << "no line for " << key.toStdString() << " (add it to the table)";
        }
        for (const Row& row : table.rows) {
            if (row.selection != selection)
                continue;
            SCOPED_TRACE(row.key);
            runRow(table.scope, row);
            if (HasFatalFailure())
                return;
        }
    }

    void runRow(Scope scope, const Row& row)
    {
        const QString key = QString::fromLatin1(row.key);
        select(row.selection);
        if (row.first) {
            auto actions = collect(scope);
            QAction* first = actions[QString::fromLatin1(row.first)];
            ASSERT_TRUE(first && enabled(scope, QString::fromLatin1(row.first), first)) << row.first;
            trigger(scope, QString::fromLatin1(row.first), first);
            VelLox::Test::waitUntil([] { return false; }, 0ms);
            closeNewWindows();
        }
        auto actions = collect(scope);
        QPointer<QAction> action = actions[key];
        // A command not offered at all is as unavailable as a disabled one.
        if (!action && row.effect == Effect::Disabled)
            return;
        ASSERT_TRUE(action) << "the line names an action not offered with its selection";
        const bool on = enabled(scope, key, action);
        if (row.effect == Effect::Disabled) {
            EXPECT_FALSE(on) << "enabled although the table says: " << row.why;
            return;
        }
        if (row.effect == Effect::Skipped)
            return;
        if (!on) {
            ADD_FAILURE() << "disabled with its selection";
            return;
        }
        const Seen before = now();
        trigger(scope, key, action);
        Seen after = now();
        const bool shown = VelLox::Test::waitUntil(
            [&] {
                after = now();
                return shows(before, after, row);
            },
            30s);
        EXPECT_TRUE(shown) << "expected " << effectName(row.effect) << (row.method ? row.method : "")
                           << ", saw" << describe(before, after);
        // What the command started has ended before the next one runs; what it showed is closed.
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
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                                  : "")
            << " " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "");
        EXPECT_TRUE(m_test.modalGate().isOpen()) << "a modal loop is still running";
        closeNewWindows();
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_TRUE(top == &*m_window || !top->isVisible() || qobject_cast<QMenu*>(top))
                << "a window stayed open: " << top->metaObject()->className() << " "
                << top->objectName().toStdString();
    }

    void signIn()
    {
        window();
        login();
        if (HasFatalFailure())
            return;
        // Create Document from Master is offered once the login's question on master documents is answered.
        ASSERT_TRUE(
            VelLox::Test::waitUntil([&] { return m_window->createDocument().supported().has_value(); }, 30s));
        // Every command's button on the toolbar.
        m_window->toolbar().setItemIdentifiers(ClientToolBarController::allowedItemIdentifiers());
    }

    CancellingAlerts m_alerts;
    CancellingFileDialogs m_files;
    // The progress sheet shows a run and closes at its end; closing it would stop the run.
    VelLox::App::Test::ShownWindows m_watcher{[this](QWidget* widget) {
                                     return (m_window && widget == &*m_window) ||
                                            widget->objectName() == QLatin1String("progressWindow");
                                 },
                                 false};
    std::unique_ptr<QMenu> m_contextMenu;
    QPersistentModelIndex m_sidebarRow;
};

// Each walk in a suite of its own: each suite starts its own emulator, so one walk's check-outs and copies
// never meet another's.
class CommandTableMenuBar : public CommandTable
{
};
class CommandTableMenuBarDocument : public CommandTable
{
};
class CommandTableMenuBarCheckedOut : public CommandTable
{
};
class CommandTableToolbar : public CommandTable
{
};
class CommandTableToolbarDocument : public CommandTable
{
};

TEST_F(CommandTableMenuBar, WithNothingSelectedOrAFolder)
{
    walk(kMenuBar, Selection::Folder);
    walk(kMenuBar, Selection::Nothing);
}

TEST_F(CommandTableMenuBarDocument, WithADocumentOrASubscribedOne)
{
    walk(kMenuBar, Selection::Document);
    walk(kMenuBar, Selection::Subscribed);
}

TEST_F(CommandTableMenuBarCheckedOut, WithACheckedOutDocument)
{
    walk(kMenuBar, Selection::CheckedOut);
}

TEST_F(CommandTableToolbar, WithAFolderOrNothingSelected)
{
    walk(kToolbar, Selection::Folder);
    walk(kToolbar, Selection::Nothing);
}

TEST_F(CommandTableToolbarDocument, WithADocumentACheckedOutOrASubscribedOne)
{
    walk(kToolbar, Selection::Document);
    walk(kToolbar, Selection::CheckedOut);
    walk(kToolbar, Selection::Subscribed);
}

class CommandTableContentDocument : public CommandTable
{
};
class CommandTableContentFolder : public CommandTable
{
};

TEST_F(CommandTableContentDocument, WithADocument)
{
    walk(kContent, Selection::Document);
}

TEST_F(CommandTableContentFolder, WithAFolder)
{
    walk(kContent, Selection::Folder);
}

// One command, one name: a command that the main menu and the list's menu both offer reads the same in
// both (the main menu's "..." aside), for a document and for a folder; on a folder, Check-Out, Check-In and
// Mail say that they act on what the folder holds.
class CommandNames : public CommandTable
{
};

TEST_F(CommandNames, TheMenusNameACommandOneWayAndAFoldersCommandsSayWhatTheyActOn)
{
    signIn();
    ASSERT_FALSE(HasFatalFailure());
    const char* inBoth[] = {"onCheckout",     "onCheckin",     "onCancelCheckout",
                            "onDelete",       "onAddFavourite", "onRestoreTrash",
                            "onShowInFinder", "onRename",      "onDuplicate",
                            "onQuicklook",    "onView",        "onVersionHistory",
                            "onEmailAsAttachment", "onEditDocumentProperties", "onEditFolderProperties",
                            "onPermissions",  "onCompareStart", "copy",
                            "copyDownload",   "onOpenInTab",   "onAddDocument",
                            "onNewFolder",    "onCreateDocument"};
    const auto plain = [](const QAction* action) {
        QString text = QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&')).replace(QStringLiteral("\x01"), QStringLiteral("&"));
        if (text.endsWith(QStringLiteral("...")))
            text.chop(3);
        return text;
    };
    for (const Selection selection : {Selection::Document, Selection::Folder}) {
        SCOPED_TRACE(selection == Selection::Folder ? "a folder" : "a document");
        select(selection);
        ASSERT_FALSE(HasFatalFailure());
        const auto menuBar = collect(Scope::MenuBar);
        QStringList listTitles;
        for (const auto& [key, action] : collect(Scope::Content))
            if (action)
                listTitles << plain(action);
        for (const char* key : inBoth) {
            const auto found = menuBar.find(QString::fromLatin1(key));
            ASSERT_NE(found, menuBar.end()) << key;
            if (!found->second->isVisible())
                continue;
            const QString title = plain(found->second);
            EXPECT_TRUE(listTitles.contains(title))
                << key << ": the main menu's \"" << title.toStdString() << "\" is not in the list's menu: "
                << listTitles.join(QStringLiteral(" | ")).toStdString();
        }
        if (selection != Selection::Folder)
            continue;
        for (const char* key : {"onCheckout", "onCheckin", "onEmailAsAttachment"})
            EXPECT_TRUE(plain(menuBar.at(QString::fromLatin1(key))).contains(QStringLiteral("Folder Contents")))
                << key << " on a folder reads \"" << plain(menuBar.at(QString::fromLatin1(key))).toStdString()
                << "\"";
    }
}

// Keys pressed in the window as a person presses them, with no menu opened before: each acts on what is
// selected at that moment, and the toolbar follows what a run changed without anything else happening.
class KeysTest : public CommandTable
{
protected:
    void SetUp() override
    {
        signIn();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(activateWindow());
    }
    // The key goes to the window with `focus` holding the keyboard, through the window's shortcuts first.
    void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        EXPECT_TRUE(activateWindow());
        focus->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(m_window->windowHandle(), key, modifiers);
    }
    QString listed()
    {
        const auto root = pane() && pane()->dataSource() ? pane()->dataSource()->rootDavObject() : nullptr;
        return root ? root->path() : QString();
    }
    bool sent(const std::string& method, const std::string& path)
    {
        for (const auto& request : s_emulator->requests())
            if (request.method == method && request.target.find(path) != std::string::npos)
                return true;
        return false;
    }
    // Version History on the selection, once its window lists the versions; closed with the test's windows.
    HistoryDialog* openHistory()
    {
        m_window->dispatch(QStringLiteral("onVersionHistory"));
        HistoryDialog* history = nullptr;
        if (!VelLox::Test::waitUntil(
                [&] {
                    history = dynamic_cast<HistoryDialog*>(m_window->historyWindow().focusedController());
                    return history && history->viewPaneController().rows().rowCount({}) > 0;
                },
                30s))
            return nullptr;
        m_watcher.shown.push_back(history->window());
        return history;
    }
    bool toolbarEnabled(const char* identifier)
    {
        auto* item = m_window->toolbar().item(QString::fromLatin1(identifier));
        return item && enabled(Scope::Toolbar, QString::fromLatin1(identifier), item);
    }
};

TEST_F(KeysTest, FileListKeysOpenAndGoUp)
{
    struct Case
    {
        const char* name;
        QStringList folder;
        const char* row;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* listedAfter;
    };
    const Case cases[] = {
        {"Return opens a folder", {}, "Projects", Qt::Key_Return, Qt::NoModifier, "/Contents/Projects/"},
        {"Enter opens a folder", {}, "Projects", Qt::Key_Enter, Qt::KeypadModifier, "/Contents/Projects/"},
        {"Ctrl+Down opens a folder",
         {},
         "Projects",
         Qt::Key_Down,
         Qt::ControlModifier,
         "/Contents/Projects/"},
        {"Backspace goes up", {"Projects"}, "plan.txt", Qt::Key_Backspace, Qt::NoModifier, "/Contents/"},
        {"Alt+Up goes up", {"Projects"}, "plan.txt", Qt::Key_Up, Qt::AltModifier, "/Contents/"},
        {"Ctrl+Up goes up", {"Projects"}, "", Qt::Key_Up, Qt::ControlModifier, "/Contents/"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        show(row.folder, QString::fromLatin1(row.row));
        ASSERT_FALSE(HasFatalFailure());
        press(pane()->contentPane(), row.key, row.modifiers);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] {
            return listed().endsWith(QLatin1String(row.listedAfter));
        })) << "listed: "
            << listed().toStdString();
    }
}

// New Folder from the toolbar or the menu gives the keyboard back to the list, on the folder it made:
// Return opens it.
TEST_F(KeysTest, ReturnOpensTheFolderNewFolderMade)
{
    show({"Projects"}, QStringLiteral("plan.txt"));
    ASSERT_FALSE(HasFatalFailure());
    // The toolbar's button took the keyboard, as a click on it does where buttons take focus.
    auto* elsewhere = m_window->findChild<QLineEdit*>();
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->setFocus(Qt::OtherFocusReason);
    m_window->dispatch(QStringLiteral("onNewFolder"));
    MakeFolderDialogController* sheet = nullptr;
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        sheet = m_window->findChild<MakeFolderDialogController*>();
        return sheet && sheet->isVisible() && !sheet->isWaiting();
    }));
    const QString name = QStringLiteral("Made for the keys");
    sheet->setStringValue(name);
    const auto removeMade = qScopeGuard([&] {
        auto alice = std::make_shared<Net::HttpClientConnection>();
        alice->init(Net::URL(s_emulator->baseUrl()), "alice", "alice", true);
        try {
            DavClient::ClientDELETE::send(alice, Net::URL(s_emulator->baseUrl() +
                                                          "Contents/Projects/Made%20for%20the%20keys/"));
        } catch (const std::exception&) {
        }
    });
    ASSERT_TRUE(sheet->okButton()->isEnabled()) << sheet->okButton()->toolTip().toStdString();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        const auto selected = pane()->selectedObjects();
        return selected.size() == 1 && selected.first()->baseName() == name;
    }));
    // The window gets the keyboard back as the sheet goes: the list is what holds it then.
    ASSERT_TRUE(activateWindow());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return QApplication::focusWidget() == pane()->contentPane(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return listed().contains(QLatin1String("Made")); }))
        << listed().toStdString();
}

// Tab or Shift+Tab into the list with nothing selected selects the row with the focus frame (the current row,
// else the first), so the count says so and Return opens that row.
TEST_F(KeysTest, TabbingIntoTheListSelectsTheFocusedRowForReturn)
{
    struct Case
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        const char* current;
        const char* opened;
    };
    const Case cases[] = {
        {"Tab onto the current row", Qt::NoModifier, "Projects", "/Contents/Projects/"},
        {"Shift+Tab with no current row", Qt::ShiftModifier, "", "/Contents/Finance/"},
    };
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("statusMessage"));
    ASSERT_NE(status, nullptr);
    for (const Case& way : cases) {
        SCOPED_TRACE(way.name);
        show({}, {});
        ASSERT_FALSE(HasFatalFailure());
        auto* list = pane()->contentPane();
        if (*way.current)
            list->selectionModel()->setCurrentIndex(rowNamed(QLatin1String(way.current)),
                                                    QItemSelectionModel::NoUpdate);
        else
            list->selectionModel()->clearCurrentIndex();
        ASSERT_FALSE(list->selectionModel()->hasSelection());
        ASSERT_TRUE(activateWindow());
        m_window->selectedTab()->panelOutlineView()->setFocus(Qt::OtherFocusReason);
        for (int step = 0; step < 60 && !list->hasFocus(); ++step)
            QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab, way.modifiers);
        ASSERT_TRUE(list->hasFocus()) << "the keys never reached the list";
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return status->text() == QLatin1String("1 selected"); }))
            << status->text().toStdString();
        const auto selected = pane()->selectedObjects();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(list->currentIndex().siblingAtColumn(0), rowNamed(selected.first()->baseName()));
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return listed() == QLatin1String(way.opened); }))
            << "Return opened " << listed().toStdString();
    }
}

// A folder opened from the list (Return, Ctrl+Down, a double click) leaves the keyboard in the list with the
// folder's first row current and selected, so the next Return goes on into it; Backspace comes back to the
// folder left, selected.
TEST_F(KeysTest, AFolderOpenedFromTheListHasItsFirstRowReadyForReturn)
{
    // A folder in Meetings that sorts first.
    Gui::GuiDavClient* server = m_window->selectedServer().get();
    Net::URL url = server->client()->getURL();
    url.setPath("/Contents/Projects/Meetings/2026/");
    try {
        DavClient::ClientMKCOL::send(server->client()->getConnection(), url);
    } catch (const std::exception&) {
        // There already.
    }
    const QString first = QStringLiteral("2026");
    struct Case
    {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Return", [this] { press(pane()->contentPane(), Qt::Key_Return); }},
        {"Ctrl+Down", [this] { press(pane()->contentPane(), Qt::Key_Down, Qt::ControlModifier); }},
        {"a double click",
         [this] {
             auto* list = pane()->contentPane();
             list->setFocus(Qt::MouseFocusReason);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                                list->visualRect(rowNamed(QStringLiteral("Meetings"))).center());
         }},
    };
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("statusMessage"));
    ASSERT_NE(status, nullptr);
    for (const Case& way : cases) {
        SCOPED_TRACE(way.name);
        show({QStringLiteral("Projects")}, QStringLiteral("Meetings"));
        ASSERT_FALSE(HasFatalFailure());
        auto* list = pane()->contentPane();
        way.open();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] {
            return listed().endsWith(QLatin1String("/Meetings/")) && rowNamed(first).isValid();
        })) << listed().toStdString();
        EXPECT_TRUE(list->hasFocus());
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return status->text() == QLatin1String("1 selected"); }))
            << status->text().toStdString();
        const auto selected = pane()->selectedObjects();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first()->baseName(), first);
        EXPECT_EQ(list->currentIndex().siblingAtColumn(0), rowNamed(first));

        QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return listed().endsWith(QLatin1String("/Meetings/2026/")); }))
            << "the second Return opened " << listed().toStdString();
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Backspace);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] {
            const auto back = pane()->selectedObjects();
            return listed().endsWith(QLatin1String("/Meetings/")) && back.size() == 1 &&
                   back.first()->baseName() == first;
        })) << "Backspace came back to " << listed().toStdString();
    }
}

TEST_F(KeysTest, ShortcutsActOnTheSelectionAndTheToolbarFollowsTheRun)
{
    // The Document menu opened once with a folder selected leaves nothing behind for the keys.
    show({}, QStringLiteral("Projects"));
    ASSERT_FALSE(HasFatalFailure());
    QMenu* documentMenu = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("DocumentMenu"));
    ASSERT_NE(documentMenu, nullptr);
    documentMenu->popup(m_window->mapToGlobal(QPoint(20, 20)));
    documentMenu->close();

    // Ctrl+E on a selected document checks it out; Check-In turns on once the run has ended.
    show({QStringLiteral("Projects")}, QStringLiteral("plan.txt"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(toolbarEnabled("checkout"));
    ASSERT_FALSE(toolbarEnabled("checkin"));
    s_emulator->clearRequests();
    press(pane()->contentPane(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] {
        closeNewWindows();
        return sent("CHECKOUT", "/Contents/Projects/plan.txt");
    })) << "Ctrl+E sent no CHECKOUT";
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return toolbarEnabled("checkin"); }))
        << "the toolbar's Check-In stayed off after the check-out";
    closeNewWindows();

    // Ctrl+D runs Download on the selected document (which needs no GET when an earlier test of the process
    // left a current copy).
    show({QStringLiteral("Projects")}, QStringLiteral("budget.csv"));
    int downloads = 0;
    const auto counting = QObject::connect(m_window->menuAction(QStringLiteral("onView")), &QAction::triggered,
                                           [&downloads] { ++downloads; });
    press(pane()->contentPane(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] {
        closeNewWindows();
        return downloads > 0;
    })) << "Ctrl+D did not reach Download";
    QObject::disconnect(counting);
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    closeNewWindows();
}

// Mail as Attachment from the menu on a document checked out here, whose working copy is all there is to it:
// nothing is fetched, and the mail goes on with that copy attached, not only the copy opened.
TEST_F(KeysTest, MailAsAttachmentOnACheckedOutCopyGoesOnToTheMail)
{
    select(Selection::CheckedOut);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pane()->selectedObjects().size(), 1);
    const QString local = m_window->selectedServer()->localPathOfDavObject(pane()->selectedObjects().first());
    // The user's edits in the working copy (an earlier test's check-out of the suite left none here).
    ASSERT_TRUE(QDir().mkpath(QFileInfo(local).path()));
    QFile edited(local);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate)) << local.toStdString();
    edited.write("my edits");
    edited.close();
    const std::size_t mailsBefore = m_test.automation().requests().size();
    s_emulator->clearRequests();
    QAction* mail = m_window->menuAction(QStringLiteral("onEmailAsAttachment"));
    ASSERT_TRUE(mail);
    ASSERT_TRUE(m_window->validate(QStringLiteral("onEmailAsAttachment")));
    mail->trigger();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] {
        closeNewWindows();
        return m_test.automation().requests().size() > mailsBefore;
    })) << "opened the copy and stopped there";
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_EQ(m_test.automation().requests().size(), mailsBefore + 1);
    EXPECT_EQ(m_test.automation().requests().back().mail.attachments, QStringList{local});
    EXPECT_FALSE(sent("GET", "/Contents/Projects/plan.txt")) << "the working copy was fetched again";
    closeNewWindows();
}

// Back (its key and the toolbar's button) to a folder whose listing is read again: the rows of the earlier
// read are shown at once and keep the keys while the read is under way, and its answer moves neither the
// row the user went to nor the keyboard's place.
TEST_F(KeysTest, KeysAfterBackActOnTheShownRowsWhileTheyAreReadAgain)
{
    const QString projects = QStringLiteral("/Contents/Projects/");
    struct Case
    {
        const char* name;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"Alt+Left", [this] { press(pane()->contentPane(), Qt::Key_Left, Qt::AltModifier); }},
        {"the toolbar's Back",
         [this] {
             auto* button = m_window->findChild<QToolButton*>(QStringLiteral("backButton"));
             ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
             QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 3, button->height() / 2));
         }},
    };
    for (const Case& way : cases) {
        SCOPED_TRACE(way.name);
        // An earlier visit left plan.txt selected; the user went into Meetings from there.
        show({QStringLiteral("Projects")}, QStringLiteral("plan.txt"));
        ASSERT_FALSE(HasFatalFailure());
        const auto folder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(pane()->dataSource()->rootDavObject());
        ASSERT_TRUE(folder);
        pane()->contentPane()->selectionModel()->select(
            rowNamed(QStringLiteral("Meetings")), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        press(pane()->contentPane(), Qt::Key_Return);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return listed().endsWith(QLatin1String("/Meetings/")); }));
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));

        // Meanwhile Projects changed on the server: Back reads it again, and the read takes its time.
        folder->davFolder()->setNeedUpdate();
        s_emulator->addFault({.action = "hold", .method = "PROPFIND", .path = projects.toStdString(),
                              .seconds = 60});
        way.back();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return listed() == projects && rowNamed(QStringLiteral("plan.txt")).isValid(); }));
        auto* sheetTimer = pane()->findChild<QTimer*>(QStringLiteral("loadingSheetTimer"));
        ASSERT_NE(sheetTimer, nullptr);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !sheetTimer->isActive(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a sheet took the keys from the shown rows";

        // Down twice: the first row, then Meetings.
        press(pane()->contentPane(), Qt::Key_Down);
        press(pane()->contentPane(), Qt::Key_Down);
        const auto onMeetings = [&] {
            const auto selected = pane()->selectedObjects();
            return selected.size() == 1 && selected.first()->baseName() == QLatin1String("Meetings") &&
                   pane()->contentPane()->currentIndex().siblingAtColumn(0) == rowNamed(QStringLiteral("Meetings"));
        };
        EXPECT_TRUE(onMeetings()) << "the keys after Back did not reach the list";
        s_emulator->releaseHeld();
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
        QCoreApplication::processEvents();
        EXPECT_TRUE(onMeetings()) << "the answer of the read moved the user's row";
        press(pane()->contentPane(), Qt::Key_Return);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return listed().endsWith(QLatin1String("/Meetings/")); }))
            << "Return opened " << listed().toStdString();
        s_emulator->clearFaults();
    }
}

// Ctrl+Y in the list shows that list's selection, whichever list handed its rows over last: another tab
// (its selection made before the switch back) or the version history window (a version, after it closed).
TEST_F(KeysTest, QuickLookShowsTheShownListsSelectionNotTheLastHandedOver)
{
    const auto titles = [this] {
        QStringList shown;
        if (const auto* source = m_test.preview().dataSource())
            for (int i = 0; i < const_cast<Platform::PreviewDataSource*>(source)->numberOfPreviewItems(); ++i)
                shown << const_cast<Platform::PreviewDataSource*>(source)->previewItemTitle(i);
        return shown;
    };
    const auto quickLookInTheList = [&] {
        press(pane()->contentPane(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return m_test.preview().isVisible(); })) << "Ctrl+Y did nothing";
        const QStringList shown = titles();
        m_test.preview().hide();
        return shown;
    };

    // Another tab: budget.csv selected there, then back to the first tab's plan.txt.
    show({QStringLiteral("Projects")}, QStringLiteral("plan.txt"));
    ASSERT_FALSE(HasFatalFailure());
    const auto projects = pane()->dataSource()->rootDavObject()->asCollection();
    SidebarNavigationViewController* second = m_window->addServerTab();
    ASSERT_NE(second, nullptr);
    second->showFolder(projects, nullptr, 0);
    m_window->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(QStringLiteral("budget.csv")).isValid(); }, 30s));
    pane()->contentPane()->selectionModel()->select(rowNamed(QStringLiteral("budget.csv")),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_window->tabBar()->setCurrentIndex(0);
    ASSERT_EQ(pane()->selectedObjects().size(), 1);
    EXPECT_EQ(quickLookInTheList(), QStringList{QStringLiteral("plan.txt")}) << "the other tab's document";

    // The version history window handed a version over; closed, the list's document is shown.
    show({QStringLiteral("Projects")}, QStringLiteral("budget.csv"));
    ASSERT_FALSE(HasFatalFailure());
    HistoryDialog* history = openHistory();
    ASSERT_NE(history, nullptr);
    auto* versions = history->viewPaneController().contentPane();
    versions->selectionModel()->select(versions->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(history->selectedObjects().size(), 1);
    ASSERT_TRUE(history->selectedObjects().first()->isDocumentVersion());
    QTest::keyClick(history->window(), Qt::Key_Escape);
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return !m_window->historyWindow().focusedController(); }));
    EXPECT_EQ(quickLookInTheList(), QStringList{QStringLiteral("budget.csv")}) << "the closed window's version";
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
}

// Ctrl+Y reaches every window; in a report window it is the report's own Quick Look, on its rows (none
// here), never the main window's selection previewed behind it.
TEST_F(KeysTest, QuickLookInAReportWindowIsTheReports)
{
    show({QStringLiteral("Projects")}, QStringLiteral("budget.csv"));
    ASSERT_FALSE(HasFatalFailure());
    ReportController report(m_services, m_window->selectedServer().get(), nullptr);
    report.resize(500, 300);
    report.show();
    QApplication::setActiveWindow(&report);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
    QTest::keyClick(report.windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return report.statusText() == QLatin1String("Quick Look Not Available"); }))
        << report.statusText().toStdString();
    EXPECT_FALSE(m_test.preview().isVisible()) << "the main window's document was previewed";
    report.close();
}

// While the version history window is open, the main window's commands that have nothing to do with versions
// (New Folder, Add, Check-Out, Update Tags, Version History) act on the tab as before, rather than go grey
// with nothing saying why; Print still acts on the versions.
TEST_F(KeysTest, TheOpenHistoryWindowLeavesTheTabsOwnCommandsToTheTab)
{
    show({QStringLiteral("Projects")}, QStringLiteral("budget.csv"));
    ASSERT_FALSE(HasFatalFailure());
    const QStringList tabs = {QStringLiteral("onNewFolder"), QStringLiteral("onAddDocument"),
                              QStringLiteral("onCheckout"), QStringLiteral("onEditDocumentProperties"),
                              QStringLiteral("onVersionHistory"), QStringLiteral("onCreateDocument")};
    std::map<QString, bool> before;
    for (const QString& identifier : tabs)
        before[identifier] = m_window->validate(identifier);
    ASSERT_TRUE(before[QStringLiteral("onNewFolder")] && before[QStringLiteral("onCheckout")]);
    HistoryDialog* history = openHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(activateWindow());
    for (const QString& identifier : tabs)
        EXPECT_EQ(m_window->validate(identifier), before[identifier]) << identifier.toStdString();
    // Nothing selected among the versions: Print is the window's, and says so.
    history->viewPaneController().contentPane()->selectionModel()->clearSelection();
    EXPECT_FALSE(m_window->validate(QStringLiteral("onPrint")));
    closeNewWindows();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return !m_window->historyWindow().focusedController(); }));
}

// The menu bar lives in the main window, and Print and Quick Look act on the versions of the open version
// history window: their keys must reach them while that window is the active one.
TEST_F(KeysTest, PrintAndQuickLookKeysActOnTheActiveHistoryWindow)
{
    show({QStringLiteral("Projects")}, QStringLiteral("budget.csv"));
    ASSERT_FALSE(HasFatalFailure());
    HistoryDialog* history = openHistory();
    ASSERT_NE(history, nullptr) << "the version history window did not list the versions";
    QWidget* window = history->window();
    auto* versions = history->viewPaneController().contentPane();
    versions->selectionModel()->select(versions->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(history->selectedObjects().size(), 1);

    struct Case
    {
        const char* name;
        Qt::Key key;
        std::function<size_t()> calls;
    };
    const Case cases[] = {
        {"Ctrl+P prints the version", Qt::Key_P, [this] { return m_test.processes().calls().size(); }},
        {"Ctrl+Y shows the version in Quick Look", Qt::Key_Y,
         [this] { return m_test.preview().calls.size(); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const size_t before = row.calls();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        versions->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window->windowHandle(), row.key, Qt::ControlModifier);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return row.calls() > before; })) << "the key did nothing";
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    }
    // The panel shows the selected version; Ctrl+Y again closes it.
    ASSERT_TRUE(m_test.preview().isVisible());
    ASSERT_TRUE(m_test.preview().dataSource());
    EXPECT_EQ(m_test.preview().dataSource()->numberOfPreviewItems(), 1);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    versions->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(VelLox::Test::waitUntil([this] { return !m_test.preview().isVisible(); }))
        << "a second Ctrl+Y left the panel open";
    closeNewWindows();
    EXPECT_TRUE(VelLox::Test::waitUntil([this] { return !m_window->historyWindow().focusedController(); }));
}

} // namespace
} // namespace VelLox::App
