#include "guilib/transfer/PutProcessor.h"
#include "guilib/transfer/PutOrAppendProcessor.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/transfer/TransferSuite.h"
#include "qtsupport/ScriptedAlerts.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace VelLox::Gui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class PutProcessorTest : public Test::TransferSuite
{
protected:
    template <typename Processor> std::shared_ptr<Processor> processor()
    {
        auto made = std::make_shared<Processor>(*connection);
        made->setProgressWindow(sheet, true);
        made->setOnCompleteBlock([this](TaskProcessor& run) {
            ++completions;
            complete = run.isComplete();
            done = true;
        });
        return made;
    }
    QString local(const std::string& relative) const
    {
        return QString::fromStdString((folder.path() / relative).string());
    }
    static std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& method)
    {
        std::vector<std::string> kept;
        for (const auto& line : lines)
            if (line.starts_with(method + " "))
                kept.push_back(line);
        return kept;
    }
    fs::path onServer(const std::string& relative) const
    {
        return s_emulator->repository() / "tree" / "Home" / "alice" / relative;
    }

    int completions = 0;
    bool complete = false;
};

// Folders are made before the uploads, in walk order; names in a file manager's order; ".DS_Store" and a
// name ending in a blank never leave; the run's properties reach every file; the completion runs once.
TEST_F(PutProcessorTest, PlainUploadMakesFoldersThenUploadsInWalkOrder)
{
    const auto destination = serverFolder("Plain");
    write(folder.path() / "drop/b2.txt", "b2");
    write(folder.path() / "drop/b10.txt", "b10");
    write(folder.path() / "drop/.DS_Store", "x");
    write(folder.path() / "drop/blank .txt ", "x");
    write(folder.path() / "drop/inner/c.txt", "c");
    write(folder.path() / "a.txt", "a");
    Properties::PropPatchProperties properties;
    properties.setString("VELLOX:/Customer", "Acme");
    // The name ending in a blank is named at the end of the run as left out.
    services.alerts().answer({});
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("a.txt"), local("drop")}, properties, false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(complete);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().title, "Some items were not added");
    EXPECT_TRUE(services.alerts().requests().front().message.contains(QStringLiteral("blank .txt ")));
    EXPECT_THAT(only(changes(), "MKCOL"),
                ElementsAre("MKCOL /Home/alice/Plain/drop/", "MKCOL /Home/alice/Plain/drop/inner/"));
    EXPECT_THAT(only(changes(), "PUT"),
                ElementsAre("PUT /Home/alice/Plain/a.txt", "PUT /Home/alice/Plain/drop/b2.txt",
                            "PUT /Home/alice/Plain/drop/b10.txt", "PUT /Home/alice/Plain/drop/inner/c.txt"));
    const auto sent = changes();
    const auto firstPut =
        std::find_if(sent.begin(), sent.end(), [](const auto& l) { return l.starts_with("PUT"); });
    const auto lastMkcol =
        std::find_if(sent.rbegin(), sent.rend(), [](const auto& l) { return l.starts_with("MKCOL"); });
    EXPECT_LT(std::distance(sent.begin(), lastMkcol.base()), std::distance(sent.begin(), firstPut) + 1);
    for (const auto& request : s_emulator->requests()) {
        if (request.method == "PROPPATCH" && !request.target.ends_with("/")) {
            EXPECT_NE(request.body.find("Acme"), std::string::npos) << request.target;
        }
    }
    EXPECT_EQ(sheet->calls.first(), "start Adding files");
    EXPECT_TRUE(sheet->texts.contains("Preparing..."));
    EXPECT_EQ(run->totalFiles(), 4);
}

