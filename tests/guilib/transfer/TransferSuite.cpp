#include "guilib/transfer/TransferSuite.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "guilib/model/GuiDavFolder.h"

namespace VelLox::Test {

Gui::GuiDavFolderPtr TransferSuite::serverFolder(const std::string& name)
{
    const auto home = connection->client()->getCollection("/Home/alice/");
    connection->startTask(DavClient::MakeCollectionTask::create(connection->client(), home, name));
    queueIdle();
    const auto object = connection->davObjectFromUrlIfExists(QString::fromStdString("/Home/alice/" + name + "/"));
    s_emulator->clearRequests();
    return object ? object->asCollection() : nullptr;
}

} // namespace VelLox::Test
