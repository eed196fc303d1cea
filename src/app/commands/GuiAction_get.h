#pragma once

#include "app/commands/CommandSupport.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace VelLox::Gui {
class ProxyGuiActionController;
class TaskProcessor;
class ViewObjectProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// "Download Files": read-only copies of the selected documents (and of those inside selected folders) into
// their working folders, then the download-completed dialog. On the user's own checked-out working copy
// the command is "Edit" and opens that copy. The command keeps itself alive while its download runs; the
// controller (a pane Qt may delete) is held weakly and the steps that need it are left out once it is gone.
// Main thread.
class GuiAction_get : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_get>
{
public:
    static std::shared_ptr<GuiAction_get> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_get(Gui::GuiActionController* controller);
    ~GuiAction_get() override;

    // The controller the command acts on: a proxy over the fixed objects, or the one it was made with.
    Gui::GuiActionController* controller() const override;
    // Fixed objects in place of the selection (nullopt: the selection again). With fixed objects the
    // completion records no recent items and shows no dialog.
    void setObjects(const std::optional<QList<Gui::GuiDavObjectPtr>>& objects);
    // The selection with folders replaced by the documents a download would fetch.
    // `unread`: set to the folder whose read the user stopped waiting for, where the list stops.
    QList<Gui::GuiDavObjectPtr> expandSelectedObjects(QString* unread = nullptr);

    // Called once when the run has ended: whether every document is now local (false after a failed or
    // cancelled download). An opened working copy counts as complete.
    void setCompletion(std::function<void(bool complete)> completion) { m_completion = std::move(completion); }

    bool can() override;
    QString title() override;
    void invoke() override;
    void onTaskComplete(Gui::TaskProcessor& done);

    const std::shared_ptr<Gui::ViewObjectProcessor>& processor() const { return m_processor; }

private:
    bool isEditCase();

    std::shared_ptr<Gui::ViewObjectProcessor> m_processor;
    std::optional<QList<Gui::GuiDavObjectPtr>> m_objects;
    std::shared_ptr<Gui::ProxyGuiActionController> m_proxyController;
    // The objects the running download started with: what the completion records and offers to open.
    QList<Gui::GuiDavObjectPtr> m_runObjects;
    std::function<void(bool complete)> m_completion;
    Gui::CommandSupport::CurrentActionMark m_busy;
};

} // namespace VelLox::App
