/*
 * Checks how property reads are asked for, how their multistatus replies become items, and how
 * those items change a cached document. One group of tests sends requests over a signed-in
 * connection to the emulator, then looks at the request as it arrived and at the results; a fault
 * has to be added before the send it is meant for. The other group hands XML text straight to
 * PropResults, which needs just a base URL to complete the hrefs. Limits on memory, names and
 * nesting end a read with an exception and leave no items behind.
 */
#include "netlib/HttpClientConnection.h"
#include "support/client/ServerSession.h"

#include "davclient/client/ClientLISTNOTIFICATIONS.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropFinder.h"

#include "common/IStructuredReader.h"
#include "common/XML_Base.h"
#include "common/XML_Reader.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/ReplyLimitException.h"
#include "netlib/ReplyLimits.h"

#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Net::URL;
namespace PropertyNames = VelLox::WebDAV::PropertyNames;
namespace Elements = VelLox::WebDAV::Elements;
namespace http = boost::beast::http;

namespace {

class PropFinderTest : public VelLox::Test::ServerSession
{
protected:
    PropFinderTest() : ServerSession({.signIn = SignIn::Connection}) {}
};

// Lists the child element names of the root, or of the named child of the root when parent is
// given. Names come as namespace, slash and local name, so the prefix used in the body does not
// matter: allprop in the namespace DAV: reads as DAV:/allprop. They are copied out as strings and
// outlive the reader.
std::vector<std::string> childNames(const std::string& xml, const std::string& parent)
{
    XML_Reader reader;
    reader.fromStringUtf8(xml);
    std::shared_ptr<const IStructuredReader> element = reader.getReader();
    if (!parent.empty())
        element = element->openTag(parent);
    std::vector<std::string> names;
    for (auto list = element->getTagList(); list->hasItems(); list->next())
        names.push_back(list->get()->getName());
    return names;
}

// Compares the whole path, so a folder needs its trailing slash. The pointer leads into the
// caller's vector and holds as long as that vector is unchanged; null means no item has the path.
const PropResults::Item* itemFor(const std::vector<PropResults::Item>& items, const std::string& path)
{
    for (const auto& item : items)
        if (item.url.getPath() == path)
            return &item;
    return nullptr;
}

} // namespace

TEST_F(PropFinderTest, WithoutWantedNamesAsksForAllprop)
{
    ClientPROPFIND find(connection, url("Contents/"), WebDAV::DEPTH_0);
    find.send();
    const auto request = last("PROPFIND");
    EXPECT_EQ(request.header("Depth"), "0");
    EXPECT_EQ(childNames(request.body, ""), (std::vector<std::string>{"DAV:/allprop"}));
    ASSERT_EQ(find.getResults().size(), 1u);
    EXPECT_TRUE(find.getResults()[0].properties.count(PropertyNames::DisplayName));
}

TEST_F(PropFinderTest, WantedNamesGoOutInNameOrder)
{
    ClientPROPFIND find(connection, url("Contents/Projects/"), WebDAV::DEPTH_1);
    // GetEtag is added first but goes out second: names are sorted, which keeps the body
    // independent of the order of these calls.
    find.addWantedProperty(PropertyNames::GetEtag);
    find.addWantedProperty(PropertyNames::DisplayName);
    find.send();
    const auto request = last("PROPFIND");
    EXPECT_EQ(request.header("Depth"), "1");
    EXPECT_EQ(childNames(request.body, "DAV:/prop"),
              (std::vector<std::string>{PropertyNames::DisplayName, PropertyNames::GetEtag}));

    const auto& items = find.getResults();
    // Depth 1 returns the folder itself, here as the first item, and its direct children; four
    // items mean the folder and at least three children.
    ASSERT_GE(items.size(), 4u);
    // Server-relative hrefs take the request's protocol, server and port.
    EXPECT_EQ(items[0].url.getPath(), "/Contents/Projects/");
    EXPECT_EQ(items[0].url.getPort(), s_emulator->port());
    EXPECT_EQ(items[0].url.getServer(), "127.0.0.1");
    const auto* plan = itemFor(items, "/Contents/Projects/plan.txt");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->properties.find(PropertyNames::DisplayName)->second->getUtf8(), "plan.txt");
}

