#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace VelLox::Test {

// The desktop's own programs with a mail program and a file opener that write down what they are given,
// installed in the test's home as the defaults for mail links and for the usual document and folder types:
// xdg-email and xdg-open then run for real and hand over to them. Without a display the generic desktop's
// xdg-open asks no handler, so one is named for the lifetime of this object. Undone by the destructor.
class RecordingDesktop
{
public:
    RecordingDesktop()
    {
        m_display = qgetenv("DISPLAY");
        if (m_display.isNull())
            qputenv("DISPLAY", ":99");
        const QString home = QDir::homePath();
        m_log = home + QStringLiteral("/desktop-programs.log");
        QFile::remove(m_log);
        m_recorder = home + QStringLiteral("/record-arguments");
        QFile script(m_recorder);
        if (script.open(QIODevice::WriteOnly))
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(m_log).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString applications = dataHome() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        QDir().mkpath(configHome());
        writeEntry(applications + QStringLiteral("/recording-mail.desktop"), QStringLiteral("x-scheme-handler/mailto;"));
        writeEntry(applications + QStringLiteral("/recording-opener.desktop"),
                   QStringLiteral("text/plain;text/csv;inode/directory;application/octet-stream;"));
        setMailProgram(true);
    }
    ~RecordingDesktop()
    {
        QFile::remove(mimeApps());
        QFile::remove(dataHome() + QStringLiteral("/applications/recording-mail.desktop"));
        QFile::remove(dataHome() + QStringLiteral("/applications/recording-opener.desktop"));
        if (m_display.isNull())
            qunsetenv("DISPLAY");
    }
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    // With no mail program, the opener stays the default of the documents.
    void setMailProgram(bool installed)
    {
        QFile apps(mimeApps());
        if (!apps.open(QIODevice::WriteOnly))
            return;
        apps.write("[Default Applications]\n");
        if (installed)
            apps.write("x-scheme-handler/mailto=recording-mail.desktop\n");
        for (const char* type : {"text/plain", "text/csv", "inode/directory", "application/octet-stream"})
            apps.write(QByteArray(type) + "=recording-opener.desktop\n");
        if (!installed)
            QFile::remove(dataHome() + QStringLiteral("/applications/recording-mail.desktop"));
    }

    // What the programs were given, one argument a line, in the order they ran.
    QStringList received() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    qint64 receivedSize() const { return QFileInfo(m_log).size(); }

private:
    static QString dataHome() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")); }
    static QString configHome() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }
    static QString mimeApps() { return configHome() + QStringLiteral("/mimeapps.list"); }
    void writeEntry(const QString& path, const QString& types) const
    {
        QFile entry(path);
        if (entry.open(QIODevice::WriteOnly))
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Recording\nExec=%1 %u\nMimeType=%2\n")
                            .arg(m_recorder, types)
                            .toUtf8());
    }

    QByteArray m_display;
    QString m_log;
    QString m_recorder;
};

} // namespace VelLox::Test
