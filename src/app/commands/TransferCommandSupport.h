#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>

#include <memory>

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
class ProgressMonitor;
} // namespace VelLox::Gui

namespace VelLox::App {

// The controller's progress window for a processor. The main window owns it for the whole process, so a
// run that outlives its pane still reports to a live window; null when the controller has none.
std::shared_ptr<Gui::ProgressMonitor> borrowedProgressWindow(Gui::GuiActionController* controller);

// Puts the objects at the top of the connection's recent items, when it keeps them.
void recordRecentItems(Gui::GuiDavClient& client, const QList<Gui::GuiDavObjectPtr>& objects);

} // namespace VelLox::App
