/*
 * Creates or deletes one local folder as a task, so that such steps can be queued among others.
 * GetFolderContentsTask adds a LocalMkdirTask ahead of the downloads into that folder.
 */
#include "davclient/tasks/LocalFolderTasks.h"

#include "common/System.h"

namespace VelLox::DavClient {

namespace {
// Shared by both tasks, so making and deleting a folder have the same progress range.
constexpr double s_localFolderRange = 1.0;
}

std::shared_ptr<MonitoredTask> LocalMkdirTask::create(const FileName& path)
{
    return std::make_shared<LocalMkdirTask>(path);
}

LocalMkdirTask::LocalMkdirTask(const FileName& path) : m_path(path)
{
    setProgressRange(s_localFolderRange);
    setDescription("Create Folder: " + path.str());
}

void LocalMkdirTask::run()
{
    System::makeDirectory(m_path);
}

std::string LocalMkdirTask::toString() const
{
    return "Make client folder \"" + m_path.str() + "\"";
}

std::shared_ptr<MonitoredTask> LocalRmdirTask::create(const FileName& path)
{
    return std::make_shared<LocalRmdirTask>(path);
}

LocalRmdirTask::LocalRmdirTask(const FileName& path) : m_path(path)
{
    setProgressRange(s_localFolderRange);
    setDescription("Delete Folder: " + path.str());
}

void LocalRmdirTask::run()
{
    // With false, a folder that still holds something is kept, so a tree has to be removed from
    // its deepest folder upwards.
    System::deleteDirectory(m_path, false);
}

std::string LocalRmdirTask::toString() const
{
    return "Delete client folder \"" + m_path.str() + "\"";
}

} // namespace VelLox::DavClient
