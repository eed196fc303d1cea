/*
 * Turns a report left by a crashed run into a zip archive and, with consent and a usable address,
 * sends it. startCrashMonitoring arms the reporter and passes a pending report to
 * handlePendingCrash, which checks it and arranges the question. Both outcomes that keep the
 * report go through packReport: directly when no service is set up, and through uploadCrashReport
 * after a yes. Archives gather in the reports folder, which is uploaded as a whole. Functions that
 * run later hold a QPointer, since the manager may be gone by then.
 */
#include "app/crash/CrashManager.h"

#include "app/crash/CrashAlertPresenter.h"
#include "app/crash/CrashUploader.h"
#include "app/crash/JSONHelper.h"

#include "common/FileName.h"
#include "common/Logger.h"
#include "common/PackageFiles.h"
#include "common/System.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"
#include "platform/CrashReporter.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

namespace VelLox::App {

const QString CrashManager::s_endpointKey = QStringLiteral("CrashReportEndpoint");
const QString CrashManager::s_apiKeyKey = QStringLiteral("CrashReportAPIKey");
const QString CrashManager::s_logFilePathKey = QStringLiteral("CrashManagerLogFilePath");

namespace {

// A pending report must begin with this line to be accepted by handlePendingCrash.
const QString s_reportHeading = QStringLiteral("VelLox crash report\n");

bool writeFile(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves no half-written file under the final name.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// A folder only this user can enter, never a predictable name in the shared /tmp.
QString privateTemporaryBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/VelLox/tmp");
    QDir().mkpath(cache);
    // The permissions are set on each call, so a folder that already existed is narrowed to its
    // owner as well.
    QFile::setPermissions(cache, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return cache;
}

// The setting holds the log's address or its path; without it the core logger's file.
QString previousLogFile(const Platform::UserDefaults& defaults)
{
    const QString stored = defaults.stringValue(CrashManager::s_logFilePathKey);
    if (stored.isEmpty())
        return QString::fromStdString(StaticLog::getLogFileName(StaticLog::LOGKEY_DEFAULT));
    const QUrl url(stored);
    return url.isLocalFile() ? url.toLocalFile() : stored;
}

} // namespace

QString CrashManager::defaultReportsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/VelLox/CrashReports");
}

bool CrashManager::isAcceptableEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // QUrl stores scheme and host in lower case, so exact comparison is enough; it also gives an
    // IPv6 host without its brackets, hence "::1".
    if (url.scheme() == QStringLiteral("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QStringLiteral("http") &&
           (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
            host == QStringLiteral("localhost"));
}

CrashManager::CrashManager(const Platform::Services& services, const QString& reporterFolder,
                           const QString& reportsFolder, QObject* parent)
    : QObject(parent), m_services(services), m_reportsFolder(reportsFolder),
      m_reporter(std::make_unique<Platform::CrashReporter>(reporterFolder.toStdString(), VELLOX_VERSION)),
      m_uploader(std::make_unique<CrashUploader>())
{
}

// Defined here, where the reporter and uploader types are complete; the header only declares them,
// and unique_ptr needs the full type to delete its object.
CrashManager::~CrashManager() = default;

// Looks for a pending report even when the reporter was not enabled, since that report comes from
// an earlier run. A function for setAskWhen has to be set before this call, because the question
// is arranged within it.
void CrashManager::startCrashMonitoring()
{
    NorvikLog(5, "[CrashManager] Creating Crash Reporter");
    if (System::isDebuggerAttached()) {
        NorvikLog(5, "[CrashManager] Debugger detected: the crash reporter is not enabled");
    } else {
        std::string error;
        if (!m_reporter->enable(error))
            NorvikLog(9, "[CrashManager] Failed to enable crash reporter: {}", error);
    }
    if (m_reporter->hasPendingReport())
        handlePendingCrash();
    else
        NorvikLog(5, "[CrashManager] There are no pending crash reports");
}

void CrashManager::handlePendingCrash()
{
    std::string error;
    const auto data = m_reporter->loadPendingReport(error);
    if (!data) {
        NorvikLog(9, "[CrashManager] Failed to load crash report: {}", error);
        return;
    }
    const QString text = QString::fromUtf8(data->data(), static_cast<qsizetype>(data->size()));
    // Data without the heading is only logged: no question is asked and nothing is packed.
    if (!text.startsWith(s_reportHeading)) {
        NorvikLog(9, "[CrashManager] Failed to parse crash report: {}", "not a crash report");
        return;
    }
    // The question may wait a long time, for instance until another dialog has closed, and the
    // manager can be destroyed meanwhile; the pointer is then null and the question is dropped.
    QPointer<CrashManager> self(this);
    const auto ask = [self, text] {
        if (!self)
            return;
        // Without a service to send to, "Send" would do nothing: the report is kept and its place named.
        if (!isAcceptableEndpoint(QUrl(self->m_services.userDefaults->stringValue(s_endpointKey)))) {
            // A report that could not be packed stays pending for the next start.
            if (self->packReport(text).isEmpty())
                return;
            self->m_reporter->purgePendingReport();
            self->tellKept(
                QCoreApplication::translate("CrashManager", "VelLox detected a crash last time it ran."));
            return;
        }
        CrashAlertPresenter::presentSendPrompt(self->m_services, [self, text](bool send) {
            if (!self)
                return;
            // The answer arrives after another trip through the main thread's queue, which is why
            // the pointer was tested again. The upload packs the text into an archive before the
            // pending report is purged; a no purges it without packing.
            if (send)
                self->uploadCrashReport(text);
            self->m_reporter->purgePendingReport();
        });
    };
    if (m_askWhen)
        m_askWhen(ask);
    else
        m_services.mainThread->post(ask);
}

QString CrashManager::packReport(const QString& text)
{
    const QString folder = crashReportsDirectoryURL();
    // The random identifier keeps two archives made within the same second apart; the leading time
    // makes the names sort by age.
    const QString archive = QDir(folder).filePath(
        QStringLiteral("crash_%1_%2.zip")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")),
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    // The folder and its contents are deleted when this object goes out of scope, so packing has
    // to finish within this function.
    QTemporaryDir staging(privateTemporaryBase() + QStringLiteral("/crash-XXXXXX"));
    if (!staging.isValid() || !stage(staging.path(), text)) {
        NorvikLog(9, "[CrashManager] Could not stage the crash report in {}", staging.path());
        return {};
    }
    try {
        PackageFiles::packZipFile(FileName(archive.toStdString()), FileName(staging.path().toStdString()));
    } catch (const std::exception& e) {
        // A packing error becomes an empty result, which is what both callers test for.
        NorvikLog(9, "[CrashManager] Could not pack {}: {}", archive, e.what());
        return {};
    }
    return archive;
}

void CrashManager::tellKept(const QString& title)
{
    // The folder is named rather than the archive, as earlier archives may lie there too.
    const QString folder = crashReportsDirectoryURL();
    NorvikLog(7, "[CrashManager] No usable crash-report address: the report stays in {}", folder);
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Informational;
    request.title = title;
    request.message = QCoreApplication::translate(
                          "CrashManager", "No crash-report service is set up. The report was kept in %1.")
                          .arg(QDir::toNativeSeparators(folder));
    request.objectName = QStringLiteral("crashReportKept");
    m_services.alerts->run(request);
}

void CrashManager::uploadCrashReport(const QString& text)
{
    const QString folder = crashReportsDirectoryURL();
    // Packing comes before the address check, so with an unusable address the archive already
    // exists when tellKept says the report was kept.
    if (packReport(text).isEmpty())
        return;
    const QUrl endpoint(m_services.userDefaults->stringValue(s_endpointKey));
    // Checked here as well, because this method can be called without going through
    // handlePendingCrash.
    if (!isAcceptableEndpoint(endpoint)) {
        tellKept(QCoreApplication::translate("CrashManager", "The crash report was not sent"));
        return;
    }
    m_uploader->setServerURL(endpoint);
    m_uploader->setApiKey(m_services.userDefaults->stringValue(s_apiKeyKey));
    QPointer<CrashManager> self(this);
    // The whole folder is handed over, not just the new archive, so archives left from earlier
    // runs go along.
    m_uploader->uploadPendingReportsInDirectory(
        folder, [self](const QStringList& uploaded, const QStringList& failed) {
            NorvikLog(5, "[CrashManager] Upload complete. success: {} failed: {}", uploaded.size(),
                      failed.size());
            // The result is logged in either case, but the signal needs a living manager.
            if (self)
                Q_EMIT self->uploadFinished(uploaded, failed);
        });
}

// The report and the settings are required, and failing to write either one gives false. The log
// is optional: a missing or unreadable one is noted, and the archive is made without it.
bool CrashManager::stage(const QString& staging, const QString& text)
{
    const QDir folder(staging);
    if (!writeFile(folder.filePath(QStringLiteral("report.txt")), text.toUtf8()))
        return false;
    const QJsonDocument settings(
        JSONHelper::filteredDictionaryFromPersistentDomain(*m_services.userDefaults));
    if (!writeFile(folder.filePath(QStringLiteral("user_prefs.txt")),
                   settings.toJson(QJsonDocument::Indented)))
        return false;
    const QString log = previousLogFile(*m_services.userDefaults);
    const QString target = folder.filePath(QStringLiteral("vellox.log"));
    QFile source(log);
    if (log.isEmpty() || !source.copy(target))
        NorvikLog(9, "[CrashManager] Error copying log file {} to {}: {}", log, target,
                  log.isEmpty() ? QStringLiteral("no log file") : source.errorString());
    return true;
}

QString CrashManager::crashReportsDirectoryURL()
{
    // A failure to make the folder is only logged and the path is returned all the same; callers
    // notice it when writing the archive fails.
    if (!QDir().mkpath(m_reportsFolder))
        NorvikLog(9, "[CrashManager] Failed to create crash reports dir: {}: {}", m_reportsFolder,
                  "cannot make the folder");
    NorvikLog(5, "pCrashManager] reports are stored in: {}", m_reportsFolder);
    return m_reportsFolder;
}

} // namespace VelLox::App