// A package goes up as one document whose composite type names its archive ("Package" for a server of
// protocol 1, "Package-Zip" otherwise), nothing inside it on its own; a server that suppresses packages gets
// the package as a plain folder, file by file.
TEST_F(PutProcessorTest, PackagesGoUpWholeUnlessTheServerSuppressesThem)
{
    struct Case
    {
        const char* folder;
        bool suppress;
        unsigned protocol;
        const char* type; // nullptr: walked as a folder
    };
    const auto core = connection->client();
    const unsigned protocol = core->getServerProtocol();
    for (const Case& c : {Case{"PkgZip", false, protocol, WebDAV::CompositeFileTypes::PackageZip.c_str()},
                          Case{"PkgTar", false, 1, WebDAV::CompositeFileTypes::PackageTar.c_str()},
                          Case{"PkgSuppressed", true, protocol, nullptr}}) {
        SCOPED_TRACE(c.folder);
        done = false;
        const std::string base = std::string("/Home/alice/") + c.folder + "/";
        const auto destination = serverFolder(c.folder);
        const fs::path deck = folder.path() / c.folder / "deck.key";
        write(deck / "index.xml", "<deck/>");
        write(deck / "Data/slide.bin", "slide");
        services.workspace().packagePaths.push_back(QString::fromStdString(deck.string()));
        core->setSuppressPackages(c.suppress);
        core->setServerProtocol(c.protocol);
        auto run = processor<PutProcessor>();
        run->startWithFolder(destination, {QString::fromStdString(deck.string())}, {}, false);
        ASSERT_TRUE(idle());
        core->setSuppressPackages(false);
        core->setServerProtocol(protocol);
        EXPECT_TRUE(complete);
        if (c.type) {
            EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT " + base + "deck.key"));
            EXPECT_TRUE(only(changes(), "MKCOL").empty());
            std::string typed;
            for (const auto& request : s_emulator->requests())
                if (request.method == "PROPPATCH" && request.target == base + "deck.key")
                    typed = request.body;
            EXPECT_NE(typed.find(std::string(">") + c.type + "<"), std::string::npos) << typed;
        } else {
            EXPECT_THAT(only(changes(), "MKCOL"),
                        ElementsAre("MKCOL " + base + "deck.key/", "MKCOL " + base + "deck.key/Data/"));
            EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT " + base + "deck.key/Data/slide.bin",
                                                            "PUT " + base + "deck.key/index.xml"));
        }
        s_emulator->clearRequests();
    }
}

// With clean-up on, each uploaded file is removed by its task and the emptied folders after all uploads,
// inner ones first; a folder still holding a file that was not uploaded stays, with that file.
TEST_F(PutProcessorTest, CleanUpRemovesUploadedFilesAndEmptiedFoldersInnerFirst)
{
    const auto destination = serverFolder("Clean");
    write(folder.path() / "gone/inner/deep/c.txt", "c");
    write(folder.path() / "gone/d.txt", "d");
    write(folder.path() / "kept/e.txt", "e");
    write(folder.path() / "kept/.DS_Store", "the file manager's own");
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("gone"), local("kept")}, {}, true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(complete);
    EXPECT_EQ(only(changes(), "PUT").size(), 3u);
    EXPECT_EQ(read(onServer("Clean/gone/inner/deep/c.txt")), "c");
    EXPECT_FALSE(fs::exists(folder.path() / "gone"));
    EXPECT_TRUE(fs::exists(folder.path() / "kept/.DS_Store"));
    EXPECT_FALSE(fs::exists(folder.path() / "kept/e.txt"));
}

TEST_F(PutProcessorTest, NothingToAddAlertsAndCompletesOnce)
{
    const auto destination = serverFolder("Nothing");
    write(folder.path() / "only/.DS_Store", "x");
    write(folder.path() / "only/trailing ", "x");
    services.alerts().answer({});
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("only")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(complete);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().title, "Nothing to Add");
    // The message goes on to name what was left out.
    EXPECT_TRUE(
        services.alerts().requests().front().message.startsWith(QStringLiteral("No files have been found")));
    EXPECT_TRUE(services.alerts().requests().front().message.contains(QStringLiteral("trailing ")));
    EXPECT_TRUE(changes().empty());
    EXPECT_FALSE(sheet->isVisible());
}

// No right to add documents: the warning panel, nothing planned or sent, and the completion once.
TEST_F(PutProcessorTest, NoWritePermissionWarnsAndCompletesOnce)
{
    serverFolder("Permission");
    const auto home = object("/Home/");
    ASSERT_TRUE(home && home->asCollection());
    write(folder.path() / "x.txt", "x");
    services.alerts().answer({});
    auto run = processor<PutProcessor>();
    run->startWithFolder(home->asCollection(), {local("x.txt")}, {}, false);
    ASSERT_TRUE(idle());
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(complete);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& asked = services.alerts().requests().front();
    EXPECT_EQ(asked.objectName, "noWritePermissionAlert");
    EXPECT_EQ(asked.title, "VelLox Warning");
    EXPECT_EQ(asked.message, "Unable to add file(s): you have no write permission for this folder");
    grabAlert(asked, "no-write-permission-alert");
    EXPECT_TRUE(changes().empty());
    EXPECT_FALSE(sheet->calls.contains("start Adding files"));
}

