#pragma once

#include "app/admin/GroupUserMonitors.h"

#include <functional>

namespace VelLox::DavClient {
class CreateUserTask;
class DeleteUserTask;
class ModifyUserTask;
class ResetUserTask;
class SendTOTPemailTask;
} // namespace VelLox::DavClient

namespace VelLox::App {

class GroupUserDialogUsers;

// What a monitor of the bulk import reports of its request, on the main thread: empty on success, else
// the server's message. A monitor that reports this way leaves its error to the import's summary.
using RequestOutcome = std::function<void(const QString& error)>;

// The user-side monitors. Each hands its reply to the user side on the main thread; the user side is
// reached through the window, so a reply after the window has gone touches nothing.
class UserSideMonitor : public GroupUserBaseMonitor
{
public:
    UserSideMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::MonitoredTask> task,
                    RequestOutcome outcome = {});
    // A queued task that depends on this one: cancelled (on the worker, before it runs) when this fails.
    void setDependent(const std::shared_ptr<DavClient::MonitoredTask>& task) { m_dependent = task; }

protected:
    bool processError(const DavClient::DavClientException& error) override;
    // Main thread, after the outcome was told.
    virtual void onFailed(GroupUserDialogUsers&) {}
    void postToUsers(std::function<void(GroupUserDialogUsers&)> call);
    void succeeded();

    void cancelDependent();

    RequestOutcome m_outcome;
    std::weak_ptr<DavClient::MonitoredTask> m_dependent;
};

// The created user and its groups reach the main thread, which adds them to the model before anything
// else reads it; the follow-up (the two-factor e-mail) is queued after that.
class CreateUserMonitor : public UserSideMonitor
{
public:
    CreateUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::CreateUserTask> task,
                      std::function<void()> followUp = {}, RequestOutcome outcome = {});

protected:
    void processResponse() override;
    void onFailed(GroupUserDialogUsers& users) override;

private:
    std::function<void()> m_followUp;
};

class ModifyUserMonitor : public UserSideMonitor
{
public:
    // `sentPassword`: the signed-in user's own new password (empty: unchanged or another user's), for the
    // keyring afterwards; `passwordSent`: the request sets a new password, whoever's.
    ModifyUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::ModifyUserTask> task,
                      QString sentPassword, RequestOutcome outcome = {}, bool passwordSent = false);

protected:
    void processResponse() override;
    void onFailed(GroupUserDialogUsers& users) override;

private:
    QString m_sentPassword;
    bool m_passwordSent;
};

class DeleteUserMonitor : public UserSideMonitor
{
public:
    DeleteUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::DeleteUserTask> task,
                      RequestOutcome outcome = {});

protected:
    void processResponse() override;
};

class ResetUserMonitor : public UserSideMonitor
{
public:
    ResetUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::ResetUserTask> task);

protected:
    void processResponse() override;
};

class SendTOTPemailMonitor : public UserSideMonitor
{
public:
    SendTOTPemailMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::SendTOTPemailTask> task);

protected:
    void processResponse() override;
};

// A membership request of the bulk import: the reply updates the window as one made by hand.
class ImportModifyUserGroupsMonitor : public UserSideMonitor
{
public:
    ImportModifyUserGroupsMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::ModifyUserGroupsTask> task,
                                  RequestOutcome outcome);

protected:
    void processResponse() override;
};

} // namespace VelLox::App
