#include "guilib/transfer/OpenFileMonitor.h"

#include "platform/OpenFiles.h"
#include "platform/QtMainThread.h"
#include "platform/Services.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VelLox::Gui {
namespace {

// Open files whose look lasts until the main thread has served an event (or a generous limit passes), and
// that says whether it was served meanwhile.
class SlowOpenFiles : public Platform::OpenFiles
{
public:
    QMap<QString, QString> snapshot() const override
    {
        std::unique_lock lock(m_mutex);
        servedDuringLook = m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_served; });
        return {{QStringLiteral("/work/report.txt"), QStringLiteral("gedit")}};
    }
    QString lockHolder(const QString&) const override { return {}; }
    void serve()
    {
        std::lock_guard lock(m_mutex);
        m_served = true;
        m_changed.notify_all();
    }

    mutable bool servedDuringLook = false;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_served = false;
};

// The look at every process's descriptors takes long on a busy machine: the main thread serves its events
// while it runs, and the answers are those of the look.
TEST(OpenFileMonitorTest, MainThreadServesEventsWhileTheOpenFilesAreLookedAt)
{
    SlowOpenFiles openFiles;
    Platform::QtMainThread mainThread;
    Platform::Services services;
    services.mainThread = &mainThread;
    services.openFiles = &openFiles;

    QTimer::singleShot(0, [&] { openFiles.serve(); });
    EXPECT_TRUE(OpenFileMonitor::isOpen(services, QStringLiteral("/work/report.txt")));
    EXPECT_TRUE(openFiles.servedDuringLook);

    const QMap<QString, QString> open = OpenFileMonitor::areOpen(
        services, {QStringLiteral("/work/report.txt"), QStringLiteral("/work/other.txt")});
    EXPECT_EQ(open, (QMap<QString, QString>{{QStringLiteral("/work/report.txt"), QStringLiteral("gedit")}}));
}

} // namespace
} // namespace VelLox::Gui
