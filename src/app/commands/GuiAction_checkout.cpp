#include "app/commands/GuiAction_checkout.h"

#include "app/commands/DownloadCompletedDialog.h"
#include "app/commands/TransferCommandSupport.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/MultiObjectCanRules.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/transfer/CheckoutObjectProcessor.h"

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_checkout> GuiAction_checkout::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_checkout>(controller);
}

GuiAction_checkout::GuiAction_checkout(GuiActionController* controller)
    : DavGuiAction(localized("Check-Out to Edit (Lock)"), controller)
{
}

GuiAction_checkout::~GuiAction_checkout() = default;

void GuiAction_checkout::setObjects(const QList<GuiDavObjectPtr>& objects)
{
    m_objects = objects;
    m_hasFixedObjects = true;
    m_isInteractive = false;
}

QString GuiAction_checkout::title()
{
    return m_hasFixedObjects ? DavGuiAction::title() : titleForSelection("Check-Out Folder Contents to Edit (Lock)");
}

bool GuiAction_checkout::can()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return false;
    if (m_hasFixedObjects)
        return !m_objects.isEmpty() && client->canCheckoutObject(m_objects.first());
    const QList<GuiDavObjectPtr> selection = acting->selectedObjects();
    if (selection.isEmpty() || (acting->showingSearchResults() && selection.size() > 1))
        return false;
    bool someMay = false;
    for (const GuiDavObjectPtr& object : selection) {
        if (object->isInTrashHierarchy() || object->isContentsHeader())
            return false;
        // Locked by someone else; logins compare without regard to case, as the core's own check does.
        if (!object->checkedOutUser().isNull() && !object->isCheckedOutToUser(client->userName()))
            return false;
        if (client->canCheckoutObject(object))
            someMay = true;
    }
    return someMay && MultiObjectCanCheckout::processWithController(acting);
}

void GuiAction_checkout::invoke()
{
    NorvikLog(3, "{}", title());
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (m_isInteractive && acting)
        m_objects = acting->selectedObjects();
    if (m_objects.isEmpty() || !client)
        return;
    PreferenceController::setApplyToAllSetting(0);
    auto processor = CheckoutObjectProcessor::createWithClient(*client);
    processor->setMainWindow(acting->mainWindow());
    processor->setProgressWindow(borrowedProgressWindow(acting), false);
    processor->setIncludeFolders(client->protocolVersion() >= s_folderCheckoutProtocol);
    processor->setOnCompleteBlock(
        [self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor = processor;
    // No common target: each object goes to its own working folder, so a folder's documents keep their
    // places and same-named documents of two folders do not overwrite each other.
    processor->startWithObjects(m_objects, QString(), localized("Check Out files"));
    if (!m_isInteractive)
        client->nonBlockingWaitAllWithWarnAfter(0);
}

void GuiAction_checkout::onTaskComplete(TaskProcessor& done)
{
    auto& processor = static_cast<CheckoutObjectProcessor&>(done);
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (processor.isComplete() && m_isInteractive && client) {
        recordRecentItems(*client, m_objects);
        // The creation dates the server keeps are not set: Linux files have none to set, and the
        // modification time must stay the download's (the core compares it to see local edits).
        DownloadCompletedDialog::run(acting->mainWindow(), client, m_objects, processor.dlPaths(),
                                     processor.verbPastTense());
    }
    if (m_processor.get() == &processor)
        m_processor.reset();
}

} // namespace VelLox::App
