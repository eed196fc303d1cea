/*
 * Runs the tasks that make a folder, edit its settings, or ensure that a whole path of folders
 * exists, against an emulated WebDAV server. A test builds a task, runs it through record() and
 * then checks the last event, the requests the emulator logged and the client's cached folder
 * tree. Server and cache are prepared separately, because the tasks decide some refusals from the
 * cache and learn others from the server's answer. The request log is shared by set-up and task,
 * so it is cleared between the two wherever the exact requests matter.
 */
#include "davclient/tasks/MakeCollectionTask.h"

#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "support/client/ServerSession.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

// Age limit for needsChildUpdate(), large enough that a folder just marked with
// setChildUpdateDone() still counts as fresh. The false entries for re-reads in the refusal table
// rely on that.
constexpr std::int64_t s_anyAge = 1000000;

// Fixture for the folder tasks. Paths given to folder(), makeOnServer() and existsOnServer() are
// absolute and end in a slash, while names given to the cache are plain text.
class MakeCollectionTaskTest : public VelLox::Test::ServerSession
{
protected:
    MakeCollectionTaskTest() : ServerSession({.signIn = SignIn::Preset}) {}
    std::shared_ptr<DavCollection> folder(const std::string& path) { return client->getCollection(path); }

    // Makes the folder on the server without the client's cache knowing.
    void makeOnServer(const std::string& encodedPath)
    {
        ClientMKCOL::send(client->getConnection(), url(encodedPath));
        // Drops the set-up's own MKCOL from the log, which would otherwise turn up in the lists
        // that sentOf({"MKCOL"}) is compared with.
        s_emulator->clearRequests();
    }

    // Asks the server rather than the cache, and counts any 2xx answer as existing. The HEAD it
    // sends is logged like other requests, so compare HEAD lists before calling this.
    bool existsOnServer(const std::string& encodedPath)
    {
        const auto status = ClientHEAD::send(client->getConnection(), url(encodedPath));
        return status >= 200 && status < 300;
    }

    // Its children re-read by a queued listing, or left stale for the next view.
    bool refreshed(const std::shared_ptr<DavCollection>& object)
    {
        // A stale child list is proof enough, since the next view has to read it again. The log is
        // searched only when the list counts as fresh, which is also the state after a queued
        // listing has finished.
        if (object->needsChildUpdate(s_anyAge))
            return true;
        // Depth 1 asks for the folder and its direct children. A PROPFIND with another depth does
        // not count here, nor does one for a different folder, since the target must equal the
        // encoded path exactly.
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPFIND" && request.header("Depth") == "1" &&
                request.target == object->getUrl().getPath())
                return true;
        return false;
    }
};

TEST_F(MakeCollectionTaskTest, MakesTheFolderThenWritesItsSettingsAndCachesIt)
{
    auto parent = folder("/Home/alice/");
    // Marked as fresh beforehand, so that refreshed(parent) at the end can only be true through
    // the task's own doing.
    parent->setChildUpdateDone();
    auto task = MakeCollectionTask::create(client, parent, "Plans 2025");
    // Given, an empty tag list is written: the folder the user set up asks no tags of its documents.
    task->setFileMetaTags(Properties::MetaTagList());
    auto recorder = record(task);

    EXPECT_EQ(recorder->events().back(), "complete");
    // The settings are addressed to the new folder's own URL, so the PROPPATCH has to follow the
    // MKCOL.
    const std::vector<std::string> expected = {"MKCOL /Home/alice/Plans%202025/",
                                               "PROPPATCH /Home/alice/Plans%202025/"};
    EXPECT_EQ(sentOf({"MKCOL", "PROPPATCH"}), expected);
    EXPECT_NE(last("PROPPATCH").body.find("filemetatags"), std::string::npos) << last("PROPPATCH").body;
    // The cache is searched by the plain name, while the URL of the folder found holds the encoded
    // form, Plans%202025.
    auto made = parent->findCollectionByName("Plans 2025");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getUrl().getPath(), "/Home/alice/Plans%202025/");
    EXPECT_TRUE(refreshed(parent));
    EXPECT_TRUE(existsOnServer("/Home/alice/Plans%202025/"));
}

