/*
 * Runs administration commands against the server through one shared sequence. AdminTask::run()
 * checks the connection, lets the concrete task put its sub-request into an AdminRequest, sends it
 * through ClientADMIN, hands the answer to keep() and turns a missing or refused sub-response into
 * a DavClientException. The concrete tasks therefore supply their arguments, a label for
 * toString() and the two halves of the exchange; fill() and keep() of one task must name the same
 * command. ModifyUserTask adds a step after success, which may close the connection and sign in
 * with new credentials.
 */
#include "davclient/tasks/AdminTasks.h"

#include "common/Logger.h"
#include "davclient/client/ClientADMIN.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

#include <boost/algorithm/string/predicate.hpp>

namespace VelLox::DavClient {

using namespace AdminHttpInterface;

namespace {

// Stands in for the server's error message when there is no sub-response or its message is empty.
const std::string s_unconfirmed = "The server did not confirm the administration command";

// Signs the connection in again with new credentials once it is closed. Holds what it needs itself: it
// may run after the task is gone, on whatever thread ends the disconnection.
void signInAgain(const std::shared_ptr<Net::HttpClientConnection>& connection, const std::string& login,
                 const std::string& password)
{
    // The lambda captures copies, although the parameters are references: the shared pointer keeps
    // the connection alive until the callback has run, and the strings outlive the task's members.
    // The error code is ignored, so the sign-in is tried even when the disconnection reported an
    // error.
    connection->asyncDisconnect([connection, login, password](const boost::system::error_code&) {
        try {
            // A local copy, so that init() is not handed a reference into the object it is setting
            // up again; the OPTIONS request below uses the same copy.
            const Net::URL url = connection->getURL();
            // Only the login and password change. The URL, the insecure setting and the pinned
            // certificate are read back from the connection and passed in again, so the new
            // sign-in runs under the same settings as the old one.
            connection->init(url, login, password, connection->allowsInsecure(),
                             connection->getPinnedCertificate());
            // The OPTIONS request makes the connection talk to the server with the new credentials
            // now, so that a refusal shows up here in the log.
            OptionsRequest options(url);
            connection->doRequest(&options);
        } catch (const std::exception& e) {
            // The task does not wait for this callback, so a failure has no caller to go to and
            // ends in the log. The second handler catches what is not a std::exception, so nothing
            // thrown here leaves the callback.
            LogServerFmtWarning("Signing in again after the password change failed: {}", e.what());
        } catch (...) {
            LogServerFmtWarning("Signing in again after the password change failed");
        }
    });
}

} // namespace

// The client is dereferenced to get its connection, so it must not be null.
AdminTask::AdminTask(const std::shared_ptr<WebDavClient>& client)
    : MonitoredSocketTask(client->getConnection()), m_client(client)
{
}

void AdminTask::run()
{
    // Comes before the request is built: if this throws, no command is sent and keep() is not
    // called.
    m_client->verifyConnected();
    auto request = std::make_shared<AdminRequest>();
    fill(*request);
    auto response = ClientADMIN::send(getConnection(), request);
    // keep() runs before the success test, which is why a refused command can still leave a result
    // in the task. Without a response it is not called, and the task's result stays as it was.
    std::shared_ptr<BaseResponse> answer = response ? keep(*response) : nullptr;
    // Three cases end here: no response at all, a response without the matching sub-response, and
    // a sub-response whose flag is not set.
    if (!answer || !answer->getDidSuccess()) {
        // The server's own text wins when there is one. A refusal with the message "Group exists"
        // reports that text, while a refusal with an empty message reports s_unconfirmed.
        const std::string message =
            answer && !answer->getErrorMessage().empty() ? answer->getErrorMessage() : s_unconfirmed;
        // The last argument is the server's text as it came, so it is empty when the message shown
        // is the fallback.
        throw DavClientException(GeneralError, message, answer ? answer->getErrorMessage() : std::string());
    }
    // Reached only after a confirmed answer. An exception thrown by an override would leave run()
    // just like a failed command, although the server has already carried the command out.
    afterSuccess();
}

std::shared_ptr<GetPermissionsTask> GetPermissionsTask::create(const std::shared_ptr<WebDavClient>& client,
                                                               const std::shared_ptr<DavObject>& object)
{
    // The constructor is private, so std::make_shared cannot reach it; the other create()
    // functions use plain new for the same reason.
    return std::shared_ptr<GetPermissionsTask>(new GetPermissionsTask(client, object));
}

GetPermissionsTask::GetPermissionsTask(const std::shared_ptr<WebDavClient>& client,
                                       const std::shared_ptr<DavObject>& object)
    : AdminTask(client), m_object(object)
{
}

std::string GetPermissionsTask::toString() const
{
    return "Get Permissions";
}

void GetPermissionsTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<GetPermissionsRequest>();
    // The URL is worked out when the task runs, not when it is created, so it reflects the object
    // and the client as they are at that moment.
    sub->setUrl(m_client->getUrl(m_object).toString());
    request.setGetPermissions(sub);
}

