// The client's own requests against the emulator: existence checks and direct property updates.
#include "davclient/client/WebDavClient.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davlib/PropPatchProperties.h"
#include "netlib/HttpResponseException.h"
#include "support/client/ServerSession.h"

#include <gtest/gtest.h>

namespace VelLox::DavClient {
namespace {

// The counts come from the emulator's request log, which grows across calls, so a test that loops
// over cases has to clear the log before each one.
class WebDavClientServerTest : public VelLox::Test::ServerSession
{
protected:
    // Adds the result of each comparison, converted to 0 or 1. The match is exact, so "head" would
    // not count as "HEAD".
    std::size_t count(const std::string& method) const
    {
        std::size_t n = 0;
        for (const auto& request : s_emulator->requests())
            n += request.method == method;
        return n;
    }
};

TEST_F(WebDavClientServerTest, ExistenceAsksTheServerOnlyForWhatIsNotCached)
{
    struct Case
    {
        const char* path;
        bool cacheFirst;
        bool exists;
        bool asks;
    };
    // An object already in the tree is answered from there, even for a folder. A path that was not
    // looked up first costs a request, whether or not the server has it.
    const Case cases[] = {
        {"/Contents/Projects/plan.txt", true, true, false},
        {"/Contents/Projects/", true, true, false},
        {"/Contents/Projects/budget.csv", false, true, true},
        {"/Contents/Projects/missing.txt", false, false, true},
        {"/Nowhere/", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        s_emulator->clearRequests();
        const std::string path = c.path;
        // Only puts the object into the tree. The two lookups return different pointer types, so
        // both are cast to void to let them share one conditional expression.
        if (c.cacheFirst)
            path.ends_with('/') ? (void)client->getCollection(path) : (void)client->getDocument(path);
        EXPECT_EQ(client->davUrlExists(UrlName(path)), c.exists);
        EXPECT_EQ(client->davUrlMissing(UrlName(path)), !c.exists);
        // Each HEAD may be challenged once before it is answered.
        EXPECT_EQ(count("HEAD") != 0, c.asks);
    }
}

TEST_F(WebDavClientServerTest, PresenceTellsARefusalFromAnAbsence)
{
    using Presence = WebDavClient::UrlPresence;
    struct Case
    {
        const char* path;
        int faultStatus; // 0: none
        Presence expected;
    };
    // The two invoice cases use the same path with different faults: neither 503 nor 403 says
    // whether the file exists, whereas 410 says it is gone.
    const Case cases[] = {
        {"/Contents/Projects/budget.csv", 0, Presence::Present},
        {"/Contents/Projects/missing.txt", 0, Presence::Missing},
        {"/Contents/Finance/invoice-2024.txt", 503, Presence::Unknown},
        {"/Contents/Finance/invoice-2024.txt", 403, Presence::Unknown},
        {"/Contents/Finance/gone.txt", 410, Presence::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.faultStatus != 0)
            s_emulator->addFault({.method = "HEAD", .status = c.faultStatus, .times = 0, .keep = {}});
        EXPECT_EQ(client->davUrlPresence(UrlName(std::string(c.path))), c.expected);
        // davUrlMissing folds Unknown into missing: a 503 gives Unknown, yet the answer here is
        // true. Code that must tell the two apart has to ask davUrlPresence.
        EXPECT_EQ(client->davUrlMissing(UrlName(std::string(c.path))), c.expected != Presence::Present);
        // Without this the 503 fault would still be set when the next case asks for the same path
        // and expects a 403.
        s_emulator->clearFaults();
    }
}

TEST_F(WebDavClientServerTest, DirectPropertyUpdateSendsAtOnceAndMarksTheObjectStale)
{
    auto document = client->getDocument("/Contents/Projects/plan.txt");
    // Marks the object as freshly updated, so that the check at the end can only succeed if the
    // property update made it stale.
    document->setBasicUpdateDone();
    Properties::PropPatchProperties properties;
    properties.setString("VELLOX:/Customer", "Globex");
    EXPECT_TRUE(client->propPatchDirect(document, properties));
    EXPECT_EQ(count("PROPPATCH"), 1u);
    EXPECT_NE(last("PROPPATCH").body.find("Globex"), std::string::npos);
    EXPECT_TRUE(document->needsBasicUpdate(1800));

    // A refused update propagates and leaves the object as it was.
    auto missing = client->getDocument("/Contents/Projects/none.txt");
    missing->setBasicUpdateDone();
    EXPECT_ANY_THROW(client->propPatchDirect(missing, properties));
    EXPECT_FALSE(missing->needsBasicUpdate(1800));
}

} // namespace
} // namespace VelLox::DavClient
