/*
 * Exercises the quick search field of a signed-in window against an emulated server: when typing
 * starts a lookup, what the popover and menu offer, and which search a choice hands on. The
 * fixture logs in and gives a controller of its own a recording host, so cases read the outcome
 * from the host's lists. Lookups are asynchronous: pattern() holds the text while one is out and
 * is empty once it has answered, so cases wait for that before they read the popover. Emulator
 * faults delay answers where a case is about typing ahead, a server change or a late answer.
 */
#include "app/configmenus/QuickSearchController.h"

#include "app/configmenus/ConfigMenus.h"
#include "app/shell/MainWindowSuite.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davclient/tasks/PutTask.h"
#include "davclient/tasks/RemoveTask.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/HiliteButton.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>

namespace VelLox::App {
namespace {

using VelLox::Test::waitUntil;
namespace Names = WebDAV::PropertyNames;

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// Records what the field hands the main window.
class RecordingHost : public QuickSearchHost
{
public:
    // The host does not own the server: the fixture takes this plain pointer from the window's
    // selected server, so the window has to keep that server alive.
    Gui::GuiDavClient* server = nullptr;
    Gui::GuiDavFolderPtr folder;
    // Searches ready to run and searches still to be completed go to separate lists, so a test can
    // tell which of the two calls a choice reached.
    std::vector<std::shared_ptr<DavClient::SavedSearch>> searches;
    std::vector<std::shared_ptr<DavClient::SavedSearch>> newSearches;
    QStringList quickSearches;
    int cleared = 0;

    Gui::GuiDavClient* quickSearchServer() const override { return server; }
    Gui::GuiDavFolderPtr currentFolder() const override { return folder; }
    void onSearch(const std::shared_ptr<DavClient::SavedSearch>& search) override
    {
        searches.push_back(search);
    }
    void onNewSearch(const std::shared_ptr<DavClient::SavedSearch>& search) override
    {
        newSearches.push_back(search);
    }
    void onQuickSearch(const QString& text) override { quickSearches << text; }
    void onClearSearch() override { ++cleared; }
    void onNewQuery() override {}
    void focusResults() override { ++resultsFocused; }
    int resultsFocused = 0;
    bool adminFoldersHidden() const override { return hideDotNames; }
    // A test may switch this between two lookups, since the controller asks the host instead of
    // keeping the first answer.
    bool hideDotNames = true;
};

// The field of a signed-in window's connection, on its own host and in its own small window.
class QuickSearchTest : public Test::MainWindowSuite
{
protected:
    QuickSearchTest()
    {
        // The window and the login come first, because the server and current folder given to the
        // host are read from them. The controller is built after the host has both.
        window();
        login(QStringLiteral("alice"), QStringLiteral("alice"));
        Gui::GuiDavClient* server = m_window->selectedServer().get();
        // The name and content properties are searchable tags of a real server; the sample lacks them.
        auto client = server->client();
        // The list is taken, extended and set back on the client before unsetTags() is called, so
        // the server object lets go of its tags only when the new definitions are in place.
        auto definitions = client->getMetaTagDefList();
        const std::pair<const std::string&, const char*> searchable[] = {{Names::FileName, "Document Name"},
                                                                         {Names::FolderName, "Folder Name"},
                                                                         {Names::DisplayName, "Name"},
                                                                         {Names::ContentSearch, "Content"}};
        // A tag that is already defined is left as it is, so nothing is defined twice.
        for (const auto& [tag, display] : searchable)
            if (!definitions.find(tag))
                definitions.add(tag, display, Properties::StringPropertyType::create(), false, true, true,
                                true, false, "", "", "", 0, 0, 0);
        client->setMetaTagDefList(definitions);
        server->unsetTags();
        // Kept so that the test that forces other protocol numbers can put the login's own one
        // back.
        m_protocol = client->getServerProtocol();
        m_host.server = server;
        m_host.folder = m_window->configMenus().currentFolder();
        m_search.emplace(m_services, m_host);
        auto* layout = new QVBoxLayout(&m_holder);
        // The field sits in a window that is shown, so key clicks and visibility checks work on a
        // real widget.
        layout->addWidget(field());
        m_holder.show();
        m_search->setSelectedServer(server);
    }

    QLineEdit* field() { return m_search->searchField(); }
    Gui::GuiDavClient* server() { return m_host.server; }

