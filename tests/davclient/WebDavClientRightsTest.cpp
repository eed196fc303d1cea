/*
 * Checks which actions the client allows, using a cached tree and no server. An answer is put
 * together from the capability list of the login, the administrator flag, the privileges on the
 * object or its parent, the place of the object in the tree and its check-out properties. Most
 * tests start with everything granted and then take one of these away, so that a changed answer
 * has a single cause. Each login call replaces the rights of the one before it.
 */
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"

#include "davlib/WebDavNames.h"
#include "netlib/URL.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

// Bit n stands for capability flag n, which makes flags 0, 1, 17, 18, 21, 22 and 23. They are
// expected after any capability list, even an empty one.
constexpr std::uint32_t s_maskFlags = 0xe60003;

// Starts from an empty set, so a privilege left out of the list is not granted. The tests use this
// to take away Delete or Write.
Permissions permissions(std::initializer_list<Permissions::Permission> bits)
{
    Permissions result;
    for (auto bit : bits)
        result.set(bit);
    return result;
}

const Permissions s_all =
    permissions({Permissions::Read, Permissions::Write, Permissions::Delete, Permissions::Admin});

// A client on a server it never reaches (nothing here sends a request), with a small cached tree on which
// the user has every privilege; the rights of the login are set by each test.
class WebDavClientRightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built without capabilities, so a test has to log in before it can expect a right. Three
        // paths are enough, as the folders above them, such as /Home/ and /Home/alice/, are used
        // by the tests as well.
        client = VelLox::Test::CachedTreeBuilder({.capabilities = "", .protocol = 0})
                     .add({{.path = "/Home/alice/Reports/"},
                           {.path = "/VelLoxConfig/Images/"},
                           {.path = "/Contents/Projects/plan.txt"}})
                     .build();
        root = client->getRoot();
        home = client->getCollection("/Home/");
        aliceHome = client->getCollection("/Home/alice/");
        reports = client->getCollection("/Home/alice/Reports/");
        config = client->getCollection("/VelLoxConfig/");
        configSub = client->getCollection("/VelLoxConfig/Images/");
        projects = client->getCollection("/Contents/Projects/");
        plan = client->getDocument("/Contents/Projects/plan.txt");
    }

    static void property(const std::shared_ptr<DavObject>& object, const std::string& name,
                         const std::string& text)
    {
        VelLox::Test::CachedTreeBuilder::setValue(object, name, text);
    }

    static void checkOut(const std::shared_ptr<DavObject>& object, const std::string& user)
    {
        VelLox::Test::CachedTreeBuilder::setCheckedOut(object, user);
    }

    // The name is always alice, the owner of /Home/alice/, so the tests vary only the capabilities
    // and the administrator flag.
    void login(const std::string& capabilities, bool admin)
    {
        client->setUser("alice");
        client->setUserCapabilities(capabilities);
        client->setUserIsAdmin(admin);
    }

    std::shared_ptr<WebDavClient> client;
    std::shared_ptr<DavCollection> root, home, aliceHome, reports, config, configSub, projects;
    std::shared_ptr<DavDocument> plan;
};

