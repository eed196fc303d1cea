// The window arranged as a user arranges it, then the client quit and started again: three tabs (a deep
// folder, a search result, a saved view, the second in front), the list sorted by a date column descending,
// a column widened, the toolbar customised and then set back to its default, the sidebar divider dragged.
// Each must be where it was after the restart. The window is rebuilt here inside the same process;
// shell/road_sweep_restart.py quits the real client and starts it again on the same profile.
#include "SweepWindow.h"

#include "app/configmenus/ConfigMenus.h"
#include "app/search/AdvancedSearchController.h"
#include "app/search/GetSearchNameDialogController.h"
#include "app/search/SearchDataSource.h"
#include "app/search/SearchViewToolbarItem.h"
#include "app/shell/ClientToolBarController.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "guilib/history/LocationHistory.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;

class ArrangedStateSweep : public Test::SweepWindow
{
protected:
    // Opens the folders one below the other from Contents, as double-clicks do.
    void openFolders(const QStringList& names)
    {
        auto* tab = m_window->selectedTab();
        tab->showFolder(m_window->selectedServer()->contentsFolder(), nullptr, 0);
        for (const QString& name : names) {
            ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(name).isValid(); }, 30s)) << name.toStdString();
            tab->showFolder(pane()->rows().davObjectForIndex(rowNamed(name))->asCollection(), nullptr, 0);
        }
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return m_window->windowTitle() == names.back(); }, 30s))
            << m_window->windowTitle().toStdString();
    }
    int columnTitled(const QString& title)
    {
        QHeaderView* header = pane()->contentPane()->header();
        for (int section = 0; section < header->count(); ++section)
            if (pane()->rows().headerData(section, Qt::Horizontal).toString() == title)
                return section;
        return -1;
    }
    // What each tab shows: its location's folder and, for a search, the view's identity.
    QStringList tabsShown()
    {
        QStringList shown;
        for (SidebarNavigationViewController* tab : m_window->tabs()) {
            const auto location = tab->locationHistory().currentLocation();
            QString line = location && location->folder() ? location->folder()->path() : QStringLiteral("-");
            if (const auto search = location ? location->search() : nullptr)
                line += QStringLiteral(" search ") + QString::fromStdString(search->getID()) + QLatin1Char(' ') +
                        QString::fromStdString(search->getName()) + QLatin1Char(' ') +
                        QString::fromStdString(search->getQuickSearchText());
            shown << line + QStringLiteral(" | ") + tab->title();
        }
        return shown;
    }
    // The toolbar customised as the user does, through its dialog: `tick` shown too, or the defaults.
    void customizeToolbar(const QString& tick)
    {
        QPointer<QDialog> dialog = m_window->toolbar().customize();
        ASSERT_TRUE(dialog);
        if (tick.isEmpty()) {
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::RestoreDefaults),
                              Qt::LeftButton);
        } else {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("allowedItems"));
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toString() == tick)
                    list->item(i)->setCheckState(Qt::Checked);
        }
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !dialog; }));
    }
    // Drags the splitter's first handle by `by` pixels, as the mouse does.
    static void dragHandle(QSplitter* splitter, int by)
    {
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint to = from + (splitter->orientation() == Qt::Horizontal ? QPoint(by, 0) : QPoint(0, by));
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QCoreApplication::sendEvent(handle, &release);
    }
    // The user quits and starts again, and signs in with the saved login.
    void restart()
    {
        // The window's own frame is not what this sweep holds: it opens at the size it had.
        const QSize size = m_window->size();
        if (m_window->selectedServer())
            m_window->disconnectServer(m_window->selectedServer());
        m_window->waitForBackgroundDisconnects();
        m_window.reset();
        window();
        m_window->resize(size);
        auto server = m_window->serverList().getServerWithName(QStringLiteral("VelLox demo"));
        ASSERT_TRUE(server);
        m_test.alerts().answer({0, false, {}});
        m_window->onSelectServer(server);
        auto* connect = m_window->connectDialog().findChild<QPushButton*>(QStringLiteral("connectButton"));
        ASSERT_TRUE(connect);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return connect->isEnabled(); }, 30s));
        connect->click();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return m_window->isConnected() && !m_window->tabs().empty(); }, 30s));
    }
};

