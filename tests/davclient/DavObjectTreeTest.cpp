/*
 * Tests the cached tree of folders, documents and versions without a server. Most tests start from
 * the fixture's root, create children by name and then check names, addresses, parents and update
 * times after a change. Changes at one node reach others: a folder's address shapes those below
 * it, and a document's address and name shape its versions. Later tests move documents from
 * several threads, and compare look-ups by name with a plain walk of the lists after many kinds of
 * change.
 */
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"

#include "common/CaseFold.h"
#include "common/IStructuredWriter.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davlib/WebDavNames.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <ctime>
#include <thread>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Net::URL;

namespace {

// A property value as the multistatus reader stores it: the element itself.
struct PropertyDocument
{
    // Loaded anew by each call to element, so a test that needs several values at a time uses one
    // PropertyDocument for each.
    XML_Reader reader;
    std::shared_ptr<const IStructuredReader> element(const std::string& xml)
    {
        reader.fromStringUtf8(xml);
        return reader.getReader();
    }
};

class DavObjectTreeTest : public ::testing::Test
{
protected:
    // The address is given without a closing slash on purpose; the root adds it. Each test gets a
    // root of its own, since the fixture is built anew for every test.
    std::shared_ptr<DavCollection> root = DavCollection::createRoot(URL("http://host:8080/dav"));
};

} // namespace

TEST_F(DavObjectTreeTest, RootUrlEndsWithSlashAndHasNoName)
{
    EXPECT_EQ(root->getUrl().toString(), "http://host:8080/dav/");
    EXPECT_EQ(root->getBaseFilename(), "");
    EXPECT_FALSE(root->getParent());
    // An address that already ends in a slash does not get a second one.
    EXPECT_EQ(DavCollection::createRoot(URL("http://host:8080/dav/"))->getUrl().getPath(), "/dav/");
}

TEST_F(DavObjectTreeTest, UpdateTimesFollowTheirAges)
{
    const auto folder = root->createCollection("A");
    // A new folder counts as stale until its first update is noted.
    EXPECT_TRUE(folder->needsBasicUpdate(1800));
    folder->setBasicUpdateDone();
    EXPECT_FALSE(folder->needsBasicUpdate(1800));
    EXPECT_TRUE(folder->needsFullUpdate(1800));
    // A full update covers the basic one too, but not the other way round: after the basic update
    // above, the full one was still due.
    folder->setFullUpdateDone();
    EXPECT_FALSE(folder->needsBasicUpdate(1800));
    EXPECT_FALSE(folder->needsFullUpdate(1800));
    // With an age of 0 even an update made just now is too old, so 0 forces a re-read.
    EXPECT_TRUE(folder->needsBasicUpdate(0));
    // The child list has a time of its own, apart from the object's properties; setNeedUpdate
    // below makes both stale.
    folder->setChildUpdateDone();
    EXPECT_TRUE(folder->needsChildUpdate(0));
    EXPECT_FALSE(folder->needsChildUpdate(1800));
    folder->setNeedUpdate();
    EXPECT_TRUE(folder->needsFullUpdate(1800));
    EXPECT_TRUE(folder->needsChildUpdate(1800));
}

TEST_F(DavObjectTreeTest, ChildListIsStaleFromTheSecondItsAgeHasPassed)
{
    const auto folder = root->createCollection("A");
    // A check counts only when the clock did not tick while it ran.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The limit belongs to the stale side: with an age of 1800 a list 1799 seconds old is
        // fresh, and one 1800 seconds old is stale.
        const std::int64_t now = std::time(nullptr);
        folder->setChildUpdateTime(now - 1799);
        const bool freshAt1799 = !folder->needsChildUpdate(1800);
        folder->setChildUpdateTime(now - 1800);
        const bool staleAt1800 = folder->needsChildUpdate(1800);
        // If the second changed in between, the list was older than intended and the result says
        // nothing, so the attempt is repeated.
        if (std::time(nullptr) != now)
            continue;
        EXPECT_TRUE(freshAt1799);
        EXPECT_TRUE(staleAt1800);
        break;
    }
    // Time 0 is the start of the epoch, so the list is far older than 1800 seconds.
    folder->setChildUpdateTime(0);
    EXPECT_TRUE(folder->needsChildUpdate(1800));
}

