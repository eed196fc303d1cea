// The add-ins menu of the Tools menu against a server whose "Client Extensions/" holds definitions: an item
// is enabled only while its extension fits the selection of the controller with focus, and a chosen item
// runs only on a selection its extension fits.

#include "app/shell/MainWindowSuite.h"

#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/extensions/ClientExtensionFactory.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavObject.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace VelLox::App::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AddInsMenuTest : public MainWindowSuite
{
protected:
    static void SetUpTestSuite()
    {
        s_repository = std::make_unique<VelLox::Test::TempDir>();
        fs::copy(fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/repository", s_repository->path(),
                 fs::copy_options::recursive);
        const fs::path extensions = s_repository->path() / "tree/VelLoxConfig/Client Extensions";
        fs::create_directories(extensions);
        // No "actions": choosing it shows "Missing Action Element", which tells that it ran.
        std::ofstream(extensions / "count.vlextension.xml")
            << "<e showindropdownmenu=\"yes\"><title>Tools/Count lines</title>"
               "<relevence patterns=\"*.txt\" minAny=\"1\"/></e>";
        std::ofstream(extensions / "hidden.vlextension.xml")
            << "<e><title>Context only</title><relevence patterns=\"*\"/></e>";
        VelLox::Test::Emulator::Options options;
        options.repository = s_repository->path();
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        MainWindowSuite::TearDownTestSuite();
        s_repository.reset();
    }

    AddInsMenuTest() { window(); }

    // Selects the row of that name in the shown folder (empty: nothing).
    void select(const QString& name)
    {
        auto& rows = pane()->rows();
        QModelIndex found;
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] {
                for (int row = 0; row < rows.rowCount({}); ++row) {
                    const QModelIndex index = rows.index(row, 0, {});
                    if (const auto object = rows.davObjectForIndex(index); object && object->baseName() == name)
                        found = index;
                }
                return name.isEmpty() || found.isValid();
            },
            30s))
            << name.toStdString();
        auto* selection = pane()->contentPane()->selectionModel();
        selection->clearSelection();
        if (found.isValid())
            selection->select(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] { return pane()->selectedObjects().size() == (name.isEmpty() ? 0 : 1); }));
    }
    int extensionAlerts()
    {
        int count = 0;
        for (const auto& request : m_test.alerts().requests())
            count += request.objectName == QLatin1String("clientExtensionAlert") ? 1 : 0;
        return count;
    }

    static inline std::unique_ptr<VelLox::Test::TempDir> s_repository;
};

TEST_F(AddInsMenuTest, ItemsFollowTheSelectionOfTheControllerWithFocus)
{
    login();
    ConfigMenus& menus = m_window->configMenus();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return menus.addinsItem()->isVisible(); }, 30s));
    QMenu* addIns = menus.addinsItem()->menu();
    // Only the extension marked for the menu, under its whole title.
    ASSERT_EQ(addIns->actions().size(), 1);
    QAction* item = addIns->actions().first();
    EXPECT_EQ(item->text(), "Tools/Count lines");
    ASSERT_EQ(menus.extensions().extensions().size(), 2);

    // In Contents: nothing selected, then a folder; in Contents/Finance a text document.
    const struct
    {
        const char* row;
        bool enabled;
    } cases[] = {{"", false}, {"Finance", false}, {"invoice-2024.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        if (QLatin1String(c.row) == QLatin1String("invoice-2024.txt"))
            m_window->selectedTab()->showFolder(pane()->selectedObjects().first()->asCollection(), nullptr, 0);
        select(QString::fromLatin1(c.row));
        Q_EMIT addIns->aboutToShow();
        EXPECT_EQ(item->isEnabled(), c.enabled);
    }

    // While a run holds the toolbar, or a sheet is on the window, neither the Add-ins submenu nor its item
    // can be chosen, and an item chosen before runs nothing.
    QDialog sheet(&*m_window);
    sheet.setWindowModality(Qt::WindowModal);
    const std::function<void(bool)> holds[] = {
        [&](bool held) { m_window->setToolbarEnabled(!held); },
        [&](bool held) { sheet.setVisible(held); },
    };
    for (const auto& hold : holds) {
        hold(true);
        Q_EMIT menus.toolsMenu()->aboutToShow();
        EXPECT_FALSE(menus.addinsItem()->isEnabled());
        Q_EMIT addIns->aboutToShow();
        EXPECT_FALSE(item->isEnabled());
        // As the item of a menu shown before the hold began.
        item->setEnabled(true);
        item->trigger();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(extensionAlerts(), 0);
        hold(false);
        Q_EMIT menus.toolsMenu()->aboutToShow();
        EXPECT_TRUE(menus.addinsItem()->isEnabled());
        Q_EMIT addIns->aboutToShow();
        EXPECT_TRUE(item->isEnabled());
    }

    // Chosen while it fits, it runs; once the selection no longer fits, a stale item runs nothing.
    m_test.alerts().answer({0, false, {}});
    item->trigger();
    // Menu items run after the menu's own event.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(extensionAlerts(), 1);
    EXPECT_EQ(m_test.alerts().requests().back().message, "Missing Action Element");
    EXPECT_EQ(m_test.alerts().requests().back().title, "VelLox::Tools/Count lines");
    select(QString());
    item->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(extensionAlerts(), 1);
}

} // namespace
} // namespace VelLox::App::Test
