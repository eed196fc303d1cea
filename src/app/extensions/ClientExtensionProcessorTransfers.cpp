/*
 * Carries out the server side of an add-in's work: downloads, check-outs, folder creation,
 * uploads, check-ins and undone check-outs, plus the dialog that asks for tags. Apart from folder
 * creation, the transfers share one path: a processor is made for the controller's client,
 * registered through track, then started, and its end reaches the caller's completion as true or
 * false. The set m_running keeps the started processors alive until they end. Folder creation
 * instead waits for its task and returns the result directly, so that an upload into the new
 * folder can follow it.
 */
#include "app/extensions/ClientExtensionProcessorTransfers.h"

#include "app/commands/CancelCheckoutProcessor.h"
#include "davclient/client/PropertyNameList.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/tasks/SingleTaskProcessor.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/CheckoutObjectProcessor.h"
#include "guilib/transfer/PutProcessor.h"
#include "guilib/transfer/ViewObjectProcessor.h"

#include <QCoreApplication>

#include <utility>

namespace VelLox::Gui {

namespace {

// A transfer that ends before it started (no connection, the user kept the check-out) answers once its call
// has returned, as a started one does: the caller may still be working on the state the answer moves on.
void answerLater(ClientExtensionTransfers::Completion completion, bool succeeded)
{
    // The queued call runs from the application's event loop, after the present call stack has
    // unwound. An empty completion posts nothing.
    if (completion)
        QMetaObject::invokeMethod(
            qApp, [completion = std::move(completion), succeeded] { completion(succeeded); },
            Qt::QueuedConnection);
}

} // namespace

ClientExtensionProcessorTransfers::ClientExtensionProcessorTransfers() = default;

ClientExtensionProcessorTransfers::~ClientExtensionProcessorTransfers() = default;

// Must be called before the processor is started, so that its end finds the completion block in
// place. The callers drop their own pointer when they return, which leaves the set as the owner on
// this side.
void ClientExtensionProcessorTransfers::track(GuiActionController& controller,
                                              const std::shared_ptr<TaskProcessor>& processor,
                                              Completion completion)
{
    // The controller owns its progress window.
    processor->setProgressWindow(
        std::shared_ptr<ProgressMonitor>(controller.progressController(), [](ProgressMonitor*) {}), false);
    m_running->insert(processor);
    // The block holds the set weakly: a strong pointer would form a cycle of set, processor and
    // block. Once this object and its set are gone, a processor that ends late finds nothing to
    // lock and its completion is not called.
    processor->setOnCompleteBlock([running = std::weak_ptr<Running>(m_running),
                                   completion = std::move(completion)](TaskProcessor& done) {
        // The processor's own post holds it through this call; the set lets it go.
        if (const auto set = running.lock()) {
            // The block receives only a reference, so the entry is found by address. The loop
            // stops right after the erase, which invalidates the iterator.
            for (auto it = set->begin(); it != set->end(); ++it) {
                if (it->get() == &done) {
                    set->erase(it);
                    break;
                }
            }
            // The entry is already out of the set here, so the completion may start another
            // transfer that inserts into it. The locked pointer keeps the set alive meanwhile,
            // even if the completion destroys this object. A cancelled processor answers false,
            // even when it counts as complete.
            if (completion)
                completion(done.isComplete() && !done.wasCancelled());
        }
    });
}

bool ClientExtensionProcessorTransfers::showMetaTagDialog(GuiActionController& controller,
                                                          const GuiDavObjectPtr& object,
                                                          const QString& heading, const QStringList& tags,
                                                          const QStringList& groupTags, int maxGroups,
                                                          Properties::PropPatchProperties& properties)
{
    GuiDavClient* client = controller.davClient();
    if (!client || !object)
        return false;
    CheckinDialog dialog(client->services());
    dialog.setFileText(object->baseName());
    dialog.setHeadingText(heading);
    dialog.addTags(tags);
    dialog.addGroup(QString(), maxGroups, groupTags);
    // The dialog gets the object itself only when it is a document; for a folder it gets null and
    // the parent alone. Leaving the dialog without confirming returns false and does not touch the
    // caller's properties.
    if (!dialog.runModalWithWindow(controller.mainWindow(), client, object->parent(),
                                   object->isDocument() ? object : nullptr))
        return false;
    properties = dialog.getProperties();
    return true;
}

void ClientExtensionProcessorTransfers::get(GuiActionController& controller, const GuiDavObjectPtr& object,
                                            const QString& target, const QString& title,
                                            Completion completion)
{
    download(controller, object, target, title, std::move(completion), false);
}

void ClientExtensionProcessorTransfers::checkout(GuiActionController& controller,
                                                 const GuiDavObjectPtr& object, const QString& target,
                                                 const QString& title, Completion completion)
{
    download(controller, object, target, title, std::move(completion), true);
}

// Shared by get and checkout, which differ only in the processor made here: the check-out one is
// used through its view base, so the steps after it are the same for both.
void ClientExtensionProcessorTransfers::download(GuiActionController& controller,
                                                 const GuiDavObjectPtr& object, const QString& target,
                                                 const QString& title, Completion completion, bool checkout)
{
    GuiDavClient* client = controller.davClient();
    if (!client) {
        answerLater(std::move(completion), false);
        return;
    }
    const std::shared_ptr<ViewObjectProcessor> processor =
        checkout ? CheckoutObjectProcessor::createWithClient(*client)
                 : ViewObjectProcessor::createWithClient(*client);
    processor->setMainWindow(controller.mainWindow());
    track(controller, processor, std::move(completion));
    processor->startWithObjects({object}, target, title);
}

// Returns only after the wait has ended, unlike the transfers that take a completion. True means
// that the parent now has a collection of this name, so one that was there before counts as well,
// while a document of that name gives false.
bool ClientExtensionProcessorTransfers::makeFolder(GuiActionController& controller,
                                                   const GuiDavFolderPtr& parent, const QString& name)
{
    GuiDavClient* client = controller.davClient();
    if (!client || !parent)
        return false;
    auto task =
        DavClient::MakeCollectionTask::create(client->client(), parent->davFolder(), name.toStdString());
    DavClient::PropertyNameList columns;
    for (const QString& column : PreferenceController::standardColumns())
        columns.push_back(column.toStdString());
    Properties::PropertyDefList viewColumns;
    // The standard columns are stored as names; they are resolved against the client's meta tags
    // because the task takes property definitions.
    for (const auto& definition :
         PropertyDefArray::createWithNames(columns, client->allMetaTags()).toPropertyDefList())
        viewColumns.push_back(definition);
    task->setViewColumns(viewColumns);
    // A failure is seen below as the missing folder; the action reports it.
    SingleTaskProcessor::runWithTask(task, *client);
    // When the wait ends early the outcome is unknown, and the folder may still appear later. The
    // user is told so, and false keeps the caller from going on as if it were there.
    if (!client->nonBlockingWaitAllWithWarnAfter(0)) {
        client->tellStoppedWaiting(
            QObject::tr("Add-in"),
            QObject::tr("the folder \"%1\" may not have been made, so no file was sent into it.").arg(name));
        return false;
    }
    const GuiDavObjectPtr made = parent->getChild(name);
    return made && made->isCollection();
}

void ClientExtensionProcessorTransfers::put(GuiActionController& controller, const GuiDavFolderPtr& parent,
                                            const QString& name, const QStringList& files,
                                            const Properties::PropPatchProperties& properties,
                                            Completion completion)
{
    GuiDavClient* client = controller.davClient();
    // The files go into the child called name, not into parent itself, so that folder must exist
    // by now, for instance through makeFolder. A missing parent, a missing child or a child that
    // is no collection all end as a null destination and a false answer.
    const GuiDavObjectPtr child = parent ? parent->getChild(name) : nullptr;
    const GuiDavFolderPtr destination = child ? child->asCollection() : nullptr;
    if (!client || !destination) {
        NorvikLog(9, "No folder {} to upload into", name);
        answerLater(std::move(completion), false);
        return;
    }
    auto processor = std::make_shared<PutProcessor>(*client);
    track(controller, processor, std::move(completion));
    // The local files stay: the action removes only what its own tools wrote.
    processor->startWithFolder(destination, files, properties, false);
}

void ClientExtensionProcessorTransfers::checkin(GuiActionController& controller,
                                                const GuiDavObjectPtr& object, const QString& folder,
                                                const Properties::PropPatchProperties& properties,
                                                const QString& title, Completion completion)
{
    GuiDavClient* client = controller.davClient();
    if (!client) {
        answerLater(std::move(completion), false);
        return;
    }
    auto processor = std::make_shared<CheckinProcessor>(*client, controller.mainWindow());
    processor->forceCheckin(true);
    // The heading names both the add-in and the object, so it is set only when both are known;
    // otherwise the processor keeps its own.
    if (!title.isEmpty() && object)
        processor->setErrorHeading(QObject::tr("The add-in \u201c%1\u201d could not check in \u201c%2\u201d.")
                                       .arg(title, object->baseName()));
    processor->setProperties(properties);
    track(controller, processor, std::move(completion));
    processor->startWithObjects({object}, folder);
}

// The start can be refused, so two paths lead to an answer: the processor's completion block and
// the refusal below. Both go through the same guarded function.
void ClientExtensionProcessorTransfers::undoCheckout(GuiActionController& controller,
                                                     const GuiDavObjectPtr& object, Completion completion)
{
    GuiDavClient* client = controller.davClient();
    if (!client) {
        answerLater(std::move(completion), false);
        return;
    }
    auto processor = std::make_shared<CancelCheckoutProcessor>(*client);
    // Runs once: by the processor's end, or here when the user kept the check-out.
    auto once = std::make_shared<Completion>(std::move(completion));
    const auto finish = [once](bool succeeded) {
        // The stored completion is emptied before it is called, so a second call, even one made
        // from inside the first, finds nothing to run.
        if (const Completion done = std::exchange(*once, nullptr))
            done(succeeded);
    };
    track(controller, processor, finish);
    if (!processor->startWithObjects({object})) {
        // A processor that did not start may never reach its completion block, which is what
        // normally takes it out of the set, so it is removed here.
        m_running->erase(processor);
        answerLater(finish, false);
    }
}

} // namespace VelLox::Gui