TEST_F(DavObjectTreeTest, RecursiveInvalidationReachesVersions)
{
    const auto folder = root->createCollection("A");
    const auto document = folder->createDocument("d.txt");
    const auto version = document->addVersion(VersionID("2"), document->getUrl());
    // The vector's type is spelled out because the three objects have different types and a bare
    // braced list would have no common one.
    for (const std::shared_ptr<DavObject>& object :
         std::vector<std::shared_ptr<DavObject>>{folder, document, version})
        object->setFullUpdateDone();
    folder->setNeedUpdate(NonRecursive);
    EXPECT_FALSE(document->needsBasicUpdate(1800));
    // The recursive call goes down two levels, from the folder to its document and on to the
    // document's version.
    folder->setNeedUpdate(Recursive);
    EXPECT_TRUE(document->needsBasicUpdate(1800));
    EXPECT_TRUE(version->needsBasicUpdate(1800));
}

TEST(VersionIDTest, ReadsWholeIntegersOnly)
{
    // Each row holds the text, the expected name and the expected number. Text that is not digits
    // from start to end, such as "3a" or " 3", gives version 1 instead of its leading part, while
    // "0" is a valid number and is kept.
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"3", "3", 3},  {"17", "17", 17}, {"abc", "1", 1}, {"", "1", 1},
        {"3a", "1", 1}, {" 3", "1", 1},   {"0", "0", 0},
    };
    for (const auto& [text, name, number] : cases) {
        const VersionID id(text);
        EXPECT_EQ(id.getName(), name) << text;
        EXPECT_EQ(id.getNumber(), number) << text;
    }
    // Compared as numbers; as text "10" would come before "2".
    EXPECT_TRUE(VersionID("2") < VersionID("10"));
}

TEST(PermissionsTest, BitsAboveAdminAreOutOfRange)
{
    Permissions permissions;
    EXPECT_FALSE(permissions.has(Permissions::Read));
    permissions.set(Permissions::Delete);
    EXPECT_TRUE(permissions.has(Permissions::Delete));
    EXPECT_FALSE(permissions.has(Permissions::Admin));
    // An index past the known permissions throws instead of answering false, so a wrong index
    // cannot pass for a missing permission.
    EXPECT_THROW(permissions.has(4), std::out_of_range);
    permissions.clear();
    EXPECT_FALSE(permissions.has(Permissions::Delete));
}

TEST_F(DavObjectTreeTest, CreateByNameEncodesAndFindsWithoutCase)
{
    const auto folder = root->createCollection("Reports 2024");
    EXPECT_EQ(folder->getUrl().getPath(), "/dav/Reports%202024/");
    const auto document = folder->createDocument("a b#c.txt");
    // The space becomes %20 and the hash %23. An unencoded hash would begin a fragment and cut the
    // name short.
    EXPECT_EQ(document->getUrl().getPath(), "/dav/Reports%202024/a%20b%23c.txt");
    EXPECT_EQ(document->getParent(), folder);

    // Creating a name that exists in another case returns the child already there and leaves its
    // name and address alone.
    EXPECT_EQ(root->createCollection("reports 2024"), folder);
    EXPECT_EQ(folder->getBaseFilename(), "Reports 2024");
    EXPECT_EQ(folder->getUrl().getPath(), "/dav/Reports%202024/");
    // With an address given, the existing folder is still returned but takes over that address,
    // closing slash added. The name keeps its first spelling.
    EXPECT_EQ(root->createCollection("REPORTS 2024", URL("http://host:8080/other")), folder);
    EXPECT_EQ(folder->getUrl().getPath(), "/other/");
    EXPECT_TRUE(root->hasChildWithName("reports 2024"));
    // Whole names are compared, so the beginning of a name is no match.
    EXPECT_FALSE(root->hasChildWithName("reports"));
    EXPECT_EQ(root->getChildCount(), 1u);
}

