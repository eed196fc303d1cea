/*
 * Checks in the working copies of the selected objects, or of a fixed list set beforehand, through
 * a CheckinProcessor. can judges the selection; invoke takes out documents the user may no longer
 * write, asks before a large run, then sets up and starts the processor. When the run ends,
 * onTaskComplete stops on an error; otherwise it deletes the local copies if the client is set to
 * do so and lets the processor report. objects() is the one place that chooses between the fixed
 * list and the selection.
 */
#include "app/commands/GuiAction_checkin.h"

#include "app/commands/CommandSupport.h"
#include "common/FileName.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace VelLox::Gui {

namespace {

// The protocol level from which folders themselves take part in a check-in.
constexpr unsigned s_folderCheckinProtocol = 5;

} // namespace

std::shared_ptr<GuiAction_checkin> GuiAction_checkin::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_checkin>(controller);
}

GuiAction_checkin::GuiAction_checkin(GuiActionController* controller)
    : DavGuiAction(localized("Check-In to Confirm Changes"), controller)
{
}

void GuiAction_checkin::setObjects(const QList<GuiDavObjectPtr>& objects, const QString& comment)
{
    m_objects = objects;
    m_comment = comment;
}

// A fixed list wins even when it is empty, and invoke then does nothing; it does not fall back to
// the selection.
QList<GuiDavObjectPtr> GuiAction_checkin::objects() const
{
    if (m_objects)
        return *m_objects;
    return controller() ? controller()->selectedObjects() : QList<GuiDavObjectPtr>();
}

QString GuiAction_checkin::title()
{
    return titleForSelection("Check-In Folder Contents to Confirm Changes");
}

// One refusal ends the check, and at least one object must speak for it. A document of the user's
// own beside one that is not checked out gives true; add one checked out by somebody else and it
// is false. An empty list gives false.
bool GuiAction_checkin::can()
{
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!client)
        return false;
    const QString userProperty = QString::fromStdString(WebDAV::PropertyNames::CheckedOutUser);
    bool verdict = false;
    for (const GuiDavObjectPtr& object : objects()) {
        if (object->isInTrashHierarchy())
            return false;
        if (object->hasProperty(userProperty)) {
            // Logins compare without regard to case, as the server's own check does.
            if (object->propertyString(userProperty).compare(client->userName(), Qt::CaseInsensitive) != 0)
                return false;
            verdict = true;
        } else if (object->isCollection()) {
            // A contents header rules out the whole selection, not just itself.
            if (object->isContentsHeader())
                return false;
            if (client->canCheckinObject(object))
                verdict = true;
        }
    }
    return verdict;
}

// Each object counts once at the start, then folders add their entries: two documents and a folder
// with 30 entries give 3 + 30 = 33.
int GuiAction_checkin::estimateSize(GuiDavClient& client, const Platform::Workspace* workspace,
                                    const QList<GuiDavObjectPtr>& objects)
{
    int estimate = int(objects.size());
    const auto isPackage = [workspace](const QString& path) { return workspace && workspace->isPackage(path); };
    // Depth first; a package is one entry and is not looked into.
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        // Hidden and system entries count too. "." and ".." must stay out, or the walk would go
        // back into the same folder and its parent.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            // Ends the walk at 101, on every level of the recursion, so a huge tree is not read to
            // its end. 99 objects with a folder of five entries among them count 100, 101 and
            // stop.
            if (estimate > s_largeHierarchy)
                return;
            ++estimate;
            // A link to a folder is counted but not followed, so one that points back up the tree
            // cannot make the walk run in circles.
            if (entry.isDir() && !entry.isSymLink() && !isPackage(entry.filePath()))
                walk(entry.filePath());
        }
    };
    for (qsizetype i = 0; i < objects.size() && estimate < s_largeHierarchy; ++i) {
        if (!objects[i]->isCollection())
            continue;
        const QString path = client.localPathOfDavObject(objects[i]);
        if (isPackage(path))
            ++estimate;
        else
            walk(path);
    }
    // Caps long selections as well: 250 documents return 101.
    return std::min(estimate, s_largeHierarchy + 1);
}

