/*
 * Runs check-ins against the emulator and compares three things: the requests sent, what the
 * server then holds, and what is left in the cache and on disk. The fixture's document() prepares
 * a file whose check-out state agrees on both sides, and dialogue() reduces the request log to the
 * methods that matter. The tests go from a plain check-in through append mode, clean-up and
 * refusals to packages sent as one archive. Where a request is refused, faults are planted for one
 * method and path, so each case needs a document name of its own. A short test of the string
 * reader closes the set.
 */
#include "davclient/tasks/CheckinTask.h"

#include "common/Hash_MD5.h"
#include "common/System.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/StringReader.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace fs = std::filesystem;
namespace Names = VelLox::WebDAV::PropertyNames;

namespace {

// Looks at the owner's write bit alone; the bits for group and others do not count.
bool writable(const fs::path& path)
{
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

class CheckinTaskTest : public VelLox::Test::ServerSession
{
protected:
    CheckinTaskTest() : ServerSession({.signIn = SignIn::Preset}) {}
    // A document on the server, checked out by `holder` ("" keeps it checked in), cached as read.
    std::shared_ptr<DavDocument> document(const std::string& name, const std::string& holder = "alice")
    {
        try {
            ClientMKCOL::send(client->getConnection(), url("/Contents/Checkin/"));
        } catch (const Net::HttpResponseException&) {
            // Made by an earlier test.
        }
        const std::string path = "/Contents/Checkin/" + name;
        // The first content comes from a file with the prefix "original-", so a test can write its
        // own local file under the plain name without the two colliding.
        makeDocumentOnServer(path, m_files.write("original-" + name, "version one"));
        auto doc = client->getDocument(path);
        if (holder.empty()) {
            // Here the state is set on the client's object alone, since a document just made needs
            // no check-out on the server. With a holder, both the server and the object are marked
            // so that they agree.
            doc->setProperty(Names::CheckedIn, EmptyPropertyValue::create());
        } else {
            checkOutOnServer(path, holder);
            markCheckedOut(doc, holder);
        }
        return doc;
    }

    // Path of the stored file in the emulator's repository, so that content can be read without
    // sending a request.
    fs::path onServer(const std::string& name) const
    {
        return s_emulator->repository() / "tree" / "Contents" / "Checkin" / name;
    }

    static std::vector<std::string> dialogue()
    {
        std::vector<std::string> methods;
        // A line such as "PUT /Contents/Checkin/a.txt" is cut at its first space and gives "PUT".
        // Methods not listed here, such as the PROPFIND of a re-read, are left out and cannot
        // disturb the comparison.
        for (const auto& line : sentOf({"CHECKOUT", "PUT", "PROPPATCH", "CHECKIN", "UNCHECKOUT"}))
            methods.push_back(line.substr(0, line.find(' ')));
        return methods;
    }

    VelLox::Test::TempDir m_files;
};

TEST_F(CheckinTaskTest, ContentAndPropertiesBecomeTheNewVersion)
{
    auto doc = document("report.txt");
    // Tags the caller does not name (a row colour, a tag whose definition is gone) and one it removes.
    {
        ClientPROPPATCH patch(client->getConnection(), url("/Contents/Checkin/report.txt"));
        patch.setString("VELLOX:/Kept", "stays");
        patch.setString("VELLOX:/Gone", "removed");
        patch.send();
        // Without this the PROPPATCH of the preparation would appear in dialogue() as if the
        // check-in had sent it.
        s_emulator->clearRequests();
    }
    // The two tags were set by a direct request, so the cached object is given them by hand. The
    // later check that Gone has left the cache would otherwise prove nothing.
    doc->setProperty("VELLOX:/Kept", StringPropertyValue::create("stays"));
    doc->setProperty("VELLOX:/Gone", StringPropertyValue::create("removed"));
    const auto local = m_files.write("report.txt", "version two");
    Properties::PropPatchProperties properties;
    properties.setString("VELLOX:/Customer", "Initech");
    properties.removeProp("VELLOX:/Gone");
    auto task = CheckinTask::create(client, doc, FileName(local.string()), properties, false);
    EXPECT_EQ(task->getDescription(), "Check in: report.txt");
    EXPECT_EQ(task->toString(), "Check in \"" + url("/Contents/Checkin/report.txt").toString() + "\"");
    // Called directly, so the task runs on the test's own thread and has ended when the checks
    // begin.
    task->execute();

    // The document is already checked out to alice, so no CHECKOUT comes first. The properties go
    // before CHECKIN, while the document is still checked out.
    EXPECT_EQ(dialogue(), (std::vector<std::string>{"PUT", "PROPPATCH", "CHECKIN"}));
    EXPECT_EQ(VelLox::Test::readFile(onServer("report.txt")), "version two");
    const auto body = last("PROPPATCH").body;
    Hash_MD5 md5;
    md5.calculate(FileName(local.string()));
    // The checksum is searched with the brackets around it, so it must be the entire text of an
    // element and not part of a longer value.
    for (const auto& text : {std::string("Gone"), std::string("Initech"), std::string("file-modified"),
                             std::string("file-created"), ">" + md5.toString() + "<"})
        EXPECT_NE(body.find(text), std::string::npos) << text << " in " << body;
    // A server carries out the instructions of a PROPPATCH in document order, so removals have to
    // stand before the new values.
    EXPECT_LT(body.find("remove"), body.find("Initech"));
    // Only what the caller removed goes: the tags it did not name stay on the server.
    EXPECT_EQ(body.find("Kept"), std::string::npos) << body;
    EXPECT_FALSE(doc->hasProperty("VELLOX:/Gone"));
    // The cache shows the result before the server is read again.
    EXPECT_TRUE(doc->isCheckedIn());
    EXPECT_FALSE(doc->isCheckedOut());
    EXPECT_FALSE(doc->hasProperty(Names::CheckedOutUser));
    EXPECT_EQ(doc->getPropertyString("VELLOX:/Customer"), "Initech");
    // Lets the queued work finish before the server's state is compared.
    client->waitAll();
    EXPECT_EQ(checkedOutOnServer("/Contents/Checkin/report.txt"), "");
    // Kept was put on the object by hand above, so the document is asked for again to see what the
    // server holds.
    const auto reread =
        client->getRefreshManager()->getDocument(UrlName("/Contents/Checkin/report.txt"), true);
    EXPECT_EQ(reread->getPropertyString("VELLOX:/Kept"), "stays");
    EXPECT_FALSE(reread->hasProperty("VELLOX:/Gone"));
    // Outside the working folder the copy stays writable.
    EXPECT_TRUE(writable(local));
}

TEST_F(CheckinTaskTest, AppendModeChecksOutAsNeeded)
{
    struct Case
    {
        std::string holder;
        std::vector<std::string> dialogue;
        bool message;
        std::string endsWith; // the server's holder afterwards
    };
    // A document that was checked in is checked out for the append and ends free. One that alice
    // already held needs no CHECKOUT at first, but CHECKIN releases it, so a CHECKOUT follows to
    // give her the hold back.
    const Case cases[] = {
        {"", {"CHECKOUT", "PUT", "PROPPATCH", "CHECKIN"}, false, ""},
        {"alice", {"PUT", "PROPPATCH", "CHECKIN", "CHECKOUT"}, true, "alice"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        // Both rows work in the same server folder, so the counter gives each its own document:
        // merge1.txt, then merge2.txt.
        const std::string name = "merge" + std::to_string(++n) + ".txt";
        auto doc = document(name, c.holder);
        auto task =
            CheckinTask::create(client, doc, FileName(m_files.write(name, "appended").string()), {}, false);
        task->enableAppend();
        EXPECT_EQ(task->getDescription(), "Merge: " + name);
        auto recorder = record(task);
        EXPECT_EQ(recorder->events().back(), "complete");
        EXPECT_EQ(dialogue(), c.dialogue);
        const auto events = recorder->events();
        // Counts whole events, so the notice must come exactly once for alice and not at all for
        // the document that was checked in.
        EXPECT_EQ(std::count(events.begin(), events.end(), "message Document is already checked out by you"),
                  c.message ? 1 : 0);
        EXPECT_EQ(checkedOutOnServer("/Contents/Checkin/" + name), c.endsWith);
    }
}

TEST_F(CheckinTaskTest, PropertiesOnlyCheckInKeepsTheLocalFile)
{
    auto doc = document("props.txt");
    const auto local = m_files.write("props.txt", "not sent");
    auto task = CheckinTask::createProppatchCheckin(client, doc, FileName(local.string()), {}, true);
    EXPECT_EQ(record(task)->events().back(), "complete");
    // No PUT is sent, which is why the server still has "version one" although the local file says
    // otherwise.
    EXPECT_EQ(dialogue(), (std::vector<std::string>{"PROPPATCH", "CHECKIN"}));
    EXPECT_EQ(VelLox::Test::readFile(onServer("props.txt")), "version one");
    // Asked to clean up, but its content never went to the server.
    EXPECT_TRUE(fs::exists(local));
}

TEST_F(CheckinTaskTest, CleanCheckInRemovesTheUploadedCopy)
{
    auto doc = document("clean.txt");
    const auto local = m_files.write("clean.txt", "final");
    // The last argument asks for clean-up. The copy lies in the test's own folder, and it is
    // removed once the check-in has completed.
    EXPECT_EQ(record(CheckinTask::create(client, doc, FileName(local.string()), {}, true))->events().back(),
              "complete");
    EXPECT_FALSE(fs::exists(local));
}

TEST_F(CheckinTaskTest, RefusesBeforeAnyRequest)
{
    struct Case
    {
        std::string name;
        // A function rather than a finished task, so each document is prepared when its row runs
        // and not while the table is built.
        std::function<std::shared_ptr<CheckinTask>(const FileName&)> make;
        std::string event;
    };
    const Case cases[] = {
        {"not checked out",
         [&](const FileName& f) { return CheckinTask::create(client, document("in.txt", ""), f, {}, false); },
         "error 8 Document is not checked out"},
        {"checked out to another user",
         [&](const FileName& f) {
             // Gives the same message as a document nobody holds: for a plain check-in only the
             // user's own check-out counts.
             return CheckinTask::create(client, document("bobs.txt", "bob"), f, {}, false);
         },
         "error 8 Document is not checked out"},
        {"merging into another user's check-out",
         [&](const FileName& f) {
             // Append mode changes the answer for the same state. The task would have to check the
             // document out itself, so the message names the user who stands in the way.
             auto task = CheckinTask::create(client, document("bobs2.txt", "bob"), f, {}, false);
             task->enableAppend();
             return task;
         },
         "error 8 Can not check out because it is already checked out by bob"},
        {"no write permission",
         [&](const FileName& f) {
             auto doc = client->getDocument("/Contents/Checkin/readonly.txt");
             // Marked as held by alice so that the refusal can come only from the permissions,
             // which grant nothing but reading.
             markCheckedOut(doc, "alice");
             Permissions read;
             read.set(Permissions::Read);
             doc->setPermissions(read);
             return CheckinTask::create(client, doc, f, {}, false);
         },
         "error 6 No write permission on document"},
        {"document of another client",
         [&](const FileName& f) {
             // The second sign-in yields another client, and its document is handed to a task of
             // the first.
             return CheckinTask::create(client, signIn("alice")->getDocument("/Contents/Checkin/x.txt"), f,
                                        {}, false);
         },
         "error 5 Can only check in documents"},
    };
    const auto local = m_files.write("refused.txt", "edits");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = c.make(FileName(local.string()));
        // Preparing a document sends requests of its own, such as the check-out for bob. They are
        // cleared after the task is made, so dialogue() shows only what the task sends.
        s_emulator->clearRequests();
        EXPECT_EQ(record(task)->events().back(), c.event);
        EXPECT_TRUE(dialogue().empty());
    }
}

TEST_F(CheckinTaskTest, RefusedRequestKeepsTheEditsAndTheCheckOut)
{
    struct Case
    {
        std::string method;
        int status;
        bool folderReRead;
    };
    // Only the 404 on CHECKIN suggests that the document is gone, so its folder is read again. In
    // the other rows the document itself is read again, and the folder is not.
    const Case cases[] = {
        {"CHECKIN", 409, false}, {"CHECKIN", 404, true}, {"PUT", 507, false}, {"PROPPATCH", 403, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status));
        const std::string name = "kept" + std::to_string(++n) + ".txt";
        auto doc = document(name);
        const auto local = m_files.write(name, "precious edits");
        addFault("status", c.method, "/Contents/Checkin/" + name, c.status);
        // Clean-up is requested, so the file that survives shows that a failed check-in does not
        // carry it out.
        auto recorder = record(CheckinTask::create(client, doc, FileName(local.string()), {}, true));
        // Only the kind and code of the event are compared; the text after them differs with the
        // status.
        EXPECT_EQ(recorder->events().back().substr(0, 7), "error 2");
        EXPECT_EQ(VelLox::Test::readFile(local), "precious edits");
        EXPECT_TRUE(writable(local));
        EXPECT_EQ(reRead("/Contents/Checkin/", "1"), c.folderReRead);
        EXPECT_EQ(reRead("/Contents/Checkin/" + name, "0"), !c.folderReRead);
        EXPECT_EQ(checkedOutOnServer("/Contents/Checkin/" + name), "alice");
    }
}

TEST_F(CheckinTaskTest, RefusedAppendUndoesOnlyItsOwnCheckOut)
{
    struct Case
    {
        std::string holder; // "" : checked in before the append
        std::string method;
        int status;
        bool uncheckout;
    };
    // In the first three rows the task's own CHECKOUT has succeeded before the fault strikes, so
    // it must be undone. A refused CHECKOUT leaves nothing to undo.
    const Case cases[] = {
        {"", "PUT", 500, true},
        {"", "PROPPATCH", 403, true},
        {"", "CHECKIN", 409, true},
        {"", "CHECKOUT", 423, false},
        // The user's own check-out from before stays.
        {"alice", "PUT", 500, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder + " " + c.method + " " + std::to_string(c.status));
        const std::string name = "append" + std::to_string(++n) + ".txt";
        auto doc = document(name, c.holder);
        const auto local = m_files.write(name, "dropped file");
        addFault("status", c.method, "/Contents/Checkin/" + name, c.status);
        auto task = CheckinTask::create(client, doc, FileName(local.string()), {}, true);
        task->enableAppend();
        EXPECT_EQ(record(task)->events().back().substr(0, 7), "error 2");
        const auto unchecked = sentOf({"UNCHECKOUT"});
        // The path is part of the comparison, so an UNCHECKOUT for another row's document is not
        // counted.
        EXPECT_EQ(std::count(unchecked.begin(), unchecked.end(), "UNCHECKOUT " + target("/Contents/Checkin/" + name)),
                  c.uncheckout ? 1 : 0);
        EXPECT_EQ(checkedOutOnServer("/Contents/Checkin/" + name), c.holder);
        // In the PROPPATCH and CHECKIN rows the PUT has already gone through, so the old content
        // is there again only because the UNCHECKOUT discarded the upload.
        EXPECT_EQ(VelLox::Test::readFile(onServer(name)), "version one");
        EXPECT_EQ(VelLox::Test::readFile(local), "dropped file");
    }
}

TEST_F(CheckinTaskTest, ZipPackageIsUploadedAsOneArchive)
{
    auto doc = document("Bundle.pages");
    // Writing below Bundle.pages makes the local package a folder, while the server's document of
    // that name is a single file.
    m_files.write("Bundle.pages/index.xml", "<doc/>");
    m_files.write("Bundle.pages/Data/image.png", std::string(3000, 'i'));
    Properties::PropPatchProperties properties;
    // This property marks the folder as a package to be sent as one zip file.
    properties.setString(Names::CompositeFileType, "Package-Zip");
    auto task = CheckinTask::create(client, doc, FileName((m_files.path() / "Bundle.pages").string()),
                                    properties, false);
    EXPECT_EQ(record(task)->events().back(), "complete");
    const auto stored = VelLox::Test::readFile(onServer("Bundle.pages"));
    // Zip files begin with the letters PK, so this tells the archive from the "version one" stored
    // before.
    EXPECT_TRUE(stored.starts_with("PK"));
    Hash_MD5 md5;
    // The checksum sent has to be that of the archive as stored, not of a single file in the
    // package.
    md5.calculate(FileName(onServer("Bundle.pages").string()));
    EXPECT_NE(last("PROPPATCH").body.find(">" + md5.toString() + "<"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(System::getTempDirectory().str()) / "Bundle.pages"));
}

// The archive is packed in a folder of the task's own: a link planted where the old fixed name went is not
// followed, and nothing is left in the shared temporary folder.
TEST_F(CheckinTaskTest, PackageArchiveIsPackedInAPrivateFolder)
{
    auto doc = document("Linked.pages");
    VelLox::Test::TempDir shared;
    const auto victim = m_files.write("victim.txt", "keep me");
    // The link has the package's name, so an archive written to that fixed place would go through
    // it and overwrite victim.txt.
    fs::create_symlink(victim, shared.path() / "Linked.pages");
    m_files.write("Linked.pages/index.xml", "<doc/>");
    const char* saved = std::getenv("TMPDIR");
    // The value is copied at once, because the pointer from getenv may no longer hold it after
    // setenv.
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", shared.path().c_str(), 1);
    Properties::PropPatchProperties properties;
    properties.setString(Names::CompositeFileType, "Package-Zip");
    auto task = CheckinTask::create(client, doc, FileName((m_files.path() / "Linked.pages").string()),
                                    properties, false);
    const auto last = record(task)->events().back();
    // Counted before TMPDIR is put back. The checks come after that, so a failing one cannot leave
    // the changed setting to later tests.
    const auto left = std::distance(fs::directory_iterator(shared.path()), fs::directory_iterator());
    // A variable that was not set is removed again, since an empty TMPDIR is not the same as none.
    if (saved)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(last, "complete");
    EXPECT_TRUE(VelLox::Test::readFile(onServer("Linked.pages")).starts_with("PK"));
    EXPECT_EQ(VelLox::Test::readFile(victim), "keep me");
    // The one entry left is the planted link itself.
    EXPECT_EQ(left, 1);
}

TEST(StringReaderTest, GivesItsTextAndNothingElse)
{
    auto reader = StringReader::create("Grüße");
    EXPECT_EQ(reader->getUtf8(), "Grüße");
    // Five characters but seven bytes in UTF-8, as ü and ß take two each, so a conversion byte by
    // byte would fail here.
    EXPECT_EQ(reader->getUnicode(), U"Grüße");
    EXPECT_FALSE(reader->hasTag("x"));
    try {
        reader->getName();
        // Reached only if getName returns; without it a missing exception would pass unnoticed.
        FAIL();
    } catch (const UnimplementedException& e) {
        EXPECT_STREQ(e.what(), "Unimplemented");
    }
}

} // namespace
