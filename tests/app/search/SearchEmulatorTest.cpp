#include "GuiSession.h"

#include "app/search/AdvancedSearchController.h"
#include "app/search/SearchDataSource.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/search/SearchResults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using DavClient::SearchConditionFactory;

class SearchEmulatorTest : public Gui::Test::GuiSession
{
protected:
    std::shared_ptr<SearchDataSource> dataSource()
    {
        return SearchDataSource::create(services.services(), gui.get(), folder("/Contents/"), &delegate);
    }
    static std::shared_ptr<DavClient::SavedSearch> customerSearch()
    {
        auto search = DavClient::SavedSearch::create();
        search->addCriteria("VELLOX:/Customer", DavClient::StringSearchCriteriaData::create(
                                                    SearchConditionFactory::create("contains"), "acme"));
        search->setResultLimit(250);
        return search;
    }
    static std::vector<std::string> searchBodies()
    {
        std::vector<std::string> bodies;
        for (const auto& request : s_emulator->requests())
            if (request.method == "SEARCH")
                bodies.push_back(request.body);
        return bodies;
    }
    static bool finished(const SearchDataSource& source)
    {
        return source.searchResults()->hasStarted() && !source.searchResults()->isRunning();
    }
};

TEST_F(SearchEmulatorTest, MoreRunsAgainWithTwiceTheLimit)
{
    auto source = dataSource();
    source->setSearch(customerSearch());
    s_emulator->clearRequests();
    source->startSearch();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    EXPECT_TRUE(source->searchResults()->didSucceed());
    EXPECT_EQ(source->searchTreeViewItem()->childCount(), 2);
    for (int round = 0; round < 2; ++round) {
        source->searchControlsMore(source->searchControls());
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    }
    const auto bodies = searchBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NE(bodies[0].find("nresults>250<"), std::string::npos);
    EXPECT_NE(bodies[1].find("nresults>500<"), std::string::npos);
    EXPECT_NE(bodies[2].find("nresults>1000<"), std::string::npos);
    EXPECT_NE(bodies[0].find("Customer"), std::string::npos);
}

TEST_F(SearchEmulatorTest, AFailedSearchShowsTheServersOwnError)
{
    auto source = dataSource();
    source->setSearch(customerSearch());
    s_emulator->addFault({.method = "SEARCH", .status = 500, .message = "Search index offline"});
    services.alerts().answer({});
    source->startSearch();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& alert = services.alerts().requests()[0];
    EXPECT_EQ(alert.title, "Search Failed");
    EXPECT_FALSE(alert.message.contains(QLatin1String("timed out")));
    EXPECT_EQ(source->statusMessage().value_or(QString()), source->searchResults()->statusMessage());
    EXPECT_TRUE(alert.message.startsWith(source->searchResults()->statusMessage()));
}

TEST_F(SearchEmulatorTest, AQuickSearchStartsOnceWhenThePaneAsks)
{
    auto source = dataSource();
    source->setSearch(gui->client()->createQuickSearch("plan"));
    s_emulator->clearRequests();
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(searchBodies().empty());
    source->searchTreeViewItem()->requestClientUpdate();
    source->searchTreeViewItem()->requestClientUpdate();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    source->searchTreeViewItem()->requestClientUpdate();
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(searchBodies().size(), 1u);
    EXPECT_EQ(source->title(), "Search: Folder Contents for \"plan\"");
}

TEST_F(SearchEmulatorTest, SavedViewsAreStoredAndARefusedUpdateKeepsTheEdits)
{
    auto source = dataSource();
    AdvancedSearchController* panel = source->searchControls();
    auto* editor =
        dynamic_cast<StringCriteriaView*>(panel->defController().criteriaItems().at(0)->criteriaDataView());
    ASSERT_TRUE(editor);
    editor->valueEdit()->setText(QStringLiteral("plan"));
    panel->defController().setQueryName(QStringLiteral("Plans"));
    panel->defController().onSave(true);
    const auto list = gui->client()->getSavedSearchList();
    ASSERT_TRUE(list);
    const auto stored = panel->defController().currentSearch();
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::count(list->begin(), list->end(), stored), 1);

    editor->valueEdit()->setText(QStringLiteral("plans"));
    panel->updateButtons();
    EXPECT_TRUE(panel->updateViewButton()->isEnabled());
    const auto before = stored->getCriteria()[0]->getCriteriaData()->getValue();
    s_emulator->addFault({.status = 403, .message = "Forbidden by policy", .times = 1});
    services.alerts().answer({});
    panel->onUpdate();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "Only administrators can edit global views");
    // The stored view is as it was and the tab keeps its edits, still to be saved.
    EXPECT_EQ(stored->getCriteria()[0]->getCriteriaData()->getValue(), before);
    EXPECT_EQ(editor->valueEdit()->text(), "plans");
    EXPECT_TRUE(panel->updateViewButton()->isEnabled());
}

} // namespace
} // namespace VelLox::App
