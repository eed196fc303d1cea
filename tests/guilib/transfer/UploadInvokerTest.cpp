/*
 * Runs uploads from local files into folders of the emulated server and checks the alerts, the tag
 * questions, the handler calls and the requests sent. A test writes its files, queues the alert
 * answers, starts an invoker and then waits, before comparing what the fakes recorded. Where the
 * handler is expected, idle() waits for `done`; where it must stay silent, the test waits for a
 * fixed time or another sign. `done` and the recorded lists survive a run, so a test with several
 * uploads resets what its next wait or check relies on.
 */
#include "guilib/transfer/BasicPutInvoker.h"
#include "guilib/transfer/ComplexPutInvoker.h"

#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/FileHolder.h"
#include "guilib/transfer/PutProcessor.h"
#include "guilib/transfer/TransferSuite.h"
#include "platform/ProcOpenFiles.h"
#include "qtsupport/FakeOpenFiles.h"
#include "qtsupport/ScriptedAlerts.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

namespace VelLox::Gui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The controller the invokers are given: the test's connection and sheet, a plain main window.
class UploadController : public Gui::Test::RecordingController
{
public:
    ProgressMonitor* progressController() const override { return sheet; }
    // Borrowed from the fixture, whose shared pointer owns the sheet; null until SetUp fills it
    // in.
    ProgressMonitor* sheet = nullptr;
};

TEST(OpenFilesTextTest, ListsFiveNamesEachApplicationOnceAndCountsTheRest)
{
    QMap<QString, QString> one = {{"/w/a.docx", "soffice.bin"}};
    EXPECT_EQ(ComplexPutInvoker::openFilesText(one),
              "The file: \"/w/a.docx\" is in use by a soffice.bin application.\n\nPlease close the file or "
              "application and try again\n");
    QMap<QString, QString> six;
    // Odd numbers belong to soffice.bin and even ones to gimp. The map is sorted by path, so f1 to
    // f5 are listed, f6 becomes the "1 more", and the applications appear in the order they are
    // first met.
    for (int i = 1; i <= 6; ++i)
        six.insert(QStringLiteral("/w/f%1.odt").arg(i), i % 2 ? "soffice.bin" : "gimp");
    EXPECT_EQ(ComplexPutInvoker::openFilesText(six),
              "\"/w/f1.odt\"\n\"/w/f2.odt\"\n\"/w/f3.odt\"\n\"/w/f4.odt\"\n\"/w/f5.odt\"\n"
              "\nThere are 6 files used by a applications: soffice.bin, gimp, \n"
              "... and 1 more\n\nPlease close the files or applications and try again.\n");
    // Two files held by one application: both paths are listed, the application once, and with no
    // more than five files there is no "more" line.
    QMap<QString, QString> sameApp = {{"/w/a.odt", "soffice.bin"}, {"/w/b.odt", "soffice.bin"}};
    EXPECT_EQ(ComplexPutInvoker::openFilesText(sameApp),
              "\"/w/a.odt\"\n\"/w/b.odt\"\n\nThere are 2 files used by a applications: soffice.bin, \n"
              "\nPlease close the files or applications and try again.\n");
}

class UploadInvokerTest : public VelLox::Test::TransferSuite
{
protected:
    void SetUp() override
    {
        // The base goes first because it makes the connection whose raw pointer the controller is
        // given next.
        VelLox::Test::TransferSuite::SetUp();
        controller.client = connection.get();
        controller.window = &window;
        controller.sheet = sheet.get();
    }
    QString local(const std::string& name) const
    {
        // Only builds the path; the file need not exist, which the clean-up test makes use of.
        return QString::fromStdString((folder.path() / name).string());
    }
    // Tests mostly drop the returned pointer in the statement that starts the upload and still
    // expect the handler, so a running invoker cannot depend on its caller to keep it alive.
    std::shared_ptr<ComplexPutInvoker> invoker(const QStringList& files, const GuiDavFolderPtr& destination)
    {
        auto made = std::make_shared<ComplexPutInvoker>(controller, files, destination);
        made->setTagPrompt(
            [this](const CheckinTagRequest& request) -> std::optional<Properties::PropPatchProperties> {
                // Recorded before the cancel check, so a question that gets cancelled still leaves
                // its text behind.
                tagRequests.push_back(request.fileText);
                if (cancelTags)
                    return std::nullopt;
                Properties::PropPatchProperties properties;
                properties.setString(WebDAV::PropertyNames::Comment, "uploaded");
                return properties;
            });
        return made;
    }
    // Keeps the lines that move content or versions. Folder creation, PROPPATCH and
    // VERSION-CONTROL are dropped, so a plain upload of one file counts as a single line. The
    // blank after each method makes the whole word match.
    std::vector<std::string> puts() const
    {
        std::vector<std::string> kept;
        for (const auto& line : changes())
            if (line.starts_with("PUT ") || line.starts_with("CHECKIN ") || line.starts_with("CHECKOUT "))
                kept.push_back(line);
        return kept;
    }
    void handler(bool complete)
    {
        // Each call adds an entry, so a handler called twice would show up as two values and fail
        // the comparison with a single true.
        handled.push_back(complete);
        done = true;
    }

