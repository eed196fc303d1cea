/*
 * Runs the favourites list and the recent documents list against an emulated WebDAV server and
 * judges them by the requests that server recorded. A test usually stores or omits a list
 * document, loads a manager, changes it, lets it settle, then counts methods such as PUT and GET
 * and searches the last body written. The request log, the faults and the scripted alerts outlast
 * single steps, so they are cleared or compared with remembered counts wherever a number matters.
 * Both managers are handled through ServerStoredList where the behaviour under test is common to
 * them.
 */
#include "common/FunctionTask.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/RenameTask.h"
#include "netlib/HttpClientConnection.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/userstate/FavouritesManager.h"
#include "guilib/userstate/RecentsManager.h"
#include "guilib/userstate/UserDocumentStore.h"
#include "guilib/userstate/UserStateSession.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace VelLox::Gui {
namespace {

using Test::waitUntil;

// The trailing slash matters: document names are appended directly, and the MKCOL and PROPPATCH
// targets are compared with this exact text.
const std::string s_settings = "/Home/alice/.settings/";

// Favourites and recent items of alice against the emulator, each test from an empty settings folder.
class FavouritesAndRecentsTest : public UserStateSession
{
protected:
    // The base class goes first because the removal needs its connection. The log is cleared last,
    // so that the requests of this preparation don't appear in the counts of a test.
    void SetUp() override
    {
        UserStateSession::SetUp();
        remove(*connection, s_settings);
        s_emulator->clearRequests();
    }
    // Every call makes a new manager on the same stored document. A second one in the same test
    // therefore starts without the first one's memory, which is how a later login is imitated.
    std::unique_ptr<FavouritesManager> favourites()
    {
        return std::make_unique<FavouritesManager>(
            *connection, UserDocumentStore::documentPath("alice", QStringLiteral("favourites.xml")));
    }
    // Until no save is pending, the queue is idle and what it handed back has run.
    void settle(ServerStoredList& list)
    {
        // A pending save has not yet put its requests in the queue, so an idle queue alone would
        // prove nothing. This wait has to come before the queue is drained.
        ASSERT_TRUE(waitUntil([&list] { return !list.isSavePending(); }));
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        // Handling the results can start further requests, hence the second round of waiting and
        // event processing. A failed ASSERT in here leaves only this helper; the calling test goes
        // on.
        QCoreApplication::processEvents();
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        QCoreApplication::processEvents();
    }
    GuiDavObjectPtr object(const std::string& path)
    {
        // The parent folder is read first, so that the lookup by path can find the object.
        // Searching from size - 2 skips a trailing slash: "/Contents/Projects/plan.txt" gives
        // "/Contents/Projects/", and the folder "/Contents/Projects/" gives "/Contents/".
        read(*connection, path.substr(0, path.rfind('/', path.size() - 2) + 1));
        return connection->davObjectFromUrl(QString::fromStdString(path));
    }
    // A stored list written straight to the server.
    void store(const std::string& name, const std::string& xml)
    {
        // The folder has to exist before the document can be put into it, as the tests start
        // without one. Clearing the log afterwards keeps this PUT out of the counts that follow.
        mkcol(*connection, s_settings);
        put(*connection, s_settings + name, xml);
        s_emulator->clearRequests();
    }
    static std::string lastBodyOf(const std::string& method, const std::string& name)
    {
        // Later matches overwrite earlier ones, so the newest body wins. Attempts answered 401 are
        // passed over, and the result stays empty when nothing matched, which a caller can use to
        // wait for a write.
        std::string body;
        for (const auto& request : s_emulator->requests())
            if (request.method == method && request.target.ends_with(name) && request.status != 401)
                body = request.body;
        return body;
    }
};

// Covers both kinds of save. The first creates the document and puts it under version control
// without a checkout; the later one changes an existing document and so runs CHECKOUT, PUT,
// PROPPATCH and CHECKIN once each.
TEST_F(FavouritesAndRecentsTest, FirstSaveMakesTheSettingsFolderThenThreeChangesMakeOneSave)
{
    auto list = favourites();
    list->load();
    settle(*list);
    // Two additions without settling in between have to share one save, which the single PUT below
    // confirms.
    list->addDavObject(object("/Contents/Projects/plan.txt"));
    list->addDavObject(object("/Contents/Projects/budget.csv"));
    settle(*list);
    const auto made = s_emulator->requests();
    const auto mkcol = std::find_if(made.begin(), made.end(), [](const auto& request) {
        return request.method == "MKCOL" && request.target == s_settings && request.status == 201;
    });
    ASSERT_NE(mkcol, made.end());
    // The search starts at the MKCOL found above, not at the beginning of the log, so the property
    // must have been set after the folder was made.
    const auto marked = std::find_if(mkcol, made.end(), [](const auto& request) {
        return request.method == "PROPPATCH" && request.target == s_settings && request.status != 401;
    });
    ASSERT_NE(marked, made.end());
    EXPECT_NE(marked->body.find("admin-folder"), std::string::npos) << "the folder carries admin-folder";
    EXPECT_EQ(count("PUT"), 1);
    EXPECT_EQ(count("VERSION-CONTROL"), 1);
    EXPECT_EQ(count("CHECKOUT"), 0);

    s_emulator->clearRequests();
    // This is a copy of the list, so index 1 still means the same entry after the rename has
    // changed the manager's own list.
    const auto items = list->items();
    ASSERT_EQ(items.size(), 2);
    list->renameItem(items.at(0), "Budget");
    // Index 1 has to be plan.txt although it was added first: if it were at index 0, it would
    // merely be retitled, and its url would still put "plan.txt" into the saved body.
    list->removeItem(items.at(1));
    list->addDavObject(object("/Contents/Finance/invoice-2024.txt"));
    settle(*list);
    for (const char* method : {"CHECKOUT", "PUT", "PROPPATCH", "CHECKIN"})
        EXPECT_EQ(count(method), 1) << method;
    const std::string xml = lastBodyOf("PUT", "favourites.xml");
    EXPECT_NE(xml.find("<title>Budget</title>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<url>/Contents/Finance/invoice-2024.txt</url>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("plan.txt"), std::string::npos) << xml;
}

// The stored entry holds a valid id with an outdated path. Loading has to trust the id, so the
// entry resolves to the Finance folder even though its url still names Projects.
TEST_F(FavouritesAndRecentsTest, AMovedObjectIsFoundByItsIdAndWrittenAtItsNewPath)
{
    put(*connection, "/Contents/Projects/moving.txt", "m");
    // The id is taken before the move, while the document is still at its old path. An empty id
    // would leave the stored path as the sole clue, and the test would prove nothing.
    const QString id = idOf(*connection, "/Contents/Projects/moving.txt");
    ASSERT_FALSE(id.isEmpty());
    move(*connection, "/Contents/Projects/moving.txt", "/Contents/Finance/moving.txt");
    const std::string entry = "<id>" + id.toStdString() +
                              "</id><title>moving.txt</title>"
                              "<url>/Contents/Projects/moving.txt</url>";
    store("recents.xml", "<?xml version=\"1.0\"?><recents><recent>" + entry + "</recent></recents>");
    RecentsManager recents(*connection);
    recents.load();
    settle(recents);
    ASSERT_EQ(recents.items().size(), 1) << ::testing::PrintToString(sent());
    EXPECT_EQ(recents.items().front()->urlPath(), "/Contents/Finance/moving.txt");
    EXPECT_EQ(count("PUT"), 1) << "the moved entry is written back at once";
    EXPECT_NE(lastBodyOf("PUT", "recents.xml").find("/Contents/Finance/moving.txt"), std::string::npos);

    // Written directly, without store, because the settings folder already exists. The recents
    // count of one PUT has been checked by now, so this extra PUT does not disturb it.
    put(*connection, s_settings + "favourites.xml",
        "<?xml version=\"1.0\"?><favourites><favourite>" + entry + "</favourite></favourites>");
    auto list = favourites();
    list->load();
    settle(*list);
    ASSERT_EQ(list->items().size(), 1);
    EXPECT_EQ(list->items().front()->davObject()->path(), "/Contents/Finance/moving.txt");
    EXPECT_FALSE(list->items().front()->hasRenamedTitle()) << "a title equal to the name is no rename";
    // From here the log holds what the next change causes, so the body searched below comes from
    // that save and shows that the moved entry is written with its new url.
    s_emulator->clearRequests();
    list->addDavObject(object("/Contents/Projects/plan.txt"));
    settle(*list);
    EXPECT_NE(lastBodyOf("PUT", "favourites.xml").find("<url>/Contents/Finance/moving.txt</url>"),
              std::string::npos);
}

// A favourite shown under its object's name is written again when the object is renamed: the old name
// stored would come back at the next login as a title of the user's. A title the user gave stays.
TEST_F(FavouritesAndRecentsTest, ARenamedObjectsFavouriteIsWrittenUnderItsNewName)
{
    put(*connection, "/Contents/Projects/before.txt", "b");
    put(*connection, "/Contents/Projects/titled.txt", "t");
    auto list = favourites();
    list->load();
    settle(*list);
    const auto renamed = object("/Contents/Projects/before.txt");
    const auto titled = object("/Contents/Projects/titled.txt");
    ASSERT_TRUE(renamed && titled);
    list->addDavObject(renamed);
    list->addDavObject(titled);
    settle(*list);
    const auto items = list->items();
    // The entry is looked up by its object and not by position, so the test does not depend on how
    // the list orders its items.
    const auto mine = std::find_if(items.cbegin(), items.cend(),
                                   [&](const auto& item) { return item->davObject() == titled; });
    ASSERT_NE(mine, items.cend());
    list->renameItem(*mine, "My own title");
    settle(*list);
    s_emulator->clearRequests();

    // The renames run as tasks on the client, past the list's own renameItem. The list must notice
    // them through the objects it holds.
    for (const auto& [object, name] : {std::pair{renamed, "after.txt"}, std::pair{titled, "titled-2.txt"}})
        connection->startTask(DavClient::RenameTask::create(connection->client(), object->davObject(), name));
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    // Settling alone could return too early, since no save need be pending at the moment the
    // renames finish. Waiting for a written body first makes sure that the save has begun.
    ASSERT_TRUE(waitUntil([] { return !lastBodyOf("PUT", "favourites.xml").empty(); }))
        << "the renamed favourite was not written; sent " << ::testing::PrintToString(sent());
    // Each rename may lead to its own save. After settling, the last body is the one that reflects
    // both.
    settle(*list);
    const std::string xml = lastBodyOf("PUT", "favourites.xml");
    EXPECT_NE(xml.find("<title>after.txt</title>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("before.txt"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<title>My own title</title>"), std::string::npos) << xml;

    // Read at the next login, the renamed one shows its object's name, the titled one its title.
    auto next = favourites();
    next->load();
    settle(*next);
    QStringList shown;
    // The star marks an entry whose title counts as given by the user, so one comparison checks
    // the text and that distinction together.
    for (const auto& item : next->items())
        shown << item->displayName() + (item->hasRenamedTitle() ? "*" : "");
    EXPECT_EQ(shown, QStringList({"after.txt", "My own title*"}));
}

// With the id lookups answered 503, the lists can't tell whether an entry is still valid. They
// must neither drop it nor write anything back, so no PUT and no CHECKOUT may appear.
TEST_F(FavouritesAndRecentsTest, ServiceUnavailableKeepsEveryEntryAsReadAndSavesNothing)
{
    const QString plan = idOf(*connection, "/Contents/Projects/plan.txt");
    const QString budget = idOf(*connection, "/Contents/Projects/budget.csv");
    const std::string entries = "<id>" + plan.toStdString() + "</id><url>/Contents/Projects/plan.txt</url>";
    // Two documents: one stored twice is listed once, and that list is written back.
    store("recents.xml", "<?xml version=\"1.0\"?><recents><recent>" + entries + "</recent><recent><id>" +
                             budget.toStdString() +
                             "</id><url>/Contents/Projects/budget.csv</url></recent></recents>");
    put(*connection, s_settings + "favourites.xml",
        "<?xml version=\"1.0\"?><favourites><favourite>" + entries + "</favourite></favourites>");
    // The favourites document was put after store had cleared the log. Without clearing it again,
    // that PUT would break the expected count of zero.
    s_emulator->clearRequests();
    // A fault with times 0 stays in force until it is cleared, so repeated lookups are refused as
    // well.
    for (const char* method : {"GUIDTOURL", "BPROPFIND"})
        s_emulator->addFault({.method = method, .status = 503, .times = 0, .keep = {}});
    RecentsManager recents(*connection);
    recents.load();
    settle(recents);
    EXPECT_EQ(recents.items().size(), 2);
    auto list = favourites();
    list->load();
    settle(*list);
    ASSERT_EQ(list->items().size(), 1);
    EXPECT_EQ(list->items().front()->velloxID(), plan) << "the stored id is kept for the next save";
    EXPECT_EQ(count("PUT"), 0);
    EXPECT_EQ(count("CHECKOUT"), 0);
}

// A failed write other than a missing settings folder comes back with every change: it is told once.
TEST_F(FavouritesAndRecentsTest, ARefusedWriteIsToldOnceWithTheAlert)
{
    struct Case
    {
        std::string document;
        QString title;
    };
    for (const auto& c : {Case{"favourites.xml", "Problem Saving Favourites"},
                          Case{"recents.xml", "Problem Saving Recent Documents"}}) {
        SCOPED_TRACE(c.document);
        s_emulator->addFault(
            {.method = "PUT", .path = s_settings + c.document, .status = 507, .times = 0, .keep = {}});
        platforms.test.alerts().answer({});
        // The base pointer keeps whichever list was made alive beyond its branch, and is enough
        // for settling and saving.
        std::unique_ptr<ServerStoredList> holder;
        if (c.document == "favourites.xml") {
            auto list = favourites();
            list->load();
            list->addDavObject(object("/Contents/Projects/plan.txt"));
            holder = std::move(list);
        } else {
            auto list = std::make_unique<RecentsManager>(*connection);
            list->load();
            list->addDavObject(object("/Contents/Projects/plan.txt"));
            holder = std::move(list);
        }
        settle(*holder);
        // The number is remembered rather than expected to be 1, as alerts of the first case may
        // still be listed during the second. What counts is that the second failed write adds
        // none.
        const auto told = platforms.test.alerts().requests().size();
        ASSERT_GE(told, 1u);
        EXPECT_EQ(platforms.test.alerts().requests().back().title, c.title);
        EXPECT_NE(platforms.test.alerts().requests().back().message.indexOf("Insufficient Storage"), -1);
        // The refusal marked the connection broken, as the next request of the session finds it again.
        connection->client()->getConnection()->renewConnection();
        holder->save();
        settle(*holder);
        EXPECT_EQ(count("PUT"), 2) << "the next change writes again";
        EXPECT_EQ(platforms.test.alerts().requests().size(), told);
        // Both are reset for the next case, whose count of two PUTs has to start from zero.
        s_emulator->clearFaults();
        s_emulator->clearRequests();
    }
}

// A stored list that does not parse is no list to keep: the next change writes the whole list over it.
TEST_F(FavouritesAndRecentsTest, AStoredListThatDoesNotParseIsWrittenOverByTheNextChange)
{
    for (const std::string name : {"favourites.xml", "recents.xml"}) {
        // The first body breaks off inside an open element. With two documents and two bodies, the
        // checks run four times, each after the settings folder was removed and made again.
        for (const std::string body :
             {std::string("<?xml version=\"1.0\"?><recents><recent>"), std::string()}) {
            SCOPED_TRACE(name + " holding \"" + body + "\"");
            remove(*connection, s_settings);
            store(name, body);
            const auto plan = object("/Contents/Projects/plan.txt");
            // Fetching plan.txt sends requests of its own; clearing the log here lets the single
            // GET below stand for the read of the stored list.
            s_emulator->clearRequests();
            std::unique_ptr<ServerStoredList> holder;
            if (name == "favourites.xml") {
                auto list = favourites();
                list->load();
                settle(*list);
                list->addDavObject(plan);
                holder = std::move(list);
            } else {
                auto list = std::make_unique<RecentsManager>(*connection);
                list->load();
                settle(*list);
                list->addDavObject(plan);
                holder = std::move(list);
            }
            settle(*holder);
            EXPECT_TRUE(holder->isLoaded());
            EXPECT_EQ(count("GET"), 1);
            EXPECT_EQ(count("PUT"), 1);
            EXPECT_NE(lastBodyOf("PUT", name).find("<url>/Contents/Projects/plan.txt</url>"),
                      std::string::npos);
            // Unlike a refused read, content that can't be parsed is not reported to the user.
            EXPECT_TRUE(platforms.test.alerts().requests().empty());
        }
    }
}

// At logout the changes a read still holds back are written once it ends; a read refused again is named.
TEST_F(FavouritesAndRecentsTest, ChangesHeldByTheReadAreWrittenOrNamedWhenTheConnectionCloses)
{
    store("recents.xml", "<?xml version=\"1.0\"?><recents><recent><url>/Contents/Projects/plan.txt</url>"
                         "</recent></recents>");
    put(*connection, s_settings + "favourites.xml",
        "<?xml version=\"1.0\"?><favourites><favourite><url>/Contents/Projects/plan.txt</url>"
        "</favourite></favourites>");
    const auto budget = object("/Contents/Projects/budget.csv");
    s_emulator->clearRequests();
    // Two replies are queued for the two alerts expected below: the refused read, and the changes
    // left unsaved at the close.
    platforms.test.alerts().answer({});
    platforms.test.alerts().answer({});
    // The favourites are read slowly; the read of the recent documents is refused every time.
    s_emulator->addFault(
        {.action = "stall", .method = "GET", .path = s_settings + "favourites.xml", .seconds = 1});
    s_emulator->addFault(
        {.method = "GET", .path = s_settings + "recents.xml", .status = 500, .times = 0, .keep = {}});
    auto list = favourites();
    RecentsManager recents(*connection);
    // Running the loader as a task returns at once, so the favourites are still unread when the
    // addition is made.
    connection->startTask(std::make_shared<FunctionTask>(list->loader()));
    recents.load();
    // A reference and not a copy: the same name is checked again after the close and must then
    // show the second alert.
    const auto& asked = platforms.test.alerts().requests();
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    // Guards the premise. If the favourites had already arrived, the addition below would not be
    // held back by a read and the test would check something else.
    ASSERT_FALSE(list->isLoaded());
    list->addDavObject(budget);
    recents.addDavObject(budget);
    ServerStoredList::flushBeforeClose(*connection, {list.get(), &recents});
    // The one PUT belongs to the favourites. The recent documents were never read, so writing them
    // would replace stored entries the client has not seen.
    EXPECT_EQ(count("PUT"), 1);
    const std::string saved = lastBodyOf("PUT", "favourites.xml");
    for (const char* path : {"/Contents/Projects/plan.txt", "/Contents/Projects/budget.csv"})
        EXPECT_NE(saved.find(path), std::string::npos) << path << saved;
    // One GET for the favourites and two for the recent documents: the first attempt and the retry
    // at the close.
    EXPECT_EQ(count("GET"), 3) << "the refused read is tried once more";
    ASSERT_EQ(asked.size(), 2u) << "the first refusal, then what stays unsaved";
    EXPECT_EQ(asked.back().objectName, "unsavedAtCloseAlert");
    EXPECT_NE(asked.back().message.indexOf("recent documents"), -1) << asked.back().message.toStdString();
    EXPECT_EQ(asked.back().message.indexOf("favourites"), -1) << asked.back().message.toStdString();
    s_emulator->clearFaults();
}

// A stored list whose read is refused is not written over; the user is told once, and the next change reads
// it again: once a read succeeds, the stored entries and the new ones are saved together.
TEST_F(FavouritesAndRecentsTest, ARefusedReadIsToldOnceAndReadAgainWithTheNextChange)
{
    store("recents.xml", "<?xml version=\"1.0\"?><recents><recent><url>/Contents/Projects/plan.txt</url>"
                         "</recent></recents>");
    const auto budget = object("/Contents/Projects/budget.csv");
    const auto invoice = object("/Contents/Finance/invoice-2024.txt");
    s_emulator->clearRequests();
    // With times 2, the reads of the load and of the first change are refused, and the third read,
    // set off by the second change, gets through.
    s_emulator->addFault(
        {.method = "GET", .path = s_settings + "recents.xml", .status = 500, .times = 2, .keep = {}});
    platforms.test.alerts().answer({});
    RecentsManager recents(*connection);
    recents.load();
    settle(recents);
    const auto& asked = platforms.test.alerts().requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().title, "Problem Reading Recent Documents");
    EXPECT_EQ(asked.front().objectName, "loadFailedAlert");
    // The second read is refused too: nothing is written, nothing asked again.
    recents.addDavObject(budget);
    settle(recents);
    EXPECT_EQ(count("PUT"), 0);
    EXPECT_EQ(asked.size(), 1u);
    recents.addDavObject(invoice);
    // The change leads first to a read and then to a save of the joined list, so settling is done
    // twice to cover both.
    settle(recents);
    settle(recents);
    ASSERT_TRUE(recents.isLoaded());
    EXPECT_EQ(count("PUT"), 1);
    const std::string saved = lastBodyOf("PUT", "recents.xml");
    for (const char* path : {"/Contents/Projects/plan.txt", "/Contents/Projects/budget.csv",
                             "/Contents/Finance/invoice-2024.txt"})
        EXPECT_NE(saved.find(path), std::string::npos) << path << saved;
    EXPECT_EQ(asked.size(), 1u);
    s_emulator->clearFaults();
}

// Viewing plan, budget, plan, invoice, plan leaves three entries, newest first: plan, invoice,
// budget. Lowering the limit to 2 then shortens the list without a further use.
TEST_F(FavouritesAndRecentsTest, RecentItemsMoveToTheTopAndFollowTheLimit)
{
    RecentsManager recents(*connection);
    recents.load();
    settle(recents);
    const auto plan = object("/Contents/Projects/plan.txt");
    const auto budget = object("/Contents/Projects/budget.csv");
    const auto invoice = object("/Contents/Finance/invoice-2024.txt");
    for (const auto& viewed : {plan, budget, plan, invoice, plan})
        recents.addDavObject(viewed);
    ASSERT_EQ(recents.items().size(), 3);
    EXPECT_TRUE(recents.items().front()->davObject()->isDavObject(plan.get()));
    platforms.test.userDefaults().setValue("RecentDocumentsSize", 2);
    // The changed setting reaches the list through the event loop, so the size is checked after
    // events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(recents.items().size(), 2);
    EXPECT_EQ(recents.maxItems(), 2);
    settle(recents);
    // Five uses and the shortening end in a single write.
    EXPECT_EQ(count("PUT"), 1);
}

// A favourite whose file vanished from its folder is looked up by id. An answer moves it to the
// new path; a 503 proves nothing, so the entry stays with its old path.
TEST_F(FavouritesAndRecentsTest, AnObjectThatLeftTheTreeIsFoundAgainByIdUnlessTheServerDoesNotAnswer)
{
    struct Case
    {
        const char* name;
        int guidStatus; // 0: answered
        bool refound;
    };
    for (const auto& c : {Case{"repaired.txt", 0, true}, Case{"unanswered.txt", 503, false}}) {
        SCOPED_TRACE(c.name);
        // Each case from an empty settings folder: the load would bring back the last case's favourite.
        remove(*connection, s_settings);
        const std::string from = std::string("/Contents/Projects/") + c.name;
        const std::string to = std::string("/Contents/Finance/") + c.name;
        put(*connection, from, "r");
        auto list = favourites();
        list->load();
        list->addDavObject(object(from));
        settle(*list);
        move(*connection, from, to);
        if (c.guidStatus != 0)
            s_emulator->addFault({.method = "GUIDTOURL", .status = c.guidStatus, .times = 0, .keep = {}});
        s_emulator->clearRequests();
        // Reading the old folder again is what lets the client see that the file is gone, which in
        // turn sets off the lookup by id.
        connection->forceChildUpdate(connection->davObjectFromUrl("/Contents/Projects/"));
        // The lookup must have been sent before settling, or settle could find an idle queue and
        // the old state would be checked.
        ASSERT_TRUE(waitUntil([] { return count("GUIDTOURL") > 0; }));
        settle(*list);
        ASSERT_EQ(list->items().size(), 1) << "only a definite absence drops a favourite";
        const QString path = list->items().front()->davObject()->path();
        EXPECT_EQ(path.toStdString(), c.refound ? to : from);
        s_emulator->clearFaults();
    }
}

// The stored list is read slowly; what the user adds meanwhile joins it, and nothing written in the
// meantime replaces it.
TEST_F(FavouritesAndRecentsTest, AnAddDuringASlowLoadJoinsTheStoredList)
{
    for (const std::string name : {"favourites.xml", "recents.xml"}) {
        SCOPED_TRACE(name);
        // Each list from an empty settings folder, which `store` makes.
        remove(*connection, s_settings);
        const bool isFavourites = name == "favourites.xml";
        const std::string element = isFavourites ? "favourite" : "recent";
        const std::string root = isFavourites ? "favourites" : "recents";
        // For the favourites this builds a favourites root with two favourite elements, each
        // holding just a url; neither id nor title is stored.
        std::string xml = "<?xml version=\"1.0\"?><" + root + ">";
        for (const char* path : {"/Contents/Projects/plan.txt", "/Contents/Projects/budget.csv"})
            xml += "<" + element + "><url>" + path + "</url></" + element + ">";
        store(name, xml + "</" + root + ">");
        // Read before the load: the connection serves one request at a time.
        const auto invoice = object("/Contents/Finance/invoice-2024.txt");
        s_emulator->addFault({.action = "stall", .method = "GET", .path = s_settings + name, .seconds = 2});
        std::unique_ptr<ServerStoredList> holder;
        std::function<std::vector<QString>()> paths;
        if (isFavourites) {
            auto list = favourites();
            connection->startTask(std::make_shared<FunctionTask>(list->loader()));
            list->addDavObject(invoice);
            // The two lists expose paths differently, so each branch supplies its own reader. The
            // raw pointer stays valid after the move below, since moving the unique_ptr leaves the
            // list where it is, owned by holder.
            paths = [list = list.get()] {
                std::vector<QString> held;
                for (const auto& item : list->items())
                    held.push_back(item->davObject()->path());
                return held;
            };
            holder = std::move(list);
        } else {
            auto list = std::make_unique<RecentsManager>(*connection);
            connection->startTask(std::make_shared<FunctionTask>(list->loader()));
            list->addDavObject(invoice);
            paths = [list = list.get()] {
                std::vector<QString> held;
                for (const auto& item : list->items())
                    held.push_back(item->urlPath());
                return held;
            };
            holder = std::move(list);
        }
        ASSERT_TRUE(waitUntil([&] { return !holder->isSavePending(); }));
        ASSERT_TRUE(waitUntil([&] { return holder->isLoaded(); }));
        settle(*holder);
        // Two stored entries and the one added during the read.
        EXPECT_EQ(paths().size(), 3u);
        const std::string saved = lastBodyOf("PUT", name);
        for (const char* path : {"/Contents/Projects/plan.txt", "/Contents/Projects/budget.csv",
                                 "/Contents/Finance/invoice-2024.txt"})
            EXPECT_NE(saved.find(std::string("<url>") + path + "</url>"), std::string::npos) << path << saved;
        s_emulator->clearFaults();
    }
}

// Containment is tested on a list that is never loaded. It holds for a favourite itself and for
// the folder around it, but not for a document elsewhere.
TEST_F(FavouritesAndRecentsTest, ContainmentByIdAndByParentFolder)
{
    auto list = favourites();
    const auto plan = object("/Contents/Projects/plan.txt");
    list->addDavObject(plan);
    list->addDavObject(plan);
    EXPECT_EQ(list->items().size(), 2) << "no check for duplicates";
    EXPECT_TRUE(list->containsDavObject(plan));
    EXPECT_TRUE(list->containsDavObject(object("/Contents/Projects/")));
    EXPECT_FALSE(list->containsDavObject(object("/Contents/Finance/invoice-2024.txt")));
    // Documents this client has just added, listed before the server's answer gave them an id: the one
    // favourited is contained, its namesake without an id is not.
    const auto folder = object("/Contents/Finance/")->asCollection()->davFolder();
    const auto added = GuiDavDocument::createWithDocument(folder->createDocument("added.txt"));
    const auto other = GuiDavDocument::createWithDocument(folder->createDocument("other.txt"));
    ASSERT_TRUE(added->velloxID().isEmpty());
    list->addDavObject(added);
    EXPECT_TRUE(list->containsDavObject(added));
    // The document is wrapped anew here, so the match can't depend on being handed the same
    // GuiDavDocument that was added.
    EXPECT_TRUE(
        list->containsDavObject(GuiDavDocument::createWithDocument(folder->findDocumentByName("added.txt"))));
    // Both documents have an empty id. Treating two empty ids as equal would wrongly report this
    // one as contained.
    EXPECT_FALSE(list->containsDavObject(other));
    // The list was never settled, so its timer is stopped before the test ends.
    list->cancelTimer();
}

// Recent Documents lists a document once, at its newest place: a list stored with a document twice (its
// id in one entry, only its path in the other) is read and written back with it once, and a document
// used again moves to the top.
TEST_F(FavouritesAndRecentsTest, ADocumentIsListedOnceAtItsNewestPlace)
{
    const std::string plan = "/Contents/Projects/plan.txt";
    const std::string budget = "/Contents/Projects/budget.csv";
    const std::string id = idOf(*connection, plan).toStdString();
    ASSERT_FALSE(id.empty());
    const auto recent = [](const std::string& inside) { return "<recent>" + inside + "</recent>"; };
    // Three entries are stored: plan with its id, budget, and plan again by path alone. The later
    // duplicate goes, leaving plan above budget.
    store("recents.xml",
          "<?xml version=\"1.0\"?><recents>" + recent("<id>" + id + "</id><url>" + plan + "</url>") +
              recent("<url>" + budget + "</url>") + recent("<url>" + plan + "</url>") + "</recents>");
    RecentsManager recents(*connection);
    recents.load();
    settle(recents);
    const auto titles = [&recents] {
        std::vector<std::string> shown;
        for (const auto& item : recents.items())
            shown.push_back(item->title().toStdString());
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"plan.txt", "budget.csv"}));
    const std::string written = lastBodyOf("PUT", "recents.xml");
    EXPECT_EQ(count("PUT"), 1) << "the list is mended on the server at once";
    EXPECT_NE(written.find("<url>" + plan + "</url>"), std::string::npos) << written;
    // The first and last occurrence coincide, so the path appears exactly once; the check before
    // it rules out that both are npos.
    EXPECT_EQ(written.find(plan), written.rfind(plan)) << written;

    // Opened again, from the folder the user reads: it moves to the top and stays one entry.
    for (const auto& used : {budget, plan, budget}) {
        recents.addDavObject(object(used));
        EXPECT_EQ(recents.items().size(), 2) << used;
        EXPECT_EQ(recents.items().front()->urlPath().toStdString(), used);
    }
}

} // namespace
} // namespace VelLox::Gui