// The new folder shows in its parent at once, not after the parent's re-read, which waits on the job
// queue behind the rest of a task list (an add of folders).
TEST_F(MakeCollectionTaskTest, TheParentIsToldOfTheFolderBeforeTheTaskEnds)
{
    auto parent = folder("/Home/alice/");
    // The check is passed as a function, so the parent is searched when the helper calls it and
    // not while the arguments are being built, when the folder cannot be there yet.
    EXPECT_TRUE(toldBeforeTheEnd(MakeCollectionTask::create(client, parent, "Arrived"), parent,
                                 [&] { return parent->findCollectionByName("Arrived") != nullptr; }));
    EXPECT_TRUE(completed());
    // Made empty, its list is known without a read: what the add puts into it may be listed at once.
    const auto made = parent->findCollectionByName("Arrived");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->hasReadChildList());
}

TEST_F(MakeCollectionTaskTest, NamesItselfAfterTheFolderAndWhereItGoes)
{
    // These tasks are built but not run, so neither the relative folder nor the ensured path has
    // to exist for their texts to be checked.
    auto task =
        MakeCollectionTask::create(client, folder("/Home/alice/"), FileName("Sub Folder/Inner"), "New");
    EXPECT_EQ(task->getDescription(), "Creating folder: New");
    EXPECT_EQ(task->getFullDescription(false), "Create folder: New in /Home/alice/Sub%20Folder");
    EXPECT_EQ(task->toString(), "Make collection \"New\"");
    EnsureCollectionExistsTask ensure(client, "/Home/alice/Mein%20Ordner");
    // The short text decodes the last part of the path, so Mein%20Ordner reads as Mein Ordner. The
    // full text keeps the path as it was passed in.
    EXPECT_EQ(ensure.getDescription(), "Create folder: Mein Ordner");
    EXPECT_EQ(ensure.toString(), "Create folder: Mein Ordner");
    EXPECT_EQ(ensure.getFullDescription(false), "Ensure collection Exists \"/Home/alice/Mein%20Ordner\"");
}

