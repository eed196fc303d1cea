/*
 * Answers file panels from one queue of path lists: run() returns the next list directly,
 * runSheet() hands it to the completion through the main thread's post. Modal panels and sheets
 * share the queue, so answers must be queued in the order the panels open.
 */
#include "qtsupport/ScriptedFileDialogs.h"

#include "platform/MainThread.h"

namespace VelLox::Test {

namespace {

std::string describe(const Platform::FileDialogRequest& request)
{
    return "file panel \"" + request.title.toStdString() + "\"";
}

} // namespace

ScriptedFileDialogs::ScriptedFileDialogs(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}

QStringList ScriptedFileDialogs::run(QWidget*, const Platform::FileDialogRequest& request)
{
    return take(request, describe(request));
}

void ScriptedFileDialogs::runSheet(QWidget*, const Platform::FileDialogRequest& request,
                                   Completion completion)
{
    m_mainThread.post([completion = std::move(completion), paths = take(request, describe(request))] {
        completion(paths);
    });
}

} // namespace VelLox::Test
