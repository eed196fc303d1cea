/*
 * Checks the saved-views popover from the sort order up to hovering over a row. The comparison
 * function and the list model are tested by themselves first; the popover tests then put views
 * into a fake host, show the list beside an anchor widget and read rows, geometry and item state
 * back. The host has no server and notes each view it is told to open, so a click can be judged by
 * what reached the host. Renaming is tested on a single item view with a counting delegate.
 */
#include "app/search/AdvancedSearchController.h"
#include "app/search/SavedSearchListViewController.h"
#include "davclient/search/SavedSearch.h"
#include "qtsupport/QtTestHelpers.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// Makes a view with just a name and a scope. It has no criteria, which is enough here because
// these tests look at rows and names and run no search.
SavedSearchPtr view(const std::string& name, bool global)
{
    auto search = DavClient::SavedSearch::create();
    search->setName(name);
    search->setIsGlobal(global);
    return search;
}

// The popover reads searches anew when it is shown, so a test changes the vector between two
// showNearView calls and expects the new rows.
struct FakeHost : SavedSearchListHost
{
    Gui::GuiDavClient* selectedServer() const override { return nullptr; }
    std::vector<SavedSearchPtr> savedSearches() const override { return searches; }
    void onSearch(const SavedSearchPtr& search) override { opened.push_back(search); }
    std::vector<SavedSearchPtr> searches;
    std::vector<SavedSearchPtr> opened;
};

// Headers and the empty text are rows too and come out with the views, so comparing the result
// checks order and count together.
QStringList rows(const SavedSearchListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.data(model.index(row), Qt::DisplayRole).toString();
    return result;
}

TEST(SavedViewsOrderTest, NamesSortIgnoringCaseWithPrefixesFirst)
{
    // A case-sensitive sort would give Alpha, Beta 2, alphabet, beta, gamma, because capitals come
    // before small letters; the mix of cases here tells the two orders apart.
    std::vector<SavedSearchPtr> views{view("gamma", false), view("beta", false), view("Alpha", false),
                                      view("alphabet", false), view("Beta 2", false)};
    std::stable_sort(views.begin(), views.end(), compareSavedSearch);
    QStringList names;
    for (const auto& v : views)
        names << QString::fromStdString(v->getName());
    EXPECT_EQ(names, QStringList({"Alpha", "alphabet", "beta", "Beta 2", "gamma"}));
}

TEST(SavedViewsModelTest, RowsAreHeadersAndViewsOrTheEmptyText)
{
    SavedSearchListModel model;
    // Attached before the first change, the tester listens to the model's signals and checks its
    // consistency through each setSearches below. In Fatal mode a broken rule ends the test
    // program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows(model), QStringList({"No views have been saved"}));
    EXPECT_EQ(model.kind(0), SavedSearchListModel::Empty);

    // Local views are the first argument, shared ones the second. "My Views" stays as a header
    // even with nothing under it, while "Shared Views" appears just when there are shared views,
    // as the next call shows.
    model.setSearches({}, {view("Shared", true)});
    EXPECT_EQ(rows(model), QStringList({"My Views", "Shared Views", "Shared"}));
    EXPECT_TRUE(model.isGroupRow(0));
    EXPECT_TRUE(model.isGroupRow(1));
    EXPECT_FALSE(model.flags(model.index(1)) & Qt::ItemIsSelectable);

    model.setSearches({view("Mine", false), view("Other", false)}, {});
    EXPECT_EQ(rows(model), QStringList({"My Views", "Mine", "Other"}));
    model.setSearches({view("Mine", false)}, {view("A", true), view("B", true)});
    EXPECT_EQ(rows(model), QStringList({"My Views", "Mine", "Shared Views", "A", "B"}));
    // The shared header takes row 2, so A is row 3 and B is row 4. A header has no search behind
    // it, hence the null at row 2.
    EXPECT_TRUE(model.isGlobalRow(3));
    EXPECT_EQ(model.searchAt(4)->getName(), "B");
    EXPECT_FALSE(model.searchAt(2));
}

