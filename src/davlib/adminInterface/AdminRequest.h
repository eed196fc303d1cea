/*
 * Bundles the separate administration operations into one request object and one response object.
 * A caller fills the slots of the operations it wants through the setters and saves the request;
 * on the answering side, load fills the slots and the getters show which are present. The same
 * scheme runs the other way with AdminResponse. A null slot means that the kind is absent, and
 * that is the only marker, so each getter result has to be tested before use. Slots are shared
 * pointers, so a message belongs jointly to the container and to whoever else holds it.
 */
#pragma once

#include "davlib/adminInterface/AdminMessage.h"
#include "davlib/adminInterface/LogEventMessages.h"
#include "davlib/adminInterface/PermissionMessages.h"
#include "davlib/adminInterface/UserMessages.h"

#include <memory>
#include <string>

namespace VelLox::AdminHttpInterface {

// The element of each kind of sub-message, in the order of writing and reading.
namespace Tags {
// Request and response use the same names. Code inside AdminResponse must write
// AdminHttpInterface::Tags, because the struct Tags inherited from BaseMessage hides this
// namespace there.
extern const std::string createUser;
extern const std::string deleteUser;
extern const std::string resetUser;
extern const std::string sendTOTPemail;
extern const std::string getPermissions;
extern const std::string setPermissions;
extern const std::string getGroups;
extern const std::string getGroupsAndUsers;
extern const std::string createGroup;
extern const std::string deleteGroup;
extern const std::string modifyUserGroups;
extern const std::string modifyUser;
extern const std::string logEvent;
} // namespace Tags

// The body of an administration request: at most one sub-request of each kind, written in fixed order.
class AdminRequest : public virtual IStructuredDeserializable
{
public:
    // Reads the slots at the time of the call, so changes made to a sub-message after it was set
    // are still written.
    void save(IStructuredWriter* writer) const override;
    // Slots whose element is absent are emptied.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    // Each setter shares the object and does not copy it, and it replaces what the slot held
    // before. Two calls thus leave only the second request, and a null pointer takes the kind out
    // of the request again. Sending two users to be created takes two exchanges.
    void setCreateUser(const std::shared_ptr<CreateUserRequest>& request) { m_createUser = request; }
    void setDeleteUser(const std::shared_ptr<DeleteUserRequest>& request) { m_deleteUser = request; }
    void setResetUser(const std::shared_ptr<ResetUserRequest>& request) { m_resetUser = request; }
    void setSendTOTPemail(const std::shared_ptr<SendTOTPemailRequest>& request) { m_sendTOTPemail = request; }
    // The first word is the action on the slot and the rest is the kind: this one fills the
    // getPermissions slot, while setSetPermissions below fills setPermissions. The two slots are
    // independent, and both may be filled in one request.
    void setGetPermissions(const std::shared_ptr<GetPermissionsRequest>& request)
    {
        m_getPermissions = request;
    }
    void setSetPermissions(const std::shared_ptr<SetPermissionsRequest>& request)
    {
        m_setPermissions = request;
    }
    void setGetGroups(const std::shared_ptr<GetGroupsRequest>& request) { m_getGroups = request; }
    void setGetGroupsAndUsers(const std::shared_ptr<GetGroupsAndUsersRequest>& request)
    {
        m_getGroupsAndUsers = request;
    }
    void setCreateGroup(const std::shared_ptr<CreateGroupRequest>& request) { m_createGroup = request; }
    void setDeleteGroup(const std::shared_ptr<DeleteGroupRequest>& request) { m_deleteGroup = request; }
    void setModifyUserGroups(const std::shared_ptr<ModifyUserGroupsRequest>& request)
    {
        m_modifyUserGroups = request;
    }
    void setModifyUser(const std::shared_ptr<ModifyUserRequest>& request) { m_modifyUser = request; }
    void setLogEvent(const std::shared_ptr<LogEventRequest>& request) { m_logEvent = request; }

