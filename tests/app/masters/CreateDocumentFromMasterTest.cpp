#include "app/masters/CreateDocumentFromMaster.h"
#include "app/masters/DocumentTemplatesController.h"

#include "MasterSession.h"
#include "guilib/QueueGate.h"
#include "common/FunctionTask.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "guilib/tasks/TaskProcessor.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/ScriptedAlerts.h"
#include "guilib/scripts/ClientScriptController.h"
#include "guilib/scripts/ClientScriptDefinition.h"
#include "platform/QtProcesses.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <future>

namespace VelLox::App {
namespace {

using Gui::PreferenceController;
using VelLox::Test::QueueGate;

const std::string kMasters = "/VelLoxConfig/MasterDocuments/";
const std::string kScripts = "/VelLoxConfig/MasterDocuments Scripts/";

class CreateDocumentFromMasterTest : public Test::MasterSession
{
protected:
    void SetUp() override
    {
        MasterSession::SetUp();
        // Each test's masters in a folder of its own: the suite shares one server.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        own = std::string(info->name()) + "/";
        asAdmin([&] { mkcol(kMasters + own); });
        create = std::make_unique<CreateDocumentFromMaster>(
            services.services(), CreateDocumentFromMaster::Window{[this] { return gui.get(); },
                                                                 [this] { return &controller; }, &window});
        create->setPersonalValues([] { return QMap<QString, QString>(); });
        create->refreshDocumentTemplates();
    }
    void TearDown() override
    {
        if (auto* chooser = create ? create->docTemplatesController() : nullptr; chooser && chooser->isVisible())
            chooser->onClose();
        create.reset();
        MasterSession::TearDown();
    }
    // A run once the server's answer on master documents has come (asked at each login and refresh), as
    // the command is offered.
    void run()
    {
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return create->supported().has_value(); },
                                            std::chrono::seconds(20)));
        create->onCreateDocument();
    }
    DocumentTemplatesController* openChooser()
    {
        run();
        DocumentTemplatesController* chooser = create->docTemplatesController();
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return chooser->isVisible(); }, std::chrono::seconds(20)));
        return chooser;
    }
    // Picks the master of this test's folder and names the new document.
    void pick(DocumentTemplatesController* chooser, const QString& master, const QString& name)
    {
        chooser->selectFolder(chooser->localMasterRoot() + "/" + QString::fromStdString(own).chopped(1));
        chooser->selectMaster(master);
        if (!name.isEmpty())
            chooser->nameField()->setText(name);
    }
    // The sign-in read the configuration and home folders before the test changed them on the server: the
    // session reads the folder's children again, as a later sign-in would have found them.
    void reread(const std::string& path)
    {
        gui->forceChildUpdate(folder(path));
        settle();
    }
    bool runEnds(const std::function<void()>& action)
    {
        QSignalSpy spy(create.get(), &CreateDocumentFromMaster::runEnded);
        action();
        return spy.count() > 0 || spy.wait(20000);
    }

    // Prepares a document named `name` from the plain master Note.txt of this test's folder; the chooser
    // is left on its tags page.
    DocumentTemplatesController* prepare(const QString& name)
    {
        QFile::remove(gui->localPathOfDavObject(destination) + "/" + name + ".txt");
        DocumentTemplatesController* chooser = openChooser();
        pick(chooser, "Note.txt", name);
        chooser->onNext();
        EXPECT_TRUE(chooser->onTagsPage());
        return chooser;
    }
    static std::vector<VelLox::Test::Emulator::Request> puts(const std::string& target)
    {
        std::vector<VelLox::Test::Emulator::Request> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PUT" && request.target == target)
                found.push_back(request);
        return found;
    }

    std::string own;
    std::unique_ptr<CreateDocumentFromMaster> create;
};

