#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <functional>
#include <memory>

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

class CreateDocumentFromMaster;

// "Create Document from Master": asks the main window's part for whether it can, and hands it the run.
class GuiAction_createFromMaster : public Gui::DavGuiAction
{
public:
    static inline const QString Identifier = QStringLiteral("onCreateDocument");

    static std::shared_ptr<GuiAction_createFromMaster> createWithController(Gui::GuiActionController* controller,
                                                                            CreateDocumentFromMaster& window);
    static void registerWith(Gui::CommandRegistry& registry, CreateDocumentFromMaster& window);

    GuiAction_createFromMaster(Gui::GuiActionController* controller, CreateDocumentFromMaster& window);
    bool can() override;
    void invoke() override;

private:
    CreateDocumentFromMaster& m_window;
};

} // namespace VelLox::App
