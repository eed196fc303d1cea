/*
 * Checks what happens to a crash report at the start of the next run: it is found, the user is
 * asked, an archive is packed and posted, and files are kept or deleted by the answer. A child
 * process really crashes to leave the report, scripted alerts play the user, and the emulator
 * records what is uploaded. Most steps depend on order: the crash, the endpoint and the queued
 * answer come before startCrashMonitoring(). Two further groups of checks need no crash: which
 * endpoint addresses are accepted, and which stored settings go into the JSON.
 */
#include "app/crash/CrashManager.h"
#include "app/crash/JSONHelper.h"

#include "guilib/bridge/LogCapture.h"
#include "platform/CrashReporter.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/CrashingChild.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace VelLox::App {
namespace {

namespace fs = std::filesystem;
using VelLox::Test::TempDir;

// The number is an index into the buttons of the request: with "Send" and "Don't Send", 0 sends
// and 1 declines.
Platform::AlertAnswer pressed(int button)
{
    Platform::AlertAnswer answer;
    answer.button = button;
    return answer;
}

// A crashed earlier run (the crashing child), the emulator's recording upload endpoint as the crash-report
// service, and the folders of the manager in a temporary folder.
class CrashReportsTest : public VelLox::Test::EmulatorSuite
{
protected:
    CrashReportsTest()
    {
        m_test.userDefaults().setValue(CrashManager::s_apiKeyKey, QStringLiteral("k3y"));
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the manager exists. Its 12 characters are what the archive test later expects as
        // the size of vellox.log.
        std::ofstream(m_folder.path() / "last.log") << "previous run";
        m_test.userDefaults().setValue(
            CrashManager::s_logFilePathKey,
            QUrl::fromLocalFile(QString::fromStdString((m_folder.path() / "last.log").string())).toString());
        // Built last, once the key and the log path are stored. No endpoint is set here: a test
        // without setEndpoint() runs as a client that has nowhere to send to.
        m_manager = std::make_unique<CrashManager>(m_test.services(), reporterFolder(), reportsFolder());
    }
    // The emulator outlives the single test, so its record is emptied here and the next test
    // counts from zero.
    ~CrashReportsTest() override { s_emulator->clearCrashUploads(); }

    QString reporterFolder() const { return QString::fromStdString((m_folder.path() / "state").string()); }
    QString reportsFolder() const
    {
        return QString::fromStdString((m_folder.path() / "CrashReports").string());
    }
    // The crash happens in a child process, since an abort here would end the test program. The
    // child writes to the same state folder the manager reads, which makes it look like an earlier
    // run of this client.
    void crashEarlierRun()
    {
        const auto ended = VelLox::Test::runCrashingChild("abort", reporterFolder().toStdString());
        ASSERT_TRUE(ended.signalled);
        ASSERT_EQ(ended.signal, SIGABRT);
    }
    // The wanted answer travels in the address: setEndpoint(500) stores a URL ending in
    // "crash-upload?status=500", and the emulator answers the post with that status.
    void setEndpoint(int status)
    {
        m_test.userDefaults().setValue(
            CrashManager::s_endpointKey,
            QString::fromStdString(s_emulator->controlUrl() +
                                   "crash-upload?status=" + std::to_string(status)));
    }
    QJsonArray uploads()
    {
        // Text that is not a JSON array comes out as an empty array, the same as no uploads.
        return QJsonDocument::fromJson(QByteArray::fromStdString(s_emulator->crashUploads())).array();
    }
    // Sorted by name, so that whole lists can be compared. A folder that was never created gives
    // an empty list too.
    QStringList reportsLeft() const { return QDir(reportsFolder()).entryList(QDir::Files, QDir::Name); }
    // Starts as the next run does, answers the prompt and waits for the upload to end.
    void startAndSend()
    {
        // The spy is connected before monitoring starts, so a signal sent early is not missed.
        QSignalSpy finished(m_manager.get(), &CrashManager::uploadFinished);
        m_test.alerts().answer(pressed(0));
        m_manager->startCrashMonitoring();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished.count() == 1; }));
    }

    TempDir m_folder;
    VelLox::Test::TestServices m_test;
    // Declared after the folder and the services, so it is destroyed before them and never
    // outlives what it was built with.
    std::unique_ptr<CrashManager> m_manager;
};