TEST_F(DavObjectTreeTest, ChildrenListFoldersBeforeDocuments)
{
    root->createDocument("z.txt");
    root->createCollection("b");
    root->createCollection("a");
    std::vector<std::string> names;
    for (const auto& child : root->getChildren())
        names.push_back(child->getBaseFilename());
    // Folders come first although the document was created before them. Within a kind the order is
    // that of creation, not of the alphabet: "b" stays before "a".
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "z.txt"}));
    // An empty path means the folder itself. Longer paths are followed part by part without regard
    // to case, and a missing part gives null.
    EXPECT_EQ(root->findSubFolderByName(FileName("")), root);
    root->findCollectionByName("a")->createCollection("deep");
    EXPECT_EQ(root->findSubFolderByName(FileName("A/Deep"))->getBaseFilename(), "deep");
    EXPECT_FALSE(root->findSubFolderByName(FileName("a/missing")));
}

TEST_F(DavObjectTreeTest, RemoveChildByIdentityOnly)
{
    const auto folder = root->createCollection("a");
    const auto document = folder->createDocument("d");
    // Same name, address and parent as the real child, but not in the folder's list. removeChild
    // must leave both the folder and this object untouched.
    const auto stranger = std::make_shared<DavDocument>(folder, "d", document->getUrl());
    folder->removeChild(stranger);
    EXPECT_EQ(stranger->getParent(), folder);
    EXPECT_EQ(folder->getChildCount(), 1u);

    folder->removeChild(document);
    EXPECT_EQ(folder->getChildCount(), 0u);
    // A real removal also cuts the link from the child back to its parent.
    EXPECT_FALSE(document->getParent());
}

TEST_F(DavObjectTreeTest, VersionsByNumberAndPosition)
{
    const auto document = root->createDocument("d.txt");
    const auto v2 = document->addVersion(VersionID("2"), URL("http://host:8080/dav/d.txt?version=2"));
    const auto v1 = document->addVersion(VersionID("1"), URL("http://host:8080/dav/d.txt?version=1"));
    // A number that is already present gives back the existing version, whose address is not
    // replaced by the new one.
    EXPECT_EQ(document->addVersion(VersionID("2"), URL("http://host:8080/x")), v2);
    EXPECT_EQ(v2->getUrl().getParameter("version"), "2");
    // Positions count from 0 in order of number, not of adding, so version 1 comes first although
    // it was added second. A negative position gives the first version; one past the end gives
    // null.
    EXPECT_EQ(document->getVersion(-3), v1);
    EXPECT_EQ(document->getVersion(1), v2);
    EXPECT_FALSE(document->getVersion(2));
    EXPECT_EQ(document->getVersion(VersionID("2")), v2);
    // The owner is the document and the parent is the document's folder, so the two calls must not
    // be mixed up.
    EXPECT_EQ(v1->getOwner(), document);
    EXPECT_EQ(v1->getParent(), root);
    EXPECT_EQ(v1->getBaseFilename(), "d.txt");
    // With true the search climbs past the direct owner to the folders above it; with false only
    // the document itself would count.
    EXPECT_TRUE(v1->hasOwner(root, true));
    EXPECT_FALSE(v1->hasOwner(root, false));
    EXPECT_EQ(v1->getVersionID().getNumber(), 0);

    document->removeChild(v1);
    EXPECT_EQ(document->getChildCount(), 1u);
    EXPECT_FALSE(v1->getParent());
}

