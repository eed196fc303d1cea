// The rows of the details tab's further tags in the client's own window, where the Edit menu holds Ctrl+C
// as its Copy of the selected objects: the key and the row's context menu copy the row's value.

#include "app/shell/MainWindowSuite.h"

#include "app/browser/DetailController.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/details/DetailGroupedTagView.h"
#include "app/details/DetailTabDetails.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/widgets/PaletteHeaderView.h"
#include "qtsupport/MemoryPasteboard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace VelLox::App::Test {
namespace {

using namespace std::chrono_literals;

class DetailsRowCopyTest : public MainWindowSuite
{
protected:
    // Signs in, shows /Home/alice/Details/ with the document survey.eml selected and the detail pane open,
    // once every answer has come in and the pane is rebuilt for the last of them; opens the Details tab's
    // section of further tags with its button and returns it.
    DetailGroupedTagView* showDetailsOfADocument()
    {
        ClientController& main = window();
        login();
        if (HasFatalFailure())
            return nullptr;
        const auto server = main.selectedServer();
        SidebarNavigationViewController* tab = main.selectedTab();
        const auto folder = server->davObjectFromUrl(QStringLiteral("/Home/alice/Details/"));
        EXPECT_TRUE(tab && folder);
        if (!tab || !folder)
            return nullptr;
        tab->showFolder(folder->asCollection(), nullptr, 0);
        ViewPaneController* pane = tab->contentViewController();
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [&] {
                const auto document =
                    server->davObjectFromUrlIfExists(QStringLiteral("/Home/alice/Details/survey.eml"));
                if (document && pane->selectedObjects().isEmpty())
                    pane->selectDavObject(document);
                return !pane->selectedObjects().isEmpty();
            },
            30s));
        pane->showDetails(true);
        // The pane is first built from the listing's properties and rebuilt when the object's own answer
        // comes; the rows to copy are those of the last build. (A folder's own answer brings its tag order,
        // and then its facts show every tag set on it: its list of further tags is empty.)
        EXPECT_TRUE(server->nonBlockingWaitAllWithWarnAfter(10));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        DetailTabDetails* details = nullptr;
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [&] {
                for (const auto& detailTab : pane->detailController()->tabs())
                    if (auto* found = dynamic_cast<DetailTabDetails*>(detailTab.get()))
                        details = found;
                return details && details->groupedView() && details->groupedView()->outlineView();
            },
            30s));
        if (!details || !details->groupedView())
            return nullptr;
        DetailGroupedTagView* grouped = details->groupedView();
        auto* header = details->containerView()->findChild<Gui::PaletteHeaderView*>();
        EXPECT_TRUE(header);
        if (!header)
            return nullptr;
        auto* showHide = header->findChild<QToolButton*>();
        EXPECT_TRUE(showHide);
        if (showHide)
            QTest::mouseClick(showHide, Qt::LeftButton);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return grouped->outlineView()->isVisible(); }));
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

TEST_F(DetailsRowCopyTest, CtrlCAndTheContextMenuCopyTheRowNotTheSelectedDocument)
{
    const QPointer<DetailGroupedTagView> grouped = showDetailsOfADocument();
    ASSERT_TRUE(grouped);
    ASSERT_GE(grouped->model()->rowCount(), 2);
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