// A file deleted between planning and its upload: the plain upload ends at that first error with one
// alert; the merge asks, "Ignore" goes on with the next file and the log names the missing one.
TEST_F(PutProcessorTest, PlannedFileDeletedBeforeItsUpload)
{
    const auto destination = serverFolder("Vanished");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(folder.path() / "plain" / name, name);
    // The scripts of every planned file run before the first upload starts: the first one removes b.txt.
    fakeScripts().answer = [this](const QString& file, Properties::PropPatchProperties&) {
        if (file.endsWith("/a.txt"))
            fs::remove(folder.path() / "plain/b.txt");
        return 0;
    };
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("plain/a.txt"), local("plain/b.txt"), local("plain/c.txt")}, {},
                         false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(complete);
    EXPECT_EQ(sheet->errors.size(), 1);
    EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT /Home/alice/Vanished/a.txt"));
    EXPECT_FALSE(fs::exists(onServer("Vanished/b.txt")));

    fakeScripts().answer = nullptr;
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"})
        write(folder.path() / "merge" / name, name);
    done = false;
    completions = 0;
    s_emulator->clearRequests();
    services.alerts().answer(VelLox::Test::press(1));
    services.alerts().answer({});
    auto merge = processor<PutOrAppendProcessor>();
    bool planned = false;
    merge->prepareWithFolder(destination,
                             {local("merge/m1.txt"), local("merge/m2.txt"), local("merge/m3.txt")},
                             [&](bool ok) { planned = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
    fs::remove(folder.path() / "merge/m2.txt");
    merge->runTasksWithProperties({}, false);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(idle());
    EXPECT_EQ(completions, 1);
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().front().title, "Merge Files Warning");
    EXPECT_TRUE(services.alerts().requests().front().message.contains("m2.txt"));
    EXPECT_THAT(only(changes(), "PUT"),
                ElementsAre("PUT /Home/alice/Vanished/m1.txt", "PUT /Home/alice/Vanished/m3.txt"));
    bool logged = false;
    for (const auto& item : merge->processorLog().logMessages())
        logged = logged || item.task().contains("m2.txt");
    EXPECT_TRUE(logged);
}

// Cancel during planning is a flag: the walk stops, nothing is sent, the completion runs once.
TEST_F(PutProcessorTest, CancelDuringPlanningStopsAndCompletesOnce)
{
    const auto destination = serverFolder("Cancelled");
    for (int i = 0; i < 300; ++i)
        write(folder.path() / "many" / ("f" + std::to_string(i) + ".txt"), "x");
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("many")}, {}, false);
    sheet->pressCancel();
    ASSERT_TRUE(idle());
    // The walk stops on its own thread: its hand-over comes before the test's main thread goes.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !run->isPlanning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(only(changes(), "PUT").empty());
    EXPECT_FALSE(sheet->isVisible());
}

