/*
 * Exercises the whole criteria list: rows, their tag menus, loading a saved search and building
 * one back. stored() makes a saved search, setSearchCriteria() turns it into rows, and
 * createSearch() or hasChanged() reads the rows again. Choosing a tag in a row's menu swaps the
 * row's editor for one that suits the tag. Listeners are told of changes through the fixture's
 * notification center, and the tests check how many notices arrive and what a listener sees in the
 * middle of a load.
 */
#include "SearchTestConnection.h"

#include "app/search/AdvancedSearchDefinitionController.h"
#include "app/search/IntegerCriteriaView.h"
#include "app/search/PicklistCriteriaView.h"
#include "app/search/SearchChangeNotification.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/WebDavNames.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using DavClient::SearchConditionFactory;

class CriteriaListTest : public ::testing::Test
{
protected:
    CriteriaListTest()
    {
        list.view()->resize(800, 300);
        list.setDavClient(fixture.connection.get());
    }

    // Keeps the given order, so entry i becomes row i when all the tags are known. Tests pass data
    // of a kind that does not fit the tag on purpose.
    std::shared_ptr<DavClient::SavedSearch> stored(
        const std::vector<std::pair<std::string, std::shared_ptr<DavClient::SearchCriteriaData>>>& criteria)
    {
        auto search = DavClient::SavedSearch::create();
        search->setName("Stored");
        for (const auto& [tag, data] : criteria)
            search->addCriteria(tag, data);
        return search;
    }
    // Looks the row up anew on each call, because removing rows or loading a search can replace
    // the row behind an index.
    SearchCriteriaView& row(size_t index) { return *list.criteriaItems().at(index); }
    // Searches only the top level of the menu and returns null if no title matches exactly. Items
    // in sub-menus are reached through the returned item's menu().
    QAction* rootItem(SearchCriteriaView& r, const QString& title)
    {
        for (QAction* item : r.tagMenu()->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    // Must stay above list, whose initializer takes its services from the fixture.
    SearchTest::Fixture fixture;
    AdvancedSearchDefinitionController list{fixture.test.services()};
};

TEST_F(CriteriaListTest, AFreshListHasOneRowWithTheFirstTagAndRemovingItLeavesAFreshOne)
{
    ASSERT_EQ(list.criteriaCount(), 1);
    EXPECT_EQ(row(0).tagName(), "VELLOX:/Title");
    EXPECT_TRUE(dynamic_cast<StringCriteriaView*>(row(0).criteriaDataView()));
    // The tooltip's backslash-n is a line break.
    EXPECT_EQ(row(0).tagPopup()->toolTip(), "First line\nSecond line");
    EXPECT_FALSE(list.isValid());

    SearchTest::NoticeCounter counter(fixture.test.notificationCenter());
    // Removing the last row does not leave the list empty: a fresh one takes its place, so the
    // count is still 1.
    list.removeRow(&row(0));
    EXPECT_EQ(list.criteriaCount(), 1);
    // The fresh row's tag, the list's new row and the removal.
    EXPECT_EQ(counter.changed, 3);
    EXPECT_EQ(counter.senders.back(), list.view());
    list.addNewRow();
    EXPECT_EQ(list.criteriaCount(), 2);
    EXPECT_EQ(row(1).view()->parentWidget(), list.tagView());
}

TEST_F(CriteriaListTest, TheTagMenuListsQueryableTagsByGroupTenDeep)
{
    QMenu* menu = row(0).tagMenu();
    QStringList top;
    for (QAction* item : menu->actions())
        top << item->text();
    EXPECT_EQ(top, QStringList({"Title", "Pages", "Price", "Size", "Due", "Owner", "Template", "Status",
                                "Priority", "Body", "Versions", "Project", "Deep"}));
    // Deep (depth 1) ... Deep 10 have sub-menus; Deep 11, at depth 11, would be past the limit.
    QMenu* level = rootItem(row(0), "Deep")->menu();
    // Depth of the group whose sub-menu is in level. Each pass finds the next "Deep" group, counts
    // it and steps into its menu. The group at MaxMenuDepth has no menu, which ends the loop. If
    // the nesting stopped early the break would leave depth too small, and the check after the
    // loop would fail.
    int depth = 1;
    while (level) {
        QAction* group = nullptr;
        for (QAction* item : level->actions())
            if (item->text().startsWith(QLatin1String("Deep")))
                group = item;
        if (!group)
            break;
        ++depth;
        EXPECT_EQ(group->menu() != nullptr, depth < SearchCriteriaView::MaxMenuDepth) << depth;
        level = group->menu();
    }
    EXPECT_EQ(depth, SearchCriteriaView::MaxMenuDepth);
}

TEST_F(CriteriaListTest, ATagFromASubMenuIsInsertedOnceAtTheTop)
{
    SearchTest::NoticeCounter counter(fixture.test.notificationCenter());
    // Phase is not at the top level, so it is taken as the first item of the Project sub-menu.
    QAction* phase = rootItem(row(0), "Project")->menu()->actions().value(0);
    ASSERT_TRUE(phase);
    phase->trigger();
    EXPECT_EQ(row(0).tagName(), "VELLOX:/Phase");
    EXPECT_EQ(row(0).tagMenu()->actions().value(0)->text(), "Phase");
    // The selected item is the copy inserted at the top, not the sub-menu action that was
    // triggered.
    EXPECT_EQ(row(0).selectedItem(), row(0).tagMenu()->actions().value(0));
    EXPECT_EQ(counter.changed, 1);
    // Counted after the first insertion. Choosing Phase again, from the sub-menu or from its copy,
    // must not add a second copy.
    const int items = int(row(0).tagMenu()->actions().size());
    phase->trigger();
    row(0).tagMenu()->actions().value(0)->trigger();
    EXPECT_EQ(int(row(0).tagMenu()->actions().size()), items);
    // The tag the row already has: nothing posted, the editor kept.
    EXPECT_EQ(counter.changed, 1);

    // An integer tag needs another kind of editor, so the row replaces it and posts the second
    // notice.
    rootItem(row(0), "Pages")->trigger();
    EXPECT_TRUE(dynamic_cast<IntegerCriteriaView*>(row(0).criteriaDataView()));
    EXPECT_EQ(counter.changed, 2);
}

TEST_F(CriteriaListTest, AViewWithADeletedTagShowsOneAlertAndLoadsTheRest)
{
    // The answer is set up beforehand because the alert is raised and answered before
    // setSearchCriteria() returns.
    fixture.test.alerts().answer({});
    std::vector<int> countsSeen;
    QObject observer;
    // Records the row count as a listener would read it during each notice, which is the only way
    // to see the state in the middle of a load.
    SearchChangeNotification::observe(
        &fixture.test.notificationCenter(), &observer,
        [&](const Platform::Notification&) { countsSeen.push_back(list.criteriaCount()); });
    list.setSearchCriteria(
        stored({{"VELLOX:/Title", DavClient::StringSearchCriteriaData::create(nullptr, "a")},
                {"VELLOX:/Gone", DavClient::StringSearchCriteriaData::create(nullptr, "b")},
                {"VELLOX:/Pages", DavClient::IntegerSearchCriteriaData::create(nullptr, "3")}}));
    ASSERT_EQ(fixture.test.alerts().requests().size(), 1u);
    EXPECT_TRUE(fixture.test.alerts().requests()[0].title.contains(QLatin1String("Tag: VELLOX:/Gone")));
    EXPECT_EQ(list.criteriaCount(), 2);
    // Listeners never see zero rows in the middle of a load; the last notice reports the final count.
    ASSERT_FALSE(countsSeen.empty());
    // criteriaCount() gives -1 during the load, so a listener can tell unfinished from empty. The
    // end count is 2 because Title and Pages remain of the three stored criteria.
    EXPECT_EQ(countsSeen.front(), -1);
    EXPECT_EQ(countsSeen.back(), 2);

    fixture.test.alerts().answer({});
    // When the only stored tag is unknown the list ends with no rows. Unlike removeRow(), loading
    // does not put a fresh row in.
    list.setSearchCriteria(
        stored({{"VELLOX:/Gone", DavClient::StringSearchCriteriaData::create(nullptr, "b")}}));
    EXPECT_EQ(list.criteriaCount(), 0);
    EXPECT_FALSE(list.isValid());
}

TEST_F(CriteriaListTest, AQuickSearchRowHidesTheTagPopUp)
{
    list.setSearchCriteria(
        stored({{WebDAV::PropertyNames::QuickSearch, DavClient::QuickSearchCriteriaData::create("budget")}}));
    ASSERT_EQ(list.criteriaCount(), 1);
    EXPECT_TRUE(row(0).isQuickSearchRow());
    // isHidden() reads the popup's own state, so it works although the test never shows the list.
    EXPECT_TRUE(row(0).tagPopup()->isHidden());
    EXPECT_TRUE(list.isValid());
    const auto search = list.createSearch();
    EXPECT_TRUE(search->containsQuickSearch());
    EXPECT_EQ(search->getQuickSearchText(), "budget");
}

TEST_F(CriteriaListTest, TheVersionDepthRowSetsTheDepthAndIsNoCriterion)
{
    list.setSearchCriteria(
        stored({{"VELLOX:/Title", DavClient::StringSearchCriteriaData::create(nullptr, "x")},
                {WebDAV::PropertyNames::VersionDepth,
                 DavClient::PicklistSearchCriteriaData::create(nullptr, "One back")}}));
    // The row's title "One back" becomes depth 1 on the search itself. Two rows therefore give one
    // criterion.
    auto search = list.createSearch();
    EXPECT_EQ(search->getDepth(), 1);
    ASSERT_EQ(search->getCriteria().size(), 1u);
    EXPECT_EQ(search->getCriteria()[0]->getTagName(), "VELLOX:/Title");

    // Without the version row the depth goes back to 0.
    list.removeRow(&row(1));
    EXPECT_EQ(list.createSearch()->getDepth(), 0);
}

TEST_F(CriteriaListTest, HasChangedComparesWhatIsStoredButNotTheScope)
{
    auto view = stored({{"VELLOX:/Title", DavClient::StringSearchCriteriaData::create(
                                              SearchConditionFactory::create("contains"), "report")}});
    view->setResultLimit(250);
    // Copied from the list's own search, so that columns do not count as a difference in the
    // checks below.
    view->setColumns(list.createSearch()->getColumns());
    list.setSearchCriteria(view);
    EXPECT_TRUE(list.isSavedSearch());
    EXPECT_FALSE(list.hasChanged());
    // Flipping the scope must not mark the search as changed, while a different operator must.
    list.setIsGlobal(!list.isGlobal());
    EXPECT_FALSE(list.hasChanged());
    list.setSearchOperator(1);
    EXPECT_TRUE(list.hasChanged());
    // The operator is set back before the text is edited, so the last check is about "report"
    // having become "reports".
    list.setSearchOperator(0);
    auto* editor = dynamic_cast<StringCriteriaView*>(row(0).criteriaDataView());
    ASSERT_TRUE(editor);
    editor->valueEdit()->setText(QStringLiteral("reports"));
    EXPECT_TRUE(list.hasChanged());
}

TEST_F(CriteriaListTest, NamesAreTrimmedOfBlanksAndCarriedDataTakesTheTagsKind)
{
    // Blanks and tabs go from the ends only; the two spaces inside the name stay.
    list.setQueryName(QStringLiteral(" \t My  view \t"));
    EXPECT_EQ(list.createSearch()->getName(), "My  view");

    // Text data for an integer tag becomes integer data with the condition and value carried over.
    list.setSearchCriteria(
        stored({{"VELLOX:/Pages", DavClient::StringSearchCriteriaData::create(
                                      SearchConditionFactory::create("int-less-equal"), "12")}}));
    // The tag decides the editor, not the kind of data stored, so the cast must succeed even
    // though text data was loaded.
    auto* integer = dynamic_cast<IntegerCriteriaView*>(row(0).criteriaDataView());
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->valueEdit()->text(), "12");
    EXPECT_EQ(integer->compareControl().view()->currentText(), "Less than or equal");
}

} // namespace
} // namespace VelLox::App
