#include "app/history/GuiAction_print.h"

#include "app/browser/SidebarNavigationDelegate.h"
#include "app/commands/TransferCommandSupport.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/LocalFolderTasks.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/browser/ViewPaneDelegate.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/tasks/TaskProcessor.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Processes.h"

#include <QFileInfo>

#include <atomic>
#include <list>
#include <utility>
#include <thread>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The print tool's outcome for the whole list: empty, or the first failure's message.
QString printEach(Platform::Processes& processes, const QStringList& paths,
                  const std::shared_ptr<std::atomic<bool>>& cancel)
{
    for (const QString& path : paths) {
        if (*cancel)
            return QStringLiteral("Printing was cancelled.");
        Platform::ProcessRequest request;
        request.program = QStringLiteral("lpr");
        request.arguments = {path};
        request.mergeErrorOutput = true;
        request.ownProcessGroup = true;
        request.cancel = cancel;
        const Platform::ProcessResult result = processes.run(request);
        if (result.succeeded())
            continue;
        const QString output = QString::fromLocal8Bit(result.output).trimmed();
        if (!output.isEmpty())
            NorvikLog(7, "lpr: {}", output.toStdString());
        // The user reads a sentence; lpr's own words go to the log.
        if (output.contains(QLatin1String("No default destination"), Qt::CaseInsensitive))
            return QStringLiteral("No printer is set up: add one in the desktop's printer settings, then print "
                                  "again.");
        if (QString last = output.section(QLatin1Char('\n'), -1); !last.isEmpty()) {
            if (last.startsWith(QLatin1String("lpr:")))
                last = last.mid(4).trimmed();
            return QStringLiteral("\"%1\" could not be printed: %2").arg(QFileInfo(path).fileName(), last);
        }
        return result.errorText.isEmpty()
                   ? QStringLiteral("\"%1\" could not be printed (lpr ended with status %2).")
                         .arg(QFileInfo(path).fileName())
                         .arg(result.exitCode)
                   : result.errorText;
    }
    return {};
}

// The print threads still going. Each holds the services it was given, so the application ends them
// (their print tool too) before those go; the command stays alive here until its thread is joined.
struct PrintRun
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<GuiAction_print> command;
};

std::list<PrintRun>& printRuns()
{
    static std::list<PrintRun> runs;
    return runs;
}

// Print runs under way, from their start to their end. Menus and toolbars ask a fresh command each time, so
// the one-run rule lives here rather than in a command.
int& runsUnderWay()
{
    static int runs = 0;
    return runs;
}

// The windows whose buttons follow the print command: the main window's toolbar and, when the command runs
// for it, the version history window's.
void revalidate(GuiActionController* acting)
{
    if (!acting)
        return;
    if (auto* window = dynamic_cast<SidebarNavigationDelegate*>(acting->mainWindow()))
        window->validateToolbar();
    if (auto* pane = dynamic_cast<ViewPaneDelegate*>(acting))
        pane->validateToolbar();
}

} // namespace

void GuiAction_print::endAllRuns()
{
    auto& runs = printRuns();
    for (auto& run : runs) {
        *run.cancel = true;
        run.cancel->notify_all();
    }
    for (auto& run : runs)
        if (run.thread.joinable())
            run.thread.join();
    runs.clear();
    runsUnderWay() = 0;
}

std::size_t GuiAction_print::runningThreads()
{
    return printRuns().size();
}

std::shared_ptr<GuiAction_print> GuiAction_print::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_print>(controller);
}

GuiAction_print::GuiAction_print(GuiActionController* controller) : DavGuiAction(localized("Print"), controller) {}

GuiAction_print::~GuiAction_print() = default;

bool GuiAction_print::can()
{
    GuiActionController* acting = controller();
    if (mIsRunning || runsUnderWay() > 0 || !acting)
        return false;
    for (const GuiDavObjectPtr& object : acting->selectedObjects())
        if (object->isDocument() || object->isDocumentVersion())
            return true;
    return false;
}

