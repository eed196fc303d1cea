/*
 * Passes its weakly held target to the base monitor and overrides two of the callbacks with empty
 * bodies, which silences them.
 */
#include "guilib/quicklook/QuickLookDavTaskMonitor.h"

namespace VelLox::Gui {

QuickLookDavTaskMonitor::QuickLookDavTaskMonitor(std::weak_ptr<GuiTaskMonitor> target)
    : DavTaskMonitor(std::move(target))
{
}

void QuickLookDavTaskMonitor::onProgress(DavClient::MonitoredTask*, double, double) {}

void QuickLookDavTaskMonitor::onMessage(DavClient::MonitoredTask*, const std::string&) {}

} // namespace VelLox::Gui