void GuiAction_checkin::invoke()
{
    NorvikLog(3, "invoke {}", title());
    QList<GuiDavObjectPtr> list = objects();
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (list.isEmpty() || !client || !client->client())
        return;
    const Platform::Services& services = client->services();
    // Fixed objects are the client's own configuration documents, checked in by the window that edited them.
    if (!m_objects) {
        // Done before the estimate and the choice of target, so that both see just the documents
        // that will be sent.
        list = withoutRefused(*client, list);
        if (list.isEmpty())
            return;
    }
    if (estimateSize(*client, services.workspace, list) >= s_largeHierarchy) {
        const auto answer = CommandSupport::ask(
            services, QStringLiteral("Check-In from large hierarchy"),
            localized("There are more than 100 items in the selected items or in sub-folders. \n\nThe Check-In "
                      "process may take some time. \n\nContinue?"),
            {localized("Yes"), localized("No")}, QStringLiteral("largeCheckinQuestion"));
        if (answer.button != 0)
            return;
    }
    // Taken from the first object; the checks above make sure that the list is not empty here.
    const QString target = client->localFolderOfDavObject(list.front());
    m_processor = std::make_shared<CheckinProcessor>(*client, controller()->mainWindow());
    if (m_comment)
        m_processor->setComment(*m_comment);
    if (m_tagPrompt)
        m_processor->setTagPrompt(m_tagPrompt);
    // The block keeps the action alive during the run. shared_from_this needs the action to be
    // owned by a shared_ptr, as createWithController makes it.
    m_processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor->setProgressWindow(CommandSupport::progressSheet(controller()), false);
    // Protocol 4 leaves folders out, 5 and above include them.
    m_processor->setIncludeFolders(client->protocolVersion() >= s_folderCheckinProtocol);
    m_processor->startWithObjects(list, target);
}

QList<GuiDavObjectPtr> GuiAction_checkin::withoutRefused(GuiDavClient& client, const QList<GuiDavObjectPtr>& list)
{
    // A document checked out here whose folder became read-only for the user: the server would take no
    // new version, and the check-in would pass it over without a word while its edits wait on disk.
    QList<GuiDavObjectPtr> kept;
    QStringList refused;
    QString firstCopy;
    for (const GuiDavObjectPtr& object : list) {
        // Folders pass without a look at their permission; the test is for single documents.
        if (object->isCollection() || object->hasPermission(DavClient::Permissions::Write)) {
            kept << object;
            continue;
        }
        refused << QStringLiteral("\u201C%1\u201D").arg(object->displayName());
        // The alert names each refused document but gives the location of the first one's copy
        // alone, which is also the one shown in the file manager.
        if (firstCopy.isEmpty())
            firstCopy = client.localPathOfDavObject(object);
    }
    if (refused.isEmpty())
        return kept;
    const Platform::Services& services = client.services();
    const QString title = refused.size() == 1 ? localized("%1 cannot be checked in").arg(refused.first())
                                              : localized("%1 documents cannot be checked in").arg(refused.size());
    // Both values go in with one arg call, so a "%2" in a document name is not replaced by the
    // path.
    const QString message =
        localized("You may only read %1 now, so the server takes no new version. The edits stay in the working "
                  "copy (%2); keep a copy of it elsewhere or ask for write permission, then check in again.")
            .arg(refused.join(QStringLiteral(", ")), QDir::toNativeSeparators(firstCopy));
    const QString show = localized("Show in File Manager");
    const auto answer = CommandSupport::ask(services, title, message, {localized("OK"), show},
                                            QStringLiteral("checkinRefusedAlert"));
    // Button 1 is the second label, "Show in File Manager".
    if (answer.button == 1 && services.workspace)
        services.workspace->revealInFileManager(firstCopy);
    // Whatever the answer, the run goes on with the remaining documents.
    return kept;
}

// The path test is what limits the deletion, and QFile::remove does not go through the trash, so
// localRoot has to be the working folder itself.
void GuiAction_checkin::removeCheckedInFiles(const QString& localRoot, const QStringList& paths)
{
    const FileName root(localRoot.toStdString());
    for (const QString& path : paths) {
        // By path, not by text: "<root>2/..." and files the user picked elsewhere are not working copies.
        if (!DavClient::FileUtils::isPathBelow(root, FileName(path.toStdString())))
            continue;
        if (!QFile::remove(path))
            NorvikLog(3, "check-in clean-up left {}", path);
    }
}

void GuiAction_checkin::onTaskComplete(TaskProcessor&)
{
    // Moved to a local so that the processor lives to the end of this method, while the member is
    // emptied and action and processor no longer hold each other.
    const std::shared_ptr<CheckinProcessor> processor = std::move(m_processor);
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!processor)
        return;
    // A failed run has told its error: the missing files are named only after a run that went through.
    if (processor->hadError())
        return;
    if (client && client->shouldCleanAfterCheckIn()) {
        QStringList paths;
        // The items can be of several kinds; those held as a string are taken as local paths, the
        // rest are passed over.
        for (const auto& item : processor->getObjects())
            if (const QString* path = std::get_if<QString>(&item))
                paths << *path;
        removeCheckedInFiles(client->localPath().toLocalFile(), paths);
    }
    processor->reportErrors();
}

} // namespace VelLox::Gui
