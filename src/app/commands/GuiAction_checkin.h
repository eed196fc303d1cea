#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/transfer/CheckinTagPrompt.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace VelLox::Platform {
class Workspace;
}

namespace VelLox::Gui {

class CheckinProcessor;
class TaskProcessor;

// "Check-In to Confirm Changes": uploads the working copies of documents checked out to the user (selected
// folders with their contents) through CheckinProcessor, warning before a large run and removing the local
// copies afterwards when the user's preference asks for it. Main thread.
class GuiAction_checkin : public DavGuiAction, public std::enable_shared_from_this<GuiAction_checkin>
{
public:
    // The size at which a run asks before it starts.
    static constexpr int s_largeHierarchy = 100;

    static std::shared_ptr<GuiAction_checkin> createWithController(GuiActionController* controller);
    explicit GuiAction_checkin(GuiActionController* controller);

    // Fixed objects and comment (configuration documents the main window has edited).
    void setObjects(const QList<GuiDavObjectPtr>& objects, const QString& comment);
    // The tag and comment question of the run; the check-in dialog when none is set.
    void setTagPrompt(CheckinTagPrompt prompt) { m_tagPrompt = std::move(prompt); }
    QString title() override;
    bool can() override;
    void invoke() override;
    void onTaskComplete(TaskProcessor& processor);

    // The number of items the objects stand for, counted up to just past s_largeHierarchy: a document is
    // one, a folder adds every entry of its working copy, a package counts one.
    static int estimateSize(GuiDavClient& client, const Platform::Workspace* workspace,
                            const QList<GuiDavObjectPtr>& objects);

    // Removes those of the files that lie below `localRoot` as a path; others, and failures, are left.
    static void removeCheckedInFiles(const QString& localRoot, const QStringList& paths);

private:
    QList<GuiDavObjectPtr> objects() const;
    // The objects less the documents the user may no longer write, which are named in an alert with where
    // their edits stay.
    static QList<GuiDavObjectPtr> withoutRefused(GuiDavClient& client, const QList<GuiDavObjectPtr>& list);

    std::shared_ptr<CheckinProcessor> m_processor;
    std::optional<QList<GuiDavObjectPtr>> m_objects;
    std::optional<QString> m_comment;
    CheckinTagPrompt m_tagPrompt;
};

} // namespace VelLox::Gui