TEST_F(PropFinderTest, BatchReadGoesToTheConnectionUrlWithTargetsInOrder)
{
    ClientBPROPFIND find(connection);
    find.addTarget(url("Contents/Projects/plan.txt"));
    find.addTarget(url("Contents/Finance/"));
    find.addWantedProperty(PropertyNames::DisplayName);
    find.send();
    const auto request = last("BPROPFIND");
    // A batch read names its objects in the body, so the request line carries the connection's own
    // path and neither of the targets.
    EXPECT_EQ(request.target, "/");
    EXPECT_EQ(request.header("Depth"), "0");
    XML_Reader reader;
    reader.fromStringUtf8(request.body);
    std::vector<std::string> hrefs;
    for (auto list = reader.getReader()->openTag("DAV:/target")->getTagList("DAV:/href"); list->hasItems();
         list->next())
        hrefs.push_back(list->get()->getUtf8());
    EXPECT_EQ(hrefs, (std::vector<std::string>{"/Contents/Projects/plan.txt", "/Contents/Finance/"}));
    ASSERT_EQ(find.getResults().size(), 2u);
    EXPECT_EQ(find.getResults()[1].url.getPath(), "/Contents/Finance/");
}

TEST_F(PropFinderTest, VersionTreeReportHasNoDepthAndListsVersions)
{
    ClientVersionTree tree(connection, url("Contents/Projects/plan.txt"));
    tree.addWantedProperty(PropertyNames::VersionName);
    tree.send();
    const auto request = last("REPORT");
    EXPECT_EQ(request.header("Depth"), "");
    XML_Reader reader;
    reader.fromStringUtf8(request.body);
    EXPECT_EQ(reader.getReader()->getName(), "DAV:/version-tree");
    ASSERT_FALSE(tree.getResults().empty());
    const auto& item = tree.getResults().front();
    EXPECT_TRUE(item.url.hasParameter("version"));
    EXPECT_TRUE(item.properties.count(PropertyNames::VersionName));
}

TEST_F(PropFinderTest, MissingObjectRaisesHttpError)
{
    ClientPROPFIND find(connection, url("Contents/nothing-here/"), WebDAV::DEPTH_0);
    // Caught by hand rather than with EXPECT_THROW so that the status can be read. FAIL() returns
    // from the test and throws nothing, so the handler does not see it.
    try {
        find.send();
        FAIL() << "no error";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), http::status::not_found);
    }
    EXPECT_TRUE(find.getResults().empty());
}

TEST_F(PropFinderTest, ErrorWithoutBodyNamesTheExpectedStatus)
{
    s_emulator->addFault(fault("status", "PROPFIND", "", 404));
    ClientPROPFIND find(connection, url("Contents/"), WebDAV::DEPTH_0);
    try {
        find.send();
        FAIL() << "no error";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), http::status::not_found);
    }
}

TEST_F(PropFinderTest, EndlessListingStopsAtTheMemoryLimitAndTheConnectionServesOn)
{
    Net::ReplyLimits limits;
    // 1 << 20 is the 1048576 of the message below. The listing has no end, so without a limit the
    // send would not return.
    limits.memoryBytes = 1 << 20;
    connection->setReplyLimits(limits);
    s_emulator->addFault(fault("endless", "PROPFIND", "/Contents/", 207));
    ClientPROPFIND endless(connection, url("Contents/"), WebDAV::DEPTH_1);
    try {
        endless.send();
        FAIL() << "no error";
    } catch (const Net::ReplyLimitException& e) {
        EXPECT_EQ(e.getLimit(), Net::ReplyLimitException::Limit::Memory);
        EXPECT_NE(std::string(e.what()).find("larger than the limit of 1048576 bytes"), std::string::npos)
            << e.what();
    }

    // The fault answered one request and is used up, so the same path is read normally again. This
    // shows that the connection recovers although the previous reply was broken off in the middle.
    ClientPROPFIND next(connection, url("Contents/"), WebDAV::DEPTH_0);
    next.send();
    EXPECT_EQ(next.getResults().size(), 1u);
}

