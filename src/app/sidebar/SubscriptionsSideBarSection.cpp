/*
 * Presents the connection's subscription list as sidebar rows and runs the two subscription
 * commands on them. Row queries go through itemForIndex to the manager's current list, so no copy
 * is held here that could grow stale. The menu and the index-based entry points meet in run, which
 * may first refresh the object's properties on a task, and then in runCommand, which takes the
 * command from SidebarServices and invokes it.
 */
#include "app/sidebar/SubscriptionsSideBarSection.h"

#include "app/browser/ViewPaneController.h"
#include "app/sidebar/SidebarSections.h"
#include "app/sidebar/SimpleGuiActionController.h"
#include "common/FunctionTask.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/commands/RetainedGuiAction.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/userstate/SubscriptionsManager.h"
#include "guilib/widgets/MenuItems.h"
#include "platform/MainThread.h"

#include <QMenu>

namespace VelLox::App {

using namespace VelLox::Gui;

SubscriptionsSideBarSection::SubscriptionsSideBarSection(GuiDavClient* client) : m_davClient(client) {}

// Looked up at each call and not stored. The result is null when the connection is gone or when
// the cast finds no subscriptions manager, and each caller here treats that as an empty list.
SubscriptionsManager* SubscriptionsSideBarSection::manager() const
{
    return m_davClient
               ? qobject_cast<SubscriptionsManager*>(m_davClient->manager(GuiDavClient::Manager::Subscriptions))
               : nullptr;
}

QString SubscriptionsSideBarSection::observedNotification() const
{
    // The manager's own notification name, so the sidebar can learn that the live list has
    // changed.
    return SubscriptionsManager::notificationName();
}

QIcon SubscriptionsSideBarSection::image() const
{
    return m_davClient ? m_davClient->imageCache().emailStatusHeaderImage() : QIcon();
}

SubscribedItemPtr SubscriptionsSideBarSection::itemForIndex(int index) const
{
    const auto* subscriptions = manager();
    // A row number may be older than the list, which can shrink between two calls. With three
    // entries 0 to 2 are answered, while -1 and 3 give null instead of reading outside the list.
    return subscriptions && index >= 0 && index < subscriptions->items().size() ? subscriptions->items().at(index)
                                                                                 : nullptr;
}

int SubscriptionsSideBarSection::itemCount() const
{
    const auto* subscriptions = manager();
    return subscriptions ? int(subscriptions->items().size()) : 0;
}

QString SubscriptionsSideBarSection::titleForIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item ? item->title() : QString();
}

QString SubscriptionsSideBarSection::tooltipForIndex(int index) const
{
    const auto item = itemForIndex(index);
    // Shows the path in readable form, since entries with the same title can lie in different
    // folders.
    return item ? OCUtils::prettyUrl(item->urlPath(), 0) : QString();
}

QIcon SubscriptionsSideBarSection::imageForIndex(int index) const
{
    const auto item = itemForIndex(index);
    // An entry can lack its server object; it then keeps its row and title but has no icon.
    return item && item->davObject() && m_davClient
               ? m_davClient->imageCache().imageForDavObject(item->davObject(), false)
               : QIcon();
}

ContentPaneDataSourcePtr SubscriptionsSideBarSection::contentPaneDataSourceForIndex(int index,
                                                                                    ViewPaneController* pane)
{
    const auto item = itemForIndex(index);
    return item ? folderListingOf(m_davClient, item->davObject(), pane) : nullptr;
}

bool SubscriptionsSideBarSection::isEqualToDataSource(const ContentPaneDataSourcePtr& dataSource, int index) const
{
    const auto item = itemForIndex(index);
    // An index without an entry matches no listing.
    return item && listsDavObject(dataSource, item->davObject());
}

bool SubscriptionsSideBarSection::containsDavObject(const GuiDavObjectPtr& object) const
{
    const auto* subscriptions = manager();
    if (!subscriptions || !object)
        return false;
    // Compares with isDavObject, not by pointer, so another wrapper of the same server object can
    // count as contained.
    for (const auto& item : subscriptions->items())
        if (item && item->davObject() && item->davObject()->isDavObject(object.get()))
            return true;
    return false;
}

