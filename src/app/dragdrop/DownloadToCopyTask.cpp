/*
 * Copies selected server documents and folder trees into a local folder. The composite task first
 * walks the selection, creating the local folders and adding one child task per document, and then
 * lets its base class run what was added. A document task takes its content from an unchanged
 * read-only working copy if there is one, and otherwise downloads it. The publisher hears of the
 * selected items alone: a folder once it exists, before its contents, and a document once its
 * content is in place. A target that already exists goes to the refusal callback instead.
 */
#include "app/dragdrop/DownloadToCopyTask.h"

#include "common/Exception.h"
#include "common/FileName.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavObject.h"
#include "netlib/URL.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace VelLox::App {

using namespace VelLox::DavClient;

namespace {

// The decoded server names of the object's path.
std::vector<std::string> pathNames(const std::shared_ptr<DavObject>& object)
{
    // The path is split before it is decoded, so an escaped slash stays within its name. Empty
    // parts are dropped, which makes a folder's trailing slash irrelevant: /docs/My%20Files/ gives
    // "docs" and "My Files".
    std::vector<std::string> names;
    const QString path = QString::fromStdString(object->getUrl().getPath());
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        names.push_back(QUrl::fromPercentEncoding(part.toUtf8()).toStdString());
    return names;
}

QString localFile(const QUrl& url)
{
    return url.toLocalFile();
}

FileName fileName(const QUrl& url)
{
    // FileName carries the bytes of the local file name encoding. The way back to a QString must
    // therefore go through QFile::decodeName, as in childUrl.
    return FileName(QFile::encodeName(url.toLocalFile()).toStdString());
}

QUrl childUrl(const QUrl& folder, const std::shared_ptr<DavObject>& object)
{
    const FileName path = FileUtils::safeLocalPath(fileName(folder), {object->getBaseFilename()});
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.str())));
}

void makeFolder(const QUrl& url)
{
    // mkpath also creates missing parents and succeeds on a folder that already exists.
    // copyFolderTree relies on that, as it asks for the selected folder twice.
    if (!QDir().mkpath(localFile(url)))
        throw Exception("Unable to create the folder " + localFile(url).toStdString());
}

} // namespace

// The target is kept in two forms: the base class gets it as a FileName to write to, while the URL
// serves the existence test and the publisher.
DownloadDocumentToCopyTask::DownloadDocumentToCopyTask(const std::shared_ptr<WebDavClient>& client,
                                                       const std::shared_ptr<DavObject>& object,
                                                       const QUrl& target, bool topLevel,
                                                       CopyPublisher publisher, CopyRefusal refusal)
    : BaseGetTask(client, object, fileName(target)), m_targetUrl(target), m_topLevel(topLevel),
      m_publisher(std::move(publisher)), m_refusal(std::move(refusal))
{
}

std::shared_ptr<DownloadDocumentToCopyTask>
DownloadDocumentToCopyTask::create(const std::shared_ptr<WebDavClient>& client,
                                   const std::shared_ptr<DavObject>& object, const QUrl& target,
                                   bool topLevel, CopyPublisher publisher, CopyRefusal refusal)
{
    ValidateNotNull(client);
    ValidateNotNull(object);
    return std::shared_ptr<DownloadDocumentToCopyTask>(new DownloadDocumentToCopyTask(
        client, object, target, topLevel, std::move(publisher), std::move(refusal)));
}

std::int64_t DownloadDocumentToCopyTask::getTotalBytes() const
{
    return static_cast<std::int64_t>(getTotalFileSize(m_object));
}

// A working copy left read-only is a view of the server's content, kept here already; a writable one may
// hold the user's unsaved edits, and a checked-out one is the user's to change, so neither stands in for it.
bool DownloadDocumentToCopyTask::copyFromWorkingCopy()
{
    // These are ruled out before a local path is even looked up.
    if (m_object->isDocumentVersion() || m_object->isCheckedOut())
        return false;
    const FileName working = m_client->getLocalPath(m_object);
    if (working.empty())
        return false;
    const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(working.str())));
    // The order matters: the copy comes last and is tried only for an existing regular file that
    // its owner cannot write and that is unmodified. Any failed test, or a failed copy, returns
    // false, and run() then downloads the document.
    if (!file.isFile() || file.permission(QFile::WriteOwner) || FileUtils::isModified(m_object, working) ||
        !copyFromCache(working))
        return false;
    // The time is set from the server object on the finished copy, so this has to follow
    // copyFromCache.
    FileUtils::updateFileTime(m_object, m_target);
    return true;
}

void DownloadDocumentToCopyTask::run()
{
    if (isCancelled())
        return;
    // A name taken twice would replace the first file with the second's content: this document is left out,
    // the others go on.
    if (QFile::exists(localFile(m_targetUrl))) {
        const QString name = QString::fromStdString(m_object->getBaseFilename());
        const QString reason = QStringLiteral("A file named \"%1\" is already being copied.").arg(name);
        NorvikLog(9, "CopyDownload: Can not copy file: {} to {}: {}",
                  QString::fromStdString(m_client->getUrl(m_object).toString()), localFile(m_targetUrl),
                  reason);
        // The refusal is reported by callback and a normal return, not by an exception, and the
        // publisher is not called for this document.
        if (m_refusal)
            m_refusal(name, reason);
        return;
    }
    if (!copyFromWorkingCopy())
        downloadDocument();
    // Cancelling may happen during the transfer, so it is tested again: a document cut short must
    // not be published. One inside a copied folder is not published either, as its selected folder
    // already was.
    if (m_topLevel && m_publisher && !isCancelled())
        m_publisher(m_targetUrl, QString::fromStdString(m_client->getUrl(m_object).toString()));
}