TEST_F(DavObjectTreeTest, MoveChildReparentsAndRebuildsVersionPaths)
{
    const auto from = root->createCollection("from");
    const auto to = root->createCollection("to");
    const auto document = from->createDocument("d.txt");
    const auto version = document->addVersion(VersionID("1"), URL("http://host:8080/stale/d.txt?version=1"));

    // Called on the new folder, which takes the document out of its old one, so there is no
    // separate removal.
    to->moveChild(document);
    EXPECT_EQ(document->getParent(), to);
    EXPECT_EQ(from->getChildCount(), 0u);
    EXPECT_EQ(to->getDocumentList().size(), 1u);
    // The caller sets the server's new URL; until then the document keeps its own.
    EXPECT_EQ(document->getUrl().getPath(), "/dav/from/d.txt");
    // The version was created with the path "/stale/d.txt" but shows its document's path. Only the
    // query with the version number is its own.
    EXPECT_EQ(version->getUrl().getPath(), "/dav/from/d.txt");
    EXPECT_EQ(version->getUrl().getParameter("version"), "1");
    // Setting the document's address is enough; the version's path follows without a call of its
    // own.
    document->setUrl(URL("http://host:8080/dav/to/d.txt"));
    EXPECT_EQ(version->getUrl().getPath(), "/dav/to/d.txt");
}

TEST_F(DavObjectTreeTest, RenamingAFolderMovesItsDocumentsVersions)
{
    const auto folder = root->createCollection("old");
    const auto document = folder->createDocument("d.txt");
    const auto version = document->addVersion(VersionID("4"), document->getUrl());
    // The new address reaches the document and its version two levels down, with "/dav/old/d.txt"
    // becoming "/dav/new/d.txt".
    folder->setUrl(URL("http://host:8080/dav/new"));
    EXPECT_EQ(folder->getUrl().getPath(), "/dav/new/");
    EXPECT_EQ(document->getUrl().getPath(), "/dav/new/d.txt");
    EXPECT_EQ(version->getUrl().getPath(), "/dav/new/d.txt");
    document->setBaseFilename("e.txt");
    EXPECT_EQ(version->getBaseFilename(), "e.txt");
}

TEST_F(DavObjectTreeTest, RemoveAllEmptiesAndMakesStale)
{
    const auto folder = root->createCollection("a");
    const auto document = folder->createDocument("d");
    folder->setFullUpdateDone();
    folder->setChildUpdateDone();
    // Emptying the folder also clears its update times, so the next check asks for a fresh read.
    folder->removeAll();
    EXPECT_EQ(folder->getChildCount(), 0u);
    EXPECT_TRUE(folder->needsBasicUpdate(1800));
    EXPECT_TRUE(folder->needsFullUpdate(1800));
    EXPECT_TRUE(folder->needsChildUpdate(1800));
    // Unlike removeChild, removeAll leaves the removed child's link to its folder in place.
    EXPECT_EQ(document->getParent(), folder);
}

TEST_F(DavObjectTreeTest, PropertiesKeepSeveralValuesAndRemoveRecursively)
{
    PropertyDocument a, b, c;
    const auto folder = root->createCollection("a");
    const auto document = folder->createDocument("d");
    const std::string name = WebDAV::PropertyNames::CheckedOut;
    folder->setProperty(name, a.element("<x>first</x>"));
    // A second value under the same name is added beside the first, not put in its place;
    // getPropertyString returns the one set first.
    folder->setProperty(name, b.element("<x>second</x>"));
    document->setProperty(name, c.element("<x>doc</x>"));
    // The state follows from the property being present, whatever its text.
    EXPECT_TRUE(folder->isCheckedOut());
    EXPECT_FALSE(folder->isCheckedIn());
    EXPECT_EQ(folder->getPropertyString(name), "first");
    EXPECT_EQ(folder->getProperties().count(name), 2u);
    try {
        folder->getPropertyString("DAV:/nothing");
        // Reached only if the missing property did not throw.
        ADD_FAILURE();
    } catch (const VelLox::Exception& e) {
        EXPECT_STREQ(e.what(), "Property not found:DAV:/nothing");
    }
    // Removes both values at once and, because of the true, goes on to the document inside the
    // folder.
    folder->removeProperty(name, true);
    EXPECT_FALSE(folder->hasProperty(name));
    EXPECT_FALSE(document->hasProperty(name));
}

