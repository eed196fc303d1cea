#include "CommandSession.h"

#include "app/commands/CancelCheckoutProcessor.h"
#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "davlib/WebDavNames.h"
#include "guilib/transfer/CheckinFileNotFoundController.h"
#include "platform/ProcOpenFiles.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

class CheckinUndoTest : public CommandSession
{
protected:
    // A document checked out to alice on the server, read, with a changed working copy unless `changed` is
    // false (then there is none).
    GuiDavObjectPtr checkedOutDocument(GuiDavClient& on, const std::string& path, bool changed = true)
    {
        upload(path, "server");
        checkout(path);
        // The folder is listed again: a listing from before this document would not hold it.
        const auto folder = read(on, path.substr(0, path.find_last_of('/') + 1));
        on.forceChildUpdate(folder);
        on.ensureChildUpdate(folder);
        const GuiDavObjectPtr made = read(on, path);
        if (changed)
            writeWorkingCopy(on, made, "changed locally");
        return made;
    }
    GuiDavObjectPtr checkedOutDocument(const std::string& path, bool changed = true)
    {
        return checkedOutDocument(*gui, path, changed);
    }
    static QString writeWorkingCopy(GuiDavClient& on, const GuiDavObjectPtr& document,
                                    const QByteArray& content)
    {
        const QString path = on.localPathOfDavObject(document);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    static std::vector<std::string> uncheckouts()
    {
        std::vector<std::string> lines;
        for (const auto& line : changes())
            if (line.starts_with("UNCHECKOUT "))
                lines.push_back(line);
        return lines;
    }
};

// A changed document answered "Skip Document" with "Apply to All?" ticked: the later changed documents are
// skipped without a question, the unchanged one is still unlocked.
TEST_F(CheckinUndoTest, ApplyToAllWithSkip)
{
    const auto u1 = checkedOutDocument(base + "u1.odt");
    const auto u2 = checkedOutDocument(base + "u2.odt");
    const auto u3 = checkedOutDocument(base + "u3.odt");
    const auto u4 = checkedOutDocument(base + "u4.odt", false);
    controller.selection = {u1, u2, u4, u3};
    s_emulator->clearRequests();
    alerts().answer(press(1, true));
    const auto undo = GuiAction_cancelCheckout::createWithController(&controller);
    ASSERT_TRUE(undo->can());
    run(*undo);
    ASSERT_EQ(alerts().requests().size(), 1u);
    const auto& question = alerts().requests().front();
    EXPECT_EQ(question.title, "Document has changed");
    EXPECT_EQ(question.message,
              QStringLiteral("Document \"%1\" has changed. ").arg(QString::fromStdString(base + "u1.odt")));
    EXPECT_EQ(question.buttons, QStringList({"Discard Changes", "Skip Document", "Abandon Request"}));
    EXPECT_EQ(question.checkBoxText, "Apply to All?");
    grabAlert(question, "undo-checkout-changed-question");
    EXPECT_EQ(uncheckouts(), std::vector<std::string>({"UNCHECKOUT " + served("u4.odt")}));
    EXPECT_EQ(checkedOutOnServer(base + "u1.odt"), "alice");
    EXPECT_EQ(checkedOutOnServer(base + "u4.odt"), "");
    EXPECT_TRUE(QFileInfo::exists(gui->localPathOfDavObject(u1)));
}

// "Abandon Request" on the second of three: nothing is unlocked and "Nothing Found!" is not shown; a
// selection with nothing to unlock shows it, one whose changed document the user skipped does not.
TEST_F(CheckinUndoTest, AbandonOnTheSecondOfThree)
{
    const auto u1 = checkedOutDocument(base + "u1.odt");
    const auto u2 = checkedOutDocument(base + "u2.odt");
    const auto u3 = checkedOutDocument(base + "u3.odt");
    controller.selection = {u1, u2, u3};
    s_emulator->clearRequests();
    alerts().answer(press(0));
    alerts().answer(press(2));
    run(*GuiAction_cancelCheckout::createWithController(&controller));
    EXPECT_EQ(askedTitles(), QStringList({"Document has changed", "Document has changed"}));
    EXPECT_TRUE(uncheckouts().empty());
    EXPECT_TRUE(sheet.titles.isEmpty() || sheet.titles == QStringList({"Preparing File list"}));

    upload(base + "free.odt");
    const auto processor = std::make_shared<CancelCheckoutProcessor>(*gui);
    alerts().answer(press(0));
    EXPECT_FALSE(processor->startWithObjects({read(base + "free.odt")}));
    EXPECT_EQ(alerts().requests().back().title, "VelLox Undo Lock");
    EXPECT_EQ(alerts().requests().back().message, "Nothing Found!");

    // "Skip Document" (Return) on the only one: kept as asked, and nothing says it was not found.
    const auto skipping = std::make_shared<CancelCheckoutProcessor>(*gui);
    alerts().answer(press(1));
    const auto asked = alerts().requests().size();
    EXPECT_FALSE(skipping->startWithObjects({u1}));
    ASSERT_EQ(alerts().requests().size(), asked + 1);
    EXPECT_EQ(alerts().requests().back().title, "Document has changed");
}

// The sheet's Cancel while a question is up ends the run there, and its owner lets go of it at the
// completion: the walk, back from the question, runs on a processor still alive, and asks and queues
// nothing more.
TEST_F(CheckinUndoTest, CancelWhileAskedEndsTheRunThere)
{
    const auto u1 = checkedOutDocument(base + "u1.odt");
    const auto u2 = checkedOutDocument(base + "u2.odt");
    s_emulator->clearRequests();
    const auto cancellable = std::make_shared<Gui::Test::CountingSheet>();
    auto owner = std::make_shared<CancelCheckoutProcessor>(*gui);
    bool ended = false;
    owner->setProgressWindow(cancellable, false);
    owner->setOnCompleteBlock([&](TaskProcessor&) {
        ended = true;
        owner.reset();
    });
    const std::weak_ptr<CancelCheckoutProcessor> watched = owner;
    bool aliveAfterQuestion = false;
    alerts().whileOpen([&](const Platform::AlertRequest&) {
        cancellable->pressCancel();
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return ended; }));
        aliveAfterQuestion = !watched.expired();
    });
    alerts().answer(press(0));
    alerts().answer(press(0));
    EXPECT_FALSE(owner->startWithObjects({u1, u2}));
    alerts().whileOpen({});
    EXPECT_TRUE(aliveAfterQuestion) << "the processor was gone when its question returned";
    settle();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(askedTitles(), QStringList({"Document has changed"}));
    EXPECT_TRUE(uncheckouts().empty());
    EXPECT_EQ(cancellable->titles, QStringList({"Preparing File list"}));
    EXPECT_EQ(checkedOutOnServer(base + "u1.odt"), "alice");
}

