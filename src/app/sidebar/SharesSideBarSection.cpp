/*
 * Shows the connection's share links as sidebar rows, read straight from the shares manager
 * without a copy of the list. For each row, dotForIndex() combines expiry, existence and checkout
 * state into one coloured dot. Existence is taken from the client's cache or from a background
 * check, whose answer is stored on the main thread and redraws the section if the object is gone.
 * Clicks and the menu lead to editShare(), whose sheet reports back through
 * handleShareDialogResponse() to update the manager.
 */
#include "app/sidebar/SharesSideBarSection.h"

#include "app/browser/SidebarNavigationViewController.h"
#include "app/sidebar/IndicatingTableCellView.h"
#include "app/sidebar/SidebarSections.h"
#include "common/FileName.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/VelloxShare.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/userstate/SharesManager.h"
#include "guilib/widgets/ChangedIndicator.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/WidgetImages.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <QAction>
#include <QMenu>
#include <QUrl>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// End codes of the share sheet.
constexpr int ShareDeleted = 2;
constexpr int ShareUpdated = 4;

QString pathOf(const WebDAV::VelloxShare& share)
{
    return QString::fromStdString(share.path);
}

} // namespace

// The clock can be replaced, so expiry can be tested at a fixed time. Without a tab or
// notification center no observer is registered, and stored answers are then kept across new
// lists.
SharesSideBarSection::SharesSideBarSection(GuiDavClient* client, SidebarNavigationViewController* tab)
    : m_davClient(client), m_tab(tab), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    if (Platform::NotificationCenter* center = tab ? tab->services().notificationCenter : nullptr)
        // A new list is checked anew.
        center->addObserver(this, SharesManager::notificationName(), nullptr,
                            [this](const Platform::Notification&) { m_exists.clear(); });
}

// Looked up at each call and not stored, so a client that has gone away simply gives null, which
// the callers treat as an empty list.
SharesManager* SharesSideBarSection::manager() const
{
    return m_davClient ? qobject_cast<SharesManager*>(m_davClient->manager(GuiDavClient::Manager::Shares))
                       : nullptr;
}

bool SharesSideBarSection::isConnected() const
{
    return manager() != nullptr;
}

QString SharesSideBarSection::observedNotification() const
{
    return SharesManager::notificationName();
}

// The pointer leads into the manager's own list and is valid only until that list changes. Copy
// the entry if it is needed later, as updateContextMenu() does.
const WebDAV::VelloxShare* SharesSideBarSection::shareAt(int index) const
{
    const auto* shares = manager();
    if (!shares || index < 0 || std::size_t(index) >= shares->items()->size())
        return nullptr;
    return &shares->items()->at(std::size_t(index));
}

bool SharesSideBarSection::isExpired(const WebDAV::VelloxShare& share, const QDateTime& nowUtc)
{
    // Special values, such as not-a-date-time or infinity, mean here that the share has no expiry;
    // computing with them would give no usable number.
    if (share.expires.is_special())
        return false;
    const auto epoch = boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1));
    // Expiry is read as UTC and compared in milliseconds since 1970. A share expiring on 2 January
    // 1970 at 00:00 gives 86400000: it is still valid at exactly that moment and expired one
    // millisecond later.
    const qint64 expiry = (share.expires - epoch).total_milliseconds();
    return expiry < nowUtc.toMSecsSinceEpoch();
}

QIcon SharesSideBarSection::image() const
{
    return Gui::WidgetImages::fromFile(QStringLiteral(":/sidebar/sharelist.png"));
}

int SharesSideBarSection::itemCount() const
{
    const auto* shares = manager();
    return shares ? int(shares->items()->size()) : 0;
}

QString SharesSideBarSection::titleForIndex(int index) const
{
    const auto* share = shareAt(index);
    return share ? QString::fromStdString(share->title) : QString();
}

QIcon SharesSideBarSection::imageForIndex(int) const
{
    return image();
}

// An expired share shows that state instead of its path; otherwise the path is decoded for
// reading.
QString SharesSideBarSection::tooltipForIndex(int index) const
{
    const auto* share = shareAt(index);
    if (!share)
        return {};
    if (isExpired(*share, m_clock()))
        return QStringLiteral("Share expired");
    return OCUtils::urlDecodePath(pathOf(*share));
}

