/*
 * Carries a drop or paste of server objects from the request to a running task processor. Each
 * request passes through refreshWithHandler(), which validates the folders and, if needed,
 * re-reads the destination on a pool thread before going on in the main thread. Then the same-name
 * check sets m_needsMerge, the method comes from the menu or the caller, and run() picks the
 * processor. The steps are asynchronous, so each pending callback holds a shared reference to the
 * invoker; it must therefore be owned by a shared_ptr before invoke() or invokeWithType() is
 * called.
 */
#include "app/movecopy/MoveCopyInvoker.h"

#include "app/commands/CommandSupport.h"
#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/movecopy/CopyPopupMenu.h"
#include "app/movecopy/CopyTaskProcessors.h"
#include "app/movecopy/MergeProcessors.h"
#include "app/movecopy/MoveCopyDestChecker.h"
#include "app/transfers/MoveTaskProcessor.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/widgets/MenuItems.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QThreadPool>
#include <QWidget>

namespace VelLox::Gui {

MoveCopyInvoker::MoveCopyInvoker(GuiActionController* controller, QList<GuiDavObjectPtr> davObjects,
                                 GuiDavFolderPtr destFolder)
    : m_controller(controller), m_davObjects(std::move(davObjects)),
      m_destinationFolder(std::move(destFolder))
{
    // A default place for the menu; the drop overloads replace it with the window of the drop
    // target.
    if (controller && controller->mainWindow())
        m_draggingView = controller->mainWindow();
}

// The open menu's items hold the invoker until the menu goes away after it closed.
MoveCopyInvoker::~MoveCopyInvoker() = default;

std::shared_ptr<MoveCopyInvoker> MoveCopyInvoker::runWithController(GuiActionController* controller,
                                                                    const QList<GuiDavObjectPtr>& davObjects,
                                                                    const GuiDavFolderPtr& destFolder,
                                                                    QWidget* target,
                                                                    const QDropEvent& dragInfo)
{
    // The event is read now because the menu may open only after a re-read, when the event no
    // longer exists. The position is converted from the target's coordinates to its window's, the
    // widget the menu is placed against. Without a target the window is null and the point is the
    // origin.
    QWidget* window = target ? target->window() : nullptr;
    const QPoint point = target ? target->mapTo(window, dragInfo.position().toPoint()) : QPoint();
    return runWithController(controller, davObjects, destFolder, window, point);
}

std::shared_ptr<MoveCopyInvoker> MoveCopyInvoker::runWithController(GuiActionController* controller,
                                                                    const QList<GuiDavObjectPtr>& davObjects,
                                                                    const GuiDavFolderPtr& destFolder,
                                                                    QWidget* touchView,
                                                                    const QPoint& touchPoint)
{
    NorvikLog(3, "{} Enter", __func__);
    // Created with make_shared because invoke() calls shared_from_this(). The setters come before
    // invoke(), since with a fresh listing the menu is built before that call returns.
    auto invoker = std::make_shared<MoveCopyInvoker>(controller, davObjects, destFolder);
    invoker->setDraggingView(touchView);
    invoker->setDraggingLocation(touchPoint);
    invoker->setShouldClearPasteboard(true);
    invoker->invoke();
    NorvikLog(3, "{} Exit", __func__);
    return invoker;
}

std::shared_ptr<MoveCopyInvoker> MoveCopyInvoker::runWithController(GuiActionController* controller,
                                                                    const QList<GuiDavObjectPtr>& davObjects,
                                                                    const GuiDavFolderPtr& destFolder,
                                                                    MoveCopyMethod method)
{
    NorvikLog(3, "{} Enter", __func__);
    auto invoker = std::make_shared<MoveCopyInvoker>(controller, davObjects, destFolder);
    invoker->setShouldClearPasteboard(true);
    invoker->invokeWithType(method);
    NorvikLog(3, "{} Exit", __func__);
    return invoker;
}

GuiDavClient* MoveCopyInvoker::davClient() const
{
    return m_controller ? m_controller->davClient() : nullptr;
}

void MoveCopyInvoker::invoke()
{
    refreshWithHandler([self = shared_from_this()] { self->askForMethod(); });
}

void MoveCopyInvoker::invokeWithType(MoveCopyMethod method)
{
    // The same-name check belongs inside the handler: it reads the destination's listing, which
    // may be stale until the refresh is done.
    refreshWithHandler([self = shared_from_this(), method] {
        self->m_needsMerge = self->checkNeedsMerge();
        self->doWithType(method);
    });
}

bool MoveCopyInvoker::checkValidFolders()
{
    if (!m_destinationFolder || !m_destinationFolder->davObject())
        return false;
    const Net::URL destination = m_destinationFolder->davObject()->getUrl();
    ProgressMonitor* sheet = m_controller ? m_controller->progressController() : nullptr;
    for (const GuiDavObjectPtr& source : m_davObjects) {
        // Catches a destination at or below a source: moving `/docs` into `/docs/old` is refused,
        // while moving `/docs/old` into `/docs` gets past this loop and is left to the next one.
        // Null sources are skipped. The refusal stands even when there is no sheet to show it on.
        if (!source || !source->davObject() || !source->davObject()->getUrl().isSubUrl(destination))
            continue;
        if (sheet)
            sheet->error(QStringLiteral("You are attempting to move or copy the folder \"%1\" inside itself.")
                             .arg(source->displayName()),
                         QString());
        return false;
    }
    // A source already in the destination would be merged with itself: a move's merge removes what it
    // finds equal, here the source itself. Every drop target refuses this; a request that comes anyway is
    // refused here with a word.
    for (const GuiDavObjectPtr& source : m_davObjects) {
        if (!App::DavObjectDragDrop::isDirectlyIn(source, m_destinationFolder))
            continue;
        NorvikLog(7, "Dragging within itself: {}", source->baseName());
        if (sheet)
            sheet->error(QStringLiteral("\"%1\" is already in \"%2\".")
                             .arg(source->displayName(), m_destinationFolder->displayName()),
                         QString());
        return false;
    }
    return true;
}

// The handler runs at most once, and not at all when the folders are refused or the connection
// closes during the re-read. Callers must not count on it having run, or not having run, when this
// returns.
void MoveCopyInvoker::refreshWithHandler(std::function<void()> handler)
{
    if (!checkValidFolders())
        return;
    GuiDavClient* client = davClient();
    // Without a connection, or with a listing that is still fresh, there is nothing to read and
    // the handler runs at once. run() checks for the client again, so a missing connection starts
    // no processor.
    if (!client || !client->client() || !m_destinationFolder->needsChildUpdate()) {
        handler();
        return;
    }
    // Needs no null check on m_controller: the client tested above was obtained through it.
    ProgressMonitor* sheet = m_controller->progressController();
    if (sheet) {
        sheet->setIndeterminate(true);
        sheet->startWithTitle(QStringLiteral("Refreshing %1 ...").arg(m_destinationFolder->baseName()), {});
    }
    // Fetched here so that the worker does not have to go through the GuiDavClient, which may be
    // released while the job runs.
    Platform::MainThread* mainThread = client->services().mainThread;
    // On the connection's pool, which its release waits for; the job holds the core client and the folder.
    client->backgroundQueue().start([core = client->client(), folder = m_destinationFolder->davFolder(),
                                     mainThread, self = shared_from_this(),
                                     handler = std::move(handler)]() mutable {
        // Runs on the pool thread. Without a refresh manager the read is skipped, but the step
        // back to the main thread still follows and closes the sheet.
        if (const auto manager = core->getRefreshManager())
            manager->runChildUpdate(folder, s_refreshAge);
        // Both captures are moved on, handing the invoker to the main thread instead of leaving
        // the pool thread to drop what may be the last reference.
        mainThread->post([self = std::move(self), handler = std::move(handler)] {
            // The sheet is finished before the connection is checked, so a request that ends here
            // does not leave it running. m_controller is a QPointer and may have become null since
            // the job was queued.
            if (ProgressMonitor* sheet =
                    self->m_controller ? self->m_controller->progressController() : nullptr)
                sheet->finish();
            // The connection may have closed while the folder was read (its release serves events).
            const GuiDavClient* after = self->davClient();
            if (!after || !after->client())
                return;
            handler();
        });
    });
}

void MoveCopyInvoker::doWithType(MoveCopyMethod method)
{
    // `Ask` falls to the default and does nothing: invokeWithType() opens no menu, so a caller who
    // wants the question must use invoke().
    switch (method) {
    case MoveCopyMethod::DeepCopy:
        doDeepCopy();
        break;
    case MoveCopyMethod::ShallowCopy:
        doShallowCopy();
        break;
    case MoveCopyMethod::Move:
        doMove();
        break;
    default:
        break;
    }
}

void MoveCopyInvoker::askForMethod()
{
    // Determined once, when the menu is built; the method chosen later runs with this answer.
    m_needsMerge = checkNeedsMerge();
    // m_menu is a QPointer, so popupMenu() turns null by itself once the menu is deleted.
    auto* menu = new CopyPopupMenu(m_draggingView);
    m_menu = menu;
    // The chosen method runs after the menu has handled its click: the mandatory-tags question is a modal
    // loop, and the menu goes away when it closes. The application outlives both.
    QObject* context = QCoreApplication::instance();
    const auto item = [this, menu, context](const QString& title, void (MoveCopyInvoker::*action)()) {
        QAction* added = menu->addAction(title);
        added->setObjectName(title);
        // Cancel passes no action and gets no connection, so choosing it merely closes the menu.
        // The other items capture a shared reference, which keeps the invoker alive until a choice
        // can be carried out.
        if (action)
            MenuItems::connect(added, context,
                               [self = shared_from_this(), action] { (self.get()->*action)(); });
        return added;
    };
    item(QStringLiteral("Copy All Versions"), &MoveCopyInvoker::doDeepCopy);
    item(QStringLiteral("Copy Latest Version"), &MoveCopyInvoker::doShallowCopy);
    item(QStringLiteral("Move"), &MoveCopyInvoker::doMove);
    menu->addSeparator();
    item(QStringLiteral("Cancel"), nullptr);
    // Asked from within the menu's own event: Qt deletes it once that event has been handled, never inside
    // a loop nested in it.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Comes last, so that the items and the deletion on hiding are in place before the menu can be
    // used or closed.
    menu->popupAt(m_draggingView, m_draggingLocation);
}

void MoveCopyInvoker::doDeepCopy()
{
    NorvikLog(3, "{}", __func__);
    run(MoveCopyMethod::DeepCopy);
}

void MoveCopyInvoker::doShallowCopy()
{
    NorvikLog(3, "{}", __func__);
    run(MoveCopyMethod::ShallowCopy);
}

void MoveCopyInvoker::doMove()
{
    NorvikLog(3, "{}", __func__);
    run(MoveCopyMethod::Move);
}

void MoveCopyInvoker::run(MoveCopyMethod method)
{
    GuiDavClient* client = davClient();
    if (!client)
        return;
    const bool move = method == MoveCopyMethod::Move;
    // Merges skip the mandatory-tags question below, which is asked for plain moves and copies
    // only.
    if (m_needsMerge) {
        std::shared_ptr<MergeProcessorBase> merge;
        if (move)
            merge = std::make_shared<MergeMoveProcessor>(*client);
        else if (method == MoveCopyMethod::DeepCopy)
            merge = std::make_shared<MergeDeepCopyProcessor>(*client);
        else
            merge = std::make_shared<MergeShallowCopyProcessor>(*client);
        startMerge(merge);
        return;
    }
    if (!MoveCopyDestChecker::checkDestination(m_destinationFolder, *client,
                                               move ? QStringLiteral("Move") : QStringLiteral("Copy"), move))
        return;
    // In each branch start() comes before startWithObjects(), so the completion block is already
    // set however soon the processor finishes.
    if (move) {
        auto processor = std::make_shared<MoveTaskProcessor>(*client);
        start(processor, true);
        processor->setProgressWindow(CommandSupport::progressSheet(m_controller), false);
        // A move that never starts (cancelled, all skipped) never completes: nothing holds the processor
        // then.
        if (!processor->startWithObjects(m_davObjects, m_destinationFolder))
            m_processor.reset();
        return;
    }
    // Copies pass false to start(): the clipboard keeps its objects for another paste.
    const bool deep = method == MoveCopyMethod::DeepCopy;
    std::shared_ptr<CopyTaskProcessorBase> processor;
    if (deep)
        processor = std::make_shared<DeepCopyTaskProcessor>(*client);
    else
        processor = std::make_shared<ShallowCopyTaskProcessor>(*client);
    start(processor, false);
    processor->setProgressWindow(CommandSupport::progressSheet(m_controller), deep);
    processor->startWithObjects(m_davObjects, m_destinationFolder);
}

// The processor arrives as its base type, so the cast is what tells a move from the copies. A new
// merge variant that removes its sources would have to be recognised here too.
void MoveCopyInvoker::startMerge(const std::shared_ptr<MergeProcessorBase>& processor)
{
    // Only a move uses the clipboard up: what was copied may be pasted again elsewhere.
    start(processor, std::dynamic_pointer_cast<MergeMoveProcessor>(processor) != nullptr);
    processor->setProgressWindow(CommandSupport::progressSheet(m_controller), false);
    processor->startWithObjects(m_davObjects, m_destinationFolder);
}

void MoveCopyInvoker::start(const std::shared_ptr<TaskProcessor>& processor, bool clears)
{
    // From here the two hold each other: the invoker owns the processor, and the processor's
    // completion block owns the invoker. That keeps both alive while tasks run, and it is why
    // run() resets m_processor for a move that does not start.
    m_processor = processor;
    processor->setOnCompleteBlock([self = shared_from_this(), clears](TaskProcessor& done) {
        // What a failed or cancelled move left behind may be pasted again.
        self->onProcessorComplete(clears && done.isComplete() && !done.hadError());
    });
}

// Two conditions must meet: `clears` says that a move completed without error,
// m_shouldClearPasteboard that the request was set up to use the clipboard up. The client is
// looked up afresh, because the connection may have gone while the tasks ran.
void MoveCopyInvoker::onProcessorComplete(bool clears)
{
    GuiDavClient* client = davClient();
    Platform::Pasteboard* pasteboard = client ? client->services().pasteboard : nullptr;
    // Only our own server objects go: text the user copied in another program stays on the clipboard.
    if (clears && m_shouldClearPasteboard && pasteboard && pasteboard->holdsOwnDavObjects())
        pasteboard->clear();
}

// One match is enough to make the whole request a merge. With ten sources of which one name exists
// in the destination, all ten go to the merge processor, which handles the other nine as items
// without a namesake. Needs a non-null destination, which checkValidFolders() ensures on the
// normal path.
bool MoveCopyInvoker::checkNeedsMerge() const
{
    for (const GuiDavObjectPtr& source : m_davObjects)
        if (source && m_destinationFolder->hasChild(source->baseName()))
            return true;
    return false;
}

// A single source is named in quotes; otherwise the kinds are counted, so two folders and three
// documents give folderAndDocumentCount(2, 3). An object that is neither kind is not counted, and
// an empty list gives zero for both. The entries must not be null.
QString MoveCopyInvoker::sourceDescription() const
{
    if (m_davObjects.size() == 1)
        return QStringLiteral("\"%1\"").arg(m_davObjects.front()->baseName());
    qsizetype folders = 0;
    qsizetype documents = 0;
    for (const GuiDavObjectPtr& object : m_davObjects) {
        if (object->isCollection())
            ++folders;
        else if (object->isDocument())
            ++documents;
    }
    return CommandSupport::folderAndDocumentCount(folders, documents);
}

} // namespace VelLox::Gui
