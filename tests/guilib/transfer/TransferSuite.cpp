/*
 * Seeds the emulated server through the connection's own tasks and sets up the recorders that
 * transfer tests read afterwards. The seeding helpers start a task, drain the queue before looking
 * up its result, and clear the emulator's request log on success, so a test sees just the requests
 * it causes itself. The observers write into the fixture's members, so the fixture has to outlive
 * the runs they watch.
 */
#include "guilib/transfer/TransferSuite.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davclient/tasks/PutTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/model/GuiDavFolder.h"

namespace VelLox::Test {

Gui::GuiDavFolderPtr TransferSuite::serverFolder(const std::string& name)
{
    const auto home = connection->client()->getCollection("/Home/alice/");
    connection->startTask(DavClient::MakeCollectionTask::create(connection->client(), home, name));
    queueIdle();
    const auto object =
        connection->davObjectFromUrlIfExists(QString::fromStdString("/Home/alice/" + name + "/"));
    s_emulator->clearRequests();
    return object ? object->asCollection() : nullptr;
}

Gui::GuiDavObjectPtr TransferSuite::checkedOut(const Gui::GuiDavFolderPtr& parent, const std::string& name,
                                               const std::string& content)
{
    // The source sits under sources/ and the parent's name, apart from the working path that the
    // check-out fills.
    const auto source = folder.path() / "sources" / parent->baseName().toStdString() / name;
    write(source, content);
    const auto core = connection->client();
    connection->startTask(DavClient::PutTask::create(core, parent->davFolder(), FileName(),
                                                     FileName(source.string()), {}, false));
    queueIdle();
    // The new document is looked up by URL below, so the parent's children are read again first.
    connection->forceChildUpdate(parent);
    queueIdle();
    auto object = connection->davObjectFromUrlIfExists(parent->decodedPath() + QString::fromStdString(name));
    if (!object)
        return nullptr;
    connection->startTask(DavClient::CheckoutDocumentTask::create(core, object->davObject(),
                                                                  core->getLocalPath(object->davObject())));
    queueIdle();
    s_emulator->clearRequests();
    return object;
}

std::filesystem::path TransferSuite::workingCopy(const Gui::GuiDavObjectPtr& object) const
{
    return connection->client()->getLocalPath(object->davObject()).str();
}

void TransferSuite::observe(Gui::TaskProcessor& processor)
{
    processor.setProgressWindow(sheet, false);
    processor.setOnCompleteBlock([this](Gui::TaskProcessor& run) {
        finished = run.isComplete();
        done = true;
    });
}

Gui::CheckinTagPrompt TransferSuite::tagPrompt(const std::string& comment)
{
    return [this, comment](
               const Gui::CheckinTagRequest& request) -> std::optional<Properties::PropPatchProperties> {
        tagRequests.push_back(request.fileText);
        // With cancelTags at 2, the first two questions are cancelled and the third is answered;
        // the count then stays below zero and goes on answering.
        if (cancelTags-- > 0)
            return std::nullopt;
        Properties::PropPatchProperties properties;
        properties.setString(WebDAV::PropertyNames::Comment, comment);
        return properties;
    };
}

} // namespace VelLox::Test
