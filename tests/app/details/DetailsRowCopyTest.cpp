// The rows of the details tab's further tags in the client's own window, where the Edit menu holds Ctrl+C
// as its Copy of the selected objects: the key and the row's context menu copy the row's value.

#include "app/shell/MainWindowSuite.h"

#include "app/browser/DetailController.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/details/DetailGroupedTagView.h"
#include "app/details/DetailTabDetails.h"
#include "guilib/model/GuiDavFolder.h"
#include "qtsupport/MemoryPasteboard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::App::Test {
namespace {

using namespace std::chrono_literals;

class DetailsRowCopyTest : public MainWindowSuite
{
protected:
    // Signs in, shows /Home/alice/ with its folder Details selected and the detail pane open; the Details
    // tab's list of further tags for it, once it has rows.
    DetailGroupedTagView* showDetailsOfAFolder()
    {
        ClientController& main = window();
        login();
        if (HasFatalFailure())
            return nullptr;
        const auto server = main.selectedServer();
        SidebarNavigationViewController* tab = main.selectedTab();
        const auto home = server->davObjectFromUrl(QStringLiteral("/Home/alice/"));
        EXPECT_TRUE(tab && home);
        if (!tab || !home)
            return nullptr;
        tab->showFolder(home->asCollection(), nullptr, 0);
        ViewPaneController* pane = tab->contentViewController();
        Gui::GuiDavObjectPtr folder;
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [&] {
                folder = server->davObjectFromUrlIfExists(QStringLiteral("/Home/alice/Details/"));
                if (folder && pane->selectedObjects().isEmpty())
                    pane->selectDavObject(folder);
                return !pane->selectedObjects().isEmpty();
            },
            30s));
        pane->showDetails(true);
        DetailGroupedTagView* grouped = nullptr;
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [&] {
                for (const auto& detailTab : pane->detailController()->tabs())
                    if (auto* details = dynamic_cast<DetailTabDetails*>(detailTab.get()))
                        grouped = details->groupedView();
                return grouped && grouped->outlineView() && grouped->outlineView()->isVisible() &&
                       grouped->model()->rowCount() > 1;
            },
            30s));
        // The window's shortcuts act only while it is the active window.
        QApplication::setActiveWindow(&main);
        EXPECT_EQ(QApplication::activeWindow(), &main);
        return grouped;
    }
    QString valueOf(const QModelIndex& index) const
    {
        const TagTreeItem* item = TagTreeModel::itemOf(index);
        return item->isGroup ? item->name : item->value;
    }
};

TEST_F(DetailsRowCopyTest, CtrlCAndTheContextMenuCopyTheRowNotTheSelectedFolder)
{
    DetailGroupedTagView* grouped = showDetailsOfAFolder();
    ASSERT_TRUE(grouped);
    DetailTagViewOutlineView* outline = grouped->outlineView();
    const QModelIndex first = grouped->model()->index(0, 0);
    const QModelIndex second = grouped->model()->index(1, 0);
    ASSERT_NE(valueOf(first), valueOf(second));

    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(first).center());
    ASSERT_EQ(outline->currentIndex(), first);
    QTest::keyClick(outline, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_test.pasteboard().items().text, valueOf(first));
    EXPECT_TRUE(m_test.pasteboard().items().davObjects.isEmpty());

    // The context menu of another row offers Copy, which copies that row.
    const QPoint at = outline->visualRect(second).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, outline->viewport()->mapToGlobal(at));
    QApplication::sendEvent(outline->viewport(), &menuEvent);
    auto* menu = outline->findChild<QMenu*>(QStringLiteral("DetailTagRowMenu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return menu->isVisible(); }));
    auto* copy = menu->findChild<QAction*>(QStringLiteral("copyRowItem"));
    ASSERT_TRUE(copy && copy->isEnabled());
    EXPECT_EQ(copy->text(), "Copy");
    copy->trigger();
    menu->close();
    EXPECT_EQ(m_test.pasteboard().items().text, valueOf(second));
    EXPECT_TRUE(m_test.pasteboard().items().davObjects.isEmpty());
}

} // namespace
} // namespace VelLox::App::Test
