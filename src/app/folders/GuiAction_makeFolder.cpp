#include "app/folders/GuiAction_makeFolder.h"

#include "app/folders/MakeFolderDialogController.h"
#include "app/folders/TemplateTagsQuestion.h"
#include "app/shell/ClientController.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/SheetLoop.h"
#include "platform/Alerts.h"

#include <mutex>

namespace VelLox::App {

namespace {

// What the folder job's monitor learnt on the worker, read on the main thread once the queue is idle.
class FolderJobMonitor : public DavClient::TaskMonitor
{
public:
    void onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error) override
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
    }
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask*) override
    {
        std::lock_guard lock(m_mutex);
        m_completed = true;
    }
    bool completed() const
    {
        std::lock_guard lock(m_mutex);
        return m_completed && !m_error;
    }
    std::string error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error ? std::string(m_error->what()) : std::string();
    }
    // The job's failure was the network's: the server was not reached or the connection broke.
    bool failedOnTheNetwork() const
    {
        std::lock_guard lock(m_mutex);
        return m_error && m_error->m_code == DavClient::NetworkError;
    }
    // The request may have reached the server before the connection broke.
    bool mayHaveReachedTheServer() const
    {
        std::lock_guard lock(m_mutex);
        if (!m_error)
            return false;
        const int kind = Gui::GuiDavClient::getError(m_error->m_networkError, 0);
        return kind != Gui::GuiDavClient::Refused && kind != Gui::GuiDavClient::HostNotFound &&
               kind != Gui::GuiDavClient::TimedOut;
    }

private:
    mutable std::mutex m_mutex;
    bool m_completed = false;
    std::optional<DavClient::DavClientException> m_error;
};

void showAlert(const Platform::Services& services, const QString& title, const QString& message)
{
    if (!services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.title = title;
    request.message = message;
    services.alerts->run(request);
}

QString templateTitle(const QString& file)
{
    static const QString suffix = QStringLiteral(".template.xml");
    return file.endsWith(suffix) ? file.left(file.size() - suffix.size()) : file;
}

// Whether the folder is to be made although the template asks for tags no folder can be given; the user
// decides, told which tags of which folder.
bool makeWithoutTags(const Platform::Services& services, const QString& file, const QString& folder,
                     const QStringList& tags)
{
    if (!services.alerts)
        return false;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("templateTagsNotOffered");
    request.title = QStringLiteral("Make the folder without these tags?");
    request.message = QStringLiteral("The template \"%1\" asks for tags of the folder \"%2\" that a folder "
                                     "cannot be given (they may have been deleted from the tag definitions): "
                                     "%3. The folder is made without them, or not at all.")
                          .arg(templateTitle(file), folder, tags.join(QStringLiteral(", ")));
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Make Folder")};
    request.defaultButton = 0;
    return services.alerts->run(request).button == 1;
}

// The tags the template leaves to be given, asked for before the folder is made: one question for each of
// its folders that leaves any (the new folder first, then its sub-folders). False when no folder is to be
// made: a question was cancelled or the template could not be read (then said).
bool askTemplateTags(Gui::GuiDavClient& connection, const Platform::Services& services, const QString& file,
                     const QString& folderName, QWidget* window, Properties::PropPatchProperties& answers,
                     DavClient::MakeCollectionTask::SubFolderAnswers& subFolderAnswers)
{
    QString reason;
    const auto asked = TemplateTagsQuestion::tagsToAsk(connection, file, reason);
    if (!asked) {
        showAlert(services, QStringLiteral("Error in creating folder"),
                  QStringLiteral("The template \"%1\" could not be read, so the folder \"%2\" was not made: %3")
                      .arg(templateTitle(file), folderName, reason));
        return false;
    }
    for (const TemplateTagsQuestion::FolderTags& folder : *asked) {
        const QString shownName = folder.path.isEmpty() ? folderName : folderName + QLatin1Char('/') + folder.path;
        TemplateTagsQuestion question(services, &connection, templateTitle(file), shownName, folder.tags, window);
        // A question with no row would ask nothing and let OK through: what it cannot ask is said instead.
        if (!question.notOffered().isEmpty() &&
            !makeWithoutTags(services, file, shownName, question.notOffered()))
            return false;
        if (question.notOffered().size() == folder.tags.size())
            continue;
        if (Gui::runSheetModally(question, window, services.modalGate) != QDialog::Accepted)
            return false;
        if (folder.path.isEmpty())
            answers = question.answers();
        else
            subFolderAnswers.emplace_back(folder.path.toStdString(), question.answers());
    }
    return true;
}

// The user stopped waiting for the folder's job: a job still queued is cancelled and never runs; one the
// server had begun is broken off, and the folder may be there all the same. Either way the user is told.
void stoppedWaiting(Gui::GuiDavClient& connection, const Platform::Services& services,
                    DavClient::MonitoredTask& task, const Gui::GuiDavFolderPtr& parent, const QString& name)
{
    task.cancel();
    if (!task.isStarted()) {
        showAlert(services, QStringLiteral("Folder not made"),
                  QStringLiteral("The folder \"%1\" was not made: you stopped waiting for the server.").arg(name));
        return;
    }
    connection.requestChildUpdate(parent);
    showAlert(services, QStringLiteral("Folder not made"),
              QStringLiteral("You stopped waiting while the server was making the folder \"%1\". It may still "
                             "appear in \"%2\".")
                  .arg(name, parent->baseName()));
}

} // namespace

