/*
 * Runs the property update task against an emulated server and checks the monitor events, the
 * requests sent, the cached document and the check-out state on the server. A full run sends
 * CHECKOUT, PROPPATCH and CHECKIN, and the first is left out when the cached document is already
 * checked out to the user. The task decides from the cache, so a test that needs an existing
 * check-out has to set it on the server and in the cache separately. Refusals found in the cache
 * send nothing; refusals by the server lead to a re-read and, where the task made the check-out
 * itself, to its undoing.
 */
#include "davclient/tasks/UpdatePropsTask.h"

#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace Names = VelLox::WebDAV::PropertyNames;

namespace {

// Folders and documents on the server outlive a single test, so each test uses document names of
// its own. The local files live in a folder made anew for each test.
class UpdatePropsTaskTest : public VelLox::Test::ServerSession
{
protected:
    UpdatePropsTaskTest() : ServerSession({.signIn = SignIn::Preset}) {}
    // A checked-in document of its own for each test, cached as a listing would leave it.
    std::shared_ptr<DavDocument> document(const std::string& name,
                                          const std::string& folder = "/Home/alice/Props/")
    {
        const std::string path = folder + name;
        try {
            // MKCOL fails on a folder that exists. Only the HTTP error is swallowed, so a network
            // failure still ends the test.
            ClientMKCOL::send(client->getConnection(), url(folder));
        } catch (const Net::HttpResponseException&) {
            // Made by an earlier test.
        }
        makeDocumentOnServer(path, m_files.write(name, "content of " + name));
        auto doc = client->getDocument(path);
        doc->setProperty(Names::CheckedIn, EmptyPropertyValue::create());
        return doc;
    }

    // One setting and one removal, so the PROPPATCH body has to carry both kinds of change.
    static Properties::PropPatchProperties changes()
    {
        Properties::PropPatchProperties properties;
        properties.setString("VELLOX:/Customer", "Globex");
        properties.removeProp("VELLOX:/Status");
        return properties;
    }

