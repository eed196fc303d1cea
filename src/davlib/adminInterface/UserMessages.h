/*
 * Carries user and group administration between a client and the server as typed objects that
 * write themselves to an IStructuredWriter and read themselves back from an IStructuredReader. A
 * sender fills a request (derived from BaseMessage) through setters or the pointers it hands out,
 * then saves it; the receiver loads it, and the answer travels back the same way as a class
 * derived from BaseResponse. UserInfo and GroupInfo hold the bare records, and the member variants
 * add the groups a record belongs to. Element and attribute names sit in nested Tags structs, so
 * save and load can share one spelling.
 */
#pragma once

#include "davlib/adminInterface/AdminMessage.h"

#include <list>
#include <memory>
#include <string>

namespace VelLox::AdminHttpInterface {

// One user. Every attribute is always written; the password and one-time code secret travel in clear to
// the server but are never shown by toString.
class UserInfo : public virtual IStructuredDeserializable
{
public:
    // Declared here and defined once in a source file, so a static initialiser in another source
    // file must not rely on these strings being constructed yet. The same holds for the other Tags
    // below.
    struct Tags
    {
        static const std::string fullName;
        static const std::string username;
        static const std::string password;
        static const std::string emailAddress;
        static const std::string level;
        static const std::string authentication;
        static const std::string inactive;
        static const std::string sharing;
        static const std::string restrictions;
        static const std::string totpSecret;
        static const std::string totpEnabled;
    };

    void save(IStructuredWriter* writer) const override;
    // A missing "authentication" reads as -1; other absent attributes keep their fields.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // For logs and diagnostics, with the password and secret masked.
    std::string toString() const;

