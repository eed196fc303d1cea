#pragma once

#include "guilib/tasks/SingleTaskProcessor.h"

namespace VelLox::Gui {

// Runs one task, keeping itself alive until the task has ended, and shows a critical alert with the
// error's plain text when it fails. A task that never ran is released without an alert: the user or the
// disconnect stopped it.
class SingleTaskProcessorWithAlert : public SingleTaskProcessor
{
public:
    SingleTaskProcessorWithAlert(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client);

    static std::shared_ptr<SingleTaskProcessorWithAlert>
    createWithTask(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client);
    static void runWithTask(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client);

    // Main thread: also takes the processor's reference to itself, released at the end.
    void run() override;

    const std::shared_ptr<SingleTaskProcessorWithAlert>& selfReference() const { return m_selfReference; }

protected:
    void finishTask(End end, const QString& error) override;

private:
    void showAlert(const QString& error);

    std::shared_ptr<SingleTaskProcessorWithAlert> m_selfReference;
};

} // namespace VelLox::Gui