// Null has two meanings: the object is known to be missing, or nothing is known yet. dotForIndex()
// tells them apart by looking in m_exists. A first call for an uncached path starts the check and
// returns null; later calls use the stored answer.
GuiDavObjectPtr SharesSideBarSection::existingObject(const QString& path)
{
    const auto core = m_davClient ? m_davClient->client() : nullptr;
    if (!core || path.isEmpty())
        return nullptr;
    const UrlName name(path.toStdString());
    // Asks the cache first, which needs no request and also overrides an older stored answer.
    if (core->findKnownDocument(name) || core->findKnownCollection(name))
        return m_davClient->davObjectFromUrl(path);
    const auto answer = m_exists.constFind(path);
    if (answer == m_exists.cend()) {
        checkExistence(path);
        return nullptr;
    }
    return *answer ? m_davClient->davObjectFromUrl(path) : nullptr;
}

// The request runs in the background, but m_exists and the tab are touched only in the function
// posted back to the main thread. The QPointer shows there whether the section still exists.
void SharesSideBarSection::checkExistence(const QString& path)
{
    Platform::MainThread* mainThread = m_tab ? m_tab->services().mainThread : nullptr;
    const auto core = m_davClient->client();
    if (!mainThread || !core)
        return;
    // Asked once per list; until the answer the row counts the object as present.
    m_exists.insert(path, true);
    const QPointer<SharesSideBarSection> self(this);
    m_davClient->runInBackground([self, mainThread, core, path] {
        bool exists = true;
        try {
            exists = core->davUrlExists(UrlName(path.toStdString()));
        } catch (const std::exception& error) {
            NorvikLog(7, "Checking shared object {} failed: {}", path, error.what());
            // A failed request proves nothing about the object, so the provisional "present" stays
            // and the path is not asked again until the answers are cleared.
            return;
        }
        mainThread->post([self, path, exists] {
            if (!self || exists)
                return;
            // Stored before the refresh, because the redraw calls dotForIndex(), which must find
            // false here to show red. A positive answer needs neither step, since the row already
            // counts the object as present.
            self->m_exists.insert(path, false);
            if (self->m_tab)
                self->m_tab->refreshSection(self.data());
        });
    });
}

// Expiry is tested first, so an expired share is red without any existence check, even if its
// object is checked out.
SharesSideBarSection::Dot SharesSideBarSection::dotForIndex(int index)
{
    const auto* share = shareAt(index);
    if (!share)
        return Dot::None;
    if (isExpired(*share, m_clock()))
        return Dot::Red;
    const QString path = pathOf(*share);
    const auto object = existingObject(path);
    // An unknown path defaults to present: while a check runs the row has no dot, and it turns red
    // only after a stored false.
    if (!object)
        return m_exists.value(path, true) ? Dot::None : Dot::Red;
    return m_davClient->isObjectCheckedOutToUs(object) ? Dot::Orange : Dot::None;
}

// Returns a new view without a parent, so the caller has to take ownership. Building a row can
// start an existence check through dotForIndex().
QWidget* SharesSideBarSection::viewForIndex(int index)
{
    if (!shareAt(index))
        return nullptr;
    auto* view = new IndicatingTableCellView;
    view->setStringValue(titleForIndex(index));
    view->setImage(imageForIndex(index));
    view->setToolTip(tooltipForIndex(index));
    view->setStyle(IndicatingTableCellView::SharedDocument);
    switch (dotForIndex(index)) {
    case Dot::Red:
        view->changedStatusIndicator()->setFillColor(Qt::red);
        view->changedStatusIndicator()->show();
        break;
    case Dot::Orange:
        view->changedStatusIndicator()->setFillColor(QColor(255, 149, 0));
        view->changedStatusIndicator()->show();
        break;
    case Dot::None:
        view->changedStatusIndicator()->hide();
        break;
    }
    // Runs last, when text, image and the visibility of the dot are settled.
    view->layoutContents();
    return view;
}

