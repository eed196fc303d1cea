/*
 * Checks the XML form of the admin interface in both directions. Messages are built through their
 * setters, written under a root element and compared with an expected text; many are then loaded
 * back, and replies are also loaded from literal server text. A request or response envelope holds
 * one pointer for each kind of message, which stays null when that element is absent. Writing is
 * strict, with attributes in alphabetical order, flags as 0 or 1 and defaults spelled out. Reading
 * is lenient about missing attributes, flag spellings and the root name.
 */
#include "davlib/adminInterface/AdminRequest.h"

#include "DavlibTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::AdminHttpInterface;
using VelLox::Test::golden;
using VelLox::Test::readDocument;
using VelLox::Test::writeDocument;

namespace {

// Requests and responses are written under the same root name.
const std::string s_root = HeaderNames::LoxAdminRequest2;

// Makes a new record on each call, so a test may change its copy freely. Nearly every field
// differs from its default, which makes a lost one visible, and the password holds & and a quote
// so that escaping is exercised.
std::shared_ptr<UserInfo> alice()
{
    auto user = std::make_shared<UserInfo>();
    user->setFullName("Alice Smith");
    user->setUsername("alice");
    user->setPassword("pw&\"1");
    user->setEmailAddress("alice@example.com");
    user->setLevel(1);
    user->setAuthentication(3);
    user->setCanShare(true);
    user->setRestrictions("ip=10.0.0.0/8");
    user->setTotpSecret("JBFHX9CSUMMI2IFV");
    user->setTotpEnabled(true);
    return user;
}

// Parses the text and loads the envelope from its root element, the way a reply to a request is
// read.
AdminResponse readReply(const std::string& text)
{
    AdminResponse response;
    response.load(readDocument(text));
    return response;
}

// Copies the list in order, so that it can be compared with a vector written in the test.
std::vector<std::string> names(const std::list<std::string>& list)
{
    return {list.begin(), list.end()};
}

} // namespace

TEST(AdminRequestTest, EmptyRequestIsAnEmptyRoot)
{
    // A kind that was not set leaves no trace, not even an empty element. The request root also
    // carries no msgid, whereas a response root writes msgid="0".
    EXPECT_EQ(writeDocument(s_root, AdminRequest()), golden("<VELLOXADMIN-2.0/>"));
}

