/*
 * Runs real shell scripts from a temporary folder and checks what the script controller and the
 * program runner make of their output, exit status and ending. A controller test writes a script
 * and an XML definition, queues answers for the alerts it expects, then applies the definitions to
 * a file list. The call can change that list and the shared properties, and its result, the alerts
 * raised and these two are then compared. Runner tests call the runner directly for environment,
 * limits, cancelling and trusted folders, or go through the controller to see the same ending
 * reported to the user. Answers and timers are set up before the call, because a run blocks until
 * the script has ended.
 */
#include "guilib/scripts/ClientScriptController.h"
#include "guilib/scripts/ServerProgramRunner.h"

#include "../bridge/LogCapture.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/AlertBuilder.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace VelLox::Gui;
using VelLox::Properties::PropPatchProperties;
using VelLox::Test::LogCapture;
using VelLox::Test::TempDir;

// Prints each argument on a line of its own between brackets, then the nonce variable.
const std::string ArgvScript = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                               "printf 'nonce=[%s]\\n' \"$VELLOX_NONCE\"\n";

// Gives each test its own temporary tree, settings and scripted alerts, with processes that really
// run. The member order matters: `platform` is built from `services` and `processes`, and
// `controller` from `platform`, so moving one above what it uses would read an object not yet
// constructed.
class ClientScriptControllerTest : public testing::Test
{
protected:
    // The current directory becomes the temporary folder, so a stray `touch pwned` run from there
    // leaves its file where `pwned()` looks. It also makes relative names such as "trusted" point
    // at real folders of the test.
    ClientScriptControllerTest()
    {
        PreferenceController::setDefaults(&services.userDefaults());
        scripts = QString::fromStdString((dir.path() / "Scripts").string());
        QDir().mkpath(scripts);
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        controller.setScriptFolder(scripts);
    }
    // Runs before the members are destroyed: the process leaves the temporary folder while that
    // still exists, and the global preferences let go of the defaults that `services` owns.
    ~ClientScriptControllerTest() override
    {
        QDir::setCurrent(savedDirectory);
        PreferenceController::setDefaults(nullptr);
    }

    // The name may hold a subfolder, as in "tools/convert.sh". The result is the full path, which
    // runner tests pass on, while definitions name the script relative to the script folder.
    QString writeScript(const std::string& name, const std::string& body)
    {
        return QString::fromStdString(dir.write("Scripts/" + name, body).string());
    }

    // Wraps the body in the root element and appends the definition to those already set, so the
    // order of calls is the order of the list. A test that wants a fresh start calls
    // `controller.setScripts({})` first. The file name matters too: its middle part, as in
    // "c.preupload.vlscript.xml", ties the definition to an event.
    ClientScriptDefinitionPtr addDefinition(const std::string& name, const std::string& body)
    {
        const auto path = dir.write("Scripts/" + name, "<vellox_script>" + body + "</vellox_script>");
        auto definition = ClientScriptDefinition::createWithFileName(QString::fromStdString(path.string()));
        auto list = controller.scripts();
        list << definition;
        controller.setScripts(list);
        return definition;
    }

    // `files` goes in and out: a script's output can replace its entries. Tags land in the
    // fixture's `properties`, which is not cleared between calls, so a later call in the same test
    // sees the earlier values.
    int apply(QStringList& files, int event = ClientScriptEventPreUpload)
    {
        return controller.applyScriptsForFile(files, properties, {{"x-vellox-link", "x-vellox://h/a b"}},
                                              event);
    }

    // Searches the whole tree, since a command that slipped through could run in the temporary
    // folder or in "Scripts", and then the home folder, which lies outside the tree.
    bool pwned() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.path().filename() == "pwned")
                return true;
        return QFileInfo::exists(QDir::homePath() + "/pwned");
    }

    // Initialized before the constructor's body changes the directory, so it holds the one to
    // return to.
    QString savedDirectory = QDir::currentPath();
    VelLox::Test::TestServices services;
    VelLox::Platform::QtProcesses processes;
    // A copy of the test services in which only the process service is replaced: scripts run for
    // real while alerts and settings stay scripted.
    VelLox::Platform::Services platform = [this] {
        auto real = services.services();
        real.processes = &processes;
        return real;
    }();
    TempDir dir;
    LogCapture capture;
    QString scripts;
    ClientScriptController controller{platform, nullptr};
    PropPatchProperties properties;
};

