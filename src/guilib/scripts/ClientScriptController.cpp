/*
 * Runs the server's client scripts on a file before an upload or a check-in and turns each exit
 * status into a result for the transfer. A load reads the Scripts folder, builds the definitions
 * and prunes the local copy; m_loadState tells a waiting transfer when that has ended.
 * applyScriptsForFile then takes the file through the matching definitions until one answers
 * something other than OK, and runScript does the work for each. Remarks about files are collected
 * as notes between beginRun and endRun and shown together when the outermost run ends.
 */
#include "guilib/scripts/ClientScriptController.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davlib/Extension.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/scripts/ServerProgramRunner.h"
#include "guilib/transfer/GetFolderContentsProcessor.h"
#include "platform/Alerts.h"
#include "platform/ModalGate.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <mutex>
#include <optional>

namespace VelLox::Gui {

// The environment variable in which runScript hands the connection's nonce to a script.
const char* const ClientScriptController::NonceVariable = "VELLOX_NONCE";

namespace {

const QString NonceKey = QStringLiteral("nonce");

// The suffixes are lower case because they are compared with lower-cased file names. An event
// without a suffix gives an empty string, which applyScriptsForFile reports as an unknown event.
QString eventSuffix(int event)
{
    switch (event) {
    case ClientScriptEventPreUpload:
        return QStringLiteral(".preupload.vlscript.xml");
    case ClientScriptEventPreCheckin:
        return QStringLiteral(".precheckin.vlscript.xml");
    default:
        return {};
    }
}

// Labels the only button of an alert whose action has a message but no buttons of its own.
QString defaultButton(int result)
{
    switch (result) {
    case ClientScriptResultSKIP:
        return QObject::tr("Skip");
    case ClientScriptResultSTOP:
        return QObject::tr("Abandon");
    default:
        return QObject::tr("Continue");
    }
}

// Names a result in the notes shown to the user; a value without a name here appears as its
// number.
QString resultName(int result)
{
    switch (result) {
    case ClientScriptResultSKIP:
        return QStringLiteral("SKIP");
    case ClientScriptResultSTOP:
        return QStringLiteral("STOP");
    default:
        return QString::number(result);
    }
}

} // namespace

ClientScriptController::ClientScriptController(const Platform::Services& services, GuiDavClient* davClient,
                                               QObject* parent)
    : QObject(parent), m_services(services), m_davClient(davClient)
{
}

// Load callbacks and the timer in waitForLoad hold copies of this flag, so they can tell that the
// controller is gone without touching its members.
ClientScriptController::~ClientScriptController()
{
    *m_alive = false;
}

// Changes one maker in a copy of the current factory and puts the copy back, so that the other
// makers stay as they were set.
void ClientScriptController::install()
{
    auto factory = GuiDavClient::managerFactory();
    factory.makeScriptController = [](GuiDavClient& client) -> std::unique_ptr<QObject> {
        return std::make_unique<ClientScriptController>(client.services(), &client);
    };
    GuiDavClient::setManagerFactory(std::move(factory));
}

void ClientScriptController::reset()
{
    m_scripts.clear();
    loadScripts([](int result) { NorvikLog(3, "Scripts loaded: {}", result == 0 ? "Success" : "Failed"); });
}

// Completion gets 0 for a finished load, even one that found no scripts, and 1 for a failure.
// Without a client it is called before this method returns; when the controller dies during the
// load it is not called at all.
void ClientScriptController::loadScripts(std::function<void(int result)> completion)
{
    m_scripts.clear();
    if (!m_davClient || !m_davClient->client()) {
        m_loadState = LoadState::Failed;
        completion(1);
        return;
    }
    m_loadState = LoadState::Loading;
    // A new load may fail anew, so each event may raise its alert once more.
    m_toldAboutFailedLoad.clear();
    const QString path =
        QString::fromStdString(Extension::getConfigFolderUrl().str()) + QStringLiteral("Scripts/");
    GetFolderContentsProcessor::runWithURL(
        path, *m_davClient,
        [this, alive = m_alive, completion = std::move(completion)](TaskRunner& runner, bool failed) {
            if (!*alive)
                return;
            // A folder that is missing, forbidden or gone holds no scripts; only a failure stops files.
            const auto task = std::dynamic_pointer_cast<DavClient::GetFolderContentsTask>(runner.task());
            finishLoad(failed, task && task->folderFound(), completion);
        },
        // Read afresh: Refresh must see a changed Scripts folder, and a failing server must show.
        0);
}

// Ends a load in one of two states. A failure leaves the script list empty and blocks files in
// applyScriptsForFile, while a folder that was not found counts as loaded with nothing to run.
void ClientScriptController::finishLoad(bool failed, bool found, const std::function<void(int)>& completion)
{
    if (failed || !m_davClient || !m_davClient->client()) {
        m_loadState = LoadState::Failed;
        completion(1);
        return;
    }
    const auto core = m_davClient->client();
    const UrlName path(Extension::getConfigFolderUrl().str() + "Scripts/");
    // The cache may still hold a folder the server now refuses: only a folder read now counts.
    const auto folder = found ? core->findKnownCollection(path) : nullptr;
    m_loadState = LoadState::Loaded;
    if (!folder) {
        NorvikLog(3, "No client scripts on the server");
        completion(0);
        return;
    }
    // Kept for runScript, which resolves script names against this folder and starts relative
    // scripts in it.
    m_scriptFolder = QString::fromStdString(core->getLocalPath(folder).str());
    DavClient::DavCollection::DocumentList documents;
    {
        // The lock covers only the copying of the list; the definitions are read from disk after
        // it is released.
        std::lock_guard lock(folder->propertyMutex());
        documents = folder->getDocumentList();
    }
    QList<ClientScriptDefinitionPtr> scripts;
    for (const auto& document : documents) {
        const QString local = QString::fromStdString(core->getLocalPath(document).str());
        // This filter is wider than the event suffixes: a name such as "x.other.vlscript.xml" gets
        // a definition here but matches no event later. Only documents directly in the folder are
        // considered, not those in subfolders.
        if (QFileInfo(local).fileName().toLower().endsWith(QLatin1String("vlscript.xml")))
            scripts << ClientScriptDefinition::createWithFileName(local);
    }
    m_scripts = scripts;
    // The local copy keeps only what the server folder holds.
    QSet<QString> keep;
    // A std::function rather than auto, because the lambda has to call itself for the subfolders.
    std::function<void(const std::shared_ptr<DavClient::DavCollection>&)> collect =
        [&](const std::shared_ptr<DavClient::DavCollection>& parent) {
            DavClient::DavCollection::DocumentList files;
            DavClient::DavCollection::CollectionList folders;
            {
                // Both lists are copied so that the parent's lock is free again before the
                // recursion takes a child's lock.
                std::lock_guard lock(parent->propertyMutex());
                files = parent->getDocumentList();
                folders = parent->getCollectionList();
            }
            for (const auto& file : files)
                keep.insert(QString::fromStdString(core->getLocalPath(file).str()));
            for (const auto& child : folders) {
                const QString local = QString::fromStdString(core->getLocalPath(child).str());
                NorvikLog(3, "setObject:{}", local);
                keep.insert(local);
                collect(child);
            }
        };
    collect(folder);
    // Needs the complete set, so it comes after the whole tree has been walked: a path not yet
    // collected would count as unfound.
    OCUtils::removeUnfoundFiles(keep, m_scriptFolder);
    completion(0);
}

// Blocks in a nested event loop until the load has ended. True means only that there is nothing
// left to wait for, as a failed load returns true as well; the caller has to look at m_loadState.
// False means the wait was cancelled.
bool ClientScriptController::waitForLoad()
{
    if (m_loadState != LoadState::Loading)
        return true;
    bool cancelled = false;
    QWidget* window = dialogWindow();
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("scriptsLoadingDialog"));
    dialog->setWindowTitle(tr("VelLox"));
    // With no window to attach to, the dialog has to block the whole application instead of one
    // window.
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(tr("Loading the client scripts of the server..."), dialog));
    auto* bar = new QProgressBar(dialog);
    // An empty range makes Qt show a busy bar, since the length of the load is not known.
    bar->setRange(0, 0);
    layout->addWidget(bar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    QPointer<QDialog> alive(dialog);
    QEventLoop loop;
    // Cancel, Escape and closing the window all end the wait as cancelled.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog may outlive this wait: the connection goes with the loop, and holds no reference to it.
    QObject::connect(dialog, &QDialog::rejected, &loop, [cancel = &cancelled, wait = &loop] {
        *cancel = true;
        wait->quit();
    });
    // The controller goes with its connection; a wait that outlives it ends as cancelled.
    QTimer timer;
    // Polls the state rather than waiting for a signal. The flag is a captured copy and is tested
    // before m_loadState, because that member may be read only while the controller exists.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&, controller = m_alive] {
        if (!*controller) {
            cancelled = true;
            loop.quit();
        } else if (m_loadState != LoadState::Loading) {
            loop.quit();
        }
    });
    timer.start(20);
    dialog->open();
    {
        // The inner block limits this guard to the nested loop, so it is released before the
        // dialog is taken down. With no gate among the services the loop runs without it.
        std::optional<Platform::ModalGate::Closed> closed;
        if (m_services.modalGate)
            closed.emplace(*m_services.modalGate);
        loop.exec();
    }
    // The dialog goes with its window, which may have gone meanwhile.
    if (alive) {
        alive->hide();
        alive->deleteLater();
    }
    return !cancelled;
}

