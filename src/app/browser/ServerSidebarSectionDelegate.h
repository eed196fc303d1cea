#pragma once

#include "guilib/model/GuiDavObject.h"

namespace VelLox::Gui {
class GuiActionController;
} // namespace VelLox::Gui

namespace VelLox::App {

// What the folder section of the sidebar asks of its tab. Main thread.
class ServerSidebarSectionDelegate
{
public:
    virtual ~ServerSidebarSectionDelegate() = default;

    // Whether a listing shows the object (administrator folders, dot names, other users' folders).
    virtual bool isObjectDisplayable(const Gui::GuiDavObjectPtr& object) = 0;
    // The command controller sidebar commands run against.
    virtual Gui::GuiActionController* actionController() const = 0;
};

} // namespace VelLox::App
