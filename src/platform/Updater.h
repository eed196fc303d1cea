#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVersionNumber>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace VelLox::Platform {

class UserDefaults;

// Looks for a newer release in an update feed (an RSS feed whose items carry an enclosure with the
// release's version and download address). It never downloads or runs anything: the newer release's
// address is reported for the user to open. Main thread.
class Updater : public QObject
{
    Q_OBJECT

public:
    // The setting naming the feed; without one the client has no updater.
    static QString feedKey();
    // An updater on the feed the setting names; null when it names none (or nothing readable).
    static std::unique_ptr<Updater> create(UserDefaults* defaults, const QVersionNumber& currentVersion,
                                           QObject* parent = nullptr);

    Updater(QUrl feed, QVersionNumber currentVersion, QObject* parent = nullptr);
    ~Updater() override;

    const QUrl& feed() const { return m_feed; }
    bool isChecking() const;
    // Reads the feed; the outcome comes as one of the signals. A check already running goes on alone.
    void checkForUpdates();

    struct Release
    {
        QVersionNumber version;
        QString title;
        QUrl download;
    };
    // The newest release a feed lists; none when it lists none with a version and an http(s) address.
    static std::optional<Release> newestRelease(const QByteArray& feed);

Q_SIGNALS:
    void updateFound(const QString& version, const QUrl& download, const QString& title);
    void noUpdateFound();
    void checkFailed(const QString& error);

private:
    void onFinished();

    QUrl m_feed;
    QVersionNumber m_currentVersion;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

} // namespace VelLox::Platform