TEST(AdminRequestTest, SubRequestsAreWrittenInTableOrderWhateverTheOrderSet)
{
    // The kinds are set here in the order logEvent, deleteGroup, getGroups, createUser,
    // modifyUserGroups, resetUser. They are written with createUser first and logEvent last, so
    // the output does not depend on the caller.
    AdminRequest request;
    auto logEvent = std::make_shared<LogEventRequest>();
    logEvent->getLogInfoPtr()->setRecordType("EMail");
    // This XML travels as the value of one attribute. Its <, & and quotes have to be escaped when
    // written, while > may stay as it is.
    logEvent->getLogInfoPtr()->setData(R"(<email><attachment>/Contents/a&b "x".pdf</attachment></email>)");
    request.setLogEvent(logEvent);
    auto deleteGroup = std::make_shared<DeleteGroupRequest>();
    deleteGroup->setGroupName("Old");
    request.setDeleteGroup(deleteGroup);
    request.setGetGroups(std::make_shared<GetGroupsRequest>());
    auto createUser = std::make_shared<CreateUserRequest>();
    createUser->setParentGroup("Staff");
    createUser->setUser(alice());
    request.setCreateUser(createUser);
    auto modifyGroups = std::make_shared<ModifyUserGroupsRequest>();
    modifyGroups->setUser("alice");
    *modifyGroups->getPtrAddedGroups() = {"", "Sales"};
    *modifyGroups->getPtrRemovedGroups() = {"Staff", "Temp"};
    // The empty name among the added groups is dropped on writing: {"", "Sales"} gives a single
    // addedGroups element.
    request.setModifyUserGroups(modifyGroups);
    auto resetUser = std::make_shared<ResetUserRequest>();
    resetUser->setUserName("bob");
    request.setResetUser(resetUser);

    const std::string text = writeDocument(s_root, request);
    EXPECT_EQ(text, golden(R"(
        <VELLOXADMIN-2.0>
          <createUser msgid="0" parentGroup="Staff">
            <user allowSharing="1" authentication="3" emailAddress="alice@example.com" fullName="Alice Smith"
                  inactive="0" level="1" login="alice" password="pw&amp;&quot;1" restrictions="ip=10.0.0.0/8"
                  totpEnabled="1" totpSecret="JBFHX9CSUMMI2IFV"/>
          </createUser>
          <resetUser msgid="0" userName="bob"/>
          <getGroups msgid="0"/>
          <deleteGroup groupName="Old" msgid="0"/>
          <modifyUserGroups msgid="0" user="alice">
            <addedGroups>Sales</addedGroups>
            <removedGroups>Staff</removedGroups>
            <removedGroups>Temp</removedGroups>
          </modifyUserGroups>
          <logEvent msgid="0">
            <LogInfo recordtype="EMail"
                     xmldata="&lt;email>&lt;attachment>/Contents/a&amp;b &quot;x&quot;.pdf&lt;/attachment>&lt;/email>"/>
          </logEvent>
        </VELLOXADMIN-2.0>)"));

    // Loads into a new envelope, so every value checked below must have come from the text.
    AdminRequest back;
    back.load(readDocument(text));
    ASSERT_TRUE(back.getCreateUser() && back.getCreateUser()->getUser());
    EXPECT_EQ(back.getCreateUser()->getParentGroup(), "Staff");
    // The escaped form pw&amp;&quot;1 has to come back as the five characters that were set.
    EXPECT_EQ(back.getCreateUser()->getUser()->getPassword(), "pw&\"1");
    EXPECT_EQ(back.getCreateUser()->getUser()->getTotpSecret(), "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(back.getResetUser()->getUserName(), "bob");
    EXPECT_NE(back.getGetGroups(), nullptr);
    EXPECT_EQ(back.getDeleteGroup()->getGroupName(), "Old");
    // The list was set with two entries and returns with one, since the empty name was never
    // written.
    EXPECT_EQ(names(*back.getModifyUserGroups()->getPtrAddedGroups()), std::vector<std::string>{"Sales"});
    EXPECT_EQ(names(*back.getModifyUserGroups()->getPtrRemovedGroups()),
              (std::vector<std::string>{"Staff", "Temp"}));
    EXPECT_EQ(back.getLogEvent()->getLogInfoPtr()->getData(), logEvent->getLogInfoPtr()->getData());
    // Kinds that are absent from the text stay null, which is how a reader tells which requests
    // were sent.
    EXPECT_EQ(back.getDeleteUser(), nullptr);
    EXPECT_EQ(back.getSetPermissions(), nullptr);
}

TEST(AdminRequestTest, RemainingKindsRoundTrip)
{
    AdminRequest request;
    auto deleteUser = std::make_shared<DeleteUserRequest>();
    deleteUser->setUserName("carol");
    request.setDeleteUser(deleteUser);
    auto totp = std::make_shared<SendTOTPemailRequest>();
    totp->setUserName("dave");
    request.setSendTOTPemail(totp);
    auto getPermissions = std::make_shared<GetPermissionsRequest>();
    getPermissions->setUrl("http://dms:3983/Contents/A/");
    request.setGetPermissions(getPermissions);
    // A kind without fields of its own still needs its object set, as the element's presence is
    // the whole request.
    request.setGetGroupsAndUsers(std::make_shared<GetGroupsAndUsersRequest>());
    auto createGroup = std::make_shared<CreateGroupRequest>();
    createGroup->setGroupName("Sales");
    createGroup->setParentGroup("Everyone");
    request.setCreateGroup(createGroup);
    auto modifyUser = std::make_shared<ModifyUserRequest>();
    // A user can be renamed, so the old login goes on the outer element and the new one into the
    // record: "eve" finds the user and "eve2" is the name to give.
    modifyUser->setOriginalUsername("eve");
    // The record is there from the start and is filled in place, unlike the one in
    // CreateUserRequest, which is null until it is set.
    modifyUser->getUserPtr()->setUsername("eve2");
    request.setModifyUser(modifyUser);

    const std::string text = writeDocument(s_root, request);
    // The nested user is written in full, so fields that were never set go out as empty strings
    // and zeros. populateGroups likewise appears as 0 though nobody set it.
    EXPECT_EQ(text, golden(R"(
        <VELLOXADMIN-2.0>
          <deleteUser msgid="0" userName="carol"/>
          <sendTOTPemail msgid="0" userName="dave"/>
          <getPermissions msgid="0" populateGroups="0" url="http://dms:3983/Contents/A/"/>
          <getGroupsAndUsers msgid="0"/>
          <createGroup groupName="Sales" msgid="0" parentGroup="Everyone"/>
          <modifyUser msgid="0" originalLogin="eve">
            <user allowSharing="0" authentication="0" emailAddress="" fullName="" inactive="0" level="0"
                  login="eve2" password="" restrictions="" totpEnabled="0" totpSecret=""/>
          </modifyUser>
        </VELLOXADMIN-2.0>)"));

    AdminRequest back;
    back.load(readDocument(text));
    EXPECT_EQ(back.getDeleteUser()->getUserName(), "carol");
    EXPECT_EQ(back.getSendTOTPemail()->getUserName(), "dave");
    EXPECT_EQ(back.getGetPermissions()->getUrl(), "http://dms:3983/Contents/A/");
    EXPECT_NE(back.getGetGroupsAndUsers(), nullptr);
    EXPECT_EQ(back.getCreateGroup()->getParentGroup(), "Everyone");
    EXPECT_EQ(back.getModifyUser()->getOriginalUsername(), "eve");
    EXPECT_EQ(back.getModifyUser()->getUserPtr()->getUsername(), "eve2");
    EXPECT_EQ(back.getCreateUser(), nullptr);
}

TEST(AdminRequestTest, CreateUserWithoutUserWritesOnlyItsAttributes)
{
    AdminRequest request;
    // No user is set, so its pointer is null and the writer has to leave the element out.
    auto createUser = std::make_shared<CreateUserRequest>();
    createUser->setParentGroup("Staff");
    request.setCreateUser(createUser);
    const std::string text = writeDocument(s_root, request);
    EXPECT_EQ(text,
              golden(R"(<VELLOXADMIN-2.0><createUser msgid="0" parentGroup="Staff"/></VELLOXADMIN-2.0>)"));

    auto loaded = std::make_shared<CreateUserRequest>();
    // Starts with a user in place, so the null below proves that loading clears the pointer when
    // the element is missing.
    loaded->setUser(alice());
    // A single request loads from its own element and not from the envelope, so the child is
    // opened first.
    loaded->load(readDocument(text)->openTag("createUser"));
    EXPECT_EQ(loaded->getUser(), nullptr);
}

TEST(AdminResponseTest, CreateUserReplyFromServer)
{
    // The outer user element is a membership entry that lists groups, and the inner one of the
    // same name is the record itself. The flags come in three spellings, "false", "YES" and "0",
    // and all of them must be understood.
    const AdminResponse response = readReply(R"(
        <VELLOXADMIN-2.0 msgid="7">
          <createUser msgid="7" ok="1">
            <user>
              <groups>Staff</groups>
              <groups>Everyone</groups>
              <user fullName="Alice Smith" login="alice" emailAddress="alice@example.com" level="2"
                    authentication="2" inactive="false" allowSharing="YES" totpEnabled="0"/>
            </user>
          </createUser>
        </VELLOXADMIN-2.0>)");
    // This number is read from the root element, apart from the one on createUser.
    EXPECT_EQ(response.getMessageId(), 7);
    const auto created = response.getCreateUser();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->getDidSuccess());
    EXPECT_EQ(created->getErrorMessage(), "");
    ASSERT_NE(created->getUser(), nullptr);
    // The groups keep the order of the document and are not sorted: Staff comes before Everyone.
    EXPECT_EQ(names(created->getUser()->getGroups()), (std::vector<std::string>{"Staff", "Everyone"}));
    const UserInfo& user = created->getUser()->getUser();
    EXPECT_EQ(user.getUsername(), "alice");
    EXPECT_EQ(user.getLevel(), 2);
    EXPECT_EQ(user.getAuthentication(), 2);
    EXPECT_TRUE(user.getCanShare());
    EXPECT_FALSE(user.getInactive());
    EXPECT_EQ(response.getDeleteUser(), nullptr);
}

TEST(AdminResponseTest, RefusalCarriesTheServerText)
{
    const AdminResponse response = readReply(R"(
        <VELLOXADMIN-2.0>
          <deleteGroup msgid="3" ok="0"><errormessage>Group "Admins" is protected</errormessage></deleteGroup>
          <resetUser/>
        </VELLOXADMIN-2.0>)");
    // The root has no msgid and so gives 0; the 3 on deleteGroup belongs to that reply alone and
    // is not passed up.
    EXPECT_EQ(response.getMessageId(), 0);
    ASSERT_NE(response.getDeleteGroup(), nullptr);
    EXPECT_FALSE(response.getDeleteGroup()->getDidSuccess());
    EXPECT_EQ(response.getDeleteGroup()->getErrorMessage(), R"(Group "Admins" is protected)");
    EXPECT_EQ(response.getDeleteGroup()->getMessageId(), 3);
    // An empty element still creates its reply object. With no ok attribute the reply counts as
    // failed, and the error text is empty, so callers cannot rely on a text being there.
    ASSERT_NE(response.getResetUser(), nullptr);
    EXPECT_FALSE(response.getResetUser()->getDidSuccess());
    EXPECT_EQ(response.getResetUser()->getErrorMessage(), "");
}

TEST(AdminResponseTest, EachKindIsTakenFromItsFirstElement)
{
    // The root name differs from the one used for writing, its msgid is not a number, one kind is
    // unknown and getGroups occurs twice. None of this may stop the kinds that are known from
    // being read.
    const AdminResponse response = readReply(R"(
        <reply msgid="x9">
          <unknownKind ok="1"/>
          <getGroups ok="1"><Group name="First"/></getGroups>
          <sendTOTPemail ok="yes"/>
          <getGroups ok="0"><Group name="Second"/></getGroups>
        </reply>)");
    // "x9" does not parse as a number and gives 0, the same as a missing msgid.
    EXPECT_EQ(response.getMessageId(), 0);
    ASSERT_NE(response.getGetGroups(), nullptr);
    // The second getGroups says ok="0" and lists another group. Neither its flag nor its group may
    // be merged into the first.
    EXPECT_TRUE(response.getGetGroups()->getDidSuccess());
    ASSERT_EQ(response.getGetGroups()->getGroups().size(), 1u);
    EXPECT_EQ(response.getGetGroups()->getGroups().front()->getName(), "First");
    EXPECT_TRUE(response.getSendTOTPemail()->getDidSuccess());
}

TEST(AdminResponseTest, GroupsAndUsersListingInEitherOrder)
{
    // User and Group entries are mixed, and each goes to its own list in document order. Inside an
    // entry, lower-case elements hold the record and the names of the groups it belongs to.
    const AdminResponse response = readReply(R"(
        <VELLOXADMIN-2.0>
          <getGroupsAndUsers ok="1">
            <User><groups>Sales</groups><user login="bob" fullName="Bob Jones"/></User>
            <Group><group name="Sales" isAdmin="0" isProtected="0"/></Group>
            <User><user login="carol"/></User>
            <Group><groups>Everyone</groups><group name="Admins" isAdmin="1" isProtected="true"/></Group>
          </getGroupsAndUsers>
        </VELLOXADMIN-2.0>)");
    const auto listing = response.getGetGroupsAndUsers();
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->getGroup().size(), 2u);
    ASSERT_EQ(listing->getUser().size(), 2u);
    // Admins is the second Group entry, so it is at the back of the list even though a User entry
    // stands between the two.
    const auto admins = listing->getGroup().back();
    EXPECT_EQ(admins->getGroup().getName(), "Admins");
    EXPECT_TRUE(admins->getGroup().getIsAdmin());
    EXPECT_TRUE(admins->getGroup().getIsProtected());
    EXPECT_EQ(names(admins->getGroups()), std::vector<std::string>{"Everyone"});
    EXPECT_EQ(listing->getUser().front()->getUser().getFullName(), "Bob Jones");
    EXPECT_EQ(listing->getUser().back()->getUser().getUsername(), "carol");
    // The server sent no method for carol.
    EXPECT_EQ(listing->getUser().back()->getUser().getAuthentication(), -1);
}

TEST(AdminResponseTest, DeleteGroupReplyNamesTouchedGroupsAndUsers)
{
    // Changed groups and changed users alternate here and are still gathered into two separate
    // lists, each in document order.
    const AdminResponse response = readReply(R"(
        <VELLOXADMIN-2.0>
          <deleteGroup ok="1">
            <changedGroups name="Sub" oldGroup="Old" newGroup=""/>
            <changedUsers name="bob" oldGroup="Old" newGroup="Everyone"/>
            <changedGroups name="Sub2" oldGroup="Old" newGroup="Parent"/>
          </deleteGroup>
        </VELLOXADMIN-2.0>)");
    const auto reply = response.getDeleteGroup();
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->getChangedGroups().size(), 2u);
    // An empty newGroup is kept as an empty string and the entry is not dropped.
    EXPECT_EQ(reply->getChangedGroups().front()->getNewGroup(), "");
    EXPECT_EQ(reply->getChangedGroups().back()->getNewGroup(), "Parent");
    ASSERT_EQ(reply->getChangedUsers().size(), 1u);
    EXPECT_EQ(reply->getChangedUsers().front()->getName(), "bob");
}

