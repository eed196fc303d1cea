#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <deque>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace VelLox::App {

// Posts the crash-report archives of a folder to the crash-report service, at most four at a time, and
// deletes each one the service accepted (2xx). The posts run asynchronously on the main thread's event
// loop; nothing blocks it. Main thread.
class CrashUploader : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QStringList& uploaded, const QStringList& failed)>;

    static constexpr int s_maxConnections = 4;
    // The file name endings that are posted; other files stay where they are.
    static const QStringList& acceptedExtensions();

    explicit CrashUploader(QObject* parent = nullptr);
    ~CrashUploader() override;

    void setServerURL(const QUrl& url) { m_serverURL = url; }
    const QUrl& serverURL() const { return m_serverURL; }
    // Sent as "X-API-Key" when not empty.
    void setApiKey(const QString& key) { m_apiKey = key; }

    // `completion` (may be empty) runs once every post has been answered, with the files uploaded and
    // deleted and the files that stay; it runs later, never inside this call.
    void uploadPendingReportsInDirectory(const QString& folder, Completion completion);

private:
    struct Run;
    void startNext(const std::shared_ptr<Run>& run);
    void finished(const std::shared_ptr<Run>& run, QNetworkReply* reply, const QString& file);

    QUrl m_serverURL;
    QString m_apiKey;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace VelLox::App
