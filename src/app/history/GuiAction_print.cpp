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

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <utility>
#include <thread>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

const QString NoPrinterText =
    QStringLiteral("No printer is set up: add one in the desktop's printer settings, then print again.");

// Whether the print system says it has no default printer, which lpr would print to. Any other answer
// (a printer, a print system that cannot be asked) lets lpr try and say what went wrong.
bool hasNoDefaultPrinter(Platform::Processes& processes, const std::shared_ptr<std::atomic<bool>>& cancel)
{
    Platform::ProcessRequest request;
    request.program = QStringLiteral("lpstat");
    request.arguments = {QStringLiteral("-d")};
    request.mergeErrorOutput = true;
    request.ownProcessGroup = true;
    request.cancel = cancel;
    const Platform::ProcessResult result = processes.run(request);
    return result.succeeded() &&
           QString::fromLocal8Bit(result.output).contains(QLatin1String("no system default destination"),
                                                          Qt::CaseInsensitive);
}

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
            return NoPrinterText;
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

// Runs `work` on a thread of its own, then `done` with its answer on the main thread, unless quitting ended
// the run first (and let the command go).
void runOffTheMainThread(const std::shared_ptr<GuiAction_print>& command, Platform::MainThread* mainThread,
                         std::function<QString(const std::shared_ptr<std::atomic<bool>>& cancel)> work,
                         std::function<void(GuiAction_print& command, const QString& answer)> done)
{
    auto& runs = printRuns();
    auto& run = runs.emplace_back();
    run.cancel = std::make_shared<std::atomic<bool>>(false);
    run.command = command;
    const auto entry = std::prev(runs.end());
    run.thread = std::thread([weak = std::weak_ptr<GuiAction_print>(command), mainThread, work = std::move(work),
                              done = std::move(done), cancel = run.cancel, entry] {
        const QString answer = work(cancel);
        mainThread->post([weak, done, answer, cancel, entry] {
            if (*cancel)
                return;
            const auto self = weak.lock();
            entry->thread.join();
            printRuns().erase(entry);
            if (self)
                done(*self, answer);
        });
    });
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

void showPrintError(Platform::Alerts* alerts, const QString& error)
{
    NorvikLog(3, "Error={}", error.toStdString());
    if (!alerts)
        return;
    Platform::AlertRequest request;
    request.title = QStringLiteral("Print");
    request.message = error;
    request.buttons = {QStringLiteral("OK")};
    request.objectName = QStringLiteral("printErrorAlert");
    alerts->run(request);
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
    const QList<GuiDavObjectPtr> selection = acting->selectedObjects();
    const Platform::Services& services = client->services();
    const bool anyDocument = std::any_of(selection.cbegin(), selection.cend(), [](const GuiDavObjectPtr& object) {
        return object->isDocument() || object->isDocumentVersion();
    });
    if (!anyDocument || !services.processes || !services.mainThread)
        return startDownloads(selection);
    // Without a printer nothing is fetched: the user is told at once, before any download.
    Platform::Processes* processes = services.processes;
    Platform::Alerts* alerts = services.alerts;
    runOffTheMainThread(
        shared_from_this(), services.mainThread,
        [processes](const auto& cancel) {
            return hasNoDefaultPrinter(*processes, cancel) ? NoPrinterText : QString();
        },
        [alerts, selection](GuiAction_print& self, const QString& error) {
            if (error.isEmpty())
                return self.startDownloads(selection);
            showPrintError(alerts, error);
            self.finishRun();
        });
}

void GuiAction_print::startDownloads(const QList<GuiDavObjectPtr>& selection)
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return finishRun();
    auto processor = std::make_shared<TaskProcessor>(*client);
    processor->setupTaskWithTitle(localized("Preparing documents for printing"));
    processor->setProgressWindow(borrowedProgressWindow(acting), false);
    processor->prepareProgressWindow(localized("Preparing to Print"));
    processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor&) { self->onDownloadsFinished(); });
    bool downloads = false;
    for (const GuiDavObjectPtr& object : selection) {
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
    Platform::Alerts* alerts = services->alerts;
    runOffTheMainThread(
        shared_from_this(), services->mainThread,
        [processes, paths = mPathsToPrint](const auto& cancel) { return printEach(*processes, paths, cancel); },
        [alerts](GuiAction_print& self, const QString& error) {
            if (error.isEmpty())
                NorvikLog(3, "Result={}", "printed");
            else
                showPrintError(alerts, error);
            self.finishRun();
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