    // Types `text` and waits for its lookup to answer.
    void lookUp(const QString& text)
    {
        // The count from before shows that this text really started a lookup. Without that check
        // the wait would end at once on an empty pattern, and entries() would read what an earlier
        // text left. The text needs three characters or more, and no other lookup may be out.
        const int before = m_search->lookupsStarted();
        field()->setText(text);
        m_search->onSearch(true);
        ASSERT_EQ(m_search->lookupsStarted(), before + 1);
        ASSERT_TRUE(waitUntil([&] { return m_search->pattern().isEmpty(); }));
    }

    // Holds the answers to the next lookups for `seconds`.
    static void holdLookups(int seconds)
    {
        VelLox::Test::Emulator::Fault stall;
        stall.action = "stall";
        // The fault goes by the method alone, so it can hold back another report as well as the
        // field's own. It stays set until it is used up or clearFaults() is called.
        stall.method = "RUNREPORT";
        stall.seconds = seconds;
        s_emulator->addFault(stall);
    }

    // The popover's entries as identifier → text.
    std::vector<std::pair<QString, QString>> entries()
    {
        // Before the first popover exists the result is empty. Visibility is not looked at here,
        // so a test that cares whether the list is open has to ask the popover itself.
        std::vector<std::pair<QString, QString>> found;
        if (!m_search->popover())
            return found;
        for (auto* button : m_search->popover()->findChildren<Gui::HiliteButton*>())
            found.emplace_back(button->property("identifier").toString(), button->storedTitle().trimmed());
        return found;
    }