    // Returns a further owner of the same object, or null when the kind is absent. Although the
    // getters are const, the object behind the pointer is not, so changes made through it show up
    // in the next save. The caller's pointer stays valid when the slot is later replaced or the
    // request is destroyed.
    std::shared_ptr<CreateUserRequest> getCreateUser() const { return m_createUser; }
    std::shared_ptr<DeleteUserRequest> getDeleteUser() const { return m_deleteUser; }
    std::shared_ptr<ResetUserRequest> getResetUser() const { return m_resetUser; }
    std::shared_ptr<SendTOTPemailRequest> getSendTOTPemail() const { return m_sendTOTPemail; }
    // Gives the stored getPermissions request; it does not fetch any permissions.
    std::shared_ptr<GetPermissionsRequest> getGetPermissions() const { return m_getPermissions; }
    std::shared_ptr<SetPermissionsRequest> getSetPermissions() const { return m_setPermissions; }
    std::shared_ptr<GetGroupsRequest> getGetGroups() const { return m_getGroups; }
    std::shared_ptr<GetGroupsAndUsersRequest> getGetGroupsAndUsers() const { return m_getGroupsAndUsers; }
    std::shared_ptr<CreateGroupRequest> getCreateGroup() const { return m_createGroup; }
    std::shared_ptr<DeleteGroupRequest> getDeleteGroup() const { return m_deleteGroup; }
    std::shared_ptr<ModifyUserGroupsRequest> getModifyUserGroups() const { return m_modifyUserGroups; }
    std::shared_ptr<ModifyUserRequest> getModifyUser() const { return m_modifyUser; }
    std::shared_ptr<LogEventRequest> getLogEvent() const { return m_logEvent; }

private:
    // One slot per tag, all null in a new request. A new kind of message needs a tag, a slot with
    // setter and getter in both classes, and a line in each of the four save and load methods. The
    // compiler does not notice a forgotten line in save or load.
    std::shared_ptr<CreateUserRequest> m_createUser;
    std::shared_ptr<DeleteUserRequest> m_deleteUser;
    std::shared_ptr<ResetUserRequest> m_resetUser;
    std::shared_ptr<SendTOTPemailRequest> m_sendTOTPemail;
    std::shared_ptr<GetPermissionsRequest> m_getPermissions;
    std::shared_ptr<SetPermissionsRequest> m_setPermissions;
    std::shared_ptr<GetGroupsRequest> m_getGroups;
    std::shared_ptr<GetGroupsAndUsersRequest> m_getGroupsAndUsers;
    std::shared_ptr<CreateGroupRequest> m_createGroup;
    std::shared_ptr<DeleteGroupRequest> m_deleteGroup;
    std::shared_ptr<ModifyUserGroupsRequest> m_modifyUserGroups;
    std::shared_ptr<ModifyUserRequest> m_modifyUser;
    std::shared_ptr<LogEventRequest> m_logEvent;
};

// The server's answer: one sub-response per kind it answered; each kind is read from its first element.
class AdminResponse : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    // Writes the message id and then the sub-responses. The class has no success flag or error
    // text of its own, since it derives from BaseMessage and not from BaseResponse.
    void save(IStructuredWriter* writer) const override;
    // Overwrites every slot, including those whose element is absent, which become null. Objects
    // obtained earlier from the getters are left untouched, because load creates new ones.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    // Null when the answer has no such element, which is different from an answer that reports a
    // failure; test the pointer before looking at its content.
    std::shared_ptr<CreateUserResponse> getCreateUser() const { return m_createUser; }
    std::shared_ptr<DeleteUserResponse> getDeleteUser() const { return m_deleteUser; }
    std::shared_ptr<ResetUserResponse> getResetUser() const { return m_resetUser; }
    std::shared_ptr<SendTOTPemailResponse> getSendTOTPemail() const { return m_sendTOTPemail; }
    std::shared_ptr<GetPermissionsResponse> getGetPermissions() const { return m_getPermissions; }
    std::shared_ptr<SetPermissionsResponse> getSetPermissions() const { return m_setPermissions; }
    std::shared_ptr<GetGroupsResponse> getGetGroups() const { return m_getGroups; }
    std::shared_ptr<GetGroupsAndUsersResponse> getGetGroupsAndUsers() const { return m_getGroupsAndUsers; }
    std::shared_ptr<CreateGroupResponse> getCreateGroup() const { return m_createGroup; }
    std::shared_ptr<DeleteGroupResponse> getDeleteGroup() const { return m_deleteGroup; }
    std::shared_ptr<ModifyUserGroupsResponse> getModifyUserGroups() const { return m_modifyUserGroups; }
    std::shared_ptr<ModifyUserResponse> getModifyUser() const { return m_modifyUser; }
    std::shared_ptr<LogEventResponse> getLogEvent() const { return m_logEvent; }

