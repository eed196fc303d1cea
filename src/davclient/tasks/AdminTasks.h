/*
 * Declares one task class for each administration command, all built on AdminTask. A caller makes
 * a task with create(), which returns a shared pointer, and the task then works through run():
 * fill(), the exchange, keep(), and afterSuccess() if the server confirmed. Arguments are stored
 * at creation and read when the task runs, so a task can wait without its caller. Results are
 * written during run(), so getResult() is of use only after the task has ended, whether it
 * succeeded or failed.
 */
#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "davlib/adminInterface/AdminRequest.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace VelLox::DavClient {

// Forward declarations are enough, since this header uses both classes only through shared
// pointers.
class DavObject;
class WebDavClient;

using GroupPermissionList = std::list<std::shared_ptr<AdminHttpInterface::GroupPermissionInfo>>;

// The administration tasks: each sends one sub-request in one administration exchange and keeps the
// matching sub-response. A task fails when the exchange fails, and also when the server's answer lacks
// the sub-response or does not set its "ok" flag; the error then carries the server's error message. A
// result that came back is kept either way, so a monitor can read it in onError too.
class AdminTask : public MonitoredSocketTask
{
public:
    // Throws DavClientException when the server does not confirm the command. Concrete tasks do
    // not override it; they change its steps through the virtual functions below.
    void run() override;

protected:
    // Protected, because the class is abstract and only serves as a base. The connection is taken
    // from the client here, at creation.
    explicit AdminTask(const std::shared_ptr<WebDavClient>& client);

    // Attaches the task's sub-request.
    virtual void fill(AdminHttpInterface::AdminRequest& request) = 0;
    // Keeps what the task keeps of the answer and returns the sub-response (empty when the answer has
    // none), whose "ok" flag decides success.
    virtual std::shared_ptr<AdminHttpInterface::BaseResponse>
    keep(const AdminHttpInterface::AdminResponse& response) = 0;
    // Runs after a confirmed answer.
    virtual void afterSuccess() {}

    // Shared, so the client stays alive as long as the task, and open to subclasses, which need it
    // to turn a DavObject into its URL.
    std::shared_ptr<WebDavClient> m_client;
};

// Reads the group permissions of one object, which is named to the server by its URL.
class GetPermissionsTask : public AdminTask
{
public:
    static std::shared_ptr<GetPermissionsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                      const std::shared_ptr<DavObject>& object);
    std::string toString() const override;
    // A reference into the task, valid while the task lives. The list is empty both before the run
    // and when the server sent no entries, so tell the two apart by how the task ended.
    const GroupPermissionList& getResult() const { return m_result; }

private:
    GetPermissionsTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object);
    // The overrides are private, yet run() reaches them, because access is checked against the
    // protected declarations in AdminTask. This keeps callers from running single steps of the
    // exchange.
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::shared_ptr<DavObject> m_object;
    // Holds shared pointers to the entries of the sub-response, so they outlive the response
    // itself.
    GroupPermissionList m_result;
};

// Sends a complete permission list for one object. It has no getResult(): a run that ends without
// an exception is the whole result.
class SetPermissionsTask : public AdminTask
{
public:
    static std::shared_ptr<SetPermissionsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                      const std::shared_ptr<DavObject>& object,
                                                      const GroupPermissionList& permissions);
    std::string toString() const override;

private:
    SetPermissionsTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                       const GroupPermissionList& permissions);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::shared_ptr<DavObject> m_object;
    // A copy of the caller's list made at creation. Adding or removing entries later does not
    // affect the task, but the entries themselves are shared.
    GroupPermissionList m_permissions;
};

