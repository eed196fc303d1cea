/*
 * Tests a browser-like history of visited folders and searches: a current location with a back
 * stack and a forward stack, each limited to twenty entries. The fixture caches folders F1 to F25
 * and names locations by number, so whole stacks can be compared as lists of integers. Both stacks
 * run oldest first, which puts the next step at the end of the list. Pushing moves the current
 * location to the back stack and leaves the forward stack alone, while the jumps move the entries
 * in between.
 */
#include "guilib/history/LocationHistory.h"

#include "davclient/client/DavCollection.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/WebDavNames.h"
#include "guilib/model/GuiDavFolder.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using DavClient::SavedSearch;

class LocationHistoryTest : public ::testing::Test
{
protected:
    LocationHistoryTest()
    {
        VelLox::Test::CachedTreeBuilder builder;
        for (int i = 1; i <= 25; ++i)
            builder.add({.path = "/Contents/F" + std::to_string(i) + "/"});
        client = builder.build();
    }

    // A new wrapper each time: locations compare the server object, not the wrapper.
    GuiDavFolderPtr folder(int number) const
    {
        return GuiDavFolder::createWithFolder(
            client->findKnownCollection("/Contents/F" + std::to_string(number) + "/"));
    }
    LocationPtr at(int number) const { return Location::locationWithFolder(folder(number)); }

    // Builds a new search object on each call, so two searches with the same text are equal only
    // by content.
    static std::shared_ptr<SavedSearch> quickSearch(const std::string& text)
    {
        auto search = SavedSearch::create();
        search->addCriteria(WebDAV::PropertyNames::QuickSearch,
                            DavClient::StringSearchCriteriaData::create(
                                DavClient::SearchConditionFactory::create("contains"), text));
        return search;
    }
    static std::shared_ptr<SavedSearch> namedSearch(const std::string& name)
    {
        auto search = SavedSearch::create();
        search->setName(name);
        return search;
    }

    // The folder numbers of a stack, oldest first.
    std::vector<int> numbers(const QList<LocationPtr>& stack) const
    {
        std::vector<int> result;
        // Folder F12 has the base name F12; mid(1) cuts the F and leaves 12.
        for (const LocationPtr& location : stack)
            result.push_back(location->folder()->baseName().mid(1).toInt());
        return result;
    }
    static std::vector<int> range(int first, int last)
    {
        std::vector<int> result;
        for (int i = first; i <= last; ++i)
            result.push_back(i);
        return result;
    }

    std::shared_ptr<DavClient::WebDavClient> client;
    LocationHistory history;
};

TEST_F(LocationHistoryTest, SamePlaceAndDisplayName)
{
    struct Case
    {
        const char* name;
        LocationPtr first, second;
        bool same;
    };
    const auto quick = quickSearch("memo");
    const std::vector<Case> cases = {
        {"same folder, other wrapper", at(1), at(1), true},
        {"other folder", at(1), at(2), false},
        {"search and none", at(1), Location::locationWithFolder(folder(1), quick), false},
        {"equal searches", Location::locationWithFolder(folder(1), quickSearch("memo")),
         Location::locationWithFolder(folder(1), quickSearch("memo")), true},
        {"other search text", Location::locationWithFolder(folder(1), quickSearch("memo")),
         Location::locationWithFolder(folder(1), quickSearch("note")), false},
    };
    // Asked in both directions, since sameness has to be symmetric, also when only one side
    // carries a search.
    for (const Case& c : cases) {
        EXPECT_EQ(c.first->isSameAs(*c.second), c.same) << c.name;
        EXPECT_EQ(c.second->isSameAs(*c.first), c.same) << c.name;
    }

    EXPECT_EQ(at(3)->displayName(), "F3");
    // A named search shows its name, a quick search its text in quotes, and a search with neither
    // falls back to the folder.
    EXPECT_EQ(Location::locationWithFolder(folder(3), namedSearch("Invoices"))->displayName(),
              "Search: Invoices");
    EXPECT_EQ(Location::locationWithFolder(folder(3), quick)->displayName(), "Search \"memo\"");
    EXPECT_EQ(Location::locationWithFolder(folder(3), SavedSearch::create())->displayName(), "Search in F3");
    EXPECT_EQ(Location::locationWithFolder(folder(3), quick)->search(), quick);
}

TEST_F(LocationHistoryTest, BackStackKeepsTheTwentyNewest)
{
    for (int i = 1; i <= 25; ++i)
        history.pushLocation(at(i));
    EXPECT_EQ(numbers({history.currentLocation()}), std::vector<int>{25});
    // 25 is current, which leaves 1 to 24 for the back stack; the limit of twenty drops 1 to 4.
    EXPECT_EQ(numbers(history.previousLocations()), range(5, 24));
}

