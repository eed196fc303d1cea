#include "app/sidebar/SidebarSections.h"

#include "app/browser/SidebarNavigationViewController.h"
#include "app/sidebar/FavouritesSidebarSection.h"
#include "app/sidebar/LocalFileSections.h"
#include "app/sidebar/ServerSidebarSection.h"
#include "app/sidebar/SharesSideBarSection.h"
#include "app/sidebar/SubscriptionsSideBarSection.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "app/browser/ViewPaneController.h"

// Resources are initialised outside any namespace.
static void initSidebarImages()
{
    Q_INIT_RESOURCE(sidebar);
}

namespace VelLox::App {

SidebarServices& SidebarServices::instance()
{
    static SidebarServices services;
    return services;
}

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
    if (core && core->isVerbAllowed("LISTNOTIFICATIONS"))
        sections.append(std::make_shared<SubscriptionsSideBarSection>(client));
    sections.append(std::make_shared<SharesSideBarSection>(client, &tab));
    return sections;
}

void installSidebarSections()
{
    SidebarNavigationViewController::setSectionFactory(&makeSidebarSections);
}

} // namespace VelLox::App
