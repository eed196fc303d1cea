// The requests and the multistatus reader against a real WebDAV server (Apache mod_dav_fs), whose replies
// use other prefixes and forms than the product's server.
#include "davclient/client/ClientCOPY.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientGET.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropFinder.h"

#include "common/IStructuredReader.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "support/Apache.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace PropertyNames = VelLox::WebDAV::PropertyNames;

namespace {

// One Apache process and its documents serve the whole suite, while each test gets a new
// connection. Tests that write use names of their own, patch.txt and work/, so the listing of
// folder/ keeps its fixed number of entries in any order of tests.
class ApacheMultistatusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        VelLox::Test::Apache::Options options;
        options.modules = {"dav", "dav_fs"};
        // mod_dav_fs keeps its locks in the DAVLockDB file, and Dav On opens the document tree to
        // the WebDAV methods.
        options.config = "DAVLockDB ROOT/run/davlock\n<Directory ROOT/htdocs>\n  Dav On\n</Directory>\n";
        std::string whyNot;
        s_apache = VelLox::Test::Apache::start(options, whyNot);
        // A failed start is only remembered here; SetUp() reports it for each test.
        s_whyNot = whyNot;
        if (s_apache) {
            // The sizes matter to the tests: "alpha" has 5 bytes and "bravo charlie" 13. The space
            // in the second name forces an escaped URL.
            s_apache->writeDocument("folder/a.txt", "alpha");
            s_apache->writeDocument("folder/b c.txt", "bravo charlie");
            s_apache->writeDocument("folder/sub/d.txt", "delta");
        }
    }
    static void TearDownTestSuite() { s_apache.reset(); }

    void SetUp() override
    {
        if (!s_apache) {
            // A machine without Apache skips the tests, but an installed Apache that does not
            // start fails them, so a broken configuration cannot pass as a skip.
            if (access("/usr/sbin/apache2", X_OK) != 0)
                GTEST_SKIP() << s_whyNot;
            FAIL() << s_whyNot;
        }
        connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(url(""), "", "", false);
    }

    // Adds the slash itself, so paths are given without a leading one and "" means the root.
    static Net::URL url(const std::string& path) { return Net::URL(s_apache->baseUrl() + "/" + path); }
    std::string get(const std::string& path)
    {
        std::string body;
        CryptoPP::StringSink sink(body);
        ClientGET::send(connection, url(path), &sink, nullptr);
        return body;
    }

    static inline std::unique_ptr<VelLox::Test::Apache> s_apache;
    static inline std::string s_whyNot;
    std::shared_ptr<Net::HttpClientConnection> connection;
};

} // namespace

TEST_F(ApacheMultistatusTest, DepthOneListingFillsTheTree)
{
    ClientPROPFIND find(connection, url("folder/"), WebDAV::DEPTH_1);
    find.send();
    const auto& items = find.getResults();
    // The folder itself, its two files and sub/. The file d.txt lies one level deeper, beyond the
    // reach of depth 1.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].url.getPath(), "/folder/");
    EXPECT_EQ(items[0].url.getPort(), s_apache->port());

    const auto root = DavCollection::createRoot(url(""));
    const auto folder = root->createCollection("folder");
    for (const auto& item : items) {
        // For "/folder/b%20c.txt" the last slash is at index 7, which leaves "b%20c.txt", decoded
        // to "b c.txt" as the document's name. The escaped URL is handed over separately and stays
        // as the server sent it.
        const std::string path = item.url.getPath();
        std::shared_ptr<DavObject> object;
        if (path == "/folder/")
            object = folder;
        else if (path.back() == '/')
            object = folder->createCollection("sub", item.url);
        else
            object = folder->createDocument(Net::urlPathDecode(path.substr(path.rfind('/') + 1)), item.url);
        processProperties(object, item);
    }
    // Found by its decoded name in other letter case, while the URL checked next is still the
    // escaped one.
    const auto spaced = folder->findDocumentByName("B C.TXT");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->getUrl().getPath(), "/folder/b%20c.txt");
    EXPECT_EQ(spaced->getPropertyString(PropertyNames::GetContentLength), "13");
    EXPECT_TRUE(spaced->hasProperty(PropertyNames::GetEtag));
    EXPECT_TRUE(folder->findCollectionByName("sub")
                    ->getProperty(PropertyNames::ResourceType)
                    ->hasTag(WebDAV::Elements::Collection));
}

