/*
 * Writes one set of tag changes to the selected documents of a folder. can() decides whether the
 * command is offered; invoke() filters the selection, asks for the tags through showMetaTagDialog
 * and passes the documents to doPropsetForObjects. The confirmed changes travel through
 * m_properties into the processor, which makes one UpdatePropsTask per document from them. The run
 * ends in onTaskComplete, where command and processor let go of each other.
 */
#include "app/tags/GuiAction_propset.h"

#include "davclient/tasks/UpdatePropsTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/CheckinDialog.h"

namespace VelLox::App {

using namespace Gui;

namespace {

// The shared sheet belongs to the window; the processor only borrows it.
std::shared_ptr<ProgressMonitor> borrowedSheet(ProgressMonitor* sheet)
{
    // The aliasing constructor with an empty owner gives a non-null pointer without a reference
    // count, so dropping the last copy deletes nothing. The sheet must therefore outlive its use
    // by the processor.
    return sheet ? std::shared_ptr<ProgressMonitor>(std::shared_ptr<ProgressMonitor>(), sheet) : nullptr;
}

} // namespace

void PropsetProcessor::startWithObjects(const QList<GuiDavObjectPtr>& documents)
{
    setupTaskWithTitle(QObject::tr("Update Document Properties"));
    GuiDavClient* connection = davClient();
    for (const GuiDavObjectPtr& object : documents) {
        const GuiDavDocumentPtr document = object ? object->asDocument() : nullptr;
        // Null entries and objects that are not documents get no subtask; without a connection
        // none is added at all, yet startTask still runs.
        if (!connection || !document)
            continue;
        auto task = DavClient::UpdatePropsTask::create(connection->client(), document->davDocument(), m_properties);
        task->setDescription(OCUtils::stringFromNSString(QObject::tr("Updating %1").arg(document->description())));
        addSubTask(task);
    }
    startTask();
}

std::shared_ptr<GuiAction_propset> GuiAction_propset::createWithController(GuiActionController* controller)
{
    // doPropsetForObjects calls shared_from_this, which throws std::bad_weak_ptr for a command
    // that no shared_ptr owns, so commands must be made this way.
    return std::make_shared<GuiAction_propset>(controller);
}

GuiAction_propset::GuiAction_propset(GuiActionController* controller)
    : DavGuiAction(localized("Update Document Tags"), controller)
{
}

bool GuiAction_propset::canEditDavObject(const GuiDavObjectPtr& object) const
{
    GuiActionController* owner = controller();
    if (!object || !owner || !owner->davClient() || object->isInTrashHierarchy() || !object->isDocument())
        return false;
    // The client is asked last, once the object is known to be a document outside the trash.
    return owner->davClient()->canCheckoutObject(object);
}

bool GuiAction_propset::can()
{
    GuiActionController* owner = controller();
    if (!owner || !owner->davClient() || owner->showingSearchResults())
        return false;
    const QList<GuiDavObjectPtr> selected = owner->selectedObjects();
    if (selected.isEmpty())
        return false;
    // The first object's folder is the reference for the rest. Without one, the loop below refuses
    // the selection.
    const GuiDavFolderPtr firstParent = selected.front() ? selected.front()->parent() : nullptr;
    for (const GuiDavObjectPtr& object : selected) {
        // One object that cannot be edited turns the command off for the whole selection, whereas
        // invoke() merely leaves such an object out.
        if (!canEditDavObject(object))
            return false;
        const GuiDavFolderPtr parent = object->parent();
        if (!firstParent || !parent || !parent->isDavObject(firstParent.get()))
            return false;
    }
    return true;
}

void GuiAction_propset::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiActionController* owner = controller();
    if (!owner)
        return;
    QList<GuiDavObjectPtr> documents;
    for (const GuiDavObjectPtr& object : owner->selectedObjects()) {
        if (canEditDavObject(object))
            documents.append(object->asDocument());
    }
    if (!documents.isEmpty() && showMetaTagDialog(documents))
        doPropsetForObjects(documents);
}

bool GuiAction_propset::showMetaTagDialog(const QList<GuiDavObjectPtr>& documents)
{
    GuiActionController* owner = controller();
    GuiDavClient* connection = owner ? owner->davClient() : nullptr;
    if (!connection)
        return false;
    auto* dialog = new CheckinDialog(connection->services(), owner->mainWindow());
    dialog->setObjectName(QStringLiteral("updateDocumentTagsDialog"));
    dialog->setHeadingText(title());
    bool confirmed = false;
    if (documents.size() == 1) {
        dialog->setFileText(documents.front()->baseName());
        confirmed = dialog->runModalWithWindow(owner->mainWindow(), connection, documents.front()->parent(),
                                               documents.front());
    } else {
        dialog->setFileText(QObject::tr("%1 documents").arg(documents.size()));
        confirmed = dialog->runModalWithWindow(owner->mainWindow(), connection, documents);
    }
    // After a cancel, m_properties keeps what it held before.
    if (confirmed)
        m_properties = dialog->getProperties();
    dialog->deleteLater();
    return confirmed;
}

void GuiAction_propset::doPropsetForObjects(const QList<GuiDavObjectPtr>& documents)
{
    GuiActionController* owner = controller();
    if (!owner || !owner->davClient())
        return;
    m_objects = documents;
    auto processor = std::make_shared<PropsetProcessor>(*owner->davClient());
    // The block holds a strong reference, so the command survives until completion even if its
    // creator lets go of it.
    processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    processor->setProgressWindow(borrowedSheet(owner->progressController()), false);
    processor->setProperties(m_properties);
    // Stored before the start: if the run completed inside startWithObjects, a later assignment
    // would undo the reset in onTaskComplete and the two would keep each other for good.
    m_processor = processor;
    processor->startWithObjects(documents);
}

void GuiAction_propset::onTaskComplete(TaskProcessor&)
{
    NorvikLog(3, "onTaskComplete");
    m_processor.reset();
}

} // namespace VelLox::App