// Looks for a parent for dialogs in order of preference: the window set for this controller, the
// active window, then the first visible main window. Null is a valid answer, which waitForLoad
// meets with an application-modal dialog.
QWidget* ClientScriptController::dialogWindow() const
{
    if (m_window)
        return m_window->window();
    // The transfer that asks for the scripts was started from the window the user works in.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active->window();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget))
            return widget;
    return nullptr;
}

GuiDavClient* ClientScriptController::davClient() const
{
    return m_davClient;
}

void ClientScriptController::setDavClient(GuiDavClient* value)
{
    m_davClient = value;
}

// Turns a script parameter into its argument text, first match first: a dictionary entry for the
// whole field, then a "tag:" property, then the text after the first colon, then the field itself.
// So "text:a:b" gives "a:b" and "abc" stays "abc", unless the dictionary has an entry of that
// name.
QString ClientScriptController::convertFieldToString(const QString& field,
                                                     const Properties::PropPatchProperties& properties,
                                                     const ClientScriptValues& dictionary)
{
    // The dictionary comes first, which is how "nonce" becomes empty text instead of the literal
    // word.
    if (const auto it = dictionary.find(field); it != dictionary.end())
        return it->toString();
    if (field.startsWith(QLatin1String("tag:"))) {
        const std::string tag = field.mid(4).toStdString();
        // A missing property gives an empty argument, not the field's text, so the script's later
        // arguments keep their positions.
        return properties.hasString(tag) ? QString::fromStdString(properties.getString(tag)) : QString();
    }
    if (const qsizetype colon = field.indexOf(QLatin1Char(':')); colon >= 0)
        return field.mid(colon + 1);
    return field;
}

