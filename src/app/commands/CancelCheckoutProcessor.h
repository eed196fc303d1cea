#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include <QList>

#include <cstdint>

namespace VelLox::Gui {

// Gives up check-outs: plans one undo-check-out task per document (and per checked-out folder, after its
// contents) on the main thread, asking about changed local copies and copies still open elsewhere, then
// runs them on the job queue. Made with std::make_shared.
class CancelCheckoutProcessor : public TaskProcessor
{
public:
    // The standing answer for changed documents.
    enum DefaultAction : std::int32_t { Ask = 0, Abandon = 1, SkipChanged = 2, DiscardChanged = 3 };

    using TaskProcessor::TaskProcessor;

    // True when a run was started. Nothing planned shows "Nothing Found!"; an abandoned run, or one whose
    // documents the user all kept ("Skip Document"), shows nothing.
    bool startWithObjects(const QList<GuiDavObjectPtr>& objects);
    void processDavObject(const GuiDavObjectPtr& object);
    const QList<GuiDavObjectPtr>& getObjects() const { return m_objects; }
    std::int32_t defaultAction() const { return m_defaultAction; }

private:
    // Whether the document goes on; `clean` is cleared when the user forced a copy still in use.
    bool settleDocument(const GuiDavObjectPtr& document, const QString& localPath, bool inConfiguration,
                        bool& clean);
    void addTask(const GuiDavObjectPtr& object, const QString& localPath, bool clean, const QString& description);
    // Another user's check-out is undone only when the user says so, knowing whose it is: whether the object
    // goes on. Cancel abandons the run.
    bool mayUndoOthersLock(const GuiDavObjectPtr& object);

    QList<GuiDavObjectPtr> m_objects;
    std::int32_t m_defaultAction = Ask;
    // A changed document was kept at the user's word: something was found, and left as asked.
    bool m_skipped = false;
    // The standing answer for other users' check-outs, and whether one was skipped at the user's word.
    std::int32_t m_othersAction = Ask;
    bool m_skippedOthers = false;
    // The folder whose read the user stopped waiting for: the run is given up.
    QString m_unreadFolder;
};

} // namespace VelLox::Gui
