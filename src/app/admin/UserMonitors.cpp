/*
 * Turns the replies and errors of user requests into calls posted to the window and its user side.
 * On success a monitor reads the finished task, posts the outcome if it has one, and then posts
 * the update. A failure goes through processError, which cancels the dependent task and then posts
 * one call that tells the outcome and runs the subclass's onFailed.
 */
#include "app/admin/UserMonitors.h"

#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/AdminTasks.h"
#include "davlib/adminInterface/UserMessages.h"
#include "guilib/bridge/NorvikLog.h"

namespace VelLox::App {

namespace {

// Prefers the text the server sent. When that is empty, the exception's own what() is used, so the
// message still gives a reason.
QString messageOf(const DavClient::DavClientException& error)
{
    return QString::fromStdString(error.m_serverMessage.empty() ? std::string(error.what()) : error.m_serverMessage);
}

} // namespace

UserSideMonitor::UserSideMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::MonitoredTask> task,
                                 RequestOutcome outcome)
    : GroupUserBaseMonitor(window, std::move(task)), m_outcome(std::move(outcome))
{
}

// The user side is looked up when the posted call runs, not when it is posted. If it is missing or
// of another type, the cast gives null and the call is dropped.
void UserSideMonitor::postToUsers(std::function<void(GroupUserDialogUsers&)> call)
{
    post([call = std::move(call)](GroupUserDialog& window) {
        if (auto* users = dynamic_cast<GroupUserDialogUsers*>(window.userSide()))
            call(*users);
    });
}

// An empty string stands for success. A monitor without an outcome posts nothing.
void UserSideMonitor::succeeded()
{
    if (m_outcome)
        postToUsers([outcome = m_outcome](GroupUserDialogUsers&) { outcome(QString()); });
}

// The dependent is held weakly, so one that has already gone is skipped.
void UserSideMonitor::cancelDependent()
{
    if (const auto dependent = m_dependent.lock())
        dependent->cancel();
}

bool UserSideMonitor::processError(const DavClient::DavClientException& error)
{
    // Done at once and not in the posted call: waiting for the main thread would give the queued
    // dependent time to start.
    cancelDependent();
    const bool reportedHere = bool(m_outcome);
    // The captured shared pointer keeps this monitor alive until onFailed has run. It also means
    // that the monitor must be owned by a shared_ptr, or shared_from_this throws.
    postToUsers([this_outcome = m_outcome, message = messageOf(error),
                 self = std::static_pointer_cast<UserSideMonitor>(shared_from_this())](GroupUserDialogUsers& users) {
        if (this_outcome)
            this_outcome(message);
        self->onFailed(users);
    });
    // True when an outcome takes the message, so a failed row of a bulk import is not reported a
    // second time.
    return reportedHere;
}

CreateUserMonitor::CreateUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::CreateUserTask> task,
                                     std::function<void()> followUp, RequestOutcome outcome)
    : UserSideMonitor(window, std::move(task), std::move(outcome)), m_followUp(std::move(followUp))
{
}

void CreateUserMonitor::processResponse()
{
    NorvikLog(3, "Received CreateUser");
    const auto& task = static_cast<const DavClient::CreateUserTask&>(*m_task);
    const auto reply = task.getResult() ? task.getResult()->getUser() : nullptr;
    // An answer without a user counts as a failure: the dependent is cancelled, the outcome gets a
    // message of its own, and the user side is told just as onFailed would tell it.
    if (!reply) {
        cancelDependent();
        postToUsers([outcome = m_outcome](GroupUserDialogUsers& users) {
            if (outcome)
                outcome(QObject::tr("The server's answer named no user"));
            users.onRxCreateUserError();
        });
        return;
    }
    succeeded();
    // Posted before the follow-up, which may rely on the new user being in the model.
    postToUsers([reply](GroupUserDialogUsers& users) { users.addCreatedUser(*reply); });
    if (m_followUp)
        postToUsers([followUp = m_followUp](GroupUserDialogUsers&) { followUp(); });
}