// Two halves: script names that try to leave the folder or carry shell syntax, then parameters
// that do the same. The final `pwned()` covers both, as they share one temporary tree.
TEST_F(ClientScriptControllerTest, HostileNamesAreRefusedAndHostileParametersStayOneArgument)
{
    writeScript("args.sh", ArgvScript);
    // Sits beside "Scripts", not in it, so "../x.sh" names a file that exists. That makes the
    // first row a refusal instead of a missing script.
    dir.write("x.sh", "touch pwned\n");
    // A script that is there but outside the folder is refused and named to the user; one that is not there
    // fails as the shell fails it, status 127, which the definition's actions decide on: here none, so the
    // file goes on and the user hears that the script failed.
    const struct
    {
        const char* name;
        int result;
        const char* title;
    } names[] = {{"../x.sh", ClientScriptResultSTOP, "The client script %1 could not be run"},
                 {"/bin/x", ClientScriptResultOK, "The client script %1 failed"},
                 {"a;touch pwned", ClientScriptResultOK, "The client script %1 failed"},
                 {"~/x.sh", ClientScriptResultOK, "The client script %1 failed"},
                 // Through a file: no such path.
                 {"args.sh/../../x.sh", ClientScriptResultOK, "The client script %1 failed"}};
    // The definitions are cleared each round so that only the current name runs. Comparing with
    // the count taken before the call shows that this round raised exactly one alert, whatever
    // earlier rounds left in the list.
    for (const auto& c : names) {
        controller.setScripts({});
        addDefinition("h.preupload.vlscript.xml", std::string("<script name=\"") + c.name + "\"/>");
        QStringList files{"/doc.txt"};
        const std::size_t asked = services.alerts().requests().size();
        services.alerts().answer({0});
        EXPECT_EQ(apply(files), c.result) << c.name;
        ASSERT_EQ(services.alerts().requests().size(), asked + 1) << c.name;
        const auto& told = services.alerts().requests().back();
        EXPECT_EQ(told.title, QString(c.title).arg(c.name));
        EXPECT_TRUE(told.message.contains("doc.txt")) << told.message.toStdString();
        if (c.result == ClientScriptResultSTOP)
            EXPECT_TRUE(told.message.contains("\"Trusted program folders\"")) << told.message.toStdString();
        else
            EXPECT_TRUE(told.message.contains("exit status 127")) << told.message.toStdString();
    }
    // A missing script's 127 goes through the actions like any status.
    controller.setScripts({});
    // The same status 127 that let the file go on above now meets an action for it, so SKIP is
    // returned and the alert speaks of files left out instead of a failed script.
    addDefinition("m.preupload.vlscript.xml",
                  "<script name=\"gone.sh\"/><actions><a scriptreturns=\"127\" return=\"SKIP\"/></actions>");
    QStringList missing{"/doc.txt"};
    services.alerts().answer({0});
    EXPECT_EQ(apply(missing), ClientScriptResultSKIP);
    EXPECT_EQ(services.alerts().requests().back().title, "Files left out by the client script gone.sh");

    controller.setScripts({});
    // A parameter starting with "string:" is passed as the text after the prefix, and "fullname"
    // as the file's path. The XML entities are decoded first, so `&#10;` is a real line break
    // inside one argument. The tag value "return" stores the script's output in the property,
    // which is how the test gets to see the arguments.
    addDefinition(
        "p.preupload.vlscript.xml",
        "<script name=\"args.sh\"><p name=\"string:$(touch pwned)\"/><p name=\"string:`touch pwned`\"/>"
        "<p name=\"string:it's &quot;q&quot;\"/><p name=\"string:a b  c\"/>"
        "<p name=\"string:line&#10;two\"/><p name=\"string:-rf\"/><p name=\"fullname\"/></script>"
        "<actions><a return=\"OK\"><t tag=\"vl:Out\" value=\"return\"/></a></actions>");
    // The path holds a semicolon and a space, so it must come back through "fullname" inside a
    // single pair of brackets.
    QStringList files{"/docs/a;touch pwned.txt"};
    EXPECT_EQ(apply(files), ClientScriptResultOK);
    // "[line\ntwo]" is one argument printed over two lines. The last newline belongs to the stored
    // value: the output is not trimmed.
    EXPECT_EQ(QString::fromStdString(properties.getString("vl:Out")),
              "[$(touch pwned)]\n[`touch pwned`]\n[it's \"q\"]\n[a b  c]\n[line\ntwo]\n[-rf]\n"
              "[/docs/a;touch pwned.txt]\nnonce=[]\n");
    EXPECT_FALSE(pwned());
}

