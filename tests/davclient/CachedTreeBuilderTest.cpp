/*
 * Checks that a client tree made by CachedTreeBuilder from a plain description can stand in for
 * one read from a server. The first test prepares files on the emulated server, describes the same
 * objects to the builder and compares the two clients path by path through answers(), which turns
 * what a client says about an object into one string. The description must therefore keep in step
 * with the sample repository and with the check-outs made at the start of that test. The second
 * test needs no server and looks at the details of a built tree.
 */
#include "support/client/CachedTreeBuilder.h"

#include "common/Exception.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientConfig.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davlib/WebDavNames.h"
#include "support/client/ServerSession.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::CachedTreeBuilder;
namespace Names = VelLox::WebDAV::PropertyNames;

namespace {

// The rights the emulator gives a user without rights of its own.
constexpr const char* s_defaultRights =
    "ADDD,ADDF,EDITF,VIEW,CHKOUT,CHKIN,CAN,DELD,DELF,REND,RENF,HIST,SUB,UNSUB,AQRY,SQRY";

// The path of a file below a folder, or the whole path when it lies elsewhere.
std::string below(const FileName& path, const FileName& folder)
{
    // With the folder "/tmp/c/", the path "/tmp/c/a/b.txt" gives "a/b.txt" and the folder itself
    // gives an empty text. A path outside the folder is kept whole, so it shows up as a difference
    // between the two clients.
    const std::string text = path.str();
    return text.starts_with(folder.str()) ? text.substr(folder.str().size()) : text;
}

std::string checkedOutUser(const std::shared_ptr<DavObject>& object)
{
    const auto user = object->getProperty(Names::CheckedOutUser);
    // The dash tells a missing property from one that is present but empty.
    return user ? user->getUtf8() : "-";
}

// Everything the client answers about one object: the rights, the check-out state and the paths (the
// server's and the local ones, relative to the client's roots, since the two clients are on two servers).
std::string answers(const WebDavClient& client, const std::shared_ptr<DavObject>& object)
{
    // A text instead of a crash, so a missing object appears as a readable mismatch.
    if (!object)
        return "not cached";
    std::string permissions;
    // The letters are added in a fixed order, so equal rights give equal texts: read and delete
    // make "rd" whichever was granted first.
    for (auto [bit, letter] : {std::pair{Permissions::Read, 'r'}, std::pair{Permissions::Write, 'w'},
                               std::pair{Permissions::Delete, 'd'}, std::pair{Permissions::Admin, 'a'}})
        if (object->hasPermission(bit))
            permissions += letter;
    std::string cache;
    try {
        // Asking for a cache path may throw. That is an answer too: "none" makes the comparison
        // demand that both clients refuse for the same objects.
        cache = below(client.getCachePath(object), ClientConfig::getCachePath(client.getURL()));
    } catch (const VelLox::Exception&) {
        cache = "none";
    }
    // Each value carries a label, so when two strings differ the test output shows which answer is
    // to blame. A method added to the client is compared only once it is added here.
    return fmt::format(
        "rights={} get={} put={} mkcol={} edit={} share={} rename={} move={} remove={} checkout={} "
        "uncheckout={}/{} checkin={}/{} checkedOut={} by={} ours={} config={} mine={} history={} server={} "
        "local={} cache={}",
        permissions, client.canGetDocument(object), client.canPutDocument(object),
        client.canMakeCollection(object), client.canEditCollection(object), client.canCreateShare(object),
        client.canRenameObject(object), client.canMoveObject(object), client.canRemoveObject(object),
        client.canCheckoutObject(object), client.canUncheckoutObject(object),
        client.objectOKforUncheckout(object), client.canCheckinObject(object),
        client.documentOKforCheckin(object), client.isObjectCheckedOut(object), checkedOutUser(object),
        client.isObjectCheckedOutToUs(object), client.isConfigObject(object), client.isClientObject(object),
        client.canViewHistory(object), client.getUrl(object).getPathAndParameters(),
        below(client.getLocalPath(object), client.getLocalPath()), cache);
}

// A tree built from the description answers as a client signed in as alice answers after reading the
// sample repository and the check-outs made for the test.
class CachedTreeBuilderTest : public VelLox::Test::ServerSession
{
protected:
    // Local files are kept because answers() includes local and cache paths; the builder is given
    // the same mode below.
    CachedTreeBuilderTest() : ServerSession({.localFiles = WebDavClient::KeepLocalFiles, .ownFolder = true})
    {
    }