TEST_F(DavObjectTreeTest, NewChildrenInheritPermissions)
{
    Permissions permissions;
    permissions.set(Permissions::Write);
    // Set before the child is created, because a child takes its parent's permissions at creation.
    root->setPermissions(permissions);
    const auto folder = root->createCollection("a");
    EXPECT_TRUE(folder->hasPermission(Permissions::Write));
    EXPECT_FALSE(folder->hasPermission(Permissions::Read));
}

TEST_F(DavObjectTreeTest, SavedTreeLoadsBackNamesUrlsAndLocalPaths)
{
    PropertyDocument property;
    const auto folder = root->createCollection("Sub Folder");
    const auto document = root->createDocument("d.txt");
    document->setLocalPath(FileName("/home/u/VelLox/d.txt"));
    // This version and the display name below are there to be lost: saving keeps names, addresses
    // and local paths, and the loaded tree must show neither of the two.
    document->addVersion(VersionID("2"), document->getUrl());
    folder->setProperty(WebDAV::PropertyNames::DisplayName, property.element("<x>shown</x>"));

    XML_Writer writer;
    {
        // The tag closes at the end of this block, so the XML must not be read from the writer
        // before it.
        IStructuredWriter::Tag tag(writer, WebDAV::makeVelLoxName("tree"));
        root->save(&writer);
    }
    XML_Reader reader;
    reader.fromStringUtf8(writer.toStringUtf8());
    // The root starts with another address to show that loading replaces it with the saved one.
    const auto loaded = DavCollection::createRoot(URL("http://elsewhere/"));
    loaded->load(reader.getReader());

    EXPECT_EQ(loaded->getUrl(), root->getUrl());
    const auto loadedFolder = loaded->findCollectionByName("Sub Folder");
    ASSERT_TRUE(loadedFolder);
    EXPECT_EQ(loadedFolder->getUrl(), folder->getUrl());
    EXPECT_FALSE(loadedFolder->hasProperty(WebDAV::PropertyNames::DisplayName));
    const auto loadedDocument = loaded->findDocumentByName("d.txt");
    ASSERT_TRUE(loadedDocument);
    EXPECT_EQ(loadedDocument->getUrl(), document->getUrl());
    EXPECT_EQ(loadedDocument->getLocalPath().str(), "/home/u/VelLox/d.txt");
    EXPECT_EQ(loadedDocument->getChildCount(), 0u);
    EXPECT_EQ(loadedDocument->getParent(), loaded);
}

TEST_F(DavObjectTreeTest, DispatchCallsTheOverloadOfTheKind)
{
    // Adds one letter per overload, so the final string shows both which overload was called and
    // in which order.
    struct Recorder : DavObject::Dispatcher
    {
        std::string seen;
        void process(const std::shared_ptr<DavCollection>&) override { seen += "C"; }
        void process(const std::shared_ptr<DavDocument>&) override { seen += "D"; }
        void process(const std::shared_ptr<DavDocumentVersion>&) override { seen += "V"; }
    } recorder;
    const auto document = root->createDocument("d");
    root->dispatch(&recorder);
    document->dispatch(&recorder);
    document->addVersion(VersionID("1"), document->getUrl())->dispatch(&recorder);
    EXPECT_EQ(recorder.seen, "CDV");
    // A collection not held by a shared_ptr cannot hand out a pointer to itself, so the call
    // throws std::bad_weak_ptr. Tree nodes must therefore be created as shared objects.
    EXPECT_THROW(DavCollection(nullptr, "loose", URL("http://h/")).getCollection(), std::bad_weak_ptr);
}