void CreateUserMonitor::onFailed(GroupUserDialogUsers& users)
{
    users.onRxCreateUserError();
}

ModifyUserMonitor::ModifyUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::ModifyUserTask> task,
                                     QString sentPassword, RequestOutcome outcome, bool passwordSent)
    : UserSideMonitor(window, std::move(task), std::move(outcome)), m_sentPassword(std::move(sentPassword)),
      m_passwordSent(passwordSent)
{
}

void ModifyUserMonitor::processResponse()
{
    NorvikLog(3, "Received ModifyUser");
    const auto& task = static_cast<const DavClient::ModifyUserTask&>(*m_task);
    if (!task.getResult())
        return;
    succeeded();
    // The password and the flag travel separately: when another user's password was changed, the
    // string is empty while the flag is true.
    postToUsers([data = ModifyUserData{task.getResult()}, password = m_sentPassword,
                 changed = m_passwordSent](GroupUserDialogUsers& users) {
        users.onRxModifyUser(data, password, changed);
    });
}

void ModifyUserMonitor::onFailed(GroupUserDialogUsers& users)
{
    users.onRxModifyUserError();
}

DeleteUserMonitor::DeleteUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::DeleteUserTask> task,
                                     RequestOutcome outcome)
    : UserSideMonitor(window, std::move(task), std::move(outcome))
{
}

void DeleteUserMonitor::processResponse()
{
    const auto& task = static_cast<const DavClient::DeleteUserTask&>(*m_task);
    NorvikLog(3, "Received DeleteUser {}", task.getUserName());
    succeeded();
    // The name comes from the request and is copied into the call, so the call does not reach back
    // into the task.
    postToUsers([name = QString::fromStdString(task.getUserName())](GroupUserDialogUsers& users) {
        users.onRxDeleteUser(name);
    });
}

ResetUserMonitor::ResetUserMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::ResetUserTask> task)
    : UserSideMonitor(window, std::move(task))
{
}

void ResetUserMonitor::processResponse()
{
    const auto& task = static_cast<const DavClient::ResetUserTask&>(*m_task);
    NorvikLog(3, "Received ResetUser {}", task.getUserName());
    // This monitor passes no outcome to its base, so there is no success to report besides this
    // call.
    postToUsers([name = QString::fromStdString(task.getUserName())](GroupUserDialogUsers& users) {
        users.onRxResetUser(name);
    });
}

SendTOTPemailMonitor::SendTOTPemailMonitor(GroupUserDialog* window,
                                           std::shared_ptr<DavClient::SendTOTPemailTask> task)
    : UserSideMonitor(window, std::move(task))
{
}

// Success is only logged and nothing is posted; a failure still passes through processError.
void SendTOTPemailMonitor::processResponse()
{
    const auto& task = static_cast<const DavClient::SendTOTPemailTask&>(*m_task);
    NorvikLog(3, "Received SendTOTPemail {}", task.getUserName());
}

ImportModifyUserGroupsMonitor::ImportModifyUserGroupsMonitor(GroupUserDialog* window,
                                                             std::shared_ptr<DavClient::ModifyUserGroupsTask> task,
                                                             RequestOutcome outcome)
    : UserSideMonitor(window, std::move(task), std::move(outcome))
{
}

void ImportModifyUserGroupsMonitor::processResponse()
{
    const auto& task = static_cast<const DavClient::ModifyUserGroupsTask&>(*m_task);
    if (!task.getResult() || !task.getResult()->getUser())
        return;
    succeeded();
    // Goes to the window itself and not to its user side, unlike the other replies here.
    post([data = ModifyUserGroupsData{task.getResult()}](GroupUserDialog& window) {
        window.onRxModifyUserGroups(data);
    });
}

} // namespace VelLox::App
