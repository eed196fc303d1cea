/*
 * Fills two sidebar sections from the client's local file monitor and uploads new local files to
 * the server. In both sections reload copies the monitor's list into m_items, and the methods that
 * take an index answer from that copy, so an index holds only until the next reload. Their context
 * menus turn the chosen rows into commands that run through a proxy controller. An upload passes
 * through three steps: invoke sends the file, uploaded refreshes the server folder on the job
 * queue, and showAdded displays the result back on the main thread. The client can disappear
 * between steps, so it is fetched and tested anew in each.
 */
#include "app/sidebar/LocalFileSections.h"

#include "app/browser/ViewPaneController.h"
#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/SmallCommands.h"
#include "app/sidebar/IndicatingTableCellView.h"
#include "app/sidebar/SidebarSections.h"
#include "common/FunctionTask.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/commands/ProxyGuiActionController.h"
#include "guilib/commands/RetainedGuiAction.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/transfer/ComplexPutInvoker.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/NumberIndicatorRoundedRect.h"
#include "platform/MainThread.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Monitoring of check-out changes and new files.
constexpr qint64 MonitorNewFiles = 12;

} // namespace

// ---- Checked out ------------------------------------------------------------------------------------------

CheckedOutSideBarSection::CheckedOutSideBarSection(GuiDavClient* client) : m_davClient(client)
{
    // Fills the list at once, so the item count is right before the first notification. Called
    // from a constructor, this resolves to this class's own reload.
    reload();
}

LocalFileMonitor* CheckedOutSideBarSection::monitor() const
{
    // The guarded pointer is null once the client is destroyed, and the cast gives null for a
    // missing manager or one of another type. Callers therefore have to test the result.
    return m_davClient
               ? qobject_cast<LocalFileMonitor*>(m_davClient->manager(GuiDavClient::Manager::LocalFileMonitor))
               : nullptr;
}

QString CheckedOutSideBarSection::observedNotification() const
{
    return LocalFileMonitor::notificationName();
}

QIcon CheckedOutSideBarSection::image() const
{
    return StatusImageCache::namedImage(QStringLiteral("folderCheckedOutIcon"));
}

void CheckedOutSideBarSection::reload()
{
    const auto* files = monitor();
    // Without a monitor the list is emptied, so no rows from an earlier client state stay behind.
    m_items = files ? files->checkedOutItems() : QList<LocalFileMonitor::CheckedOutItem>();
}

GuiDavObjectPtr CheckedOutSideBarSection::davObjectForIndex(int index) const
{
    // The one range check that the title, tooltip, image and content pane methods lean on. An
    // index out of range, an empty entry and an entry without an object all come out as null.
    return index >= 0 && index < m_items.size() && m_items.at(index) ? m_items.at(index)->davObject() : nullptr;
}

QString CheckedOutSideBarSection::titleForIndex(int index) const
{
    const auto object = davObjectForIndex(index);
    return object ? object->displayName() : QString();
}

QString CheckedOutSideBarSection::tooltipForIndex(int index) const
{
    const auto object = davObjectForIndex(index);
    // The server path as the URL holds it, percent-encoded: decoded once, by the display form.
    return object ? OCUtils::prettyUrl(object->path(), 0) : QString();
}

QIcon CheckedOutSideBarSection::imageForIndex(int index) const
{
    const auto object = davObjectForIndex(index);
    return object && m_davClient ? m_davClient->imageCache().imageForDavObject(object, false) : QIcon();
}

QWidget* CheckedOutSideBarSection::viewForTitle()
{
    auto* view = new IndicatingTableCellView;
    view->setChangedTooltip(QStringLiteral("Modified files requiring check in"));
    view->setTotalTooltip(QStringLiteral("Files checked out"));
    view->setStringValue(title());
    view->setImage(image());
    const auto* files = monitor();
    // These counts cover everything the monitor reports, not one row. With monitoring off there is
    // nothing to count, so the plain style hides the badges instead of showing a zero total.
    if (PreferenceController::monitorOption() != 0 && files) {
        view->setStyle(IndicatingTableCellView::Folder);
        view->setChangedCount(files->changedCount());
        view->setTotalCount(files->checkedoutCount());
    } else {
        view->setStyle(IndicatingTableCellView::Plain);
    }
    return view;
}