TEST_F(CreateDocumentFromMasterTest, FirstRunDownloadsTheMasterFoldersAndUploadsThePreparedDocument)
{
    // No placeholders: the merge has its own tests, and the sample's merge tags would ask for values.
    asAdmin([&] { upload(kMasters + own + "Letter.docx", docx(paragraph("Dear client,")).toStdString()); });
    mkcol("/Home/alice/Snippets/");
    upload("/Home/alice/Snippets/sig.txt", "else 'Ann'");
    reread(kMasters);
    reread("/Home/alice/");
    // A local master the server no longer has.
    const QString local = DocumentTemplatesController(services.services(), gui.get()).localMasterRoot();
    writeFile(local, QString::fromStdString(own) + "Stale.docx");

    run();
    const auto processor = create->downloadProcessor();
    ASSERT_TRUE(processor);
    EXPECT_EQ(processor->taskList()->getDescription(), "Reading Document Templates");
    ASSERT_EQ(processor->taskList()->getTasks().size(), 3u);
    for (const auto& task : processor->taskList()->getTasks())
        EXPECT_EQ(task->getDescription(), "Updating Document Templates");
    DocumentTemplatesController* chooser = create->docTemplatesController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return chooser->isVisible(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(create->documentTemplatesNeeded());
    EXPECT_FALSE(QFileInfo::exists(local + "/" + QString::fromStdString(own) + "Stale.docx"));
    EXPECT_TRUE(QFileInfo::exists(chooser->personalSnippetsFolder() + "/sig.txt"));

    pick(chooser, "Letter.docx", "Made");
    chooser->onNext();
    ASSERT_TRUE(chooser->onTagsPage());
    chooser->afterCreateMenu()->setCurrentIndex(0);
    s_emulator->clearRequests();
    ASSERT_TRUE(runEnds([&] { chooser->onCreate(); }));
    EXPECT_TRUE(controller.calls.contains("selectDavObject"));
    EXPECT_EQ(sentOf({"PUT"}).size(), 1u);
    EXPECT_EQ(last("PUT").target, served("Made.docx"));
    // The mirror's master was copied, never uploaded or changed itself.
    EXPECT_FALSE(chooser->getFilesToAdd().first().startsWith(chooser->localMasterRoot() + "/"));

    // The second run opens the chooser at once.
    chooser->onClose();
    run();
    EXPECT_FALSE(create->downloadProcessor());
    EXPECT_TRUE(chooser->isVisible());

    // After the window's Refresh the next run reads the master folders again.
    chooser->onClose();
    create->refreshDocumentTemplates();
    EXPECT_TRUE(create->documentTemplatesNeeded());
    run();
    EXPECT_TRUE(create->downloadProcessor()) << "a refreshed run used the masters read before";
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return chooser->isVisible(); }, std::chrono::seconds(20)));
}

// A saved server keeps its connection object across logins: a new login still gets a fresh chooser, whose
// first run downloads the master folders again and asks the server again whether it keeps masters.
TEST_F(CreateDocumentFromMasterTest, ANewLoginOnTheSameConnectionDownloadsTheMastersAgain)
{
    asAdmin([&] { upload(kMasters + own + "Letter.docx", docx(paragraph("Dear client,")).toStdString()); });
    reread(kMasters);
    DocumentTemplatesController* first = openChooser();
    first->onClose();
    ASSERT_FALSE(create->documentTemplatesNeeded());

    gui->disconnect();
    gui->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "alice", "alice", false, false, false);
    gui->client()->setServices(DavClient::ClientServices::create());
    gui->startTask(DavClient::LoginTask::create(gui->client()));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(gui->isConnected());
    create->connectionEstablished();
    EXPECT_TRUE(create->documentTemplatesNeeded());
    run();
    EXPECT_TRUE(create->downloadProcessor()) << "the new login used the masters of the last one";
    DocumentTemplatesController* second = create->docTemplatesController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return second->isVisible(); }, std::chrono::seconds(20)));
    second->onClose();
}