TEST_F(PropFinderTest, EndlessListingIsStoppedByWhatItsItemsHold)
{
    // An item of this reply holds more than its text: counted by its bytes alone, the reply held more than
    // the limit by the time it was stopped.
    constexpr std::uint64_t s_limit = 4 << 20;
    Net::ReplyLimits limits;
    limits.memoryBytes = s_limit;
    connection->setReplyLimits(limits);
    s_emulator->addFault(fault("endless", "PROPFIND", "/Contents/", 207));
    ClientPROPFIND endless(connection, url("Contents/"), WebDAV::DEPTH_1);
    try {
        endless.send();
        FAIL() << "no error";
    } catch (const Net::ReplyLimitException& e) {
        EXPECT_EQ(e.getLimit(), Net::ReplyLimitException::Limit::Memory);
        EXPECT_NE(std::string(e.what()).find("larger than the limit of 4194304 bytes"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(endless.getResults().empty());
    // The bound holds for the peak during the read, not just for what is left after the failure;
    // the lower bound that follows rules out a counter that stays near zero.
    EXPECT_LE(endless.getPeakHeld(), s_limit);
    // The items were counted: with the list of items doubling, a quarter of the limit at least was held.
    EXPECT_GT(endless.getPeakHeld(), s_limit / 4);
}

TEST_F(PropFinderTest, MillionInventedPropertyNamesEndTheReadAndLeaveTheNameTableBounded)
{
    // The names a listing of the folder uses are in the table before the count starts.
    ClientPROPFIND warm(connection, url("Contents/"), WebDAV::DEPTH_1);
    warm.send();
    auto names = fault("many-names", "PROPFIND", "/Contents/", 207);
    names.count = 1000000;
    s_emulator->addFault(names);
    // The table is shared by the whole process and also holds names from other reads, so growth is
    // measured as a difference. The type is unsigned: the table must not shrink in between, or the
    // difference would wrap to a huge number.
    const std::size_t tableBefore = PropertyName::tableSize();
    ClientPROPFIND find(connection, url("Contents/"), WebDAV::DEPTH_1);
    try {
        find.send();
        FAIL() << "no error";
    } catch (const Net::ReplyLimitException& e) {
        EXPECT_EQ(e.getLimit(), Net::ReplyLimitException::Limit::Memory);
        // The name limit is reported as Memory too, so the message text is what tells it from the
        // byte limit.
        EXPECT_NE(std::string(e.what()).find("more than the limit of 65536 distinct names"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(find.getResults().empty());
    EXPECT_LE(PropertyName::tableSize() - tableBefore, PropertyName::s_replyNameLimit);
    // Under a tighter memory limit the names' items end the read first.
    constexpr std::uint64_t s_limit = 2 << 20;
    Net::ReplyLimits limits;
    limits.memoryBytes = s_limit;
    connection->setReplyLimits(limits);
    s_emulator->addFault(names);
    ClientPROPFIND tight(connection, url("Contents/"), WebDAV::DEPTH_1);
    try {
        tight.send();
        FAIL() << "no error";
    } catch (const Net::ReplyLimitException& e) {
        EXPECT_NE(std::string(e.what()).find("larger than the limit of 2097152 bytes"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(tight.getResults().empty());
    EXPECT_LE(tight.getPeakHeld(), s_limit);
    // Still counted from before the first read: both stopped reads together stay within the
    // allowance of one reply.
    EXPECT_LE(PropertyName::tableSize() - tableBefore, PropertyName::s_replyNameLimit);

    ClientPROPFIND next(connection, url("Contents/"), WebDAV::DEPTH_0);
    next.send();
    EXPECT_EQ(next.getResults().size(), 1u);
}

TEST_F(PropFinderTest, InventedNamesPastTheTableAreKeptByTheirObjects)
{
    // 20000 stays below the 65536 distinct names that end a read, and has to exceed
    // s_replyNameLimit for names to be left over for the objects.
    constexpr int s_names = 20000;
    // The names a listing of the folder uses are in the table before the count starts.
    ClientPROPFIND warm(connection, url("Contents/"), WebDAV::DEPTH_1);
    warm.send();
    auto names = fault("many-names", "PROPFIND", "/Contents/", 207);
    names.count = s_names;
    s_emulator->addFault(names);
    const std::size_t tableBefore = PropertyName::tableSize();
    ClientPROPFIND find(connection, url("Contents/"), WebDAV::DEPTH_1);
    find.send();
    EXPECT_LE(PropertyName::tableSize() - tableBefore, PropertyName::s_replyNameLimit);
    ASSERT_EQ(find.getResults().size(), 20u);
    std::size_t read = 0, ownNames = 0;
    for (const auto& item : find.getResults())
        for (const auto& [name, value] : item.properties) {
            ++read;
            if (!name.isShared())
                ++ownNames;
        }
    EXPECT_EQ(read, std::size_t{s_names});
    // At most s_replyNameLimit names of the reply enter the shared table, so the remainder, 20000
    // less that limit, must be held by the items themselves.
    EXPECT_GE(ownNames, s_names - PropertyName::s_replyNameLimit);

    // A name of its own is the same name as the client's own spelling of it.
    const auto& last = find.getResults().back();
    // The names are numbered from 0, so 0019999 is the last of the 20000 and sits in the last
    // item. The lookup goes by text: it must match whether or not either side is in the table.
    const auto found = last.properties.find("urn:x-names:/p0019999");
    ASSERT_NE(found, last.properties.end());
    EXPECT_EQ(found->first, PropertyName("urn:x-names:/p0019999"));
    const auto document = DavCollection::createRoot(url(""))->createDocument("n");
    processProperties(document, last);
    EXPECT_TRUE(document->hasProperty("urn:x-names:/p0019999"));
}

TEST_F(PropFinderTest, NoContentGivesNoItems)
{
    ClientLISTNOTIFICATIONS list(url(""));
    connection->doRequest(&list);
    // A 204 has no body, and an empty text is not well-formed XML, so it has to end in an empty
    // result and not in a parse error.
    EXPECT_EQ(list.getStatus(), 204);
    EXPECT_TRUE(list.getResults().empty());
}

TEST_F(PropFinderTest, AppliedItemReplacesValuesDropsMissingAndReadsPrivileges)
{
    const auto root = DavCollection::createRoot(url(""));
    const auto document =
        root->createCollection("Contents")->createCollection("Projects")->createDocument("plan.txt");
    {
        // The three stale values part ways below: CheckedOut is asked for and reported missing,
        // DisplayName is asked for and returned, and Comment is not asked for at all.
        XML_Reader old;
        old.fromStringUtf8("<x xmlns=\"DAV:\">stale</x>");
        document->setProperty(PropertyNames::CheckedOut, old.getReader());
        document->setProperty(PropertyNames::DisplayName, old.getReader());
        document->setProperty(PropertyNames::Comment, old.getReader());
    }
    ClientPROPFIND find(connection, document->getUrl(), WebDAV::DEPTH_0);
    for (const auto& name : {PropertyNames::DisplayName, PropertyNames::GetEtag, PropertyNames::CheckedOut,
                             PropertyNames::CurrentUserPrivilegeSet})
        find.addWantedProperty(name);
    find.send();
    ASSERT_EQ(find.getResults().size(), 1u);
    const auto& item = find.getResults()[0];
    EXPECT_EQ(item.missing, (std::vector<PropertyName>{PropertyNames::CheckedOut}));

    // Applying goes by what the reply says about a name. CheckedOut is dropped as missing,
    // DisplayName is replaced rather than added (properties can repeat, hence the count of 1), and
    // Comment stays because the reply is silent on it. The privilege set is turned into
    // permissions and not stored as a property.
    processProperties(document, find.getResults());
    EXPECT_FALSE(document->isCheckedOut());
    EXPECT_EQ(document->getPropertyString(PropertyNames::DisplayName), "plan.txt");
    EXPECT_EQ(document->getProperties().count(PropertyNames::DisplayName), 1u);
    EXPECT_TRUE(document->hasProperty(PropertyNames::GetEtag));
    EXPECT_TRUE(document->hasProperty(PropertyNames::Comment));
    EXPECT_FALSE(document->hasProperty(PropertyNames::CurrentUserPrivilegeSet));
    EXPECT_TRUE(document->hasPermission(Permissions::Read));
    EXPECT_TRUE(document->hasPermission(Permissions::Write));

    // The third argument names properties to spare though the reply has no value for them. Comment
    // is listed in the first call and stays; the second call lists nothing, so Comment goes, while
    // DisplayName stays because the reply has it.
    removeMissingProperties(document, find.getResults(), {PropertyNames::CheckedOut, PropertyNames::Comment});
    EXPECT_TRUE(document->hasProperty(PropertyNames::Comment));
    removeMissingProperties(document, find.getResults(), {});
    EXPECT_FALSE(document->hasProperty(PropertyNames::Comment));
    EXPECT_TRUE(document->hasProperty(PropertyNames::DisplayName));
}

// Replies as other servers write them, read without a connection.
class MultistatusReaderTest : public ::testing::Test
{
protected:
    PropResults results{URL("https://dms.example:3984/dav/folder/")};
    static std::string multistatus(const std::string& responses)
    {
        // D and lp1 stand for the same namespace, so a test can write one property with two
        // prefixes and expect one name.
        return R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:" xmlns:lp1="DAV:" xmlns:v="VELLOX:">)" +
               responses + "</D:multistatus>";
    }
};

TEST_F(MultistatusReaderTest, HrefFormsBecomeFullUrls)
{
    // The first href is a server path and takes scheme, host and port of the request, with %20
    // left encoded. The second is complete and stays as it is. The third is relative and lands in
    // the request's folder, whose trailing slash keeps /dav/folder/ in the result.
    results.receiveBody(multistatus("<D:response><D:href>/dav/folder/a%20b.txt</D:href></D:response>"
                                    "<D:response><D:href>http://other:81/x/y</D:href></D:response>"
                                    "<D:response><D:href>child.txt</D:href></D:response>"));
    const auto& items = results.getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].url.toString(), "https://dms.example:3984/dav/folder/a%20b.txt");
    EXPECT_EQ(items[1].url.toString(), "http://other:81/x/y");
    EXPECT_EQ(items[2].url.toString(), "https://dms.example:3984/dav/folder/child.txt");
}

TEST_F(MultistatusReaderTest, LaterPropstatReplacesEarlierOne)
{
    // getetag comes first with a value and status 200, then under another prefix with 404; the
    // later word wins, so the value goes and the name is listed as missing. Repeats inside one
    // prop are different: both v:tag elements are kept.
    results.receiveBody(multistatus(
        "<D:response><D:href>/dav/folder/</D:href>"
        "<D:propstat><D:prop><lp1:getetag>\"1\"</lp1:getetag><D:displayname>f</D:displayname>"
        "<v:tag>a</v:tag><v:tag>b</v:tag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "<D:propstat><D:prop><D:getetag/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
        "</D:response>"));
    const auto& item = results.getItems().at(0);
    EXPECT_FALSE(item.properties.count(PropertyNames::GetEtag));
    EXPECT_EQ(item.missing, (std::vector<PropertyName>{PropertyNames::GetEtag}));
    EXPECT_EQ(item.properties.count("VELLOX:/tag"), 2u);
    EXPECT_EQ(item.properties.find(PropertyNames::DisplayName)->second->getUtf8(), "f");
}

TEST_F(MultistatusReaderTest, ResponsesWithoutPropstatOrPropGiveBareItems)
{
    // One response has a status of its own and no propstat, the other a propstat without prop.
    // Both still yield an item, so callers must expect items with neither properties nor missing
    // names.
    results.receiveBody(multistatus("<D:response><D:href>/dav/gone</D:href><D:status>HTTP/1.1 404 Not "
                                    "Found</D:status></D:response>"
                                    "<D:response><D:href>/dav/x</D:href><D:propstat><D:status>HTTP/1.1 200 "
                                    "OK</D:status></D:propstat></D:response>"));
    ASSERT_EQ(results.getItems().size(), 2u);
    EXPECT_TRUE(results.getItems()[0].properties.empty());
    EXPECT_TRUE(results.getItems()[1].missing.empty());
}

TEST_F(MultistatusReaderTest, BrokenRepliesFailClearly)
{
    EXPECT_THROW(results.receiveBody("<D:multistatus xmlns:D=\"DAV:\"><D:response>"), XML_Base::Exception);
    try {
        results.receiveBody(
            multistatus("<D:response><D:href>/a</D:href><D:propstat><D:prop><D:getetag/></D:prop>"
                        "<D:status>nonsense</D:status></D:propstat></D:response>"));
        FAIL() << "no error";
    } catch (const VelLox::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid response: "), std::string::npos) << e.what();
    }
    // The item read before the bad status stays.
    EXPECT_EQ(results.getItems().size(), 1u);
}

TEST_F(MultistatusReaderTest, NestingPastTheLimitFailsAndKeepsNoItems)
{
    // The response sits at level 2, its property at 5; the value's children go deeper.
    const auto reply = [](int valueDepth) {
        std::string value;
        for (int i = 0; i < valueDepth; ++i)
            value += "<v:x>";
        for (int i = 0; i < valueDepth; ++i)
            value += "</v:x>";
        return multistatus("<D:response><D:href>/dav/folder/a</D:href><D:propstat><D:prop><v:tag>" + value +
                           "</v:tag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
    };
    // multistatus is level 1, response 2, propstat 3, prop 4 and v:tag 5. With a limit of 7, two
    // nested v:x reach level 7 and pass, while a third reaches 8 and fails. With a limit of 4 the
    // property itself is too deep. The last case uses the default limit, and its 100000 levels
    // must end in the same error.
    const struct
    {
        std::size_t limit;
        int valueDepth;
        bool accepted;
    } cases[] = {{7, 2, true}, {7, 3, false}, {4, 0, false}, {XML_Base::s_defaultMaxDepth, 100000, false}};
    for (const auto& c : cases) {
        PropResults read(URL("https://dms.example/dav/folder/"));
        read.setMaxDepth(c.limit);
        try {
            read.receiveBody(reply(c.valueDepth));
            EXPECT_TRUE(c.accepted) << c.limit << " " << c.valueDepth;
            ASSERT_EQ(read.getItems().size(), 1u);
            EXPECT_TRUE(read.getItems()[0].properties.count("VELLOX:/tag"));
        } catch (const XML_Base::Exception& e) {
            EXPECT_FALSE(c.accepted) << c.limit << " " << c.valueDepth;
            EXPECT_EQ(std::string(e.what()),
                      "XML Error: Elements nested deeper than " + std::to_string(c.limit) + " levels");
            EXPECT_TRUE(read.getItems().empty());
        }
    }
}

TEST_F(MultistatusReaderTest, ValuesKeepTheirStructureAndOwnTheirText)
{
    // The text "one" and the CDATA section after it form a single value, "one & two"; inside CDATA
    // the ampersand stands for itself, while displayname writes it as an entity and gives the same
    // sign.
    results.receiveBody(multistatus(
        "<D:response><D:href>/dav/folder/a</D:href><D:propstat><D:prop>"
        "<D:resourcetype><D:collection/></D:resourcetype>"
        "<v:tags><v:tag name=\"x\" v:kind=\"k\">one<![CDATA[ & two]]></v:tag><v:tag name=\"y\"/></v:tags>"
        "<D:displayname>caf\xC3\xA9 \xF0\x9F\x93\x84 &amp; co</D:displayname><D:lockdiscovery/>"
        "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"));
    ASSERT_EQ(results.getItems().size(), 1u);
    const auto document = DavCollection::createRoot(URL("https://dms.example/dav/"))->createDocument("a");
    processProperties(document, results.getItems());
    // Nothing of the reply is needed once the items are gone.
    results = PropResults(URL("https://dms.example/dav/folder/"));
    EXPECT_TRUE(document->getProperty(PropertyNames::ResourceType)->hasTag(Elements::Collection));
    EXPECT_EQ(document->getPropertyString(PropertyNames::DisplayName), "caf\xC3\xA9 \xF0\x9F\x93\x84 & co");
    EXPECT_EQ(document->getProperty(PropertyNames::DisplayName)->getName(), PropertyNames::DisplayName);
    EXPECT_EQ(document->getPropertyString(PropertyNames::LockDiscovery), "");
    const auto tags = document->getProperty("VELLOX:/tags");
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->getName(), "VELLOX:/tags");
    std::vector<std::string> seen;
    for (auto list = tags->getTagList("VELLOX:/tag"); list->hasItems(); list->next()) {
        const auto tag = list->get();
        seen.push_back(tag->getAttribute("name") + "=" + tag->getUtf8());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"x=one & two", "y="}));
    const auto first = tags->openTag("VELLOX:/tag");
    // An attribute is looked up by its name as written, prefix included, but the attribute list
    // below gives it with the namespace in front: v:kind against VELLOX:/v:kind.
    EXPECT_EQ(first->getAttribute("v:kind"), "k");
    EXPECT_EQ(first->getLocalName(), "tag");
    std::vector<std::string> attributes;
    for (auto list = first->getAttributeList(); list->hasItems(); list->next())
        attributes.push_back(list->getName() + "=" + list->getValue());
    EXPECT_EQ(attributes, (std::vector<std::string>{"name=x", "VELLOX:/v:kind=k"}));
}

TEST_F(MultistatusReaderTest, ReplySmallerThanTheLimitFailsWhenItsItemsHoldMore)
{
    constexpr std::uint64_t s_limit = 1 << 20;
    std::string responses;
    // Stopping at half the limit keeps the text well within it, so a failure can come from the
    // counted size of the items alone. The growing size makes each href different.
    while (responses.size() < s_limit / 2)
        responses +=
            "<D:response><D:href>/dav/folder/d" + std::to_string(responses.size()) + "</D:href></D:response>";
    const std::string body = multistatus(responses);
    ASSERT_LT(body.size(), s_limit);
    try {
        results.receiveBody(body, s_limit);
        FAIL() << "no error";
    } catch (const Net::ReplyLimitException& e) {
        EXPECT_EQ(e.getLimit(), Net::ReplyLimitException::Limit::Memory);
    }
    EXPECT_TRUE(results.getItems().empty());
    EXPECT_LE(results.getPeakHeld(), s_limit);

    // The same reply within a limit it fits.
    results.receiveBody(body, 16 * s_limit);
    EXPECT_GT(results.getItems().size(), 1000u);
    EXPECT_GT(results.getPeakHeld(), s_limit);
}

TEST_F(MultistatusReaderTest, LongValueCountsWhileItIsRead)
{
    constexpr std::uint64_t s_limit = 1 << 20;
    // The value is four times the limit and is placed in turn as element text, as an attribute and
    // as text of a nested child. The peak has to stay within 1 MiB, so the count must stop the
    // read inside the value and not after it.
    const std::string value(4 * s_limit, 'v');
    for (const std::string& element : {"<v:tag>" + value + "</v:tag>", "<v:tag a=\"" + value + "\"/>",
                                       "<v:tag><v:x>" + value + "</v:x></v:tag>"}) {
        PropResults read(URL("https://dms.example/dav/folder/"));
        EXPECT_THROW(
            read.receiveBody(multistatus("<D:response><D:href>/dav/folder/a</D:href><D:propstat><D:prop>" +
                                         element +
                                         "</D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                                         "</D:propstat></D:response>"),
                             s_limit),
            Net::ReplyLimitException);
        EXPECT_TRUE(read.getItems().empty());
        EXPECT_LE(read.getPeakHeld(), s_limit);
    }
}

TEST_F(MultistatusReaderTest, UndeclaredPrefixAndOtherEncodingsAreReadAsXml)
{
    EXPECT_THROW(results.receiveBody(multistatus("<D:response><x:href>/a</x:href></D:response>")),
                 XML_Base::Exception);
    EXPECT_TRUE(results.getItems().empty());
    // In ISO-8859-1 the accented letter is the single byte E9; the value is handed out as UTF-8,
    // where it is C3 A9.
    results.receiveBody("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><D:multistatus xmlns:D=\"DAV:\">"
                        "<D:response><D:href>/dav/folder/a</D:href><D:propstat><D:prop><D:displayname>caf\xE9"
                        "</D:displayname></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                        "</D:response></D:multistatus>");
    ASSERT_EQ(results.getItems().size(), 1u);
    EXPECT_EQ(results.getItems()[0].properties.find(PropertyNames::DisplayName)->second->getUtf8(),
              "caf\xC3\xA9");
}

TEST_F(MultistatusReaderTest, DoctypeIsRefused)
{
    // Entity b stands for four times a, 16 letters in all; further levels of this would multiply
    // the text again and again from a short reply. The read fails on the document type and keeps
    // no item.
    EXPECT_THROW(results.receiveBody("<!DOCTYPE m [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                     "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&b;</D:href>"
                                     "</D:response></D:multistatus>"),
                 XML_Base::Exception);
    EXPECT_TRUE(results.getItems().empty());
}

TEST(PermissionReaderTest, ReadsKnownPrivilegesOnly)
{
    XML_Reader reader;
    // A privilege counts by namespace and name: the write here is in DAV: and not in VELLOX:, so
    // Write stays off, and the unknown bogus is passed over without an error.
    reader.fromStringUtf8("<D:current-user-privilege-set xmlns:D=\"DAV:\" xmlns:v=\"VELLOX:\">"
                          "<D:privilege><v:read/></D:privilege><D:privilege><v:delete/></D:privilege>"
                          "<D:privilege><D:write/></D:privilege><D:privilege><v:bogus/></D:privilege>"
                          "</D:current-user-privilege-set>");
    const Permissions permissions = PermissionReader::create(reader.getReader());
    EXPECT_TRUE(permissions.has(Permissions::Read));
    EXPECT_FALSE(permissions.has(Permissions::Write));
    EXPECT_TRUE(permissions.has(Permissions::Delete));
    EXPECT_FALSE(permissions.has(Permissions::Admin));
}
