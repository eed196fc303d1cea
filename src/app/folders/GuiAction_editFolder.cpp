/*
 * Changes the properties of selected folders on the server, optionally down through their
 * sub-folders. The command filters the selection, shows a dialog and, once it is accepted, builds
 * a processor with one sub-task per folder. For enclosed folders, EditFolderProcessor first walks
 * the trees, reading children as it goes, and starts only when the whole walk succeeded.
 * Completion comes back to the command, which reports an error if needed and drops the processor
 * so that a new run can begin.
 */
#include "app/folders/GuiAction_editFolder.h"

#include "app/commands/TransferCommandSupport.h"
#include "app/folders/EditFolderDialogController.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/GuiActionController.h"
#include "platform/Alerts.h"

namespace VelLox::App {

namespace {

// Only builds the task and its description; the caller must still fill it and add it to a
// processor.
std::shared_ptr<DavClient::EditCollectionTask> editTaskFor(Gui::GuiDavClient& client,
                                                          const Gui::GuiDavFolderPtr& folder)
{
    auto task = DavClient::EditCollectionTask::create(client.client(), folder->davFolder());
    task->setDescription(QStringLiteral("Setting properties on %1").arg(folder->displayName()).toStdString());
    return task;
}

} // namespace

EditFolderProcessor::EditFolderProcessor(Gui::GuiDavClient& client) : Gui::TaskProcessor(client) {}

// Goes through the same setupTask as a single-folder edit, so for the chosen folders a template
// replaces all other settings. Enclosed folders never receive the template.
void EditFolderProcessor::setupRootTask(DavClient::BaseEditCollectionTask& task) const
{
    GuiAction_BaseEditFolder::setupTask(task, docMetaTags, metaTagProperties, metaTagOrder, columns,
                                        templateName);
}

// The public fields must be set before this call, as the walk copies them into the tasks. All
// sub-tasks are collected first and started together at the end.
void EditFolderProcessor::startWithFolders(const QList<Gui::GuiDavFolderPtr>& folders)
{
    prepareProgressWindow(QStringLiteral("Processing folders"));
    setupTaskWithTitle(QStringLiteral("Edit Folder Properties"));
    Gui::GuiDavClient* client = davClient();
    if (!client)
        return finishWithoutWork();
    for (const auto& folder : folders) {
        // The child refresh serves events while it waits: the window stays live during the walk.
        if (!readChildren(*client, folder))
            break;
        auto task = editTaskFor(*client, folder);
        setupRootTask(*task);
        addSubTask(task);
        // With no flag set the enclosed folders have nothing to receive, so the walk stays at the
        // chosen folder.
        if (applyColumns || applyFolderTags || applyFileTags)
            recurseSubFolder(folder);
    }
    // Sub-tasks may already have been added by now, but none has run, because startTask has not
    // been reached.
    if (!m_unreadFolder.isEmpty()) {
        // Only the folders the cache held would be changed, and the run would end as if all were.
        return failAfterStoppedWaiting(
            QStringLiteral("Edit Folder Properties"),
            QStringLiteral("the folder \"%1\" was not read, so no folder was changed.").arg(m_unreadFolder));
    }
    startTask();
}

bool EditFolderProcessor::readChildren(Gui::GuiDavClient& client, const Gui::GuiDavFolderPtr& folder)
{
    // Once one read was given up, later calls fail without asking again. This ends the recursion
    // through the remaining siblings and also breaks the loop over the chosen folders.
    if (!m_unreadFolder.isEmpty())
        return false;
    if (client.ensureChildUpdate(folder))
        return true;
    m_unreadFolder = folder->baseName();
    return false;
}

// Relies on readChildren having succeeded for this folder, since the list is taken as it stands
// and not fetched here.
void EditFolderProcessor::recurseSubFolder(const Gui::GuiDavFolderPtr& folder)
{
    for (const auto& child : folder->folders())
        processSubFolder(child);
}

// Adds a folder's task before descending, so a parent comes before its children: for A with child
// B holding C, the order is A, B, C.
void EditFolderProcessor::processSubFolder(const Gui::GuiDavFolderPtr& folder)
{
    // Fetched anew at each level, because reading children serves events and the client may be
    // gone afterwards.
    Gui::GuiDavClient* client = davClient();
    if (!client || !readChildren(*client, folder))
        return;
    auto task = editTaskFor(*client, folder);
    // Document tags not asked for are not given, so the folder keeps its own.
    if (applyFileTags && docMetaTags && docMetaTags->count() > 0)
        task->setFileMetaTags(docMetaTags->makeMetaTagList());
    if (applyFolderTags) {
        task->setProperties(metaTagProperties);
        task->setPropertyOrder(metaTagOrder);
    }
    // An empty column list is not sent, so the enclosed folder keeps its columns.
    if (applyColumns && columns.count() > 0) {
        const auto definitions = columns.toPropertyDefList();
        Properties::PropertyDefList list;
        list.assign(definitions.begin(), definitions.end());
        task->setViewColumns(list);
    }
    addSubTask(task);
    recurseSubFolder(folder);
}

GuiAction_editFolder::GuiAction_editFolder(Gui::GuiActionController* controller)
    : GuiAction_BaseEditFolder(localized("Edit Folder Properties"), controller)
{
}

std::shared_ptr<GuiAction_editFolder>
GuiAction_editFolder::createWithController(Gui::GuiActionController* controller)
{
    // The constructor is private, which rules out make_shared; shared ownership from the start is
    // what lets invoke call shared_from_this.
    return std::shared_ptr<GuiAction_editFolder>(new GuiAction_editFolder(controller));
}

void GuiAction_editFolder::registerWith(Gui::CommandRegistry& registry)
{
    registry.add({Identifier, localized("Edit Folder Properties"), {}, [](Gui::GuiActionController* controller) {
                      return std::static_pointer_cast<Gui::GuiAction>(createWithController(controller));
                  }});
}

bool GuiAction_editFolder::canEditDavObject(const Gui::GuiDavObjectPtr& object) const
{
    auto* ctl = controller();
    return object && object->isCollection() && !object->isInTrashHierarchy() && ctl && ctl->davClient() &&
           ctl->davClient()->canEditCollection(object);
}

// One editable object is enough. In a mixed selection of a folder and a document the command is
// enabled, and invoke then drops the document with the same test.
bool GuiAction_editFolder::can()
{
    auto* ctl = controller();
    if (!ctl || ctl->showingSearchResults())
        return false;
    for (const auto& object : ctl->selectedObjects())
        if (canEditDavObject(object))
            return true;
    return false;
}

void GuiAction_editFolder::invoke()
{
    auto* ctl = controller();
    // A processor still held means a run is in progress, so a second one is not started over it.
    if (!ctl || !ctl->davClient() || mProcessor)
        return;
    QList<Gui::GuiDavFolderPtr> folders;
    for (const auto& object : ctl->selectedObjects())
        if (canEditDavObject(object))
            folders << object->asCollection();
    if (folders.isEmpty())
        return;
    Gui::GuiDavClient* client = ctl->davClient();
    auto* dialog =
        EditFolderDialogController::createWithClient(client->services(), client, folders, ctl->mainWindow());
    // The sheet's callback runs later: the guarded pointer turns null if the client is destroyed
    // meanwhile, and the shared pointer keeps this command alive until then.
    QPointer<Gui::GuiDavClient> connection(client);
    auto self = shared_from_this();
    dialog->beginSheetModalForWindow([dialog, self, connection, folders](int code) {
        // Deletion is only scheduled, so the dialog can still be read in onSheetEnd.
        dialog->deleteLater();
        if (code == 1 && connection)
            self->onSheetEnd(*dialog, *connection, folders);
    });
}

void GuiAction_editFolder::onSheetEnd(EditFolderDialogController& dialog, Gui::GuiDavClient& client,
                                      const QList<Gui::GuiDavFolderPtr>& folders)
{
    auto self = shared_from_this();
    if (dialog.appliesToChildren()) {
        auto processor = std::make_shared<EditFolderProcessor>(client);
        // Stored before the start, so that onTaskComplete finds it to release however early the
        // run ends.
        mProcessor = processor;
        processor->setCallerReportsErrors(true);
        processor->setProgressWindow(borrowedProgressWindow(controller()), false);
        // The block holds the command and the command holds the processor; resetting mProcessor on
        // completion breaks this cycle.
        processor->setOnCompleteBlock([self](Gui::TaskProcessor& done) { self->onTaskComplete(done); });
        // Every dialog value is copied before startWithFolders, whose waits serve events during
        // which the dialog may be deleted.
        processor->applyColumns = dialog.columnsApplyToChildren();
        processor->applyFolderTags = dialog.folderTagsApplyToChildren();
        processor->applyFileTags = dialog.fileTagsApplyToChildren();
        processor->docMetaTags = dialog.docMetaTags();
        processor->metaTagProperties = dialog.metaTagProperties();
        processor->metaTagOrder = dialog.folderTagOrder();
        processor->columns = dialog.columns();
        processor->templateName = dialog.selectedTemplate();
        processor->startWithFolders(folders);
        return;
    }
    // Both other roads run through a processor too, so a failure is shown with the server's message
    // instead of only reaching the log.
    auto processor = std::make_shared<Gui::TaskProcessor>(client);
    mProcessor = processor;
    processor->setCallerReportsErrors(true);
    processor->setProgressWindow(borrowedProgressWindow(controller()), true);
    processor->setOnCompleteBlock([self](Gui::TaskProcessor& done) { self->onTaskComplete(done); });
    processor->setupTaskWithTitle(localized("Edit Folder Properties"));
    if (folders.size() == 1) {
        NorvikLog(3, "edit folder: {}", folders.first()->displayName());
        auto task = editTaskFor(client, folders.first());
        // Reads all the dialog's settings, including a template, which a selection of several
        // folders does not get.
        setupTask(*task, dialog.docMetaTags(), dialog.metaTagProperties(), dialog.folderTagOrder(),
                  dialog.columns(), dialog.selectedTemplate());
        processor->addSubTask(task);
    } else {
        NorvikLog(3, "Edit several folders");
        // Folder tags only: no columns, order or template, and no document tags, so each folder keeps its own.
        const Properties::PropPatchProperties properties = dialog.metaTagProperties();
        for (const auto& folder : folders) {
            NorvikLog(3, "Update properties for folder: {}", folder->displayName());
            auto task = editTaskFor(client, folder);
            task->setProperties(properties);
            processor->addSubTask(task);
        }
    }
    processor->startTask();
}

// Ends every run, failed or not. The alert is raised only for an error without a progress window,
// and not when the user stopped waiting.
void GuiAction_editFolder::onTaskComplete(Gui::TaskProcessor& processor)
{
    NorvikLog(3, "onTaskComplete");
    (void)processor.isComplete();
    // Without a progress window the processor has nowhere to show its error.
    if (processor.hadError() && !processor.stoppedWaiting() && !processor.progressWindow() &&
        processor.davClient()) {
        // Alerts are optional in the services; without them the run still has to be released
        // below.
        if (auto* alerts = processor.davClient()->services().alerts) {
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Critical;
            request.title = localized("Edit Folder Properties");
            request.message = QStringLiteral("The folder properties could not be changed on the server.");
            alerts->run(request);
        }
    }
    // Comes last because it may drop the final reference to the processor; afterwards invoke
    // accepts a new run.
    mProcessor.reset();
}

} // namespace VelLox::App