TEST_F(WebDavClientRightsTest, CapabilityListSetsFlagsByExactCode)
{
    struct Case
    {
        const char* capabilities;
        std::vector<std::size_t> extraFlags;
        bool all;
    };
    // Codes count only when they match exactly. The blank before HIST makes it unknown, so that
    // row gains flag 5 for VIEW alone, and the lower-case row gains nothing. Empty entries and the
    // unknown NOPE are skipped without disturbing their neighbours.
    const Case cases[] = {
        {"ALL", {}, true},
        {"VIEW,CHKOUT,CHKIN", {5, 6, 7}, false},
        {"VIEW, HIST", {5}, false},
        {"view,chkout,all", {}, false},
        {"", {}, false},
        {"ADDD,,ADDF,EDITF,CAN,DELD,DELF,REND,RENF,HIST,SUB,UNSUB,PERM,AQRY,SQRY,NOPE",
         {2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        // Sets every flag first, so a list that added to the old rights instead of replacing them
        // would leave flags behind and fail.
        client->setUserCapabilities("ALL");
        client->setUserCapabilities(c.capabilities);
        for (std::size_t flag = 0; flag < WebDavClient::s_capabilityCount; ++flag) {
            // For flag 17 the mask shifted right by 17 is 0x73, whose lowest bit is 1, so the flag
            // is expected in every row. The limit of 24 covers the width of the mask and keeps the
            // shift below the 32 bits of its type.
            bool expected = c.all || (flag < 24 && (s_maskFlags >> flag) & 1u) ||
                            std::find(c.extraFlags.begin(), c.extraFlags.end(), flag) != c.extraFlags.end();
            EXPECT_EQ(client->hasCapability(static_cast<WebDavClient::CapabilityFlag>(flag)), expected)
                << "flag " << flag;
        }
        EXPECT_EQ(client->canGroupsAndUsers(), c.all);
        EXPECT_EQ(client->canShowAdminFolders(), c.all);
    }
}

// Differs from setting an empty capability list, which still turns on the flags of the mask.
TEST_F(WebDavClientRightsTest, NewClientHasNoRights)
{
    auto fresh = WebDavClient::create(WebDavClient::NoLocalFiles);
    for (std::size_t flag = 0; flag < WebDavClient::s_capabilityCount; ++flag)
        EXPECT_FALSE(fresh->hasCapability(static_cast<WebDavClient::CapabilityFlag>(flag)));
    EXPECT_FALSE(fresh->isAdminUser());
    EXPECT_FALSE(fresh->canPutDocument(nullptr));
}

TEST_F(WebDavClientRightsTest, HomeFolderTakesNoDocumentsOrFoldersFromOrdinaryUsers)
{
    login("ALL", false);
    // Neither ALL nor full privileges open /Home/ itself to an ordinary user. The folder below it
    // is open, and the administrator flag lifts the block.
    EXPECT_FALSE(client->canPutDocument(home));
    EXPECT_FALSE(client->canMakeCollection(home));
    EXPECT_TRUE(client->canPutDocument(aliceHome));
    EXPECT_TRUE(client->canMakeCollection(aliceHome));
    login("ALL", true);
    EXPECT_TRUE(client->canPutDocument(home));
    EXPECT_TRUE(client->canMakeCollection(home));
}

TEST_F(WebDavClientRightsTest, PutDocumentNeedsWritableFolderAndFreeName)
{
    login("ADDD", false);
    // Without a folder the question is only whether the login may add documents at all.
    EXPECT_TRUE(client->canPutDocument(nullptr));
    // The target has to be a folder, and this is a document.
    EXPECT_FALSE(client->canPutDocument(plan));
    EXPECT_TRUE(client->canPutDocument(projects, FileName("/tmp/new.txt")));
    // The folder already holds plan.txt, and names that differ only in case count as the same.
    EXPECT_FALSE(client->canPutDocument(projects, FileName("/tmp/PLAN.TXT")));
    projects->setPermissions(permissions({Permissions::Read}));
    EXPECT_FALSE(client->canPutDocument(projects));
    login("VIEW", false);
    EXPECT_FALSE(client->canPutDocument(nullptr));
}

TEST_F(WebDavClientRightsTest, ConfigurationFolderIsNeverRemovedButItsSubFoldersFollowPrivileges)
{
    login("ALL", true);
    EXPECT_FALSE(client->canRemoveObject(config));
    EXPECT_TRUE(client->canRemoveObject(configSub));
    EXPECT_TRUE(client->isConfigObject(configSub));
    EXPECT_FALSE(client->isConfigObject(projects));
    // Takes away Delete, so the administrator flag does not stand in for a missing privilege here.
    configSub->setPermissions(permissions({Permissions::Read, Permissions::Write}));
    EXPECT_FALSE(client->canRemoveObject(configSub));
    EXPECT_FALSE(client->canRemoveObject(root));
}

TEST_F(WebDavClientRightsTest, UsersHomeFoldersKeepTheirNamesAndStay)
{
    login("ALL", false);
    EXPECT_FALSE(client->canRenameObject(aliceHome));
    EXPECT_FALSE(client->canRemoveObject(aliceHome));
    EXPECT_TRUE(client->canRenameObject(reports));
    EXPECT_TRUE(client->canRemoveObject(reports));
    // REND covers documents and RENF covers folders, so with REND alone the report folder keeps
    // its name while the document can be renamed.
    login("VIEW,REND", false);
    EXPECT_FALSE(client->canRenameObject(reports));
    EXPECT_TRUE(client->canRenameObject(plan));
    login("RENF", false);
    // The login now has the right to rename folders, but the folder itself can only be read, and
    // both are needed.
    reports->setPermissions(permissions({Permissions::Read}));
    EXPECT_FALSE(client->canRenameObject(reports));
    EXPECT_FALSE(client->canRenameObject(root));
}

TEST_F(WebDavClientRightsTest, MoveAndRemoveNeedDeleteOnTheParent)
{
    login("ALL", false);
    EXPECT_TRUE(client->canMoveObject(plan));
    EXPECT_TRUE(client->canRemoveObject(plan));
    // The document keeps its own full privileges. Losing Delete on the folder that holds it is
    // enough to stop both actions.
    projects->setPermissions(permissions({Permissions::Read, Permissions::Write}));
    EXPECT_FALSE(client->canMoveObject(plan));
    EXPECT_FALSE(client->canRemoveObject(plan));
    EXPECT_FALSE(client->canMoveObject(root));
}

TEST_F(WebDavClientRightsTest, CheckedOutUserComparedWithoutCase)
{
    login("ALL", false);
    EXPECT_FALSE(client->isObjectCheckedOutToUs(plan));
    checkOut(plan, "ALICE");
    EXPECT_TRUE(client->isObjectCheckedOutToUs(plan));
    // A check-out blocks renaming, moving and removing even for the user who holds it; what
    // remains is to check in or to cancel.
    EXPECT_FALSE(client->canCheckoutObject(plan));
    EXPECT_FALSE(client->canRenameObject(plan));
    EXPECT_FALSE(client->canMoveObject(plan));
    EXPECT_FALSE(client->canRemoveObject(plan));
    EXPECT_TRUE(client->canCheckinObject(plan));
    EXPECT_TRUE(client->canUncheckoutObject(plan));
}

TEST_F(WebDavClientRightsTest, CheckoutOfAnotherUserIsCancelledOnlyWithAdminRights)
{
    login("ALL", false);
    checkOut(plan, "bob");
    // Read and write access to the document is not enough to cancel somebody else's check-out; the
    // full set granted below is.
    plan->setPermissions(permissions({Permissions::Read, Permissions::Write}));
    EXPECT_FALSE(client->isObjectCheckedOutToUs(plan));
    EXPECT_FALSE(client->canCheckinObject(plan));
    EXPECT_FALSE(client->canUncheckoutObject(plan));
    plan->setPermissions(s_all);
    EXPECT_TRUE(client->canUncheckoutObject(plan));
    login("ALL", true);
    // The same reduced privileges as before, so the change in the answer comes from the
    // administrator flag.
    plan->setPermissions(permissions({Permissions::Read, Permissions::Write}));
    EXPECT_TRUE(client->canUncheckoutObject(plan));
    // The flag does not replace the capabilities of the login: with VIEW alone, even an
    // administrator cannot cancel.
    login("VIEW", true);
    EXPECT_FALSE(client->canUncheckoutObject(plan));
}

TEST_F(WebDavClientRightsTest, CheckedOutWithoutOwnerIsNotOurs)
{
    login("ALL", false);
    // The document is marked as checked out but has no user property, so it is nobody's, and not
    // ours either.
    property(plan, WebDAV::PropertyNames::CheckedOut, "v");
    EXPECT_TRUE(client->isObjectCheckedOut(plan));
    EXPECT_FALSE(client->isObjectCheckedOutToUs(plan));
    client->setUser("");
    property(projects, WebDAV::PropertyNames::CheckedOut, "v");
    // Here the user property exists and is empty, which equals the empty login name, so this
    // check-out does count as ours.
    property(projects, WebDAV::PropertyNames::CheckedOutUser, "");
    EXPECT_TRUE(client->isObjectCheckedOutToUs(projects));
}

TEST_F(WebDavClientRightsTest, ObjectsOutsideTheTreeHaveNoRights)
{
    login("ALL", true);
    // Belongs to a separate root. It gets every privilege, and the login has all capabilities, so
    // the refusals below can come only from its being outside the client's tree.
    auto stranger = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"))->createDocument("x.txt");
    stranger->setPermissions(s_all);
    EXPECT_FALSE(client->isClientObject(stranger));
    EXPECT_FALSE(client->canGetDocument(stranger));
    EXPECT_FALSE(client->canRemoveObject(stranger));
    EXPECT_FALSE(client->canCheckoutObject(stranger));
    EXPECT_TRUE(client->canGetDocument(plan));
    // The folder is inside the tree but is not a document.
    EXPECT_FALSE(client->canGetDocument(projects));
    EXPECT_TRUE(client->canViewHistory(nullptr));
}

TEST_F(WebDavClientRightsTest, SharesNeedTheUsersPermissionAndNoVersion)
{
    login("ALL", false);
    // ALL does not include sharing; the share options have to allow it first.
    EXPECT_FALSE(client->canCreateShare(plan));
    ShareOptions sharing;
    sharing.m_sharingAllowed = true;
    sharing.m_userCanShare = true;
    client->setShareOptions(sharing);
    EXPECT_TRUE(client->canCreateShare(plan));
    auto version = plan->addVersion(VersionID("2"), plan->getUrl());
    // A version hanging on the same document is refused, although the document itself can be
    // shared.
    EXPECT_FALSE(client->canCreateShare(version));
}

} // namespace
