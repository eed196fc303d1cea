/*
 * Turns the combined administration request and its answer into elements and back. Both classes
 * hold one slot per kind of sub-message and use the same tag for a kind, so a createUser request
 * and its response travel under the same element name and are told apart by the class that reads
 * them. Saving walks the slots in fixed order and hands each one to the writer; loading looks up
 * each tag by name and fills or empties the matching slot. The only difference in shape is that
 * the response also carries the message id of BaseMessage.
 */
#include "davlib/adminInterface/AdminRequest.h"

namespace VelLox::AdminHttpInterface {

namespace Tags {
// These texts are the element names on the wire, shared by save and load of both classes. Changing
// one changes what is sent and what is recognised at once, so the other end of the exchange has to
// change with it.
const std::string createUser = "createUser";
const std::string deleteUser = "deleteUser";
const std::string resetUser = "resetUser";
const std::string sendTOTPemail = "sendTOTPemail";
const std::string getPermissions = "getPermissions";
const std::string setPermissions = "setPermissions";
const std::string getGroups = "getGroups";
const std::string getGroupsAndUsers = "getGroupsAndUsers";
const std::string createGroup = "createGroup";
const std::string deleteGroup = "deleteGroup";
const std::string modifyUserGroups = "modifyUserGroups";
const std::string modifyUser = "modifyUser";
const std::string logEvent = "logEvent";
} // namespace Tags

// No message id is written at this level, because AdminRequest does not derive from BaseMessage.
void AdminRequest::save(IStructuredWriter* writer) const
{
    // The slot is passed on without a check, so a kind that was not set reaches the writer as a
    // null pointer. The raw pointer is only lent: the slot keeps the sub-message alive during the
    // call.
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::createUser, m_createUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::deleteUser, m_deleteUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::resetUser, m_resetUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::sendTOTPemail,
                                                   m_sendTOTPemail.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::getPermissions,
                                                   m_getPermissions.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::setPermissions,
                                                   m_setPermissions.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::getGroups, m_getGroups.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::getGroupsAndUsers,
                                                   m_getGroupsAndUsers.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::createGroup,
                                                   m_createGroup.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::deleteGroup,
                                                   m_deleteGroup.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::modifyUserGroups,
                                                   m_modifyUserGroups.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::modifyUser, m_modifyUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::logEvent, m_logEvent.get());
}

// Assigns all thirteen slots on every call, so nothing from an earlier load or setter survives.
// With an element that holds only createUser and logEvent, those two slots get new objects and the
// other eleven become null. The true at the end is constant, so callers learn what arrived by
// testing the getters.
bool AdminRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    // loadRequest builds a fresh object when the child exists and gives an empty pointer when it
    // does not. Pointers handed out by the getters before this call therefore keep their old
    // object unchanged. The result of the sub-message's own load is not passed on.
    m_createUser = loadRequest<CreateUserRequest>(reader, AdminHttpInterface::Tags::createUser);
    m_deleteUser = loadRequest<DeleteUserRequest>(reader, AdminHttpInterface::Tags::deleteUser);
    m_resetUser = loadRequest<ResetUserRequest>(reader, AdminHttpInterface::Tags::resetUser);
    m_sendTOTPemail = loadRequest<SendTOTPemailRequest>(reader, AdminHttpInterface::Tags::sendTOTPemail);
    m_getPermissions = loadRequest<GetPermissionsRequest>(reader, AdminHttpInterface::Tags::getPermissions);
    m_setPermissions = loadRequest<SetPermissionsRequest>(reader, AdminHttpInterface::Tags::setPermissions);
    m_getGroups = loadRequest<GetGroupsRequest>(reader, AdminHttpInterface::Tags::getGroups);
    // Has its own tag and slot beside getGroups; filling one leaves the other empty.
    m_getGroupsAndUsers =
        loadRequest<GetGroupsAndUsersRequest>(reader, AdminHttpInterface::Tags::getGroupsAndUsers);
    m_createGroup = loadRequest<CreateGroupRequest>(reader, AdminHttpInterface::Tags::createGroup);
    m_deleteGroup = loadRequest<DeleteGroupRequest>(reader, AdminHttpInterface::Tags::deleteGroup);
    m_modifyUserGroups =
        loadRequest<ModifyUserGroupsRequest>(reader, AdminHttpInterface::Tags::modifyUserGroups);
    m_modifyUser = loadRequest<ModifyUserRequest>(reader, AdminHttpInterface::Tags::modifyUser);
    m_logEvent = loadRequest<LogEventRequest>(reader, AdminHttpInterface::Tags::logEvent);
    return true;
}

