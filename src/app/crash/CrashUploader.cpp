/*
 * Sends the crash reports of a folder by HTTP POST and deletes those the server accepts. One call
 * fills a Run with the files to send, and the reply handlers share it until the last answer is in.
 * startNext takes files from the queue until one is posted; finished books the answer and calls
 * startNext again, so the queue drains itself. The completion runs once the queue is empty and no
 * post is open.
 */
#include "app/crash/CrashUploader.h"

#include "guilib/bridge/NorvikLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace VelLox::App {

// Belongs to a single call, so two calls keep separate queues and results. `running` counts posts
// without an answer and serves to detect the end.
struct CrashUploader::Run
{
    std::deque<QString> waiting;
    int running = 0;
    QStringList uploaded;
    QStringList failed;
    Completion completion;
};

const QStringList& CrashUploader::acceptedExtensions()
{
    static const QStringList extensions = {QStringLiteral("txt"), QStringLiteral("crash"),
                                           QStringLiteral("zip"), QStringLiteral("report")};
    return extensions;
}

CrashUploader::CrashUploader(QObject* parent)
    : QObject(parent), m_network(std::make_unique<QNetworkAccessManager>())
{
}

CrashUploader::~CrashUploader() = default;

void CrashUploader::uploadPendingReportsInDirectory(const QString& folder, Completion completion)
{
    auto run = std::make_shared<Run>();
    run->completion = std::move(completion);
    // An unreadable folder lists nothing.
    const auto entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // The suffix is what follows the last dot, so "a.crash.ZIP" is tested as "zip".
        if (acceptedExtensions().contains(entry.suffix().toLower())) {
            run->waiting.push_back(entry.absoluteFilePath());
        } else {
            NorvikLog(5, "[CrashUploader] Ignoring unknown file type {}", entry.absoluteFilePath());
        }
    }
    // Each call posts at most one file: with six files, four go out and two wait for an answer to
    // free a place.
    for (int i = 0; i < s_maxConnections; ++i)
        startNext(run);
    if (run->running == 0 && run->completion) {
        // Nothing to post: the caller still hears back once, after this call.
        QTimer::singleShot(0, this, [run] { run->completion(run->uploaded, run->failed); });
    }
}

void CrashUploader::startNext(const std::shared_ptr<Run>& run)
{
    // Unreadable files are skipped in the loop; otherwise one of them would end this chain of
    // uploads early.
    while (!run->waiting.empty()) {
        const QString file = run->waiting.front();
        run->waiting.pop_front();
        NorvikLog(5, "[CrashUploader] Uploading crash report {}", file);
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) {
            run->failed << file;
            continue;
        }
        QNetworkRequest request(m_serverURL);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/zip"));
        if (!m_apiKey.isEmpty())
            request.setRawHeader("X-API-Key", m_apiKey.toUtf8());
        QNetworkReply* reply = m_network->post(request, input.readAll());
        ++run->running;
        connect(reply, &QNetworkReply::finished, this,
                [this, run, reply, file] { finished(run, reply, file); });
        return;
    }
}

void CrashUploader::finished(const std::shared_ptr<Run>& run, QNetworkReply* reply, const QString& file)
{
    reply->deleteLater();
    --run->running;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no server answer arrived, for example because the connection failed.
    if (!status.isValid()) {
        NorvikLog(9, "[CrashUploader] Failed: {}", reply->errorString());
        run->failed << file;
    } else if (const int code = status.toInt(); code >= 200 && code <= 299) {
        NorvikLog(5, "[CrashUploader] Upload success: {:03}", code);
        QFile uploaded(file);
        if (uploaded.remove()) {
            run->uploaded << file;
        } else {
            NorvikLog(9, "[CrashUploader] Uploaded but failed to remove local file: {} error: {}", file,
                      uploaded.errorString());
            // Accepted but still on disk, so it is listed with the files that stay.
            run->failed << file;
        }
    } else {
        NorvikLog(9, "[CrashUploader] Upload failed: {:03}", code);
        run->failed << file;
    }
    // Must come before the test below: it may open another post, or empty the queue by failing
    // unreadable files.
    startNext(run);
    if (run->running == 0 && run->waiting.empty() && run->completion)
        run->completion(run->uploaded, run->failed);
}

} // namespace VelLox::App
