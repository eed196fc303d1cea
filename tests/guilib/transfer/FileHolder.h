#pragma once

#include "platform/ProcOpenFiles.h"
#include "qtsupport/QtTestHelpers.h"

#include <QProcess>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace VelLox::Test {

// A child process that opens the file with the shell's redirection (">>" for writing, "<" for reading) and
// waits; ended by its pid, so a look on another thread may end it.
class FileHolder
{
public:
    FileHolder(const QString& redirection, const std::filesystem::path& file)
    {
        const QString script = QStringLiteral("exec 3%1\"$1\"; exec sleep 60").arg(redirection);
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("holder"),
                                                    QString::fromStdString(file.string())});
        m_pid = m_process.waitForStarted(10000) ? m_process.processId() : 0;
        // Ready once the shell has opened the file and become "sleep".
        m_started =
            m_pid > 0 && waitUntil([this] {
                return VelLox::Platform::ProcOpenFiles().processName(QString::number(m_pid)) == "sleep";
            });
    }
    ~FileHolder()
    {
        end();
        m_process.waitForFinished(10000);
    }
    bool started() const { return m_started; }
    // Ends the holder and waits until its descriptor is gone.
    void end() const
    {
        if (m_pid <= 0)
            return;
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        const std::filesystem::path descriptor =
            std::filesystem::path("/proc") / std::to_string(m_pid) / "fd" / "3";
        for (int i = 0; i < 2000 && std::filesystem::exists(descriptor); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    QProcess m_process;
    qint64 m_pid = 0;
    bool m_started = false;
};

} // namespace VelLox::Test
