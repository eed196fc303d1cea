/*
 * Converts user and group records, and the requests and responses that manage them, to and from
 * attributes and child elements. The records come first: UserInfo and GroupInfo are flat sets of
 * attributes, and the member types add a list of group names to one such record. The messages
 * build on them, each calling its base class first, then handling its own attributes, and then its
 * nested records or lists. Each load mirrors the save above it and returns true whatever it found,
 * so a caller has to look at the fields to notice a missing value.
 */
#include "davlib/adminInterface/UserMessages.h"

#include <fmt/format.h>

namespace VelLox::AdminHttpInterface {

const std::string UserInfo::Tags::fullName = "fullName";
// The exchanged name is "login", while messages that refer to a user by name alone use "userName";
// the two are not interchangeable.
const std::string UserInfo::Tags::username = "login";
const std::string UserInfo::Tags::password = "password";
const std::string UserInfo::Tags::emailAddress = "emailAddress";
const std::string UserInfo::Tags::level = "level";
const std::string UserInfo::Tags::authentication = "authentication";
const std::string UserInfo::Tags::inactive = "inactive";
// The constant, the attribute and the member m_canShare have three different names for one value.
const std::string UserInfo::Tags::sharing = "allowSharing";
const std::string UserInfo::Tags::restrictions = "restrictions";
const std::string UserInfo::Tags::totpSecret = "totpSecret";
const std::string UserInfo::Tags::totpEnabled = "totpEnabled";
const std::string GroupInfo::Tags::name = "name";
const std::string GroupInfo::Tags::isAdmin = "isAdmin";
const std::string GroupInfo::Tags::isProtected = "isProtected";
const std::string GroupMember::Tags::groups = "groups";
const std::string UserMemberInfo::Tags::user = "user";
const std::string GroupMemberInfo::Tags::group = "group";
const std::string ChangedGroup::Tags::name = "name";
const std::string ChangedGroup::Tags::oldGroup = "oldGroup";
const std::string ChangedGroup::Tags::newGroup = "newGroup";
const std::string CreateUserRequest::Tags::parentGroup = "parentGroup";
const std::string CreateUserRequest::Tags::user = "user";
const std::string DeleteUserRequest::Tags::userName = "userName";
const std::string ResetUserRequest::Tags::userName = "userName";
const std::string SendTOTPemailRequest::Tags::userName = "userName";
const std::string CreateGroupRequest::Tags::groupName = "groupName";
const std::string CreateGroupRequest::Tags::parentGroup = "parentGroup";
const std::string DeleteGroupRequest::Tags::groupName = "groupName";
const std::string ModifyUserGroupsRequest::Tags::user = "user";
// Additions and removals need distinct names because both lists are stored side by side in one
// message.
const std::string ModifyUserGroupsRequest::Tags::addedGroups = "addedGroups";
const std::string ModifyUserGroupsRequest::Tags::removedGroups = "removedGroups";
const std::string ModifyUserRequest::Tags::originalUsername = "originalLogin";
const std::string ModifyUserRequest::Tags::user = "user";
const std::string CreateUserResponse::Tags::user = "user";
// Capitalised here but "group" in CreateGroupResponse. XML names are case-sensitive, so the two
// spellings must not be merged.
const std::string GetGroupsResponse::Tags::Group = "Group";
const std::string GetGroupsAndUsersResponse::Tags::Group = "Group";
const std::string GetGroupsAndUsersResponse::Tags::User = "User";
const std::string CreateGroupResponse::Tags::group = "group";
const std::string DeleteGroupResponse::Tags::changedGroups = "changedGroups";
const std::string DeleteGroupResponse::Tags::changedUsers = "changedUsers";
const std::string ChangedUserResponse::Tags::user = "user";
const std::string ModifyUserResponse::Tags::originalUsername = "originalLogin";
const std::string ModifyUserResponse::Tags::user = "user";

// Writes each field whatever its value, including an authentication of -1, so a user loaded
// without a method is saved with an explicit -1.
void UserInfo::save(IStructuredWriter* writer) const
{
    writer->addAttribute(Tags::fullName, m_fullName);
    writer->addAttribute(Tags::username, m_username);
    writer->addAttribute(Tags::password, m_password);
    writer->addAttribute(Tags::emailAddress, m_emailAddress);
    writer->addAttribute(Tags::level, m_level);
    writer->addAttribute(Tags::authentication, m_authentication);
    writer->addAttribute(Tags::inactive, m_inactive);
    writer->addAttribute(Tags::sharing, m_canShare);
    writer->addAttribute(Tags::restrictions, m_restrictions);
    writer->addAttribute(Tags::totpSecret, m_totpSecret);
    writer->addAttribute(Tags::totpEnabled, m_totpEnabled);
}

bool UserInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::fullName, m_fullName);
    reader->getAttribute(Tags::username, m_username);
    reader->getAttribute(Tags::password, m_password);
    reader->getAttribute(Tags::emailAddress, m_emailAddress);
    reader->getAttribute(Tags::level, m_level);
    // The server leaves the method out for users it has none for; -1 tells the window so.
    int authentication = -1;
    // Reading into a fresh local instead of the member means that an object loaded a second time
    // cannot keep the method of the earlier user. Loading one user with method 2 and then another
    // without the attribute gives -1, not 2.
    reader->getAttribute(Tags::authentication, authentication);
    m_authentication = authentication;
    reader->getAttribute(Tags::inactive, m_inactive);
    reader->getAttribute(Tags::sharing, m_canShare);
    reader->getAttribute(Tags::restrictions, m_restrictions);
    reader->getAttribute(Tags::totpSecret, m_totpSecret);
    reader->getAttribute(Tags::totpEnabled, m_totpEnabled);
    return true;
}