TEST_F(ClientScriptControllerTest, OutputNamesReplacementFilesAndStepsChangeTags)
{
    // `cat` ends only when its input does, so the script would hang if its standard input were
    // left open. The 102400 bytes are more than a usual 64 KiB pipe holds, so the output must be
    // read while the script runs. The newline before "> " ends that long line, putting the marker
    // at the start of its own.
    writeScript("tools/convert.sh",
                "cat\nhead -c 102400 /dev/zero | tr '\\0' x\n"
                "printf '\\n> /out/report.pdf\\n>> /out/report.txt\\nignored\\n'\nexit 3\n");
    // This definition and the next belong to another event or name none. If either ran before an
    // upload, the script's output would replace the file list and its status 3 would raise an
    // alert, which the checks below would notice.
    addDefinition("c.precheckin.vlscript.xml", "<script name=\"tools/convert.sh\"/>");
    addDefinition("c.vlscript.xml", "<script name=\"tools/convert.sh\"/>");
    addDefinition("c.preupload.vlscript.xml",
                  "<rules><rule field1=\"filename\" comparator=\"like\" field2=\"*.odt\"/></rules>"
                  "<script name=\"./tools/convert.sh\"/>"
                  "<actions><a><t tag=\"vl:Kind\" value=\"PDF\"/><t tag=\"vl:Old\" value=\"\"/></a>"
                  "<a scriptreturns=\"3\" return=\"STOP\"/></actions>");
    // Set beforehand so that its absence at the end shows that the action's empty value removed
    // it.
    properties.setString("vl:Old", "x");
    // "report.doc" does not match "*.odt", so the script does not run and the list stays as it
    // was.
    QStringList other{"/in/report.doc"};
    EXPECT_EQ(apply(other), ClientScriptResultOK);
    EXPECT_EQ(other, QStringList{"/in/report.doc"});

    QStringList files{"/in/report.odt"};
    // Status 3 meets the first action, which has no status of its own: the file goes on, and the failure
    // is said.
    services.alerts().answer({0});
    EXPECT_EQ(apply(files), ClientScriptResultOK);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().back().title, "The client script ./tools/convert.sh failed");
    // The input is gone from the list and the names after "> " and ">> " took its place, in the
    // order printed. The "ignored" line has no marker and adds nothing.
    EXPECT_EQ(files, (QStringList{"/out/report.pdf", "/out/report.txt"}));
    EXPECT_EQ(properties.getString("vl:Kind"), "PDF");
    EXPECT_FALSE(properties.hasString("vl:Old"));
    // The preference keeps the new names joined by a newline, not the name the upload began with.
    EXPECT_EQ(PreferenceController::lastPutFile(), "/out/report.pdf\n/out/report.txt");
    QStringList unknown{"/in/report.odt"};
    // 5 is not an event the controller knows, and that is reported by a result of its own instead
    // of OK.
    EXPECT_EQ(apply(unknown, 5), ClientScriptResultUnknownEvent);
}