TEST(AdminResponseTest, ResponsesAreWrittenAsGoldenDocuments)
{
    AdminResponse response;
    auto deleted = std::make_shared<DeleteGroupResponse>();
    deleted->setDidSuccess(true);
    // The constructor takes name, old group, new group, whereas the attributes are written as
    // name, newGroup, oldGroup. All three are strings, so the compiler would not notice a swap.
    deleted->getPtrChangedGroups()->push_back(std::make_shared<ChangedGroup>("Sub", "Old", ""));
    deleted->getPtrChangedUsers()->push_back(std::make_shared<ChangedGroup>("bob", "Old", "Everyone"));
    response.setDeleteGroup(deleted);
    auto created = std::make_shared<CreateGroupResponse>();
    // Success is never set on this reply, so it is written with ok="0" next to the error text.
    created->setErrorMessage("exists");
    response.setCreateGroup(created);
    auto modified = std::make_shared<ModifyUserGroupsResponse>();
    modified->setDidSuccess(true);
    auto member = std::make_shared<UserMemberInfo>();
    // The membership entry holds the groups, and its inner record holds the login. Both are filled
    // through pointers into the entry.
    member->getPtrGroups()->push_back("Sales");
    member->getUserPtr()->setUsername("bob");
    modified->setUser(member);
    response.setModifyUserGroups(modified);
    auto modifiedUser = std::make_shared<ModifyUserResponse>();
    // Only the old login is set, yet the reply still writes a complete user element made of
    // defaults.
    modifiedUser->setOriginalUsername("eve");
    response.setModifyUser(modifiedUser);

    const std::string text = writeDocument(s_root, response);
    // createGroup comes before deleteGroup although it was set second, so responses follow a fixed
    // order just as requests do. Only the reply with an error text gets an errormessage element.
    EXPECT_EQ(text, golden(R"(
        <VELLOXADMIN-2.0 msgid="0">
          <createGroup msgid="0" ok="0"><errormessage>exists</errormessage></createGroup>
          <deleteGroup msgid="0" ok="1">
            <changedGroups name="Sub" newGroup="" oldGroup="Old"/>
            <changedUsers name="bob" newGroup="Everyone" oldGroup="Old"/>
          </deleteGroup>
          <modifyUserGroups msgid="0" ok="1">
            <user>
              <groups>Sales</groups>
              <user allowSharing="0" authentication="0" emailAddress="" fullName="" inactive="0" level="0"
                    login="bob" password="" restrictions="" totpEnabled="0" totpSecret=""/>
            </user>
          </modifyUserGroups>
          <modifyUser msgid="0" ok="0" originalLogin="eve">
            <user allowSharing="0" authentication="0" emailAddress="" fullName="" inactive="0" level="0"
                  login="" password="" restrictions="" totpEnabled="0" totpSecret=""/>
          </modifyUser>
        </VELLOXADMIN-2.0>)"));

    const AdminResponse back = readReply(text);
    EXPECT_EQ(back.getCreateGroup()->getErrorMessage(), "exists");
    // The refusal carried no group, so the pointer is null and must be checked before use.
    EXPECT_EQ(back.getCreateGroup()->getGroup(), nullptr);
    EXPECT_EQ(back.getModifyUserGroups()->getUser()->getUser().getUsername(), "bob");
    EXPECT_EQ(back.getModifyUser()->getOriginalUsername(), "eve");
    EXPECT_EQ(back.getDeleteGroup()->getChangedUsers().front()->getNewGroup(), "Everyone");
}

TEST(UserInfoTest, DefaultRecordWritesEveryAttribute)
{
    // A new record writes authentication="0". That differs from the -1 a record gets when it is
    // loaded from an element without the attribute.
    EXPECT_EQ(writeDocument("user", UserInfo()), golden(R"(
        <user allowSharing="0" authentication="0" emailAddress="" fullName="" inactive="0" level="0" login=""
              password="" restrictions="" totpEnabled="0" totpSecret=""/>)"));
}

TEST(UserInfoTest, MissingAuthenticationReadsAsMinusOneOtherFieldsAreKept)
{
    // Loads over a filled record to show what survives. Attributes that are absent keep their old
    // value, as the full name does, except authentication, which drops from 3 to -1.
    UserInfo user = *alice();
    user.load(readDocument(R"(<user login="alice2" level="high" inactive="maybe"/>)"));
    EXPECT_EQ(user.getUsername(), "alice2");
    EXPECT_EQ(user.getAuthentication(), -1);
    // The attribute is present but not a number, so it overwrites the old level 1 with 0. Only a
    // missing attribute would have kept the 1.
    EXPECT_EQ(user.getLevel(), 0);
    EXPECT_FALSE(user.getInactive());
    EXPECT_EQ(user.getFullName(), "Alice Smith");
    EXPECT_TRUE(user.getTotpEnabled());

    // The reverse case: authentication is given and taken, while the level is absent and stays at
    // 1.
    UserInfo withLevel = *alice();
    withLevel.load(readDocument(R"(<user authentication="1"/>)"));
    EXPECT_EQ(withLevel.getLevel(), 1);
    EXPECT_EQ(withLevel.getAuthentication(), 1);
}

TEST(UserInfoTest, DiagnosticTextMasksSecrets)
{
    const std::string text = alice()->toString();
    // Searches for the start of the password only, so that a partly masked or escaped form would
    // also be found.
    EXPECT_EQ(text.find("pw&"), std::string::npos) << text;
    EXPECT_EQ(text.find("JBFHX9CSUMMI2IFV"), std::string::npos) << text;
    // The mask has four stars although the password has five characters, so its length does not
    // show.
    EXPECT_NE(text.find("password='****'"), std::string::npos) << text;
    EXPECT_NE(text.find("login='alice'"), std::string::npos) << text;
    // An empty password is shown as empty and not masked, so the text still tells whether one was
    // set.
    EXPECT_NE(UserInfo().toString().find("password=''"), std::string::npos);
}

TEST(CreateUserResponseTest, MissingUserElementEmptiesThePointer)
{
    CreateUserResponse response;
    // Puts a user in place first; loading a reply without a user element has to remove it, or a
    // caller would take the old one for the server's answer.
    response.setUser(std::make_shared<UserMemberInfo>());
    response.load(readDocument(R"(<createUser ok="1"/>)"));
    EXPECT_EQ(response.getUser(), nullptr);
    EXPECT_TRUE(response.getDidSuccess());
}

TEST(PermissionMessagesTest, DefaultPermissionSetAndEquality)
{
    EXPECT_EQ(writeDocument("permissions", PermissionInfo()),
              golden(R"(<permissions admin="0" inherited="0" read="0" remove="0" write="0"/>)"));
    PermissionInfo a;
    PermissionInfo b;
    EXPECT_TRUE(a == b);
    // The inherited flag takes part in the comparison, so two sets granting the same rights differ
    // if only one is inherited.
    b.setInherited(true);
    EXPECT_FALSE(a == b);
    // Flags are read without regard to case, so "TRUE" counts. A value that is not recognised,
    // such as "x", reads as false, which means the right is not granted.
    a.load(readDocument(R"(<permissions inherited="TRUE" read="1" write="x"/>)"));
    EXPECT_TRUE(a.getInherited());
    EXPECT_TRUE(a.getRead());
    EXPECT_FALSE(a.getWrite());
}

TEST(PermissionMessagesTest, GroupEntryWithoutUsers)
{
    GroupPermissionInfo entry;
    // Group and permissions exist from the start and are filled in place, so an entry always
    // writes both elements even if neither is touched.
    entry.getGroupPtr()->setName("*");
    entry.getPermissionsPtr()->setRead(true);
    const std::string text = writeDocument("GroupPermissions", entry);
    EXPECT_EQ(text, golden(R"(
        <GroupPermissions isPopulated="0">
          <group isAdmin="0" isProtected="0" name="*"/>
          <permissions admin="0" inherited="0" read="1" remove="0" write="0"/>
        </GroupPermissions>)"));
    GroupPermissionInfo back;
    // The list begins with one user, so the check for an empty list shows that loading replaces
    // the users and does not append to them.
    back.getPtrUsers()->push_back(std::make_shared<UserInfo>());
    back.load(readDocument(text));
    EXPECT_TRUE(back.getUsers().empty());
    EXPECT_EQ(back.getGroup().getName(), "*");
    EXPECT_TRUE(back.getPermissions().getRead());
}

TEST(PermissionMessagesTest, GetPermissionsReplyFromServer)
{
    // The first entry is marked as populated and lists its users, while the second has neither the
    // mark nor any users. Attributes left out, such as write in the first entry, read as false.
    const AdminResponse response = readReply(R"(
        <VELLOXADMIN-2.0>
          <getPermissions ok="1">
            <GroupPermissions isPopulated="1">
              <group name="*"/>
              <permissions inherited="1" read="1"/>
              <user login="alice"/>
              <user login="bob"/>
            </GroupPermissions>
            <GroupPermissions>
              <group name="Admins" isAdmin="1"/>
              <permissions read="1" write="1" remove="1" admin="1"/>
            </GroupPermissions>
          </getPermissions>
        </VELLOXADMIN-2.0>)");
    const auto reply = response.getGetPermissions();
    ASSERT_NE(reply, nullptr);
    // Users inside a group entry belong to that group and do not appear in the separate list of
    // user permissions.
    EXPECT_TRUE(reply->getUserPermissions().empty());
    ASSERT_EQ(reply->getGroupPermissions().size(), 2u);
    const auto defaults = reply->getGroupPermissions().front();
    EXPECT_TRUE(defaults->getIsPopulated());
    EXPECT_TRUE(defaults->getPermissions().getInherited());
    ASSERT_EQ(defaults->getUsers().size(), 2u);
    EXPECT_EQ(defaults->getUsers().back()->getUsername(), "bob");
    const auto admins = reply->getGroupPermissions().back();
    EXPECT_TRUE(admins->getGroup().getIsAdmin());
    EXPECT_TRUE(admins->getPermissions().getAdmin());
}

TEST(PermissionMessagesTest, SetPermissionsWritesGroupsInListOrderAfterUrl)
{
    auto request = std::make_shared<SetPermissionsRequest>();
    request->setUrl("https://dms:3984/Contents/A/");
    // Only Sales, the middle entry, gets the write right. If the entries were reordered on the
    // way, the right would turn up in another place.
    for (const char* name : {"*", "Sales", "Staff"}) {
        auto entry = std::make_shared<GroupPermissionInfo>();
        entry->getGroupPtr()->setName(name);
        entry->getPermissionsPtr()->setWrite(std::string(name) == "Sales");
        request->getPtrGroupPermissions()->push_back(entry);
    }
    auto userEntry = std::make_shared<UserPermissionInfo>();
    userEntry->getUserPtr()->setUsername("bob");
    userEntry->getPermissionsPtr()->setRemove(true);
    // The user entry is added after the groups but written before them; the order is fixed between
    // the two lists and free only within each.
    request->getPtrUserPermissions()->push_back(userEntry);
    AdminRequest envelope;
    envelope.setSetPermissions(request);
    const std::string text = writeDocument(s_root, envelope);
    // The bob record is kept apart and spliced into the expected text, since every one of its
    // attributes is written although only the login was set.
    const std::string user =
        R"(<user allowSharing="0" authentication="0" emailAddress="" fullName="" inactive="0"
                                      level="0" login="bob" password="" restrictions="" totpEnabled="0" totpSecret=""/>)";
    EXPECT_EQ(text, golden(R"(
        <VELLOXADMIN-2.0>
          <setPermissions msgid="0" url="https://dms:3984/Contents/A/">
            <UserPermissions>)" +
                           user + R"(
              <permissions admin="0" inherited="0" read="0" remove="1" write="0"/>
            </UserPermissions>
            <GroupPermissions isPopulated="0">
              <group isAdmin="0" isProtected="0" name="*"/>
              <permissions admin="0" inherited="0" read="0" remove="0" write="0"/>
            </GroupPermissions>
            <GroupPermissions isPopulated="0">
              <group isAdmin="0" isProtected="0" name="Sales"/>
              <permissions admin="0" inherited="0" read="0" remove="0" write="1"/>
            </GroupPermissions>
            <GroupPermissions isPopulated="0">
              <group isAdmin="0" isProtected="0" name="Staff"/>
              <permissions admin="0" inherited="0" read="0" remove="0" write="0"/>
            </GroupPermissions>
          </setPermissions>
        </VELLOXADMIN-2.0>)"));

    AdminRequest back;
    back.load(readDocument(text));
    const auto loaded = back.getSetPermissions();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getUrl(), "https://dms:3984/Contents/A/");
    ASSERT_EQ(loaded->getGroupPermissions().size(), 3u);
    // Steps to the second entry, Sales, which a list reaches only through its iterator.
    EXPECT_TRUE((*std::next(loaded->getGroupPermissions().begin()))->getPermissions().getWrite());
    ASSERT_EQ(loaded->getUserPermissions().size(), 1u);
    EXPECT_TRUE(loaded->getUserPermissions().front()->getPermissions().getRemove());
}

TEST(LogEventMessagesTest, DefaultRequestWritesEmptyRecord)
{
    // The LogInfo element is written even when nothing was set, with both attributes empty, so a
    // reader can count on finding it.
    EXPECT_EQ(writeDocument("logEvent", LogEventRequest()),
              golden(R"(<logEvent msgid="0"><LogInfo recordtype="" xmldata=""/></logEvent>)"));
}

TEST(LogEventMessagesTest, ReplyRecordIsReadFromItsOwnElement)
{
    // The error text and the record's message are separate fields because they come from different
    // elements and may differ within one reply.
    struct Case
    {
        std::string reply;
        bool ok;
        std::string error;
        std::string message;
    };
    // The first reply has no record and must give an empty message. The second has both an error
    // text and a record, and neither may overwrite the other. The third has two records, of which
    // the first counts, so "logged" is expected and not "second".
    const std::vector<Case> cases = {
        {R"(<logEvent ok="1"/>)", true, "", ""},
        {R"(<logEvent ok="0"><errormessage>disk full</errormessage><SimpleInfo Reply="E2" Message="no space"/></logEvent>)",
         false, "disk full", "no space"},
        {R"(<logEvent ok="1"><SimpleInfo Reply="OK" Message="logged"/><SimpleInfo Message="second"/></logEvent>)",
         true, "", "logged"},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps the values of one reply out of the next.
        LogEventResponse response;
        response.load(readDocument(c.reply));
        EXPECT_EQ(response.getDidSuccess(), c.ok) << c.reply;
        EXPECT_EQ(response.getErrorMessage(), c.error) << c.reply;
        EXPECT_EQ(response.getSimpleInfo().getMessage(), c.message) << c.reply;
    }
}

TEST(LogEventMessagesTest, ReplyIsWrittenWithItsRecord)
{
    LogEventResponse response;
    response.setDidSuccess(true);
    // Only the reply code is set, and Message is still written as an empty attribute. The error
    // text is empty too, and that one gets no element at all.
    response.getSimpleInfoPtr()->setReply("OK");
    EXPECT_EQ(writeDocument("logEvent", response),
              golden(R"(<logEvent msgid="0" ok="1"><SimpleInfo Message="" Reply="OK"/></logEvent>)"));
}