TEST_F(ApacheMultistatusTest, NamedPropertiesSplitIntoFoundAndMissing)
{
    ClientPROPFIND find(connection, url("folder/a.txt"), WebDAV::DEPTH_0);
    find.addWantedProperty(PropertyNames::GetContentLength);
    find.addWantedProperty(PropertyNames::CheckedOut);
    find.addWantedProperty("VELLOX:/unknown");
    find.send();
    ASSERT_EQ(find.getResults().size(), 1u);
    const auto& item = find.getResults()[0];
    EXPECT_EQ(item.properties.find(PropertyNames::GetContentLength)->second->getUtf8(), "5");
    // Sorted before comparing, so the test does not depend on the order in which the server names
    // the missing properties.
    std::vector<std::string> missing(item.missing.begin(), item.missing.end());
    std::sort(missing.begin(), missing.end());
    EXPECT_EQ(missing, (std::vector<std::string>{PropertyNames::CheckedOut, "VELLOX:/unknown"}));
}

// A property unknown to the server is stored as given, whereas getetag is computed by the server
// and cannot be set. The refusal is given per property inside the multistatus, so the client has
// to dig it out and name the property in its error.
TEST_F(ApacheMultistatusTest, PropPatchSetsDeadPropertiesAndNamesARefusedOne)
{
    s_apache->writeDocument("patch.txt", "p");
    ClientPROPPATCH patch(connection, url("patch.txt"));
    patch.setString("VELLOX:/colour", "green");
    patch.send();
    ClientPROPFIND find(connection, url("patch.txt"), WebDAV::DEPTH_0);
    find.addWantedProperty("VELLOX:/colour");
    find.send();
    EXPECT_EQ(find.getResults().at(0).properties.find("VELLOX:/colour")->second->getUtf8(), "green");

    ClientPROPPATCH refused(connection, url("patch.txt"));
    refused.setString(PropertyNames::GetEtag, "forced");
    try {
        refused.send();
        // FAIL returns from the test and throws nothing, so the handler below cannot mistake it
        // for the expected error.
        FAIL() << "no error";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_NE(std::string(e.what()).find(PropertyNames::GetEtag), std::string::npos) << e.what();
    }
}

TEST_F(ApacheMultistatusTest, NamespaceAndTransferRequests)
{
    // The collection has to come first, as a PUT below a missing parent is refused.
    ClientMKCOL::send(connection, url("work/"));
    // The false keeps the StringSource from pumping its data on construction, so the content is
    // still there when the PUT reads it.
    ClientPUT::send(connection, url("work/doc.txt"),
                    std::make_shared<CryptoPP::StringSource>("content", false), nullptr);
    EXPECT_EQ(get("work/doc.txt"), "content");
    EXPECT_EQ(ClientHEAD::send(connection, url("work/doc.txt")), 200u);

    ClientCOPY::sendShallowCopy(connection, url("work/doc.txt"), url("work/copy.txt"));
    EXPECT_EQ(get("work/copy.txt"), "content");
    // The same copy again must fail, because its target now exists and a copy does not overwrite.
    EXPECT_THROW(ClientCOPY::sendShallowCopy(connection, url("work/doc.txt"), url("work/copy.txt")),
                 Net::HttpResponseException);

    ClientMOVE::send(connection, url("work/copy.txt"), url("work/moved.txt"));
    // HEAD hands back 404 as a value instead of throwing, which lets the test check for absence
    // directly.
    EXPECT_EQ(ClientHEAD::send(connection, url("work/copy.txt")), 404u);
    EXPECT_EQ(get("work/moved.txt"), "content");

    // Deleting the collection takes its contents along, so the check looks at a document inside
    // it.
    ClientDELETE::send(connection, url("work/"));
    EXPECT_EQ(ClientHEAD::send(connection, url("work/doc.txt")), 404u);
}