    // The setters work as in AdminRequest: the object is shared, an earlier one is replaced and
    // null empties the slot. Nothing checks that a response matches a request that was actually
    // made.
    void setCreateUser(const std::shared_ptr<CreateUserResponse>& response) { m_createUser = response; }
    void setDeleteUser(const std::shared_ptr<DeleteUserResponse>& response) { m_deleteUser = response; }
    void setResetUser(const std::shared_ptr<ResetUserResponse>& response) { m_resetUser = response; }
    void setSendTOTPemail(const std::shared_ptr<SendTOTPemailResponse>& response)
    {
        m_sendTOTPemail = response;
    }
    void setGetPermissions(const std::shared_ptr<GetPermissionsResponse>& response)
    {
        m_getPermissions = response;
    }
    void setSetPermissions(const std::shared_ptr<SetPermissionsResponse>& response)
    {
        m_setPermissions = response;
    }
    void setGetGroups(const std::shared_ptr<GetGroupsResponse>& response) { m_getGroups = response; }
    void setGetGroupsAndUsers(const std::shared_ptr<GetGroupsAndUsersResponse>& response)
    {
        m_getGroupsAndUsers = response;
    }
    void setCreateGroup(const std::shared_ptr<CreateGroupResponse>& response) { m_createGroup = response; }
    void setDeleteGroup(const std::shared_ptr<DeleteGroupResponse>& response) { m_deleteGroup = response; }
    void setModifyUserGroups(const std::shared_ptr<ModifyUserGroupsResponse>& response)
    {
        m_modifyUserGroups = response;
    }
    void setModifyUser(const std::shared_ptr<ModifyUserResponse>& response) { m_modifyUser = response; }
    void setLogEvent(const std::shared_ptr<LogEventResponse>& response) { m_logEvent = response; }

private:
    // The slots repeat those of AdminRequest kind by kind with the response types. Both sets are
    // tied together only by the shared tags, so their lists have to be kept in step by hand.
    std::shared_ptr<CreateUserResponse> m_createUser;
    std::shared_ptr<DeleteUserResponse> m_deleteUser;
    std::shared_ptr<ResetUserResponse> m_resetUser;
    std::shared_ptr<SendTOTPemailResponse> m_sendTOTPemail;
    std::shared_ptr<GetPermissionsResponse> m_getPermissions;
    std::shared_ptr<SetPermissionsResponse> m_setPermissions;
    std::shared_ptr<GetGroupsResponse> m_getGroups;
    std::shared_ptr<GetGroupsAndUsersResponse> m_getGroupsAndUsers;
    std::shared_ptr<CreateGroupResponse> m_createGroup;
    std::shared_ptr<DeleteGroupResponse> m_deleteGroup;
    std::shared_ptr<ModifyUserGroupsResponse> m_modifyUserGroups;
    std::shared_ptr<ModifyUserResponse> m_modifyUser;
    std::shared_ptr<LogEventResponse> m_logEvent;
};

} // namespace VelLox::AdminHttpInterface
