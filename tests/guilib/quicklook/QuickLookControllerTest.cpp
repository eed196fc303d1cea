/*
 * Drives the Quick Look controller against an emulated server and checks which documents it
 * downloads and what the preview panel is given to show. A test uploads files into its own folder,
 * opens the panel, selects objects and lets the downloads settle. It then compares the GET
 * requests the emulator recorded and the panel's URLs, which are empty while an item is loading.
 * Most tests use a recording panel; the later ones put a real preview window in its place.
 * Attachment tests swap in their own extractor, some holding it on its worker at a gate to look at
 * the states in between.
 */
#include "guilib/quicklook/QuickLookController.h"

#include "common/FileName.h"
#include "common/FunctionTask.h"
#include "davclient/client/FileUtils.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/userstate/UserStateSession.h"
#include "platform/IniUserDefaults.h"
#include "platform/MainThread.h"
#include "platform/QtPreview.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingPreview.h"
#include "support/TestPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace VelLox::Gui {
namespace {

using Test::waitUntil;

// Holds extractors on their worker until the test opens it; opened at the latest when the test ends.
class Gate
{
public:
    // The entry is counted before the wait, so entered() == 1 tells a test that a worker is being
    // held here. The predicate covers spurious wake-ups and a gate that was opened earlier.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.wait(lock, [this] { return m_open; });
    }
    // The gate is never closed again: later callers pass straight through, though they are still
    // counted.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    // Guards m_open and m_entered, which the test's thread and the workers share.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
};

// Opens the gate on leaving the test body, also when a failed ASSERT returns early; otherwise a
// worker would wait in pass() for ever. It holds its own reference to the gate, which counts in
// use_count().
struct GateOpener
{
    std::shared_ptr<Gate> gate;
    ~GateOpener() { gate->open(); }
};

// Adds a folder per test, a controller and download bookkeeping to the session, which supplies the
// connection, the emulator and the platform services.
class QuickLookControllerTest : public UserStateSession
{
protected:
    void SetUp() override
    {
        UserStateSession::SetUp();
        // The test's name keeps documents of different tests apart. The trailing slash lets a file
        // name be appended directly and lets gets() cut the folder off.
        folder = "/Contents/QL-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
        mkcol(*connection, folder);
    }
    void TearDown() override
    {
        // The controller goes first, because it was given the connection and the services that the
        // base class tears down.
        controller.reset();
        // A refused quota sets this preference, and while it is set nothing is downloaded, so it
        // must not reach the next test.
        PreferenceController::setShowQuotaExceeded(false);
        UserStateSession::TearDown();
    }
    // Documents of the test's folder, read with their sizes.
    QList<GuiDavObjectPtr> documents(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, content] : files)
            put(*connection, folder + name, content);
        // Reading the folder after the uploads gives the objects their sizes, which decide the
        // download order and the size limit.
        read(*connection, folder);
        QList<GuiDavObjectPtr> objects;
        // The objects keep the order of `files`, so objects.at(i) belongs to the i-th pair.
        for (const auto& file : files)
            objects << connection->davObjectFromUrl(QString::fromStdString(folder + file.first));
        dropCache(objects); // of an earlier run of this test
        // Forgets the requests made by the preparation, so that gets() reports what the controller
        // caused.
        s_emulator->clearRequests();
        return objects;
    }
    void dropCache(const QList<GuiDavObjectPtr>& objects)
    {
        // Removes the folder around the cached file, and with it the rendered copy and the
        // attachments that lie next to it.
        for (const auto& object : objects)
            QDir(QFileInfo(connection->cachePathOfDavObject(object)).path()).removeRecursively();
    }
    VelLox::Test::RecordingPreview& panel() { return platforms.test.preview(); }
    // Starts with a closed panel, since toggle() opens it. The current index is set before the
    // selection, because the panel's item is fetched first. Tests that set an attachment or items
    // themselves pass an empty list.
    void show(const QList<GuiDavObjectPtr>& objects, int current = 0)
    {
        controller = std::make_unique<QuickLookController>(platforms.test.services());
        panel().setCurrentIndex(current);
        controller->toggle();
        controller->setSelectedObjects(objects, connection.get());
    }
    // Until no download runs and the queue is idle.
    void settle()
    {
        // The event processing after the first wait may deliver a finished download and start the
        // next one, so a second round waits for that too. A failing ASSERT here ends settle() but
        // not the test that called it.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(waitUntil([this] { return controller->isIdle() && connection->isEmpty(); }));
            QCoreApplication::processEvents();
        }
    }
    std::vector<std::string> gets() const
    {
        std::vector<std::string> targets;
        // A 401 is the server asking for credentials and the request is repeated, so counting it
        // would list a document twice. Other failures, such as 403 or 500, do count as a fetch.
        for (const auto& request : s_emulator->requests())
            if (request.method == "GET" && request.status != 401)
                targets.push_back(request.target.substr(folder.size()));
        return targets;
    }

    QString attachmentsOf(const GuiDavObjectPtr& email) const
    {
        return QFileInfo(connection->cachePathOfDavObject(email)).path() + "/attachments";
    }
    // An extractor that waits at the gate, then writes report.pdf.
    static FileAttachmentQuickViewItem::EmailExtractor gatedExtractor(const std::shared_ptr<Gate>& gate)
    {
        // The lambda holds the gate by value, which keeps it alive on the worker and makes
        // gate.use_count() show when the extractor is gone.
        return [gate](const QString&, const QString& into) {
            // Waiting comes before any write, so report.pdf cannot exist while the gate is closed.
            gate->pass();
            QDir().mkpath(into);
            QFile file(into + "/report.pdf");
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write");
            file.write("pdf");
        };
    }
    // Until every call posted to the main thread before this one has run.
    void drainMainThread()
    {
        bool reached = false;
        platforms.test.services().mainThread->post([&reached] { reached = true; });
        ASSERT_TRUE(waitUntil([&reached] { return reached; }));
    }

    std::string folder;
    std::unique_ptr<QuickLookController> controller;
};

