#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <QList>

#include <memory>
#include <optional>

namespace VelLox::Gui {

class MoveTaskProcessor;
class RemoveProcessor;
class TaskProcessor;

// "Move to Trash": moves the objects into the user's trash folder, each below the folder path it had; in the
// trash, or for a user who may not make folders, "Delete", which deletes permanently after a question.
// Holds its processor until the processor's completion. Main thread.
class GuiAction_remove : public DavGuiAction, public std::enable_shared_from_this<GuiAction_remove>
{
public:
    static std::shared_ptr<GuiAction_remove> createWithController(GuiActionController* controller);
    explicit GuiAction_remove(GuiActionController* controller);

    // Works on these objects instead of the selection, without the administration-area question.
    void setObjects(const QList<GuiDavObjectPtr>& objects);
    bool can() override;
    void invoke() override;
    void onTaskComplete(TaskProcessor& processor);

    // Whether the objects are removed permanently rather than moved to the trash.
    static bool deletesPermanently(GuiDavClient* client, const QList<GuiDavObjectPtr>& objects);

private:
    QList<GuiDavObjectPtr> objects() const;
    void deletePermanently(GuiDavClient& client, const QList<GuiDavObjectPtr>& objects);
    void moveToTrash(GuiDavClient& client, const QList<GuiDavObjectPtr>& objects);
    // Finds or makes the folders of the user's trash that mirror the object's parent path.
    static void prepareTrashFolder(GuiDavClient& client, const GuiDavObjectPtr& object);
    // Reads afresh those of them that exist, makes nothing. Throws StepError after "No" to waiting.
    static void readTrashFolders(GuiDavClient& client, const GuiDavObjectPtr& object);

    std::shared_ptr<RemoveProcessor> m_processor;
    std::shared_ptr<MoveTaskProcessor> m_proc;
    std::optional<QList<GuiDavObjectPtr>> m_overriddenObjects;
};

// "Delete": deletes the objects its caller names, permanently and without a question.
class GuiAction_delete_now : public DavGuiAction, public std::enable_shared_from_this<GuiAction_delete_now>
{
public:
    static std::shared_ptr<GuiAction_delete_now> createWithController(GuiActionController* controller,
                                                                      const QList<GuiDavObjectPtr>& objects);
    GuiAction_delete_now(GuiActionController* controller, const QList<GuiDavObjectPtr>& objects);

    bool can() override { return true; }
    void invoke() override;
    void onTaskComplete(TaskProcessor& processor);

private:
    std::shared_ptr<RemoveProcessor> m_processor;
    QList<GuiDavObjectPtr> m_objectsToDelete;
};

} // namespace VelLox::Gui