TEST_F(MakeCollectionTaskTest, TemplateTakesThePlaceOfTheTagList)
{
    struct Case
    {
        std::uint32_t protocol;
        std::string folderName;
        std::string templatePath;
    };
    // The same template name gives two different paths: with protocol 8 its space is written as
    // %20, with protocol 1 it stays a space.
    const Case cases[] = {
        {8, "Templated A", "/VelLoxConfig/Templates/Project%20Folder"},
        // The first protocol version takes the template name as it is.
        {1, "Templated B", "/VelLoxConfig/Templates/Project Folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        s_emulator->clearRequests();
        client->setServerProtocol(c.protocol);
        // The folder name differs per case, because the folder made in the first round is still
        // there in the second and would be refused as a duplicate.
        auto task = MakeCollectionTask::create(client, folder("/Home/alice/"), c.folderName);
        task->setTemplate("Project Folder");
        EXPECT_EQ(record(task)->events().back(), "complete");
        const auto body = last("PROPPATCH").body;
        EXPECT_NE(body.find("Template_Name"), std::string::npos) << body;
        // The surrounding angle brackets make this a match of the element's entire text, so a bare
        // template name, or a path with anything before or after it, fails.
        EXPECT_NE(body.find(">" + c.templatePath + "<"), std::string::npos) << body;
        EXPECT_EQ(body.find("filemetatags"), std::string::npos) << body;
    }
}

TEST_F(MakeCollectionTaskTest, RefusesBeforeAnyRequest)
{
    struct Case
    {
        std::string name;
        // A function rather than a finished task, so that the cached objects, permissions and
        // rights of a case are set up when its turn comes, after the loop has restored the user's
        // rights.
        std::function<std::shared_ptr<MakeCollectionTask>()> make;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"relative folder not cached",
         [&] {
             // The relative path is resolved among the cached folders. Nowhere is not cached under
             // alice, so there is no folder to create X in.
             return MakeCollectionTask::create(client, folder("/Home/alice/"), FileName("Nowhere/Deeper"),
                                               "X");
         },
         5, "Parent is not a collection"},
        {"parent of another client",
         [&] {
             // The path is the same as in the other cases, but the folder object belongs to a
             // second signed-in client, and the task does not accept it as a parent.
             return MakeCollectionTask::create(client, signIn("alice")->getCollection("/Home/alice/"), "X");
         },
         5, "Parent is not a collection"},
        {"no parent", [&] { return MakeCollectionTask::create(client, nullptr, "X"); }, 5,
         "Parent is not a collection"},
        {"document of the same name in another case",
         [&] {
             // The clash is found in the cached children, without asking the server. Names are
             // compared without regard to case, and a document blocks a folder just as another
             // folder does.
             auto parent = folder("/Home/alice/Clash/");
             parent->createDocument("Report");
             return MakeCollectionTask::create(client, parent, "REPORT");
         },
         7, "Folder already contains object of same name"},
        {"folder of the same name",
         [&] {
             auto parent = folder("/Home/alice/Clash/");
             parent->createCollection("Inner");
             return MakeCollectionTask::create(client, parent, "inner");
         },
         7, "Folder already contains object of same name"},
        {"no write permission",
         [&] {
             // The permissions are set on the cached folder object alone, so this refusal too is
             // reached without a request.
             auto parent = folder("/Home/alice/ReadOnly/");
             Permissions readOnly;
             readOnly.set(Permissions::Read);
             parent->setPermissions(readOnly);
             return MakeCollectionTask::create(client, parent, "X");
         },
         6, "Parent does not have create permission"},
        {"directly in the home-folder root",
         [&] { return MakeCollectionTask::create(client, folder("/Home/"), "X"); }, 1,
         "Unable to add subfolder to folder"},
        {"without the right to add folders",
         [&] {
             // The same rights let a folder named .views through in
             // DotFoldersNeedNoRightToAddFolders, so this refusal depends on the new folder's name
             // as well as on the rights.
             client->setUserCapabilities("ADDD,VIEW");
             return MakeCollectionTask::create(client, folder("/Home/alice/"), "X");
         },
         1, "Unable to add subfolder to folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rights stay on the client from one round to the next, so they are restored before each
        // case is built.
        client->setUserCapabilities(s_aliceRights);
        auto task = c.make();
        // Cleared after make(), since building a case may itself reach the server, as the second
        // sign-in does. What is left in the log then belongs to the task.
        s_emulator->clearRequests();
        auto recorder = record(task);
        EXPECT_EQ(recorder->events().back(), fmt::format("error {} {}", c.code, c.text));
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(sent().empty()) << sent().front();
    }
}

TEST_F(MakeCollectionTaskTest, DotFoldersNeedNoRightToAddFolders)
{
    // The parent must really exist here, because this task gets as far as sending its MKCOL, and a
    // server answers 409 when the parent is missing.
    makeOnServer("/Home/alice/Dotted/");
    client->setUserCapabilities("ADDD,VIEW");
    auto recorder = record(MakeCollectionTask::create(client, folder("/Home/alice/Dotted/"), ".views"));
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_TRUE(existsOnServer("/Home/alice/Dotted/.views/"));
}

TEST_F(MakeCollectionTaskTest, NotConnectedFailsWithoutARequest)
{
    // A second client that is given an address and a user but is not connected. It is passed to
    // record() too, because the task belongs to it and not to the fixture's client.
    auto offline = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
    offline->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
    auto recorder =
        record(MakeCollectionTask::create(offline, offline->getCollection("/Home/alice/"), "X"), offline);
    EXPECT_EQ(recorder->events().back(), "error 1 Not connected to server");
    EXPECT_TRUE(sent().empty());
}

TEST_F(MakeCollectionTaskTest, ServerRefusalsAreReportedAndTheRightFolderReRead)
{
    struct Case
    {
        std::string method;
        int status;
        std::string event; // the monitors' error, without the server's text
        bool parentReRead;
        bool targetReRead;
    };
    // Three folders are involved: the parent handed to the task, its subfolder Sub in which the
    // new folder goes, and New itself. The last two columns tell whether the parent or Sub is read
    // again after the refusal.
    const Case cases[] = {
        {"MKCOL", 403, "error 6 Parent does not have create permission", false, false},
        {"MKCOL", 405, "error 6 Parent does not have create permission", false, false},
        // An intermediate folder is missing on the server: the task's parent is read again.
        {"MKCOL", 409, "error 2", true, false},
        {"MKCOL", 507, "error 2", false, true},
        // The folder was made; the refused settings are reported as such, not as a missing create right.
        {"PROPPATCH", 403, "error 2", false, true},
        {"PROPPATCH", 500, "error 2", false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status));
        // Gives each case a tree of its own, Refused1 to Refused6, so that neither a fault nor a
        // cached state carries over to the next case.
        const std::string name = "Refused" + std::to_string(++n);
        makeOnServer("/Home/alice/" + name + "/");
        makeOnServer("/Home/alice/" + name + "/Sub/");
        auto parent = folder("/Home/alice/" + name + "/");
        // Sub is needed in the cache as well as on the server, because the relative path given to
        // the task is looked up among cached folders.
        auto target = parent->createCollection("Sub");
        // Both lists start out fresh. Without this, refreshed() could report a re-read for a
        // folder that the task left alone.
        parent->setChildUpdateDone();
        target->setChildUpdateDone();
        // The fault is tied to one method and one path. In the PROPPATCH cases the MKCOL therefore
        // succeeds and the refusal hits the settings of a folder that already exists.
        addFault("status", c.method, "/Home/alice/" + name + "/Sub/New", c.status);
        auto task = MakeCollectionTask::create(client, parent, FileName("Sub"), "New");
        // Gives the task something to write. With nothing set it sends just the MKCOL, and the
        // PROPPATCH cases would end in complete.
        task->setFileMetaTags(Properties::MetaTagList());
        auto recorder = record(task);
        const auto last = recorder->events().back();
        // Compares only as many characters as the expected text has: for error 2 that is the first
        // seven, so the server's text after it may vary.
        EXPECT_EQ(last.substr(0, c.event.size()), c.event) << last;
        EXPECT_EQ(refreshed(parent), c.parentReRead);
        EXPECT_EQ(refreshed(target), c.targetReRead);
        // Refused settings do not undo the folder: it stays on the server after a failed PROPPATCH
        // and is absent after a failed MKCOL.
        EXPECT_EQ(existsOnServer("/Home/alice/" + name + "/Sub/New/"), c.method == "PROPPATCH");
    }
}

