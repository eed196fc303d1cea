#include "guilib/quicklook/DavObjectQuickViewItem.h"

#include "common/FileName.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace VelLox::Gui {

namespace {

constexpr qint64 s_copyBlock = 8192;

bool exists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The message without carriage returns: the panel shows it as text.
bool copyWithoutCarriageReturns(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        QByteArray block = in.read(s_copyBlock);
        block.removeIf([](char c) { return c == '\r'; });
        if (out.write(block) != block.size())
            return false;
    }
    return true;
}

// Whether the local file differs from the server's document; a file that cannot be compared counts as the
// same.
bool differsFromServer(const GuiDavObjectPtr& object, const QString& path)
{
    try {
        return DavClient::FileUtils::isModified(object->davObject(), FileName(path.toStdString()));
    } catch (const std::exception& e) {
        NorvikLog(7, "Could not compare {}: {}", path, e.what());
        return false;
    }
}

} // namespace

DavObjectQuickViewItem::DavObjectQuickViewItem(GuiDavObjectPtr object, GuiDavClient* client)
    : m_davObject(std::move(object)), m_davClient(client)
{
}

QUrl DavObjectQuickViewItem::fileTooBigUrl()
{
    return QUrl(QStringLiteral("qrc:/quicklook/fileTooBig.svg"));
}

QUrl DavObjectQuickViewItem::downloadFailedUrl()
{
    return QUrl(QStringLiteral("qrc:/quicklook/downloadFailed.svg"));
}

QUrl DavObjectQuickViewItem::emptyDocumentUrl()
{
    return QUrl(QStringLiteral("qrc:/quicklook/emptyDocument.svg"));
}

QUrl DavObjectQuickViewItem::quotaExceededUrl()
{
    return QUrl(QStringLiteral("qrc:/quicklook/quotaExceeded.svg"));
}

QString DavObjectQuickViewItem::downloadPath()
{
    const std::string version =
        m_davObject && m_davObject->davObject()
            ? m_davObject->davObject()->getPropertyString(WebDAV::PropertyNames::VersionName)
            : std::string();
    if (m_downloadPath && version == m_downloadPathVersion)
        return *m_downloadPath;
    if (m_downloadPath) {
        // The document has moved on since: the file of the version it was is not what is selected now.
        m_hadError = false;
        m_inCache = false;
    }
    m_downloadPathVersion = version;
    QString path;
    if (m_davClient && m_davObject) {
        const QString working = m_davClient->localPathOfDavObject(m_davObject);
        const QFileInfo file(working);
        // A document downloaded to its own path is left read-only: that copy is current enough to show. Its
        // mode tells, not whether this process could write it (a privileged process can write anything).
        if (!m_davObject->isDocumentVersion() && !m_davObject->isCheckedOut() && file.exists() &&
            !file.permission(QFile::WriteOwner)) {
            path = working;
        } else {
            path = m_davClient->cachePathOfDavObject(m_davObject);
            m_inCache = !path.isEmpty();
            if (path.isEmpty())
                path = working;
        }
    }
    m_downloadPath = path;
    return path;
}

QString DavObjectQuickViewItem::renderPath()
{
    const QString downloaded = downloadPath();
    const QString extension = QFileInfo(m_davObject->baseName()).suffix().toLower();
    if ((extension != QLatin1String("eml") && extension != QLatin1String("emlx")) ||
        !QuickLookController::hasEmailCRLFBug())
        return downloaded;
    // The cleaned copy goes beside the preview-cache file, also when the preview is the read-only working
    // copy: next to that it would show up as a new local file in the user's own folder.
    const QString cache = m_davClient ? m_davClient->cachePathOfDavObject(m_davObject) : QString();
    if (cache.isEmpty())
        return downloaded;
    const QFileInfo cacheFile(cache);
    const QString rendered = cacheFile.path() + QStringLiteral("/rendered-") + cacheFile.fileName();
    if (exists(downloaded) && !exists(rendered)) {
        if (!QDir().mkpath(cacheFile.path())) {
            NorvikLog(3, "Error createing folder {}: {}", cacheFile.path(),
                      QStringLiteral("cannot make the folder"));
            return downloaded;
        }
        if (!copyWithoutCarriageReturns(downloaded, rendered)) {
            QFile::remove(rendered);
            return downloaded;
        }
    }
    return rendered;
}

bool DavObjectQuickViewItem::needsDownload()
{
    if (m_isDownloading || m_hadError || !m_davObject || m_davObject->isCollection() ||
        PreferenceController::showQuotaExceeded())
        return false;
    if (fileSizeOnServer() > PreferenceController::qlMaxFileSize())
        return false;
    const QString path = downloadPath();
    if (!exists(path))
        return true;
    if (m_inCache || isPackage())
        return false;
    return differsFromServer(m_davObject, path);
}

std::int64_t DavObjectQuickViewItem::fileSizeOnServer() const
{
    return DavClient::FileUtils::fileSizeOnServer(m_davObject->davObject());
}

bool DavObjectQuickViewItem::isPackage() const
{
    return m_davObject->hasProperty(QString::fromStdString(WebDAV::PropertyNames::CompositeFileType));
}

QUrl DavObjectQuickViewItem::previewItemURL()
{
    if (!m_davClient || !m_davClient->isValidDavObject(m_davObject))
        return {};
    const QString rendered = renderPath();
    if (m_davObject->isCollection())
        return QUrl::fromLocalFile(rendered);
    if (exists(rendered))
        return QFileInfo(rendered).size() == 0 ? emptyDocumentUrl() : QUrl::fromLocalFile(rendered);
    if (PreferenceController::showQuotaExceeded())
        return quotaExceededUrl();
    if (m_isDownloading || needsDownload())
        return {};
    // "Too large" only for what is too large; an empty document downloaded shows its picture above.
    if (fileSizeOnServer() > PreferenceController::qlMaxFileSize())
        return fileTooBigUrl();
    return downloadFailedUrl();
}

QString DavObjectQuickViewItem::previewItemTitle() const
{
    if (const auto version = m_davObject->asVersion())
        return QStringLiteral("%1 - Version %2").arg(m_davObject->baseName(), version->versionID());
    // A checked-out document is previewed as the server keeps it: with the working copy edited, the title
    // says that the edits are not what shows.
    if (m_davClient && m_davClient->isObjectCheckedOutToUs(m_davObject)) {
        const QString working = m_davClient->localPathOfDavObject(m_davObject);
        if (exists(working) && differsFromServer(m_davObject, working))
            return QStringLiteral("%1 - Server Version (local changes not shown)").arg(m_davObject->baseName());
    }
    return m_davObject->baseName();
}

} // namespace VelLox::Gui
