#include "guilib/transfer/PutProcessor.h"

#include "davclient/tasks/PutTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"

#include <QFileInfo>
#include <QObject>

namespace VelLox::Gui {

PutProcessor::PutProcessor(GuiDavClient& client) : PutProcessorBase(client, *this) {}

bool PutProcessor::shouldProcess(const GuiDavFolderPtr&, const FileName&, const FileName&)
{
    return true;
}

void PutProcessor::prepareFolder(const GuiDavFolderPtr&, const FileName& relativePath,
                                 const QString& basename)
{
    addPlannedFolderTask(relativePath, basename);
}

void PutProcessor::addPutFileTask(const GuiDavFolderPtr& destination, const FileName& relativePath,
                                  const FileName& filename, Properties::PropPatchProperties& properties,
                                  bool cleanup)
{
    auto task = DavClient::PutTask::create(davClient()->client(), destination->davFolder(), relativePath,
                                           filename, properties, cleanup);
    task->setDescription(QObject::tr("Adding file: %1")
                             .arg(QFileInfo(QString::fromStdString(filename.str())).fileName())
                             .toStdString());
    NorvikLog(3, "Creating task: {}", task->getFullDescription(true));
    addSubTask(task);
}

} // namespace VelLox::Gui