TEST_F(CrashReportsTest, NoPendingReportOnlySaysSo)
{
    VelLox::Test::LogCapture log;
    m_manager->startCrashMonitoring();
    EXPECT_TRUE(m_manager->reporter().isEnabled());
    // Lets a question that was only posted to the event loop appear, so that the empty list below
    // means none was asked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_test.alerts().requests().empty());
    EXPECT_TRUE(log.coreContains("[CrashManager] There are no pending crash reports"));
}

TEST_F(CrashReportsTest, DontSendPacksNothingAndPurgesTheReport)
{
    crashEarlierRun();
    // With a working endpoint set, the absence of uploads below can only come from the user's
    // refusal.
    setEndpoint(200);
    m_test.alerts().answer(pressed(1));
    m_manager->startCrashMonitoring();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !m_test.alerts().requests().empty(); }));
    const auto& asked = m_test.alerts().requests().front();
    EXPECT_EQ(asked.title, "VelLox detected a crash last time it ran.");
    EXPECT_EQ(asked.message,
              "Would you like to send the crash report to Norvik Software to help improve stability?");
    EXPECT_EQ(asked.buttons, (QStringList{"Send", "Don't Send"}));
    EXPECT_FALSE(m_manager->reporter().hasPendingReport());
    EXPECT_TRUE(reportsLeft().empty());
    EXPECT_TRUE(uploads().empty());
}

TEST_F(CrashReportsTest, ReportThatCannotBeParsedStaysPendingUnoffered)
{
    // No child has run here to create the folder, and opening a file stream does not create one.
    fs::create_directories(reporterFolder().toStdString());
    std::ofstream(fs::path(reporterFolder().toStdString()) / "crash-20260101T000000Z-1.report") << "garbage";
    VelLox::Test::LogCapture log;
    m_manager->startCrashMonitoring();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_test.alerts().requests().empty());
    EXPECT_TRUE(log.coreContains("[CrashManager] Failed to parse crash report: "));
    EXPECT_TRUE(m_manager->reporter().hasPendingReport());
}

// One answer of the service and its outcome. The name becomes part of the test's name, so gtest
// allows only letters, digits and underscores in it.
struct SendCase
{
    const char* name;
    int status;
    const char* apiKey;
    // Files already waiting in the crash-report folder.
    std::vector<std::string> waiting;
    // Counts this run's archive as well as the waiting ones, so it is at least 1.
    int posts;
    // What stays in the folder: "archive" for this run's archive.
    QStringList left;
};

class CrashSend : public CrashReportsTest, public testing::WithParamInterface<SendCase>
{
};

// "Send" posts this run's archive and every archive still waiting; only a 2xx answer deletes one.
TEST_P(CrashSend, ArchivesArePostedAndKeptByTheAnswer)
{
    const SendCase& c = GetParam();
    crashEarlierRun();
    fs::create_directories(reportsFolder().toStdString());
    for (const auto& name : c.waiting)
        std::ofstream(fs::path(reportsFolder().toStdString()) / name) << "earlier";
    setEndpoint(c.status);
    // Replaces the key stored by the constructor. The manager already exists by now, so the case
    // holds only if the key is read at upload time.
    m_test.userDefaults().setValue(CrashManager::s_apiKeyKey, QString::fromUtf8(c.apiKey));
    startAndSend();

    const QJsonArray posted = uploads();
    ASSERT_EQ(posted.size(), c.posts);
    for (const auto& upload : posted) {
        EXPECT_EQ(upload.toObject()["contentType"].toString(), "application/zip");
        // The first character of an empty key is the terminator, which selects the branch where
        // the emulator must have recorded no key at all.
        if (*c.apiKey)
            EXPECT_EQ(upload.toObject()["apiKey"].toString(), c.apiKey);
        else
            EXPECT_TRUE(upload.toObject()["apiKey"].isNull());
    }
    QStringList left;
    for (const QString& name : reportsLeft())
        left << (name.startsWith(QStringLiteral("crash_")) ? QStringLiteral("archive") : name);
    EXPECT_EQ(left, c.left);
    // Holds for the 500 case too: once packed, the report lives on in the archive and is no longer
    // pending.
    EXPECT_FALSE(m_manager->reporter().hasPendingReport());
}