// A new login while the last one's download still runs: that download's end neither counts as the new
// login's download nor opens a chooser, and the new login's first run downloads the masters itself.
TEST_F(CreateDocumentFromMasterTest, ADownloadOfTheLastLoginLeavesTheNewOneToDownload)
{
    asAdmin([&] { upload(kMasters + own + "Letter.docx", docx(paragraph("Dear client,")).toStdString()); });
    reread(kMasters);
    run();
    const auto earlier = create->downloadProcessor();
    ASSERT_TRUE(earlier);
    create->connectionEstablished();
    EXPECT_FALSE(create->downloadProcessor());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return earlier.use_count() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(create->documentTemplatesNeeded());
    EXPECT_FALSE(create->docTemplatesController()->isVisible());
    run();
    EXPECT_TRUE(create->downloadProcessor());
    DocumentTemplatesController* chooser = create->docTemplatesController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return chooser->isVisible(); }, std::chrono::seconds(20)));
    chooser->onClose();
}

// A new session while the chooser is on screen leaves it to the user; the next run gets a fresh one.
TEST_F(CreateDocumentFromMasterTest, ANewLoginLeavesTheChooserOnScreenAndRenewsItForTheNextRun)
{
    asAdmin([&] { upload(kMasters + own + "Letter.docx", docx(paragraph("Dear client,")).toStdString()); });
    reread(kMasters);
    QPointer<DocumentTemplatesController> first = openChooser();
    create->connectionEstablished();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(create->documentTemplatesNeeded());
    first->onClose();
    run();
    EXPECT_TRUE(create->downloadProcessor());
    EXPECT_FALSE(first);
    DocumentTemplatesController* second = create->docTemplatesController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return second->isVisible(); }, std::chrono::seconds(20)));
    second->onClose();
}

TEST_F(CreateDocumentFromMasterTest, MasterNamedLikeTheNewDocumentIsUploadedFromTheMirror)
{
    asAdmin([&] { upload(kMasters + own + "Same.txt", "plain master"); });
    reread(kMasters);
    // The run checks the new document out: a working copy left by an earlier run of this test would be asked
    // about.
    QFile::remove(gui->localPathOfDavObject(destination) + "/Same.txt");
    DocumentTemplatesController* chooser = openChooser();
    pick(chooser, "Same.txt", "Same");
    chooser->onNext();
    ASSERT_TRUE(chooser->onTagsPage());
    EXPECT_FALSE(chooser->afterCreateMenu()->isVisible());
    EXPECT_EQ(chooser->getAfterCreateAction(), "CHECKOUT");
    const QString mirror = chooser->localMasterRoot() + "/" + QString::fromStdString(own) + "Same.txt";
    const QDateTime before = QFileInfo(mirror).lastModified();
    s_emulator->clearRequests();
    ASSERT_TRUE(runEnds([&] { chooser->onCreate(); }));
    EXPECT_EQ(chooser->getFilesToAdd(), QStringList{mirror});
    EXPECT_EQ(QFileInfo(mirror).lastModified(), before);
    EXPECT_EQ(last("PUT").target, served("Same.txt"));
}

// A second Create while the first upload still waits in the queue: each upload sends its own prepared
// copy, and the first run still selects and checks out its document.
TEST_F(CreateDocumentFromMasterTest, ASecondCreateWhileTheFirstUploadWaitsSendsBothDocuments)
{
    asAdmin([&] { upload(kMasters + own + "Note.txt", "plain master"); });
    reread(kMasters);
    QSignalSpy ended(create.get(), &CreateDocumentFromMaster::runEnded);
    s_emulator->clearRequests();
    DocumentTemplatesController* first = prepare("First");
    {
        QueueGate gate(*gui);
        first->onCreate();
        prepare("Second")->onCreate();
        EXPECT_EQ(ended.count(), 0);
    }
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended.count() == 2; }, std::chrono::seconds(20)));
    settle();
    for (const char* name : {"First.txt", "Second.txt"}) {
        const auto sent = puts(served(name));
        ASSERT_EQ(sent.size(), 1u) << name;
        EXPECT_EQ(sent[0].body, "plain master") << name;
        EXPECT_LT(sent[0].status, 300) << name;
    }
    EXPECT_EQ(controller.calls.count("selectDavObject"), 2);
    EXPECT_EQ(sentOf({"CHECKOUT"}).size(), 2u);
}

