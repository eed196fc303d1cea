/*
 * Converts permission messages to and from structured elements. A set of five flags is the
 * innermost piece; a user or group entry pairs it with whom it applies to, and the get response
 * and the set request carry lists of such entries. Saving and loading walk down this nesting, each
 * class handling its own level, and the messages let their base class go first. The names defined
 * at the top form the exchanged format, so changing one breaks the exchange with a peer that still
 * uses the old name.
 */
#include "davlib/adminInterface/PermissionMessages.h"

namespace VelLox::AdminHttpInterface {

const std::string PermissionInfo::Tags::inherited = "inherited";
const std::string PermissionInfo::Tags::read = "read";
const std::string PermissionInfo::Tags::write = "write";
const std::string PermissionInfo::Tags::remove = "remove";
const std::string PermissionInfo::Tags::admin = "admin";
const std::string GroupPermissionInfo::Tags::isPopulated = "isPopulated";
const std::string GroupPermissionInfo::Tags::group = "group";
const std::string GroupPermissionInfo::Tags::permissions = "permissions";
const std::string GroupPermissionInfo::Tags::user = "user";
const std::string UserPermissionInfo::Tags::user = "user";
const std::string UserPermissionInfo::Tags::permissions = "permissions";
const std::string GetPermissionsRequest::Tags::url = "url";
const std::string GetPermissionsRequest::Tags::populateGroups = "populateGroups";
const std::string GetPermissionsResponse::Tags::UserPermissions = "UserPermissions";
const std::string GetPermissionsResponse::Tags::GroupPermissions = "GroupPermissions";
const std::string SetPermissionsRequest::Tags::url = "url";
const std::string SetPermissionsRequest::Tags::UserPermissions = "UserPermissions";
const std::string SetPermissionsRequest::Tags::GroupPermissions = "GroupPermissions";

// False flags are written out too, so the receiver gets an explicit value for each of the five
// instead of relying on what its object held before.
void PermissionInfo::save(IStructuredWriter* writer) const
{
    writer->addAttribute(Tags::inherited, m_inherited);
    writer->addAttribute(Tags::read, m_read);
    writer->addAttribute(Tags::write, m_write);
    writer->addAttribute(Tags::remove, m_remove);
    writer->addAttribute(Tags::admin, m_admin);
}

bool PermissionInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::inherited, m_inherited);
    reader->getAttribute(Tags::read, m_read);
    reader->getAttribute(Tags::write, m_write);
    reader->getAttribute(Tags::remove, m_remove);
    reader->getAttribute(Tags::admin, m_admin);
    return true;
}

// Where the rights came from counts as well: two sets that both grant only read are unequal if
// just one of them is marked inherited. A new flag has to be added here as well as in save and
// load, or two sets differing only in it compare equal.
bool operator==(const PermissionInfo& a, const PermissionInfo& b)
{
    return a.getInherited() == b.getInherited() && a.getRead() == b.getRead() &&
           a.getWrite() == b.getWrite() && a.getRemove() == b.getRemove() && a.getAdmin() == b.getAdmin();
}

void GroupPermissionInfo::save(IStructuredWriter* writer) const
{
    // The flag travels separately from the member list, so an empty list marked true can be told
    // from an empty list marked false.
    writer->addAttribute(Tags::isPopulated, m_isPopulated);
    writer->serializeElementStructuredSerializable(Tags::group, &m_group);
    writer->serializeElementStructuredSerializable(Tags::permissions, &m_permissions);
    // Members become "user" elements beside the "group" and "permissions" children, not inside the
    // group element.
    Detail::saveList(writer, Tags::user, m_users);
}

bool GroupPermissionInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::isPopulated, m_isPopulated);
    reader->load(Tags::group, &m_group);
    reader->load(Tags::permissions, &m_permissions);
    Detail::loadList(reader, Tags::user, m_users);
    return true;
}

void UserPermissionInfo::save(IStructuredWriter* writer) const
{
    writer->serializeElementStructuredSerializable(Tags::user, &m_user);
    writer->serializeElementStructuredSerializable(Tags::permissions, &m_permissions);
}

bool UserPermissionInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->load(Tags::user, &m_user);
    reader->load(Tags::permissions, &m_permissions);
    return true;
}

void GetPermissionsRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::url, m_url);
    writer->addAttribute(Tags::populateGroups, m_populateGroups);
}

bool GetPermissionsRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::url, m_url);
    reader->getAttribute(Tags::populateGroups, m_populateGroups);
    return true;
}

void GetPermissionsResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    // Users and groups go out under different element names, which is how load sorts them back
    // into two lists; any order between a user entry and a group entry is not recorded.
    Detail::saveList(writer, Tags::UserPermissions, m_users);
    Detail::saveList(writer, Tags::GroupPermissions, m_groups);
}

bool GetPermissionsResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    Detail::loadList(reader, Tags::UserPermissions, m_users);
    Detail::loadList(reader, Tags::GroupPermissions, m_groups);
    return true;
}

void SetPermissionsRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::url, m_url);
    // The element names and entry types match those of GetPermissionsResponse, so entries received
    // there can be put into this request without conversion. The names are separate constants in
    // each class and have to be changed together to keep that true.
    Detail::saveList(writer, Tags::UserPermissions, m_users);
    Detail::saveList(writer, Tags::GroupPermissions, m_groups);
}

bool SetPermissionsRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::url, m_url);
    Detail::loadList(reader, Tags::UserPermissions, m_users);
    Detail::loadList(reader, Tags::GroupPermissions, m_groups);
    return true;
}

} // namespace VelLox::AdminHttpInterface
