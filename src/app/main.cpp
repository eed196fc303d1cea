#include "app/shell/ProcessEntry.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/QtServices.h"

#include <QApplication>

namespace {

// Registers the preferences and applies the configured log level. The main window, and with it the event
// loop, comes with the application shell.
int applicationMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    VelLox::Platform::QtServices platform;
    const VelLox::Platform::Services services = platform.services();
    VelLox::Gui::PreferenceController::setDefaults(services.userDefaults, services.workspace);
    VelLox::Gui::updateLogLevel();
    VelLox::Gui::PreferenceController::setDefaults(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return VelLox::App::processMain(argc, argv, applicationMain);
}