// Describes the user for people to read. The password and the TOTP secret go through Detail::mask
// first, so use this text, not the output of save, for logs. The arguments are matched to the
// placeholders by position: swapping two strings still compiles but labels them wrongly.
std::string UserInfo::toString() const
{
    return fmt::format("user login='{}' fullName='{}' email='{}' level={} authentication={} inactive={} "
                       "sharing={} restrictions='{}' password='{}' totpSecret='{}' totpEnabled={}",
                       m_username, m_fullName, m_emailAddress, m_level, m_authentication, m_inactive,
                       m_canShare, m_restrictions, Detail::mask(m_password), Detail::mask(m_totpSecret),
                       m_totpEnabled);
}

// Holds only the group's own properties. Which groups it belongs to is kept by GroupMemberInfo,
// and its members by types such as GroupPermissionInfo.
void GroupInfo::save(IStructuredWriter* writer) const
{
    writer->addAttribute(Tags::name, m_name);
    writer->addAttribute(Tags::isAdmin, m_isAdmin);
    writer->addAttribute(Tags::isProtected, m_isProtected);
}

bool GroupInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::name, m_name);
    reader->getAttribute(Tags::isAdmin, m_isAdmin);
    reader->getAttribute(Tags::isProtected, m_isProtected);
    return true;
}

void GroupMember::save(IStructuredWriter* writer) const
{
    // The groups are stored as names, not as nested GroupInfo records, so a reader who needs their
    // flags has to look them up elsewhere.
    Detail::saveStrings(writer, Tags::groups, m_groups);
}

bool GroupMember::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    Detail::loadStrings(reader, Tags::groups, m_groups);
    return true;
}

// Adds the user's record to the group names handled by the base class. Calling GroupMember::save
// is what writes those names; without it the user would go out with no memberships.
void UserMemberInfo::save(IStructuredWriter* writer) const
{
    GroupMember::save(writer);
    writer->serializeElementStructuredSerializable(Tags::user, &m_user);
}

bool UserMemberInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    GroupMember::load(reader);
    reader->load(Tags::user, &m_user);
    return true;
}

// Same layout as UserMemberInfo with a group in place of the user. The element "group" is the
// member itself, while "groups" names what it belongs to.
void GroupMemberInfo::save(IStructuredWriter* writer) const
{
    GroupMember::save(writer);
    writer->serializeElementStructuredSerializable(Tags::group, &m_group);
}

bool GroupMemberInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    GroupMember::load(reader);
    reader->load(Tags::group, &m_group);
    return true;
}

// Records one change as a name with an old and a new group. For a member moved from "A" to "B",
// oldGroup is "A" and newGroup is "B".
void ChangedGroup::save(IStructuredWriter* writer) const
{
    writer->addAttribute(Tags::name, m_name);
    writer->addAttribute(Tags::oldGroup, m_oldGroup);
    writer->addAttribute(Tags::newGroup, m_newGroup);
}

bool ChangedGroup::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::name, m_name);
    reader->getAttribute(Tags::oldGroup, m_oldGroup);
    reader->getAttribute(Tags::newGroup, m_newGroup);
    return true;
}

void CreateUserRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::parentGroup, m_parentGroup);
    // The user is held through a pointer here, so get() only lends it for the call and m_user
    // keeps ownership. Set a user before saving, since the request has little meaning without one.
    writer->serializeElementStructuredSerializable(Tags::user, m_user.get());
}

bool CreateUserRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::parentGroup, m_parentGroup);
    // The pointer itself is handed over, not the object behind it, so fetch the user again after
    // load and do not rely on a pointer taken before.
    Detail::loadShared(reader, Tags::user, m_user);
    return true;
}

// Identifies the user by name alone. ResetUserRequest and SendTOTPemailRequest have the same body,
// so the content does not tell the three apart and the receiver has to know which message it is
// loading.
void DeleteUserRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::userName, m_userName);
}

bool DeleteUserRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::userName, m_userName);
    return true;
}

void ResetUserRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::userName, m_userName);
}

bool ResetUserRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::userName, m_userName);
    return true;
}

void SendTOTPemailRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::userName, m_userName);
}

bool SendTOTPemailRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::userName, m_userName);
    return true;
}

void CreateGroupRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    // Both values are names sent as attributes; the new group has no GroupInfo here, so its flags
    // cannot be set through this request. The resulting record comes back in CreateGroupResponse.
    writer->addAttribute(Tags::groupName, m_groupName);
    writer->addAttribute(Tags::parentGroup, m_parentGroup);
}

bool CreateGroupRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::groupName, m_groupName);
    reader->getAttribute(Tags::parentGroup, m_parentGroup);
    return true;
}

void DeleteGroupRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::groupName, m_groupName);
}

bool DeleteGroupRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::groupName, m_groupName);
    return true;
}

void ModifyUserGroupsRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    // Here "user" is an attribute holding a name, whereas in CreateUserRequest and
    // ModifyUserRequest it is a child element with a whole record.
    writer->addAttribute(Tags::user, m_user);
    // The request carries differences, not the final membership. To move a user from "A" to "B",
    // put "B" in addedGroups and "A" in removedGroups; groups in neither list are not mentioned to
    // the receiver.
    Detail::saveStrings(writer, Tags::addedGroups, m_addedGroups);
    Detail::saveStrings(writer, Tags::removedGroups, m_removedGroups);
}

bool ModifyUserGroupsRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::user, m_user);
    Detail::loadStrings(reader, Tags::addedGroups, m_addedGroups);
    Detail::loadStrings(reader, Tags::removedGroups, m_removedGroups);
    return true;
}

void ModifyUserRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    // The login used to find the user is sent apart from the new record, which makes a rename
    // possible: originalLogin "u1" with a record whose login is "u2" turns u1 into u2. When the
    // login stays the same, both hold the same value.
    writer->addAttribute(Tags::originalUsername, m_originalUsername);
    writer->serializeElementStructuredSerializable(Tags::user, &m_user);
}

bool ModifyUserRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::originalUsername, m_originalUsername);
    // The user is a plain member, so load fills it in place and there is no pointer to test
    // afterwards.
    reader->load(Tags::user, &m_user);
    return true;
}

// Returns the user as a full record, not just the name sent in a request, so the caller can show
// it without asking again.
void CreateUserResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    writer->serializeElementStructuredSerializable(Tags::user, m_user.get());
}

bool CreateUserResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadShared(reader, Tags::user, m_user);
    return true;
}

void GetGroupsResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    Detail::saveList(writer, Tags::Group, m_groups);
}

bool GetGroupsResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadList(reader, Tags::Group, m_groups);
    return true;
}

// Groups and users keep separate lists with separate element names, so the reader does not have to
// inspect an entry to learn its kind.
void GetGroupsAndUsersResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    Detail::saveList(writer, Tags::Group, m_groups);
    Detail::saveList(writer, Tags::User, m_users);
}

bool GetGroupsAndUsersResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadList(reader, Tags::Group, m_groups);
    Detail::loadList(reader, Tags::User, m_users);
    return true;
}

void CreateGroupResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    writer->serializeElementStructuredSerializable(Tags::group, m_group.get());
}

bool CreateGroupResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadShared(reader, Tags::group, m_group);
    return true;
}

// Deleting a group can affect others, so the response lists the changed groups and changed users
// for the caller to update what it shows. Both names start in lower case, unlike "Group" and
// "User" in the listing responses.
void DeleteGroupResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    Detail::saveList(writer, Tags::changedGroups, m_changedGroups);
    Detail::saveList(writer, Tags::changedUsers, m_changedUsers);
}

bool DeleteGroupResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadList(reader, Tags::changedGroups, m_changedGroups);
    Detail::loadList(reader, Tags::changedUsers, m_changedUsers);
    return true;
}

// Has the same body as CreateUserResponse, with the user held through a pointer, but its own tag
// constant; a change to one name does not reach the other.
void ChangedUserResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    writer->serializeElementStructuredSerializable(Tags::user, m_user.get());
}

bool ChangedUserResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadShared(reader, Tags::user, m_user);
    return true;
}

void ModifyUserResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    // Repeats the former login beside the new record, so that after a rename the caller can find
    // the entry it still holds under the old name and replace it.
    writer->addAttribute(Tags::originalUsername, m_originalUsername);
    writer->serializeElementStructuredSerializable(Tags::user, &m_user);
}

bool ModifyUserResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    reader->getAttribute(Tags::originalUsername, m_originalUsername);
    // The new record is kept apart from m_originalUsername; compare that with the record's login
    // to detect a rename.
    reader->load(Tags::user, &m_user);
    return true;
}

} // namespace VelLox::AdminHttpInterface