QWidget* CheckedOutSideBarSection::viewForIndex(int index)
{
    // Tested here as well as in davObjectForIndex, because the entry itself is used below for its
    // counts.
    if (index < 0 || index >= m_items.size() || !m_items.at(index))
        return nullptr;
    const auto& item = m_items.at(index);
    // Created without a parent, so it lives until the caller gives it one or deletes it.
    auto* view = new IndicatingTableCellView;
    view->setChangedTooltip(QStringLiteral("Modified files requiring check in"));
    view->setTotalTooltip(QStringLiteral("Files checked out"));
    view->setStringValue(titleForIndex(index));
    view->setImage(imageForIndex(index));
    view->setToolTip(tooltipForIndex(index));
    if (PreferenceController::monitorOption() != 0) {
        view->setChangedCount(item->changedCount());
        view->setTotalCount(item->fileCount());
        // A folder with 5 files checked out and 2 of them changed shows the badges 5 and 2. A
        // single document, or an entry whose object is missing, shows just a dot when its changed
        // count is not zero.
        const bool folder = item->davObject() && item->davObject()->isCollection();
        view->setStyle(folder ? IndicatingTableCellView::Folder : IndicatingTableCellView::Document);
    } else {
        view->setStyle(IndicatingTableCellView::Plain);
    }
    return view;
}

ContentPaneDataSourcePtr CheckedOutSideBarSection::contentPaneDataSourceForIndex(int index,
                                                                                 ViewPaneController* pane)
{
    // An index out of range reaches the helper as a null object.
    return folderListingOf(m_davClient, davObjectForIndex(index), pane);
}

bool CheckedOutSideBarSection::isEqualToDataSource(const ContentPaneDataSourcePtr& dataSource, int index) const
{
    return listsDavObject(dataSource, davObjectForIndex(index));
}

bool CheckedOutSideBarSection::containsDavObject(const GuiDavObjectPtr& object) const
{
    // Compares through isDavObject instead of by pointer, so another object standing for the same
    // resource can match. A null argument matches nothing.
    for (const auto& item : m_items)
        if (object && item && item->davObject() && item->davObject()->isDavObject(object.get()))
            return true;
    return false;
}

QAction* CheckedOutSideBarSection::addAction(const std::shared_ptr<GuiAction>& action, QMenu* menu)
{
    QAction* item = menu->addAction(action->title());
    // Asked once, while the menu is built; a later change in the command's state does not alter
    // the item.
    item->setEnabled(action->can());
    // After the menu's own event: the command may ask modally, and the menu and its items may be gone.
    MenuItems::connect(item, QCoreApplication::instance(), [action, text = item->text()] {
        // The text was copied when the item was made, since the item may no longer exist here. The
        // captured shared pointer keeps the command alive for the call.
        NorvikLog(3, "onMenuItem: {}", text);
        action->invoke();
    });
    return item;
}

void CheckedOutSideBarSection::updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView*,
                                                 GuiActionController* controller)
{
    QList<GuiDavObjectPtr> objects;
    bool changed = false;
    for (int index : indexes) {
        // Rows that no longer match an entry are passed over, so the commands still get the rest
        // of the selection.
        if (index < 0 || index >= m_items.size() || !m_items.at(index) || !m_items.at(index)->davObject())
            continue;
        objects.append(m_items.at(index)->davObject());
        changed = changed || m_items.at(index)->hasChanged();
    }
    if (objects.isEmpty())
        return;
    // The commands act on the chosen entries, whatever the content pane shows.
    const auto proxy = ProxyGuiActionController::create(controller, objects);
    // One changed entry in the selection is enough to offer check in. With two rows chosen and one
    // changed, the command still gets both objects through the proxy.
    if (changed)
        addAction(RetainedGuiAction::create(GuiAction_checkin::createWithController(proxy.get())), menu);
    // Undoing the check-out and showing the working copy do not depend on local changes, so they
    // are offered for any selection that has at least one object.
    addAction(RetainedGuiAction::create(GuiAction_cancelCheckout::createWithController(proxy.get())), menu);
    addAction(RetainedGuiAction::create(GuiAction_explore::createWithController(proxy.get())), menu);
}

// ---- Add to VelLox ----------------------------------------------------------------------------------------

CheckinNewFileAction::CheckinNewFileAction(std::shared_ptr<GuiActionController> controller, QStringList files)
    : m_controller(std::move(controller)), m_files(std::move(files))
{
}