TEST_F(MakeCollectionTaskTest, RelativePathLeadsToTheCachedSubFolder)
{
    // Made from the outside in, since a MKCOL needs its parent to exist. The cache is then given
    // the same levels under their plain names.
    makeOnServer("/Home/alice/Rel/");
    makeOnServer("/Home/alice/Rel/One/");
    makeOnServer("/Home/alice/Rel/One/Two%20B/");
    auto parent = folder("/Home/alice/Rel/");
    parent->createCollection("One")->createCollection("Two B");
    auto recorder = record(MakeCollectionTask::create(client, parent, FileName("One/Two B"), "Three & Four"));
    EXPECT_EQ(recorder->events().back(), "complete");
    // One MKCOL is enough because the levels above exist. In the new name the spaces become %20
    // and the ampersand %26.
    EXPECT_EQ(sentOf({"MKCOL"}),
              std::vector<std::string>{"MKCOL /Home/alice/Rel/One/Two%20B/Three%20%26%20Four/"});
    EXPECT_TRUE(parent->findSubFolderByName(FileName("One/Two B/Three & Four")));
}

TEST_F(MakeCollectionTaskTest, DocumentTagsAreWrittenOnlyWhenGiven)
{
    // Tasks that were given no tag list (other folders of a several-folder edit, enclosed folders whose
    // document tags were not asked for) leave the folder's list alone.
    struct Case
    {
        std::string name;
        bool giveTags;
        bool giveProperty;
        std::vector<std::string> sent;
        bool writesTags;
    };
    // Not calling setFileMetaTags() differs from passing an empty list: the first leaves the tags
    // out of the request, the second writes an empty list. With neither tags nor properties, the
    // edit completes without sending anything.
    const Case cases[] = {
        {"Nothing", false, false, {}, false},
        {"OnlyTag", false, true, {"PROPPATCH /Home/alice/OnlyTag/"}, false},
        {"EmptyList", true, false, {"PROPPATCH /Home/alice/EmptyList/"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeOnServer("/Home/alice/" + c.name + "/");
        auto target = folder("/Home/alice/" + c.name + "/");
        target->setFullUpdateDone();
        auto task = EditCollectionTask::create(client, target);
        EXPECT_EQ(task->toString(), "Edit collection \"" + c.name + "\"");
        if (c.giveTags)
            task->setFileMetaTags(Properties::MetaTagList());
        if (c.giveProperty) {
            Properties::PropPatchProperties tag;
            tag.setString("VELLOX:/Customer", "Acme");
            task->setProperties(tag);
        }
        EXPECT_EQ(record(task)->events().back(), "complete");
        EXPECT_EQ(sentOf({"PROPPATCH", "MKCOL"}), c.sent);
        if (!c.sent.empty()) {
            EXPECT_EQ(last("PROPPATCH").body.find("filemetatags") != std::string::npos, c.writesTags)
                << last("PROPPATCH").body;
        }
        // Each round already starts with a cleared log through makeOnServer(). This call matters
        // after the last round, where it keeps the PROPPATCH for EmptyList out of the check on
        // Plain below.
        s_emulator->clearRequests();
    }
    // Made with nothing set: the folder only.
    auto task = MakeCollectionTask::create(client, folder("/Home/alice/"), "Plain");
    EXPECT_EQ(record(task)->events().back(), "complete");
    EXPECT_EQ(sentOf({"PROPPATCH", "MKCOL"}), std::vector<std::string>{"MKCOL /Home/alice/Plain/"});
}

TEST_F(MakeCollectionTaskTest, EditWritesColumnsOrderAndFurtherProperties)
{
    makeOnServer("/Home/alice/Columns/");
    auto task = EditCollectionTask::create(client, folder("/Home/alice/Columns/"));
    OrderedPropertyNameList order;
    order.push_back("VELLOX:/Customer", 0);
    task->setPropertyOrder(order);
    Properties::PropPatchProperties more;
    more.setString("VELLOX:/Colour", "teal");
    // A removal and a value to set go into the same request, which the order check at the end
    // needs.
    more.removeProp("VELLOX:/Shade");
    task->setProperties(more);
    EXPECT_EQ(record(task)->events().back(), "complete");
    const auto body = last("PROPPATCH").body;
    EXPECT_NE(body.find("folder-meta-tag-order"), std::string::npos) << body;
    EXPECT_NE(body.find("teal"), std::string::npos) << body;
    EXPECT_NE(body.find("Shade"), std::string::npos) << body;
    // WebDAV carries out the instructions of a PROPPATCH in document order, so removals are
    // expected ahead of new values. A body without any removal fails too, since npos is not less
    // than a position.
    EXPECT_LT(body.find("remove"), body.find("set>")) << body;
}

TEST_F(MakeCollectionTaskTest, EditFailures)
{
    struct Case
    {
        std::string name;
        std::function<std::shared_ptr<EditCollectionTask>()> make;
        std::string event;
        bool requestSent;
    };
    // The first two cases are refused locally with codes 5 and 6. A 403 from the server is
    // reported with code 2 instead, so the code tells a local permission refusal from one by the
    // server.
    const Case cases[] = {
        {"no folder", [&] { return EditCollectionTask::create(client, nullptr); },
         "error 5 WebDavClient Exception", false},
        {"no write permission",
         [&] {
             auto target = folder("/Home/alice/EditRO/");
             Permissions readOnly;
             readOnly.set(Permissions::Read);
             target->setPermissions(readOnly);
             return EditCollectionTask::create(client, target);
         },
         "error 6 WebDavClient Exception", false},
        {"refused by the server",
         [&] {
             addFault("status", "PROPPATCH", "/Home/alice/EditRefused", 403);
             auto task = EditCollectionTask::create(client, folder("/Home/alice/EditRefused/"));
             // An edit with nothing set sends no PROPPATCH, so without this list the fault would
             // not be hit.
             task->setFileMetaTags(Properties::MetaTagList());
             return task;
         },
         "error 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_emulator->clearRequests();
        auto task = c.make();
        auto recorder = record(task);
        EXPECT_EQ(recorder->events().back().substr(0, c.event.size()), c.event);
        EXPECT_EQ(!sentOf({"PROPPATCH"}).empty(), c.requestSent);
    }
}

TEST_F(MakeCollectionTaskTest, EnsureAsksEveryLevelAndMakesOnlyTheMissingOnes)
{
    // The doubled slash in front and the slash at the end do not add levels: the first folder
    // asked for is /Home/.
    auto task = std::make_shared<EnsureCollectionExistsTask>(client, "//Home/alice/Ensured%20A/B/");
    Properties::PropPatchProperties properties;
    properties.setString("VELLOX:/Origin", "ensured");
    task->setProperties(properties);
    EXPECT_EQ(record(task)->events().back(), "complete");
    // Each level is asked for before the next one is touched. Home and alice answer their HEAD and
    // need nothing more, while the two missing folders are made and given the properties before
    // the walk goes deeper.
    const std::vector<std::string> expected = {
        "HEAD /Home/",
        "HEAD /Home/alice/",
        "HEAD /Home/alice/Ensured%20A/",
        "MKCOL /Home/alice/Ensured%20A/",
        "PROPPATCH /Home/alice/Ensured%20A/",
        "HEAD /Home/alice/Ensured%20A/B/",
        "MKCOL /Home/alice/Ensured%20A/B/",
        "PROPPATCH /Home/alice/Ensured%20A/B/",
    };
    EXPECT_EQ(sentOf({"HEAD", "MKCOL", "PROPPATCH"}), expected);
    EXPECT_NE(last("PROPPATCH").body.find("ensured"), std::string::npos);
    EXPECT_TRUE(client->getRoot()->findSubFolderByName(FileName("Home/alice/Ensured A/B")));

    // The cached placeholders do not stand in for the server's answer: a second run asks again.
    s_emulator->clearRequests();
    EXPECT_EQ(record(std::make_shared<EnsureCollectionExistsTask>(client, "/Home/alice/Ensured%20A/B"))
                  ->events()
                  .back(),
              "complete");
    // Four levels, Home, alice, Ensured A and B, make four requests. As the list covers HEAD and
    // MKCOL together, the next check shows that all four are HEAD.
    EXPECT_EQ(sentOf({"HEAD", "MKCOL"}).size(), 4u);
    EXPECT_TRUE(sentOf({"MKCOL"}).empty());
}

TEST_F(MakeCollectionTaskTest, EnsureFailsAtTheFirstFolderItCannotMake)
{
    struct Case
    {
        std::string name;
        std::function<void()> arrange;
        std::string event;
    };
    // The names in these entries must follow the order of the table, because the loop numbers its
    // targets Blocked1, Blocked2 and Blocked3.
    const Case cases[] = {
        {"refused MKCOL", [] { addFault("status", "MKCOL", "/Home/alice/Blocked1", 403); },
         "error 6 Parent does not have create permission"},
        {"server error", [] { addFault("status", "MKCOL", "/Home/alice/Blocked2", 507); }, "error 2"},
        {"a document in the way", [&] { client->getCollection("/Home/alice/")->createDocument("Blocked3"); },
         "error 7 Folder already contains object of same name"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Blocked" + std::to_string(++n);
        c.arrange();
        s_emulator->clearRequests();
        auto recorder = record(
            std::make_shared<EnsureCollectionExistsTask>(client, "/Home/alice/" + name + "/Below/Deeper"));
        EXPECT_EQ(recorder->events().back().substr(0, c.event.size()), c.event) << recorder->events().back();
        // Neither Below nor Deeper may appear in any request: once a level cannot be made, the
        // walk ends there.
        for (const auto& request : sent())
            EXPECT_EQ(request.find("Below"), std::string::npos) << request;
    }
}

TEST_F(MakeCollectionTaskTest, EnsureFailsWhenTheServerCannotBeReached)
{
    // Every try: the connection may send an unanswered request again once.
    addFault("close", "HEAD", "/Home/alice/Unreachable", 0, 0);
    auto recorder = record(std::make_shared<EnsureCollectionExistsTask>(client, "/Home/alice/Unreachable/X"));
    EXPECT_EQ(recorder->events().back().substr(0, 7), "error 9");
    // A HEAD without an answer is not taken to mean that the folder is missing, so no attempt is
    // made to create it.
    EXPECT_TRUE(sentOf({"MKCOL"}).empty());
}

} // namespace
