/*
 * Carries the outcome of each server task from the worker thread to the window on the main thread.
 * A monitor sits in the shared set until its task completes or fails; the subclass's
 * processResponse or processError then turns the result into posted calls, and end takes the
 * monitor out of the set. Posted calls hold copies and shared pointers instead of the monitor, so
 * they may outlive it. Results are posted before end runs, so the last monitor's hideProgress
 * comes behind them.
 */
#include "app/admin/GroupUserMonitors.h"

#include "app/admin/GroupUserDialog.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/AdminTasks.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "netlib/HttpClientConnection.h"
#include "platform/MainThread.h"

namespace VelLox::App {

// Insert before the task can finish: a monitor that had already ended would stay in the set, and
// the count would not fall to zero until clear. Inserting the same monitor twice changes nothing.
void GroupUserMonitorSet::insert(const std::shared_ptr<GroupUserBaseMonitor>& monitor)
{
    const std::lock_guard lock(m_lock);
    m_monitors.insert(monitor);
}

std::size_t GroupUserMonitorSet::erase(const GroupUserBaseMonitor* monitor)
{
    // Declared before the guard because locals are destroyed in reverse order: the mutex is
    // unlocked first, then this reference goes.
    std::shared_ptr<GroupUserBaseMonitor> released;
    const std::lock_guard lock(m_lock);
    for (auto it = m_monitors.begin(); it != m_monitors.end(); ++it)
        if (it->get() == monitor) {
            // Released after the lock, in case it was the last reference.
            released = *it;
            m_monitors.erase(it);
            break;
        }
    return m_monitors.size();
}

std::size_t GroupUserMonitorSet::count() const
{
    const std::lock_guard lock(m_lock);
    return m_monitors.size();
}

void GroupUserMonitorSet::clear()
{
    std::set<std::shared_ptr<GroupUserBaseMonitor>, std::owner_less<>> released;
    const std::lock_guard lock(m_lock);
    released.swap(m_monitors);
}

// The window must exist and have its services' main thread set, since both are dereferenced here.
// That main thread is kept by reference and has to outlive the monitor.
GroupUserBaseMonitor::GroupUserBaseMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::MonitoredTask> task)
    : m_task(std::move(task)), m_window(std::make_shared<const QPointer<GroupUserDialog>>(window)), m_mainThread(*window->services().mainThread),
      m_set(window->monitorSet())
{
}

void GroupUserBaseMonitor::post(std::function<void(GroupUserDialog&)> call)
{
    // The window is tested when the call runs, not when it is posted, because it may close in
    // between; the call is then dropped.
    m_mainThread.post([window = m_window, call = std::move(call)] {
        if (*window)
            call(**window);
    });
}

void GroupUserBaseMonitor::onComplete(DavClient::MonitoredTask*)
{
    processResponse();
    end();
}

void GroupUserBaseMonitor::onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error)
{
    // Calls posted by processError itself come first, so on false the window gets any specific
    // error call and then onError; on true, only the former.
    if (!processError(error))
        post([error](GroupUserDialog& window) { window.onError(error); });
    end();
}

void GroupUserBaseMonitor::endUnlessEnded()
{
    // This check only decides about the log line; if the task ends at the same moment, the
    // exchange in end lets just one caller through.
    if (!m_ended.load())
        NorvikLog(7, "The task never ran: {}", m_task->toString());
    end();
}

void GroupUserBaseMonitor::end()
{
    if (m_ended.exchange(true))
        return;
    // Keeps the monitor alive past erase, which may drop the last reference while post still needs
    // its members. With two tasks running, the first to end leaves 1 and posts nothing; the second
    // leaves 0 and posts hideProgress.
    const auto self = shared_from_this();
    // Posted after the reply's own calls, which the main thread runs first.
    if (m_set->erase(this) == 0)
        post([](GroupUserDialog& window) { window.hideProgress(); });
}

GetGroupsAndUsersMonitor::GetGroupsAndUsersMonitor(GroupUserDialog* window,
                                                   std::shared_ptr<DavClient::GetGroupsAndUsersTask> task,
                                                   const GroupModel& settings)
    : GroupUserBaseMonitor(window, std::move(task))
{
    m_settings.copySettingsFrom(settings);
}

GroupModelPtr GetGroupsAndUsersMonitor::buildModel(const AdminHttpInterface::GetGroupsAndUsersResponse& reply,
                                                   const GroupModel& settings)
{
    auto model = std::make_shared<GroupModel>();
    model->copySettingsFrom(settings);
    std::vector<std::pair<GuiGroupPtr, QString>> waiting;
    for (const auto& entry : reply.getGroup()) {
        const auto group = GuiGroup::initWithGroup(entry->getGroup());
        NorvikLog(3, "Group: {}, {}, {}", group->name(), int(group->isProtected()), int(group->isAdmin()));
        if (group->name() == QLatin1String("*"))
            continue;
        const auto& parents = entry->getGroups();
        if (parents.empty()) {
            model->addGroup(group);
            continue;
        }
        const QString parent = QString::fromStdString(parents.front());
        NorvikLog(3, "Belongs to group: {}", parent);
        waiting.emplace_back(group, parent);
        // Only the first parent places the group; parents is not empty here, so std::next is
        // valid.
        for (auto it = std::next(parents.begin()); it != parents.end(); ++it)
            NorvikLog(3, "Ignoring multiple group {} for group {}", *it, group->name());
    }
    bool added = true;
    // Each pass adds the groups whose parent is already in the model, and a pass that adds none
    // ends the loop. Take a reply of west in sales, sales in company, then company: company is
    // added directly, the first pass keeps west and adds sales, the second adds west. Groups with
    // an unknown parent or in a cycle are left out of the model instead of looping forever.
    while (!waiting.empty() && added) {
        added = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            NorvikLog(3, "groupQueue: {} <-- {}", it->second, it->first->name());
            if (model->containsGroup(it->second)) {
                model->addGroup(it->first);
                NorvikLog(3, "Added");
                it = waiting.erase(it);
                added = true;
            } else {
                NorvikLog(3, "Back in the queue");
                ++it;
            }
        }
    }
    for (const auto& entry : reply.getUser()) {
        const auto user = GuiUser::initWithUser(entry->getUser());
        // The password field stays out of the log.
        NorvikLog(3, "User: {}, {}, {}", user->username(), user->fullName(), user->emailAddress());
        model->addUser(user);
        for (const auto& name : entry->getGroups()) {
            NorvikLog(3, "Belongs to group: {}", name);
            model->addToGroup(Gui::OCUtils::stringToNSString(name), user);
        }
    }
    return model;
}