QString CheckinNewFileAction::serverFolderPath(const QString& relativePath)
{
    // Cuts at the last slash, which keeps nested folders: "docs/a b/c.txt" gives the folder
    // "docs/a b" and the result "/docs/a%20b/".
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : relativePath.left(slash);
    return QStringLiteral("/%1/").arg(OCUtils::urlEncodePath(folder));
}

// Starts one upload per file without waiting for the one before. The action must be owned by a
// shared_ptr, as it is where the context menu makes it, because shared_from_this is used below.
void CheckinNewFileAction::invoke()
{
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    if (!client)
        return;
    const QString localRoot = client->localPathOfDavObject(nullptr);
    for (const QString& relative : m_files) {
        // The monitor's paths are relative to the working folder. QDir::filePath joins them with a
        // separator and would return an absolute path unchanged.
        const QString localFile = QDir(localRoot).filePath(relative);
        const QString folderPath = serverFolderPath(relative);
        const GuiDavObjectPtr object = client->davObjectFromUrl(folderPath);
        const GuiDavFolderPtr folder = object ? object->asCollection() : nullptr;
        // A file whose folder is not found on the server is logged and left out; the remaining
        // files still go up.
        if (!folder) {
            NorvikLog(7, "Add to VelLox: no server folder {} for {}", folderPath, relative);
            continue;
        }
        auto invoker = std::make_shared<ComplexPutInvoker>(*m_controller, QStringList{localFile}, folder);
        const auto self = shared_from_this();
        const QString name = QFileInfo(relative).fileName();
        // The handler holds both the invoker and this action, as the local references end with
        // this pass of the loop while the upload may still be running. An incomplete upload ends
        // here, with nothing refreshed or shown.
        invoker->invokeWithCompletionHandler([self, invoker, folderPath, name](bool complete) {
            if (complete)
                self->uploaded(folderPath, name);
        });
    }
}

// Runs once per completed file. The folder is looked up again by its path, not carried over from
// invoke, since time has passed during the upload.
void CheckinNewFileAction::uploaded(const QString& folderPath, const QString& fileName)
{
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    if (!client)
        return;
    const GuiDavObjectPtr object = client->davObjectFromUrl(folderPath);
    const GuiDavFolderPtr folder = object ? object->asCollection() : nullptr;
    // The refresh works on the client library's collection, not on the GUI folder wrapping it. The
    // cast gives null when the object behind the folder is no collection, and the method then
    // stops.
    const auto core = folder ? std::dynamic_pointer_cast<DavClient::DavCollection>(folder->davObject()) : nullptr;
    const auto webdav = client->client();
    if (!core || !webdav)
        return;
    // The folder is read again on the job queue, and the new file shown once that read has ended: nothing
    // waits for the rest of the queue, and the window serves events meanwhile.
    Platform::MainThread* mainThread = client->services().mainThread;
    // The task uses just the shared client and collection off the main thread. GUI objects are not
    // captured; paths and names are, and showAdded turns them back into objects.
    client->startTask(std::make_shared<FunctionTask>(
        [webdav, core, mainThread, self = shared_from_this(), folderPath, fileName]() mutable {
            // Without a refresh manager the post below still happens, and showAdded then finds the
            // file only if the folder already knows it.
            if (const auto refresh = webdav->getRefreshManager())
                refresh->runChildUpdate(core, 0);
            // Moving self hands the task's reference to the posted call, so the job queue does not
            // keep the action, and the controller it holds, after the task has run. The outer
            // lambda is mutable for this move.
            mainThread->post(
                [self = std::move(self), folderPath, fileName] { self->showAdded(folderPath, fileName); });
        }));
}

void CheckinNewFileAction::showAdded(const QString& folderPath, const QString& fileName)
{
    // A client that has gone, a folder that has gone or a child that is not listed each ends this
    // quietly. Reaching the last line implies a controller, since the client was obtained from it.
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    const GuiDavObjectPtr object = client ? client->davObjectFromUrl(folderPath) : nullptr;
    const GuiDavFolderPtr folder = object ? object->asCollection() : nullptr;
    if (const auto added = folder ? folder->getChild(fileName) : nullptr)
        m_controller->showDavObject(added);
}

// ---- New files --------------------------------------------------------------------------------------------

NewFilesSideBarSection::NewFilesSideBarSection(GuiDavClient* client, const Platform::Services& services)
    : m_davClient(client), m_services(services)
{
    reload();
}

LocalFileMonitor* NewFilesSideBarSection::monitor() const
{
    return m_davClient
               ? qobject_cast<LocalFileMonitor*>(m_davClient->manager(GuiDavClient::Manager::LocalFileMonitor))
               : nullptr;
}

