#pragma once

#include "guilib/tasks/DavTaskMonitor.h"

namespace VelLox::Gui {

// The monitor of preview downloads: errors and completions reach its interface object, progress and
// messages nobody.
class QuickLookDavTaskMonitor : public DavTaskMonitor
{
public:
    explicit QuickLookDavTaskMonitor(std::weak_ptr<GuiTaskMonitor> target);

    void onProgress(DavClient::MonitoredTask* task, double value, double range) override;
    void onMessage(DavClient::MonitoredTask* task, const std::string& message) override;
};

} // namespace VelLox::Gui