void GetGroupsAndUsersMonitor::processResponse()
{
    NorvikLog(3, "Received Group Data");
    // The cast holds because the constructor accepts only this task type.
    const auto& task = static_cast<const DavClient::GetGroupsAndUsersTask&>(*m_task);
    if (!task.getResult())
        return;
    auto model = buildModel(*task.getResult(), m_settings);
    post([model](GroupUserDialog& window) { window.onRxGroupData(model); });
}

bool GetGroupsAndUsersMonitor::processError(const DavClient::DavClientException&)
{
    return false;
}

// Takes the client while the window can still be asked, since processError runs on the worker.
// Without a connection the pointer stays null and nothing is renewed.
CreateGroupMonitor::CreateGroupMonitor(GroupUserDialog* window, GroupModelPtr model,
                                       std::shared_ptr<DavClient::CreateGroupTask> task, QString groupName)
    : GroupUserBaseMonitor(window, std::move(task)), m_model(std::move(model)), m_groupName(std::move(groupName)),
      m_client(window->connection() ? window->connection()->client() : nullptr)
{
}

void CreateGroupMonitor::processResponse()
{
    NorvikLog(3, "Received Group Data");
    const auto& task = static_cast<const DavClient::CreateGroupTask&>(*m_task);
    if (!task.getResult() || !task.getResult()->getGroup())
        return;
    const auto group = GuiGroup::initWithGroup(task.getResult()->getGroup()->getGroup());
    NorvikLog(3, "Group: {}, {}, {}", group->name(), int(group->isProtected()), int(group->isAdmin()));
    // The model changes on the main thread, where the window reads it.
    post([group](GroupUserDialog& window) {
        // Guards against a group already present, for example from a load that finished in
        // between, and against a window without a model; onRxCreateGroup is called either way.
        if (window.model() && !window.model()->containsGroup(group->name()))
            window.model()->addGroup(group);
        window.onRxCreateGroup(group);
    });
}

bool CreateGroupMonitor::processError(const DavClient::DavClientException& error)
{
    const bool network = error.m_code == DavClient::NetworkError;
    // Renewal is tied to a network failure; any other error leaves the connection as it is.
    if (network && m_client)
        if (const auto connection = m_client->getConnection())
            connection->renewConnection();
    post([name = m_groupName, network](GroupUserDialog& window) { window.onRxCreateGroupError(name, network); });
    return false;
}

DeleteGroupMonitor::DeleteGroupMonitor(GroupUserDialog* window, std::shared_ptr<DavClient::DeleteGroupTask> task,
                                       QString groupName)
    : GroupUserBaseMonitor(window, std::move(task)), m_groupName(std::move(groupName))
{
}

void DeleteGroupMonitor::processResponse()
{
    NorvikLog(3, "Received DeleteGroup");
    const auto& task = static_cast<const DavClient::DeleteGroupTask&>(*m_task);
    // A completed task without a result counts as a failure here, reported with a null string as
    // there is no message to pass on.
    if (!task.getResult()) {
        post([](GroupUserDialog& window) { window.onRxDeleteGroupError(QString()); });
        return;
    }
    post([name = m_groupName, data = DeleteGroupData{task.getResult()}](GroupUserDialog& window) {
        window.onRxDeleteGroup(name, data);
    });
}

bool DeleteGroupMonitor::processError(const DavClient::DavClientException& error)
{
    const QString message = QString::fromStdString(error.m_serverMessage.empty() ? std::string(error.what())
                                                                                 : error.m_serverMessage);
    post([message](GroupUserDialog& window) { window.onRxDeleteGroupError(message); });
    return true;
}

ModifyUserGroupsMonitor::ModifyUserGroupsMonitor(GroupUserDialog* window,
                                                 std::shared_ptr<DavClient::ModifyUserGroupsTask> task)
    : GroupUserBaseMonitor(window, std::move(task))
{
}

void ModifyUserGroupsMonitor::processResponse()
{
    NorvikLog(3, "Received ModifyUserGroups");
    const auto& task = static_cast<const DavClient::ModifyUserGroupsTask&>(*m_task);
    // A reply without a user posts nothing from here, but onComplete still ends the monitor.
    if (!task.getResult() || !task.getResult()->getUser())
        return;
    post([data = ModifyUserGroupsData{task.getResult()}](GroupUserDialog& window) {
        window.onRxModifyUserGroups(data);
    });
}

bool ModifyUserGroupsMonitor::processError(const DavClient::DavClientException&)
{
    post([](GroupUserDialog& window) { window.onRxModifyUserGroupsError(); });
    return false;
}

} // namespace VelLox::App