// Matches a listing that was opened for the shared object itself, as listsDavObject() defines it.
// Shares whose object is not in the cache never match.
bool SharesSideBarSection::isEqualToDataSource(const ContentPaneDataSourcePtr& dataSource, int index) const
{
    const auto item = std::dynamic_pointer_cast<FolderTreeViewItem>(dataSource);
    const auto* share = shareAt(index);
    if (!item || !share || !m_davClient)
        return false;
    // Only what the cache knows: no request from here.
    const auto core = m_davClient->client();
    const UrlName name(share->path);
    if (!core || !(core->findKnownDocument(name) || core->findKnownCollection(name)))
        return false;
    return listsDavObject(dataSource, m_davClient->davObjectFromUrl(pathOf(*share)));
}

// Compares paths as exact strings, without decoding or a request, so it also works for objects
// that are not cached.
bool SharesSideBarSection::containsDavObject(const GuiDavObjectPtr& object) const
{
    const auto* shares = manager();
    if (!shares || !object)
        return false;
    const QString path = object->path();
    for (const auto& share : *shares->items())
        if (pathOf(share) == path)
            return true;
    return false;
}

void SharesSideBarSection::onClick(int index, GuiActionController* controller)
{
    editShare(index, controller);
}

// Both entries work on a copy of the share, since a pointer from shareAt() could be stale by the
// time of the click.
void SharesSideBarSection::updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView*,
                                             GuiActionController* controller)
{
    if (indexes.size() != 1 || !shareAt(indexes.first()))
        return;
    const int index = indexes.first();
    // The entry as it is now: the list may be read again while the menu is open.
    const WebDAV::VelloxShare share = *shareAt(index);
    QAction* edit = menu->addAction(QStringLiteral("Edit Share..."));
    edit->setToolTip(QStringLiteral("Change, open or delete the share, as a click on it does"));
    edit->setData(index);
    // The tab's controller once the menu has gone, as a click on the entry uses it.
    MenuItems::connect(edit, this, [this, share, controller] {
        const auto* shares = manager();
        if (!shares)
            return;
        GuiActionController* owner = m_tab ? m_tab->actionController() : controller;
        const auto& list = *shares->items();
        // Finds the row again by link and hash. If the share was at row 2 and an earlier one has
        // been removed since, it is found at row 1; if it is gone itself, nothing opens.
        for (std::size_t at = 0; at < list.size(); ++at)
            if (list[at].url == share.url && list[at].hash == share.hash)
                return editShare(int(at), owner);
    });
    QAction* copy = menu->addAction(QStringLiteral("Copy Link"));
    copy->setToolTip(QStringLiteral("Copy the share's link to the clipboard"));
    copy->setData(index);
    copy->setEnabled(!share.url.empty());
    MenuItems::connect(copy, this, [this, share] {
        Platform::Pasteboard* pasteboard = m_tab ? m_tab->services().pasteboard : nullptr;
        if (!pasteboard)
            return;
        const QString link = QString::fromStdString(share.url);
        // The link is offered both as text and as a URL, so that targets accepting either form can
        // paste it.
        Platform::PasteboardItems items;
        items.text = link;
        items.urls = {QUrl(link)};
        pasteboard->setItems(items);
    });
}

// Does nothing if the row is invalid or no share sheet has been installed. The sheet can outlive
// the section, so its callback holds a QPointer and tests it before use.
void SharesSideBarSection::editShare(int index, GuiActionController* controller)
{
    const auto* share = shareAt(index);
    const auto& edit = SidebarServices::instance().editShare;
    if (!share || !edit)
        return;
    const QPointer<SharesSideBarSection> self(this);
    edit(controller, *share, [self, index](int code, const WebDAV::VelloxShare& result) {
        NorvikLog(3, "sheet completed: {}", code);
        if (self)
            self->handleShareDialogResponse(code, result, index);
    });
}

void SharesSideBarSection::handleShareDialogResponse(int code, const WebDAV::VelloxShare& share, int index)
{
    auto* shares = manager();
    // The row is checked again because the list may have become shorter while the sheet was open.
    if (!shares || !shareAt(index))
        return;
    // QDialog's own results, 0 for rejected and 1 for accepted, match neither code, so they leave
    // the list unchanged.
    if (code == ShareDeleted)
        shares->deleteShare(index);
    else if (code == ShareUpdated)
        // Only a change the server confirmed becomes the entry's state.
        shares->updateShare(index, &share);
}

} // namespace VelLox::App