    // Declared before the controller, so it is destroyed after the controller that points to it.
    QWidget window;
    UploadController controller;
    // Hides the list of the same name in the base class. The prompt set in invoker() fills this
    // one, while the base's tagPrompt() would fill the other.
    QStringList tagRequests;
    // A switch here, not the countdown it hides in the base class: while it is true, every tag
    // question is cancelled.
    bool cancelTags = false;
    std::vector<bool> handled;
};

// Files open elsewhere: "Try Again" once the user closed them goes on without a second alert; "Cancel"
// stops with no handler call; "Force Check In" uploads although they are open.
TEST_F(UploadInvokerTest, OpenFilesAskTryAgainCancelOrForce)
{
    const auto destination = serverFolder("OpenFiles");
    struct Case
    {
        const char* name;
        // Handed to the fake along with the open file. In the case with 1, the look that follows
        // "Try Again" must find nothing open, since one alert is all that is expected.
        int looks;
        // Index into the alert's buttons: 0 is "Try Again", 1 "Cancel", 2 "Force Check In".
        int button;
        bool uploads;
    };
    const Case cases[] = {{"try again", 1, 0, true}, {"cancel", 0, 1, false}, {"force", 0, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left true by the case before, it would let idle() pass before this upload has finished.
        done = false;
        handled.clear();
        s_emulator->clearRequests();
        const std::string name = std::string("open-") + c.name + ".odt";
        write(folder.path() / name, "edited");
        services.openFiles().setOpen({{local(name), "soffice.bin"}}, c.looks);
        // Queued before the start, because the alert comes up while the invoker is running.
        services.alerts().answer(VelLox::Test::press(c.button));
        // The alert log grows over all cases, so each one is measured against its own starting
        // count.
        const auto before = services.alerts().requests().size();
        invoker({local(name)}, destination)->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
        // A cancelled upload gives no signal to wait for. The predicate that is never true lets
        // the full 200 milliseconds pass, so a late request or handler call would still be
        // noticed.
        if (c.uploads)
            ASSERT_TRUE(idle());
        else
            VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        services.openFiles().setOpen({});
        ASSERT_EQ(services.alerts().requests().size(), before + 1);
        EXPECT_EQ(services.alerts().requests().back().buttons,
                  QStringList({"Try Again", "Cancel", "Force Check In"}));
        EXPECT_EQ(services.alerts().requests().back().title, "VelLox Warning");
        grabAlert(services.alerts().requests().back(), QStringLiteral("invoker-open-file-alert"));
        EXPECT_EQ(puts().size(), c.uploads ? 1u : 0u);
        EXPECT_EQ(handled, c.uploads ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

// The machine's own open files: a child holding the file for writing is named in the alert, and "Try
// Again" once it has ended goes on with the upload; a child that only reads does not count; an office lock
// file beside the file counts, and "Cancel" stops; "Force Check In" uploads although the writer holds on.
TEST_F(UploadInvokerTest, RealHoldersOfTheFiles)
{
    const auto destination = serverFolder("RealOpen");
    // Symbolic links are resolved first, because the alert text is compared with this path letter
    // for letter.
    const fs::path dir = fs::canonical(folder.path());
    struct Case
    {
        const char* name;
        const char* redirection; // nullptr: no child
        bool lockFile;
        int button; // -1: no alert
        bool uploads;
    };
    const Case cases[] = {
        {"writer, try again", ">>", false, 0, true},
        {"reader", "<", false, -1, true},
        {"lock file, cancel", nullptr, true, 1, false},
        {"writer, force", ">>", false, 2, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        done = false;
        handled.clear();
        s_emulator->clearRequests();
        // Each case gets a file of its own, held0.odt to held3.odt. A name uploaded by an earlier
        // case could bring up the merge question and spoil the alert count.
        const std::string name = "held" + std::to_string(index++) + ".odt";
        const fs::path file = dir / name;
        write(file, "edited in the office suite");
        // For the third case this makes .~lock.held2.odt# beside held2.odt, with no process
        // holding the file at all.
        if (c.lockFile)
            write(dir / (".~lock." + name + "#"), "Alice,host,alice,15.12.2026 09:00,file:///x;");
        std::optional<VelLox::Test::FileHolder> holder;
        if (c.redirection) {
            holder.emplace(QString::fromLatin1(c.redirection), file);
            // Without a running child the writer cases would have nothing to find, and the reader
            // case would pass without testing anything.
            ASSERT_TRUE(holder->started());
        }
        // The user closes the file while "Try Again" is on the screen: after the first look.
        services.openFiles().useReal(std::make_shared<Platform::ProcOpenFiles>(), [&](int looks) {
            // Of the two writer cases only the one with button 0 lets go; with button 2 the child
            // still holds the file while it is uploaded.
            if (looks == 1 && holder && c.button == 0)
                holder->end();
        });
        // The reader case queues no answer, as no alert may appear.
        if (c.button >= 0)
            services.alerts().answer(VelLox::Test::press(c.button));
        const auto before = services.alerts().requests().size();
        invoker({QString::fromStdString(file.string())}, destination)
            ->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
        // The cancelled case does not wait: its alert is expected to have been raised and answered
        // by the time the call returns.
        if (c.uploads) {
            ASSERT_TRUE(idle());
        }
        // The callback refers to `holder` and `c`, which end with this pass of the loop, so it has
        // to be dropped before then.
        services.openFiles().useReal(nullptr);
        ASSERT_EQ(services.alerts().requests().size(), before + (c.button >= 0 ? 1 : 0));
        if (c.button >= 0) {
            const QString& message = services.alerts().requests().back().message;
            EXPECT_TRUE(message.startsWith(QString("The file: \"%1\" is in use by a ").arg(file.c_str())))
                << message.toStdString();
            // The child shows up under the name sleep. For the lock file only the beginning of the
            // message is checked, since no child is involved.
            if (c.redirection) {
                EXPECT_TRUE(message.contains(" a sleep application")) << message.toStdString();
            }
        }
        EXPECT_EQ(puts().size(), c.uploads ? 1u : 0u);
        EXPECT_EQ(handled, c.uploads ? std::vector<bool>{true} : std::vector<bool>{});
        // Does nothing in the cases that made no lock file.
        fs::remove(dir / (".~lock." + name + "#"));
    }
}

// A same-named item (letter case aside) asks the merge question on the main window; "Abandon Add" uploads
// nothing and calls no handler; "Merge Version(s)" appends the changed file after the tag dialog.
TEST_F(UploadInvokerTest, SameNameAsksTheMergeQuestion)
{
    const auto destination = serverFolder("MergeQ");
    // Kept in a subfolder, so that the second file, whose name differs only in letter case, comes
    // from another place on disk.
    write(folder.path() / "first/Report.txt", "v1");
    auto seed = invoker({local("first/Report.txt")}, destination);
    seed->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    ASSERT_TRUE(idle());
    // The question depends on the item being known in the destination, so the children are read
    // again after the first upload.
    connection->forceChildUpdate(destination);
    queueIdle();

    write(folder.path() / "REPORT.TXT", "version two");
    done = false;
    handled.clear();
    s_emulator->clearRequests();
    services.alerts().answer(VelLox::Test::press(1));
    invoker({local("REPORT.TXT")}, destination)->invokeWithCompletionHandler([this](bool ok) {
        handler(ok);
    });
    // Abandoning calls no handler, so this waits out a fixed time before checking that nothing was
    // sent.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().title, "Files/Folders already exist in Destination");
    EXPECT_EQ(services.alerts().requests().back().buttons, QStringList({"Merge Version(s)", "Abandon Add"}));
    {
        // Escape and the window's close button answer "Abandon Add", which leaves things as they were.
        const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
        EXPECT_EQ(ending.escape, 1);
        EXPECT_EQ(ending.close, 1);
    }
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(puts().empty());
    grabAlert(services.alerts().requests().back(), "invoker-merge-question");

    // The content has to differ from the "v1" on the server; an unchanged file would be left out
    // of the merge, as the test for unchanged files shows.
    write(folder.path() / "first/Report.txt", "version two, merged");
    services.alerts().answer(VelLox::Test::press(0));
    services.alerts().answer({});
    invoker({local("first/Report.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) {
        handler(ok);
    });
    // `done` is still false from the reset above, because the abandoned upload never called the
    // handler, so this waits for the merge itself.
    ASSERT_TRUE(idle());
    EXPECT_EQ(handled, std::vector<bool>{true});
    // The tags travel in a PROPPATCH, which puts() leaves out, so three lines remain for the
    // appended version.
    EXPECT_THAT(puts(),
                ElementsAre("CHECKOUT /Home/alice/MergeQ/Report.txt", "PUT /Home/alice/MergeQ/Report.txt",
                            "CHECKIN /Home/alice/MergeQ/Report.txt"));
}

// "Abandon Add" ends everything: no tag question, no request, no handler, and nothing keeps the invoker.
TEST_F(UploadInvokerTest, AbandonAddCallsNoHandlerAndLetsTheInvokerGo)
{
    const auto destination = serverFolder("Abandon");
    write(folder.path() / "doc.txt", "v1");
    invoker({local("doc.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    ASSERT_TRUE(idle());
    connection->forceChildUpdate(destination);
    queueIdle();
    // Makes it a real change, so the abandoned merge would have had something to send.
    write(folder.path() / "doc.txt", "v2, never sent");
    handled.clear();
    tagRequests.clear();
    s_emulator->clearRequests();
    services.alerts().answer(VelLox::Test::press(1));
    // Watches the invoker without keeping it alive.
    std::weak_ptr<ComplexPutInvoker> abandoned;
    {
        // The block ends the test's own ownership; from then on only references held by the
        // invoker's own work could keep it.
        auto made = invoker({local("doc.txt")}, destination);
        abandoned = made;
        made->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    }
    // idle() would not wait here, since `done` is still true from the first upload. The release of
    // the invoker is the sign that the run is over.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return abandoned.expired(); }));
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().objectName, "mergeQuestionAlert");
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(tagRequests.isEmpty());
    // Uses changes() and not puts(), so a stray folder creation or property request would fail the
    // test too.
    EXPECT_TRUE(changes().empty()) << ::testing::PrintToString(changes());
}

// What the server receives, in order: a plain upload makes its folders before the files, each file sent,
// tagged and put under version control, in walk order; a merge appends a changed file as a version
// (check-out, content, tags, check-in) before it adds the new one.
TEST_F(UploadInvokerTest, RequestOrderOfPlainAndMergedUploads)
{
    // The methods the server received for one target, in order, and where the first and last of them stand.
    struct Seen
    {
        std::vector<std::string> methods;
        // Stays -1 when the target received no request at all.
        std::ptrdiff_t first = -1;
        std::ptrdiff_t last = -1;
    };
    // Filters the log down to one target. For "PUT /Home/alice/Order/top.txt" the blank is at
    // index 3: the three characters before it are the method, everything after it the target.
    const auto seen = [](const std::vector<std::string>& sent, const std::string& target) {
        Seen result;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto blank = sent[i].find(' ');
            // Whole targets are compared, so asking for the folder drop/ does not also pick up
            // drop/inner.txt.
            if (sent[i].substr(blank + 1) != target)
                continue;
            result.methods.push_back(sent[i].substr(0, blank));
            // Set by the first match only, while `last` moves on with each match.
            if (result.first < 0)
                result.first = static_cast<std::ptrdiff_t>(i);
            result.last = static_cast<std::ptrdiff_t>(i);
        }
        return result;
    };
    const std::string order = "/Home/alice/Order/";
    const auto destination = serverFolder("Order");
    write(folder.path() / "top.txt", "top");
    write(folder.path() / "drop/inner.txt", "inner");
    // The file is named before the folder on purpose: the folder must still be made first.
    invoker({local("top.txt"), local("drop")}, destination)->invokeWithCompletionHandler([this](bool ok) {
        handler(ok);
    });
    ASSERT_TRUE(idle());
    auto sent = changes();
    const Seen made = seen(sent, order + "drop/");
    const Seen top = seen(sent, order + "top.txt");
    const Seen inner = seen(sent, order + "drop/inner.txt");
    ASSERT_FALSE(made.methods.empty()) << ::testing::PrintToString(sent);
    EXPECT_EQ(made.methods.front(), "MKCOL");
    EXPECT_THAT(top.methods, ElementsAre("PUT", "PROPPATCH", "VERSION-CONTROL"));
    EXPECT_THAT(inner.methods, ElementsAre("PUT", "PROPPATCH", "VERSION-CONTROL"));
    // Positions in the log give the order: drop/ is created before top.txt is sent, although
    // top.txt was chosen first.
    EXPECT_LT(made.first, top.first);
    // The last request for top.txt comes before the first for inner.txt, so one file is finished
    // before the next begins and their requests do not interleave.
    EXPECT_LT(top.last, inner.first);
    // Lets the second upload find top.txt in the destination and treat it as a merge.
    connection->forceChildUpdate(destination);
    queueIdle();

    write(folder.path() / "top.txt", "top, second version");
    write(folder.path() / "new.txt", "new");
    done = false;
    handled.clear();
    s_emulator->clearRequests();
    // Answers "Merge Version(s)". Only top.txt has a namesake on the server; new.txt goes along as
    // an addition.
    services.alerts().answer(VelLox::Test::press(0));
    invoker({local("top.txt"), local("new.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) {
        handler(ok);
    });
    ASSERT_TRUE(idle());
    EXPECT_EQ(handled, std::vector<bool>{true});
    sent = changes();
    const Seen appended = seen(sent, order + "top.txt");
    const Seen added = seen(sent, order + "new.txt");
    // An existing document is checked out and in around its new content and tags, while
    // VERSION-CONTROL is sent just for a document that is new to the server.
    EXPECT_THAT(appended.methods, ElementsAre("CHECKOUT", "PUT", "PROPPATCH", "CHECKIN"))
        << ::testing::PrintToString(sent);
    EXPECT_THAT(added.methods, ElementsAre("PUT", "PROPPATCH", "VERSION-CONTROL"));
    EXPECT_LT(appended.last, added.first);
}

// The same file is uploaded twice without a change. Choosing to merge then leaves nothing to send,
// so the user is told so, and the run ends before the tag question and without a handler call.
TEST_F(UploadInvokerTest, MergeOfUnchangedFilesFindsNothingToAddAndAsksNoTags)
{
    const auto destination = serverFolder("NoChange");
    write(folder.path() / "same.txt", "same");
    invoker({local("same.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    ASSERT_TRUE(idle());
    connection->forceChildUpdate(destination);
    queueIdle();
    tagRequests.clear();
    handled.clear();
    s_emulator->clearRequests();
    // Two answers in the order of the alerts: the merge question first, then the notice that there
    // is nothing to add.
    services.alerts().answer(VelLox::Test::press(0));
    services.alerts().answer({});
    invoker({local("same.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    // Waits for the second alert, because the handler stays silent and `done` is already true from
    // the first upload. That upload raised no alert, so both counted here belong to the merge.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return services.alerts().requests().size() >= 2; }));
    EXPECT_EQ(services.alerts().requests().back().title, "There are no files to add");
    EXPECT_TRUE(tagRequests.isEmpty());
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(puts().empty());
}

// a.txt and A.txt chosen together: the first is uploaded, the second named to the user.
TEST_F(UploadInvokerTest, NamesDifferingInCaseNeverLandOnEachOther)
{
    const auto destination = serverFolder("Case");
    // The test needs a file system that keeps a.txt and A.txt apart; otherwise the second write
    // would replace the first and both names would read "upper".
    write(folder.path() / "pick/a.txt", "lower");
    write(folder.path() / "pick/A.txt", "upper");
    services.alerts().answer({});
    invoker({local("pick/a.txt"), local("pick/A.txt")}, destination)
        ->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    ASSERT_TRUE(idle());
    // The handler is called even though one file was left out, and just the first name reaches the
    // server.
    EXPECT_THAT(puts(), ElementsAre("PUT /Home/alice/Case/a.txt"));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_TRUE(services.alerts().requests().front().message.contains("pick/A.txt"));
    // Reads the stored file itself, as the request list alone would not show whose content ended
    // up under the name.
    EXPECT_EQ(read(s_emulator->repository() / "tree/Home/alice/Case/a.txt"), "lower");
}

// The tag question is skipped for a folder without document tags when the preference says so; a cancelled
// tag dialog stops with no handler call.
TEST_F(UploadInvokerTest, TagDialogSuppressedOrCancelled)
{
    const auto destination = serverFolder("Tags");
    write(folder.path() / "t1.txt", "t1");
    // The new folder has no document tags, so a comment is all that could be asked for, and the
    // preference suppresses that question.
    services.userDefaults().setValue("SuppressAskForTagsWhenCommentOnly", true);
    invoker({local("t1.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tagRequests.isEmpty());
    EXPECT_EQ(handled, std::vector<bool>{true});

    // With the preference off again the question comes back, which the cancelled run below needs.
    services.userDefaults().setValue("SuppressAskForTagsWhenCommentOnly", false);
    write(folder.path() / "t2.txt", "t2");
    write(folder.path() / "t3.txt", "t3");
    cancelTags = true;
    handled.clear();
    s_emulator->clearRequests();
    invoker({local("t2.txt"), local("t3.txt")}, destination)->invokeWithCompletionHandler([this](bool ok) {
        handler(ok);
    });
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // One question covers the whole selection: its text gives the count of files, and cancelling
    // it stops both uploads.
    EXPECT_EQ(tagRequests, QStringList({"2 files"}));
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(puts().empty());
}

// Server setting 0 cleans every upload; 1 cleans a file of the working area's Contents folder exactly when
// the check-in cleaning preference is 2, and any other file never; 2 leaves it to the upload preference.
TEST_F(UploadInvokerTest, CleanUpDecision)
{
    const auto destination = serverFolder("Clean");
    // Without an argument, getLocalPath() gives the root of the working area, under which the
    // Contents paths of the table are built.
    const QString workingArea = QString::fromStdString(connection->client()->getLocalPath().str());
    struct Case
    {
        WebDAV::CleanOnUploadSetting server;
        int cleanOnUpload;
        int cleanOnCheckin;
        QString file;
        bool clean;
    };
    // The second and third rows differ only in the check-in preference: 2 cleans the Contents
    // file, 1 does not. In the fourth both preferences are 2, yet x.txt lies outside the working
    // area and is kept. The last two show the upload preference deciding once the server leaves it
    // to the user: 2 cleans, 1 keeps.
    const Case cases[] = {
        {WebDAV::CleanOnUpload_Yes, 1, 1, local("x.txt"), true},
        {WebDAV::CleanOnUpload_No, 1, 2, workingArea + "/Contents/a/x.txt", true},
        {WebDAV::CleanOnUpload_No, 1, 1, workingArea + "/Contents/a/x.txt", false},
        {WebDAV::CleanOnUpload_No, 2, 2, local("x.txt"), false},
        {WebDAV::CleanOnUpload_User, 2, 1, local("x.txt"), true},
        {WebDAV::CleanOnUpload_User, 1, 1, local("x.txt"), false},
    };
    for (const auto& c : cases) {
        connection->client()->setCleanOnUpload(c.server);
        services.userDefaults().setValue("CleanOnUpload", c.cleanOnUpload);
        services.userDefaults().setValue("CleanOnCheckin", c.cleanOnCheckin);
        // Asks for the decision alone and starts no upload, so none of the files in the table has
        // to exist.
        EXPECT_EQ(invoker({c.file}, destination)->shouldCleanup(), c.clean)
            << c.file.toStdString() << " " << c.server;
    }
}

// The basic invoker goes straight to the upload: no alert and no tag question, and the local file
// stays where it is even under a server setting that makes the complex invoker clean up.
TEST_F(UploadInvokerTest, BasicUploadAsksNothingAndNeverCleans)
{
    const auto destination = serverFolder("Basic");
    write(folder.path() / "plain.txt", "plain");
    connection->client()->setCleanOnUpload(WebDAV::CleanOnUpload_Yes);
    // Lives on the stack here, unlike the shared invokers above, and stays in scope until idle()
    // has seen the upload end.
    BasicPutInvoker basic(controller, {local("plain.txt")}, destination, QString());
    EXPECT_FALSE(basic.properties().hasString(WebDAV::PropertyNames::Comment));
    basic.invokeWithCompletionHandler([this](bool ok) { handler(ok); });
    ASSERT_TRUE(idle());
    EXPECT_EQ(handled, std::vector<bool>{true});
    // The local file surviving is the proof that nothing was cleaned, as the server setting above
    // asks for cleaning.
    EXPECT_TRUE(fs::exists(folder.path() / "plain.txt"));
    EXPECT_TRUE(services.alerts().requests().empty());
    EXPECT_TRUE(tagRequests.isEmpty());
    // Never started; it only shows that the given text becomes the comment property that would go
    // with the upload.
    BasicPutInvoker commented(controller, {local("plain.txt")}, destination,
                              QStringLiteral("Created in Template Maintenance"));
    EXPECT_EQ(commented.properties().getString(WebDAV::PropertyNames::Comment),
              "Created in Template Maintenance");
}

} // namespace
} // namespace VelLox::Gui