    // Members are destroyed in reverse order, so the controller goes before the window that holds
    // its field and before the host it calls. It is optional because it can only be built after
    // the login in the constructor body.
    RecordingHost m_host;
    QWidget m_holder;
    std::optional<QuickSearchController> m_search;
    std::uint32_t m_protocol = 0;
};

TEST_F(QuickSearchTest, ProtocolAndHelperDecideWhetherTypingLooksUp)
{
    struct Case
    {
        std::uint32_t protocol;
        int helper;
        bool typed;
        bool lookup;
    };
    // Helper 1 looks up only for typing, 2 also for a repeated lookup, 0 never; protocol 3 lacks the
    // report.
    const Case cases[] = {{m_protocol, 1, true, true},  {m_protocol, 1, false, false},
                          {m_protocol, 2, false, true}, {m_protocol, 0, true, false},
                          {4, 1, true, true},           {3, 1, true, false},
                          {3, 2, false, false}};
    // With the login's protocol and helper 2, a repeated lookup raises the count by one; with
    // protocol 3 the same call leaves it unchanged, since the protocol is decisive whatever the
    // helper says.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << ", helper " << c.helper << ", typed " << c.typed);
        // Protocol and helper change under a controller that already exists, so both have to be
        // read at the time of the lookup and not kept from its construction.
        server()->client()->setServerProtocol(c.protocol);
        m_test.userDefaults().setValue(Gui::VelLoxKey_QuickSearch_Helper, c.helper);
        const int before = m_search->lookupsStarted();
        // Setting the text starts no lookup by itself: the rows that expect none would fail
        // otherwise. The argument of onSearch() says whether the call stands for typing or for a
        // repeated lookup.
        field()->setText(QStringLiteral("pla"));
        m_search->onSearch(c.typed);
        EXPECT_EQ(m_search->lookupsStarted(), before + (c.lookup ? 1 : 0));
        if (c.lookup) {
            ASSERT_TRUE(waitUntil([&] { return m_search->pattern().isEmpty(); }));
            ASSERT_TRUE(m_search->popover());
            EXPECT_TRUE(m_search->popover()->isVisible());
        } else {
            // The popover is made on demand, so a null pointer counts as closed just like a hidden
            // one.
            EXPECT_TRUE(!m_search->popover() || !m_search->popover()->isVisible());
        }
        // Return always runs the quick search and closes the popover.
        QTest::keyClick(field(), Qt::Key_Return);
        ASSERT_FALSE(m_host.quickSearches.isEmpty());
        EXPECT_EQ(m_host.quickSearches.back(), "pla");
        EXPECT_TRUE(!m_search->popover() || !m_search->popover()->isVisible());
    }
    server()->client()->setServerProtocol(m_protocol);
}

// Typing row by row: two characters look nothing up, the third does; typing while that lookup is out starts
// no second one; when it answers, the text typed meanwhile is looked up, so the last text always is.
TEST_F(QuickSearchTest, TypingLooksUpFromTheThirdCharacterAndAlwaysTheLastText)
{
    m_test.userDefaults().setValue(Gui::VelLoxKey_QuickSearch_Helper, 1);
    // The window's mail settings probe, a report of its own sent after the login, is answered first: the
    // stall is for the field's lookup.
    const auto isLookup = [](const VelLox::Test::Emulator::Request& request) {
        // A request refused with 401 is sent again with credentials, so counting it too would make
        // one lookup look like two. The text in the body tells the field's report from others that
        // use the same method.
        return request.method == "RUNREPORT" && request.status != 401 &&
               request.body.find("$simplesearch$") != std::string::npos;
    };
    ASSERT_TRUE(waitUntil([] {
        for (const auto& request : s_emulator->requests())
            if (request.method == "RUNREPORT" && request.body.find("_System/mmSettings") != std::string::npos)
                return true;
        return false;
    }));
    // Emptied after the probe has been seen, so the requests counted at the end belong to the
    // typing below.
    s_emulator->clearRequests();
    // With one use, the fault delays the first lookup and lets the second answer at once. The
    // second of delay is the time in which the remaining rows are typed.
    s_emulator->addFault({.action = "stall", .method = "RUNREPORT", .seconds = 1, .times = 1});
    struct Row
    {
        const char* typed;
        int lookups;      // started so far
        bool outstanding; // a lookup is out after typing
    };
    // Counts are compared with this start value, so lookups begun earlier would not shift the
    // rows.
    const int first = m_search->lookupsStarted();
    for (const Row& row : {Row{"p", 0, false}, Row{"pl", 0, false}, Row{"pla", 1, true}, Row{"plan", 1, true},
                           Row{"plans", 1, true}}) {
        SCOPED_TRACE(row.typed);
        field()->setText(QString::fromLatin1(row.typed));
        m_search->onSearch(true);
        // Traced: "p" and "pl" leave the count at 0, "pla" raises it to 1, and "plan" and "plans"
        // leave it at 1 because the pattern is still "pla".
        EXPECT_EQ(m_search->lookupsStarted() - first, row.lookups);
        EXPECT_EQ(!m_search->pattern().isEmpty(), row.outstanding);
    }
    EXPECT_EQ(m_search->pattern(), "pla") << "the lookup out is the first one";
    // The stalled answer comes; the last text goes out at once and answers in its turn.
    ASSERT_TRUE(waitUntil([&] { return m_search->lookupsStarted() - first == 2; }));
    // A lookup is counted when it starts, so the wait for two lookups does not yet mean that the
    // second has answered.
    ASSERT_TRUE(waitUntil([&] { return m_search->pattern().isEmpty(); }));
    // The second answer starts nothing more, because the field still holds the text that was just
    // looked up.
    EXPECT_EQ(m_search->lookupsStarted() - first, 2);
    // The requests the emulator got show what was really sent: two reports, the last with
    // "%plans%". The text "plan" between them was passed over.
    int reports = 0;
    std::string last;
    for (const auto& request : s_emulator->requests())
        if (isLookup(request)) {
            ++reports;
            last = request.body;
        }
    EXPECT_EQ(reports, 2);
    EXPECT_NE(last.find("%plans%"), std::string::npos) << last;
}

TEST_F(QuickSearchTest, ThePopoverOffersTheMatchesTagsAndChoices)
{
    lookUp(QStringLiteral("pla"));
    auto found = entries();
    // The lambda sees the list by reference, so after another lookUp() the list has to be read
    // again with entries() before it is asked.
    const auto has = [&](const std::string& identifier, const QString& text) {
        return std::find(found.begin(), found.end(), std::make_pair(qt(identifier), text)) != found.end();
    };
    EXPECT_TRUE(has(Names::FileName, QStringLiteral("plan.txt")));
    EXPECT_TRUE(has(Names::FileName, QStringLiteral("Document Name matches \"pla\"")));
    // The choices for a name follow the kind of row found: "pla" matches a document and no folder,
    // so just the document choice is offered.
    EXPECT_FALSE(has(Names::FolderName, QStringLiteral("Folder Name matches \"pla\"")));
    EXPECT_TRUE(has(Names::ContentSearch, QStringLiteral("Content includes \"pla\"")));
    EXPECT_TRUE(has(Names::QuickSearch, QStringLiteral("Name matches or Content includes \"pla\"")));
    VelLox::Test::grabToPng(m_search->popover(), QStringLiteral("quick-search-popover-choices"));

    // An inner asterisk is looked up as "%" and offers none of the name choices, nor the combined one.
    lookUp(QStringLiteral("pl*t"));
    found = entries();
    // The text goes out as "pl%t" without percent signs around it, and plan.txt fits because it
    // begins with "pl" and ends with "t".
    EXPECT_TRUE(has(Names::FileName, QStringLiteral("plan.txt")));
    for (const auto& [identifier, text] : found)
        EXPECT_FALSE(text.contains(QLatin1String("Name matches"))) << text.toStdString();
    // The choice shows the text as it was typed, with the asterisk, and not the pattern that was
    // sent.
    EXPECT_TRUE(has(Names::ContentSearch, QStringLiteral("Content includes \"pl*t\"")));

    // Tags by name: "Cust" matches no document but the Customer tag.
    lookUp(QStringLiteral("ust"));
    found = entries();
    // "ust" stands in the middle of "Customer", so a tag is found by any part of its name and not
    // just by its beginning.
    EXPECT_TRUE(has("Customer", QStringLiteral("Customer")));
    VelLox::Test::grabToPng(m_search->popover(), QStringLiteral("quick-search-popover-tags"));

    // A folder row offers the folder-name choice.
    lookUp(QStringLiteral("Proj"));
    found = entries();
    EXPECT_TRUE(has(Names::FolderName, QStringLiteral("Projects")));
    EXPECT_TRUE(has(Names::FolderName, QStringLiteral("Folder Name matches \"Proj\"")));
    EXPECT_FALSE(has(Names::FileName, QStringLiteral("Document Name matches \"Proj\"")));
    VelLox::Test::grabToPng(m_search->popover(), QStringLiteral("quick-search-popover-folders"));
}

TEST_F(QuickSearchTest, EachChoiceBuildsItsCriterion)
{
    // The first enum picks the controller method to call, the second the place where its result
    // must arrive.
    enum class Choose { QuickSearch, Name, Tag };
    enum class Reaches { Search, NewSearch, QuickSearch, Alert };
    // Not every outcome uses each field: an empty condition is not checked, the combined quick
    // search reads the value as plain text, and the alert row reads none of the last three.
    struct Case
    {
        QString text;
        Choose choose;
        std::string identifier;
        QString name;
        Reaches reaches;
        std::string tag;
        std::string condition;
        std::string value;
    };
    // A tag is chosen by its display name, "Customer", but the criterion has to carry the full
    // name with its prefix.
    const std::string customer = "VELLOX:/Customer";
    const Case cases[] = {
        // A plain word is wrapped in asterisks: "contains".
        {"plan",
         Choose::QuickSearch,
         Names::FolderName,
         {},
         Reaches::Search,
         Names::FolderName,
         "contains",
         "plan"},
        {"plan",
         Choose::QuickSearch,
         Names::DisplayName,
         {},
         Reaches::Search,
         Names::DisplayName,
         "contains",
         "plan"},
        // A leading or trailing asterisk is kept and decides the condition; a percent sign stays in the
        // value.
        {"plan*",
         Choose::QuickSearch,
         Names::FileName,
         {},
         Reaches::Search,
         Names::FileName,
         "startswith",
         "plan"},
        {"*plan",
         Choose::QuickSearch,
         Names::FileName,
         {},
         Reaches::Search,
         Names::FileName,
         "endswith",
         "plan"},
        {"pl%n",
         Choose::QuickSearch,
         Names::FileName,
         {},
         Reaches::Search,
         Names::FileName,
         "contains",
         "pl%n"},
        {"%plan",
         Choose::QuickSearch,
         Names::FileName,
         {},
         Reaches::Search,
         Names::FileName,
         "equals",
         "%plan"},
        // Content: the words of the field, asterisks as blanks, all of them.
        {"two*words",
         Choose::QuickSearch,
         Names::ContentSearch,
         {},
         Reaches::Search,
         Names::ContentSearch,
         "content-all",
         "two words"},
        {"plan", Choose::QuickSearch, Names::QuickSearch, {}, Reaches::QuickSearch, {}, {}, "plan"},
        // A row: its name exactly.
        {"pla", Choose::Name, Names::FileName, "plan.txt", Reaches::Search, Names::FileName, "equals",
         "plan.txt"},
        // A tag: an empty criterion shown for completion, nothing run.
        {"cus", Choose::Tag, {}, "Customer", Reaches::NewSearch, customer, {}, ""},
        {"cus", Choose::Tag, {}, "No such tag", Reaches::Alert, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.identifier + " " + c.name.toStdString());
        // The lists are emptied for each row, so the size checks below count what this row alone
        // handed on.
        m_host.searches.clear();
        m_host.newSearches.clear();
        m_host.quickSearches.clear();
        // Alerts pile up over the rows, so a new one is recognised by the count going up by one.
        const std::size_t alerts = m_test.alerts().requests().size();
        // The answer is queued before the choice is made, because the alert is raised inside that
        // call and needs a reply ready.
        if (c.reaches == Reaches::Alert)
            m_test.alerts().answer({0, false, {}});
        field()->setText(c.text);
        switch (c.choose) {
        case Choose::QuickSearch:
            m_search->onChooseQuickSearch(qt(c.identifier));
            break;
        case Choose::Name:
            m_search->onChooseName(qt(c.identifier), c.name);
            break;
        case Choose::Tag:
            m_search->onChooseTag(c.name);
            break;
        }
        if (c.reaches == Reaches::Alert) {
            ASSERT_EQ(m_test.alerts().requests().size(), alerts + 1);
            EXPECT_EQ(m_test.alerts().requests().back().message, "The name tag cannot be found");
            EXPECT_TRUE(m_host.searches.empty() && m_host.newSearches.empty());
            continue;
        }
        // The combined choice makes no saved search: the host gets the text itself through
        // onQuickSearch().
        if (c.reaches == Reaches::QuickSearch) {
            EXPECT_EQ(m_host.quickSearches, QStringList{qt(c.value)});
            EXPECT_TRUE(m_host.searches.empty());
            continue;
        }
        const auto& handed = c.reaches == Reaches::Search ? m_host.searches : m_host.newSearches;
        // The sum covers both lists, so a search handed on twice or to the wrong call fails here,
        // before the expected list is looked at.
        EXPECT_EQ(m_host.searches.size() + m_host.newSearches.size(), 1u);
        ASSERT_EQ(handed.size(), 1u);
        const auto& criteria = handed.front()->getCriteria();
        ASSERT_EQ(criteria.size(), 1u);
        EXPECT_EQ(criteria.front()->getTagName(), c.tag);
        // The criterion has data even for a chosen tag, where the value is empty because the user
        // still has to fill it in.
        const auto data = criteria.front()->getCriteriaData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->getValue(), c.value);
        if (!c.condition.empty()) {
            ASSERT_TRUE(data->getCondition());
            EXPECT_EQ(data->getCondition()->getTag(), c.condition);
        }
        // The field lets go of the text once the search is handed on.
        EXPECT_TRUE(field()->text().isEmpty());
    }
}