TEST_F(ArrangedStateSweep, WhatTheUserArrangedComesBackAfterARestart)
{
    window();
    m_window->resize(1200, 760);
    login();

    // A deep folder, sorted by a date column, newest first, with the name column widened.
    openFolders({QStringLiteral("Projects"), QStringLiteral("Meetings")});
    const int dated = columnTitled(QStringLiteral("Modified"));
    ASSERT_GE(dated, 0) << "no date column to sort by";
    QHeaderView* header = pane()->contentPane()->header();
    header->setSortIndicator(dated, Qt::DescendingOrder);
    const int name = columnTitled(QStringLiteral("Name"));
    ASSERT_GE(name, 0);
    header->resizeSection(name, header->sectionSize(name) + 60);
    // Widths come back as shares of the list's width, which the restored panes may make a little other.
    const auto share = [](QHeaderView* columns, int section) {
        int total = 0;
        for (int i = 0; i < columns->count(); ++i)
            total += columns->sectionSize(i);
        return total > 0 ? double(columns->sectionSize(section)) / total : 0.0;
    };
    const double widened = share(header, name);
    const QString deepFolder = m_window->selectedTab()->locationHistory().currentLocation()->folder()->path();

    // A search result in a second tab, the one left in front.
    ASSERT_NE(m_window->addServerTab(), nullptr);
    m_window->tabBar()->setCurrentIndex(1);
    openFolders({QStringLiteral("Projects")});
    m_window->selectedTab()->onQuickSearch(QStringLiteral("budget"));
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            const auto location = m_window->selectedTab()->locationHistory().currentLocation();
            return location && location->search();
        },
        30s));

    // A saved view in a third.
    ASSERT_NE(m_window->addServerTab(), nullptr);
    m_window->tabBar()->setCurrentIndex(2);
    SearchShell& views = m_window->configMenus().searchShell();
    const auto saved = views.savedSearches();
    ASSERT_FALSE(saved.empty()) << "the sample has no saved view";
    views.onSearch(saved.front());
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            const auto location = m_window->selectedTab()->locationHistory().currentLocation();
            return location && location->search() && location->search()->getID() == saved.front()->getID();
        },
        30s));
    m_window->tabBar()->setCurrentIndex(1);

    // The toolbar customised, then set back to its default.
    const QStringList defaultBar = m_window->toolbar().itemIdentifiers();
    customizeToolbar(QStringLiteral("rename"));
    ASSERT_TRUE(m_window->toolbar().itemIdentifiers().contains(QStringLiteral("rename")));
    customizeToolbar({});
    ASSERT_EQ(m_window->toolbar().itemIdentifiers(), defaultBar);

    // The sidebar made wider.
    QSplitter* sidebar = m_window->selectedTab()->splitView();
    ASSERT_NE(sidebar, nullptr);
    const int sidebarBefore = sidebar->sizes().value(0);
    dragHandle(sidebar, 40);
    const QList<int> sidebarSizes = sidebar->sizes();
    ASSERT_NE(sidebarSizes.value(0), sidebarBefore) << "the divider did not move";

    const QStringList tabsBefore = tabsShown();
    ASSERT_EQ(tabsBefore.size(), 3);
    restart();
    ASSERT_FALSE(HasFatalFailure());

    QStringList findings;
    const auto expect = [&findings](bool kept, const QString& what) {
        if (!kept)
            findings << what;
    };
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return m_window->tabs().size() == 3; }, 30s))
        << tabsShown().join('\n').toStdString();
    expect(m_window->tabBar()->currentIndex() == 1,
           QStringLiteral("the active tab: %1 in front, not the second").arg(m_window->tabBar()->currentIndex()));
    const QStringList tabsAfter = tabsShown();
    for (int i = 0; i < 3; ++i)
        expect(tabsAfter.value(i) == tabsBefore.value(i),
               QStringLiteral("tab %1: \"%2\", was \"%3\"").arg(i + 1).arg(tabsAfter.value(i), tabsBefore.value(i)));
    expect(m_window->toolbar().itemIdentifiers() == defaultBar,
           QStringLiteral("the toolbar set back to its default came back as ") +
               m_window->toolbar().itemIdentifiers().join(QLatin1Char(',')));
    expect(m_window->selectedTab()->splitView()->sizes().value(0) == sidebarSizes.value(0),
           QStringLiteral("the sidebar: %1 wide, was %2")
               .arg(m_window->selectedTab()->splitView()->sizes().value(0))
               .arg(sidebarSizes.value(0)));

    // The deep folder's list: its sort and its widened column.
    m_window->tabBar()->setCurrentIndex(0);
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            return pane()->dataSource() && pane()->dataSource()->rootDavObject() &&
                   pane()->dataSource()->rootDavObject()->path() == deepFolder && columnTitled("Modified") >= 0;
        },
        30s));
    header = pane()->contentPane()->header();
    expect(header->sortIndicatorSection() == columnTitled(QStringLiteral("Modified")) &&
               header->sortIndicatorOrder() == Qt::DescendingOrder,
           QStringLiteral("the sort: column \"%1\" %2")
               .arg(pane()->rows().headerData(header->sortIndicatorSection(), Qt::Horizontal).toString(),
                    header->sortIndicatorOrder() == Qt::DescendingOrder ? "descending" : "ascending"));
    expect(std::abs(share(header, columnTitled(QStringLiteral("Name"))) - widened) < 0.02,
           QStringLiteral("the Name column: %1 of the list's width, was %2")
               .arg(share(header, columnTitled(QStringLiteral("Name"))))
               .arg(widened));
    EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
}