    // The text getters of this class return copies, so a result stays valid after the object is
    // changed or destroyed.
    std::string getFullName() const { return m_fullName; }
    void setFullName(const std::string& value) { m_fullName = value; }
    std::string getUsername() const { return m_username; }
    void setUsername(const std::string& value) { m_username = value; }
    // Gives the password in clear; text meant for a log should come from toString, which masks it.
    std::string getPassword() const { return m_password; }
    void setPassword(const std::string& value) { m_password = value; }
    std::string getEmailAddress() const { return m_emailAddress; }
    void setEmailAddress(const std::string& value) { m_emailAddress = value; }
    int getLevel() const { return m_level; }
    void setLevel(int value) { m_level = value; }
    // 1 Kerberos only, 2 password only, 3 either.
    int getAuthentication() const { return m_authentication; }
    void setAuthentication(int value) { m_authentication = value; }
    bool getInactive() const { return m_inactive; }
    void setInactive(bool value) { m_inactive = value; }
    bool getCanShare() const { return m_canShare; }
    void setCanShare(bool value) { m_canShare = value; }
    std::string getRestrictions() const { return m_restrictions; }
    void setRestrictions(const std::string& value) { m_restrictions = value; }
    std::string getTotpSecret() const { return m_totpSecret; }
    // Leaves m_totpEnabled as it was: a caller that changes both the secret and the flag has to
    // call both setters.
    void setTotpSecret(const std::string& value) { m_totpSecret = value; }
    bool getTotpEnabled() const { return m_totpEnabled; }
    void setTotpEnabled(bool value) { m_totpEnabled = value; }

private:
    std::string m_fullName;
    std::string m_username;
    std::string m_password;
    std::string m_emailAddress;
    int m_level = 0;
    // 0 means not set yet, as it lies outside the values 1 to 3; after a load without the
    // attribute the field is -1. Code that switches on it has to expect both.
    int m_authentication = 0;
    bool m_inactive = false;
    bool m_canShare = false;
    std::string m_restrictions;
    std::string m_totpSecret;
    bool m_totpEnabled = false;
};

// A group by itself, without its memberships. A new object has an empty name and both flags false,
// and the setters store what they are given unchecked.
class GroupInfo : public virtual IStructuredDeserializable
{
public:
    struct Tags
    {
        static const std::string name;
        static const std::string isAdmin;
        static const std::string isProtected;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    std::string getName() const { return m_name; }
    void setName(const std::string& value) { m_name = value; }
    bool getIsAdmin() const { return m_isAdmin; }
    void setIsAdmin(bool value) { m_isAdmin = value; }
    bool getIsProtected() const { return m_isProtected; }
    void setIsProtected(bool value) { m_isProtected = value; }

private:
    std::string m_name;
    bool m_isAdmin = false;
    bool m_isProtected = false;
};

// The groups a user or group belongs to, as "groups" text elements.
class GroupMember : public virtual IStructuredDeserializable
{
public:
    struct Tags
    {
        static const std::string groups;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const std::list<std::string>& getGroups() const { return m_groups; }
    // The way to fill the list from outside, as there is no setter. The pointer leads into this
    // object, so it must not outlive it, and changes made through it show at once in getGroups.
    // The other pointer getters below follow the same rule.
    std::list<std::string>* getPtrGroups() { return &m_groups; }

private:
    std::list<std::string> m_groups;
};

// A user with the groups it belongs to. Both paths to IStructuredDeserializable are virtual, so
// there is a single such base and the conversion to it is unambiguous. The save and load here
// replace GroupMember's, so the inherited group list is reached through them as well as the user.
class UserMemberInfo : public virtual IStructuredDeserializable, public GroupMember
{
public:
    // Hides GroupMember's Tags inside this class: the name of the group elements has to be written
    // as GroupMember::Tags::groups.
    struct Tags
    {
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const UserInfo& getUser() const { return m_user; }
    // Write access to the user held by value, so the pointer is never null.
    UserInfo* getUserPtr() { return &m_user; }

private:
    UserInfo m_user;
};

// A group with the groups it belongs to itself, which is how nesting is expressed. For "Berlin"
// inside "Sales", m_group is named "Berlin" and the inherited list holds "Sales".
class GroupMemberInfo : public virtual IStructuredDeserializable, public GroupMember
{
public:
    struct Tags
    {
        static const std::string group;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const GroupInfo& getGroup() const { return m_group; }
    GroupInfo* getGroupPtr() { return &m_group; }

private:
    GroupInfo m_group;
};

// A group or user touched by the deletion of a group; an empty new group means it went with it.
class ChangedGroup : public virtual IStructuredDeserializable
{
public:
    struct Tags
    {
        static const std::string name;
        static const std::string oldGroup;
        static const std::string newGroup;
    };

    ChangedGroup() = default;
    // ChangedGroup("ann", "Sales", "Staff") says that ann moved from Sales to Staff when Sales was
    // deleted; with an empty third argument, ann was deleted along with Sales. There are no
    // setters, so an entry gets its values here or from load.
    ChangedGroup(const std::string& name, const std::string& oldGroup, const std::string& newGroup)
        : m_name(name), m_oldGroup(oldGroup), m_newGroup(newGroup)
    {
    }
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    std::string getName() const { return m_name; }
    std::string getOldGroup() const { return m_oldGroup; }
    std::string getNewGroup() const { return m_newGroup; }

private:
    std::string m_name;
    std::string m_oldGroup;
    std::string m_newGroup;
};

// ---- Sub-requests ----

class CreateUserRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string parentGroup;
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    void setParentGroup(const std::string& value) { m_parentGroup = value; }
    const std::string& getParentGroup() const { return m_parentGroup; }
    // Keeps the caller's pointer rather than a copy of the user, so edits made to that UserInfo
    // before save still go into the request.
    void setUser(const std::shared_ptr<UserInfo>& user) { m_user = user; }
    std::shared_ptr<UserInfo> getUser() const { return m_user; }

private:
    std::string m_parentGroup;
    // Null in a new request, unlike m_parentGroup, which starts as an empty string.
    std::shared_ptr<UserInfo> m_user;
};

// The three requests that name one user by login.
class DeleteUserRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string userName;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setUserName(const std::string& value) { m_userName = value; }
    const std::string& getUserName() const { return m_userName; }

private:
    std::string m_userName;
};

// Has the same shape as DeleteUserRequest but is a class of its own: the type, not a field, says
// which action is meant. Mixing the two up would therefore compile and still ask for the wrong
// thing.
class ResetUserRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string userName;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setUserName(const std::string& value) { m_userName = value; }
    const std::string& getUserName() const { return m_userName; }

private:
    std::string m_userName;
};

class SendTOTPemailRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string userName;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setUserName(const std::string& value) { m_userName = value; }
    const std::string& getUserName() const { return m_userName; }

private:
    std::string m_userName;
};

// Carries no fields, as the type itself is the question. Nothing is overridden here, so save and
// load are those of the bases.
class GetGroupsRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
};