// A folder is asked about once; only the documents inside checked out to the user get tasks, the folder
// itself (not checked out) none.
TEST_F(CheckinUndoTest, FolderSelectionUnlocksWhatIsInside)
{
    mkcol(base + "f/");
    checkedOutDocument(base + "f/in.odt", false);
    upload(base + "f/plain.odt");
    select({base + "f/"});
    s_emulator->clearRequests();
    alerts().answer(press(1));
    run(*GuiAction_cancelCheckout::createWithController(&controller));
    ASSERT_EQ(askedTitles(), QStringList({"Undo Lock includes directory"}));
    EXPECT_TRUE(uncheckouts().empty());
    alerts().answer(press(0));
    run(*GuiAction_cancelCheckout::createWithController(&controller));
    EXPECT_EQ(uncheckouts(), std::vector<std::string>({"UNCHECKOUT " + served("f/in.odt")}));
}

// A configuration document with a changed copy is unlocked without a question and its copy stays, whatever
// the clean-up preference says.
TEST_F(CheckinUndoTest, ConfigurationDocumentIsNeitherAskedNorCleaned)
{
    services.userDefaults().setValue("CleanOnCancelCheckout", true);
    const std::string path = "/VelLoxConfig/Views/" + base.substr(10, base.size() - 11) + ".xml";
    const auto view = checkedOutDocument(path);
    const QString copy = gui->localPathOfDavObject(view);
    controller.selection = {view};
    s_emulator->clearRequests();
    run(*GuiAction_cancelCheckout::createWithController(&controller));
    EXPECT_TRUE(alerts().requests().empty());
    EXPECT_EQ(uncheckouts(), std::vector<std::string>({"UNCHECKOUT " + target(path)}));
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// A child process holds the changed copy open: "Try Again" looks again, "Force Undo-Lock" unlocks without
// the changed question and leaves the copy (read-only) although the preference cleans.
TEST_F(CheckinUndoTest, ForceWhileAChildProcessHoldsTheFile)
{
    services.userDefaults().setValue("CleanOnCancelCheckout", true);
    Platform::ProcOpenFiles openFiles;
    Platform::Services platform = services.services();
    platform.openFiles = &openFiles;
    const auto held = signedIn("alice", platform);
    const auto document = checkedOutDocument(*held, base + "held.odt");
    const QString copy = held->localPathOfDavObject(document);
    QProcess holder;
    holder.start("/bin/sh", {"-c", "exec 3>>\"$0\"; echo ready; exec sleep 60", copy});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    controller.client = held.get();
    controller.selection = {document};
    s_emulator->clearRequests();
    alerts().answer(press(0));
    alerts().answer(press(2));
    const auto undo = GuiAction_cancelCheckout::createWithController(&controller);
    undo->invoke();
    held->nonBlockingWaitAllWithWarnAfter(20);
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(askedTitles(), QStringList({"VelLox Warning", "VelLox Warning"}));
    EXPECT_EQ(alerts().requests()[0].message,
              "The file: \"held.odt\" is in use by another program.\n\nPlease close the file or "
              "application and try again");
    EXPECT_EQ(alerts().requests()[0].buttons, QStringList({"Try Again", "Cancel", "Force Undo-Lock"}));
    EXPECT_EQ(uncheckouts(), std::vector<std::string>({"UNCHECKOUT " + served("held.odt")}));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo(copy).permissions() & QFile::WriteOwner);
    controller.client = gui.get();
}