// Fetches groups and users in one exchange. It takes no arguments beyond the client.
class GetGroupsAndUsersTask : public AdminTask
{
public:
    static std::shared_ptr<GetGroupsAndUsersTask> create(const std::shared_ptr<WebDavClient>& client);
    std::string toString() const override;
    // Null until a response with this sub-response has arrived, so check it before use after a
    // failed run. The same holds for the other getResult() functions that return a shared pointer.
    const std::shared_ptr<AdminHttpInterface::GetGroupsAndUsersResponse>& getResult() const
    {
        return m_result;
    }

private:
    explicit GetGroupsAndUsersTask(const std::shared_ptr<WebDavClient>& client);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::shared_ptr<AdminHttpInterface::GetGroupsAndUsersResponse> m_result;
};

// Creates a group under a named parent group; both are given as names, not as objects.
class CreateGroupTask : public AdminTask
{
public:
    // Both names are strings, so the compiler does not notice if they are swapped: the new group
    // comes first, its parent second.
    static std::shared_ptr<CreateGroupTask> create(const std::shared_ptr<WebDavClient>& client,
                                                   const std::string& groupName,
                                                   const std::string& parentGroup);
    std::string toString() const override;
    const std::shared_ptr<AdminHttpInterface::CreateGroupResponse>& getResult() const { return m_result; }

private:
    CreateGroupTask(const std::shared_ptr<WebDavClient>& client, const std::string& groupName,
                    const std::string& parentGroup);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    // Kept even when the server refused, so the caller can look at the sub-response itself and not
    // just the exception's message.
    std::shared_ptr<AdminHttpInterface::CreateGroupResponse> m_result;
    std::string m_groupName;
    std::string m_parentGroup;
};

// Deletes one group, named by its group name, and keeps the sub-response for the caller.
class DeleteGroupTask : public AdminTask
{
public:
    static std::shared_ptr<DeleteGroupTask> create(const std::shared_ptr<WebDavClient>& client,
                                                   const std::string& groupName);
    std::string toString() const override;
    const std::shared_ptr<AdminHttpInterface::DeleteGroupResponse>& getResult() const { return m_result; }

private:
    DeleteGroupTask(const std::shared_ptr<WebDavClient>& client, const std::string& groupName);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::shared_ptr<AdminHttpInterface::DeleteGroupResponse> m_result;
    // Also part of the toString() label, so the name shows wherever the task is listed or logged
    // by that text.
    std::string m_groupName;
};

// Creates a user inside a parent group. In contrast to CreateGroupTask, the parent comes first in
// create() and the new item second.
class CreateUserTask : public AdminTask
{
public:
    static std::shared_ptr<CreateUserTask> create(const std::shared_ptr<WebDavClient>& client,
                                                  const std::string& parentGroup,
                                                  const AdminHttpInterface::UserInfo& user);
    std::string toString() const override;
    const std::shared_ptr<AdminHttpInterface::CreateUserResponse>& getResult() const { return m_result; }

private:
    CreateUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& parentGroup,
                   const AdminHttpInterface::UserInfo& user);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::shared_ptr<AdminHttpInterface::CreateUserResponse> m_result;
    std::string m_parentGroup;
    // A copy, so later changes to the caller's UserInfo do not reach the request. The toString()
    // label takes the user name alone from it.
    AdminHttpInterface::UserInfo m_user;
};

// The three tasks that name one user by login and keep nothing of the answer.
class DeleteUserTask : public AdminTask
{
public:
    static std::shared_ptr<DeleteUserTask> create(const std::shared_ptr<WebDavClient>& client,
                                                  const std::string& userName);
    std::string toString() const override;
    // Lets a monitor that watches several tasks tell which user this one was about, as there is no
    // result to read it from.
    const std::string& getUserName() const { return m_userName; }

private:
    DeleteUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::string m_userName;
};

// Differs from DeleteUserTask in the sub-request it attaches and the sub-response it reads; the
// argument and the handling of failure are the same.
class ResetUserTask : public AdminTask
{
public:
    static std::shared_ptr<ResetUserTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::string& userName);
    std::string toString() const override;
    const std::string& getUserName() const { return m_userName; }

private:
    ResetUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::string m_userName;
};

