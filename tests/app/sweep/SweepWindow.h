#pragma once

#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/commands/PaneCommands.h"
#include "app/shell/MainWindowSuite.h"
#include "app/sidebar/SidebarSections.h"
#include "guilib/model/GuiDavObject.h"

namespace VelLox::App::Test {

// The main window as the program sets it up for the sweeps, with the list of the tab in front.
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

protected:
    ViewPaneController* pane()
    {
        auto* tab = m_window->selectedTab();
        return tab ? tab->contentViewController() : nullptr;
    }
    // The row of the object of that name in the list, invalid when it is not listed.
    QModelIndex rowNamed(const QString& name)
    {
        auto& rows = pane()->rows();
        for (int row = 0; row < rows.rowCount({}); ++row) {
            const QModelIndex index = rows.index(row, 0, {});
            if (const auto object = rows.davObjectForIndex(index); object && object->baseName() == name)
                return index;
        }
        return {};
    }
};

} // namespace VelLox::App::Test
