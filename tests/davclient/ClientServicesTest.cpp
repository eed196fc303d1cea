#include "davclient/search/ClientServices.h"

#include "SearchTestSupport.h"
#include "common/Exception.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SavedSearch.h"

#include <gtest/gtest.h>

namespace VelLox::DavClient {
namespace {

// The work the client does through its services fails with an error, not a crash, on a client whose
// creator installed none.
TEST(ClientServicesTest, ClientWithoutServicesRefusesTheirWork)
{
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    EXPECT_FALSE(client->getQuickSearchConfig());
    EXPECT_THROW(client->retrieveUserList(), VelLox::Exception);
    EXPECT_THROW(client->retrieveMetaTags(), VelLox::Exception);
    EXPECT_THROW(client->initSavedSearches(), VelLox::Exception);
    EXPECT_THROW(client->createQuickSearch("memo"), VelLox::Exception);
    EXPECT_TRUE(client->getUsers().empty());
    EXPECT_FALSE(client->getSavedSearchList());
}

// Installing the services brings the default quick-search configuration, but never replaces one the
// client already holds.
TEST(ClientServicesTest, InstallingKeepsAQuickSearchConfigurationAlreadySet)
{
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    client->setServices(ClientServices::create());
    ASSERT_TRUE(client->getQuickSearchConfig());
    EXPECT_EQ(client->getQuickSearchConfig()->getRevisionDepth(), 0);

    auto configured = QuickSearchConfig::create(
        DavClient::Test::parse("<v:search xmlns:v=\"VELLOX:\"><v:revision-depth value=\"2\"/></v:search>"));
    client->setQuickSearchConfig(configured);
    client->setServices(ClientServices::create());
    EXPECT_EQ(client->getQuickSearchConfig(), configured);
    EXPECT_EQ(client->createQuickSearch("memo")->getDepth(), 2);
}

} // namespace
} // namespace VelLox::DavClient
