#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QStringList>

#include <cstddef>
#include <memory>

namespace VelLox::Gui {
class TaskProcessor;
}

namespace VelLox::App {

// "Print": local copies of the selected documents and versions (a copy on disk as it is, the others
// downloaded into the cache), then the print tool once per file, in selection order, each file its only
// argument. Without a default printer the user is told so before anything is fetched. The command keeps itself alive through its run and refuses a second one meanwhile. Main
// thread; the print tool runs on a thread of its own.
class GuiAction_print : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_print>
{
public:
    static std::shared_ptr<GuiAction_print> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_print(Gui::GuiActionController* controller);
    ~GuiAction_print() override;

    bool can() override;
    void invoke() override;
    // The processor's completion: prints what the run collected.
    void onDownloadsFinished();

    bool isRunning() const { return mIsRunning; }

    // Ends every print still running (its print tool is stopped) and waits for its thread; the
    // application calls it while its services still exist. Main thread.
    static void endAllRuns();
    // Print threads not yet joined. Main thread.
    static std::size_t runningThreads();
    const QStringList& pathsToPrint() const { return mPathsToPrint; }

private:
    // After the print system has a printer: the downloads, then onDownloadsFinished.
    void startDownloads(const QList<Gui::GuiDavObjectPtr>& selection);
    void finishRun();

    bool mIsRunning = false;
    QStringList mPathsToPrint;
    std::shared_ptr<Gui::TaskProcessor> mProcessor;
};

} // namespace VelLox::App
