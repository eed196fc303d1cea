/*
 * Fetches an RSS feed, picks its highest version and compares that with the running one.
 * checkForUpdates() starts the request and onFinished() turns its result into one signal. A
 * non-null m_reply marks a check in progress, which is what keeps a second one from starting.
 */
#include "platform/Updater.h"

#include "platform/UserDefaults.h"

#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace VelLox::Platform {

namespace {

// Attributes are looked up by this URI, so the feed may bind any prefix to it.
const QString SparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
// A feed is a few kilobytes; more is not a feed.
constexpr qint64 MaximumFeedSize = 4 << 20;

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

QString Updater::feedKey()
{
    return QStringLiteral("SUFeedURL");
}

std::unique_ptr<Updater> Updater::create(UserDefaults* defaults, const QVersionNumber& currentVersion,
                                         QObject* parent)
{
    if (!defaults)
        return nullptr;
    const QUrl feed(defaults->value(feedKey()).toString().trimmed());
    if (!feed.isValid() || feed.isEmpty() || (!isWebAddress(feed) && !feed.isLocalFile()))
        return nullptr;
    return std::make_unique<Updater>(feed, currentVersion, parent);
}

Updater::Updater(QUrl feed, QVersionNumber currentVersion, QObject* parent)
    : QObject(parent), m_feed(std::move(feed)), m_currentVersion(std::move(currentVersion)),
      m_network(new QNetworkAccessManager(this))
{
}

Updater::~Updater()
{
    // A running http(s) request emits finished() from within abort(), so onFinished() can still
    // run here, while the members exist.
    if (m_reply)
        m_reply->abort();
}

bool Updater::isChecking() const
{
    return !m_reply.isNull();
}

void Updater::checkForUpdates()
{
    if (m_reply)
        return;
    QNetworkRequest request(m_feed);
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // In milliseconds: a transfer that stalls for 30 seconds is aborted and ends as a failed
    // check.
    request.setTransferTimeout(30000);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &Updater::onFinished);
}

void Updater::onFinished()
{
    QNetworkReply* reply = m_reply;
    // Cleared before any signal goes out, so a slot may start the next check at once. The reply is
    // emitting finished() at this point, hence deleteLater() and not delete.
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT checkFailed(reply->errorString());
        return;
    }
    // A longer body is cut at the limit, not refused: items closed before the cut still count.
    const QByteArray body = reply->read(MaximumFeedSize);
    const auto newest = newestRelease(body);
    if (!newest) {
        Q_EMIT checkFailed(tr("The update feed lists no release."));
        return;
    }
    // Compared number by number, so 1.10 is newer than 1.9.
    if (newest->version > m_currentVersion)
        Q_EMIT updateFound(newest->version.toString(), newest->download, newest->title);
    else
        Q_EMIT noUpdateFound();
}

std::optional<Updater::Release> Updater::newestRelease(const QByteArray& feed)
{
    std::optional<Release> newest;
    QXmlStreamReader xml(feed);
    Release current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("item")) {
            // Starts empty for each item, so neither the channel's title nor a field of the
            // previous item carries over.
            current = {};
        } else if (xml.isStartElement() && xml.name() == QLatin1String("title")) {
            current.title = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (xml.isStartElement() && xml.name() == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            QString version =
                attributes.value(SparkleNamespace, QLatin1String("shortVersionString")).toString();
            if (version.isEmpty())
                version = attributes.value(SparkleNamespace, QLatin1String("version")).toString();
            // Reads the leading numbers and ignores the rest: "2.4 beta" becomes 2.4. Text without
            // a leading number gives a null version, and the item is dropped at its end.
            current.version = QVersionNumber::fromString(version);
            current.download = QUrl(attributes.value(QLatin1String("url")).toString());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item")) {
            // Strictly greater, so of two items with the same version the first one listed stays.
            if (!current.version.isNull() && isWebAddress(current.download) &&
                (!newest || current.version > newest->version))
                newest = current;
        }
    }
    return newest;
}

} // namespace VelLox::Platform