    // The object as the signed-in client reads it: its folder's own properties and listing, a document's
    // versions.
    std::shared_ptr<DavObject> read(const std::string& path)
    {
        if (path.ends_with("/"))
            return folder(path);
        // For "/Contents/Projects/plan.txt" the position is 19, which splits the path into
        // "/Contents/Projects/" and "plan.txt". The slash stays with the folder.
        const auto at = path.rfind('/') + 1;
        const auto doc = document(path.substr(0, at), path.substr(at));
        // The versions are a document's children and are fetched separately here, before their
        // number is compared with the builder's.
        if (doc)
            client->getRefreshManager()->runVersionsUpdate(doc, 0);
        return doc;
    }
};

TEST_F(CachedTreeBuilderTest, TreeAnswersRightsAndPathsAsASignedInClientsReadOfTheServer)
{
    // Three states are prepared before anything is read: checked out by alice, checked out by bob,
    // and not under version control. bob checks out through a session of his own, so that the
    // server records him as the holder.
    upload(base + "mine.txt");
    checkout(base + "mine.txt");
    upload(base + "theirs.txt");
    ClientCHECKOUT::send(signIn("bob")->getConnection(), url(base + "theirs.txt"));
    upload(base + "draft.txt", "not under version control", false);

    // An entry without rights takes those of its folder, so plan.txt gets "rwd" from /Contents/.
    // Folders that are not described, such as /Contents/Projects/ and the test's own base, come
    // into being because something below them is.
    const auto built =
        CachedTreeBuilder(
            {.user = "alice", .capabilities = s_defaultRights, .localFiles = WebDavClient::KeepLocalFiles})
            .add({{.path = "/", .rights = "r"},
                  {.path = "/Contents/", .rights = "rwd"},
                  {.path = "/Contents/Projects/plan.txt", .versions = {"1", "2", "3"}},
                  {.path = "/Contents/Finance/", .rights = "rwd"},
                  {.path = "/Contents/Finance/invoice-2024.txt", .versions = {"1"}},
                  {.path = "/Home/", .rights = "r"},
                  {.path = "/Home/alice/", .rights = "rwda"},
                  {.path = "/Home/alice/.views/"},
                  {.path = "/Trash/", .rights = "r"},
                  {.path = "/Trash/alice/", .rights = "rwda"},
                  {.path = "/VelLoxConfig/", .rights = "r"},
                  {.path = "/VelLoxConfig/Views/", .rights = "rwd"},
                  {.path = "/VelLoxConfig/search.cfg", .versions = {"1", "2"}},
                  {.path = base + "mine.txt", .versions = {"1"}, .checkedOutTo = "alice"},
                  {.path = base + "theirs.txt", .versions = {"1"}, .checkedOutTo = "bob"},
                  {.path = base + "draft.txt"}})
            .build();

    const std::vector<std::string> paths{"/",
                                         "/Contents/",
                                         "/Contents/Projects/",
                                         "/Contents/Projects/plan.txt",
                                         "/Contents/Finance/",
                                         "/Contents/Finance/invoice-2024.txt",
                                         "/Home/",
                                         "/Home/alice/",
                                         "/Home/alice/.views/",
                                         "/Trash/alice/",
                                         "/VelLoxConfig/",
                                         "/VelLoxConfig/Views/",
                                         "/VelLoxConfig/search.cfg",
                                         base,
                                         base + "mine.txt",
                                         base + "theirs.txt",
                                         base + "draft.txt"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto fromServer = read(path);
        ASSERT_TRUE(fromServer);
        // The cast gives both branches a common type, since pointers to a collection and to a
        // document do not convert to each other.
        const std::shared_ptr<DavObject> fromBuilder =
            path.ends_with("/") ? std::shared_ptr<DavObject>(built->findKnownCollection(UrlName(path)))
                                : built->findKnownDocument(UrlName(path));
        ASSERT_TRUE(fromBuilder);
        EXPECT_EQ(answers(*built, fromBuilder), answers(*client, fromServer));
        if (const auto document = fromServer->toDocument()) {
            // With equal numbers, walking through the server's versions also rules out a surplus
            // one in the built tree.
            ASSERT_EQ(fromBuilder->getChildCount(), document->getChildCount());
            for (const auto& version : document->getChildren()) {
                const auto id = version->toDocumentVersion()->getVersionID();
                SCOPED_TRACE("version " + id.getName());
                // Looked up by its ID and not by position, so the two trees need not hold the
                // versions in the same order.
                EXPECT_EQ(answers(*built, fromBuilder->toDocument()->getVersion(id)),
                          answers(*client, version));
            }
        }
    }
}

// Without a server: the tree is as described and lookups that would read stale folders answer from it.
TEST(CachedTreeBuilderOfflineTest, ObjectsCarryTheirDescriptionAndAreNotReadAgain)
{
    // No user is named, yet the folder checked out to alice counts as ours further down: alice is
    // the builder's default. The versions "2" and "10" are chosen because sorting them as text
    // would put "10" first.
    const auto client =
        CachedTreeBuilder()
            .add({{.path = "/A/", .rights = "r"},
                  {.path = "/A/z.txt", .properties = {{"VELLOX:/Status", "open"}}},
                  {.path = "/A/B/", .properties = {{"VELLOX:/tags", "<x><tag>one</tag><tag>two</tag></x>"}}},
                  {.path = "/A/B/doc.txt", .versions = {"2", "10"}, .rights = "rwda"},
                  {.path = "/A/Out/", .checkedOutTo = "alice"}})
            .build();

    const auto a = client->findCollection(UrlName("/A/"));
    ASSERT_TRUE(a);
    std::vector<std::string> names;
    for (const auto& child : a->getChildren())
        names.push_back(child->getBaseFilename());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "Out", "z.txt"}))
        << "folders first, each in the order given";
    EXPECT_EQ(a->findDocumentByName("z.txt")->getPropertyString("VELLOX:/Status"), "open");
    EXPECT_FALSE(a->findDocumentByName("z.txt")->isCheckedIn()) << "no versions: not under version control";
    EXPECT_FALSE(a->findDocumentByName("z.txt")->hasPermission(Permissions::Write)) << "the folder's rights";

    const auto b = client->getRefreshManager()->getFolder(UrlName("/A/B/"), false);
    // The very same object must come back. A folder considered stale would be read again, and
    // there is no server to read it from.
    ASSERT_EQ(b, a->findCollectionByName("B"));
    const auto tags = b->getProperty("VELLOX:/tags")->getTagList("tag");
    std::vector<std::string> values;
    // The property's XML holds two tag elements, which the list yields one by one in document
    // order.
    for (; tags->hasItems(); tags->next())
        values.push_back(tags->get()->getUtf8());
    EXPECT_EQ(values, (std::vector<std::string>{"one", "two"}));

    const auto doc = b->findDocumentByName("doc.txt");
    ASSERT_EQ(doc->getChildCount(), 2u);
    EXPECT_TRUE(doc->isCheckedIn());
    // The last version listed is the current one, and the document takes its version name from it.
    EXPECT_EQ(doc->getPropertyString(Names::VersionName), "10");
    const auto latest = doc->getVersion(DavClient::VersionID("10"));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->getUrl().getPathAndParameters(), "/A/B/doc.txt?version=10");
    // A number selects by position, so 0 is the first version listed, whereas the lookup above
    // goes by the version's name.
    EXPECT_EQ(doc->getVersion(0)->getVersionID().getName(), "2");
    // The document was described with "rwda"; its versions keep the right to delete but not the
    // one to write.
    EXPECT_TRUE(latest->hasPermission(Permissions::Delete));
    EXPECT_FALSE(latest->hasPermission(Permissions::Write)) << "a version is never changed";

    const auto out = a->findCollectionByName("Out");
    EXPECT_TRUE(client->isObjectCheckedOutToUs(out));
    EXPECT_FALSE(out->isCheckedIn());
    // An empty user takes the check-out back on a tree that is already built.
    CachedTreeBuilder::setCheckedOut(out, "");
    EXPECT_FALSE(client->isObjectCheckedOut(out));

    // "x" is not among the letters for rights. The whole chain stands inside the check, so it does
    // not matter whether add() or build() notices it.
    EXPECT_THROW(CachedTreeBuilder().add({.path = "/x/", .rights = "rx"}).build(), std::invalid_argument);
}

} // namespace
