#pragma once

#include "app/admin/GroupModel.h"
#include "davclient/tasks/MonitoredTask.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

namespace VelLox::AdminHttpInterface {
class DeleteGroupResponse;
class GetGroupsAndUsersResponse;
class ModifyUserGroupsResponse;
class ModifyUserResponse;
} // namespace VelLox::AdminHttpInterface

namespace VelLox::DavClient {
class CreateGroupTask;
class DeleteGroupTask;
class GetGroupsAndUsersTask;
class ModifyUserGroupsTask;
class WebDavClient;
} // namespace VelLox::DavClient

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::App {

class GroupUserBaseMonitor;
class GroupUserDialog;

// The monitors of the window's running tasks, shared by the window (main thread) and the monitors
// (worker), so that a monitor ending after the window has gone touches only this.
class GroupUserMonitorSet
{
public:
    void insert(const std::shared_ptr<GroupUserBaseMonitor>& monitor);
    // The number left.
    std::size_t erase(const GroupUserBaseMonitor* monitor);
    std::size_t count() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::set<std::shared_ptr<GroupUserBaseMonitor>, std::owner_less<>> m_monitors;
};

// Hand-over records of the replies.
struct DeleteGroupData
{
    std::shared_ptr<AdminHttpInterface::DeleteGroupResponse> data;
};
struct ModifyUserGroupsData
{
    std::shared_ptr<AdminHttpInterface::ModifyUserGroupsResponse> data;
};
struct ModifyUserData
{
    std::shared_ptr<AdminHttpInterface::ModifyUserResponse> data;
};

// Watches one task of the window on the connection's worker. A reply and an error reach the window on
// the main thread through posted calls (never waiting); then the monitor leaves the window's set, and
// when the set is empty the window's hideProgress is posted after them. A task that never runs (dropped
// by a stopped queue) reports nothing: the queue's hand-back then ends the monitor (endUnlessEnded).
class GroupUserBaseMonitor : public DavClient::TaskMonitor
{
public:
    GroupUserBaseMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::MonitoredTask> task);

    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask* task) override;
    // Any thread: ends a monitor whose task reported nothing.
    void endUnlessEnded();

    const std::shared_ptr<DavClient::MonitoredTask>& task() const { return m_task; }

protected:
    // Worker.
    virtual void processResponse() = 0;
    // Worker. True when the window reports the error itself, so that it is not reported again through
    // the connection.
    virtual bool processError(const DavClient::DavClientException& error) = 0;
    // Runs `call` with the window on the main thread, unless the window has gone.
    void post(std::function<void(GroupUserDialog&)> call);

    std::shared_ptr<DavClient::MonitoredTask> m_task;

private:
    void end();

    // Made and read on the main thread; the worker only copies the shared pointer.
    std::shared_ptr<const QPointer<GroupUserDialog>> m_window;
    Platform::MainThread& m_mainThread;
    std::shared_ptr<GroupUserMonitorSet> m_set;
    std::atomic<bool> m_ended{false};
};

// Settings copied on the main thread when the load starts; the model is built on the worker and seen by
// no other thread until the window takes it.
class GetGroupsAndUsersMonitor : public GroupUserBaseMonitor
{
public:
    GetGroupsAndUsersMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::GetGroupsAndUsersTask> task,
                             const GroupModel& settings);
    // Builds a model from a reply (groups first, in reply order, then users).
    static GroupModelPtr buildModel(const AdminHttpInterface::GetGroupsAndUsersResponse& reply,
                                    const GroupModel& settings);

protected:
    void processResponse() override;
    bool processError(const DavClient::DavClientException& error) override;

private:
    GroupModel m_settings;
};

class CreateGroupMonitor : public GroupUserBaseMonitor
{
public:
    CreateGroupMonitor(GroupUserDialog* window, GroupModelPtr model,
                       std::shared_ptr<DavClient::CreateGroupTask> task, QString groupName);

protected:
    void processResponse() override;
    bool processError(const DavClient::DavClientException& error) override;

private:
    GroupModelPtr m_model;
    QString m_groupName;
    std::shared_ptr<DavClient::WebDavClient> m_client;
};

class DeleteGroupMonitor : public GroupUserBaseMonitor
{
public:
    DeleteGroupMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::DeleteGroupTask> task,
                       QString groupName);

protected:
    void processResponse() override;
    bool processError(const DavClient::DavClientException& error) override;

private:
    // Captured when the request was sent: the selection may change before the reply.
    QString m_groupName;
};

class ModifyUserGroupsMonitor : public GroupUserBaseMonitor
{
public:
    ModifyUserGroupsMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::ModifyUserGroupsTask> task);

protected:
    void processResponse() override;
    bool processError(const DavClient::DavClientException& error) override;
};

} // namespace VelLox::App
