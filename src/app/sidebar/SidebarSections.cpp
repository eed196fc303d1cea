/*
 * Assembles the sidebar and connects its sections to the dialogs and commands they start.
 * installSidebarSections() fills the shared SidebarServices callbacks and registers
 * makeSidebarSections() as the factory that creates the sections for a tab. The sections call the
 * callbacks and so need not know the move, share or subscription classes behind them. Two helpers
 * define how an object maps to a folder listing and how an existing listing is recognised as
 * showing that object.
 */
#include "app/sidebar/SidebarSections.h"

#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/movecopy/MoveCopyInvoker.h"
#include "app/share/CreateShareDialogController.h"
#include "app/share/SubscribeCommands.h"
#include "app/sidebar/FavouritesSidebarSection.h"
#include "app/sidebar/LocalFileSections.h"
#include "app/sidebar/ServerSidebarSection.h"
#include "app/sidebar/SharesSideBarSection.h"
#include "app/sidebar/SubscriptionsSideBarSection.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/VelloxShare.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/commands/GuiActionController.h"

#include <QCursor>
#include <QDialog>

// Resources are initialised outside any namespace.
static void initSidebarImages()
{
    Q_INIT_RESOURCE(sidebar);
}

namespace VelLox::App {

// One shared object, created at the first call. Its callbacks have to be set by
// installSidebarServices(), which is why users test them before calling.
SidebarServices& SidebarServices::instance()
{
    static SidebarServices services;
    return services;
}

// A folder is listed as it is. Any other object is shown through the folder that asCollection()
// returns, with the object selected in it. Null if there is no object or no such folder.
Gui::ContentPaneDataSourcePtr folderListingOf(Gui::GuiDavClient* client, const Gui::GuiDavObjectPtr& object,
                                              ViewPaneController* pane)
{
    const Gui::GuiDavFolderPtr folder = object ? object->asCollection() : nullptr;
    if (!folder)
        return nullptr;
    auto item = Gui::FolderTreeViewItem::create(client, folder, pane);
    if (!object->isCollection())
        item->setSelectedObject(object);
    return item;
}

// The counterpart of folderListingOf(): a document matches when it is the listing's selected
// object, a folder only when nothing is selected. A listing of folder A with document B selected
// therefore matches B but not A.
bool listsDavObject(const Gui::ContentPaneDataSourcePtr& dataSource, const Gui::GuiDavObjectPtr& object)
{
    const auto item = std::dynamic_pointer_cast<Gui::FolderTreeViewItem>(dataSource);
    if (!item || !object)
        return false;
    if (!object->isCollection()) {
        const auto selected = item->selectedObject();
        return selected && selected->isDavObject(object.get());
    }
    const auto folder = object->asCollection();
    return !item->selectedObject() && folder && item->isDavObject(folder);
}

// The order of the appends is the order of the returned list. The tab is passed on by address as
// delegate, so it must outlive the sections.
QList<std::shared_ptr<SidePanelSectionDataSource>> makeSidebarSections(Gui::GuiDavClient* client,
                                                                        SidebarNavigationViewController& tab)
{
    initSidebarImages();
    const Platform::Services& services = tab.services();
    QList<std::shared_ptr<SidePanelSectionDataSource>> sections;
    sections.append(std::make_shared<ServerSidebarSection>(client, &tab));
    sections.append(std::make_shared<FavouritesSidebarSection>(client, services));
    sections.append(std::make_shared<RecentsSidebarSection>(client, services));
    sections.append(std::make_shared<CheckedOutSideBarSection>(client));
    sections.append(std::make_shared<NewFilesSideBarSection>(client, services));
    // Servers without the method show an e-mail column in folder lists instead.
    const auto core = client ? client->client() : nullptr;
    // Without a client, or when the server does not allow this method, the list simply has one
    // section fewer.
    if (core && core->isVerbAllowed("LISTNOTIFICATIONS"))
        sections.append(std::make_shared<SubscriptionsSideBarSection>(client));
    sections.append(std::make_shared<SharesSideBarSection>(client, &tab));
    return sections;
}

void installSidebarServices(SidebarServices& services)
{
    // The drop's data and proposed action are ignored, because the menu asks the user. True means
    // that the request was passed to the invoker, not that anything was moved.
    services.moveCopy = [](Gui::GuiActionController* controller, const QList<Gui::GuiDavObjectPtr>& objects,
                           const Gui::GuiDavFolderPtr& folder, const QMimeData*, Qt::DropAction) {
        if (!controller || objects.isEmpty() || !folder)
            return false;
        // The move-or-copy menu opens where the drop was released, in the controller's window.
        QWidget* window = controller->mainWindow();
        // Turns the screen position into window coordinates: with the window's origin at (100,
        // 50), a cursor at (340, 250) gives (240, 200). Without a window the point is (0, 0).
        const QPoint at = window ? window->mapFromGlobal(QCursor::pos()) : QPoint();
        Gui::MoveCopyInvoker::runWithController(controller, objects, folder, window, at);
        return true;
    };
    services.editShare = [](Gui::GuiActionController* controller, const WebDAV::VelloxShare& share,
                            std::function<void(int code, const WebDAV::VelloxShare& share)> done) {
        if (!controller)
            return;
        auto* sheet = Gui::CreateShareDialogController::createWithController(controller, nullptr);
        if (!sheet)
            return;
        // The sheet deletes itself once closed, so nobody else may delete it or keep the pointer.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setEditMode(true);
        sheet->setShare(share);
        // Connected before begin(), so that no result is missed. The edited share is read from the
        // sheet inside the handler, while the sheet still exists, and the sheet as context ends
        // the connection with it.
        QObject::connect(sheet, &QDialog::finished, sheet, [sheet, done = std::move(done)](int code) {
            if (done)
                done(code, sheet->share());
        });
        sheet->begin();
    };
    // This callback and the next only create the command; running it is left to the caller.
    services.unsubscribe = [](Gui::GuiActionController* controller) -> std::shared_ptr<Gui::GuiAction> {
        return Gui::GuiAction_clearEmail::createWithController(controller);
    };
    services.editSubscription = [](Gui::GuiActionController* controller) -> std::shared_ptr<Gui::GuiAction> {
        return Gui::GuiAction_cfgEmail::createWithController(controller);
    };
}

void installSidebarSections()
{
    // Set before the factory is registered, so that the sections it makes find their callbacks in
    // place.
    installSidebarServices(SidebarServices::instance());
    SidebarNavigationViewController::setSectionFactory(&makeSidebarSections);
}

} // namespace VelLox::App