// In the leftover case the waiting zip and the new archive make 2 posts, and 201 deletes both. In
// the RTF case only the new archive is posted, 1 in all, and notes.rtf is left where it was.
INSTANTIATE_TEST_SUITE_P(
    Answers, CrashSend,
    testing::Values(SendCase{"Accepted", 200, "k3y", {}, 1, {}},
                    SendCase{"ServerErrorKeepsTheArchive", 500, "k3y", {}, 1, {"archive"}},
                    SendCase{"LeftoverArchiveGoesToo", 201, "k3y", {"crash_earlier.zip"}, 2, {}},
                    SendCase{"RtfFileStays", 200, "k3y", {"notes.rtf"}, 1, {"notes.rtf"}},
                    SendCase{"EmptyKeySendsNoHeader", 200, "", {}, 1, {}}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST_F(CrashReportsTest, ArchiveHoldsReportSettingsAndLastLog)
{
    crashEarlierRun();
    setEndpoint(200);
    VelLox::Test::LogCapture log;
    startAndSend();
    const QJsonObject entries = uploads().at(0).toObject()["entries"].toObject();
    // QJsonObject returns its keys sorted, so this checks which entries there are and not their
    // order in the archive.
    EXPECT_EQ(entries.keys(), (QStringList{"report.txt", "user_prefs.txt", "vellox.log"}));
    EXPECT_GT(entries["report.txt"].toInt(), 100);
    EXPECT_EQ(entries["vellox.log"].toInt(), 12);
    EXPECT_TRUE(log.coreContains("[CrashUploader] Upload success: 200"));
    EXPECT_TRUE(log.coreContains("[CrashManager] Upload complete. success: 1 failed: 0"));
    // The staging folder was private and is gone.
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    EXPECT_TRUE(runtime.entryList({QStringLiteral("crash-*")}, QDir::Dirs).isEmpty());
}

TEST_F(CrashReportsTest, FailedUploadIsLoggedAsAnError)
{
    crashEarlierRun();
    setEndpoint(500);
    VelLox::Test::LogCapture log;
    startAndSend();
    bool logged = false;
    // Text and level must match in the same line; a failure message logged at another level does
    // not count.
    for (const auto& line : log.core())
        logged = logged || (line.text.find("[CrashUploader] Upload failed: 500") != std::string::npos &&
                            line.level == Gui::iloggerLogLevel(9));
    EXPECT_TRUE(logged);
}

// Without a service to send to, "Send" is not offered: the report is kept and the message names its folder.
TEST_F(CrashReportsTest, WithoutAnEndpointTheArchiveIsKeptAndItsFolderNamed)
{
    crashEarlierRun();
    // Button 0 would be "Send" if it were offered. Here it only closes the message, as the empty
    // upload list at the end confirms.
    m_test.alerts().answer(pressed(0));
    m_manager->startCrashMonitoring();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !m_test.alerts().requests().empty(); }));
    // Gives a second alert the chance to appear before the count is taken.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_test.alerts().requests().size(), 1u);
    const auto& told = m_test.alerts().requests().back();
    EXPECT_EQ(told.title, "VelLox detected a crash last time it ran.");
    EXPECT_FALSE(told.buttons.contains("Send")) << told.buttons.join(", ").toStdString();
    EXPECT_TRUE(told.message.contains(reportsFolder())) << told.message.toStdString();
    EXPECT_EQ(reportsLeft().size(), 1);
    EXPECT_FALSE(m_manager->reporter().hasPendingReport());
    EXPECT_TRUE(uploads().empty());
}

