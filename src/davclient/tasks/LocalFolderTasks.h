#pragma once

#include "common/FileName.h"
#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

// Makes a local folder with every missing level; a folder that cannot be made fails the task.
class LocalMkdirTask : public MonitoredTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const FileName& path);
    explicit LocalMkdirTask(const FileName& path);

    void run() override;
    void cancel() override {}
    std::string toString() const override;

private:
    FileName m_path;
};

// Removes a local folder when it is empty; a folder that still holds files stays, without an error.
class LocalRmdirTask : public MonitoredTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const FileName& path);
    explicit LocalRmdirTask(const FileName& path);

    void run() override;
    void cancel() override {}
    std::string toString() const override;

private:
    FileName m_path;
};

} // namespace VelLox::DavClient