// Two Creates whose uploads run at once, each renamed by a pre-upload script: each run selects and checks
// out its own document, never the one the other run sent last.
TEST_F(CreateDocumentFromMasterTest, TwoUploadsRenamedByAScriptEachOpenTheirOwnDocument)
{
    asAdmin([&] { upload(kMasters + own + "Note.txt", "plain master"); });
    reread(kMasters);
    // The connection's script controller, with real processes and a script that sends "X.txt" as
    // "X-renamed.txt".
    const QString scripts = QDir::tempPath() + "/vellox-rename-scripts-" + QString::number(::getpid());
    writeFile(scripts, "rename.sh",
              "n=\"${1%.txt}-renamed.txt\"\ncp \"$1\" \"$n\"\nprintf '> %s\\n' \"$n\"\n");
    const QString definition =
        writeFile(scripts, "a.preupload.vlscript.xml",
                  "<vellox_script><script name=\"rename.sh\"><p name=\"fullname\"/></script>"
                  "<actions><a return=\"OK\"/></actions></vellox_script>");
    Platform::QtProcesses processes;
    Platform::Services platform = services.services();
    platform.processes = &processes;
    const auto before = Gui::GuiDavClient::managerFactory();
    auto factory = before;
    factory.makeScriptController = [&platform](Gui::GuiDavClient& client) -> std::unique_ptr<QObject> {
        return std::make_unique<Gui::ClientScriptController>(platform, &client);
    };
    Gui::GuiDavClient::setManagerFactory(factory);
    auto* controllerOfScripts = qobject_cast<Gui::ClientScriptController*>(gui->scriptController());
    ASSERT_TRUE(controllerOfScripts);
    controllerOfScripts->setScriptFolder(scripts);
    controllerOfScripts->setScripts({Gui::ClientScriptDefinition::createWithFileName(definition)});

    QSignalSpy ended(create.get(), &CreateDocumentFromMaster::runEnded);
    s_emulator->clearRequests();
    DocumentTemplatesController* first = prepare("First");
    {
        QueueGate gate(*gui);
        first->onCreate();
        prepare("Second")->onCreate();
    }
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended.count() == 2; }, std::chrono::seconds(20)));
    settle();
    Gui::GuiDavClient::setManagerFactory(before);
    QDir(scripts).removeRecursively();
    for (const char* name : {"First-renamed.txt", "Second-renamed.txt"})
        EXPECT_EQ(puts(served(name)).size(), 1u) << name;
    std::vector<std::string> checkedOut;
    for (const auto& request : s_emulator->requests())
        if (request.method == "CHECKOUT")
            checkedOut.push_back(request.target);
    std::sort(checkedOut.begin(), checkedOut.end());
    EXPECT_EQ(checkedOut, (std::vector<std::string>{served("First-renamed.txt"), served("Second-renamed.txt")}));
}

// A reconnection renews the command's connection while an upload waits: the upload, sent on the same
// connection object, still ends in the chosen check-out.
TEST_F(CreateDocumentFromMasterTest, AReconnectionDuringTheUploadStillChecksTheDocumentOut)
{
    asAdmin([&] { upload(kMasters + own + "Note.txt", "plain master"); });
    reread(kMasters);
    DocumentTemplatesController* chooser = prepare("Renewed");
    ASSERT_EQ(chooser->getAfterCreateAction(), "CHECKOUT");
    s_emulator->clearRequests();
    ASSERT_TRUE(runEnds([&] {
        QueueGate gate(*gui);
        chooser->onCreate();
        create->connectionEstablished();
    }));
    settle();
    ASSERT_EQ(puts(served("Renewed.txt")).size(), 1u);
    EXPECT_EQ(puts(served("Renewed.txt"))[0].body, "plain master");
    EXPECT_TRUE(controller.calls.contains("selectDavObject"));
    EXPECT_EQ(sentOf({"CHECKOUT"}), std::vector<std::string>{"CHECKOUT " + served("Renewed.txt")});
}

