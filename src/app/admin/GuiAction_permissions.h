#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/MultiObjectCan.h"
#include "platform/Services.h"

#include <memory>

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

// Yes for an object on which the user holds the administer privilege; the command wants exactly one.
class MultiObjectCanEditPermissions : public Gui::MultiObjectCan
{
public:
    Gui::tribool canProcessObject(Gui::GuiDavClient* client, const Gui::GuiDavObjectPtr& object) override;
    Gui::tribool canProcessFile(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr&) override;
    Gui::tribool canProcessFolder(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr&) override;
    Gui::tribool canProcessVersion(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr&) override;
    bool canProcessAction(const Gui::MultiObjectCanCounters& counters) override;
};

// The Permissions command: the permissions dialog for the one selected object.
class GuiAction_permissions : public Gui::DavGuiAction
{
public:
    GuiAction_permissions(const Platform::Services& services, Gui::GuiActionController* controller);
    static std::shared_ptr<GuiAction_permissions> createWithController(const Platform::Services& services,
                                                                       Gui::GuiActionController* controller);

    bool can() override;
    void invoke() override;

    inline static const QString Identifier = QStringLiteral("onPermissions");
    static void registerWith(Gui::CommandRegistry& registry, const Platform::Services& services);

private:
    Platform::Services m_services;
};

} // namespace VelLox::App
