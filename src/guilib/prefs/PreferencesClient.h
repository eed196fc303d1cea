#pragma once

class QWidget;

namespace VelLox::Gui {

class GuiDavClient;
class ProgressMonitor;

// What the preferences ask of the main window: its selected connection, the window their sheets attach
// to, and the refreshes a changed setting needs. The main window implements it and hands itself to
// PreferenceController::setClientController (which the preferences window brings), again at every disconnect
// so that nothing of the old connection stays cached. Main thread.
class PreferencesClient
{
public:
    virtual ~PreferencesClient() = default;

    // Null when no server is selected.
    virtual GuiDavClient* selectedConnection() const = 0;
    virtual QWidget* preferencesParentWindow() const = 0;
    // The progress window of the controller with the focus, which shows the upload of the personal values.
    virtual ProgressMonitor* focusedProgressController() const = 0;
    // The copy-link menu items after the link options changed.
    virtual void refreshCopyLinkMenus() = 0;
    virtual void validateToolbar() = 0;
};

} // namespace VelLox::Gui