// Also without fields. It differs from GetGroupsRequest in its type and in the answer, which
// brings memberships and users too.
class GetGroupsAndUsersRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
};

// Names the new group and the group it is to go under. Both texts start empty and are stored
// unchecked.
class CreateGroupRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string groupName;
        static const std::string parentGroup;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setGroupName(const std::string& value) { m_groupName = value; }
    const std::string& getGroupName() const { return m_groupName; }
    void setParentGroup(const std::string& value) { m_parentGroup = value; }
    const std::string& getParentGroup() const { return m_parentGroup; }

private:
    std::string m_groupName;
    std::string m_parentGroup;
};

// Names only the group to delete. What became of the groups and users under it comes back as
// ChangedGroup entries in DeleteGroupResponse.
class DeleteGroupRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string groupName;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setGroupName(const std::string& value) { m_groupName = value; }
    const std::string& getGroupName() const { return m_groupName; }

private:
    std::string m_groupName;
};

// Changes memberships by difference instead of sending the full new list. For a user who moves
// from "Sales" to "Support" and stays in "Staff", the added list holds "Support", the removed list
// holds "Sales", and "Staff" appears in neither.
class ModifyUserGroupsRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string user;
        static const std::string addedGroups;
        static const std::string removedGroups;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // Takes just the login, unlike CreateUserRequest::setUser, which takes a whole UserInfo.
    void setUser(const std::string& login) { m_user = login; }
    const std::string& getUser() const { return m_user; }
    // The added and removed lists are independent of each other: a name appended to both stays in
    // both.
    std::list<std::string>* getPtrAddedGroups() { return &m_addedGroups; }
    std::list<std::string>* getPtrRemovedGroups() { return &m_removedGroups; }

private:
    std::string m_user;
    std::list<std::string> m_addedGroups;
    std::list<std::string> m_removedGroups;
};

// Sends the complete new state of a user, not only the changed attributes. The login is held twice
// so that it can be changed too: to rename "ann" to "anna", the original username is "ann" and the
// username in m_user is "anna".
class ModifyUserRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string originalUsername;
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setOriginalUsername(const std::string& value) { m_originalUsername = value; }
    const std::string& getOriginalUsername() const { return m_originalUsername; }
    // Start from the user's present values and then edit: since a UserInfo writes every attribute,
    // one left untouched here goes out as its default, such as an empty text, 0 or false.
    UserInfo* getUserPtr() { return &m_user; }

private:
    std::string m_originalUsername;
    UserInfo m_user;
};

// ---- Sub-responses ----

class CreateUserResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // The created user together with its groups, where the request had a bare UserInfo and one
    // parent group. Null in a new response, so test it before use.
    std::shared_ptr<UserMemberInfo> getUser() const { return m_user; }
    void setUser(const std::shared_ptr<UserMemberInfo>& user) { m_user = user; }

private:
    std::shared_ptr<UserMemberInfo> m_user;
};

// Adds no field to BaseResponse, so the outcome is whatever that base carries. The same goes for
// the next two responses.
class DeleteUserResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
};

class ResetUserResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
};

class SendTOTPemailResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
};