// Asks the server to send the TOTP mail for one user. The mail address is not an argument, so the
// request carries just the user name.
class SendTOTPemailTask : public AdminTask
{
public:
    static std::shared_ptr<SendTOTPemailTask> create(const std::shared_ptr<WebDavClient>& client,
                                                     const std::string& userName);
    std::string toString() const override;
    const std::string& getUserName() const { return m_userName; }

private:
    SendTOTPemailTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::string m_userName;
};

// Changes the group membership of one user in a single request, so leaving and joining are
// confirmed or refused by one flag.
class ModifyUserGroupsTask : public AdminTask
{
public:
    // The lists hold changes, not the final membership: groups in neither list are not mentioned
    // in the request. Either list may be empty.
    static std::shared_ptr<ModifyUserGroupsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                        const std::string& userName,
                                                        const std::vector<std::string>& groupsToLeave,
                                                        const std::vector<std::string>& groupsToJoin);
    std::string toString() const override;
    const std::shared_ptr<AdminHttpInterface::ModifyUserGroupsResponse>& getResult() const
    {
        return m_result;
    }

private:
    ModifyUserGroupsTask(const std::shared_ptr<WebDavClient>& client, const std::string& userName,
                         const std::vector<std::string>& groupsToLeave,
                         const std::vector<std::string>& groupsToJoin);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    std::shared_ptr<AdminHttpInterface::ModifyUserGroupsResponse> m_result;
    std::string m_userName;
    // Sent as the removed groups; the list below is sent as the added groups.
    std::vector<std::string> m_groupsToLeave;
    std::vector<std::string> m_groupsToJoin;
};

// When the signed-in user changed their own password, the connection is closed and signed in again with
// the new credentials after the task; that sign-in reports nothing to the task or its monitors.
class ModifyUserTask : public AdminTask
{
public:
    // The original name is the account's current name, and the user data holds the values it
    // should have afterwards, including a new name if it is to be renamed.
    static std::shared_ptr<ModifyUserTask> create(const std::shared_ptr<WebDavClient>& client,
                                                  const std::string& originalName,
                                                  const AdminHttpInterface::UserInfo& user);
    std::string toString() const override;
    const std::shared_ptr<AdminHttpInterface::ModifyUserResponse>& getResult() const { return m_result; }

private:
    ModifyUserTask(const std::shared_ptr<WebDavClient>& client, const std::string& originalName,
                   const AdminHttpInterface::UserInfo& user);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;
    // The one override of this hook among the tasks here. It starts the new sign-in and returns
    // without waiting for it.
    void afterSuccess() override;

    std::shared_ptr<AdminHttpInterface::ModifyUserResponse> m_result;
    // Used twice: to name the account in the request, and after success to see whether it is the
    // one signed in.
    std::string m_originalName;
    // Needed beyond the request, as the new sign-in takes its name and password from here. It
    // therefore holds the password as long as the task lives.
    AdminHttpInterface::UserInfo m_user;
};

// Sends one log record to the server. Like the other tasks it fails when the record is not
// confirmed, so a caller that can do without the record must handle that error.
class LogEventTask : public AdminTask
{
public:
    static std::shared_ptr<LogEventTask> create(const std::shared_ptr<WebDavClient>& client,
                                                const AdminHttpInterface::LogInfo& info);
    std::string toString() const override;

private:
    LogEventTask(const std::shared_ptr<WebDavClient>& client, const AdminHttpInterface::LogInfo& info);
    void fill(AdminHttpInterface::AdminRequest& request) override;
    std::shared_ptr<AdminHttpInterface::BaseResponse> keep(const AdminHttpInterface::AdminResponse&) override;

    // The two strings are copied out of the LogInfo at creation, so the task does not depend on
    // the caller's object afterwards.
    std::string m_recordType;
    std::string m_data;
    std::shared_ptr<AdminHttpInterface::LogEventResponse> m_result;
};

} // namespace VelLox::DavClient
