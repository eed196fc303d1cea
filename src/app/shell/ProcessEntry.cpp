/*
 * Prepares the process before the application runs and maps its outcome to an exit status.
 * processMain sets the signal dispositions, then initLogFile archives an old log, records which
 * file holds the previous run's entries and opens the logger, and then the application starts. The
 * rename comes before the logger is given the path, so new entries go to a fresh file.
 */
#include "app/shell/ProcessEntry.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/IniUserDefaults.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <csignal>
#include <exception>

namespace VelLox::App {

const QString CrashManagerLogFilePathKey = QStringLiteral("CrashManagerLogFilePath");

namespace {

constexpr Gui::LogLevel kSystemLogError = 9;

QString stateHome()
{
    // An XDG folder must be absolute; anything else is ignored.
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

void systemLog(const QString& message)
{
    Gui::writeSystemLog(kSystemLogError, message.toStdString());
}

} // namespace

LogFileLocations defaultLogFileLocations()
{
    return {stateHome() + QStringLiteral("/VelLox"), Platform::IniUserDefaults::defaultPath()};
}

void initLogFile(const LogFileLocations& locations)
{
    QDir().mkpath(locations.folder);
    const QString logFile = locations.folder + QStringLiteral("/VelLoxClient.log");
    // Unless the rename below succeeds, the previous run's entries stay in the file this run also
    // uses, so the key names that file.
    QString previousLog = logFile;

    const QFileInfo info(logFile);
    if (info.exists()) {
        const QDateTime modified = info.lastModified();
        if (!modified.isValid()) {
            // Without a valid time there is no day to name an archive after, so the file stays in
            // place.
            systemLog(
                QStringLiteral("Unable to access log file %1 (%2)")
                    .arg(QUrl::fromLocalFile(logFile).toString(), QStringLiteral("no modification date")));
        } else if (modified.date() != QDate::currentDate()) {
            // Any day other than today counts, so a file dated in the future after a clock change
            // is archived too.
            const QString archive =
                locations.folder + QStringLiteral("/VelLoxClient-%1.log")
                                       .arg(modified.date().toString(QStringLiteral("yyyy-MM-dd")));
            QFile file(logFile);
            // QFile::rename does not overwrite: if that day's archive exists, it fails and the log
            // keeps its name.
            if (file.rename(archive)) {
                previousLog = archive;
            } else {
                systemLog(QStringLiteral("Unable to rename old log file %1 to %2 (%3)")
                              .arg(QUrl::fromLocalFile(logFile).toString(),
                                   QUrl::fromLocalFile(archive).toString(), file.errorString()));
            }
        }
    }

    QSettings settings(locations.settingsPath, QSettings::IniFormat);
    settings.setValue(CrashManagerLogFilePathKey, QUrl::fromLocalFile(previousLog).toString());
    // Written out now, so the key is on disk even if this run later crashes.
    settings.sync();

    StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, logFile.toStdString(), false, ILogger::FIELD_ALL,
                          ILogger::DEBUG);
}

int processMain(int argc, char** argv, const ApplicationMain& applicationMain,
                const LogFileLocations& locations)
{
    // initLogFile is inside the try as well, so a standard exception from it also gives status 1.
    try {
        // A peer closing a socket, or asynchronous I/O, must never end the process.
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGIO, SIG_IGN);
        initLogFile(locations);
        return applicationMain(argc, argv);
    } catch (const std::exception& error) {
        systemLog(QStringLiteral("Main Caught Exception: %1").arg(QString::fromUtf8(error.what())));
        return 1;
    }
}

} // namespace VelLox::App
