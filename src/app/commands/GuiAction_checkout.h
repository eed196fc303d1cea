#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>

#include <memory>

namespace VelLox::Gui {
class CheckoutObjectProcessor;
class TaskProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// "Check-Out to Edit (Lock)": locks the selected documents (and folders, where the server checks folders
// out) for the user and downloads them into their working folders, then offers to open them. Given fixed
// objects it runs silently: no dialog, no recent items, and invoke returns once the job queue has
// drained. Keeps itself alive while the run lasts; the controller is held weakly. Main thread.
class GuiAction_checkout : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_checkout>
{
public:
    // Servers from this protocol level on check whole folders out.
    static constexpr unsigned s_folderCheckoutProtocol = 5;

    static std::shared_ptr<GuiAction_checkout> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_checkout(Gui::GuiActionController* controller);
    ~GuiAction_checkout() override;

    // Fixes the objects and makes the command non-interactive.
    void setObjects(const QList<Gui::GuiDavObjectPtr>& objects);
    bool isInteractive() const { return m_isInteractive; }
    void setIsInteractive(bool interactive) { m_isInteractive = interactive; }

    QString title() override;
    bool can() override;
    void invoke() override;
    void onTaskComplete(Gui::TaskProcessor& done);

    const std::shared_ptr<Gui::CheckoutObjectProcessor>& processor() const { return m_processor; }

private:
    std::shared_ptr<Gui::CheckoutObjectProcessor> m_processor;
    QList<Gui::GuiDavObjectPtr> m_objects;
    bool m_hasFixedObjects = false;
    bool m_isInteractive = true;
};

} // namespace VelLox::App
