#pragma once

#include "app/browser/SidebarNavigationViewController.h"
#include "app/commands/PaneCommands.h"
#include "app/shell/MainWindowSuite.h"
#include "app/sidebar/SidebarSections.h"

namespace VelLox::App::Test {

// The main window as the program sets it up for the sweeps.
class SweepWindow : public MainWindowSuite
{
public:
    static void SetUpTestSuite()
    {
        // What the program's main installs before its window exists.
        installPaneCommands();
        installSidebarSections();
        MainWindowSuite::SetUpTestSuite();
    }
};

} // namespace VelLox::App::Test