TEST_F(QuickLookControllerTest, ThePanelsItemFirstElseTheSmallest)
{
    // Sizes of 5000 and 1000 bytes tell the two rules apart: by the panel's item the big file
    // comes first, by size the small one.
    const auto objects =
        documents({{"big.txt", std::string(5000, 'b')}, {"small.txt", std::string(1000, 's')}});
    show(objects, 0);
    settle();
    EXPECT_EQ(gets(), (std::vector<std::string>{"big.txt", "small.txt"})) << "the panel shows the big one";
    EXPECT_EQ(panel().urls().at(0), QUrl::fromLocalFile(connection->cachePathOfDavObject(objects.at(0))));

    // Without the cached files gone there would be nothing left to download in the second half.
    dropCache(objects);
    s_emulator->clearRequests();
    auto withFolder = objects;
    // The folder takes index 0, the panel's current item. As it needs no download, the choice
    // falls to size: 1000 bytes before 5000.
    withFolder.prepend(connection->davObjectFromUrl(QString::fromStdString(folder)));
    // Closes the panel, because show() opens it with another toggle.
    controller->toggle();
    EXPECT_FALSE(panel().isVisible());
    controller.reset();
    show(withFolder, 0);
    settle();
    EXPECT_EQ(gets(), (std::vector<std::string>{"small.txt", "big.txt"}))
        << "a folder needs nothing: smallest";
}

TEST_F(QuickLookControllerTest, ABusyQueueDelaysTheDownloadUntilItIsIdle)
{
    const auto objects = documents({{"wait.txt", "w"}});
    std::atomic<bool> release = false;
    // Occupies the connection's queue before the document is selected. The flag is atomic because
    // the task polls it from another thread.
    connection->startTask(std::make_shared<FunctionTask>([&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }));
    show(objects);
    // The condition never holds, so this runs the event loop for the full 700 ms, and its result
    // is of no interest. A download that did not wait for the queue would show up in that time.
    waitUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_TRUE(gets().empty());
    release = true;
    // The longer limit leaves the controller time to notice that the queue has become idle.
    ASSERT_TRUE(waitUntil([this] { return !gets().empty(); }, std::chrono::seconds(3)));
    settle();
    EXPECT_EQ(gets(), std::vector<std::string>{"wait.txt"});
}