// Mirrors AdminRequest::save kind by kind, after the message id. A new kind needs its line here as
// well as in the three other save and load methods, or it is silently dropped in one direction.
void AdminResponse::save(IStructuredWriter* writer) const
{
    // This override replaces the one in BaseMessage, so without the explicit call the msgid
    // attribute would be lost. It comes first so that the attribute goes out before any child
    // element. A response that was never loaded passes on the id 0.
    BaseMessage::save(writer);
    // The qualification is needed: inside this class a plain Tags finds the struct inherited from
    // BaseMessage, which only has msgid, and not the namespace with the element names.
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::createUser, m_createUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::deleteUser, m_deleteUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::resetUser, m_resetUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::sendTOTPemail,
                                                   m_sendTOTPemail.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::getPermissions,
                                                   m_getPermissions.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::setPermissions,
                                                   m_setPermissions.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::getGroups, m_getGroups.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::getGroupsAndUsers,
                                                   m_getGroupsAndUsers.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::createGroup,
                                                   m_createGroup.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::deleteGroup,
                                                   m_deleteGroup.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::modifyUserGroups,
                                                   m_modifyUserGroups.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::modifyUser, m_modifyUser.get());
    writer->serializeElementStructuredSerializable(AdminHttpInterface::Tags::logEvent, m_logEvent.get());
}

// Treats absent data in two ways: a missing msgid leaves the earlier id in place, whereas a
// missing sub-response empties its slot.
bool AdminResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    // loadResponse forwards to loadRequest, so the same rules hold for answers. If an element has
    // two createUser children, the first one fills the slot and the second is not read.
    m_createUser = loadResponse<CreateUserResponse>(reader, AdminHttpInterface::Tags::createUser);
    m_deleteUser = loadResponse<DeleteUserResponse>(reader, AdminHttpInterface::Tags::deleteUser);
    m_resetUser = loadResponse<ResetUserResponse>(reader, AdminHttpInterface::Tags::resetUser);
    m_sendTOTPemail = loadResponse<SendTOTPemailResponse>(reader, AdminHttpInterface::Tags::sendTOTPemail);
    m_getPermissions = loadResponse<GetPermissionsResponse>(reader, AdminHttpInterface::Tags::getPermissions);
    m_setPermissions = loadResponse<SetPermissionsResponse>(reader, AdminHttpInterface::Tags::setPermissions);
    m_getGroups = loadResponse<GetGroupsResponse>(reader, AdminHttpInterface::Tags::getGroups);
    m_getGroupsAndUsers =
        loadResponse<GetGroupsAndUsersResponse>(reader, AdminHttpInterface::Tags::getGroupsAndUsers);
    m_createGroup = loadResponse<CreateGroupResponse>(reader, AdminHttpInterface::Tags::createGroup);
    m_deleteGroup = loadResponse<DeleteGroupResponse>(reader, AdminHttpInterface::Tags::deleteGroup);
    m_modifyUserGroups =
        loadResponse<ModifyUserGroupsResponse>(reader, AdminHttpInterface::Tags::modifyUserGroups);
    m_modifyUser = loadResponse<ModifyUserResponse>(reader, AdminHttpInterface::Tags::modifyUser);
    m_logEvent = loadResponse<LogEventResponse>(reader, AdminHttpInterface::Tags::logEvent);
    // Says nothing about the outcome on the server, nor about whether any sub-response was found.
    return true;
}

} // namespace VelLox::AdminHttpInterface