// The list is both input and output: the front file is tested and handed to a script, and a script
// that answers OK may replace the list with other names. Any other result ends the loop at once,
// leaves the list as it was before that script and is returned to the caller.
int ClientScriptController::applyScriptsForFile(QStringList& files,
                                                Properties::PropPatchProperties& properties,
                                                const ClientScriptValues& dictionary, int event)
{
    NorvikLog(3, "in applyScriptsForFile.  Number of scripts={}", m_scripts.size());
    const QString suffix = eventSuffix(event);
    if (suffix.isEmpty())
        return ClientScriptResultUnknownEvent;
    // A file met outside a run is told about on its own.
    beginRun();
    // Closes the run on each way out below, so that early returns still show their notes and keep
    // the depth balanced.
    struct EndRun
    {
        ClientScriptController* controller;
        ~EndRun() { controller->endRun(); }
    } endRun{this};
    // No file goes unchecked: a load still running is waited for, a failed one stops the file.
    if (!waitForLoad())
        return ClientScriptResultSTOP;
    // Remembered for runScript and tellCannotRun, which word their notes by the event: a check-in
    // goes on regardless, an upload does not.
    m_event = event;
    if (m_loadState == LoadState::Failed) {
        // One alert per event and load is enough for a transfer of many files; the later files get
        // the same STOP silently.
        if (!m_toldAboutFailedLoad.contains(event) && m_services.alerts) {
            m_toldAboutFailedLoad.insert(event);
            Platform::AlertRequest request;
            request.objectName = QStringLiteral("scriptsNotLoadedAlert");
            request.title = tr("The client scripts could not be loaded");
            // Check-in scripts cannot stop a check-in: the documents go without them.
            request.message = event == ClientScriptEventPreCheckin
                                  ? tr("Documents are checked in without the scripts. Refresh loads the "
                                       "scripts again.")
                                  : tr("Files are not sent until the scripts are loaded. Refresh loads the "
                                       "scripts again.");
            m_services.alerts->run(request);
        }
        return ClientScriptResultSTOP;
    }
    // A copy, so the caller's dictionary stays unchanged; the entries set here replace the
    // caller's entries of the same names.
    ClientScriptValues values = dictionary;
    // The nonce reaches scripts through the environment only (see runScript): as a value it is empty.
    values.insert(QStringLiteral("username"), m_davClient && m_davClient->client()
                                                  ? QString::fromStdString(m_davClient->client()->getUser())
                                                  : QString());
    values.insert(NonceKey, QString());
    // A reload clears m_scripts, and this copy keeps the list and its definitions in being while
    // scripts run.
    const QList<ClientScriptDefinitionPtr> scripts = m_scripts;
    for (const ClientScriptDefinitionPtr& definition : scripts) {
        if (files.isEmpty())
            break;
        // The tests run from cheap to costly, and the rules are consulted only for a definition
        // that was read successfully.
        if (!definition->fileName().toLower().endsWith(suffix) ||
            definition->getParsed() != ClientScriptDefinition::Read ||
            !definition->rules()->checkForFile(files.front(), properties, values, &m_services))
            continue;
        // A separate copy, because runScript may rewrite it even when its result is not OK; it
        // reaches the list only after OK.
        QString file = files.front();
        const int result = runScript(definition, file, properties, values);
        if (result != ClientScriptResultOK) {
            NorvikLog(3, "leaving applyScriptsForFile.");
            return result;
        }
        PreferenceController::setLastPutFile(file);
        // A script can name several files, which runScript joins with line breaks: "/a\n/b"
        // becomes two entries.
        files = file.split(QLatin1Char('\n'));
    }
    NorvikLog(3, "leaving applyScriptsForFile.");
    return ClientScriptResultOK;
}

