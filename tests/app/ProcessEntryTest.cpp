/*
 * Tests how the process starts: the choice of log folder, the moving aside of an old log, the form
 * of a log line, and how the result or exception of the application's main function becomes the
 * exit status. The fixture gives each test a temporary home folder, log and settings locations
 * inside it, and a recorder in place of the system log. A test runs initLogFile or processMain on
 * those locations and then reads back the files, the settings and the recorded lines.
 */
#include "app/shell/ProcessEntry.h"

#include "common/Logger.h"
#include "guilib/bridge/NorvikLog.h"
#include "support/TempDir.h"
#include "support/Midnight.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace VelLox::App {
namespace {

// Takes the system log's place while it lives.
class SystemLogRecorder : public Gui::LogEcho
{
public:
    void standardError(const std::string&) override {}
    void systemLog(Gui::LogLevel, const std::string& message) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(message);
    }
    std::vector<std::string> lines() const
    {
        // A copy made under the lock lets the caller look through the lines while another thread
        // may still be logging.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class ProcessEntryTest : public ::testing::Test
{
protected:
    // The recorder's member initializer has run by the time this body does, so a live object is
    // installed. The destructor takes it out again, so that no later test logs into it.
    ProcessEntryTest() { Gui::setLogEcho(recorder); }
    ~ProcessEntryTest() override { Gui::setLogEcho(nullptr); }

    // The folder is read at each call, so the path follows a test that changes locations.folder.
    QString logPath(const QString& name = QStringLiteral("VelLoxClient.log")) const
    {
        return locations.folder + QLatin1Char('/') + name;
    }
    // A log last written at `modified`.
    void writeLog(const QString& name, const QDateTime& modified, const QByteArray& text = "old line\n") const
    {
        QFile file(logPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The text is closed, and so flushed, before the time is set; a later flush would move the
        // modification time to now. The file is reopened with ReadWrite because WriteOnly alone
        // would empty it.
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QByteArray contents(const QString& name = QStringLiteral("VelLoxClient.log")) const
    {
        QFile file(logPath(name));
        // A file that can't be opened reads as empty, so a missing log shows up as a failed
        // comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString previousLog() const
    {
        // The setting holds a URL, which is turned back into a local path to compare with
        // logPath().
        const QSettings settings(locations.settingsPath, QSettings::IniFormat);
        return QUrl(settings.value(CrashManagerLogFilePathKey).toString()).toLocalFile();
    }

    // Must stay ahead of `locations`, whose initializer reads home.path().
    VelLox::Test::TempDir home{"vellox-app"};
    LogFileLocations locations{QString::fromStdString((home.path() / "state/VelLox").string()),
                               QString::fromStdString((home.path() / "VelLoxClient.conf").string())};
    std::shared_ptr<SystemLogRecorder> recorder = std::make_shared<SystemLogRecorder>();
};

TEST_F(ProcessEntryTest, RotationByTheLocalDayOfTheLastChange)
{
    ::VelLox::Test::startAwayFromMidnight();
    // Noon lies well inside the day before, so the local date of the old log is beyond doubt.
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(12, 0));
    const QString archiveName =
        QStringLiteral("VelLoxClient-%1.log").arg(yesterday.date().toString("yyyy-MM-dd"));
    enum class Old { None, Yesterday, Today, YesterdayWithArchive };
    struct Case
    {
        const char* name;
        Old old;
        bool archived;         // the old log moved aside
        QString previous;      // file name noted for the crash reports
        bool appends;          // the new run's lines follow the old log's
        const char* systemLog; // start of a system-log line, or nullptr for none
    };
    const std::vector<Case> cases = {
        {"no log yet", Old::None, false, "VelLoxClient.log", false, nullptr},
        {"written yesterday", Old::Yesterday, true, archiveName, false, nullptr},
        {"written today", Old::Today, false, "VelLoxClient.log", true, nullptr},
        {"archive exists", Old::YesterdayWithArchive, false, "VelLoxClient.log", true,
         "Unable to rename old log file file://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own: the core logger keeps one stream per file name for the whole process.
        locations.folder = QString::fromStdString((home.path() / c.name / "VelLox").string());
        // The cases share one settings file; without the removal, a path noted by the case before
        // could be taken for this one's.
        QFile::remove(locations.settingsPath);
        // A fresh recorder per case keeps the count of system-log lines to this case.
        recorder = std::make_shared<SystemLogRecorder>();
        Gui::setLogEcho(recorder);
        if (c.old != Old::None) {
            std::filesystem::create_directories(locations.folder.toStdString());
            writeLog("VelLoxClient.log", c.old == Old::Today ? QDateTime::currentDateTime() : yesterday);
        }
        // With the archive's name already taken, the old log can't be moved: it stays, the new
        // line is appended, and the failure goes to the system log.
        if (c.old == Old::YesterdayWithArchive)
            writeLog(archiveName, yesterday, "older run\n");

        initLogFile(locations);
        StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, "new line", ILogger::INFO);

        EXPECT_EQ(previousLog(), logPath(c.previous));
        // Each line ends in a newline, so the split leaves an empty last part: "old line" and the
        // new line give 3 parts, the new line alone gives 2. The newest line is therefore the last
        // but one.
        const QList<QByteArray> lines = contents().split('\n');
        ASSERT_EQ(lines.size(), c.appends ? 3 : 2);
        EXPECT_EQ(lines.front() == "old line", c.appends);
        EXPECT_TRUE(lines[lines.size() - 2].endsWith("INFO: new line"));
        if (c.archived) {
            EXPECT_EQ(contents(archiveName), "old line\n");
        }
        if (c.old == Old::YesterdayWithArchive) {
            // The older archive must come through unchanged, not be overwritten or added to.
            EXPECT_EQ(contents(archiveName), "older run\n");
        }
        const auto systemLines = recorder->lines();
        if (c.systemLog) {
            ASSERT_EQ(systemLines.size(), 1u);
            // rfind with position 0 matches only at the start of the line; the rest holds a path
            // that differs from run to run.
            EXPECT_EQ(systemLines[0].rfind(c.systemLog, 0), 0u) << systemLines[0];
        } else {
            EXPECT_TRUE(systemLines.empty());
        }
    }
}

TEST_F(ProcessEntryTest, LogLinesCarryTimeKeyAndLevel)
{
    initLogFile(locations);
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, "first", ILogger::DEBUG);
    const QByteArray log = contents();
    EXPECT_TRUE(log.contains("default: DEBUG: first")) << log.toStdString();
}

TEST_F(ProcessEntryTest, DefaultFolderFollowsTheStateHome)
{
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString((home.path() / "xdg").string()));
    EXPECT_EQ(defaultLogFileLocations().folder,
              QString::fromStdString((home.path() / "xdg/VelLox").string()));
    // The XDG base directory rules have relative paths ignored, so the default below the home
    // folder applies.
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_TRUE(defaultLogFileLocations().folder.endsWith("/.local/state/VelLox"));
    qputenv("XDG_STATE_HOME", previous);
}

TEST_F(ProcessEntryTest, ApplicationMainRunsAfterTheLogIsOpenAndGivesTheStatus)
{
    // Writable arrays and a closing null pointer give argv the shape that main() receives; argc
    // doesn't count the null.
    char name[] = "vellox";
    char noauto[] = "noauto";
    char* argv[] = {name, noauto, nullptr};
    // The checks inside the callback show what is ready before the application's main function
    // runs: the log file is named, and SIGPIPE is ignored, since std::signal returns the handler
    // that was set before. The 7 is an arbitrary status that must come back unchanged.
    const int status = processMain(
        2, argv,
        [this](int argc, char** args) {
            EXPECT_EQ(argc, 2);
            EXPECT_STREQ(args[1], "noauto");
            EXPECT_EQ(StaticLog::getLogFileName(StaticLog::LOGKEY_DEFAULT), logPath().toStdString());
            // A write to a closed socket would otherwise end the process.
            EXPECT_EQ(std::signal(SIGPIPE, SIG_IGN), SIG_IGN);
            return 7;
        },
        locations);
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(recorder->lines().empty());
}

TEST_F(ProcessEntryTest, StandardExceptionIsLoggedAndEndsWithStatusOne)
{
    char name[] = "vellox";
    char* argv[] = {name, nullptr};
    // The exception must not leave processMain: it becomes status 1 and exactly one line in the
    // system log.
    const int status = processMain(
        1, argv, [](int, char**) -> int { throw std::runtime_error("event loop broke"); }, locations);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(recorder->lines(), std::vector<std::string>{"Main Caught Exception: event loop broke"});
}

} // namespace
} // namespace VelLox::App