TEST_F(ClientScriptControllerTest, ResultsAlertsAndOrderOfDefinitions)
{
    writeScript("skip.sh", "exit 2\n");
    writeScript("debug.sh", ArgvScript);
    // A definition without a script still has its actions carried out, here an alert and a tag.
    // The XML holds a backslash and an "n", which reach the user as a line break.
    addDefinition(
        "1.preupload.vlscript.xml",
        "<actions><a return=\"OK\" message=\"No script\\nran\"><t tag=\"vl:A\" value=\"1\"/></a></actions>");
    // Status 2 picks this action, and its SKIP stays the result of the run although a third
    // definition follows in the list. Only two alerts are raised in total.
    addDefinition("2.preupload.vlscript.xml", "<script name=\"skip.sh\"/><actions><a scriptreturns=\"2\" "
                                              "return=\"SKIP\" message=\"m\"/></actions>");
    addDefinition("3.preupload.vlscript.xml", "<script name=\"debug.sh\"/>");
    services.alerts().answer({1});
    services.alerts().answer({0});
    QStringList files{"/f.txt"};
    EXPECT_EQ(apply(files), ClientScriptResultSKIP);
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].title, "VelLox Script Alert for /f.txt");
    EXPECT_EQ(services.alerts().requests()[0].message, "No script\nran");
    EXPECT_EQ(services.alerts().requests()[0].buttons, QStringList{"Continue"});
    EXPECT_EQ(services.alerts().requests()[1].buttons, QStringList{"Skip"});
    EXPECT_EQ(properties.getString("vl:A"), "1");

    controller.setScripts({});
    // The action names no status, so it takes the script's 2. The button chosen then decides the
    // result: answer 1 is the second button, "Skip it", which gives SKIP over the action's own OK.
    // Of the four options only the first three become buttons.
    addDefinition(
        "4.preupload.vlscript.xml",
        "<script name=\"skip.sh\"/><actions><a return=\"OK\" message=\"Pick\"><alerts>"
        "<o prompt=\"Go\" return=\"OK\"/><o prompt=\"Skip it\" return=\"SKIP\"/>"
        "<o prompt=\"Stop\" return=\"STOP\"/><o prompt=\"Never\" return=\"OK\"/></alerts></a></actions>");
    services.alerts().answer({1});
    EXPECT_EQ(apply(files), ClientScriptResultSKIP);
    EXPECT_EQ(services.alerts().requests().back().buttons, (QStringList{"Go", "Skip it", "Stop"}));
    // How the three-button alert looks to the user.
    const auto box = VelLox::Platform::AlertBuilder::build(services.alerts().requests().back(), nullptr);
    box->adjustSize();
    VelLox::Test::grabToPng(box.get(), "clientScriptAlert");

    controller.setScripts({});
    addDefinition("5.preupload.vlscript.xml",
                  "<script name=\"debug.sh\"><p name=\"nonce\"/></script>"
                  "<actions><a><t tag=\"vl:Args\" value=\"return\"/></a></actions>");
    // At logging value 3 the script gets "-d" ahead of its own parameters; at 5, set further down,
    // it does not. The empty "nonce" is still passed as an argument, printed as "[]", so
    // parameters after it would keep their positions.
    services.userDefaults().setValue(VelLoxKey_Logging, 3);
    // The user is told once, at the run's end, that the definition's "nonce" is empty and where it is now.
    const auto alertsBefore = services.alerts().requests().size();
    services.alerts().answer({0});
    EXPECT_EQ(apply(files), ClientScriptResultOK);
    EXPECT_EQ(properties.getString("vl:Args"), "[-d]\n[]\nnonce=[]\n");
    EXPECT_TRUE(capture.coreContains("passes \"nonce\" as empty text: scripts read VELLOX_NONCE"));
    ASSERT_EQ(services.alerts().requests().size(), alertsBefore + 1);
    EXPECT_EQ(services.alerts().requests().back().title,
              "The client script 5.preupload.vlscript.xml gets \"nonce\" as empty text");
    EXPECT_TRUE(services.alerts().requests().back().message.contains("VELLOX_NONCE"));
    services.userDefaults().setValue(VelLoxKey_Logging, 5);
    EXPECT_EQ(apply(files), ClientScriptResultOK);
    EXPECT_EQ(properties.getString("vl:Args"), "[]\nnonce=[]\n");
    // The second run gets the same empty "nonce" but adds no alert, since the user has already
    // heard about this definition.
    EXPECT_EQ(services.alerts().requests().size(), alertsBefore + 1) << "told again";
}