void GuiAction_print::invoke()
{
    NorvikLog(3, "invoke {}", title().toStdString());
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client || mIsRunning || runsUnderWay() > 0)
        return;
    mIsRunning = true;
    ++runsUnderWay();
    mPathsToPrint.clear();
    revalidate(acting);

    auto processor = std::make_shared<TaskProcessor>(*client);
    processor->setupTaskWithTitle(localized("Preparing documents for printing"));
    processor->setProgressWindow(borrowedProgressWindow(acting), false);
    processor->prepareProgressWindow(localized("Preparing to Print"));
    processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor&) { self->onDownloadsFinished(); });
    bool downloads = false;
    for (const GuiDavObjectPtr& object : acting->selectedObjects()) {
        NorvikLog(3, "Print document {}", object->displayName().toStdString());
        if (!object->isDocument() && !object->isDocumentVersion())
            continue;
        if (const QString existing = client->existingPathOfDavObject(object); !existing.isEmpty()) {
            mPathsToPrint.append(existing);
            continue;
        }
        const QString cache = client->cachePathOfDavObject(object);
        mPathsToPrint.append(cache);
        auto mkdir = std::make_shared<DavClient::LocalMkdirTask>(
            FileName(QFileInfo(cache).absolutePath().toStdString()));
        mkdir->setDescription(QStringLiteral("Preparing %1").arg(object->baseName()).toStdString());
        mkdir->setProgressRange(double(object->fileSize() / 1024));
        processor->addSubTask(mkdir);
        processor->addSubTask(
            DavClient::GetDocumentTask::create(client->client(), object->davObject(), FileName(cache.toStdString())));
        downloads = true;
    }
    mProcessor = processor;
    if (downloads)
        processor->startTask();
    else
        processor->finishWithoutWork();
}

void GuiAction_print::onDownloadsFinished()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    const Platform::Services* services = client ? &client->services() : nullptr;
    if (!services || !services->processes || !services->mainThread || mPathsToPrint.isEmpty())
        return finishRun();
    for (const QString& path : mPathsToPrint)
        NorvikLog(3, "lpr {}", path.toStdString());
    // The print tool may wait on a slow spooler: it runs on a thread of its own, the window stays live.
    Platform::Processes* processes = services->processes;
    Platform::MainThread* mainThread = services->mainThread;
    Platform::Alerts* alerts = services->alerts;
    auto& runs = printRuns();
    auto& run = runs.emplace_back();
    run.cancel = std::make_shared<std::atomic<bool>>(false);
    run.command = shared_from_this();
    const auto entry = std::prev(runs.end());
    run.thread = std::thread([weak = weak_from_this(), processes, mainThread, alerts, paths = mPathsToPrint,
                              cancel = run.cancel, entry] {
        const QString error = printEach(*processes, paths, cancel);
        mainThread->post([weak, alerts, error, cancel, entry] {
            // Quitting joined this run already and let the command go.
            if (*cancel)
                return;
            const auto self = weak.lock();
            entry->thread.join();
            printRuns().erase(entry);
            if (!self)
                return;
            if (error.isEmpty()) {
                NorvikLog(3, "Result={}", "printed");
            } else {
                NorvikLog(3, "Error={}", error.toStdString());
                if (alerts) {
                    Platform::AlertRequest request;
                    request.title = QStringLiteral("Print");
                    request.message = error;
                    request.buttons = {QStringLiteral("OK")};
                    request.objectName = QStringLiteral("printErrorAlert");
                    alerts->run(request);
                }
            }
            self->finishRun();
        });
    });
}

void GuiAction_print::finishRun()
{
    mProcessor.reset();
    mPathsToPrint.clear();
    if (std::exchange(mIsRunning, false) && runsUnderWay() > 0)
        --runsUnderWay();
    revalidate(controller());
}

} // namespace VelLox::App