// Two folders moving documents into each other while readers walk the tree: with the folder locked
// before its child and never two folders at once, this ends, and ThreadSanitizer sees no race.
TEST_F(DavObjectTreeTest, ConcurrentMovesAndReadsDoNotDeadlockOrRace)
{
    const auto left = root->createCollection("left");
    const auto right = root->createCollection("right");
    std::vector<std::shared_ptr<DavDocument>> documents;
    for (int i = 0; i < 8; ++i) {
        // Odd numbers start on the left and even ones on the right, four in each, so both movers
        // have work from the first round.
        documents.push_back((i % 2 ? left : right)->createDocument("d" + std::to_string(i)));
        documents.back()->addVersion(VersionID("1"), documents.back()->getUrl());
    }
    std::atomic<bool> done{false};
    // Each mover pulls all eight documents into its own folder 200 times, including those that are
    // already there, while the other mover pulls them back.
    auto mover = [&](const std::shared_ptr<DavCollection>& target) {
        for (int round = 0; round < 200; ++round)
            for (const auto& document : documents)
                target->moveChild(document);
    };
    auto reader = [&] {
        while (!done)
            for (const auto& document : documents) {
                (void)document->getBaseFilename();
                (void)document->getLocalPath();
                (void)document->hasPermission(Permissions::Read);
                (void)document->getVersion(0);
                // The parent may change right after this call; the shared pointer keeps the folder
                // alive while it is searched.
                if (const auto parent = document->getParent())
                    (void)parent->findDocumentByName("d1");
            }
    };
    auto writer = [&] {
        while (!done)
            for (const auto& document : documents) {
                document->setLocalPath(FileName("/tmp/x"));
                // Writes back the name just read, so the rename path runs under load while the
                // final result stays the same.
                document->setBaseFilename(document->getBaseFilename());
                document->setPermissions(Permissions());
            }
    };
    std::thread readerThread(reader), writerThread(writer);
    std::thread toLeft(mover, left), toRight(mover, right);
    toLeft.join();
    toRight.join();
    // Set after both movers have ended. The reader and the writer loop until they see it, so
    // joining them earlier would hang.
    done = true;
    readerThread.join();
    writerThread.join();
    // Which folder wins is left to chance, but the total must still be eight: a document lost or
    // listed twice would show here.
    EXPECT_EQ(left->getChildCount() + right->getChildCount(), documents.size());
    for (const auto& document : documents)
        EXPECT_TRUE(document->getParent() == left || document->getParent() == right);
}

namespace {

// What look-ups by name must give: the first child of the name in list order, as a walk of the list finds.
template <class List>
class WalkedNames
{
public:
    // Keeps a reference to the list and folds the names once. The list must outlive this object,
    // and a later rename or change of order calls for a new one.
    explicit WalkedNames(const List& list) : m_list(list)
    {
        for (const auto& child : list)
            m_folded.push_back(foldCase(child->getBaseFilename()));
    }
    typename List::value_type first(const std::string& name) const
    {
        const auto found = std::find(m_folded.begin(), m_folded.end(), foldCase(name));
        // The folded names stand in the same order as the list, so a position in one is valid in
        // the other. The first match wins, and no match gives null.
        return found == m_folded.end() ? nullptr : m_list[std::size_t(found - m_folded.begin())];
    }

private:
    const List& m_list;
    std::vector<std::string> m_folded;
};

std::vector<std::string> childNames(const DavCollection& folder)
{
    std::vector<std::string> names;
    for (const auto& child : folder.getChildren())
        names.push_back(child->getBaseFilename());
    return names;
}

} // namespace