// The clean-up after a check-in removes working copies below the local root only, judged as paths.
TEST(CheckinCleanUpTest, RemovesOnlyFilesBelowTheLocalRoot)
{
    VelLox::Test::TempDir dir;
    const QString root = QString::fromStdString((dir.path() / "VelLox" / "host").string());
    struct Case
    {
        const char* relative;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"VelLox/host/a.odt", true}, {"VelLox/host/sub/b.odt", true},       {"VelLox/host2/c.odt", false},
        {"elsewhere/d.odt", false},  {"VelLox/host/../host2/e.odt", false},
    };
    QStringList paths;
    for (const Case& c : cases) {
        const std::filesystem::path file = dir.path() / c.relative;
        std::filesystem::create_directories(std::filesystem::weakly_canonical(file).parent_path());
        dir.write(std::filesystem::weakly_canonical(file).lexically_relative(dir.path()).string(), "x");
        paths << QString::fromStdString(file.string());
    }
    GuiAction_checkin::removeCheckedInFiles(root, paths);
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(!QFileInfo::exists(paths[i]), cases[size_t(i)].removed) << cases[size_t(i)].relative;
}

// A check-in of a changed working copy sends its content and checks it in, with the tags of the prompt.
TEST_F(CheckinUndoTest, CheckinSendsTheWorkingCopy)
{
    const auto document = checkedOutDocument(base + "c.odt");
    controller.selection = {document};
    s_emulator->clearRequests();
    const auto checkin = GuiAction_checkin::createWithController(&controller);
    ASSERT_TRUE(checkin->can());
    int prompts = 0;
    checkin->setTagPrompt([&](const CheckinTagRequest&) -> std::optional<Properties::PropPatchProperties> {
        ++prompts;
        return Properties::PropPatchProperties();
    });
    run(*checkin);
    EXPECT_EQ(prompts, 1);
    std::vector<std::string> sent;
    for (const auto& line : changes())
        if (line.starts_with("PUT ") || line.starts_with("CHECKIN "))
            sent.push_back(line);
    EXPECT_EQ(sent, std::vector<std::string>({"PUT " + served("c.odt"), "CHECKIN " + served("c.odt")}));
    EXPECT_EQ(checkedOutOnServer(base + "c.odt"), "");
}

