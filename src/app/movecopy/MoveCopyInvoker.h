#pragma once

#include "app/movecopy/CopyPopupMenu.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QDropEvent;
class QWidget;

namespace VelLox::Gui {

class GuiActionController;
class GuiDavClient;
class MergeProcessorBase;
class TaskProcessor;

// What a drop or paste of server objects does with them.
enum class MoveCopyMethod : unsigned { Ask = 0, DeepCopy = 1, ShallowCopy = 2, Move = 3 };

// Decides what happens to server objects dropped on, pasted into or sent to a server folder: refuses a
// destination inside a source, re-reads the destination when its listing is stale, finds same-named items
// (which turn every method into a merge), asks at the drop point when no method is fixed, warns about
// mandatory tags, and starts the fitting processor. One invoker serves one request; the pending re-read,
// the open menu and the processor's completion keep it alive. Main thread.
class MoveCopyInvoker : public std::enable_shared_from_this<MoveCopyInvoker>
{
public:
    static constexpr int s_staleAge = 1800;
    static constexpr int s_refreshAge = 30;

    // The destination's listing is re-read only when older than s_staleAge; the handler runs after it.
    MoveCopyInvoker(GuiActionController* controller, QList<GuiDavObjectPtr> davObjects,
                    GuiDavFolderPtr destFolder);
    ~MoveCopyInvoker();

    // A drop: the menu opens where the drop happened, in the target's window.
    static std::shared_ptr<MoveCopyInvoker> runWithController(GuiActionController* controller,
                                                              const QList<GuiDavObjectPtr>& davObjects,
                                                              const GuiDavFolderPtr& destFolder,
                                                              QWidget* target, const QDropEvent& dragInfo);
    static std::shared_ptr<MoveCopyInvoker> runWithController(GuiActionController* controller,
                                                              const QList<GuiDavObjectPtr>& davObjects,
                                                              const GuiDavFolderPtr& destFolder,
                                                              QWidget* touchView, const QPoint& touchPoint);
    // A paste with the method fixed: no menu.
    static std::shared_ptr<MoveCopyInvoker> runWithController(GuiActionController* controller,
                                                              const QList<GuiDavObjectPtr>& davObjects,
                                                              const GuiDavFolderPtr& destFolder,
                                                              MoveCopyMethod method);

    void invoke();
    void invokeWithType(MoveCopyMethod method);
    // False, the user told, when the destination is a source, lies inside one or already holds one.
    bool checkValidFolders();
    void refreshWithHandler(std::function<void()> handler);
    void doWithType(MoveCopyMethod method);
    void askForMethod();
    void doDeepCopy();
    void doShallowCopy();
    void doMove();
    void startMerge(const std::shared_ptr<MergeProcessorBase>& processor);
    bool checkNeedsMerge() const;
    QString sourceDescription() const;

    GuiActionController* controller() const { return m_controller.data(); }
    GuiDavClient* davClient() const;
    const QList<GuiDavObjectPtr>& davObjects() const { return m_davObjects; }
    const GuiDavFolderPtr& destinationFolder() const { return m_destinationFolder; }
    bool needsMerge() const { return m_needsMerge; }
    void setNeedsMerge(bool needsMerge) { m_needsMerge = needsMerge; }
    QWidget* draggingView() const { return m_draggingView.data(); }
    void setDraggingView(QWidget* view) { m_draggingView = view; }
    QPoint draggingLocation() const { return m_draggingLocation; }
    void setDraggingLocation(const QPoint& point) { m_draggingLocation = point; }
    bool shouldClearPasteboard() const { return m_shouldClearPasteboard; }
    void setShouldClearPasteboard(bool clear) { m_shouldClearPasteboard = clear; }
    // The open "Move/Copy" menu, null when none is open.
    CopyPopupMenu* popupMenu() const { return m_menu.data(); }
    // The processor the request started, null before.
    const std::shared_ptr<TaskProcessor>& processor() const { return m_processor; }

private:
    // The method's processor, or its merge processor when the destination holds a source's name.
    void run(MoveCopyMethod method);
    // Starts the processor with the sources and the destination; the completion clears the pasteboard when
    // `clears`.
    void start(const std::shared_ptr<TaskProcessor>& processor, bool clears);
    void onProcessorComplete(bool clears);

    QPointer<GuiActionController> m_controller;
    QList<GuiDavObjectPtr> m_davObjects;
    GuiDavFolderPtr m_destinationFolder;
    bool m_needsMerge = false;
    QPoint m_draggingLocation;
    QPointer<QWidget> m_draggingView;
    bool m_shouldClearPasteboard = false;
    QPointer<CopyPopupMenu> m_menu;
    std::shared_ptr<TaskProcessor> m_processor;
};

} // namespace VelLox::Gui