// Cancel on the window's sheet while a file is on its way, for the plain and the merging upload: the cut
// file ends the run once, the sheet closes and the completion says cancelled, without the merge warning.
TEST_F(PutProcessorTest, CancelWhileAFileGoesUpEndsTheRunOnce)
{
    QWidget window;
    window.resize(480, 320);
    window.show();
    const auto realSheet = std::make_shared<ProgressWindowController>(services.services(), &window);
    for (const bool merging : {false, true}) {
        SCOPED_TRACE(merging ? "merging upload" : "plain upload");
        const std::string name = merging ? "CancelMerge" : "CancelPut";
        const auto destination = serverFolder(name);
        write(folder.path() / name / "big.txt", std::string(200000, 'b'));
        VelLox::Test::Emulator::Fault held;
        held.action = "hold";
        held.method = "PUT";
        held.seconds = 60;
        s_emulator->addFault(held);
        completions = 0;
        done = false;
        std::shared_ptr<TaskProcessor> run;
        if (merging) {
            auto merge = processor<PutOrAppendProcessor>();
            merge->setProgressWindow(realSheet, true);
            bool planned = false;
            merge->prepareWithFolder(destination, {local(name + "/big.txt")}, [&](bool ok) { planned = ok; });
            ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
            merge->runTasksWithProperties({}, false);
            run = merge;
        } else {
            auto put = processor<PutProcessor>();
            put->setProgressWindow(realSheet, true);
            put->startWithFolder(destination, {local(name + "/big.txt")}, {}, false);
            run = put;
        }
        const auto* taskText = realSheet->window()->findChild<QLabel*>("taskTextField");
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return taskText->text().contains("big.txt"); }));
        auto* cancel = realSheet->window()->findChild<QPushButton*>("cancelButton");
        ASSERT_TRUE(cancel->isVisible());
        const auto asked = services.alerts().requests().size();
        services.alerts().answer({});
        QTest::mouseClick(cancel, Qt::LeftButton);
        const bool ended = idle();
        s_emulator->clearFaults();
        s_emulator->releaseHeld();
        ASSERT_TRUE(ended);
        ASSERT_TRUE(queueIdle());
        QCoreApplication::processEvents();
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(complete);
        EXPECT_TRUE(run->wasCancelled());
        EXPECT_FALSE(realSheet->isVisible());
        // The end names the file that was not sent.
        ASSERT_EQ(services.alerts().requests().size(), asked + 1);
        EXPECT_EQ(services.alerts().requests().back().title, "Some items were not added");
        EXPECT_TRUE(services.alerts().requests().back().message.contains(
            local(name + "/big.txt") + ": not sent, the upload was cancelled"))
            << services.alerts().requests().back().message.toStdString();
    }
}

// Cancel once a file's body is stored, while its properties go or while its reply is awaited: that file is
// finished, with its properties and first version, never left as a document without a version; no later
// file is sent, and the end names it.
TEST_F(PutProcessorTest, CancelOnceAFileIsStoredFinishesItsVersion)
{
    QWidget window;
    window.resize(480, 320);
    window.show();
    const auto realSheet = std::make_shared<ProgressWindowController>(services.services(), &window);
    struct Case
    {
        std::string folder;
        VelLox::Test::Emulator::Fault held;
    };
    const Case cases[] = {
        {"CancelStored", {.action = "hold", .method = "PROPPATCH", .seconds = 60}},
        {"CancelReply", {.action = "hold-reply", .method = "PUT", .seconds = 60}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.held.action);
        const std::string a = "/Home/alice/" + c.folder + "/a.txt";
        const auto destination = serverFolder(c.folder);
        write(folder.path() / c.folder / "a.txt", "first");
        write(folder.path() / c.folder / "b.txt", "second");
        c.held.path = a;
        s_emulator->addFault(c.held);
        done = false;
        completions = 0;
        const auto asked = services.alerts().requests().size();
        services.alerts().answer({});
        auto put = processor<PutProcessor>();
        put->setProgressWindow(realSheet, true);
        put->startWithFolder(destination, {local(c.folder + "/a.txt"), local(c.folder + "/b.txt")}, {}, false);
        // Held with its body stored: the PUT is logged before its held answer, a held PROPPATCH after it.
        ASSERT_TRUE(VelLox::Test::waitUntil([&] {
            const auto sent = changes();
            return s_emulator->faults() == "[]" && std::find(sent.begin(), sent.end(), "PUT " + a) != sent.end();
        }));
        QTest::mouseClick(realSheet->window()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return put->wasCancelled(); }));
        // A held answer stays held until the client, its reply broken off, has looked what was stored.
        if (c.held.action == "hold-reply")
            ASSERT_TRUE(VelLox::Test::waitUntil([&] {
                for (const auto& request : s_emulator->requests())
                    if (request.method == "HEAD" && request.target == a)
                        return true;
                return false;
            }));
        s_emulator->releaseHeld();
        ASSERT_TRUE(idle());
        ASSERT_TRUE(queueIdle());
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(complete);
        const auto sent = changes();
        EXPECT_THAT(only(sent, "VERSION-CONTROL"), ElementsAre("VERSION-CONTROL " + a))
            << ::testing::PrintToString(sent);
        EXPECT_THAT(only(sent, "PROPPATCH"), ElementsAre("PROPPATCH " + a)) << ::testing::PrintToString(sent);
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& line) {
            return line.find("b.txt") != std::string::npos;
        })) << ::testing::PrintToString(sent);
        ASSERT_EQ(services.alerts().requests().size(), asked + 1);
        // What was added is counted, what was not is named.
        EXPECT_EQ(services.alerts().requests().back().message,
                  "Added before the upload was cancelled: 1 of 2.\n\nThese items were not added:\n\n" +
                      local(c.folder + "/b.txt") + ": not sent, the upload was cancelled");
    }
}