// Folders are filled one child at a time by searches, uploads, copies and the trash, so look-ups by name go
// through an index; after every kind of change it must answer as a walk of the lists does, namesakes
// (first one wins) and renamed children included, while the lists keep their order.
TEST_F(DavObjectTreeTest, NameLookUpsAgreeWithTheListsAfterEveryKindOfChange)
{
    const auto folder = root->createCollection("f");
    const auto other = root->createCollection("other");
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        expected.push_back(fmt::format("Sub-{:03}", i));
        folder->createCollection(expected.back());
    }
    for (int i = 0; i < 3000; ++i) {
        expected.push_back(fmt::format("Doc-{:04}.txt", i));
        folder->createDocument(expected.back());
    }
    ASSERT_EQ(childNames(*folder), expected);
    // Placing the same names again, in another case and with the server's URLs, finds the same children.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = fmt::format("doc-{:04}.TXT", i);
        // The folded name must lead to the child at the same position. That child keeps its
        // spelling and takes the address given here, as the check on document 7 shows.
        ASSERT_EQ(folder->createDocument(name, folder->getUrl() + name), folder->getDocumentList()[i]);
    }
    EXPECT_EQ(childNames(*folder), expected);
    EXPECT_EQ(folder->getDocumentList()[7]->getUrl().getPath(), "/dav/f/doc-0007.TXT");

    const auto checkAll = [&](const std::string& step) {
        SCOPED_TRACE(step);
        std::vector<std::string> probes = {"Doc-0011.txt", "DOC-0011.TXT", "Renamed.txt", "Sub-010", "Moved",
                                           "missing", "Doc-0002.txt", "doc-2999.txt", "d.txt", "Sub-299"};
        // Every 97th number adds 31 names spread over the whole list, from 0 to 2910.
        for (int i = 0; i < 3000; i += 97)
            probes.push_back(fmt::format("doc-{:04}.txt", i));
        // Built again on each call, because the names and lists have changed since the step
        // before.
        const WalkedNames documents(folder->getDocumentList());
        const WalkedNames collections(folder->getCollectionList());
        for (const auto& name : probes) {
            EXPECT_EQ(folder->findDocumentByName(name), documents.first(name)) << name;
            EXPECT_EQ(folder->findCollectionByName(name), collections.first(name)) << name;
            // The general check answers for both kinds, so it must be true when either walk finds
            // the name.
            EXPECT_EQ(folder->hasChildWithName(name), documents.first(name) || collections.first(name)) << name;
        }
    };
    checkAll("filled");

    const auto doc10 = folder->findDocumentByName("doc-0010.txt");
    const auto doc11 = folder->findDocumentByName("doc-0011.txt");
    // Document 10 takes the name of document 11 in another case. It stands earlier in the list, so
    // it wins the look-up, and its old name must no longer be found.
    doc10->setBaseFilename("DOC-0011.TXT");
    EXPECT_EQ(folder->findDocumentByName("doc-0011.txt"), doc10);
    EXPECT_FALSE(folder->findDocumentByName("doc-0010.txt"));
    checkAll("renamed onto a later namesake");

    // The child is removed under its new name. The index must then give the name back to document
    // 11, which it had hidden.
    folder->removeChild(doc10);
    EXPECT_EQ(folder->findDocumentByName("doc-0011.txt"), doc11);
    checkAll("renamed child removed");

    const auto namesake = other->createDocument("doc-0020.TXT");
    // Moving in does not merge namesakes as creating by name does. The newcomer goes behind the
    // existing document and is found only after that one is removed.
    folder->moveChild(namesake);
    const auto doc20 = folder->findDocumentByName("Doc-0020.txt");
    EXPECT_NE(doc20, namesake);
    folder->removeChild(doc20);
    EXPECT_EQ(folder->findDocumentByName("Doc-0020.txt"), namesake);
    checkAll("moved in beside a namesake");

    // Renamed first and then moved out, so the entry under the new name must leave the old folder
    // and appear in the other one.
    folder->findCollectionByName("sub-010")->setBaseFilename("Moved");
    other->moveChild(folder->findCollectionByName("moved"));
    EXPECT_FALSE(folder->findCollectionByName("moved"));
    EXPECT_TRUE(other->findCollectionByName("MOVED"));
    checkAll("renamed and moved out");

    // Emptied one child at a time, as into the trash: documents in list order, folders from the end back.
    const auto trash = root->createCollection("trash");
    // Copies, so that the positions used below stay fixed while the folder's own lists shrink.
    const auto documentsBefore = folder->getDocumentList();
    const auto collectionsBefore = folder->getCollectionList();
    std::vector<std::string> left;
    for (const auto& collection : collectionsBefore)
        if (&collection - collectionsBefore.data() < 200)
            left.push_back(collection->getBaseFilename());
    for (const auto& document : documentsBefore)
        if (const auto at = &document - documentsBefore.data(); at < 100 || at >= 1600)
            left.push_back(document->getBaseFilename());
    for (std::size_t i = 100; i < 1600; ++i) {
        trash->moveChild(documentsBefore[i]);
        // Looks into both folders at 250, 500 and so on up to 1500, which tests the index in the
        // middle of the emptying and not just at its end.
        if (i % 250 == 0) {
            const std::string name = documentsBefore[i]->getBaseFilename();
            EXPECT_FALSE(folder->findDocumentByName(name)) << name;
            EXPECT_EQ(trash->findDocumentByName(name), documentsBefore[i]);
            // The loop starts at 100, so i - 99 documents have left so far: at 250 that is 151.
            EXPECT_EQ(folder->getChildCount(), collectionsBefore.size() + documentsBefore.size() - (i - 99));
        }
    }
    // The test lowers i before the body runs, so the body sees the last position first and 200
    // last. The unsigned counter stops there and does not wrap.
    for (std::size_t i = collectionsBefore.size(); i-- > 200;)
        folder->removeChild(collectionsBefore[i]);
    EXPECT_EQ(childNames(*folder), left);
    // The trash keeps the order in which documents arrived, so the last one moved is at the end.
    EXPECT_EQ(trash->getDocumentList().back(), documentsBefore[1599]);
    checkAll("emptied one by one");

    // appendNewChild does not look for an existing name, so both spellings end up in the list and
    // the first one answers.
    folder->appendNewChild(std::make_shared<DavDocument>(folder, "d.txt", folder->getUrl() + "d.txt"));
    folder->appendNewChild(std::make_shared<DavDocument>(folder, "D.TXT", folder->getUrl() + "D.TXT"));
    EXPECT_EQ(folder->findDocumentByName("d.txt")->getBaseFilename(), "d.txt");
    checkAll("appended namesakes");

    auto collections = folder->getCollectionList();
    auto documents = folder->getDocumentList();
    std::reverse(collections.begin(), collections.end());
    std::reverse(documents.begin(), documents.end());
    // Both lists are replaced at once and in reverse, so "D.TXT" now stands before "d.txt". The
    // index must follow the new order, not the order of adding.
    folder->swapChildren(collections, documents);
    EXPECT_EQ(folder->findDocumentByName("d.txt")->getBaseFilename(), "D.TXT");
    checkAll("children swapped in reverse");

    XML_Writer writer;
    {
        IStructuredWriter::Tag tag(writer, WebDAV::makeVelLoxName("tree"));
        root->save(&writer);
    }
    // Noted before the folder is emptied, as the expected names after loading are worked out from
    // this list.
    const std::vector<std::string> before = childNames(*folder);
    folder->removeAll();
    EXPECT_FALSE(folder->findDocumentByName("doc-0001.txt"));
    // On an empty folder all probes must give null, so no entry of the index may survive
    // removeAll.
    checkAll("emptied");
    XML_Reader reader;
    reader.fromStringUtf8(writer.toStringUtf8());
    const auto loaded = DavCollection::createRoot(URL("http://elsewhere/"));
    loaded->load(reader.getReader());
    const auto loadedFolder = loaded->findCollectionByName("F");
    ASSERT_TRUE(loadedFolder);
    // Loading merges namesakes into the first one's place, as creating by name always has; the last
    // one loaded gives the name.
    std::vector<std::string> merged;
    // Works out what creating by name makes of the saved list. For the neighbours "D.TXT" and
    // "d.txt" it keeps one entry, at the place of "D.TXT" and with the name "d.txt".
    for (const auto& name : before) {
        const auto seen = std::find_if(merged.begin(), merged.end(),
                                       [&](const std::string& kept) { return namesEqualIgnoringCase(kept, name); });
        if (seen == merged.end())
            merged.push_back(name);
        else
            *seen = name;
    }
    EXPECT_EQ(childNames(*loadedFolder), merged);
    EXPECT_EQ(loadedFolder->findDocumentByName("doc-2999.txt")->getBaseFilename(), "Doc-2999.txt");
}
