/*
 * Turns what a merge's planning walk finds into server tasks, in one variant for a move and two
 * for copies. Each processor hands itself to MergeProcessorBase as the delegate, so the walk's
 * findings come back to the callbacks here, which build a task on the walk's client and queue it
 * with addWalkTask(). Only the move queues removals; the copies inherit empty callbacks for equal
 * documents and merged folders. The note methods put into words what the matching callbacks do, so
 * a change to one needs a change to the other.
 */
#include "app/movecopy/MergeProcessors.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/tasks/CopyTask.h"
#include "davclient/tasks/MergeCopyTask.h"
#include "davclient/tasks/MergeMoveTask.h"
#include "davclient/tasks/MoveTask.h"
#include "davclient/tasks/RemoveTask.h"
#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

namespace {

std::shared_ptr<DavClient::WebDavClient> coreOf(const MergeProcessorBase& processor)
{
    return processor.walkClient();
}

// Label for the move's removal tasks, so that they read as tidying up: a base filename of `report`
// gives `Cleaning report`.
QString cleaning(const std::shared_ptr<DavClient::DavObject>& object)
{
    return QStringLiteral("Cleaning ") + QString::fromStdString(object->getBaseFilename());
}

} // namespace

// The delegate is the first base class, so it is already constructed when `*this` goes to
// MergeProcessorBase. That constructor may keep the reference but must not call through it,
// because the overrides below are not in place until it has returned.
MergeMoveProcessor::MergeMoveProcessor(GuiDavClient& client)
    : MergeProcessorBase(client, *this, QStringLiteral("Move files"))
{
}

QString MergeMoveProcessor::title() const
{
    return QStringLiteral("Move files");
}

void MergeMoveProcessor::performAction(const std::shared_ptr<DavClient::DavObject>& object,
                                       const std::shared_ptr<DavClient::DavCollection>& destination)
{
    addWalkTask(DavClient::MoveTask::create(coreOf(*this), object, destination));
}

void MergeMoveProcessor::performMergeAction(const std::shared_ptr<DavClient::DavDocument>& document,
                                            const std::shared_ptr<DavClient::DavCollection>& destination)
{
    addWalkTask(DavClient::MergeMoveTask::create(coreOf(*this), document, destination));
}

// The destination already holds an equal document, so removing the source is all that is left of
// the move. This relies on the comparison: a document wrongly found equal would lose its differing
// content here.
void MergeMoveProcessor::performUnchangedAction(const std::shared_ptr<DavClient::DavDocument>& document)
{
    addWalkTask(DavClient::RemoveTask::create(coreOf(*this), document), cleaning(document));
}

void MergeMoveProcessor::processFolder(const std::shared_ptr<DavClient::DavCollection>& folder,
                                       bool hadChanges)
{
    // Runs after the folder's contents were walked, so this task is added behind theirs. With
    // changes inside, the folder goes only if those tasks really emptied it; an item that could
    // not be moved keeps its folder. Without changes the folder is removed whole.
    addWalkTask(hadChanges ? DavClient::RemoveFolderIfEmptyTask::create(coreOf(*this), folder)
                           : DavClient::RemoveTask::create(coreOf(*this), folder),
                cleaning(folder));
}

// Describes performMergeAction(): both halves of the sentence, the added history and the removed
// source, come from the one MergeMoveTask.
QString MergeMoveProcessor::mergedNote(const QString& name, const QString& namesake,
                                       const QString& folder) const
{
    return alreadyIn(name, namesake, folder) +
           QStringLiteral(
               ": its versions will be added to the history of the document there, and it will be "
               "removed from where it is.");
}

QString MergeMoveProcessor::unchangedNote(const QString& name, const QString& namesake,
                                          const QString& folder) const
{
    return sameAs(name, namesake, folder) + QStringLiteral(": it will be removed from where it is.");
}

// Overrides neither the notes nor the comparison, so the base class's versions of them apply to
// this variant.
MergeDeepCopyProcessor::MergeDeepCopyProcessor(GuiDavClient& client)
    : MergeProcessorBase(client, *this, QStringLiteral("Copy files with history"))
{
}

QString MergeDeepCopyProcessor::title() const
{
    return QStringLiteral("Copy files with history");
}

void MergeDeepCopyProcessor::performAction(const std::shared_ptr<DavClient::DavObject>& object,
                                           const std::shared_ptr<DavClient::DavCollection>& destination)
{
    addWalkTask(DavClient::DeepCopyTask::create(coreOf(*this), object, destination));
}

void MergeDeepCopyProcessor::performMergeAction(const std::shared_ptr<DavClient::DavDocument>& document,
                                                const std::shared_ptr<DavClient::DavCollection>& destination)
{
    addWalkTask(DavClient::MergeDeepCopyTask::create(coreOf(*this), document, destination));
}

MergeShallowCopyProcessor::MergeShallowCopyProcessor(GuiDavClient& client)
    : MergeProcessorBase(client, *this, QStringLiteral("Copy latest version of files"))
{
}

QString MergeShallowCopyProcessor::title() const
{
    return QStringLiteral("Copy latest version of files");
}

void MergeShallowCopyProcessor::performAction(const std::shared_ptr<DavClient::DavObject>& object,
                                              const std::shared_ptr<DavClient::DavCollection>& destination)
{
    addWalkTask(DavClient::ShallowCopyTask::create(coreOf(*this), object, destination));
}

void MergeShallowCopyProcessor::performMergeAction(
    const std::shared_ptr<DavClient::DavDocument>& document,
    const std::shared_ptr<DavClient::DavCollection>& destination)
{
    addWalkTask(DavClient::MergeShallowCopyTask::create(coreOf(*this), document, destination));
}

// Replaces the base's wording because this variant adds a single version to the document there,
// not the source's history.
QString MergeShallowCopyProcessor::mergedNote(const QString& name, const QString& namesake,
                                              const QString& folder) const
{
    return alreadyIn(name, namesake, folder) +
           QStringLiteral(": its latest version will be added to the document there as a new version.");
}

// Both documents' versions are read before sameLatest() compares them. If either read throws, the
// answer is "changed": at worst the document there gets a superfluous version, whereas "unchanged"
// would leave the source out of the copy, since performUnchangedAction() does nothing for copies.
bool MergeShallowCopyProcessor::haveDocumentsChanged(const std::shared_ptr<DavClient::DavDocument>& document,
                                                     const std::shared_ptr<DavClient::DavDocument>& other)
{
    try {
        readVersions(document);
        readVersions(other);
        return !sameLatest(document, other);
    } catch (const std::exception& error) {
        logComparisonFailure(document, other, QString::fromStdString(error.what()));
        return true;
    }
}

} // namespace VelLox::Gui