// Logs the reason at once but leaves the message to the user for the end of the run. An empty
// reason is left out, so that the text does not start with blank lines.
void ClientScriptController::tellCannotRun(const QString& scriptName, const QString& file, const QString& why)
{
    NorvikLog(9, "The client script {} could not be run for {}: {}", scriptName, file, why);
    const QString outcome = m_event == ClientScriptEventPreCheckin
                                ? tr("These documents are checked in without it:")
                                : tr("These files are not sent:");
    note(tr("The client script %1 could not be run").arg(scriptName),
         why.isEmpty() ? outcome : why + QStringLiteral("\n\n") + outcome, file);
}

// Files with the same title and lead share one note, so a script that fails for fifty files leads
// to one alert, not fifty. Nothing is shown here; endRun does that.
void ClientScriptController::note(const QString& title, const QString& lead, const QString& file)
{
    const auto found = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note& note) {
        return note.title == title && note.lead == lead;
    });
    if (found != m_notes.end())
        found->files << file;
    else
        m_notes.append({title, lead, {file}});
}

// Runs nest. A caller that brackets many files raises the depth to 1, each file takes it to 2 and
// back to 1, and only the caller's own endRun reaches 0 and shows the notes.
void ClientScriptController::beginRun()
{
    ++m_runDepth;
}

