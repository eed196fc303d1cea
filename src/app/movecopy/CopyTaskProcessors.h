#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include <QList>
#include <QString>

#include <map>
#include <string>

namespace VelLox::Gui {

// Copies server objects into a folder in one run, one core copy task per object, without questions:
// same-named items are the merge processors' work. Made with std::make_shared; one run per processor.
class CopyTaskProcessorBase : public TaskProcessor
{
public:
    using TaskProcessor::TaskProcessor;

    void startWithObjects(const QList<GuiDavObjectPtr>& objects, const GuiDavFolderPtr& destFolder);

protected:
    virtual std::shared_ptr<DavClient::MonitoredTask> makeTask(const GuiDavObjectPtr& object,
                                                               const GuiDavFolderPtr& destFolder) = 0;
    virtual const char* name() const = 0;
    // The bar runs without measure while the copies run (a copy with its history reports no progress).
    virtual bool indeterminateRun() const { return false; }
    // A connection closed while the server was still copying is no proof of failure: the copy counts as
    // made only when the server has it; anything else is the first error of the run.
    void subTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    // A cancelled run ends without counting as complete.
    void mainTaskCompleted(DavClient::MonitoredTask* task) override;

private:
    // The server path each copy task makes; written before the run starts, read by the worker.
    std::map<const DavClient::MonitoredTask*, std::string> m_targets;
};

class DeepCopyTaskProcessor : public CopyTaskProcessorBase
{
public:
    using CopyTaskProcessorBase::CopyTaskProcessorBase;

protected:
    std::shared_ptr<DavClient::MonitoredTask> makeTask(const GuiDavObjectPtr& object,
                                                       const GuiDavFolderPtr& destFolder) override;
    const char* name() const override { return "DeepCopyTaskProcessor"; }
    bool indeterminateRun() const override { return true; }
};

class ShallowCopyTaskProcessor : public CopyTaskProcessorBase
{
public:
    using CopyTaskProcessorBase::CopyTaskProcessorBase;

protected:
    std::shared_ptr<DavClient::MonitoredTask> makeTask(const GuiDavObjectPtr& object,
                                                       const GuiDavFolderPtr& destFolder) override;
    const char* name() const override { return "ShallowCopyTaskProcessor"; }
};

// Copies each object with its history into its own folder under a new " copy" name.
class DuplicateProcessor : public TaskProcessor
{
public:
    using TaskProcessor::TaskProcessor;

    void startWithObjects(const QList<GuiDavObjectPtr>& objects);
    void processDavObject(const GuiDavObjectPtr& object);

protected:
    void mainTaskCompleted(DavClient::MonitoredTask* task) override;
};

} // namespace VelLox::Gui