TEST(SavedViewsListTest, ThePopoverIsBoundedAndOpensOnlyViews)
{
    FakeHost host;
    // The list calls back into the host through this pointer, so the host is declared first and
    // outlives the list.
    SavedSearchListViewController list({}, &host);
    QWidget anchor;
    anchor.resize(60, 40);
    anchor.show();
    list.showNearView(&anchor);
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.heightOfRow(0), SavedSearchListViewController::EmptyRowHeight);
    // The empty text fits.
    EXPECT_GE(list.tableView()->width(), list.rowView(0)->sizeHint().width());
    VelLox::Test::grabToPng(list.view(), "ViewsPopoverEmpty");
    list.hide();

    // Given out of alphabetical order to show that the popover sorts what the host returns. With
    // two headers on top, "Contracts" lands in row 2.
    host.searches = {view("Quarterly figures", true), view("Contracts", true)};
    list.showNearView(&anchor);
    EXPECT_EQ(rows(*list.model()),
              QStringList({"My Views", "Shared Views", "Contracts", "Quarterly figures"}));
    // Without an administrator connection shared views offer no rename or delete.
    auto* item = qobject_cast<SavedSearchListItemView*>(list.rowView(2));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->canEdit());
    // The list fills the popover: no bare strip beside it.
    EXPECT_EQ(list.tableView()->geometry(), list.view()->layout()->contentsRect());
    VelLox::Test::grabToPng(list.view(), "ViewsPopoverSharedOnly");
    // A header opens nothing and leaves the list open.
    list.onRowClicked(1);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(list.isVisible());
    list.hide();

    // Together with the two shared views this makes 33 views and 2 headers, enough to reach the
    // height limit, while the long name tests the width limit. "My own view" sorts before "View
    // 0", so it is row 1.
    host.searches.push_back(view("My own view with a rather long name that goes on and on", false));
    for (int i = 0; i < 30; ++i)
        host.searches.push_back(view("View " + std::to_string(i), false));
    list.showNearView(&anchor);
    // A list this long needs a scroll bar, whose width may be added to the limit for the rows.
    EXPECT_LE(list.tableView()->width(), SavedSearchListViewController::MaxWidth +
                                             list.tableView()->verticalScrollBar()->sizeHint().width());
    EXPECT_LE(list.tableView()->height(), SavedSearchListViewController::MaxHeight);
    auto* own = qobject_cast<SavedSearchListItemView*>(list.rowView(1));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->canEdit());
    // isHidden looks at the button's own hidden flag, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(own->deleteButton()->isHidden());
    own->setHighlighted(true);
    EXPECT_FALSE(own->deleteButton()->isHidden());
    EXPECT_EQ(list.tableView()->geometry(), list.view()->layout()->contentsRect());
    VelLox::Test::grabToPng(list.view(), "ViewsPopoverHover");
    list.onRowClicked(1);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0]->getName(), "My own view with a rather long name that goes on and on");
    EXPECT_FALSE(list.isVisible());
}

// A line of the highlight colour parts "Shared Views" from the local views above it; the first header has
// none.
TEST(SavedViewsListTest, ALineRunsAboveSharedViewsOnly)
{
    FakeHost host;
    host.searches = {view("Mine", false), view("Shared", true)};
    SavedSearchListViewController list({}, &host);
    QWidget anchor;
    anchor.resize(60, 40);
    anchor.show();
    list.showNearView(&anchor);
    ASSERT_EQ(rows(*list.model()), QStringList({"My Views", "Mine", "Shared Views", "Shared"}));
    QListView* table = list.tableView();
    // The viewport is grabbed rather than the whole table, so that visualRect, which is in
    // viewport coordinates, fits the picture.
    const QImage image = table->viewport()->grab().toImage();
    const QColor line = table->palette().color(QPalette::Highlight);
    // Samples one pixel on the row's top edge, two pixels in from the left. The grab is in device
    // pixels and the rectangle is not, so both are scaled: at a ratio of 2, a row with left 0 and
    // top 60 is read at (4, 120).
    const auto topOf = [&](int row) {
        const QRect rect = table->visualRect(list.model()->index(row));
        const qreal scale = image.devicePixelRatio();
        return image.pixelColor(int((rect.left() + 2) * scale), int(rect.top() * scale));
    };
    EXPECT_EQ(topOf(2), line);
    EXPECT_NE(topOf(0), line);
    EXPECT_NE(topOf(1), line);
    list.hide();
}

TEST(SavedViewsListTest, ABlankRenameWritesNothing)
{
    struct Delegate : SavedSearchListItemDelegate
    {
        void deleteSavedSearchItem(SavedSearchListItemView*) override { ++deletes; }
        void renameSavedSearchItem(SavedSearchListItemView*) override { ++renames; }
        int deletes = 0;
        int renames = 0;
    } delegate;
    SavedSearchListItemView item;
    item.setDelegate(&delegate);
    const auto search = view("Before", false);
    item.setSavedSearch(search);
    item.setCanEdit(true);
    item.onRename();
    item.nameLabel()->setText(QStringLiteral("   "));
    item.controlTextDidEndEditing();
    // The condition is never true, so this just lets 20 ms pass; a delegate call that arrives late
    // would then still be counted below.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(search->getName(), "Before");
    EXPECT_EQ(item.nameLabel()->text(), "Before");
    EXPECT_EQ(delegate.renames, 0);

    item.onRename();
    // Spaces and the tab around the name are cut off, which leaves "After".
    item.nameLabel()->setText(QStringLiteral("  After \t"));
    item.controlTextDidEndEditing();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return delegate.renames == 1; }));
    // The view already carries the new name when the delegate hears of the rename, so a refusal
    // has to be undone with restoreBeforeRename.
    EXPECT_EQ(search->getName(), "After");
    // Refused by the server: the old name again.
    item.restoreBeforeRename();
    EXPECT_EQ(search->getName(), "Before");
    EXPECT_EQ(item.nameLabel()->text(), "Before");
}

} // namespace
} // namespace VelLox::App