std::shared_ptr<BaseResponse> GetPermissionsTask::keep(const AdminResponse& response)
{
    // A missing sub-response leaves m_result untouched, an empty list on a first run, and the null
    // pointer returned makes run() fail. An empty list alone therefore does not show that the
    // command succeeded.
    auto sub = response.getGetPermissions();
    if (sub)
        m_result = sub->getGroupPermissions();
    return sub;
}

std::shared_ptr<SetPermissionsTask> SetPermissionsTask::create(const std::shared_ptr<WebDavClient>& client,
                                                               const std::shared_ptr<DavObject>& object,
                                                               const GroupPermissionList& permissions)
{
    return std::shared_ptr<SetPermissionsTask>(new SetPermissionsTask(client, object, permissions));
}

// The list is copied but its elements are shared pointers, so the entries stay shared with the
// caller. Changing an entry before the task has run changes what is sent.
SetPermissionsTask::SetPermissionsTask(const std::shared_ptr<WebDavClient>& client,
                                       const std::shared_ptr<DavObject>& object,
                                       const GroupPermissionList& permissions)
    : AdminTask(client), m_object(object), m_permissions(permissions)
{
}

std::string SetPermissionsTask::toString() const
{
    return "Set Permissions";
}

void SetPermissionsTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<SetPermissionsRequest>();
    // The next line assigns through the pointer the sub-request gives out, replacing the whole
    // list in place. The entries are again shared, not cloned.
    sub->setUrl(m_client->getUrl(m_object).toString());
    *sub->getPtrGroupPermissions() = m_permissions;
    request.setSetPermissions(sub);
}

std::shared_ptr<BaseResponse> SetPermissionsTask::keep(const AdminResponse& response)
{
    // Nothing is stored, since success is all this command reports; run() still reads the flag and
    // the message from the returned pointer.
    return response.getSetPermissions();
}

std::shared_ptr<GetGroupsAndUsersTask>
GetGroupsAndUsersTask::create(const std::shared_ptr<WebDavClient>& client)
{
    return std::shared_ptr<GetGroupsAndUsersTask>(new GetGroupsAndUsersTask(client));
}

GetGroupsAndUsersTask::GetGroupsAndUsersTask(const std::shared_ptr<WebDavClient>& client) : AdminTask(client)
{
}

std::string GetGroupsAndUsersTask::toString() const
{
    return "Get Groups";
}

void GetGroupsAndUsersTask::fill(AdminRequest& request)
{
    // The command has no arguments, but the empty sub-request must still be attached, as it is
    // what tells the server which command is meant.
    request.setGetGroupsAndUsers(std::make_shared<GetGroupsAndUsersRequest>());
}

std::shared_ptr<BaseResponse> GetGroupsAndUsersTask::keep(const AdminResponse& response)
{
    // The task and run() share one object: the typed pointer is kept for getResult(), and the same
    // object is returned as its base class. A null pointer stays null through the conversion and
    // counts as failure. The other tasks that keep their whole sub-response work the same way.
    m_result = response.getGetGroupsAndUsers();
    return m_result;
}

std::shared_ptr<CreateGroupTask> CreateGroupTask::create(const std::shared_ptr<WebDavClient>& client,
                                                         const std::string& groupName,
                                                         const std::string& parentGroup)
{
    return std::shared_ptr<CreateGroupTask>(new CreateGroupTask(client, groupName, parentGroup));
}

CreateGroupTask::CreateGroupTask(const std::shared_ptr<WebDavClient>& client, const std::string& groupName,
                                 const std::string& parentGroup)
    : AdminTask(client), m_groupName(groupName), m_parentGroup(parentGroup)
{
}

std::string CreateGroupTask::toString() const
{
    return "CreateGroup: " + m_groupName;
}

void CreateGroupTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<CreateGroupRequest>();
    // Both names go out as given; an empty parent group is neither rejected nor replaced here.
    sub->setGroupName(m_groupName);
    sub->setParentGroup(m_parentGroup);
    request.setCreateGroup(sub);
}

std::shared_ptr<BaseResponse> CreateGroupTask::keep(const AdminResponse& response)
{
    m_result = response.getCreateGroup();
    return m_result;
}

std::shared_ptr<DeleteGroupTask> DeleteGroupTask::create(const std::shared_ptr<WebDavClient>& client,
                                                         const std::string& groupName)
{
    return std::shared_ptr<DeleteGroupTask>(new DeleteGroupTask(client, groupName));
}