// A run whose upload fails tells its error and nothing more: the document skipped for its missing file
// is not reported after the error alert.
TEST_F(CheckinUndoTest, FailedRunDoesNotReportMissingFilesAfterItsError)
{
    const auto changed = checkedOutDocument(base + "failing.odt");
    const auto missing = checkedOutDocument(base + "missing.odt", false);
    controller.selection = {changed, missing};
    controller.sheet = nullptr;
    s_emulator->addFault(fault("status", "PUT", base + "failing.odt", 500));
    s_emulator->clearRequests();
    alerts().answer(press(0));
    const auto before = alerts().requests().size();
    int skipped = 0;
    // The missing-file dialog runs its own loop after the run's first waits: Skip is pressed once it shows.
    QTimer skipper;
    skipper.setInterval(10);
    QObject::connect(&skipper, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CheckinFileNotFoundController*>(window);
                dialog && dialog->isVisible()) {
                ++skipped;
                skipper.stop();
                dialog->findChild<QPushButton*>("skipThisButton")->click();
            }
    });
    skipper.start();
    const auto checkin = GuiAction_checkin::createWithController(&controller);
    checkin->setTagPrompt([](const CheckinTagRequest&) -> std::optional<Properties::PropPatchProperties> {
        return Properties::PropPatchProperties();
    });
    run(*checkin);
    s_emulator->clearFaults();
    controller.sheet = &sheet;
    EXPECT_EQ(skipped, 1);
    QStringList titles;
    for (auto i = before; i < alerts().requests().size(); ++i)
        titles << alerts().requests()[i].title;
    EXPECT_EQ(titles, QStringList{"Error"});
}

// A check-in the server cuts or refuses, run as from the main window, which has no progress sheet: the
// error reaches the screen with the server's reason; the connection, the document (still checked out) and
// the commands stay usable; the retry offers what the user typed and succeeds; the working copy
// is untouched.
TEST_F(CheckinUndoTest, FailedCheckinIsShownAndTheRetryOffersTheSameComment)
{
    struct Case
    {
        const char* name;
        VelLox::Test::Emulator::Fault fault;
        const char* reason; // in the alert
    };
    VelLox::Test::Emulator::Fault cut = fault("close-mid-request", "PUT", "");
    cut.times = 2; // the client sends a cut upload once more
    VelLox::Test::Emulator::Fault refused = fault("status", "PUT", "", 500);
    refused.message = "Disk full";
    const Case cases[] = {{"cut mid-upload", cut, "Check in: cut mid-upload.odt"},
                          {"refused with a reason", refused, "Disk full"}};
    const std::string comment = WebDAV::PropertyNames::Comment;
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".odt";
        const auto document = checkedOutDocument(base + name);
        const QString copy = gui->localPathOfDavObject(document);
        const std::string before = VelLox::Test::readFile(copy.toStdString());
        controller.selection = {document};
        controller.sheet = nullptr; // as the main window's commands run
        c.fault.path = base + name;
        s_emulator->addFault(c.fault);
        s_emulator->clearRequests();
        const auto requestsBefore = alerts().requests().size();
        alerts().answer(press(0));
        std::vector<Properties::PropPatchProperties> offered;
        const auto prompt =
            [&](const CheckinTagRequest& request) -> std::optional<Properties::PropPatchProperties> {
            offered.push_back(request.remembered);
            Properties::PropPatchProperties typed;
            typed.setString(comment, "first try of " + name);
            return typed;
        };
        const auto first = GuiAction_checkin::createWithController(&controller);
        first->setTagPrompt(prompt);
        run(*first);
        ASSERT_EQ(alerts().requests().size(), requestsBefore + 1);
        const auto& shown = alerts().requests().back();
        EXPECT_EQ(shown.title, "Error");
        EXPECT_TRUE(shown.message.contains(c.reason)) << shown.message.toStdString();
        EXPECT_EQ(checkedOutOnServer(base + name), "alice");
        EXPECT_TRUE(gui->isConnected());
        EXPECT_EQ(VelLox::Test::readFile(copy.toStdString()), before);
        // Whether the client sent the cut upload once more depends on how the cut reached it.
        s_emulator->clearFaults();

        const auto retry = GuiAction_checkin::createWithController(&controller);
        retry->setTagPrompt(prompt);
        ASSERT_TRUE(retry->can());
        run(*retry);
        ASSERT_EQ(offered.size(), 2u);
        EXPECT_TRUE(offered[0].isEmpty());
        EXPECT_EQ(offered[1].getString(comment), "first try of " + name);
        EXPECT_EQ(alerts().requests().size(), requestsBefore + 1);
        EXPECT_EQ(checkedOutOnServer(base + name), "");
        controller.sheet = &sheet;
    }
}

} // namespace
} // namespace VelLox::Gui