void SubscriptionsSideBarSection::updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView*,
                                                    GuiActionController*)
{
    // Both commands act on one entry, so an empty or multiple selection adds nothing to the menu.
    if (indexes.size() != 1)
        return;
    const int index = indexes.first();
    // The entry itself, not its place: the list is read again whenever the server's objects change, also
    // while the menu is open.
    const SubscribedItemPtr item = itemForIndex(index);
    if (!item)
        return;
    QAction* unsubscribe = menu->addAction(QStringLiteral("Unsubscribe"));
    unsubscribe->setData(index);
    unsubscribe->setToolTip(
        QStringLiteral("Unsubscribe from receiving email notifications about changes to this item"));
    // The entry is captured by value: the shared pointer keeps it alive and keeps the command on
    // it even if its row now shows something else.
    MenuItems::connect(unsubscribe, this, [this, item] { run(item, true); });
    QAction* edit = menu->addAction(QStringLiteral("Edit Subscriptions"));
    edit->setData(index);
    edit->setToolTip(
        QStringLiteral("Choose what kind of changes you want to receive email notifications about this item"));
    MenuItems::connect(edit, this, [this, item] { run(item, false); });
}

void SubscriptionsSideBarSection::onUnsubscribe(int index)
{
    // Here the index is resolved at the moment of the call; one that is out of range becomes a
    // null entry, which run ignores.
    run(itemForIndex(index), true);
}

void SubscriptionsSideBarSection::onEdit(int index)
{
    run(itemForIndex(index), false);
}

void SubscriptionsSideBarSection::run(const SubscribedItemPtr& item, bool unsubscribe)
{
    if (!item || !item->davObject())
        return;
    // A folder not opened yet has its properties unread, the e-mail setting among them: the command would
    // tell a user who has an address that she has none. They are read first, off the main thread.
    const auto object = item->davObject()->davObject();
    // Both pointers may be null when the connection is gone. The refresh below is then skipped and
    // the command is tried directly.
    const auto core = m_davClient ? m_davClient->client() : nullptr;
    Platform::MainThread* mainThread = m_davClient ? m_davClient->services().mainThread : nullptr;
    // The extra read is made just for editing, and just while the e-mail property is unknown.
    // Unsubscribing goes straight to the command, as does editing an object whose property has
    // been read.
    if (!unsubscribe && core && mainThread && !DavClient::SMTPDavObjectHelper::hasEmailProp(object)) {
        // The section may be destroyed while the task runs, so the task holds a guarded pointer
        // and tests it on the main thread before use.
        const QPointer<SubscriptionsSideBarSection> self(this);
        const bool queued = m_davClient->startTask(std::make_shared<FunctionTask>([core, object, mainThread, self, item] {
            if (const auto refresh = core->getRefreshManager())
                refresh->runBasicUpdate(object);
            // Commands belong to the main thread, so the task hands the entry back instead of
            // running the command itself. The command follows even when there was no refresh
            // manager to do the read.
            mainThread->post([self, item] {
                if (self)
                    self->runCommand(item, false);
            });
        }));
        // Once queued, the posted call runs the command; going on from here would run it twice. A
        // refused task falls through, and the command works with the properties known so far.
        if (queued)
            return;
    }
    runCommand(item, unsubscribe);
}

void SubscriptionsSideBarSection::runCommand(const SubscribedItemPtr& item, bool unsubscribe)
{
    // A reference to the installed function, read at each call, so services installed after this
    // section was made are still found.
    const auto& make = unsubscribe ? SidebarServices::instance().unsubscribe
                                   : SidebarServices::instance().editSubscription;
    // Calling an empty std::function would throw, so a service not yet installed ends here with a
    // log entry.
    if (!make) {
        NorvikLog(7, "No subscription command available");
        return;
    }
    // The command acts on the entry, whatever the content pane shows.
    const auto controller = SimpleGuiActionController::create(m_davClient, {item->davObject()});
    // The service may give no command for this controller; the one kept from before then stays in
    // place.
    if (const auto command = make(controller.get())) {
        // Kept, with its controller, until the next command: the command may finish later.
        m_running = RetainedGuiAction::create(command);
        // Invoked through the member, so the retained command is already owned when it starts.
        m_running->invoke();
    }
}

} // namespace VelLox::App