TEST_F(QuickLookControllerTest, TheLargestSizeIsDownloadedAndOneByteMoreShowsTheTooBigPicture)
{
    // The limit is inclusive: 2048 bytes are fetched, while 2049 bytes get the picture without a
    // request, since the size is known from reading the folder.
    platforms.test.userDefaults().setValue("qlMaxSize", 2048);
    const auto objects =
        documents({{"exact.txt", std::string(2048, 'e')}, {"over.txt", std::string(2049, 'o')}});
    show(objects);
    settle();
    EXPECT_EQ(gets(), std::vector<std::string>{"exact.txt"});
    EXPECT_EQ(panel().urls().at(1), DavObjectQuickViewItem::fileTooBigUrl());
}

// A download that fails says so: the "too large" picture is for documents that are too large.
TEST_F(QuickLookControllerTest, AFailedDownloadShowsItsOwnPictureNotTheTooBigOne)
{
    // A single byte cannot exceed the size limit, so the picture must come from the server's
    // error.
    const auto objects = documents({{"broken.txt", "b"}});
    s_emulator->addFault({.method = "GET",
                          .path = folder + "broken.txt",
                          .status = 500,
                          .message = "",
                          .seconds = 0,
                          .times = 0,
                          .keep = {}});
    show(objects);
    settle();
    s_emulator->clearFaults();
    ASSERT_EQ(panel().urls().size(), 1);
    EXPECT_EQ(panel().urls().at(0), DavObjectQuickViewItem::downloadFailedUrl());
}

TEST_F(QuickLookControllerTest, ARefusedQuotaStopsDownloadsAndShowsItsPicture)
{
    const auto objects = documents({{"one.txt", "1"}, {"two.txt", "22"}});
    // The status alone does not mean a quota: the message makes the difference, as the next test
    // shows with a 403 that has none.
    s_emulator->addFault({.method = "GET",
                          .path = folder + "one.txt",
                          .status = 403,
                          .message = "Download Quota Exceeded",
                          .seconds = 0,
                          .times = 1,
                          .keep = {}});
    show(objects);
    settle();
    EXPECT_TRUE(PreferenceController::showQuotaExceeded());
    EXPECT_EQ(gets(), std::vector<std::string>{"one.txt"})
        << "nothing more is fetched while the quota is set";
    // two.txt was never asked for, yet it shows the quota picture too, because the preference
    // applies to both items.
    EXPECT_EQ(panel().urls(), (QList<QUrl>{DavObjectQuickViewItem::quotaExceededUrl(),
                                           DavObjectQuickViewItem::quotaExceededUrl()}));
}

// One refused document among several: the others are still fetched and shown, none left waiting.
TEST_F(QuickLookControllerTest, ARefusedDownloadDoesNotHoldUpTheOthers)
{
    // The order follows from the sizes: refused.txt is the panel's item and goes first, then
    // next.txt with 4 bytes before last.txt with 8.
    const auto objects = documents({{"refused.txt", "r"}, {"next.txt", "next"}, {"last.txt", "last one"}});
    s_emulator->addFault({.method = "GET",
                          .path = folder + "refused.txt",
                          .status = 403,
                          .message = "",
                          .seconds = 0,
                          .times = 1,
                          .keep = {}});
    show(objects, 0);
    settle();
    s_emulator->clearFaults();
    EXPECT_EQ(gets(), (std::vector<std::string>{"refused.txt", "next.txt", "last.txt"}));
    EXPECT_EQ(panel().urls(),
              (QList<QUrl>{DavObjectQuickViewItem::downloadFailedUrl(),
                           QUrl::fromLocalFile(connection->cachePathOfDavObject(objects.at(1))),
                           QUrl::fromLocalFile(connection->cachePathOfDavObject(objects.at(2)))}));
}