// Scripts that could not be loaded: an upload is told its files are not sent, a check-in that its
// documents go without the scripts; each once.
TEST_F(ClientScriptControllerTest, FailedLoadTellsEachEventWhatHappensToItsFiles)
{
    // The state is checked right after the call, so the load must have failed by the time it
    // returns; the rest of the test depends on it.
    controller.loadScripts([](int) {});
    ASSERT_EQ(controller.loadState(), ClientScriptController::LoadState::Failed);
    // Held by reference so that alerts raised later show up in it.
    const auto& asked = services.alerts().requests();
    services.alerts().answer({});
    services.alerts().answer({});
    // The second round repeats both events, and the count of two afterwards shows that it raised
    // nothing. The upload comes first in a round, so its alert is the first in the list.
    for (int round = 0; round < 2; ++round) {
        QStringList files{"/docs/a.txt"};
        EXPECT_EQ(apply(files), ClientScriptResultSTOP);
        QStringList document{"/docs/c.txt"};
        apply(document, ClientScriptEventPreCheckin);
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].message.startsWith("Files are not sent")) << asked[0].message.toStdString();
    EXPECT_TRUE(asked[1].message.startsWith("Documents are checked in without the scripts"))
        << asked[1].message.toStdString();
}

// Adds a runner on the same platform as the controller, so both see the same settings and alerts.
// The base class is built first, so `platform` is ready when the runner is constructed.
class ServerProgramRunnerTest : public ClientScriptControllerTest
{
protected:
    ServerProgramRunner runner{platform};
};

TEST_F(ServerProgramRunnerTest, NonceGoesInTheEnvironmentOnly)
{
    // The added line prints the shell's own command line, with its NUL separators turned into
    // spaces. A nonce passed as an argument would therefore appear in the output again.
    const QString script = writeScript("args.sh", ArgvScript + "cat /proc/$$/cmdline | tr '\\0' ' '\n");
    const auto outcome = runner.runShellScript(script, {"one"}, scripts, {{"VELLOX_NONCE", "s3cr3t"}},
                                               nullptr, "Running args.sh");
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(outcome.output.startsWith("[one]\nnonce=[s3cr3t]\n")) << outcome.output.toStdString();
    // The one occurrence is the "nonce=[...]" line, read from the environment.
    EXPECT_EQ(outcome.output.count("s3cr3t"), 1) << "the nonce is in no argument";
}

TEST_F(ServerProgramRunnerTest, InvalidUtf8CountsAsEmpty)
{
    // The script prints byte 0xFF between two letters, a byte that never occurs in UTF-8. The
    // whole output is dropped, not just that byte, and the run still counts as started.
    const QString script = writeScript("bad.sh", "printf 'a\\377b'\n");
    const auto outcome = runner.runShellScript(script, {}, scripts, {}, nullptr, "bad");
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.output.isEmpty());
}