TEST_F(LocationHistoryTest, PushingTheCurrentPlaceChangesNothingButASearchThereIsANewPlace)
{
    const LocationPtr first = at(1);
    history.pushLocation(first);
    history.pushLocation(at(1));
    // The first entry itself stays current; the equal one from the second push is dropped.
    EXPECT_EQ(history.currentLocation(), first);
    EXPECT_FALSE(history.canGoBack());

    history.pushLocation(Location::locationWithFolder(folder(1), quickSearch("memo")));
    EXPECT_EQ(history.previousLocations(), QList<LocationPtr>{first});
}

TEST_F(LocationHistoryTest, BackAndForward)
{
    EXPECT_EQ(history.goBack(), nullptr);
    EXPECT_EQ(history.goForward(), nullptr);
    for (int i = 1; i <= 5; ++i)
        history.pushLocation(at(i));
    history.goBack();
    history.goBack();
    history.goBack();
    EXPECT_EQ(numbers({history.currentLocation()}), std::vector<int>{2});
    // After three steps back from 5 the forward stack is 5, 4, 3; going forward takes 3 off its
    // end and puts 2 on the back stack.
    ASSERT_NE(history.goForward(), nullptr);
    EXPECT_EQ(numbers({history.currentLocation()}), std::vector<int>{3});
    EXPECT_EQ(numbers(history.forwardLocations()), (std::vector<int>{5, 4}));
    EXPECT_EQ(numbers(history.previousLocations()), (std::vector<int>{1, 2}));

    // A new navigation: the caller drops the forward stack itself.
    history.pushLocation(at(9));
    EXPECT_TRUE(history.canGoForward());
    history.clearForwardLocations();
    EXPECT_FALSE(history.canGoForward());
}

TEST_F(LocationHistoryTest, JumpBackMovesEveryNewerEntryForwardWithinTheLimit)
{
    for (int i = 1; i <= 22; ++i)
        history.pushLocation(at(i));
    // Current is 22 and the back stack runs from 2 to 21, folder 1 having been dropped by the
    // limit. The jump puts 22 on the forward stack first and then 21 down to 3, which is exactly
    // twenty.
    const LocationPtr oldest = history.previousLocations().first(); // folder 2
    history.backTo(oldest);
    EXPECT_EQ(history.currentLocation(), oldest);
    EXPECT_FALSE(history.canGoBack());
    // 3 to 22 went forward, the newest at the bottom of the stack, 20 in all.
    EXPECT_EQ(numbers(history.forwardLocations()).size(), 20u);
    EXPECT_EQ(numbers(history.forwardLocations()).front(), 22);
    EXPECT_EQ(numbers(history.forwardLocations()).back(), 3);

    // The forward stack starts at 22, so index 10 is 22 - 10 = 12. The jump sends 2 and then 3 to
    // 11 to the back stack.
    const LocationPtr target = history.forwardLocations()[10]; // folder 12
    history.forwardTo(target);
    EXPECT_EQ(history.currentLocation(), target);
    EXPECT_EQ(numbers(history.previousLocations()), range(2, 11));
}

TEST_F(LocationHistoryTest, FullForwardStackDropsItsOldestEntry)
{
    for (int i = 1; i <= 21; ++i)
        history.pushLocation(at(i));
    history.goBack(); // forward: 21
    // A push does not clear the forward stack, so 21 stays at its bottom.
    history.pushLocation(at(22));
    // The jump adds 22 and then 20 down to 2, which makes 21 entries with the old one; the limit
    // drops folder 21, the bottom entry.
    history.backTo(history.previousLocations().first());
    EXPECT_EQ(numbers({history.currentLocation()}), std::vector<int>{1});
    std::vector<int> expected = {22};
    for (int i = 20; i >= 2; --i)
        expected.push_back(i);
    EXPECT_EQ(numbers(history.forwardLocations()), expected);
}

TEST_F(LocationHistoryTest, JumpToALocationOutsideTheStackDoesNothing)
{
    for (int i = 1; i <= 4; ++i)
        history.pushLocation(at(i));
    const LocationPtr current = history.currentLocation();
    history.backTo(at(1)); // the same place, but not an entry of the stack
    // The current location is not in the back stack either, and the forward stack is empty, so
    // neither call finds its target.
    history.backTo(current);
    history.forwardTo(at(2));
    EXPECT_EQ(history.currentLocation(), current);
    EXPECT_EQ(numbers(history.previousLocations()), range(1, 3));
    EXPECT_FALSE(history.canGoForward());
}

} // namespace
} // namespace VelLox::Gui
