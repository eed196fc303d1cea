/*
 * Declares the data exchanged when reading and changing the permissions on a URL. PermissionInfo
 * holds the flags, UserPermissionInfo and GroupPermissionInfo attach them to a user or a group,
 * and the messages carry lists of those entries. A caller sends GetPermissionsRequest with a URL,
 * receives the entries in GetPermissionsResponse, and passes entries back with a URL in
 * SetPermissionsRequest. Entries are held through shared pointers, so copying a message copies the
 * pointers and leaves both copies referring to the same entries.
 */
#pragma once

#include "davlib/adminInterface/AdminMessage.h"
#include "davlib/adminInterface/UserMessages.h"

#include <list>
#include <memory>
#include <string>

namespace VelLox::AdminHttpInterface {

// A new object grants nothing, as the flags start false. They are independent: setting admin does
// not set read or write, and setting inherited leaves the rights alone.
class PermissionInfo : public virtual IStructuredDeserializable
{
public:
    // Nesting the names in the class lets other classes here have their own "user" or
    // "permissions" without a clash.
    struct Tags
    {
        static const std::string inherited;
        static const std::string read;
        static const std::string write;
        static const std::string remove;
        static const std::string admin;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    bool getInherited() const { return m_inherited; }
    void setInherited(bool value) { m_inherited = value; }
    bool getRead() const { return m_read; }
    void setRead(bool value) { m_read = value; }
    bool getWrite() const { return m_write; }
    void setWrite(bool value) { m_write = value; }
    bool getRemove() const { return m_remove; }
    void setRemove(bool value) { m_remove = value; }
    bool getAdmin() const { return m_admin; }
    void setAdmin(bool value) { m_admin = value; }

private:
    bool m_inherited = false;
    bool m_read = false;
    bool m_write = false;
    bool m_remove = false;
    bool m_admin = false;
};

bool operator==(const PermissionInfo& a, const PermissionInfo& b);

// A group's permissions on one object; the group "*" stands for the object's default permissions.
class GroupPermissionInfo : public virtual IStructuredDeserializable
{
public:
    struct Tags
    {
        static const std::string isPopulated;
        static const std::string group;
        static const std::string permissions;
        static const std::string user;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    bool getIsPopulated() const { return m_isPopulated; }
    // Nothing ties this flag to the member list: adding users through getPtrUsers does not set it,
    // so the code that fills the list has to do so.
    void setIsPopulated(bool value) { m_isPopulated = value; }
    const GroupInfo& getGroup() const { return m_group; }
    GroupInfo* getGroupPtr() { return &m_group; }
    const PermissionInfo& getPermissions() const { return m_permissions; }
    PermissionInfo* getPermissionsPtr() { return &m_permissions; }
    // The list is read-only through this reference, but its elements point to non-const UserInfo
    // objects, so a caller can still alter a member and the change shows in this entry.
    const std::list<std::shared_ptr<UserInfo>>& getUsers() const { return m_users; }
    std::list<std::shared_ptr<UserInfo>>* getPtrUsers() { return &m_users; }

private:
    bool m_isPopulated = false;
    GroupInfo m_group;
    PermissionInfo m_permissions;
    std::list<std::shared_ptr<UserInfo>> m_users;
};

// Unlike a group entry this has no member list or flag, just one user and the rights. Both are
// held by value, so a copy of the entry is independent of the original as far as the rights go.
class UserPermissionInfo : public virtual IStructuredDeserializable
{
public:
    struct Tags
    {
        static const std::string user;
        static const std::string permissions;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const UserInfo& getUser() const { return m_user; }
    UserInfo* getUserPtr() { return &m_user; }
    const PermissionInfo& getPermissions() const { return m_permissions; }
    PermissionInfo* getPermissionsPtr() { return &m_permissions; }

private:
    UserInfo m_user;
    PermissionInfo m_permissions;
};

class GetPermissionsRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string url;
        static const std::string populateGroups;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    void setUrl(const std::string& url) { m_url = url; }
    const std::string& getUrl() const { return m_url; }
    void setPopulateGroups(bool value) { m_populateGroups = value; }
    bool getPopulateGroups() const { return m_populateGroups; }

private:
    std::string m_url;
    // Starts false, so a sender that wants the groups filled has to ask for it.
    bool m_populateGroups = false;
};

class GetPermissionsResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    struct Tags
    {
        static const std::string UserPermissions;
        static const std::string GroupPermissions;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const std::list<std::shared_ptr<UserPermissionInfo>>& getUserPermissions() const { return m_users; }
    const std::list<std::shared_ptr<GroupPermissionInfo>>& getGroupPermissions() const { return m_groups; }
    // Gives direct access for filling the list. The pointer is to a member and becomes invalid
    // when the response is destroyed.
    std::list<std::shared_ptr<UserPermissionInfo>>* getPtrUserPermissions() { return &m_users; }
    std::list<std::shared_ptr<GroupPermissionInfo>>* getPtrGroupPermissions() { return &m_groups; }

private:
    std::list<std::shared_ptr<UserPermissionInfo>> m_users;
    std::list<std::shared_ptr<GroupPermissionInfo>> m_groups;
};

// Has the same two lists as GetPermissionsResponse plus the URL they apply to. The URL is not
// taken from an entry, so the sender must set it as well as the lists.
class SetPermissionsRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string url;
        static const std::string UserPermissions;
        static const std::string GroupPermissions;
    };

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    void setUrl(const std::string& url) { m_url = url; }
    const std::string& getUrl() const { return m_url; }
    const std::list<std::shared_ptr<UserPermissionInfo>>& getUserPermissions() const { return m_users; }
    const std::list<std::shared_ptr<GroupPermissionInfo>>& getGroupPermissions() const { return m_groups; }
    std::list<std::shared_ptr<UserPermissionInfo>>* getPtrUserPermissions() { return &m_users; }
    std::list<std::shared_ptr<GroupPermissionInfo>>* getPtrGroupPermissions() { return &m_groups; }

private:
    std::string m_url;
    std::list<std::shared_ptr<UserPermissionInfo>> m_users;
    std::list<std::shared_ptr<GroupPermissionInfo>> m_groups;
};

// Adds no fields of its own; the outcome is whatever BaseResponse carries.
class SetPermissionsResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
};

} // namespace VelLox::AdminHttpInterface