// Names beginning with "." are left out of the popover as the listings leave them out; a name row runs
// its search even when the server's tag files do not define the name properties as tags.
TEST_F(QuickSearchTest, DotNamesAreLeftOutAsInTheListingsAndANameRowAlwaysRuns)
{
    auto* connection = server();
    const auto core = connection->client();
    const auto home = core->getCollection("/Home/alice/");
    ASSERT_TRUE(home);
    // Tasks run in the background, so the wait is needed before the new folder can be fetched from
    // the server.
    connection->startTask(DavClient::MakeCollectionTask::create(core, home, "QuickDots"));
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    const auto dots = core->getCollection("/Home/alice/QuickDots/");
    ASSERT_TRUE(dots);
    // The upload reads its source from this directory, so each one is waited for inside the loop
    // while the file is sure to exist.
    VelLox::Test::TempDir sources;
    for (const char* name : {".dotted-hidden.txt", "dotted-shown.txt"}) {
        const auto path = sources.path() / name;
        std::ofstream(path) << name;
        connection->startTask(
            DavClient::PutTask::create(core, dots, FileName(), FileName(path.string()), {}, false));
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    }
    const auto folder = connection->davObjectFromUrlIfExists(QStringLiteral("/Home/alice/QuickDots/"));
    ASSERT_TRUE(folder);
    // From here the host names the new folder as the current one, in place of the folder taken
    // from the window.
    m_host.folder = folder->asCollection();

    const auto names = [&] {
        QStringList found;
        // Rows and the "matches" choice share the file name identifier, so the choice is left out
        // by its text to keep real names only.
        for (const auto& [identifier, text] : entries())
            if (identifier == qt(Names::FileName) && !text.contains(QLatin1String("matches")))
                found << text;
        return found;
    };
    lookUp(QStringLiteral("dotted"));
    EXPECT_EQ(names(), QStringList{"dotted-shown.txt"});
    m_host.hideDotNames = false;
    // "dotte" is part of both names just as "dotted" is, so the extra row comes from the host's
    // changed answer and not from the other text.
    lookUp(QStringLiteral("dotte"));
    EXPECT_EQ(names(), QStringList({".dotted-hidden.txt", "dotted-shown.txt"}));

    auto definitions = core->getMetaTagDefList();
    // The file name tag is taken out of the definitions and the server's tags are let go of, which
    // brings about the case of a server that does not define it.
    std::erase_if(definitions,
                  [](const auto& definition) { return definition->getTagName() == Names::FileName; });
    core->setMetaTagDefList(definitions);
    connection->unsetTags();
    const std::size_t alerts = m_test.alerts().requests().size();
    m_search->onChooseName(qt(Names::FileName), QStringLiteral("dotted-shown.txt"));
    // A tag name that cannot be found raises an alert when a tag is chosen; a name row has to get
    // by without the definition and so must raise none.
    EXPECT_EQ(m_test.alerts().requests().size(), alerts);
    ASSERT_EQ(m_host.searches.size(), 1u);
    const auto& criteria = m_host.searches.front()->getCriteria();
    ASSERT_EQ(criteria.size(), 1u);
    EXPECT_EQ(criteria.front()->getTagName(), Names::FileName);
    EXPECT_EQ(criteria.front()->getCriteriaData()->getValue(), "dotted-shown.txt");

    // The emulator is static and outlives this test, so the folder is removed to keep its files
    // out of later lookups.
    connection->startTask(DavClient::RemoveTask::create(core, dots));
    EXPECT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
}