GuiAction_makeFolder::GuiAction_makeFolder(Gui::GuiActionController* controller)
    : GuiAction_BaseEditFolder(localized("New Folder"), controller)
{
}

std::shared_ptr<GuiAction_makeFolder>
GuiAction_makeFolder::createWithController(Gui::GuiActionController* controller)
{
    return std::shared_ptr<GuiAction_makeFolder>(new GuiAction_makeFolder(controller));
}

void GuiAction_makeFolder::registerWith(Gui::CommandRegistry& registry)
{
    registry.add({Identifier, localized("New Folder"), {}, [](Gui::GuiActionController* controller) {
                      return std::static_pointer_cast<Gui::GuiAction>(createWithController(controller));
                  }});
}

Gui::GuiDavFolderPtr GuiAction_makeFolder::effectiveParent() const
{
    return controller() ? controller()->singleCollection() : nullptr;
}

bool GuiAction_makeFolder::can()
{
    auto* ctl = controller();
    if (!ctl || ctl->showingSearchResults() || !ctl->davClient())
        return false;
    const auto parent = effectiveParent();
    return parent && !parent->isInTrashHierarchy() && ctl->davClient()->canMakeCollectionOnDavObject(parent);
}

void GuiAction_makeFolder::invoke()
{
    NorvikLog(3, "makeFolder:invoke");
    auto* ctl = controller();
    const auto parent = effectiveParent();
    if (!ctl || !parent || !ctl->davClient())
        return;
    ctl->expandFolder(parent);
    Gui::GuiDavClient* client = ctl->davClient();
    const Platform::Services services = client->services();
    auto* dialog = new MakeFolderDialogController(services, client, parent, {}, ctl->mainWindow());
    QPointer<Gui::GuiDavClient> connection(client);
    QPointer<Gui::GuiActionController> controllerRef(ctl);
    auto self = shared_from_this();
    dialog->beginSheetModalForWindow([dialog, self, parent, connection, controllerRef, services](int code) {
        dialog->deleteLater();
        if (code != 1 || !connection)
            return;
        const QString name = dialog->stringValue();
        NorvikLog(3, "create folder: {}", name);
        // Taken now: the waits below serve events, and with them the dialog's deletion.
        const std::optional<QString> templateFile = dialog->selectedTemplate();
        const auto docMetaTags = dialog->docMetaTags();
        const Properties::PropPatchProperties properties = dialog->metaTagProperties();
        const DavClient::OrderedPropertyNameList order = dialog->folderTagOrder();
        const Gui::PropertyDefArray columns = dialog->columns();
        Properties::PropPatchProperties answers;
        DavClient::MakeCollectionTask::SubFolderAnswers subFolderAnswers;
        if (templateFile && !askTemplateTags(*connection, services, *templateFile, name,
                                             controllerRef ? controllerRef->mainWindow() : nullptr, answers,
                                             subFolderAnswers))
            return;
        // A folder of that name seen before is not one this command made.
        const bool existedBefore = parent->hasChild(name);
        try {
            auto task = DavClient::MakeCollectionTask::create(connection->client(), parent->davFolder(),
                                                              name.toStdString());
            setupTask(*task, docMetaTags, properties, order, columns, templateFile);
            task->setTemplateAnswers(answers);
            task->setSubFolderAnswers(subFolderAnswers);
            auto monitor = std::make_shared<FolderJobMonitor>();
            task->addMonitor(monitor);
            // A job on the queue, waited for while events are served: it never waits behind a transfer
            // on the main thread.
            if (!connection->startTask(task))
                throw DavClient::DavClientException(DavClient::GeneralError);
            if (!connection->nonBlockingWaitAllWithWarnAfter(0)) {
                stoppedWaiting(*connection, services, *task, parent, name);
                return;
            }
            if (monitor->failedOnTheNetwork()) {
                // Not a name taken or hidden: the server was not reached. The window shows the loss at
                // once rather than at the heartbeat's next tick.
                if (auto* window = controllerRef ? qobject_cast<ClientController*>(controllerRef->mainWindow())
                                                 : nullptr)
                    if (const auto heartbeat = window->session().heartbeat())
                        heartbeat->testConnection();
                showAlert(services, QStringLiteral("Error in creating folder"),
                          monitor->mayHaveReachedTheServer()
                              ? QStringLiteral("The connection to the server broke while the folder \"%1\" "
                                               "was being made: it may not have been made.")
                                    .arg(name)
                              : QStringLiteral("The server could not be reached, so the folder \"%1\" was "
                                               "not made.")
                                    .arg(name));
                return;
            }
            if (!monitor->completed()) {
                // The folder may be made and only its settings or the template's answers refused: it is
                // there, and saying it was not made would have the user make it again.
                if (!existedBefore) {
                    if (!connection->ensureChildUpdate(parent)) {
                        connection->tellStoppedWaiting(
                            QStringLiteral("Folder not read"),
                            QStringLiteral("the server refused some of the folder \"%1\"'s tags or settings (%2), "
                                           "and \"%3\" was not read again to see whether the folder was made.")
                                .arg(name, QString::fromStdString(monitor->error()), parent->baseName()));
                        return;
                    }
                    if (parent->hasChild(name)) {
                        showAlert(services, QStringLiteral("Folder made without all its tags"),
                                  QStringLiteral("The folder \"%1\" was made, but the server refused some of "
                                                 "its tags or settings (%2). Edit Folder sets them again.")
                                      .arg(name, QString::fromStdString(monitor->error())));
                        if (controllerRef) {
                            controllerRef->selectDavObject(parent->getChild(name));
                            controllerRef->focusSelection();
                        }
                        return;
                    }
                }
                throw DavClient::DavClientException(DavClient::GeneralError);
            }
            if (!connection->ensureChildUpdate(parent)) {
                // Made: only the listing that would show it is still to come.
                connection->tellStoppedWaiting(
                    QStringLiteral("Folder made"),
                    QStringLiteral("the folder \"%1\" was made, but \"%2\" was not read again, so it is not "
                                   "selected yet.")
                        .arg(name, parent->baseName()));
                return;
            }
            if (parent->hasChild(name)) {
                if (controllerRef) {
                    controllerRef->selectDavObject(parent->getChild(name));
                    // The sheet gave the keyboard back to where it was (a toolbar, the sidebar): Return
                    // opens the new folder.
                    controllerRef->focusSelection();
                }
            } else {
                showAlert(
                    services, QStringLiteral("Error after creating folder"),
                    QStringLiteral("It appears that the folder has been created but that you do not have "
                                   "permission to see it."));
            }
        } catch (const std::exception& error) {
            NorvikLog(7, "create folder {} failed: {}", name, error.what());
            showAlert(
                services, QStringLiteral("Error in creating folder"),
                QStringLiteral("There has been a problem creating this folder.  It may be that a folder "
                               "with this name exists but you do not have permission to see it."));
        }
    });
}

} // namespace VelLox::App