// A folder sorted by a tag column of its own, either way, stays sorted by it after F5 and after a restart.
TEST_F(ArrangedStateSweep, ASortByATagColumnComesBackAfterARefreshAndARestart)
{
    window();
    m_window->resize(1200, 760);
    login();
    const QString reviews = QStringLiteral("/Home/alice/Reviews/");
    const auto showReviews = [&] {
        auto folder = m_window->selectedServer()->davObjectFromUrl(reviews);
        ASSERT_TRUE(folder && folder->asCollection());
        m_window->selectedTab()->showFolder(folder->asCollection(), nullptr, 0);
    };
    const auto listed = [&] {
        return pane()->dataSource() && pane()->dataSource()->rootDavObject() &&
               pane()->dataSource()->rootDavObject()->path() == reviews &&
               columnTitled(QStringLiteral("Priority")) >= 0 && pane()->rows().rowCount({}) > 0;
    };
    const auto sortedBy = [&](Qt::SortOrder order) {
        QHeaderView* header = pane()->contentPane()->header();
        return header->sortIndicatorSection() == columnTitled(QStringLiteral("Priority")) &&
               header->sortIndicatorOrder() == order;
    };
    const auto sortShown = [&] {
        QHeaderView* header = pane()->contentPane()->header();
        return QStringLiteral("\"%1\" %2")
            .arg(pane()->rows().headerData(header->sortIndicatorSection(), Qt::Horizontal).toString(),
                 header->sortIndicatorOrder() == Qt::DescendingOrder ? "descending" : "ascending")
            .toStdString();
    };
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        SCOPED_TRACE(order == Qt::DescendingOrder ? "descending" : "ascending");
        showReviews();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(VelLox::Test::waitUntil(listed, 30s));
        pane()->contentPane()->header()->setSortIndicator(columnTitled(QStringLiteral("Priority")), order);
        ASSERT_TRUE(sortedBy(order));

        m_window->dispatch(QStringLiteral("onRefresh"));
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
        ASSERT_TRUE(VelLox::Test::waitUntil(listed, 30s));
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return sortedBy(order); })) << "after F5: " << sortShown();

        restart();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(VelLox::Test::waitUntil(listed, 30s)) << "the tab did not come back on the folder";
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return sortedBy(order); })) << "after a restart: " << sortShown();
    }
}

// A view saved from the panel after its search ran is that view in its tab, and after a restart too: its
// name in the caption, Delete enabled, and Delete removes it from the views.
TEST_F(ArrangedStateSweep, AViewSavedAfterItsRunComesBackAsThatViewAfterARestart)
{
    window();
    m_window->resize(1200, 760);
    login();
    const auto panelShown = [&]() -> AdvancedSearchController* {
        const auto source =
            std::dynamic_pointer_cast<SearchDataSource>(m_window->selectedTab()->dataSource());
        return source ? source->searchControls() : nullptr;
    };
    m_window->dispatch(QStringLiteral("onNewQuery"));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return panelShown() != nullptr; }, 30s));
    AdvancedSearchController* panel = panelShown();
    // The first row asks for a text tag, from its tag menu as the user chooses it.
    auto* tags = panel->view()->findChild<QMenu*>(QStringLiteral("tagMenu"));
    ASSERT_NE(tags, nullptr);
    QAction* nameTag = nullptr;
    for (QAction* item : tags->actions())
        if (item->text() == QStringLiteral("Subject"))
            nameTag = item;
    QStringList offered;
    for (QAction* item : tags->actions())
        offered << item->text();
    ASSERT_NE(nameTag, nullptr) << offered.join(", ").toStdString();
    nameTag->trigger();
    QLineEdit* value = nullptr;
    for (QLineEdit* field : panel->view()->findChildren<QLineEdit*>())
        if (!value && field->isVisible())
            value = field;
    ASSERT_NE(value, nullptr);
    QTest::keyClicks(value, QStringLiteral("budget"));
    ASSERT_TRUE(panel->runButton()->isEnabled());
    QTest::mouseClick(panel->runButton(), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            const auto location = m_window->selectedTab()->locationHistory().currentLocation();
            return location && location->search();
        },
        30s));

    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    GetSearchNameDialogController* dialog = panel->nameDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Budget run"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !panel->nameDialog(); }, 30s));
    const QString caption = m_window->selectedTab()->title();
    ASSERT_TRUE(caption.startsWith(QStringLiteral("View: Budget run"))) << caption.toStdString();

    restart();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return panelShown() != nullptr; }, 30s))
        << m_window->selectedTab()->title().toStdString();
    panel = panelShown();
    EXPECT_EQ(m_window->selectedTab()->title().toStdString(), caption.toStdString());
    EXPECT_EQ(panel->queryName().toStdString(), "Budget run");
    ASSERT_TRUE(panel->deleteButton()->isEnabled());

    const auto list = m_window->selectedServer()->client()->getSavedSearchList();
    ASSERT_TRUE(list);
    const auto stored = [&list] {
        return std::count_if(list->begin(), list->end(),
                             [](const auto& view) { return view->getName() == "Budget run"; });
    };
    ASSERT_EQ(stored(), 1);
    QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return stored() == 0; }, 30s)) << "Delete left the view stored";
}

} // namespace
} // namespace VelLox::App