DeleteGroupTask::DeleteGroupTask(const std::shared_ptr<WebDavClient>& client, const std::string& groupName)
    : AdminTask(client), m_groupName(groupName)
{
}

std::string DeleteGroupTask::toString() const
{
    return "DeleteGroup: " + m_groupName;
}

void DeleteGroupTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<DeleteGroupRequest>();
    sub->setGroupName(m_groupName);
    request.setDeleteGroup(sub);
}

std::shared_ptr<BaseResponse> DeleteGroupTask::keep(const AdminResponse& response)
{
    // Overwrites whatever an earlier run left, also with null, so the result belongs to the latest
    // response received.
    m_result = response.getDeleteGroup();
    return m_result;
}

std::shared_ptr<CreateUserTask> CreateUserTask::create(const std::shared_ptr<WebDavClient>& client,
                                                       const std::string& parentGroup, const UserInfo& user)
{
    return std::shared_ptr<CreateUserTask>(new CreateUserTask(client, parentGroup, user));
}

CreateUserTask::CreateUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& parentGroup,
                               const UserInfo& user)
    : AdminTask(client), m_parentGroup(parentGroup), m_user(user)
{
}

std::string CreateUserTask::toString() const
{
    return "CreateUser: " + m_user.getUsername();
}

void CreateUserTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<CreateUserRequest>();
    sub->setParentGroup(m_parentGroup);
    // The request gets its own UserInfo object built from m_user, so the task's member is still
    // there for toString() after the request is gone.
    sub->setUser(std::make_shared<UserInfo>(m_user));
    request.setCreateUser(sub);
}

std::shared_ptr<BaseResponse> CreateUserTask::keep(const AdminResponse& response)
{
    m_result = response.getCreateUser();
    return m_result;
}

std::shared_ptr<DeleteUserTask> DeleteUserTask::create(const std::shared_ptr<WebDavClient>& client,
                                                       const std::string& userName)
{
    return std::shared_ptr<DeleteUserTask>(new DeleteUserTask(client, userName));
}

DeleteUserTask::DeleteUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName)
    : AdminTask(client), m_userName(userName)
{
}

std::string DeleteUserTask::toString() const
{
    return "DeleteUser: " + m_userName;
}

void DeleteUserTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<DeleteUserRequest>();
    sub->setUserName(m_userName);
    request.setDeleteUser(sub);
}

std::shared_ptr<BaseResponse> DeleteUserTask::keep(const AdminResponse& response)
{
    // The pointer is passed on without being stored, so the sub-response lives no longer than
    // run() and the response need it; callers learn of a refusal through the exception.
    return response.getDeleteUser();
}

std::shared_ptr<ResetUserTask> ResetUserTask::create(const std::shared_ptr<WebDavClient>& client,
                                                     const std::string& userName)
{
    return std::shared_ptr<ResetUserTask>(new ResetUserTask(client, userName));
}

ResetUserTask::ResetUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName)
    : AdminTask(client), m_userName(userName)
{
}

std::string ResetUserTask::toString() const
{
    return "ResetUser: " + m_userName;
}

void ResetUserTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<ResetUserRequest>();
    sub->setUserName(m_userName);
    // The setter decides which command is sent. This sub-request is filled just like those for
    // deleting a user or sending the TOTP mail, with a user name alone, so the type and the setter
    // are what set them apart.
    request.setResetUser(sub);
}

std::shared_ptr<BaseResponse> ResetUserTask::keep(const AdminResponse& response)
{
    return response.getResetUser();
}

std::shared_ptr<SendTOTPemailTask> SendTOTPemailTask::create(const std::shared_ptr<WebDavClient>& client,
                                                             const std::string& userName)
{
    return std::shared_ptr<SendTOTPemailTask>(new SendTOTPemailTask(client, userName));
}

SendTOTPemailTask::SendTOTPemailTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName)
    : AdminTask(client), m_userName(userName)
{
}

std::string SendTOTPemailTask::toString() const
{
    return "SendTOTPemail: " + m_userName;
}

void SendTOTPemailTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<SendTOTPemailRequest>();
    sub->setUserName(m_userName);
    request.setSendTOTPemail(sub);
}

std::shared_ptr<BaseResponse> SendTOTPemailTask::keep(const AdminResponse& response)
{
    // Must read the sub-response of the command set in fill(). Reading another one would give null
    // and make a command that worked look unconfirmed.
    return response.getSendTOTPemail();
}

std::shared_ptr<ModifyUserGroupsTask>
ModifyUserGroupsTask::create(const std::shared_ptr<WebDavClient>& client, const std::string& userName,
                             const std::vector<std::string>& groupsToLeave,
                             const std::vector<std::string>& groupsToJoin)
{
    // The groups to leave come before the groups to join. Both are vectors of strings, so swapped
    // arguments would compile and reverse the change.
    return std::shared_ptr<ModifyUserGroupsTask>(
        new ModifyUserGroupsTask(client, userName, groupsToLeave, groupsToJoin));
}