TEST_F(ServerProgramRunnerTest, LimitAndCancelEndOnlyTheProgramsGroup)
{
    // Started by the test and not by the runner, so it must outlive both endings below. A runner
    // that signalled the test's own process group would end it too.
    QProcess sibling;
    sibling.start("/bin/sleep", {"30"});
    ASSERT_TRUE(sibling.waitForStarted());
    // The first sleep is in the background: ending only the shell would leave it running, which is
    // why the whole group has to be ended.
    const QString sleeper = writeScript("sleeper.sh", "sleep 30 &\nsleep 30\n");

    services.userDefaults().setValue(ServerProgramRunner::TimeLimitKey, 0.5);
    auto outcome = runner.runShellScript(sleeper, {}, scripts, {}, nullptr, "Running sleeper.sh");
    // A program ended at its limit counts as both started and stopped, which sets it apart from
    // one that never ran.
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.stopped);

    services.userDefaults().remove(ServerProgramRunner::TimeLimitKey);
    // The run blocks in its caller while still handling events, so the click has to be arranged
    // before it. The limit has just been removed, so if the dialog were not visible when the timer
    // fires, the script would sleep to its end and `stopped` would be false.
    QTimer::singleShot(300, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "serverProgramBusyDialog" && widget->isVisible()) {
                VelLox::Test::grabToPng(widget, "serverProgramBusyDialog");
                widget->findChild<QPushButton*>("cancelButton")->click();
            }
        }
    });
    QWidget window;
    window.resize(500, 300);
    window.show();
    outcome = runner.runShellScript(sleeper, {}, scripts, {}, &window, "Running sleeper.sh for report.odt");
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(sibling.state(), QProcess::Running);
    sibling.kill();
    sibling.waitForFinished();

    controller.setWindow(&window);
    addDefinition("s.preupload.vlscript.xml", "<script name=\"sleeper.sh\"/>");
    // The runner's setting also governs scripts started by the controller, which turns the stop
    // into STOP for the upload.
    services.userDefaults().setValue(ServerProgramRunner::TimeLimitKey, 0.3);
    QStringList files{"/docs/f.txt"};
    // A script ended at its limit is told at the run's end, naming the file left out.
    services.alerts().answer({0});
    EXPECT_EQ(apply(files), ClientScriptResultSTOP);
    ASSERT_FALSE(services.alerts().requests().empty());
    const auto& told = services.alerts().requests().back();
    EXPECT_EQ(told.title, "The client script sleeper.sh was stopped at its time limit");
    // The message lists the bare file name, not the path "/docs/f.txt".
    EXPECT_EQ(told.message, "These files are not sent:\n\nf.txt");

    // Without the setting there is no limit: only Cancel ends a script.
    services.userDefaults().remove(ServerProgramRunner::TimeLimitKey);
    // Zero stands for no limit, not for one that ends a script at once.
    EXPECT_EQ(runner.timeLimit().count(), 0);
}

// A transfer asks for the scripts without naming a window: the busy dialog sits on the window the user works
// in, window-modal, rather than floating apart from it.
TEST_F(ServerProgramRunnerTest, BusyDialogBelongsToTheWindowTheUserWorksIn)
{
    writeScript("sleeper.sh", "sleep 30\n");
    addDefinition("s.preupload.vlscript.xml", "<script name=\"sleeper.sh\"/>");
    QMainWindow window;
    window.resize(500, 300);
    window.show();
    // No window is given to the controller here, so the active one is what it has to find.
    window.activateWindow();
    QWidget* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer poll;
    // Polls because the moment the dialog appears is not known. Owner and modality are read before
    // the click, since the click ends the run and with it the dialog. An owner left null would
    // mean that the dialog had no parent or was never seen.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != "serverProgramBusyDialog" || !widget->isVisible())
                continue;
            owner = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
            modality = widget->windowModality();
            widget->findChild<QPushButton*>("cancelButton")->click();
        }
    });
    poll.start(50);
    QStringList files{"/report.odt"};
    // The run's end names the file the cancelled script left out.
    services.alerts().answer({0});
    EXPECT_EQ(apply(files), ClientScriptResultSTOP);
    poll.stop();
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().title, "The client script sleeper.sh was cancelled");
    EXPECT_EQ(owner, &window);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(controller.dialogWindow(), &window);

    // A window named by the caller wins over the active one.
    QWidget named;
    // This window is never shown or activated, so it can only be returned because it was named.
    controller.setWindow(&named);
    EXPECT_EQ(controller.dialogWindow(), &named);
}

// The window a busy dialog sits on may close while its program runs (a progress sheet that ends): the wait
// still ends with the program, and nothing touches the dialog that went with the window.
TEST_F(ServerProgramRunnerTest, WindowClosingUnderTheBusyDialogEndsNothingEarly)
{
    const QString script = writeScript("short.sh", "sleep 1\nprintf done\n");
    // On the heap because it is deleted in the middle of the run. The pointer becomes null at that
    // moment, which the timer below relies on when it fires again.
    QPointer<QWidget> window = new QWidget;
    window->resize(400, 200);
    window->show();
    QTimer poll;
    // Waits until the busy dialog is a child of the window, then deletes the window and so the
    // dialog, while the runner is still waiting for the script.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window && window->findChild<QDialog*>("serverProgramBusyDialog"))
            delete window.data();
    });
    poll.start(20);
    const auto outcome = runner.runShellScript(script, {}, scripts, {}, window, "Running short.sh");
    poll.stop();
    // Shows that the window really went away during the run; otherwise the checks below would
    // prove nothing.
    EXPECT_FALSE(window);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitStatus, 0);
    // Printed after the one-second sleep, so the runner kept waiting and reading after its dialog
    // was gone.
    EXPECT_EQ(outcome.output, "done");
}

