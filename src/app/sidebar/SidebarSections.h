#pragma once

#include "guilib/browser/ContentPaneDataSource.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <Qt>

#include <functional>
#include <memory>

class QMimeData;

namespace VelLox::WebDAV {
struct VelloxShare;
} // namespace VelLox::WebDAV

namespace VelLox::Gui {
class GuiAction;
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class SidebarNavigationViewController;
class SidePanelSectionDataSource;

// What the sections hand to other parts of the client: each is installed by the layer that has it;
// until then the section refuses or leaves out what needs it.
struct SidebarServices
{
    // Moves or copies dropped server objects into a folder (deciding by the drop); true when started.
    std::function<bool(Gui::GuiActionController* controller, const QList<Gui::GuiDavObjectPtr>& objects,
                       const Gui::GuiDavFolderPtr& folder, const QMimeData* data, Qt::DropAction action)>
        moveCopy;
    // Opens the share sheet in edit mode on a copy of the record; `done` gets the end code and the
    // sheet's record.
    std::function<void(Gui::GuiActionController* controller, const WebDAV::VelloxShare& share,
                       std::function<void(int code, const WebDAV::VelloxShare& share)> done)>
        editShare;
    // The unsubscribe and edit-subscription commands for a controller.
    std::function<std::shared_ptr<Gui::GuiAction>(Gui::GuiActionController* controller)> unsubscribe;
    std::function<std::shared_ptr<Gui::GuiAction>(Gui::GuiActionController* controller)> editSubscription;

    static SidebarServices& instance();
};

class ViewPaneController;

// The listing of an entry's object: its folder, with the object selected when it is a document; null
// without a folder.
Gui::ContentPaneDataSourcePtr folderListingOf(Gui::GuiDavClient* client, const Gui::GuiDavObjectPtr& object,
                                              ViewPaneController* pane);
// Whether a listing shows exactly that entry: the folder with nothing selected, or the document selected.
bool listsDavObject(const Gui::ContentPaneDataSourcePtr& dataSource, const Gui::GuiDavObjectPtr& object);

// The seven sections of a tab in sidebar order (subscriptions only where the server lists them).
QList<std::shared_ptr<SidePanelSectionDataSource>> makeSidebarSections(Gui::GuiDavClient* client,
                                                                        SidebarNavigationViewController& tab);
// Fills the services with the move-or-copy transfer, the share sheet and the subscription commands.
void installSidebarServices(SidebarServices& services);
// Makes every new tab get them, with those services.
void installSidebarSections();

} // namespace VelLox::App