// The answer with bare groups: a receiver that needs to know how they nest has to ask with
// GetGroupsAndUsersRequest instead.
class GetGroupsResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string Group;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    const std::list<std::shared_ptr<GroupInfo>>& getGroups() const { return m_groups; }
    // The entries are shared pointers, so a copy of the list leads to the same GroupInfo objects,
    // and a change made through one list is seen through the other.
    std::list<std::shared_ptr<GroupInfo>>* getPtrGroups() { return &m_groups; }

private:
    std::list<std::shared_ptr<GroupInfo>> m_groups;
};

// Lists groups and users, with the memberships held in the entries. A receiver can build the tree
// from that by placing an entry under the groups its getGroups names.
class GetGroupsAndUsersResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string Group;
        static const std::string User;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // Returns the whole list despite the singular name, as getUser does for the users.
    const std::list<std::shared_ptr<GroupMemberInfo>>& getGroup() const { return m_groups; }
    const std::list<std::shared_ptr<UserMemberInfo>>& getUser() const { return m_users; }
    std::list<std::shared_ptr<GroupMemberInfo>>* getPtrGroup() { return &m_groups; }
    std::list<std::shared_ptr<UserMemberInfo>>* getPtrUser() { return &m_users; }

private:
    std::list<std::shared_ptr<GroupMemberInfo>> m_groups;
    std::list<std::shared_ptr<UserMemberInfo>> m_users;
};

class CreateGroupResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string group;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // The created group with its memberships, so it can be placed in a tree without asking again.
    // Null in a new response.
    std::shared_ptr<GroupMemberInfo> getGroup() const { return m_group; }
    void setGroup(const std::shared_ptr<GroupMemberInfo>& group) { m_group = group; }

private:
    std::shared_ptr<GroupMemberInfo> m_group;
};

// Reports what else the deletion of a group changed. Both lists use ChangedGroup, and an entry
// does not say what it describes: only the list it is in tells whether its name is a group's or a
// user's.
class DeleteGroupResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string changedGroups;
        static const std::string changedUsers;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    const std::list<std::shared_ptr<ChangedGroup>>& getChangedGroups() const { return m_changedGroups; }
    const std::list<std::shared_ptr<ChangedGroup>>& getChangedUsers() const { return m_changedUsers; }
    std::list<std::shared_ptr<ChangedGroup>>* getPtrChangedGroups() { return &m_changedGroups; }
    std::list<std::shared_ptr<ChangedGroup>>* getPtrChangedUsers() { return &m_changedUsers; }

private:
    std::list<std::shared_ptr<ChangedGroup>> m_changedGroups;
    std::list<std::shared_ptr<ChangedGroup>> m_changedUsers;
};

// Brings back one user with the groups it belongs to, as a body that other responses can take over
// by deriving from it.
class ChangedUserResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // Null in a new response; the returned pointer shares ownership, so the user outlives the
    // response if the caller keeps it.
    std::shared_ptr<UserMemberInfo> getUser() const { return m_user; }
    void setUser(const std::shared_ptr<UserMemberInfo>& user) { m_user = user; }

private:
    std::shared_ptr<UserMemberInfo> m_user;
};

// Takes its field, Tags, save and load from ChangedUserResponse, so it is written and read exactly
// as that class is. A change there changes this message too.
class ModifyUserGroupsResponse : public virtual IStructuredDeserializable, public ChangedUserResponse
{
};

// Returns the edited user without memberships, hence a UserInfo and not a UserMemberInfo. The
// original username lets a receiver find its old entry after a rename: the one kept under "ann" is
// replaced by the user now called "anna".
class ModifyUserResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string originalUsername;
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    std::string getOriginalUsername() const { return m_originalUsername; }
    void setOriginalUsername(const std::string& value) { m_originalUsername = value; }
    const UserInfo& getUser() const { return m_user; }
    UserInfo* getUserPtr() { return &m_user; }

private:
    std::string m_originalUsername;
    UserInfo m_user;
};

} // namespace VelLox::AdminHttpInterface
