/*
 * Turns the selection, or a fixed list that setObjects wraps in a proxy controller, into a
 * download run by a ViewObjectProcessor, or into opening a local copy where the view rule refuses
 * the objects. The methods read through the overridden controller(), so they see the same objects
 * whichever source is in force. A run that invoke starts comes back through onTaskComplete, which
 * offers the files, clears the busy mark and reports to the completion. The processor, the run's
 * object list and the busy mark are the state those two share.
 */
#include "app/commands/GuiAction_get.h"

#include "app/commands/DownloadCompletedDialog.h"
#include "app/commands/TransferCommandSupport.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/MultiObjectCanRules.h"
#include "guilib/commands/ProxyGuiActionController.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/transfer/ViewObjectProcessor.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QFileInfo>

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_get> GuiAction_get::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_get>(controller);
}

GuiAction_get::GuiAction_get(GuiActionController* controller)
    : DavGuiAction(localized("Download Files"), controller)
{
}

GuiAction_get::~GuiAction_get() = default;

GuiActionController* GuiAction_get::controller() const
{
    // The proxy can outlive the controller under it, so that one is tested too: callers then need
    // no more than their usual null check.
    if (m_proxyController)
        return m_proxyController->controller() ? m_proxyController.get() : nullptr;
    return DavGuiAction::controller();
}

void GuiAction_get::setObjects(const std::optional<QList<GuiDavObjectPtr>>& objects)
{
    m_objects = objects;
    // Built over the base class's controller, not over controller(), which could return the
    // previous proxy: a second call replaces the fixed objects instead of stacking proxies.
    m_proxyController =
        objects ? ProxyGuiActionController::create(DavGuiAction::controller(), *objects) : nullptr;
}

QList<GuiDavObjectPtr> GuiAction_get::expandSelectedObjects(QString* unread)
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return {};
    // This processor only expands folders and is not started, yet it takes the place of whatever
    // m_processor held.
    m_processor = ViewObjectProcessor::createWithClient(*client);
    QList<GuiDavObjectPtr> expanded;
    // Expansion yields paths; one for which the client finds no object is left out of the result.
    for (const QString& path : m_processor->expandObjects(acting->selectedObjects()))
        if (auto object = client->davObjectFromUrl(path))
            expanded.append(object);
    if (unread)
        *unread = m_processor->unreadFolder();
    return expanded;
}

bool GuiAction_get::isEditCase()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return false;
    const QList<GuiDavObjectPtr> selection = acting->selectedObjects();
    if (selection.size() != 1)
        return false;
    const GuiDavObjectPtr& object = selection.first();
    if (object->isCollection() || object->isInTrashHierarchy())
        return false;
    // A file at the working path is not enough, as a plain download leaves one there too; the
    // check-in rule must hold as well.
    return QFileInfo(client->localPathOfDavObject(object)).isFile() &&
           MultiObjectCanCheckin::processWithController(acting);
}

bool GuiAction_get::can()
{
    GuiActionController* acting = controller();
    if (!acting)
        return false;
    if (PreferenceController::canDownload() && MultiObjectCanView::processWithController(acting))
        return true;
    // Reached only when downloading is refused, so the look at the disk is spared in the usual
    // case.
    return isEditCase();
}

QString GuiAction_get::title()
{
    GuiActionController* acting = controller();
    const QList<GuiDavObjectPtr> selection = acting ? acting->selectedObjects() : QList<GuiDavObjectPtr>();
    // Once viewing is refused, can() holds through isEditCase alone. The same view rule sends
    // invoke to the local copy.
    const bool editForm = acting && !MultiObjectCanView::processWithController(acting) && can();
    if (!editForm) {
        // A single folder gets the plural, since its documents are what is fetched; a single
        // document or an empty selection gets the singular.
        const bool one = selection.isEmpty() || (selection.size() == 1 && !selection.first()->isCollection());
        return one ? localized("Download File") : localized("Download Files");
    }
    const QString edit = QStringLiteral("Edit");
    if (selection.isEmpty())
        return edit;
    if (selection.size() > 1)
        return QStringLiteral("%1 %2 Items").arg(edit).arg(selection.size());
    // A menu text: "&" in a server name is a character, not a mnemonic.
    const QString name = OCUtils::getShortenedFilename(selection.first()->baseName());
    return QStringLiteral("%1 \"%2\"").arg(edit, Gui::VelloxUtils::escapeMnemonic(name));
}

void GuiAction_get::invoke()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return;
    const QList<GuiDavObjectPtr> selection = acting->selectedObjects();
    if (selection.isEmpty())
        return;
    if (!MultiObjectCanView::processWithController(acting)) {
        // Nothing to fetch: the first object's local copy is opened instead. With fixed objects (the mail
        // command's own working copies) that copy is all there is to it; otherwise only the edit case comes
        // here, as `can` allows no other.
        const QString local = client->viewPathOfDavObject(selection.first());
        const bool opened = (m_objects || isEditCase()) && QFileInfo(local).isFile();
        if (opened)
            OCUtils::openFileWithDefaultApplication(client->services(), local);
        else
            NorvikLog(7, "Download Files: nothing may be downloaded and {} is not local", local.toStdString());
        // The member is emptied before the call, so the callback runs once and may set a new
        // completion from inside without losing it.
        if (m_completion)
            std::exchange(m_completion, {})(opened);
        return;
    }
    PreferenceController::setApplyToAllSetting(0);
    // Whatever way the run ends has to clear this mark: the branch below for a run that does not
    // start, and onTaskComplete.
    m_busy.set(acting);
    auto processor = ViewObjectProcessor::createWithClient(*client);
    processor->setMainWindow(acting->mainWindow());
    processor->setProgressWindow(borrowedProgressWindow(acting), false);
    // The block holds the command and the command holds the processor; letting m_processor go on
    // completion breaks that ring.
    processor->setOnCompleteBlock(
        [self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor = processor;
    // Kept because the selection may change while the download runs.
    m_runObjects = selection;
    if (!processor->startWithObjects(selection, QString(), localized("Download Files"))) {
        // Nothing to fetch: the run ends by itself, with no dialog.
        m_busy.clear();
        m_processor.reset();
    }
}

void GuiAction_get::onTaskComplete(TaskProcessor& done)
{
    auto& processor = static_cast<ViewObjectProcessor&>(done);
    GuiActionController* acting = controller();
    const QList<GuiDavObjectPtr> objects = std::exchange(m_runObjects, {});
    // Fixed objects, a vanished controller or a run without downloaded paths skip the recent items
    // and the dialog, but not the cleanup below.
    if (processor.isComplete() && acting && !m_objects && !processor.dlPaths().isEmpty()) {
        // A file's creation date cannot be set on Linux; the modification time stays the download's, as the
        // core judges a working copy changed by its size and modification time.
        GuiDavClient* client = acting->davClient();
        if (client) {
            recordRecentItems(*client, objects);
            DownloadCompletedDialog::run(acting->mainWindow(), client, objects, processor.dlPaths(),
                                         processor.verbPastTense());
        }
    }
    m_busy.clear();
    // A later invoke or expandSelectedObjects may have put another processor here; that one must
    // stay.
    if (m_processor.get() == &processor)
        m_processor.reset();
    // Being complete is not enough for success: a run that finished with an error reports false.
    if (m_completion)
        std::exchange(m_completion, {})(processor.isComplete() && !processor.hadError() && !processor.wasCancelled());
}

} // namespace VelLox::App
