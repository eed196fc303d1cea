#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <memory>

namespace VelLox::Gui {

class MoveTaskProcessor;
class RemoveContentsProcessor;
class TaskProcessor;

// "Restore from Trash": moves trashed objects back to the folder path they had, making missing folders of
// it again; the trash itself, or a user's trash folder, restores everything in it. Main thread.
class GuiAction_restore : public DavGuiAction, public std::enable_shared_from_this<GuiAction_restore>
{
public:
    static std::shared_ptr<GuiAction_restore> createWithController(GuiActionController* controller);
    explicit GuiAction_restore(GuiActionController* controller);

    bool can() override;
    void invoke() override;
    void onTaskComplete(TaskProcessor& processor);

private:
    // Throws CommandSupport::StepError.
    void restore(GuiDavClient& client, const QList<GuiDavObjectPtr>& selection);

    std::shared_ptr<MoveTaskProcessor> m_proc;
};

// "Empty My Trash": deletes everything in the user's own trash folder after a question; the folder stays.
class GuiAction_emptyTrash : public DavGuiAction, public std::enable_shared_from_this<GuiAction_emptyTrash>
{
public:
    static std::shared_ptr<GuiAction_emptyTrash> createWithController(GuiActionController* controller);
    explicit GuiAction_emptyTrash(GuiActionController* controller);

    bool can() override;
    void invoke() override;
    void onTaskComplete(TaskProcessor& processor);

private:
    // Adds what the folder holds, its sub-folders' too down to s_countDepth, read when not yet read. False,
    // with the folder named in `unread`, when the user stopped waiting for a read.
    static bool countTrash(QString& unread, GuiDavClient& client, const GuiDavObjectPtr& folder, qsizetype& folders,
                           qsizetype& documents, int depth);
    static constexpr int s_countDepth = 20;

    std::shared_ptr<RemoveContentsProcessor> m_processor;
};

} // namespace VelLox::Gui