// Two names differing only in letter case would land on one server document: the first goes, the second
// is named to the user. What cannot be added (a linked folder, which is never followed, a link leading
// back to itself, a pipe, which would never end) is left out and named when the run ends.
TEST_F(PutProcessorTest, CaseTwinsAndUnaddableItemsAreLeftOutAndNamed)
{
    const auto destination = serverFolder("Twins");
    write(folder.path() / "pick/a.txt", "lower");
    write(folder.path() / "pick/A.txt", "upper");
    fs::create_directory_symlink(folder.path(), folder.path() / "pick/loop");
    fs::create_symlink("circle", folder.path() / "pick/circle");
    ASSERT_EQ(mkfifo((folder.path() / "pick/pipe").c_str(), 0600), 0);
    services.alerts().answer({});
    services.alerts().answer({});
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("pick")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(only(changes(), "PUT").size(), 1u);
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests().front().objectName, "caseCollisionAlert");
    EXPECT_EQ(run->caseCollisions().size(), 1);
    EXPECT_TRUE(run->caseCollisions().front().endsWith("/pick/a.txt") ||
                run->caseCollisions().front().endsWith("/pick/A.txt"));
    const auto& report = services.alerts().requests().back();
    EXPECT_EQ(report.objectName, "skippedItemsAlert");
    for (const char* name : {"/pick/loop: ", "/pick/circle: ", "/pick/pipe: "})
        EXPECT_TRUE(report.message.contains(QLatin1String(name)))
            << name << " in " << report.message.toStdString();
    EXPECT_EQ(run->skippedItems().size(), 3);
    EXPECT_TRUE(complete);
}

// The report of what was left out names the first items and counts the rest.
TEST(PutProcessorBase, SkippedTextListsTheFirstAndCountsTheRest)
{
    QStringList many;
    for (int i = 0; i < PutProcessorBase::s_listedSkipped + 3; ++i)
        many << QStringLiteral("/x/%1: why").arg(i);
    const QString text = PutProcessorBase::skippedText(many);
    EXPECT_TRUE(text.contains("/x/0: why"));
    EXPECT_FALSE(text.contains(QStringLiteral("/x/%1: why").arg(PutProcessorBase::s_listedSkipped)));
    EXPECT_TRUE(text.endsWith("... and 3 more"));
    EXPECT_FALSE(PutProcessorBase::skippedText({"/x/a: why"}).contains("more"));
}

// The pre-upload scripts see the file's future link and its number; a non-zero answer leaves it out.
TEST_F(PutProcessorTest, ScriptsSeeLinksAndNumbersAndMayLeaveAFileOut)
{
    const auto destination = serverFolder("Scripted");
    write(folder.path() / "x y/a b.txt", "ab");
    write(folder.path() / "top.txt", "top");
    auto& fake = fakeScripts();
    fake.answer = [](const QString& file, Properties::PropPatchProperties&) {
        return file.endsWith("top.txt") ? 1 : 0;
    };
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("top.txt"), local("x y")}, {}, false);
    ASSERT_TRUE(idle());
    ASSERT_EQ(fake.calls.size(), 2u);
    const QString link = connection->velloxUrlOfDavObject(destination);
    const QString base = link.endsWith('/') ? link : link + '/';
    EXPECT_EQ(fake.calls[0].dictionary.value("x-vellox-link").toString(), base + "top.txt");
    EXPECT_EQ(fake.calls[1].dictionary.value("x-vellox-link").toString(), base + "x%20y/a%20b.txt");
    EXPECT_EQ(fake.calls[0].dictionary.value("this-file-number").toString(), "1");
    EXPECT_EQ(fake.calls[1].dictionary.value("this-file-number").toString(), "2");
    EXPECT_EQ(fake.calls[1].dictionary.value("total-files").toString(), "2");
    EXPECT_EQ(fake.calls[0].event, 0);
    EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT /Home/alice/Scripted/x%20y/a%20b.txt"));
}