ModifyUserGroupsTask::ModifyUserGroupsTask(const std::shared_ptr<WebDavClient>& client,
                                           const std::string& userName,
                                           const std::vector<std::string>& groupsToLeave,
                                           const std::vector<std::string>& groupsToJoin)
    : AdminTask(client), m_userName(userName), m_groupsToLeave(groupsToLeave), m_groupsToJoin(groupsToJoin)
{
}

std::string ModifyUserGroupsTask::toString() const
{
    return "ModifyUserGroups: " + m_userName;
}

void ModifyUserGroupsTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<ModifyUserGroupsRequest>();
    sub->setUser(m_userName);
    // The request speaks of added and removed groups, the task of joining and leaving. Leaving
    // {"A"} and joining {"B"} sends "B" as added and "A" as removed. assign() copies the names and
    // replaces what the lists held.
    sub->getPtrAddedGroups()->assign(m_groupsToJoin.begin(), m_groupsToJoin.end());
    sub->getPtrRemovedGroups()->assign(m_groupsToLeave.begin(), m_groupsToLeave.end());
    request.setModifyUserGroups(sub);
}

std::shared_ptr<BaseResponse> ModifyUserGroupsTask::keep(const AdminResponse& response)
{
    m_result = response.getModifyUserGroups();
    return m_result;
}

std::shared_ptr<ModifyUserTask> ModifyUserTask::create(const std::shared_ptr<WebDavClient>& client,
                                                       const std::string& originalName, const UserInfo& user)
{
    return std::shared_ptr<ModifyUserTask>(new ModifyUserTask(client, originalName, user));
}

ModifyUserTask::ModifyUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& originalName,
                               const UserInfo& user)
    : AdminTask(client), m_originalName(originalName), m_user(user)
{
}

std::string ModifyUserTask::toString() const
{
    return "ModifyUser: " + m_originalName;
}

void ModifyUserTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<ModifyUserRequest>();
    // The original name tells the server which account is meant, while the user data below may
    // carry a new name. To rename "bob" to "robert", "bob" goes here and "robert" is in m_user.
    sub->setOriginalUsername(m_originalName);
    *sub->getUserPtr() = m_user;
    request.setModifyUser(sub);
}

std::shared_ptr<BaseResponse> ModifyUserTask::keep(const AdminResponse& response)
{
    m_result = response.getModifyUser();
    return m_result;
}

// Called by run() once the server has confirmed the change, so a refused edit leaves the
// connection as it is.
void ModifyUserTask::afterSuccess()
{
    // Login names are one name whatever their letter case, as the server treats them.
    const auto& connection = getConnection();
    // Both conditions must hold: the edited account is the one signed in, and the edit carries a
    // password. With the login "Admin", editing "ADMIN" with a new password goes on, while editing
    // another user or sending an empty password returns here. The comparison uses the original
    // name because the connection still holds the login from before the edit.
    if (!boost::algorithm::iequals(connection->getLogin(), m_originalName) || m_user.getPassword().empty())
        return;
    // Signs in under the name in m_user, not the original one, as the same edit may have renamed
    // the account. The call only starts the disconnection, and the rest happens in its callback.
    signInAgain(connection, m_user.getUsername(), m_user.getPassword());
}

std::shared_ptr<LogEventTask> LogEventTask::create(const std::shared_ptr<WebDavClient>& client,
                                                   const LogInfo& info)
{
    return std::shared_ptr<LogEventTask>(new LogEventTask(client, info));
}

// Takes just the record type and the data out of the LogInfo; anything else it holds is not
// carried into the request.
LogEventTask::LogEventTask(const std::shared_ptr<WebDavClient>& client, const LogInfo& info)
    : AdminTask(client), m_recordType(info.getRecordType()), m_data(info.getData())
{
}

std::string LogEventTask::toString() const
{
    return "Log Event";
}

void LogEventTask::fill(AdminRequest& request)
{
    auto sub = std::make_shared<LogEventRequest>();
    // Fills the LogInfo that the sub-request already owns, instead of attaching a new one.
    sub->getLogInfoPtr()->setRecordType(m_recordType);
    sub->getLogInfoPtr()->setData(m_data);
    request.setLogEvent(sub);
}

std::shared_ptr<BaseResponse> LogEventTask::keep(const AdminResponse& response)
{
    // Stored and returned like the other sub-responses, so run() can judge the command by its
    // flag.
    m_result = response.getLogEvent();
    return m_result;
}

} // namespace VelLox::DavClient