void ClientScriptController::endRun()
{
    // A call without a matching beginRun returns here, so the depth cannot fall below zero.
    if (m_runDepth == 0 || --m_runDepth > 0)
        return;
    // The member is emptied before the first alert runs, so a note added while an alert is open
    // belongs to a later run and does not disturb this loop.
    const QList<Note> notes = std::exchange(m_notes, {});
    constexpr qsizetype shown = 20;
    for (const Note& told : notes) {
        if (!m_services.alerts)
            break;
        QStringList names;
        // A long list is cut to keep the alert readable: 25 files give 20 names and a line for the
        // 5 others.
        for (const QString& file : told.files.mid(0, shown))
            names << QFileInfo(file).fileName();
        if (told.files.size() > shown)
            names << tr("and %n more", nullptr, static_cast<int>(told.files.size() - shown));
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.objectName = QStringLiteral("scriptRunAlert");
        request.title = told.title;
        request.message = told.lead + QStringLiteral("\n\n") + names.join(QLatin1Char('\n'));
        m_services.alerts->run(request);
    }
}

namespace {
// What the shell answers for a script file that is not there.
constexpr int MissingScriptStatus = 127;
} // namespace

// Takes one file through one definition: resolve and run the script, read new file names from its
// output, pick the action for the exit status, apply its tag changes, then tell or ask the user.
// The file argument is replaced when the output names others. The return value is the action's
// result or that of the pressed button; STOP comes back early when the script was refused, did not
// start or was stopped.
int ClientScriptController::runScript(const ClientScriptDefinitionPtr& definition, QString& file,
                                      Properties::PropPatchProperties& properties,
                                      const ClientScriptValues& dictionary)
{
    NorvikLog(3, "in runScript: scriptname={}", definition->scriptName());
    // The file as the user chose it: what the run's end names.
    const QString chosen = file;
    QString output;
    int exitStatus = 0;
    std::optional<QString> script;
    // A definition may have no script at all. Then nothing runs, the status stays 0 with empty
    // output, and the actions are chosen as for a successful script.
    if (!definition->scriptName().isEmpty()) {
        ServerProgramRunner::Refusal refusal = ServerProgramRunner::Refusal::None;
        script = ServerProgramRunner(m_services)
                     .resolveProgram(definition->scriptName(), m_scriptFolder, &refusal, false);
        // Refused: nothing is done with the file (a check-in goes on without the script). A script that is
        // not there fails as the shell fails it, and its actions decide.
        if (!script && refusal != ServerProgramRunner::Refusal::Missing) {
            // The message shows the full path: for "~/bin/x" only the tilde is cut, and the home
            // folder takes its place.
            tellCannotRun(
                definition->scriptName(), file,
                ServerProgramRunner::notTrustedText(definition->scriptName(),
                                                    definition->scriptName().startsWith(QLatin1String("~/"))
                                                        ? QDir::homePath() + definition->scriptName().mid(1)
                                                        : definition->scriptName()));
            return ClientScriptResultSTOP;
        }
        if (!script)
            exitStatus = MissingScriptStatus;
    }
    if (script) {
        ServerProgramRunner runner(m_services);
        NorvikLog(3, "shell script path: {}", *script);
        // Only a relative script starts in the script folder; for an absolute or home path the
        // working folder is passed as empty.
        const bool relative = !definition->scriptName().startsWith(QLatin1Char('/')) &&
                              !definition->scriptName().startsWith(QLatin1String("~/"));
        QStringList arguments;
        // With detailed logging the switch comes before the declared parameters and shifts their
        // positions by one.
        if (PreferenceController::logMessagesLevel() <= 3)
            arguments << QStringLiteral("-d");
        bool passesNonce = false;
        // Arguments follow the declared order. The file keywords are matched in any case and win
        // over dictionary entries of the same name; everything else goes through
        // convertFieldToString.
        for (const QString& parameter : definition->scriptParameters()) {
            const QString lower = parameter.toLower();
            if (lower == QLatin1String("fullname") || lower == QLatin1String("fullpath"))
                arguments << file;
            else if (lower == QLatin1String("filename"))
                arguments << QFileInfo(file).fileName();
            else
                arguments << convertFieldToString(parameter, properties, dictionary);
            // Compared with exact case, like the dictionary lookup: "Nonce" finds no entry and is
            // passed as the plain word, so it needs no warning.
            passesNonce = passesNonce || parameter == NonceKey;
        }
        if (passesNonce) {
            NorvikLog(7, "{} passes \"nonce\" as empty text: scripts read {}", definition->fileName(),
                      NonceVariable);
            // Told once a definition: its script must read the nonce where it is now.
            if (!m_toldAboutNonce.contains(definition->fileName())) {
                m_toldAboutNonce.insert(definition->fileName());
                note(tr("The client script %1 gets \"nonce\" as empty text")
                         .arg(QFileInfo(definition->fileName()).fileName()),
                     tr("The nonce is no longer passed on the command line, where every user of the computer "
                        "can read it: the script reads it from the environment variable %1. The script ran "
                        "for:")
                         .arg(QString::fromLatin1(NonceVariable)),
                     file);
            }
        }
        // Without a client the map stays empty and the variable is not passed at all.
        QMap<QString, QString> environment;
        if (m_davClient && m_davClient->client())
            environment.insert(QString::fromLatin1(NonceVariable),
                               QString::fromStdString(m_davClient->client()->getNonce()));
        const auto outcome = runner.runShellScript(
            *script, arguments, relative ? m_scriptFolder : QString(), environment, dialogWindow(),
            tr("Running %1 for %2").arg(QFileInfo(*script).fileName(), QFileInfo(file).fileName()));
        if (!outcome.started)
            tellCannotRun(definition->scriptName(), file, outcome.errorText);
        else if (outcome.stopped)
            note(outcome.timedOut ? tr("The client script %1 was stopped at its time limit")
                                        .arg(definition->scriptName())
                                  : tr("The client script %1 was cancelled").arg(definition->scriptName()),
                 m_event == ClientScriptEventPreCheckin ? tr("These documents are checked in without it:")
                                                        : tr("These files are not sent:"),
                 chosen);
        // Neither case has an exit status to act on, so no action is consulted and neither tags
        // nor file names change.
        if (!outcome.started || outcome.stopped)
            return ClientScriptResultSTOP;
        exitStatus = outcome.exitStatus;
        output = outcome.output;
        NorvikLog(3, "script exitcode={}, returned:{}\n", exitStatus, output);
        bool first = true;
        // Lines starting with "> " or ">> " name files, and both marks work alike: the first named
        // file replaces the current one and later ones are appended. Output "> /a", "done", ">>
        // /b" gives "/a\n/b". With no such line the file stays as it was.
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            QString named;
            if (line.startsWith(QLatin1String(">> ")))
                named = line.mid(3);
            else if (line.startsWith(QLatin1String("> ")))
                named = line.mid(2);
            else
                continue;
            file = first ? named : file + QLatin1Char('\n') + named;
            first = false;
        }
    }

    ClientScriptActionPtr action;
    // The first match wins, so an action with an empty "scriptreturns" hides those listed after it
    // and belongs at the end of the definition.
    for (const ClientScriptActionPtr& candidate : definition->actions()) {
        if (candidate->answers(exitStatus)) {
            action = candidate;
            break;
        }
    }
    const QString name =
        definition->scriptName().isEmpty() ? definition->fileName() : definition->scriptName();
    const bool checkin = m_event == ClientScriptEventPreCheckin;
    // A failing script the definition has no answer of its own for is no silent success.
    const auto noteFailure = [&] {
        // An action that names a status has foreseen this failure. One with an empty
        // "scriptreturns" accepts any status, so it does not count as an answer to this one.
        if (exitStatus != 0 && (!action || action->returnedFromScript().trimmed().isEmpty()))
            note(tr("The client script %1 failed").arg(name),
                 checkin
                     ? tr("It ended with exit status %1; these documents are checked in all the same:")
                           .arg(exitStatus)
                     : tr("It ended with exit status %1; these files are sent all the same:").arg(exitStatus),
                 chosen);
    };
    // With no action to apply, the tags stay untouched and the file goes on, even after a failure.
    if (!action) {
        noteFailure();
        return ClientScriptResultOK;
    }
    for (const ClientScriptActionStepPtr& step : action->actionSteps()) {
        // "return" stands for the entire output, including the lines that name files.
        const QString value = step->tagValue().compare(QLatin1String("return"), Qt::CaseInsensitive) == 0
                                  ? output
                                  : step->tagValue();
        NorvikLog(3, "{}={}", step->tagName(), value);
        const std::string tag = step->tagName().toStdString();
        // Erasing first lets an empty value remove the tag; otherwise the old value would survive.
        properties.eraseString(tag);
        if (!value.isEmpty())
            properties.setString(tag, value.toStdString());
    }
    // The tags have been changed by now, whatever the result or the user's answer turns out to be.
    int result = action->returnsToVellox();
    // Without a message of its own the action is reported through the notes: a result other than
    // OK as what happened to the file, and OK only if the script failed unforeseen. An action with
    // a message raises its alert right away instead.
    if (action->message().isEmpty()) {
        // The script said nothing itself: what it did to the file is told at the run's end.
        if (result != ClientScriptResultOK)
            note(checkin ? tr("The client script %1 answered %2").arg(name, resultName(result))
                         : tr("Files left out by the client script %1").arg(name),
                 checkin
                     ? tr("It answered %1 for these documents; they are checked in all the same:")
                           .arg(resultName(result))
                     : tr("It answered %1 for these files, so they are not sent:").arg(resultName(result)),
                 chosen);
        else
            noteFailure();
        return result;
    }
    // Without an alert service nobody can be asked, so the action's own result stands.
    if (m_services.alerts) {
        const auto& options = action->actionOptions();
        Platform::AlertRequest request;
        request.objectName = QStringLiteral("clientScriptAlert");
        request.title = tr("VelLox Script Alert for %1").arg(file);
        request.message = action->message();
        // This lone button only acknowledges the message; pressing it does not change the result.
        if (options.isEmpty())
            request.buttons << defaultButton(result);
        // At most three options are offered as buttons, in the order of the definition.
        for (qsizetype i = 0; i < options.size() && i < 3; ++i)
            request.buttons << options[i]->prompt();
        const Platform::AlertAnswer answer = m_services.alerts->run(request);
        // A button's position is also its option's index, so the third button returns the third
        // option's result. An answer outside the buttons keeps the action's own result.
        if (!options.isEmpty() && answer.button >= 0 && answer.button < request.buttons.size())
            result = options[answer.button]->returns();
    }
    return result;
}

} // namespace VelLox::Gui