// The question waits for the moment the client gives it (once its login sheet has closed).
TEST_F(CrashReportsTest, TheQuestionWaitsForItsMoment)
{
    crashEarlierRun();
    setEndpoint(200);
    std::function<void()> held;
    // Keeps the manager's callback instead of calling it, which stands for a login sheet that is
    // still open. It is set before monitoring starts, so the question cannot slip through.
    m_manager->setAskWhen([&](std::function<void()> ask) { held = std::move(ask); });
    m_manager->startCrashMonitoring();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_test.alerts().requests().empty());
    // Calling an empty std::function throws, so the test stops here if the manager never handed
    // its question over.
    ASSERT_TRUE(held);
    m_test.alerts().answer(pressed(1));
    held();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !m_test.alerts().requests().empty(); }));
    EXPECT_EQ(m_test.alerts().requests().front().buttons, (QStringList{"Send", "Don't Send"}));
}

TEST(CrashEndpoint, HttpsOrLoopbackOnly)
{
    const std::vector<std::pair<QString, bool>> cases = {{"https://crash.example/upload", true},
                                                         {"http://127.0.0.1:8080/upload", true},
                                                         {"http://localhost/upload", true},
                                                         {"http://[::1]/upload", true},
                                                         {"http://crash.example/upload", false},
                                                         {"ftp://crash.example/upload", false},
                                                         {"", false},
                                                         {"https:///upload", false}};
    for (const auto& [url, accepted] : cases)
        EXPECT_EQ(CrashManager::isAcceptableEndpoint(QUrl(url)), accepted) << url.toStdString();
}

// The settings as they reach the service: secrets left out, dates in UTC ending "Z", data as Base64.
TEST(CrashSettings, StoredSettingsBecomeJsonWithoutSecrets)
{
    VelLox::Test::TestServices test;
    auto& defaults = test.userDefaults();
    defaults.setValue(QStringLiteral("CrashManagerHostKey"), QStringLiteral("dms.example"));
    defaults.setValue(QStringLiteral("LastUpdateCheck"),
                      QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(3600)));
    // The length is given, so the bytes are taken by count. The three bytes 01 02 FF make exactly
    // one Base64 group, "AQL/", without padding.
    defaults.setValue(QStringLiteral("Blob"), QByteArray("\x01\x02\xff", 3));
    defaults.setValue(QStringLiteral("Columns"), QStringList{"Name", "Size"});
    // A secret inside a map must go while its neighbour stays: only "width" is expected to be
    // left.
    defaults.setValue(QStringLiteral("Window"), QVariantMap{{"width", 800}, {"proxyPassword", "x"}});
    for (const char* secret : {"SavedPassword", "clientSecret", "ShareToken", "ReportNonce"})
        defaults.setValue(QString::fromLatin1(secret), QStringLiteral("hidden"));

    const QJsonObject json = JSONHelper::filteredDictionaryFromPersistentDomain(defaults);
    EXPECT_EQ(json.keys(),
              (QStringList{"Blob", "Columns", "CrashManagerHostKey", "LastUpdateCheck", "Window"}));
    EXPECT_EQ(json["LastUpdateCheck"].toString(), "2026-01-02T02:04:05Z");
    EXPECT_EQ(json["Blob"].toString(), "AQL/");
    EXPECT_EQ(json["Columns"].toArray(), (QJsonArray{"Name", "Size"}));
    EXPECT_EQ(json["Window"].toObject().keys(), QStringList{"width"});
    // A point has no JSON form, so the conversion gives no value rather than an invented one.
    EXPECT_FALSE(JSONHelper::jsonCompatibleObjectFromObject(QVariant::fromValue(QPoint(1, 2))));
}

} // namespace
} // namespace VelLox::App