QString NewFilesSideBarSection::observedNotification() const
{
    return LocalFileMonitor::notificationName();
}

QIcon NewFilesSideBarSection::image() const
{
    return StatusImageCache::namedImage(QStringLiteral("folderCheckedOutIcon"));
}

bool NewFilesSideBarSection::isEnabled() const
{
    // Needs exactly this option. Other values that are not zero give the Checked Out section its
    // badges but leave this section off.
    return PreferenceController::monitorOption() == MonitorNewFiles;
}

void NewFilesSideBarSection::reload()
{
    const auto* files = monitor();
    QStringList items = files ? files->filesCreated() : QStringList();
    // Sorts by file name alone, in the user's locale, so "b/alpha.txt" comes before "a/beta.txt".
    // Files with the same name in different folders keep the monitor's order, which a plain sort
    // would not promise.
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName().localeAwareCompare(QFileInfo(b).fileName()) < 0;
    });
    m_items = items;
}

QString NewFilesSideBarSection::titleForIndex(int index) const
{
    // The row shows just the last part of the path. Two files of the same name look alike here and
    // are told apart by the tooltip, which has the relative path.
    return index >= 0 && index < m_items.size() ? QFileInfo(m_items.at(index)).fileName() : QString();
}

QString NewFilesSideBarSection::tooltipForIndex(int index) const
{
    // A local relative path: nothing in it is encoded.
    return index >= 0 && index < m_items.size() ? OCUtils::prettyPath(m_items.at(index), 0) : QString();
}

QIcon NewFilesSideBarSection::imageForIndex(int index) const
{
    if (index < 0 || index >= m_items.size() || !m_davClient)
        return {};
    // These files have no server object to ask, so the icon is found from the name.
    return m_davClient->imageCache().imageForFileName(m_items.at(index));
}

QWidget* NewFilesSideBarSection::viewForTitle()
{
    auto* view = new IndicatingTableCellView;
    view->setStyle(IndicatingTableCellView::Folder);
    view->setStringValue(title());
    view->setImage(image());
    view->setChangedTooltip(QStringLiteral("New files requiring check in"));
    // Reverses the cell's defaults: the changed badge shows even a zero, and the total, which is
    // not set here and stays 0, is hidden. With 4 new files the row shows a single badge reading
    // 4.
    view->changedCountIndicator()->setHideIfZero(false);
    view->totalCountIndicator()->setHideIfZero(true);
    // Comes after the two flags because it runs the layout that applies them.
    view->setChangedCount(itemCount());
    return view;
}

void NewFilesSideBarSection::updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView*,
                                               GuiActionController* controller)
{
    if (!m_davClient)
        return;
    const QString localRoot = m_davClient->localPathOfDavObject(nullptr);
    QStringList files;
    // Turns rows into paths now, so the commands keep the chosen files even if a reload renumbers
    // the rows while the menu is open.
    for (int index : indexes)
        if (index >= 0 && index < m_items.size())
            files.append(m_items.at(index));
    if (files.isEmpty())
        return;
    // The proxy gets no objects, as new files have none on the server; the action works from its
    // own list of paths.
    auto action =
        std::make_shared<CheckinNewFileAction>(ProxyGuiActionController::create(controller, {}), files);
    QAction* add = CheckedOutSideBarSection::addAction(action, menu);
    // One file is named in the tooltip, several are counted: "Add 3 files to the VelLox server".
    add->setToolTip(QStringLiteral("Add %1 to the VelLox server")
                        .arg(files.size() == 1 ? QFileInfo(files.first()).fileName()
                                               : QStringLiteral("%1 files").arg(files.size())));
    // Showing in the file manager is offered for a single file only, since it reveals one path.
    if (files.size() != 1)
        return;
    const QString path = QDir(localRoot).filePath(files.first());
    QAction* show = menu->addAction(QStringLiteral("Show in File Manager"));
    show->setData(indexes.first());
    show->setToolTip(QStringLiteral("Show %1 in a file manager window").arg(QFileInfo(path).fileName()));
    Platform::Workspace* workspace = m_services.workspace;
    // Captures the workspace pointer and the path by value, so the click does not read m_items.
    // Where the platform supplies no workspace, the item does nothing.
    MenuItems::connect(show, this, [workspace, path] {
        if (workspace)
            workspace->revealInFileManager(path);
    });
}

} // namespace VelLox::App