    VelLox::Test::TempDir m_files;
};

TEST_F(UpdatePropsTaskTest, CheckedInDocumentIsCheckedOutChangedAndCheckedIn)
{
    auto doc = document("plain.txt");
    auto task = UpdatePropsTask::create(client, doc, changes());
    EXPECT_EQ(task->toString(),
              "Update Document Properties: \"" + url("/Home/alice/Props/plain.txt").toString() + "\"");
    auto recorder = record(task);

    // No body travels: the monitors see the start, the full range and the end only.
    const std::vector<std::string> events = {"progress 0/100", "progress 100/100", "complete"};
    EXPECT_EQ(recorder->events(), events);
    // UNCHECKOUT is among the methods asked for but not among those expected, so a needless undo
    // after a successful run would appear as an extra entry.
    const std::vector<std::string> expected = {"CHECKOUT /Home/alice/Props/plain.txt",
                                               "PROPPATCH /Home/alice/Props/plain.txt",
                                               "CHECKIN /Home/alice/Props/plain.txt"};
    EXPECT_EQ(sentOf({"CHECKOUT", "PROPPATCH", "CHECKIN", "UNCHECKOUT"}), expected);
    const auto body = last("PROPPATCH").body;
    EXPECT_NE(body.find("Globex"), std::string::npos) << body;
    // A removal carries no value, so the name of the property is what has to be found in the body.
    EXPECT_NE(body.find("Status"), std::string::npos) << body;
    EXPECT_TRUE(reRead("/Home/alice/Props/plain.txt", "0"));
    EXPECT_TRUE(doc->isCheckedIn());
    EXPECT_FALSE(doc->isCheckedOut());
    // The helper gives the name of the user holding the check-out, and an empty text when nobody
    // does.
    EXPECT_EQ(checkedOutOnServer("/Home/alice/Props/plain.txt"), "");
}

TEST_F(UpdatePropsTaskTest, CachedDocumentShowsCheckedInBeforeTheServerIsReadAgain)
{
    auto doc = document("provisional.txt");
    // The server needs the check-out to accept the change and the check-in, and the cached mark
    // keeps the task from sending a CHECKOUT of its own.
    checkOutOnServer("/Home/alice/Props/provisional.txt", "alice");
    markCheckedOut(doc, "alice");
    doc->setProperty(Names::CheckedOutUserDisplayName, StringPropertyValue::create("Alice"));
    auto task = UpdatePropsTask::create(client, doc, changes());
    // Run here, not on the queue, so the queued re-read has not replaced the values yet.
    task->execute();
    EXPECT_TRUE(doc->hasProperty(Names::CheckedIn));
    // If one of these stayed behind, the cached document would look checked in and checked out at
    // the same time.
    for (const auto& name : {Names::CheckedOut, Names::CheckedOutUser, Names::CheckedOutUserDisplayName})
        EXPECT_FALSE(doc->hasProperty(name)) << name;
    // Lets the queued re-read finish before the fixture and its client are taken down.
    client->waitAll();
}

TEST_F(UpdatePropsTaskTest, DocumentCheckedOutToTheUserIsOnlyChangedAndCheckedIn)
{
    auto doc = document("mine.txt");
    checkOutOnServer("/Home/alice/Props/mine.txt", "alice");
    // The cached name differs from the login in case alone. An exact comparison would take it for
    // another user's check-out and refuse with error 8.
    markCheckedOut(doc, "ALICE");
    EXPECT_EQ(record(UpdatePropsTask::create(client, doc, changes()))->events().back(), "complete");
    const std::vector<std::string> expected = {"PROPPATCH /Home/alice/Props/mine.txt",
                                               "CHECKIN /Home/alice/Props/mine.txt"};
    EXPECT_EQ(sentOf({"CHECKOUT", "PROPPATCH", "CHECKIN"}), expected);
    EXPECT_EQ(checkedOutOnServer("/Home/alice/Props/mine.txt"), "");
}

TEST_F(UpdatePropsTaskTest, AdministratorEndsAnotherUsersCheckOut)
{
    // The returned object belongs to alice's client and is dropped. The administrator's task needs
    // the object from its own client, since a document of another client is refused with error 5.
    document("bobs.txt", "/Contents/Props/");
    checkOutOnServer("/Contents/Props/bobs.txt", "bob");
    auto admin = signIn("admin");
    auto adminDoc = admin->getDocument("/Contents/Props/bobs.txt");
    markCheckedOut(adminDoc, "bob");
    // Drops the requests of the preparation, so that the count below covers the task alone.
    s_emulator->clearRequests();
    EXPECT_EQ(record(UpdatePropsTask::create(admin, adminDoc, changes()), admin)->events().back(),
              "complete");
    // PROPPATCH and CHECKIN make two. Bob's check-out is used as it stands; a new CHECKOUT would
    // make three.
    EXPECT_EQ(sentOf({"CHECKOUT", "PROPPATCH", "CHECKIN"}).size(), 2u);
    EXPECT_EQ(checkedOutOnServer("/Contents/Props/bobs.txt"), "");
}

TEST_F(UpdatePropsTaskTest, RefusesBeforeAnyRequest)
{
    struct Case
    {
        std::string name;
        // Run inside the loop and not when the table is built, because the rights are reset before
        // each case and some cases change them again.
        std::function<std::shared_ptr<DavDocument>()> arrange;
        std::string event;
    };
    const Case cases[] = {
        {"checked out to another user",
         [&] {
             auto doc = client->getDocument("/Home/alice/Props/other.txt");
             markCheckedOut(doc, "bob");
             return doc;
         },
         "error 8 Document is not checked out"},
        {"no right to check out",
         [&] {
             client->setUserCapabilities("VIEW,CHKIN");
             return client->getDocument("/Home/alice/Props/norights.txt");
         },
         "error 1 Unable to checkout document"},
        {"no write permission",
         [&] {
             auto doc = client->getDocument("/Home/alice/Props/readonly.txt");
             Permissions read;
             read.set(Permissions::Read);
             doc->setPermissions(read);
             return doc;
         },
         "error 1 Unable to checkout document"},
        {"document of another client",
         [&] { return signIn("alice")->getDocument("/Home/alice/Props/foreign.txt"); },
         "error 5 Can only check in documents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the full rights, or the reduced list of the second case would decide the
        // outcome of the cases after it.
        client->setUserCapabilities(s_aliceRights);
        auto doc = c.arrange();
        // Comes after the arrangement, because signing in a second client may itself send
        // requests.
        s_emulator->clearRequests();
        EXPECT_EQ(record(UpdatePropsTask::create(client, doc, changes()))->events().back(), c.event);
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(UpdatePropsTaskTest, ServerRefusalsReReadWhatTheyConcern)
{
    struct Case
    {
        std::string method;
        int status;
        bool folderReRead;
        bool documentReRead;
        // The task's own check-out is undone, so a failed update leaves nothing locked.
        bool uncheckout;
    };
    const Case cases[] = {
        {"PROPPATCH", 404, true, false, true},
        {"PROPPATCH", 403, false, true, true},
        // Anything but Multi-Status fails, also a success status.
        {"PROPPATCH", 200, false, true, true},
        {"CHECKIN", 409, false, true, true},
        {"CHECKOUT", 423, false, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status));
        // The names run from refused1.txt to refused5.txt, so a fault or a recorded request of one
        // row cannot match the document of another.
        const std::string name = "refused" + std::to_string(++n) + ".txt";
        auto doc = document(name);
        // The fault is bound to one method, so the CHECKOUT before it and the UNCHECKOUT after it
        // get their normal answers.
        addFault("status", c.method, "/Home/alice/Props/" + name, c.status);
        auto recorder = record(UpdatePropsTask::create(client, doc, changes()));
        // The first seven characters are "error 2"; the message after the code differs between
        // refusals and is left open.
        EXPECT_EQ(recorder->events().back().substr(0, 7), "error 2") << recorder->events().back();
        EXPECT_EQ(reRead("/Home/alice/Props/", "1"), c.folderReRead);
        EXPECT_EQ(reRead("/Home/alice/Props/" + name, "0"), c.documentReRead);
        const auto unchecked = sentOf({"UNCHECKOUT"});
        // The exact count also catches an undo that is sent twice.
        EXPECT_EQ(std::count(unchecked.begin(), unchecked.end(), "UNCHECKOUT " + target("/Home/alice/Props/" + name)),
                  c.uncheckout ? 1 : 0);
        EXPECT_EQ(checkedOutOnServer("/Home/alice/Props/" + name), "");
    }
}

// Counterpart of the rows above: the check-out existed before the task started, so undoing it
// would take away a lock the user still wants.
TEST_F(UpdatePropsTaskTest, RefusalKeepsACheckOutTheUserAlreadyHeld)
{
    auto doc = document("held.txt");
    checkOutOnServer("/Home/alice/Props/held.txt", "alice");
    markCheckedOut(doc, "alice");
    addFault("status", "PROPPATCH", "/Home/alice/Props/held.txt", 403);
    EXPECT_EQ(record(UpdatePropsTask::create(client, doc, changes()))->events().back().substr(0, 7), "error 2");
    EXPECT_TRUE(sentOf({"UNCHECKOUT"}).empty());
    EXPECT_EQ(checkedOutOnServer("/Home/alice/Props/held.txt"), "alice");
}

TEST_F(UpdatePropsTaskTest, NullArgumentsAreRefused)
{
    EXPECT_THROW(UpdatePropsTask::create(nullptr, client->getDocument("/Home/alice/x"), changes()),
                 Exception);
    try {
        UpdatePropsTask::create(client, nullptr, changes());
        FAIL();
    } catch (const Exception& e) {
        // The message has to name the missing argument, which tells this refusal from the one for
        // a missing client.
        EXPECT_NE(std::string(e.what()).find("Invalid NULL argument document"), std::string::npos)
            << e.what();
    }
}

} // namespace