// An attachment of a message that was not downloaded says why, as the message itself would: there is
// nothing to read its attachments from.
TEST_F(QuickLookControllerTest, AnAttachmentOfAMessageNotDownloadedSaysWhy)
{
    // A maxSize of 0 leaves the limit unset. In the second case the message has 44 bytes against a
    // limit of 10.
    const struct
    {
        const char* what;
        bool quota;
        int maxSize;
        QUrl picture;
    } cases[] = {
        {"over quota", true, 0, DavObjectQuickViewItem::quotaExceededUrl()},
        {"too large", false, 10, DavObjectQuickViewItem::fileTooBigUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in both cases, so that the quota of the first does not hide the size limit in the
        // second.
        PreferenceController::setShowQuotaExceeded(c.quota);
        if (c.maxSize)
            platforms.test.userDefaults().setValue("qlMaxSize", c.maxSize);
        const auto objects = documents({{std::string(c.what).substr(0, 4) + ".eml",
                                         "Subject: x\r\n\r\na body longer than ten bytes\r\n"}});
        show({});
        // The program's own extractor, which fails on a message that is not there.
        controller->setAttachment("report.pdf", objects.at(0), connection.get());
        settle();
        EXPECT_TRUE(gets().empty());
        // The URL stays empty until the outcome is known, so the picture is awaited before it is
        // compared.
        ASSERT_TRUE(waitUntil([this] { return !panel().urls().at(0).isEmpty(); }));
        EXPECT_EQ(panel().urls().at(0), c.picture);
        platforms.test.userDefaults().remove("qlMaxSize");
        // Closes the panel for the next case, whose show() toggles it open again.
        controller->toggle();
        controller.reset();
    }
}

// The document moves on to a new version while the panel holds its item (a check-in, Set to Latest, read
// again by F5): the panel fetches and shows that version, never the file of the version it was.
TEST_F(QuickLookControllerTest, ADocumentReadAgainAtANewVersionShowsThatVersion)
{
    const auto objects = documents({{"plan.txt", "version one"}});
    show(objects);
    settle();
    const QString first = connection->cachePathOfDavObject(objects.at(0));
    ASSERT_EQ(panel().urls().at(0), QUrl::fromLocalFile(first));
    // Checking out, storing and checking in gives the document a new version on the server; the
    // local object learns of it when the folder is read.
    checkOut(*connection, folder + "plan.txt");
    put(*connection, folder + "plan.txt", "version two");
    checkIn(*connection, folder + "plan.txt");
    read(*connection, folder);
    // The same object now yields another cache path, which is how the file of the old version is
    // kept from being taken for the new one.
    const QString second = connection->cachePathOfDavObject(objects.at(0));
    ASSERT_NE(second, first) << "the read did not move the document on";
    // Drops the first download from the record, so the single GET expected below is the one for
    // the new version.
    s_emulator->clearRequests();
    controller->refreshItems();
    ASSERT_TRUE(waitUntil([&] { return panel().urls().at(0) == QUrl::fromLocalFile(second); }))
        << panel().urls().at(0).toString().toStdString();
    settle();
    EXPECT_EQ(gets(), std::vector<std::string>{"plan.txt"});
    QFile shown(second);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_EQ(shown.readAll(), "version two");
}

TEST_F(QuickLookControllerTest, CapitalEmlIsShownThroughItsRenderedCopyWhichIsMadeOnce)
{
    const auto objects = documents({{"Letter.EML", "Subject: Hi\r\n\r\nHello\r\n"}});
    show(objects);
    settle();
    const QString cache = connection->cachePathOfDavObject(objects.at(0));
    // The rendered copy lies beside the cached message, with "rendered-" put before its file name.
    const QString rendered = QFileInfo(cache).path() + "/rendered-" + QFileInfo(cache).fileName();
    EXPECT_EQ(panel().urls().at(0), QUrl::fromLocalFile(rendered));
    QFile file(rendered);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected text has plain line feeds where the message had CR LF, so it can only match the
    // rendered copy, not the message itself.
    EXPECT_EQ(file.readAll(), "Subject: Hi\n\nHello\n");
    file.close();
    // The added word marks this copy. Rendering the message again would overwrite it, and the
    // check at the end would fail.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("kept");
    file.close();
    controller->setSelectedObjects(objects, connection.get());
    settle();
    EXPECT_EQ(gets().size(), 1u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("kept")) << "an existing rendered copy is reused";
}

TEST_F(QuickLookControllerTest, AMessageShownFromItsWorkingCopyLeavesNoRenderedCopyInTheUsersFolder)
{
    const std::string content = "Subject: Hi\r\n\r\nHello\r\n";
    const auto objects = documents({{"Note.eml", content}});
    // A viewed document: its read-only working copy is what the preview shows.
    const QString working = connection->localPathOfDavObject(objects.at(0));
    // Where a rendered copy would land if it were placed beside the file being shown instead of in
    // the cache.
    const QString workingRendered = QFileInfo(working).path() + "/rendered-" + QFileInfo(working).fileName();
    // A leftover from an earlier run would make the check for a clean folder fail.
    QFile::remove(workingRendered);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(working).path()));
    {
        QFile file(working);
        // An interrupted run may have left the file read-only, and then it could not be opened for
        // writing.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    // Set after the block above has closed the file, so the content is written before write access
    // is taken away.
    ASSERT_TRUE(QFile::setPermissions(working, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    show(objects);
    settle();
    const QString cache = connection->cachePathOfDavObject(objects.at(0));
    const QString rendered = QFileInfo(cache).path() + "/rendered-" + QFileInfo(cache).fileName();
    EXPECT_EQ(panel().urls().at(0), QUrl::fromLocalFile(rendered));
    EXPECT_FALSE(QFileInfo::exists(workingRendered)) << "the user's folder gains no file";
    QFile shown(rendered);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_EQ(shown.readAll(), "Subject: Hi\n\nHello\n");
    // Write access is given back first, because some platforms do not remove a read-only file.
    QFile::setPermissions(working, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(working);
    QFile::remove(workingRendered);
}

TEST_F(QuickLookControllerTest, AttachmentNamesStayInTheAttachmentFolderAndAFailedExtractionSaysSo)
{
    const auto objects = documents({{"mail.eml", "Subject: x\r\n\r\nbody\r\n"}});
    QStringList extractedInto;
    show({});
    // Records the target folder and writes a file under the bare name, so the check on the URL
    // shows that the "../../" part was dropped.
    controller->setEmailExtractor([&](const QString&, const QString& into) {
        extractedInto << into;
        QDir().mkpath(into);
        QFile evil(into + "/evil.txt");
        EXPECT_TRUE(evil.open(QIODevice::WriteOnly));
        evil.write("attached");
    });
    controller->setAttachment("../../evil.txt", objects.at(0), connection.get());
    settle();
    const QString attachments =
        QFileInfo(connection->cachePathOfDavObject(objects.at(0))).path() + "/attachments";
    ASSERT_EQ(panel().urls().size(), 1);
    ASSERT_TRUE(waitUntil([this] { return !panel().urls().at(0).isEmpty(); }));
    EXPECT_EQ(panel().urls().at(0), QUrl::fromLocalFile(attachments + "/evil.txt"));
    // The list has one entry, so the extractor ran once and was pointed at the folder beside the
    // cached message.
    EXPECT_EQ(extractedInto, QStringList({attachments}));
    EXPECT_EQ(controller->previewItemTitle(0), "evil.txt");

    // report.pdf is not among the files extracted above, so the new attachment needs another
    // extraction, and this one fails.
    controller->setEmailExtractor(
        [](const QString&, const QString&) { throw std::runtime_error("unreadable"); });
    controller->setAttachment("report.pdf", objects.at(0), connection.get());
    ASSERT_TRUE(waitUntil([this] { return !panel().urls().at(0).isEmpty(); }));
    // Not the message itself under the attachment's name: a picture saying its attachments cannot be read.
    EXPECT_EQ(panel().urls().at(0), FileAttachmentQuickViewItem::attachmentsUnreadableUrl());
}

// A message read whole whose attachment was not written (its data stream damaged, a name only its tags
// carry) shows that the attachment cannot be shown, never the message itself under the attachment's name.
TEST_F(QuickLookControllerTest, AnAttachmentThatIsNotExtractedIsNotShownAsItsMessage)
{
    // The message files are optional test data, and without them there is nothing to damage or
    // read.
    if (const std::string missing = VelLox::Test::fixturesMissing("msg"); !missing.empty())
        GTEST_SKIP() << missing;
    const auto fixture = [](const char* name) {
        QFile file(QString::fromStdString(VelLox::Test::fixturesDir() + "/msg/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    QByteArray damaged = fixture("plain_jpeg_attached.msg");
    // The attachment's data stream renamed: the message opens, its attachment has no data.
    const QByteArray dataStream = QByteArray::fromRawData(reinterpret_cast<const char*>(u"__substg1.0_37010102"), 40);
    // The name is stored as UTF-16: 20 characters in 40 bytes, which is why the search pattern has
    // that length.
    const auto at = damaged.indexOf(dataStream);
    ASSERT_GE(at, 0);
    // At two bytes per character, index 14 starts at byte 28. The 0 there becomes 9, which turns
    // the name into __substg1.0_37910102. The length stays the same, so the rest of the file keeps
    // its layout.
    damaged[at + 2 * 14] = '9';
    // Both messages go through the program's own extractor, as no other one is set here.
    const struct
    {
        const char* what;
        std::string name;
        QByteArray content;
        QString attachment;
    } cases[] = {
        {"damaged stream", "damaged.msg", damaged, "test.jpg"},
        {"named only in its tags", "tagged.eml", fixture("plain_jpeg_attached.eml"), "listed.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto objects = documents({{c.name, c.content.toStdString()}});
        show({});
        controller->setAttachment(c.attachment, objects.at(0), connection.get());
        settle();
        ASSERT_TRUE(waitUntil([this] { return !panel().urls().at(0).isEmpty(); }));
        EXPECT_EQ(panel().urls().at(0), FileAttachmentQuickViewItem::attachmentNotShownUrl());
        // The title still names the attachment the user asked for, although the picture stands in
        // for its content.
        EXPECT_EQ(controller->previewItemTitle(0), c.attachment);
        controller->toggle();
        controller.reset();
    }
}

TEST_F(QuickLookControllerTest, AttachmentsAreExtractedOnAWorkerWhileTheItemShowsAsLoading)
{
    const auto objects = documents({{"large.eml", "Subject: x\r\n\r\nbody\r\n"}});
    const auto gate = std::make_shared<Gate>();
    const GateOpener opener{gate};
    show({});
    controller->setEmailExtractor(gatedExtractor(gate));
    controller->setAttachment("report.pdf", objects.at(0), connection.get());
    // Asking for the URL once the message is here starts the extraction.
    ASSERT_TRUE(waitUntil([&] { return panel().urls().at(0).isEmpty() && gate->entered() == 1; }));
    // Lets calls already posted to the main thread run, so that they do not add to the reload
    // count taken below.
    drainMainThread();
    const auto item = std::dynamic_pointer_cast<FileAttachmentQuickViewItem>(controller->items().at(0));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isExtracting());
    EXPECT_EQ(panel().urls().at(0), QUrl()) << "loading, as while downloading";
    const auto reloads = panel().calls.count("reloadData");

    gate->open();
    ASSERT_TRUE(waitUntil([&item] { return !item->isExtracting(); }));
    EXPECT_GT(panel().calls.count("reloadData"), reloads) << "the panel is reloaded with the file";
    EXPECT_EQ(panel().urls().at(0), QUrl::fromLocalFile(attachmentsOf(objects.at(0)) + "/report.pdf"));
    // The URL was asked for several times during the extraction, and none of those calls started a
    // second one.
    EXPECT_EQ(gate->entered(), 1);
}

TEST_F(QuickLookControllerTest, TwoPreviewsOfOneMessageExtractItOnceAtATime)
{
    const auto objects = documents({{"twice.eml", "Subject: x\r\n\r\nbody\r\n"}});
    const auto gate = std::make_shared<Gate>();
    const GateOpener opener{gate};
    show({});
    // Both items are built by hand for the same message and attachment, and each has its own
    // extractor on the shared gate.
    const auto first = std::make_shared<FileAttachmentQuickViewItem>("report.pdf", objects.at(0),
                                                                     connection.get(), gatedExtractor(gate));
    const auto second = std::make_shared<FileAttachmentQuickViewItem>("report.pdf", objects.at(0),
                                                                      connection.get(), gatedExtractor(gate));
    controller->setItems({first, second});
    // Asking for the URLs is what starts an extraction, so the condition does it on each try. Both
    // items report extracting while a single worker has reached the gate, so the second must be
    // waiting for the first.
    ASSERT_TRUE(waitUntil([&] {
        panel().urls();
        return first->isExtracting() && second->isExtracting() && gate->entered() == 1;
    }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !first->isExtracting() && !second->isExtracting(); }));
    const QUrl report = QUrl::fromLocalFile(attachmentsOf(objects.at(0)) + "/report.pdf");
    EXPECT_EQ(panel().urls(), (QList<QUrl>{report, report}));
    EXPECT_EQ(gate->entered(), 1) << "the second waited for the first and found the file written";
}

TEST_F(QuickLookControllerTest, ReleasingTheControllerDuringAnExtractionEndsCleanly)
{
    const auto objects = documents({{"gone.eml", "Subject: x\r\n\r\nbody\r\n"}});
    auto gate = std::make_shared<Gate>();
    const GateOpener opener{gate};
    show({});
    controller->setEmailExtractor(gatedExtractor(gate));
    controller->setAttachment("report.pdf", objects.at(0), connection.get());
    ASSERT_TRUE(waitUntil([&] { return panel().urls().at(0).isEmpty() && gate->entered() == 1; }));
    // The worker is still held at the gate, so its result arrives after the controller is gone.
    controller.reset();
    // Copied after the release, as letting go of the controller may itself call the panel.
    const auto calls = panel().calls;
    gate->open();
    // The worker has dropped its extractor (the test and the opener hold the rest) once it has posted.
    ASSERT_TRUE(waitUntil([&gate] { return gate.use_count() == 2; }));
    // Runs what the worker posted; without this the comparison could pass merely because the call
    // was still pending.
    drainMainThread();
    EXPECT_EQ(panel().calls, calls) << "nothing reaches the panel of a released controller";
    // The extraction itself still runs to its end, and only its report to the panel is dropped.
    EXPECT_TRUE(QFileInfo::exists(attachmentsOf(objects.at(0)) + "/report.pdf"));
}

// The window itself turns from its waiting line to the picture when a download is refused or done with
// nothing in it, without the user stepping away and back.
TEST_F(QuickLookControllerTest, TheOpenWindowShowsWhatCameOfTheDownload)
{
    const struct
    {
        const char* what;
        std::string content;
        int status; // 0: no fault
        const char* message;
        QUrl picture;
    } cases[] = {
        {"refused", "r", 403, "", DavObjectQuickViewItem::downloadFailedUrl()},
        {"failed", "f", 500, "", DavObjectQuickViewItem::downloadFailedUrl()},
        {"over quota", "q", 403, "Download Quota Exceeded", DavObjectQuickViewItem::quotaExceededUrl()},
        {"empty", "", 0, "", DavObjectQuickViewItem::emptyDocumentUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The quota case sets the preference, which would stop the download of the empty document
        // after it.
        PreferenceController::setShowQuotaExceeded(false);
        Platform::QtPreview window;
        auto services = platforms.test.services();
        // Replaces the preview in this copy of the services, so the controller drives a real
        // window and not the recording panel.
        services.preview = &window;
        // The first four letters give each case its own document, such as refu.txt or over.txt.
        const std::string name = std::string(c.what).substr(0, 4) + ".txt";
        const auto objects = documents({{name, c.content}});
        // The empty document gets no fault: its download succeeds, and the picture comes from the
        // missing content.
        if (c.status)
            s_emulator->addFault({.method = "GET",
                                  .path = folder + name,
                                  .status = c.status,
                                  .message = c.message,
                                  .seconds = 0,
                                  .times = 1,
                                  .keep = {}});
        controller = std::make_unique<QuickLookController>(services);
        controller->toggle();
        controller->setSelectedObjects(objects, connection.get());
        // Checked before the event loop runs again, while no answer has been handled yet.
        EXPECT_EQ(window.shownKind(), "waiting");
        settle();
        s_emulator->clearFaults();
        // One request per case shows that a refused or failed download is not tried again on its
        // own.
        EXPECT_EQ(gets(), std::vector<std::string>{name});
        EXPECT_EQ(controller->previewItemUrl(0), c.picture);
        EXPECT_EQ(window.shownKind(), "image");
        // Releases the controller while this case's window, which it was given, still exists.
        controller.reset();
    }
}

TEST_F(QuickLookControllerTest, PlaceholderPicturesInThePreviewWindow)
{
    Platform::QtPreview window;
    auto services = platforms.test.services();
    services.preview = &window;
    const auto objects = documents({{"huge.txt", std::string(4096, 'h')}});
    // With 4096 bytes against a limit of 100, the size picture appears without a download.
    platforms.test.userDefaults().setValue("qlMaxSize", 100);
    controller = std::make_unique<QuickLookController>(services);
    controller->toggle();
    controller->setSelectedObjects(objects, connection.get());
    settle();
    EXPECT_EQ(window.shownKind(), "image");
    EXPECT_FALSE(VelLox::Test::grabToPng(window.window(), "preview-fileTooBig").isEmpty());
    PreferenceController::setShowQuotaExceeded(true);
    // The new picture is expected at once, without settle(), because no request is needed to show
    // it.
    controller->refreshItems();
    EXPECT_EQ(window.shownKind(), "image");
    EXPECT_FALSE(VelLox::Test::grabToPng(window.window(), "preview-quotaExceeded").isEmpty());
    controller->toggle();
    EXPECT_FALSE(controller->isVisible());
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// A document checked out to the user is previewed as the server keeps it, from the preview cache; once its
// working copy is edited, the window's title says that the edits are not what shows.
TEST_F(QuickLookControllerTest, AnEditedCheckedOutDocumentIsTitledAsTheServersVersion)
{
    Platform::QtPreview window;
    auto services = platforms.test.services();
    services.preview = &window;
    const auto objects = documents({{"plan.txt", "as checked in\n"}});
    checkOut(*connection, folder + "plan.txt");
    read(*connection, folder);
    // Without this the test would preview an ordinary document and say nothing about working
    // copies.
    ASSERT_TRUE(connection->isObjectCheckedOutToUs(objects.at(0)));
    const QString working = connection->localPathOfDavObject(objects.at(0));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(working).path()));
    // Truncates the file, so each call replaces the whole working copy. It also changes the file's
    // date.
    const auto writeWorking = [&working](const QByteArray& content) {
        QFile file(working);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    auto* title = window.window()->findChild<QLabel*>("previewTitle");
    ASSERT_NE(title, nullptr);

    // As the check-out leaves it: the server's content, stamped with the server's date.
    writeWorking("as checked in\n");
    // Has to follow the write, which stamps the file with the current time; otherwise the working
    // copy would look edited from the start.
    DavClient::FileUtils::updateFileTime(objects.at(0)->davObject(), FileName(working.toStdString()));
    controller = std::make_unique<QuickLookController>(services);
    controller->toggle();
    controller->setSelectedObjects(objects, connection.get());
    settle();
    EXPECT_EQ(controller->previewItemUrl(0), QUrl::fromLocalFile(connection->cachePathOfDavObject(objects.at(0))));
    EXPECT_EQ(title->text(), "plan.txt") << "an unchanged working copy is what the server keeps";

    // The file grows from 14 to 31 bytes and gets a new date, so it no longer matches what the
    // server keeps.
    writeWorking("as checked in\nand edited since\n");
    // Selecting the same object again makes the controller look at the working copy anew and
    // update the title.
    controller->setSelectedObjects(objects, connection.get());
    settle();
    EXPECT_EQ(window.shownKind(), "text");
    // The text is still the cached one: the edit changes what the title says, not what is shown.
    EXPECT_EQ(window.window()->findChild<QPlainTextEdit*>("previewText")->toPlainText(), "as checked in\n");
    EXPECT_EQ(title->text(), "plan.txt - Server Version (local changes not shown)");
    controller.reset();
    QFile::remove(working);
}

} // namespace
} // namespace VelLox::Gui
