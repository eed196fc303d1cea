#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <functional>
#include <memory>
#include <string>

namespace VelLox::App {

// A step of the connect sequence that runs interface code on the job-queue worker: its block, once.
class OCConnectionTask : public DavClient::MonitoredTask
{
public:
    static std::shared_ptr<DavClient::MonitoredTask> create(std::function<void()> block,
                                                            const std::string& description);

    explicit OCConnectionTask(std::function<void()> block);

    // The block is short and has nothing to stop.
    void cancel() override {}
    std::string toString() const override;
    void run() override;

private:
    std::function<void()> m_block;
};

} // namespace VelLox::App