// An upload cut on its way adds nothing and keeps the local file; one alert.
TEST_F(PutProcessorTest, CutUploadAddsNothingAndKeepsTheLocalFile)
{
    const auto destination = serverFolder("Cut");
    write(folder.path() / "cut.txt", std::string(200000, 'c'));
    VelLox::Test::Emulator::Fault cut;
    cut.action = "close-mid-request";
    cut.method = "PUT";
    cut.path = "/Home/alice/Cut/cut.txt";
    // The client sends a cut upload once more on a new connection: both tries are cut.
    cut.times = 2;
    s_emulator->addFault(cut);
    auto run = processor<PutProcessor>();
    run->startWithFolder(destination, {local("cut.txt")}, {}, true);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(complete);
    EXPECT_EQ(sheet->errors.size(), 1);
    EXPECT_TRUE(fs::exists(folder.path() / "cut.txt"));
    EXPECT_FALSE(fs::exists(onServer("Cut/cut.txt")));
}

// A merge with clean-up on whose append is cut mid-request: "Ignore" goes on, no version is added, and the
// local file and its folder stay.
TEST_F(PutProcessorTest, CutAppendAddsNoVersionAndKeepsTheLocalFileAndFolder)
{
    const auto destination = serverFolder("CutMerge");
    write(folder.path() / "tree/sub/doc.txt", "v1");
    auto seed = processor<PutProcessor>();
    seed->startWithFolder(destination, {local("tree")}, {}, false);
    ASSERT_TRUE(idle());
    done = false;
    connection->forceChildUpdate(destination);
    queueIdle();
    const auto versions = [this] {
        return fs::exists(s_emulator->repository() / "versions")
                   ? std::distance(fs::recursive_directory_iterator(s_emulator->repository() / "versions"),
                                   fs::recursive_directory_iterator())
                   : 0;
    };
    const auto versionsBefore = versions();
    write(folder.path() / "tree/sub/doc.txt", std::string(200000, 'x'));
    VelLox::Test::Emulator::Fault cut;
    cut.action = "close-mid-request";
    cut.method = "PUT";
    cut.path = "/Home/alice/CutMerge/tree/sub/doc.txt";
    cut.times = 0;
    s_emulator->addFault(cut);
    services.alerts().answer(VelLox::Test::press(1));
    services.alerts().answer({});
    auto merge = processor<PutOrAppendProcessor>();
    bool planned = false;
    merge->prepareWithFolder(destination, {local("tree")}, [&](bool ok) { planned = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
    ASSERT_EQ(merge->taskCount(), 1u);
    merge->runTasksWithProperties({}, true);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(idle());
    s_emulator->clearFaults();
    ASSERT_GE(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().title, "Merge Files Warning");
    EXPECT_TRUE(only(changes(), "CHECKIN").empty());
    EXPECT_EQ(read(onServer("CutMerge/tree/sub/doc.txt")), "v1");
    EXPECT_EQ(versions(), versionsBefore);
    EXPECT_EQ(read(folder.path() / "tree/sub/doc.txt"), std::string(200000, 'x'));
    EXPECT_TRUE(fs::is_directory(folder.path() / "tree/sub"));
    // The append's own check-out does not outlive it.
    const auto document = object("/Home/alice/CutMerge/tree/sub/doc.txt");
    ASSERT_TRUE(document);
    connection->forceFullUpdate(document);
    queueIdle();
    EXPECT_FALSE(connection->isObjectCheckedOutToUs(document));
}

// Cancel while an append's reply is awaited: the append ends not at all. Its own check-out is given back
// although the Cancel fails every further request of the run, so the document is left as it was and not
// checked out to a user who never checked it out.
TEST_F(PutProcessorTest, CancelWhileAnAppendsReplyIsAwaitedGivesItsCheckOutBack)
{
    QWidget window;
    window.resize(480, 320);
    window.show();
    const auto realSheet = std::make_shared<ProgressWindowController>(services.services(), &window);
    const auto destination = serverFolder("CancelAppend");
    write(folder.path() / "appended/doc.txt", "v1");
    auto seed = processor<PutProcessor>();
    seed->startWithFolder(destination, {local("appended/doc.txt")}, {}, false);
    ASSERT_TRUE(idle());
    done = false;
    connection->forceChildUpdate(destination);
    queueIdle();
    write(folder.path() / "appended/doc.txt", "v2, a longer text");
    s_emulator->addFault(
        {.action = "hold-reply", .method = "PUT", .path = "/Home/alice/CancelAppend/doc.txt", .seconds = 60});
    s_emulator->clearRequests();
    auto merge = processor<PutOrAppendProcessor>();
    merge->setProgressWindow(realSheet, true);
    bool planned = false;
    merge->prepareWithFolder(destination, {local("appended/doc.txt")}, [&](bool ok) { planned = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
    services.alerts().answer({});
    merge->runTasksWithProperties({}, false);
    ASSERT_TRUE(VelLox::Test::waitUntil([] {
        const auto sent = changes();
        return std::find(sent.begin(), sent.end(), "PUT /Home/alice/CancelAppend/doc.txt") != sent.end();
    }));
    QTest::mouseClick(realSheet->window()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(idle());
    s_emulator->releaseHeld();
    ASSERT_TRUE(queueIdle());
    EXPECT_TRUE(merge->wasCancelled());
    const auto sent = changes();
    EXPECT_THAT(only(sent, "UNCHECKOUT"), ElementsAre("UNCHECKOUT /Home/alice/CancelAppend/doc.txt"))
        << ::testing::PrintToString(sent);
    EXPECT_TRUE(only(sent, "CHECKIN").empty()) << ::testing::PrintToString(sent);
    const auto document = object("/Home/alice/CancelAppend/doc.txt");
    ASSERT_TRUE(document);
    connection->forceFullUpdate(document);
    queueIdle();
    EXPECT_FALSE(connection->isObjectCheckedOutToUs(document));
}

// The merge: an unchanged same-named file gets no task, a changed one is appended as a new version, a new
// one is added, an existing sub-folder is reused.
TEST_F(PutProcessorTest, MergeAppendsChangedSkipsUnchangedAndAddsNew)
{
    const auto destination = serverFolder("Merge");
    write(folder.path() / "first/same.txt", "same");
    write(folder.path() / "first/sub/changed.txt", "v1");
    auto seed = processor<PutProcessor>();
    seed->startWithFolder(destination, {local("first/same.txt"), local("first/sub")}, {}, false);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(complete);
    done = false;
    connection->forceChildUpdate(destination);
    queueIdle();
    s_emulator->clearRequests();

    write(folder.path() / "first/sub/changed.txt", "version two");
    write(folder.path() / "first/sub/new.txt", "new");
    auto merge = processor<PutOrAppendProcessor>();
    bool planned = false;
    merge->prepareWithFolder(destination, {local("first/same.txt"), local("first/sub")},
                             [&](bool ok) { planned = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
    EXPECT_EQ(merge->taskCount(), 2u);
    merge->runTasksWithProperties({}, false);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(complete);
    const auto sent = changes();
    EXPECT_TRUE(only(sent, "MKCOL").empty());
    EXPECT_THAT(only(sent, "PUT"),
                ElementsAre("PUT /Home/alice/Merge/sub/changed.txt", "PUT /Home/alice/Merge/sub/new.txt"));
    EXPECT_THAT(only(sent, "CHECKIN"), ElementsAre("CHECKIN /Home/alice/Merge/sub/changed.txt"));
    EXPECT_EQ(read(onServer("Merge/sub/changed.txt")), "version two");
}

// A failing file asks "Merge Files Warning" while the main thread sits in a job-queue wait; "Ignore" goes
// on with the next file and the log lists the failure. Here the append of a document another user holds
// is refused.
TEST_F(PutProcessorTest, MergeFailureAsksAndIgnoreGoesOnAndLogs)
{
    const auto destination = serverFolder("MergeFail");
    write(folder.path() / "held.txt", "v1");
    auto seed = processor<PutProcessor>();
    seed->startWithFolder(destination, {local("held.txt")}, {}, false);
    ASSERT_TRUE(idle());
    done = false;
    connection->forceChildUpdate(destination);
    queueIdle();
    write(folder.path() / "held.txt", "my changes to it");
    write(folder.path() / "free.txt", "free");
    VelLox::Test::Emulator::Fault refused;
    refused.method = "CHECKOUT";
    refused.path = "/Home/alice/MergeFail/held.txt";
    refused.status = 423;
    refused.message = "held.txt is checked out by bob";
    s_emulator->addFault(refused);
    services.alerts().answer(VelLox::Test::press(1));
    services.alerts().answer({});
    auto merge = processor<PutOrAppendProcessor>();
    bool planned = false;
    merge->prepareWithFolder(destination, {local("held.txt"), local("free.txt")},
                             [&](bool ok) { planned = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
    merge->runTasksWithProperties({}, false);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(idle());
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    const auto& asked = services.alerts().requests().front();
    EXPECT_EQ(asked.title, "Merge Files Warning");
    EXPECT_EQ(asked.buttons, QStringList({"Ignore and log", "Ignore", "Cancel"}));
    EXPECT_TRUE(asked.message.contains("held.txt"));
    grabAlert(asked, "merge-warning-alert");
    EXPECT_EQ(services.alerts().requests().back().title, "Finished Adding files");
    EXPECT_TRUE(fs::exists(onServer("MergeFail/free.txt")));
    EXPECT_EQ(read(onServer("MergeFail/held.txt")), "v1");
    bool logged = false;
    for (const auto& item : merge->processorLog().logMessages())
        logged = logged || item.task().contains("held.txt");
    EXPECT_TRUE(logged);
    EXPECT_FALSE(merge->ignoringErrors());
}

// "Ignore and log" once: the run's later failures are only logged, and the free file still goes up.
TEST_F(PutProcessorTest, IgnoreAndLogOnceLogsTheRestWithoutAsking)
{
    const auto destination = serverFolder("MergeLog");
    write(folder.path() / "held1.txt", "v1");
    write(folder.path() / "held2.txt", "v1");
    auto seed = processor<PutProcessor>();
    seed->startWithFolder(destination, {local("held1.txt"), local("held2.txt")}, {}, false);
    ASSERT_TRUE(idle());
    done = false;
    connection->forceChildUpdate(destination);
    queueIdle();
    write(folder.path() / "held1.txt", "my changes to the first");
    write(folder.path() / "held2.txt", "my changes to the second");
    write(folder.path() / "free.txt", "free");
    for (const char* name : {"held1.txt", "held2.txt"}) {
        VelLox::Test::Emulator::Fault refused;
        refused.method = "CHECKOUT";
        refused.path = std::string("/Home/alice/MergeLog/") + name;
        refused.status = 423;
        refused.message = std::string(name) + " is checked out by bob";
        s_emulator->addFault(refused);
    }
    services.alerts().answer(VelLox::Test::press(0));
    services.alerts().answer({});
    auto merge = processor<PutOrAppendProcessor>();
    bool planned = false;
    merge->prepareWithFolder(destination, {local("held1.txt"), local("held2.txt"), local("free.txt")},
                             [&](bool ok) { planned = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned; }));
    merge->runTasksWithProperties({}, false);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(idle());
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests().front().title, "Merge Files Warning");
    EXPECT_EQ(services.alerts().requests().back().title, "Finished Adding files");
    EXPECT_TRUE(merge->ignoringErrors());
    EXPECT_TRUE(fs::exists(onServer("MergeLog/free.txt")));
    QStringList logged;
    for (const auto& item : merge->processorLog().logMessages())
        logged.push_back(item.task());
    for (const char* name : {"held1.txt", "held2.txt"}) {
        EXPECT_EQ(read(onServer(std::string("MergeLog/") + name)), "v1");
        EXPECT_TRUE(logged.join('\n').contains(name)) << logged.join('\n').toStdString();
    }
}

TEST_F(PutProcessorTest, CancelDuringMergePlanningAnswersNo)
{
    const auto destination = serverFolder("MergeCancel");
    for (int i = 0; i < 300; ++i)
        write(folder.path() / "many" / ("f" + std::to_string(i) + ".txt"), "x");
    auto merge = processor<PutOrAppendProcessor>();
    std::optional<bool> planned;
    merge->prepareWithFolder(destination, {local("many")}, [&](bool ok) { planned = ok; });
    sheet->pressCancel();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return planned.has_value(); }));
    EXPECT_FALSE(*planned);
    EXPECT_TRUE(only(changes(), "PUT").empty());
}

} // namespace
} // namespace VelLox::Gui