TEST_F(ServerProgramRunnerTest, TrustedFoldersAllowAbsoluteNames)
{
    const QString tool = QString::fromStdString(dir.write("trusted/tool.sh", "exit 0\n").string());
    services.alerts().answer({0});
    ServerProgramRunner::Refusal refusal = ServerProgramRunner::Refusal::None;
    // No trusted folder is set yet, so an absolute name outside the script folder is refused and
    // the user is told.
    EXPECT_FALSE(runner.resolveProgram(tool, scripts, &refusal));
    EXPECT_EQ(refusal, ServerProgramRunner::Refusal::NotTrusted);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].objectName, "programNotTrustedAlert");
    services.userDefaults().setValue(ServerProgramRunner::TrustedFoldersKey,
                                     QStringList{QString::fromStdString((dir.path() / "trusted").string())});
    // The resolved name is the canonical path, with links followed, so the expected value has to
    // be made canonical as well.
    EXPECT_EQ(runner.resolveProgram(tool, scripts), QFileInfo(tool).canonicalFilePath());
    // Nothing exists at this path, so the reason is Missing and not NotTrusted, even though it
    // begins in the trusted folder.
    EXPECT_FALSE(runner.resolveProgram(tool + "/../../Scripts/none", scripts, &refusal));
    EXPECT_EQ(refusal, ServerProgramRunner::Refusal::Missing);
    // The link's target lies in the folder that is still trusted here, and "link.sh" is refused
    // all the same. Trusted folders open the way for absolute names; they do not let a relative
    // name lead out of the script folder.
    std::filesystem::create_symlink(dir.path() / "trusted/tool.sh", dir.path() / "Scripts/link.sh");
    services.alerts().answer({0});
    EXPECT_FALSE(runner.resolveProgram("link.sh", scripts, &refusal))
        << "a link out of the folder is followed and refused";
    EXPECT_EQ(refusal, ServerProgramRunner::Refusal::NotTrusted);
    // "~/" in a trusted folder is the home folder.
    services.userDefaults().setValue(ServerProgramRunner::TrustedFoldersKey, QStringList{"~/"});
    EXPECT_TRUE(runner.trustedFolders().front().startsWith(QDir::homePath()));
}

// A stored value that names the whole disk or a relative folder trusts nothing: Preferences refuses to store
// one, but the settings file can be written by other hands.
TEST_F(ServerProgramRunnerTest, TheWholeDiskOrARelativeFolderIsNeverTrusted)
{
    const QString tool = QString::fromStdString(dir.write("trusted/tool.sh", "exit 0\n").string());
    // One "../" for each slash in the home path climbs to the root: for "/home/me", which has two,
    // this gives "~/../../".
    const QString up = QStringLiteral("~/") + QString(QStringLiteral("../")).repeated(QDir::homePath().count('/'));
    // Each of these would cover the tool if it were honoured: the first four are spellings of the
    // root, and the last two resolve against the current directory, which the fixture set to the
    // temporary folder.
    for (const QString& folder : {QStringLiteral("/"), QStringLiteral("//"), QStringLiteral("/tmp/.."), up,
                                  QStringLiteral("trusted"), QStringLiteral(".")}) {
        SCOPED_TRACE(folder.toStdString());
        services.userDefaults().setValue(ServerProgramRunner::TrustedFoldersKey, QStringList{folder});
        // The value is dropped when the list is read, so the refusal below follows from an empty
        // list. Each round raises its own alert and needs its own answer.
        EXPECT_TRUE(runner.trustedFolders().isEmpty());
        services.alerts().answer({0});
        ServerProgramRunner::Refusal refusal = ServerProgramRunner::Refusal::None;
        EXPECT_FALSE(runner.resolveProgram(tool, scripts, &refusal));
        EXPECT_EQ(refusal, ServerProgramRunner::Refusal::NotTrusted);
    }
}

} // namespace
