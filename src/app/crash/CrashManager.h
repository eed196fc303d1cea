#pragma once

#include <functional>

#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

namespace VelLox::Platform {
class CrashReporter;
}

namespace VelLox::App {

class CrashUploader;

// Crash reports of the client: installs the crash reporter at launch, offers a report left by a crashed
// earlier run, and packs what the user agrees to send (the report, the settings, the last log) into an
// archive that goes with every archive still waiting to the crash-report service. Main thread.
class CrashManager : public QObject
{
    Q_OBJECT

public:
    // Settings read by name: the service's address (https, or http to this machine), its key (sent
    // when not empty), and the log of the last run (written at start-up).
    static const QString s_endpointKey;
    static const QString s_apiKeyKey;
    static const QString s_logFilePathKey;

    // $XDG_DATA_HOME/VelLox/CrashReports.
    static QString defaultReportsFolder();
    // https anywhere; http only to this machine (tests).
    static bool isAcceptableEndpoint(const QUrl& url);

    // Needs the main thread, the alerts and the user defaults of the services. `reporterFolder`: where
    // the crash reporter keeps its reports; `reportsFolder`: where archives wait to be sent.
    CrashManager(const Platform::Services& services, const QString& reporterFolder,
                 const QString& reportsFolder = defaultReportsFolder(), QObject* parent = nullptr);
    ~CrashManager() override;

    // Runs the question about a pending report; by default at once. The client asks once its login sheet
    // has closed: asked beside the sheet, the question took the password typed into it.
    using AskWhen = std::function<void(std::function<void()> ask)>;
    void setAskWhen(AskWhen askWhen) { m_askWhen = std::move(askWhen); }

    void startCrashMonitoring();
    // Offers the report to be sent when a crash-report service is set up; otherwise keeps it and says where.
    void handlePendingCrash();
    void uploadCrashReport(const QString& text);
    // Made when missing.
    QString crashReportsDirectoryURL();

    Platform::CrashReporter& reporter() { return *m_reporter; }

Q_SIGNALS:
    // Every post of an upload was answered.
    void uploadFinished(const QStringList& uploaded, const QStringList& failed);

private:
    // Writes report, settings and log into `staging`; false when the report cannot be written.
    bool stage(const QString& staging, const QString& text);
    // The archive of the report in the reports folder; empty when it could not be made.
    QString packReport(const QString& text);
    void tellKept(const QString& title);

    Platform::Services m_services;
    QString m_reportsFolder;
    std::unique_ptr<Platform::CrashReporter> m_reporter;
    std::unique_ptr<CrashUploader> m_uploader;
    AskWhen m_askWhen;
};

} // namespace VelLox::App
