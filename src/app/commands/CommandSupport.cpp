/*
 * Helpers that commands share for alerts, progress, naming and finding or making folders. Lookups
 * rest on childrenOf, which copies a folder's cached children under lock; childNamed searches such
 * a copy, and freeName and drillIn build on it. Only drillIn goes to the server to make something,
 * when the cache has no match, and findOrCreateFolder calls it twice to pick up the result. When
 * the user stops waiting, the step leaves by StepError, so callers of drillIn, readOrStop and
 * findOrCreateFolder must be ready to catch it.
 */
#include "app/commands/CommandSupport.h"

#include "app/browser/SidebarNavigationDelegate.h"

#include "davclient/client/DavCollection.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/tasks/SingleTaskProcessor.h"
#include "guilib/tasks/TaskProcessor.h"
#include "guilib/bridge/NorvikLog.h"
#include "davclient/tasks/MonitoredTask.h"
#include "platform/Services.h"

#include <QUrl>

#include <mutex>

namespace VelLox::Gui::CommandSupport {

// The window is remembered along with the controller because clear may run after the controller is
// destroyed. A null controller leaves an earlier mark as it is.
void CurrentActionMark::set(GuiActionController* acting)
{
    if (!acting)
        return;
    m_acting = acting;
    m_window = acting->mainWindow();
    m_set = true;
    acting->setCurrentAction(1);
}

void CurrentActionMark::clear()
{
    // The flag drops before anything else, so a second clear, or one without a set, does not reset
    // a mark that another run has made.
    if (!std::exchange(m_set, false))
        return;
    // The QPointer is null once the controller is gone. If the window is gone too, the cast of
    // null gives null and nothing is done.
    if (m_acting)
        m_acting->setCurrentAction(0);
    else if (auto* window = dynamic_cast<App::SidebarNavigationDelegate*>(m_window.data()))
        window->setCurrentAction(0);
}


// The order matters to childNamed, which takes the first match: a folder wins over a document of
// the same name.
QList<GuiDavObjectPtr> ChildSnapshot::all() const
{
    QList<GuiDavObjectPtr> children;
    children.reserve(folders.size() + documents.size());
    for (const auto& folder : folders)
        children.append(folder);
    for (const auto& document : documents)
        children.append(document);
    return children;
}

ChildSnapshot childrenOf(const GuiDavObjectPtr& folder)
{
    ChildSnapshot snapshot;
    const GuiDavFolderPtr wrapped = folder ? folder->asCollection() : nullptr;
    if (!wrapped)
        return snapshot;
    const auto core = wrapped->davFolder();
    DavClient::DavCollection::CollectionList folders;
    DavClient::DavCollection::DocumentList documents;
    {
        // Root mutex first, then the folder's own. Code that took them in the opposite order could
        // deadlock with this.
        std::lock_guard rootLock(core->rootMutex());
        std::lock_guard lock(core->propertyMutex());
        folders = core->getCollectionList();
        documents = core->getDocumentList();
    }
    // Wrappers are made after both locks are released, so other threads wait only for the copying
    // of two lists.
    for (const auto& child : folders)
        snapshot.folders.append(GuiDavFolder::createWithFolder(child));
    for (const auto& child : documents)
        snapshot.documents.append(GuiDavDocument::createWithDocument(child));
    return snapshot;
}

// Each holder must come with at least one file, as takeLast needs a filled list. Files A, B and C
// become "A, B and C"; a single A stays as it is. The sentences follow the map's key order, so an
// unknown holder, whose key is empty, comes first.
QString holdersOf(const QMap<QString, QStringList>& filesByHolder)
{
    QStringList sentences;
    for (auto held = filesByHolder.begin(); held != filesByHolder.end(); ++held) {
        QStringList files = held.value();
        QString list = files.takeLast();
        if (!files.isEmpty())
            list = files.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
        sentences << QStringLiteral("%1 has checked out %2.")
                         .arg(held.key().isEmpty() ? QStringLiteral("Another user") : held.key(), list);
    }
    return sentences.join(u' ');
}

// 1 and 3 give "1 folder and 3 documents", 0 and 1 give "1 document", and two zeros give an empty
// text.
QString folderAndDocumentCount(qsizetype folders, qsizetype documents)
{
    QString text;
    if (folders > 0)
        text = (folders == 1 ? QStringLiteral("%1 folder") : QStringLiteral("%1 folders")).arg(folders);
    if (folders > 0 && documents > 0)
        text += QStringLiteral(" and ");
    if (documents > 0)
        text +=
            (documents == 1 ? QStringLiteral("%1 document") : QStringLiteral("%1 documents")).arg(documents);
    return text;
}

// Takes a new snapshot at each call, so a child that has entered the cache since the last call is
// found.
GuiDavObjectPtr childNamed(const GuiDavObjectPtr& folder, const QString& name)
{
    for (const auto& child : childrenOf(folder).all())
        if (child->baseName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

// Does not test whether `name` itself is free: the first candidate already carries a 2.
QString freeName(const GuiDavObjectPtr& folder, const QString& name, bool isFolder,
                 const QStringList& alsoTaken)
{
    // "notes.txt" gives "notes 2.txt", ".profile" ".profile 2", the folder "Release 2.0" "Release 2.0 2".
    const qsizetype dot = isFolder ? -1 : name.lastIndexOf(QLatin1Char('.'));
    // Greater than 0, not 0 or more: a leading dot starts a hidden name and not an extension. Only
    // the last dot counts, so "a.tar.gz" gives "a.tar 2.gz".
    const qsizetype split = dot > 0 ? dot : name.size();
    for (int n = 2;; ++n) {
        const QString candidate = name.left(split) + QLatin1Char(' ') + QString::number(n) + name.mid(split);
        if (!childNamed(folder, candidate) && !alsoTaken.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
}

QStringList pathParts(const GuiDavObjectPtr& object)
{
    QStringList parts;
    if (!object)
        return parts;
    // Split before decoding, so that an encoded slash stays inside its name: "/a%2Fb/c" gives
    // "a/b" and "c", not three parts.
    for (const QString& part : object->path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return parts;
}

GuiDavObjectPtr drillIn(GuiDavClient& client, const GuiDavObjectPtr& folder, const QString& name)
{
    if (const GuiDavObjectPtr found = childNamed(folder, name))
        return found;
    const GuiDavFolderPtr parent = folder ? folder->asCollection() : nullptr;
    if (!parent)
        return nullptr;
    // Reached only when the cache has no child of that name and `folder` is a folder. The result
    // is not looked up here: null is the answer even when the folder was made.
    SingleTaskProcessor::runWithTask(
        DavClient::MakeCollectionTask::create(client.client(), parent->davFolder(), name.toStdString()), client);
    // Serves events meanwhile: a queued job may itself wait for the main thread.
    if (!client.nonBlockingWaitAllWithWarnAfter(0))
        throw StepError(QStringLiteral("You stopped waiting for the server: the folder \"%1\" may not have been "
                                       "made, so the command stopped.")
                            .arg(name));
    return nullptr;
}

// `folder` must not be null, since its name goes into the error text.
void readOrStop(GuiDavClient& client, const GuiDavObjectPtr& folder, const QString& consequence)
{
    if (!client.ensureChildUpdate(folder))
        throw StepError(QStringLiteral("You stopped waiting for the server: the folder \"%1\" was not read, so %2.")
                            .arg(folder->baseName(), consequence));
}

GuiDavFolderPtr findOrCreateFolder(GuiDavClient& client, const GuiDavObjectPtr& folder, const QString& name,
                                   const QString& missing, const QString& notFolder)
{
    GuiDavObjectPtr found = drillIn(client, folder, name);
    // Finds what the first call made. If that left nothing in the cache, this call asks the server
    // once more, and a null after it means `missing`.
    if (!found)
        found = drillIn(client, folder, name);
    if (!found)
        throw StepError(missing);
    // The lookup matches documents as well, so a file may already hold the wanted name.
    if (!found->isCollection())
        throw StepError(notFolder);
    readOrStop(client, found, QStringLiteral("the command stopped"));
    return found->asCollection();
}

// Description and range are set before the task is handed over, so the processor receives it
// complete.
void addDescribedTask(TaskProcessor& processor, const std::shared_ptr<DavClient::MonitoredTask>& task,
                      const QString& description, double range)
{
    NorvikLog(3, "Creating task: {}", description);
    task->setDescription(description.toStdString());
    task->setProgressRange(range);
    processor.addSubTask(task);
}

std::shared_ptr<ProgressMonitor> progressSheet(GuiActionController* controller)
{
    ProgressMonitor* sheet = controller ? controller->progressController() : nullptr;
    if (!sheet)
        return nullptr;
    // The deleter does nothing because the controller owns the sheet. The pointer therefore does
    // not keep the sheet alive and must not be used after the controller has let go of it.
    return std::shared_ptr<ProgressMonitor>(sheet, [](ProgressMonitor*) {});
}

// The answer's button is an index into `buttons`. No default button is set here; a caller that
// needs one, or a check box, fills its own AlertRequest, as CancelCheckoutProcessor does.
Platform::AlertAnswer ask(const Platform::Services& services, const QString& title, const QString& message,
                          const QStringList& buttons, const QString& objectName, Platform::AlertStyle style,
                          int escapeButton)
{
    Platform::AlertRequest request;
    request.style = style;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    request.objectName = objectName;
    request.escapeButton = escapeButton;
    return services.alerts->run(request);
}

} // namespace VelLox::Gui::CommandSupport
