#pragma once

#include "davclient/tasks/BaseGetTask.h"
#include "davclient/tasks/CompositeMonitoredTask.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace VelLox::DavClient {
class DavObject;
class WebDavClient;
} // namespace VelLox::DavClient

namespace VelLox::App {

// What a copy run gives other programs as it goes: a local file or folder and the server object's URL.
// Called on the job-queue worker.
using CopyPublisher = std::function<void(const QUrl& file, const QString& objectUrl)>;
// A document that could not be copied (its name is already taken in the copy folder): the run goes on without
// it. Called on the job-queue worker with the document's name and the reason.
using CopyRefusal = std::function<void(const QString& name, const QString& reason)>;

// One document copied into the copy folder: the read-only working copy or the preview cache's copy when it
// is current, else a download. The file is a copy, never a link: a program saving in place must not change
// the cache.
class DownloadDocumentToCopyTask : public DavClient::BaseGetTask
{
public:
    // `topLevel`: the document was selected itself, so it goes on the clipboard once copied.
    static std::shared_ptr<DownloadDocumentToCopyTask>
    create(const std::shared_ptr<DavClient::WebDavClient>& client,
           const std::shared_ptr<DavClient::DavObject>& object, const QUrl& target, bool topLevel,
           CopyPublisher publisher, CopyRefusal refusal = {});
    void run() override;
    std::int64_t getTotalBytes() const override;

private:
    DownloadDocumentToCopyTask(const std::shared_ptr<DavClient::WebDavClient>& client,
                               const std::shared_ptr<DavClient::DavObject>& object, const QUrl& target,
                               bool topLevel, CopyPublisher publisher, CopyRefusal refusal);
    bool copyFromWorkingCopy();

    QUrl m_targetUrl;
    bool m_topLevel;
    CopyPublisher m_publisher;
    CopyRefusal m_refusal;
};

// "Copy Documents to Clipboard" on the job-queue worker: the selected documents and whole folder trees
// copied into the copy folder, each selected object published as soon as it is there (a folder at once).
// A folder's children are read from the server as the walk reaches it; a cancel stops the walk.
class DownloadToCopyTask : public DavClient::AdjustableCompositeMonitoredTask
{
public:
    static std::shared_ptr<DownloadToCopyTask>
    create(const std::shared_ptr<DavClient::WebDavClient>& client,
           std::vector<std::shared_ptr<DavClient::DavObject>> objects, const QUrl& copyFolder,
           CopyPublisher publisher, CopyRefusal refusal = {});

    void run() override;
    void onProgress(DavClient::MonitoredTask* task, double value, double range) override;
    void addDocumentTask(const std::shared_ptr<DavClient::DavObject>& object, const QUrl& target, bool topLevel);
    // The object's place under `baseUrl`: its server path relative to `base`'s, decoded per component, each
    // component made one safe local name. Raises when the object does not lie below `base`.
    static QUrl copiedUrlForDavObject(const std::shared_ptr<DavClient::DavObject>& object,
                                      const std::shared_ptr<DavClient::DavObject>& base, const QUrl& baseUrl);

private:
    DownloadToCopyTask(const std::shared_ptr<DavClient::WebDavClient>& client,
                       std::vector<std::shared_ptr<DavClient::DavObject>> objects, const QUrl& copyFolder,
                       CopyPublisher publisher, CopyRefusal refusal);
    void copyFolderTree(const std::shared_ptr<DavClient::DavObject>& folder, const QUrl& folderUrl);

    std::shared_ptr<DavClient::WebDavClient> m_client;
    std::vector<std::shared_ptr<DavClient::DavObject>> m_objects;
    QUrl m_copyFolder;
    CopyPublisher m_publisher;
    CopyRefusal m_refusal;
};

} // namespace VelLox::App