class TemplateMasterTest : public CreateDocumentFromMasterTest
{
protected:
    void SetUp() override
    {
        CreateDocumentFromMasterTest::SetUp();
        asAdmin([&] { upload(kMasters + own + "Plan.dotx", "template"); });
        reread(kMasters);
        useApplication("LibreOffice Writer");
        chooser = openChooser();
        script = writeFile(chooser->localScriptsFolder(), "docx.LibreOffice Writer.vlTemplate.sh", "exit 0");
        target = gui->localPathOfDavObject(destination) + "/Plan.dotx";
        QFile::remove(target);
        services.processes().clearCalls();
    }
    void openPlan(const QString& name)
    {
        chooser->onRefresh();
        pick(chooser, "Plan.dotx", name);
        ASSERT_TRUE(runEnds([&] { chooser->onOpen(); }));
    }

    DocumentTemplatesController* chooser = nullptr;
    QString script;
    QString target;
};

TEST_F(TemplateMasterTest, ScriptGetsItsArgumentsWithDebugFlagByLogLevel)
{
    struct Case
    {
        int logging;
        QString name;
        QStringList arguments;
    };
    const QString folder = QFileInfo(target).absolutePath();
    const Case cases[] = {
        {5, "Budget \"draft\" 1", {"docx.LibreOffice Writer.vlTemplate.sh", folder, "Plan.dotx", "Budget \"draft\" 1.docx"}},
        {3, "Plan B", {"docx.LibreOffice Writer.vlTemplate.sh", "-d", folder, "Plan.dotx", "Plan B.docx"}},
    };
    for (const Case& c : cases) {
        services.userDefaults().setValue("Logging", c.logging);
        QFile::remove(target);
        services.processes().clearCalls();
        openPlan(c.name);
        EXPECT_TRUE(QFileInfo::exists(target));
        const auto calls = services.processes().calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].request.program, "/bin/sh");
        QStringList arguments = calls[0].request.arguments;
        arguments[0] = QFileInfo(arguments[0]).fileName();
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_GT(calls[0].request.timeLimit.count(), 0);
        chooser = openChooser();
    }
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(TemplateMasterTest, FailingScriptIsReportedWithItsOutput)
{
    Platform::ProcessResult failed;
    failed.started = true;
    failed.exitCode = 3;
    failed.output = "no template engine";
    services.processes().setResult(failed);
    services.alerts().answer({});
    openPlan("Budget");
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "The template script failed");
    EXPECT_EQ(services.alerts().requests()[0].message, "The script ended with status 3.\n\nno template engine");
}

TEST_F(TemplateMasterTest, ExistingWorkingCopyIsReplacedOnlyWhenAsked)
{
    writeFile(QFileInfo(target).absolutePath(), "Plan.dotx", "my edits");
    services.alerts().answer({1, false, {}});
    openPlan("Budget");
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].buttons, (QStringList{"Replace", "Cancel"}));
    EXPECT_EQ(VelLox::Test::endingAnswers(services.alerts().requests()[0]).enter, 1)
        << "Return moves the working copy to the trash";
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "my edits");
    EXPECT_TRUE(services.processes().calls().empty());
    EXPECT_FALSE(services.workspace().calls.contains("moveToTrash " + target));

    chooser = openChooser();
    services.alerts().answer({0, false, {}});
    services.alerts().answer({});
    openPlan("Budget");
    EXPECT_TRUE(services.workspace().calls.contains("moveToTrash " + target));
}

TEST_F(TemplateMasterTest, WorkingFolderThatCannotBeMadeIsReportedWithItsReason)
{
    // A file where the destination's working folder belongs.
    const QString folder = QFileInfo(target).absolutePath();
    QDir(folder).removeRecursively();
    writeFile(QFileInfo(folder).absolutePath(), QFileInfo(folder).fileName(), "in the way");
    services.alerts().answer({});
    openPlan("Budget");
    QFile::remove(folder);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "Error in copying file to temp...");
    EXPECT_EQ(services.alerts().requests()[0].message, "The folder " + folder + " could not be made.");
    EXPECT_TRUE(services.processes().calls().empty());
}

TEST_F(TemplateMasterTest, WithoutScriptTheCopyIsOpened)
{
    QFile::remove(script);
    openPlan("");
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(services.processes().calls().empty());
    EXPECT_TRUE(services.workspace().calls.contains("openFileWith writer.desktop " + target));
}

} // namespace
} // namespace VelLox::App