TEST_F(QuickSearchTest, ReturnHandsOnTheTextWithBlanksForAsterisksAndKeepsItAsRecent)
{
    field()->setText(QStringLiteral("*plan*"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The asterisks become blanks and are not trimmed away, so "*plan*" arrives as " plan " with a
    // blank at each end.
    EXPECT_EQ(m_host.quickSearches, QStringList{QStringLiteral(" plan ")});
    field()->setText(QStringLiteral("budget"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The recent list keeps the text as typed, asterisks included, with the newest first.
    EXPECT_EQ(m_search->recentSearches(), (QStringList{"budget", "*plan*"}));

    // The field's menu offers them, newest first; choosing one runs it again.
    const auto recentItems = [&] {
        QList<QAction*> found;
        for (QAction* item : m_search->searchMenu()->actions())
            if (item->objectName() == QLatin1String("recentSearch"))
                found << item;
        return found;
    };
    ASSERT_TRUE(waitUntil([&] { return recentItems().size() == 2; }));
    EXPECT_EQ(recentItems().front()->text(), "budget");
    EXPECT_FALSE(m_search->searchMenu()->findChild<QAction*>(QStringLiteral("noRecentSearches")));
    // The last item is the older "*plan*", so running it also shows that the order changes.
    recentItems().back()->trigger();
    // Menu items run after the menu's own event.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_host.quickSearches.back(), " plan ");
    EXPECT_EQ(field()->text(), "*plan*");
    // Running a recent search moves it to the front instead of adding it again, so the number
    // stays at two.
    ASSERT_TRUE(
        waitUntil([&] { return recentItems().size() == 2 && recentItems().front()->text() == "*plan*"; }));

    QAction* clear = nullptr;
    for (QAction* item : m_search->searchMenu()->actions())
        if (item->objectName() == QLatin1String("clearRecentSearches"))
            clear = item;
    ASSERT_TRUE(clear && clear->isEnabled());
    clear->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(m_search->recentSearches().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return recentItems().isEmpty(); }));
    // With no recent searches left, a disabled item takes their place, so the menu says so and
    // offers nothing to run.
    bool none = false;
    for (QAction* item : m_search->searchMenu()->actions())
        none |= item->objectName() == QLatin1String("noRecentSearches") && !item->isEnabled();
    EXPECT_TRUE(none);
}

TEST_F(QuickSearchTest, AServerChangeLetsGoOfALookupThatNeverAnswers)
{
    // The first lookup's answer is held back, as a stopped queue would never deliver it.
    holdLookups(5);
    field()->setText(QStringLiteral("pla"));
    m_search->onSearch(true);
    ASSERT_EQ(m_search->lookupsStarted(), 1);
    EXPECT_EQ(m_search->pattern(), "pla");
    // The text changes while "pla" is still out, so it has to wait and the count stays at 1.
    field()->setText(QStringLiteral("plan"));
    m_search->onSearch(true);
    EXPECT_EQ(m_search->lookupsStarted(), 1);

    // Taking the server away empties the pattern at once, without an answer. If it did not, the
    // field would go on waiting and never look up "plan".
    m_search->setSelectedServer(nullptr);
    EXPECT_TRUE(m_search->pattern().isEmpty());
    m_search->setSelectedServer(server());
    m_search->onSearch(true);
    EXPECT_EQ(m_search->lookupsStarted(), 2);
    EXPECT_EQ(m_search->pattern(), "plan");
    // The stall may hold this lookup too and the first one may still be on its way, so the wait is
    // longer than usual.
    ASSERT_TRUE(waitUntil([&] { return m_search->pattern().isEmpty(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(m_search->popover() && m_search->popover()->isVisible());
    // The choices must quote "plan": an answer that belongs to the lookup given up earlier may not
    // fill the list with "pla".
    const auto found = entries();
    EXPECT_NE(
        std::find(found.begin(), found.end(),
                  std::make_pair(qt(Names::ContentSearch), QStringLiteral("Content includes \"plan\""))),
        found.end());
}

TEST_F(QuickSearchTest, TheMenuFollowsTheServersSavedSearches)
{
    const auto list = server()->client()->getSavedSearchList();
    ASSERT_TRUE(list);
    // The submenu of the menu as it is now (each rebuild makes a new one).
    const auto titles = [&] {
        // Titles come back as the menu stores them, so the ampersand of "A&B" is expected doubled.
        QStringList found;
        for (QAction* item : m_search->searchMenu()->actions())
            if (item->menu() && item->menu()->objectName() == QLatin1String("savedSearchesMenu"))
                for (QAction* entry : item->menu()->actions())
                    found << entry->text();
        return found;
    };
    int changes = 0;
    QObject::connect(&*m_search, &QuickSearchController::savedSearchesChanged, [&] { ++changes; });
    auto search = DavClient::SavedSearch::create();
    search->setName("Open A&B projects");
    // The menu follows the notifications; what the server makes of the changes is not this test's matter.
    const auto change = [&](auto step) {
        try {
            step();
        } catch (const std::exception& error) {
            std::cerr << "server: " << error.what() << "\n";
        }
    };
    change([&] { list->add(search); });
    ASSERT_TRUE(waitUntil([&] { return titles().contains(QStringLiteral("Open A&&B projects")); }));
    // One change may bring more than one notification, so the check asks for at least one and not
    // for an exact number.
    EXPECT_GE(changes, 1);
    change([&] { list->remove(search); });
    ASSERT_TRUE(waitUntil([&] { return !titles().contains(QStringLiteral("Open A&&B projects")); }));

    // Once the field has let go of the server, its list no longer reaches the menu.
    m_search->setSelectedServer(nullptr);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("No Saved Searches")});
    const int before = changes;
    auto later = DavClient::SavedSearch::create();
    later->setName("Later");
    change([&] { list->add(later); });
    // Gives a notification that is still queued the chance to arrive; without this the count could
    // look unchanged merely because nothing had been delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, before);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("No Saved Searches")});
    // The list belongs to the client and not to the field, so the search added here is taken out
    // again by the test.
    change([&] { list->remove(later); });
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

// With the list open, Down and Up move through its entries and back to the field, Return chooses the entry
// that has the keys; Escape closes it, and with the list closed Escape clears the field and Down hands the
// keys to the tab's list.
TEST_F(QuickSearchTest, KeysMoveThroughTheListAndEscapeClosesItThenClearsTheField)
{
    lookUp(QStringLiteral("plan"));
    QuickSearchPopover* popover = m_search->popover();
    ASSERT_TRUE(popover && popover->isVisible());
    // These buttons are used only up to the next lookup, because its answer fills the popover
    // anew.
    const QList<Gui::HiliteButton*> all = popover->entries();
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all.first()->storedTitle().trimmed(), "plan.txt");
    // currentEntry() counts from 0 and is -1 while the field has the keys. The four keys below go
    // to 0, to 1, back to 0 and then to -1.
    QTest::keyClick(popover, Qt::Key_Down);
    EXPECT_EQ(popover->currentEntry(), 0);
    EXPECT_TRUE(all.at(0)->isHilited()) << "the entry with the keys stands out";
    QTest::keyClick(popover, Qt::Key_Down);
    EXPECT_EQ(popover->currentEntry(), 1);
    EXPECT_FALSE(all.at(0)->isHilited());
    QTest::keyClick(popover, Qt::Key_Up);
    QTest::keyClick(popover, Qt::Key_Up);
    EXPECT_EQ(popover->currentEntry(), -1) << "Up from the first entry gives the keys back to the field";
    EXPECT_TRUE(popover->isVisible());
    // Typing after a Down goes on in the field.
    QTest::keyClick(popover, Qt::Key_Down);
    // The popover passes a letter on to the field, so "plan" becomes "plans" and no entry is
    // current any more.
    QTest::keyClick(popover, Qt::Key_S);
    EXPECT_EQ(field()->text(), "plans");
    EXPECT_EQ(popover->currentEntry(), -1);
    // The typed letter can start a lookup of its own. It has to be over before lookUp() is called
    // again, which expects its own lookup to start at once.
    ASSERT_TRUE(waitUntil([&] { return m_search->pattern().isEmpty(); }));
    lookUp(QStringLiteral("plan"));

    // After a new lookup no entry is current, so a single Down reaches the first one, plan.txt,
    // and Return takes it.
    QTest::keyClick(popover, Qt::Key_Down);
    QTest::keyClick(popover, Qt::Key_Return);
    ASSERT_EQ(m_host.searches.size(), 1u) << "Return chose the entry";
    EXPECT_EQ(m_host.searches.front()->getCriteria().front()->getCriteriaData()->getValue(), "plan.txt");
    EXPECT_TRUE(m_host.quickSearches.isEmpty()) << "not the plain quick search of the text";
    EXPECT_FALSE(popover->isVisible());

    // Choosing an entry closed the list and emptied the field, so a lookup is needed to open it
    // again for the Escape part.
    lookUp(QStringLiteral("plan"));
    ASSERT_TRUE(popover->isVisible());
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(field()->text(), "plan") << "the first Escape only closes the list";
    // The same key that moved into the open list now goes to the field, and with the list closed
    // it asks the host to focus the results.
    QTest::keyClick(field(), Qt::Key_Down);
    EXPECT_EQ(m_host.resultsFocused, 1);
    EXPECT_FALSE(popover->isVisible());
    // The second Escape finds no list to close, so it empties the field and tells the host once
    // that the search is cleared.
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(m_host.cleared, 1);
}

// An answer that arrives after Return, or after Escape, leaves the list closed.
TEST_F(QuickSearchTest, ALateAnswerAfterReturnOrEscapeLeavesTheListClosed)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        // The delay leaves time to press the key while the lookup is still out, which is the state
        // this test is about.
        holdLookups(1);
        field()->setText(QStringLiteral("plan"));
        m_search->onSearch(true);
        ASSERT_FALSE(m_search->pattern().isEmpty());
        // The key goes to the popover if it is open and otherwise to the field, as it would for a
        // user. The cast gives both branches the same type.
        QTest::keyClick(m_search->popover() && m_search->popover()->isVisible()
                            ? m_search->popover()
                            : static_cast<QWidget*>(field()),
                        key);
        ASSERT_TRUE(waitUntil([&] { return m_search->pattern().isEmpty(); }, std::chrono::seconds(30)));
        // Lets events queued along with the answer run first, so a list that opened a moment late
        // would still be caught.
        QCoreApplication::processEvents();
        EXPECT_TRUE(!m_search->popover() || !m_search->popover()->isVisible());
        // Takes the stall away after each round, so it does not add to the next round's delay or
        // reach a later test.
        s_emulator->clearFaults();
    }
}

} // namespace
} // namespace VelLox::App