DownloadToCopyTask::DownloadToCopyTask(const std::shared_ptr<WebDavClient>& client,
                                       std::vector<std::shared_ptr<DavObject>> objects,
                                       const QUrl& copyFolder, CopyPublisher publisher, CopyRefusal refusal)
    : m_client(client), m_objects(std::move(objects)), m_copyFolder(copyFolder),
      m_publisher(std::move(publisher)), m_refusal(std::move(refusal))
{
    setDescription("Copying documents to clipboard");
}

std::shared_ptr<DownloadToCopyTask>
DownloadToCopyTask::create(const std::shared_ptr<WebDavClient>& client,
                           std::vector<std::shared_ptr<DavObject>> objects, const QUrl& copyFolder,
                           CopyPublisher publisher, CopyRefusal refusal)
{
    ValidateNotNull(client);
    return std::shared_ptr<DownloadToCopyTask>(new DownloadToCopyTask(
        client, std::move(objects), copyFolder, std::move(publisher), std::move(refusal)));
}

// Maps an object to the same relative place below baseUrl. With base /docs/A copied to /tmp/c/A,
// the object /docs/A/x/y leaves the names x and y and becomes /tmp/c/A/x/y. For the base itself no
// names are left over.
QUrl DownloadToCopyTask::copiedUrlForDavObject(const std::shared_ptr<DavObject>& object,
                                               const std::shared_ptr<DavObject>& base, const QUrl& baseUrl)
{
    const std::vector<std::string> names = pathNames(object);
    const std::vector<std::string> baseNames = pathNames(base);
    // The size test must come first, because std::equal reads as many entries from names as
    // baseNames holds. Whole names are compared, so /docs/AB does not count as lying below
    // /docs/A.
    if (names.size() < baseNames.size() || !std::equal(baseNames.begin(), baseNames.end(), names.begin()))
        throw Exception("Not below " + base->getUrl().getPath() + ": " + object->getUrl().getPath());
    const FileName path = FileUtils::safeLocalPath(
        fileName(baseUrl), std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(baseNames.size()),
                                                    names.end()));
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.str())));
}

void DownloadToCopyTask::addDocumentTask(const std::shared_ptr<DavObject>& object, const QUrl& target,
                                         bool topLevel)
{
    auto task =
        DownloadDocumentToCopyTask::create(m_client, object, target, topLevel, m_publisher, m_refusal);
    // The description doubles as the progress message: onProgress shows it while this task is the
    // current one.
    task->setDescription("Copying " +
                         Gui::GuiDavObject::createWithObject(object)->displayName().toStdString());
    addTask(task);
}

void DownloadToCopyTask::copyFolderTree(const std::shared_ptr<DavObject>& selected, const QUrl& selectedUrl)
{
    makeFolder(selectedUrl);
    // The folder is announced before the walk, so a receiver of this call must not expect its
    // contents to be there yet.
    if (m_publisher)
        m_publisher(selectedUrl, QString::fromStdString(m_client->getUrl(selected).toString()));
    // The walk uses its own stack instead of recursion, so deep trees do not use up the call
    // stack. The cast gives null for anything that is not a collection, and the loop skips such an
    // entry.
    std::vector<std::shared_ptr<DavCollection>> stack{std::dynamic_pointer_cast<DavCollection>(selected)};
    while (!stack.empty() && !isCancelled()) {
        const std::shared_ptr<DavCollection> folder = stack.back();
        stack.pop_back();
        if (!folder)
            continue;
        const QUrl folderUrl = copiedUrlForDavObject(folder, selected, selectedUrl);
        notifyMessage("Preparing folder " + folder->getBaseFilename());
        makeFolder(folderUrl);
        // The children are updated from the server before the lists are read, and outside the
        // locks taken below.
        m_client->getRefreshManager()->runChildUpdate(folder);
        DavCollection::CollectionList folders;
        DavCollection::DocumentList documents;
        {
            // The locks are held just long enough to copy both lists, root mutex before property
            // mutex. Creating the tasks afterwards works on the copies and needs no lock.
            std::lock_guard rootLock(folder->rootMutex());
            std::lock_guard lock(folder->propertyMutex());
            folders = folder->getCollectionList();
            documents = folder->getDocumentList();
        }
        for (const auto& document : documents)
            addDocumentTask(document, childUrl(folderUrl, document), false);
        for (const auto& child : folders)
            stack.push_back(child);
    }
}

void DownloadToCopyTask::run()
{
    for (const auto& object : m_objects) {
        if (isCancelled())
            return;
        // Selected items land side by side in the copy folder whatever their server folders.
        // Documents named a.txt from two folders thus share one target, and the task that finds
        // the file already there refuses its document.
        const QUrl target = childUrl(m_copyFolder, object);
        if (object->isCollection())
            copyFolderTree(object, target);
        else
            addDocumentTask(object, target, true);
    }
    // A cancelled walk leaves a partial set of tasks behind, which must not be started.
    if (isCancelled())
        return;
    // The base class takes over only now, when the tasks of all selected items have been added.
    AdjustableCompositeMonitoredTask::run();
}

void DownloadToCopyTask::onProgress(MonitoredTask* task, double value, double range)
{
    // A message is sent only for progress of the current task, while the base class below receives
    // the values in every case.
    if (MonitoredTask* current = getCurrentTask(); current && current == task)
        notifyMessage(current->getDescription());
    AdjustableCompositeMonitoredTask::onProgress(task, value, range);
}

} // namespace VelLox::App
