/*
 * Tests how a download to the local disk decides where a server document goes and what it may
 * replace there, for views, check-outs and folder contents. Alerts, package detection and the name
 * prompt are scripted, so a test queues the user's answers first and reads the recorded questions
 * afterwards. Some tests call existingFileDecision directly; others start a whole run against the
 * emulator, wait with idle(), then compare the requests sent and the files left on disk. The done
 * flag and the apply-to-all setting outlive a single processor, so tests that make several set
 * them back between steps.
 */
#include "guilib/transfer/CheckoutObjectProcessor.h"
#include "guilib/transfer/GetFolderContentsProcessor.h"
#include "guilib/transfer/SaveAsValidator.h"
#include "guilib/transfer/ViewObjectProcessor.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/PutTask.h"
#include "davclient/tasks/UnCheckoutTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "guilib/transfer/TransferSuite.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace VelLox::Gui {
namespace {

namespace fs = std::filesystem;
using Platform::AlertAnswer;
using ::testing::ElementsAre;

constexpr const char* kPlan = "/Contents/Projects/plan.txt";

// Adds a scripted "Save As" name prompt and local path helpers to the transfer suite. Answers go
// into names before a run, and the titles the prompt was asked with come out in nameRequests.
class ViewProcessorTest : public Test::TransferSuite
{
protected:
    // Makes a view processor wired to the fixture. Its callbacks capture this, so the processor
    // must not call back after the fixture is gone.
    std::shared_ptr<ViewObjectProcessor> view()
    {
        auto made = ViewObjectProcessor::createWithClient(*connection);
        made->setProgressWindow(sheet);
        // The block sets done to true and nothing here clears it, so a test that starts a second
        // run has to reset the flag itself.
        made->setOnCompleteBlock([this](TaskProcessor&) { done = true; });
        // Takes answers from the front of names, one per prompt. An exhausted list answers like a
        // cancelled dialog, so a test that queues too few names sees the question come back
        // instead of a crash.
        made->setNamePrompt([this](const SaveAsNameRequest& request) -> std::optional<QString> {
            nameRequests.push_back(request.title);
            if (names.empty())
                return std::nullopt;
            const std::optional<QString> name = names.front();
            names.erase(names.begin());
            // A name the validator took may still be taken when the dialog closes: the fake skips it.
            return name;
        });
        return made;
    }
    // Joins a plain name to the fixture's temporary folder, in the QString form that the
    // processors take and return.
    QString local(const std::string& name) const
    {
        return QString::fromStdString((folder.path() / name).string());
    }
    QString root() const { return QString::fromStdString(folder.path().string()); }
    // Changes just the owner's write bit and leaves the other permissions alone; that bit is what
    // separates a read-only copy from a writable one in these tests.
    static void makeWritable(const QString& path, bool writable)
    {
        fs::permissions(path.toStdString(), fs::perms::owner_write,
                        writable ? fs::perm_options::add : fs::perm_options::remove);
    }

    // Queued dialog results, used up from the front: a value is a typed name, nullopt a cancelled
    // dialog.
    std::vector<std::optional<QString>> names;
    QStringList nameRequests;
};

// What stands at the working path, the preference and the user's answer → the question's buttons and the
// path the download goes to.
TEST_F(ViewProcessorTest, ExistingFileDecision)
{
    struct Case
    {
        const char* name;
        // Puts the case's file or folder at the path it is given, before the decision is asked
        // for.
        std::function<void(const QString&)> make;
        int askOnOverwrite;
        QStringList buttons; // empty: no question
        AlertAnswer answer;
        // True when the expected result is an empty path, which is how the processor says the
        // object is to be left out.
        bool skip;
    };
    const auto file = [](const QString& path) { write(path.toStdString(), "local edits"); };
    const Case cases[] = {
        {"nothing", [](const QString&) {}, 1, {}, Platform::AlertAnswer(), false},
        {"read-only copy",
         [&](const QString& p) {
             file(p);
             makeWritable(p, false);
         },
         1,
         {},
         Platform::AlertAnswer(),
         false},
        {"writable changed, ask 2", file, 2, {}, Platform::AlertAnswer(), false},
        {"writable changed, ask 1, skip",
         file,
         1,
         {"Skip", "Overwrite", "Save As"},
         VelLox::Test::press(0),
         true},
        {"writable changed, ask 1, overwrite",
         file,
         1,
         {"Skip", "Overwrite", "Save As"},
         VelLox::Test::press(1),
         false},
        {"plain folder",
         [](const QString& p) { fs::create_directories(p.toStdString() + "/inner"); },
         2,
         {"Skip", "Save As"},
         VelLox::Test::press(0),
         true},
        {"package",
         [this](const QString& p) {
             // A folder counts as a package once the workspace lists its path. Without this entry
             // the case would match "plain folder" above and the question would lack Overwrite.
             fs::create_directories(p.toStdString() + "/Contents");
             services.workspace().packagePaths.push_back(p);
         },
         1,
         {"Skip", "Overwrite", "Save As"},
         VelLox::Test::press(1),
         false},
    };
    // One processor serves all the cases. That works because none of the answers ticks "Apply to
    // all", so no case decides for the next.
    auto run = view();
    const auto plan = object(kPlan);
    ASSERT_TRUE(plan);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own name, case0.txt, case1.txt and so on, so what an earlier case
        // left on disk cannot affect a later one.
        const QString path = local("case" + std::to_string(index++) + ".txt");
        services.userDefaults().setValue("AskOnOverwrite", c.askOnOverwrite);
        c.make(path);
        // The alert record keeps growing across the cases, so a new question shows as a difference
        // from this count, not as an absolute number.
        const auto before = services.alerts().requests().size();
        // An answer is queued just for cases that expect a question; a leftover one would
        // otherwise be taken by the next case that asks.
        if (!c.buttons.isEmpty())
            services.alerts().answer(c.answer);
        // Skip gives an empty path. Overwrite and the cases without a question give back the path
        // unchanged.
        EXPECT_EQ(run->existingFileDecision(path, plan), c.skip ? QString() : path);
        if (c.buttons.isEmpty()) {
            EXPECT_EQ(services.alerts().requests().size(), before);
            continue;
        }
        // Has to be an ASSERT: if no alert came, back() would return an older case's question, or
        // be called on an empty list.
        ASSERT_EQ(services.alerts().requests().size(), before + 1);
        const auto& asked = services.alerts().requests().back();
        EXPECT_EQ(asked.title, "File Already Exists on Your Computer.");
        EXPECT_EQ(asked.buttons, c.buttons);
        EXPECT_EQ(asked.checkBoxText, "Apply to all ?");
        // The message names the file without its folder, for example File: "case3.txt" already
        // exists.
        EXPECT_TRUE(
            asked.message.startsWith(QString("File: \"%1\" already exists").arg(QFileInfo(path).fileName())));
    }
}

// The ticked answer is kept as a number in the preferences: 1 after Skip, 3 after Overwrite. While
// it is set, later conflicts are settled without a question, and a setting of 0 brings the
// question back.
TEST_F(ViewProcessorTest, ApplyToAllAnswersLaterQuestionsAndCheckOutOffersNoSaveAs)
{
    auto run = view();
    const auto plan = object(kPlan);
    write((folder.path() / "a.txt"), "mine");
    write((folder.path() / "b.txt"), "mine too");
    // The second argument ticks the "Apply to all ?" box along with button 0, Skip.
    services.alerts().answer(VelLox::Test::press(0, true));
    EXPECT_EQ(run->existingFileDecision(local("a.txt"), plan), QString());
    EXPECT_EQ(PreferenceController::applyToAllSetting(), 1);
    EXPECT_EQ(run->existingFileDecision(local("b.txt"), plan), QString());
    // Still one alert after two decisions: b.txt was skipped on the strength of the stored answer.
    EXPECT_EQ(services.alerts().requests().size(), 1u);

    // The setting is not held by the processor, so a new processor would still skip silently. It
    // must go back to 0 before the check-out's question can appear.
    PreferenceController::setApplyToAllSetting(0);
    auto checkout = CheckoutObjectProcessor::createWithClient(*connection);
    services.alerts().answer(VelLox::Test::press(1, true));
    EXPECT_EQ(checkout->existingFileDecision(local("a.txt"), plan), local("a.txt"));
    EXPECT_EQ(services.alerts().requests().back().buttons, QStringList({"Skip", "Overwrite"}));
    {
        // Escape and the window's close button answer "Skip", which leaves things as they were.
        const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
        EXPECT_EQ(ending.escape, 0);
        EXPECT_EQ(ending.close, 0);
    }
    // The hyphen in the text is U+2011, the non-breaking one; an ordinary "-" here would not
    // match.
    EXPECT_TRUE(services.alerts().requests().back().message.contains("will not be checked\u2011out"));
    grabAlert(services.alerts().requests().front(), "existing-file-alert-view");
    grabAlert(services.alerts().requests().back(), "existing-file-alert-checkout");
    EXPECT_EQ(PreferenceController::applyToAllSetting(), 3);
    // The stored 3 now decides for b.txt: its own path comes back, and the alert count below stays
    // at two.
    EXPECT_EQ(checkout->existingFileDecision(local("b.txt"), plan), local("b.txt"));
    EXPECT_EQ(services.alerts().requests().size(), 2u);
}

// Overwrite, ticked for all on an earlier file, is never taken for a plain folder at the target: the download
// would replace the folder and everything in it. The question comes, without Overwrite.
TEST_F(ViewProcessorTest, AnOverwriteAppliedToAllNeverTakesAPlainFolder)
{
    auto run = view();
    const auto plan = object(kPlan);
    // The folder is not listed as a package in the workspace, so it is a plain folder despite its
    // file-like name.
    fs::create_directories(folder.path() / "plan.txt");
    write(folder.path() / "plan.txt" / "inner.txt", "keep me");
    // 3 is what a ticked Overwrite leaves behind. For a file it would return the path without
    // asking.
    PreferenceController::setApplyToAllSetting(3);
    services.alerts().answer(VelLox::Test::press(0));
    EXPECT_EQ(run->existingFileDecision(local("plan.txt"), plan), QString());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    // With Overwrite gone, Save As moves to index 1. Code that presses buttons by number must know
    // which set of buttons is shown.
    EXPECT_EQ(services.alerts().requests().back().buttons, QStringList({"Skip", "Save As"}));
    EXPECT_EQ(read(folder.path() / "plan.txt" / "inner.txt"), "keep me");
    PreferenceController::setApplyToAllSetting(0);
}

// A name that exists by the time the dialog closes is refused with "Invalid File" and the whole question
// comes again; a cancelled name dialog asks again too; a free name is the answer.
TEST_F(ViewProcessorTest, SaveAsOntoAnExistingNameAsksAgain)
{
    auto run = view();
    const auto plan = object(kPlan);
    write(folder.path() / "plan.txt", "mine");
    write(folder.path() / "taken.txt", "someone's");
    names = {QString("taken.txt"), std::nullopt, QString("other.txt")};
    // The four presses in order: Save As, which gets taken.txt and is refused; button 0 to dismiss
    // "Invalid File"; Save As, where the name dialog is cancelled; Save As again, which gets
    // other.txt.
    for (int answer : {2, 0, 2, 2})
        services.alerts().answer(VelLox::Test::press(answer));
    EXPECT_EQ(run->existingFileDecision(local("plan.txt"), plan), local("other.txt"));
    QStringList titles;
    for (const auto& request : services.alerts().requests())
        titles.push_back(request.title);
    // Four alerts for three rounds: the refused name adds its own alert, while the cancelled
    // dialog leads straight back to the question.
    EXPECT_EQ(titles, QStringList({"File Already Exists on Your Computer.", "Invalid File",
                                   "File Already Exists on Your Computer.",
                                   "File Already Exists on Your Computer."}));
    EXPECT_EQ(services.alerts().requests()[1].message,
              "\"Save As\" does not permit you to override an existing file");
    // The suggested title keeps the original name in every round and does not pick up the refused
    // taken.txt.
    EXPECT_EQ(nameRequests,
              QStringList({"Save plan.txt as\u2026", "Save plan.txt as\u2026", "Save plan.txt as\u2026"}));
    EXPECT_EQ(read(folder.path() / "taken.txt"), "someone's");
}

// Checks the name rules without any dialog. Surrounding blanks are ignored, the original name is
// refused whatever its case, both slashes are refused, and so is a name already in the folder.
TEST(SaveAsValidatorTest, AcceptsOnlyNewFreeNames)
{
    VelLox::Test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // validator looks.
    std::ofstream(dir.path() / "exists.txt") << "x";
    auto validator = SaveAsValidator::create();
    // Report.txt is never created on disk, so "report.TXT" and " Report.txt " are refused for
    // matching this name, not for an existing file.
    validator->setFilename("Report.txt");
    validator->setFolder(QString::fromStdString(dir.path().string()));
    // The last two cases sit on either side of the length limit: 1024 characters pass, 1025 do
    // not.
    const std::pair<QString, bool> cases[] = {
        {"new.txt", true},
        {"  new.txt  ", true},
        {"report.TXT", false},
        {" Report.txt ", false},
        {"", false},
        {"   ", false},
        {"a/b", false},
        {"a\\b", false},
        {"exists.txt", false},
        {QString(1024, 'n'), true},
        {QString(1025, 'n'), false},
    };
    // The name is cut to 40 characters in the failure text, otherwise the long cases would fill
    // the log.
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(validator->isValidName(name), valid) << name.left(40).toStdString();
}

// The view of a document and a folder: one local folder task per folder, the documents downloaded in
// walk order, their paths recorded.
TEST_F(ViewProcessorTest, ViewRoadDownloadsDocumentsAndFolderContents)
{
    auto run = view();
    const QList<GuiDavObjectPtr> selection = {object(kPlan), object("/Contents/Projects/Meetings/")};
    ASSERT_TRUE(selection[1]);
    // Looking up the selection may itself have reached the server; clearing the log leaves just
    // what the run sends.
    s_emulator->clearRequests();
    EXPECT_TRUE(run->startWithObjects(selection, root(), "View Files"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(run->isComplete());
    const auto sent = changes();
    ASSERT_FALSE(sent.empty());
    // The plan comes first because it was selected first; the folder's documents follow it.
    EXPECT_EQ(sent.front(), "GET /Contents/Projects/plan.txt");
    for (const auto& line : sent)
        EXPECT_TRUE(line.starts_with("GET /Contents/Projects/")) << line;
    EXPECT_TRUE(fs::exists(folder.path() / "plan.txt"));
    EXPECT_TRUE(fs::is_directory(folder.path() / "Meetings"));
    // The recorded paths are keyed by the object's server path and hold the local path it was
    // downloaded to.
    EXPECT_EQ(run->dlPaths().value(selection[0]->path()), local("plan.txt"));
    EXPECT_EQ(run->getObjects().size(), 2);
    EXPECT_EQ(sheet->calls.first(), "start Preparing File list");
}

// When the user skips the one selected file, startWithObjects returns false, yet the run still
// finishes and counts as complete. A caller must not read false as a failed download.
TEST_F(ViewProcessorTest, NothingToDoFinishesWithoutRequests)
{
    auto run = view();
    write(folder.path() / "plan.txt", "mine");
    services.alerts().answer(VelLox::Test::press(0));
    EXPECT_FALSE(run->startWithObjects({object(kPlan)}, root(), "View Files"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(run->isComplete());
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(read(folder.path() / "plan.txt"), "mine");
}

// A download cut mid-body leaves what stood at the target as it was: a file or a package the user chose to
// overwrite, and a read-only package that is replaced without a question, its contents and its mode; by a
// view or by a check-out. Nothing half-fetched stays beside it.
TEST_F(ViewProcessorTest, CutDownloadKeepsTheOldWorkingCopy)
{
    const auto destination = serverFolder("CutFetch");
    const fs::path sources = folder.path() / "sources";
    write(sources / "memo.txt", "the server's memo");
    write(sources / "deck.key/index.xml", "<server deck/>");
    services.workspace().packagePaths.push_back(QString::fromStdString((sources / "deck.key").string()));
    Properties::PropPatchProperties zipped;
    // The server copy of the deck is marked as a zipped package. The memo is uploaded without any
    // property.
    zipped.setString(WebDAV::PropertyNames::CompositeFileType, WebDAV::CompositeFileTypes::PackageZip);
    const auto core = connection->client();
    connection->startTask(DavClient::PutTask::create(core, destination->davFolder(), FileName(),
                                                     FileName((sources / "memo.txt").string()), {}, false));
    connection->startTask(DavClient::PutTask::create(core, destination->davFolder(), FileName(),
                                                     FileName((sources / "deck.key").string()), zipped,
                                                     false));
    // Both uploads must be finished before the folder is refreshed, and the refresh before
    // object() looks them up, or the new documents might not be found.
    ASSERT_TRUE(queueIdle());
    connection->forceChildUpdate(destination);
    ASSERT_TRUE(queueIdle());
    const auto memo = object("/Home/alice/CutFetch/memo.txt");
    const auto deck = object("/Home/alice/CutFetch/deck.key");
    ASSERT_TRUE(memo && deck);

    // One way of running into the cut download. The three flags choose the processor, the kind of
    // target, and whether the local copy starts out read-only.
    struct Case
    {
        const char* name;
        bool checkOut;
        bool package;
        bool readOnly;
    };
    const Case cases[] = {
        {"view, file", false, false, false},
        {"view, package", false, true, false},
        {"view, read-only package", false, true, true},
        {"check-out, file", true, false, false},
        {"check-out, package", true, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        done = false;
        const fs::path target = folder.path() / ("case" + std::to_string(index++));
        const fs::path local = target / (c.package ? "deck.key" : "memo.txt");
        // For a package the watched file lies inside it, under a name the server's deck does not
        // contain. Finding it afterwards shows that the old package was neither replaced nor
        // emptied.
        const fs::path kept = c.package ? local / "Contents/mine.txt" : local;
        write(kept, "my precious edits");
        // An hour older than the server's copy: the local one differs whatever second the test runs in.
        fs::last_write_time(local, fs::last_write_time(local) - std::chrono::hours(1));
        // Without this the local deck.key would be a plain folder, and the button pressed below,
        // number 1, would mean Save As instead of Overwrite.
        if (c.package)
            services.workspace().packagePaths.push_back(QString::fromStdString(local.string()));
        // A read-only copy is replaced without a question, so no answer is queued for it.
        if (c.readOnly)
            DavClient::FileUtils::makeReadonly(FileName(local.string()));
        else
            services.alerts().answer(VelLox::Test::press(1)); // Overwrite
        const auto asked = services.alerts().requests().size();
        // The fault is tied to the GET of this one document, so the check-out request itself is
        // not cut.
        VelLox::Test::Emulator::Fault cut;
        cut.action = "close-mid-body";
        cut.method = "GET";
        cut.path = c.package ? "/Home/alice/CutFetch/deck.key" : "/Home/alice/CutFetch/memo.txt";
        cut.times = 0;
        s_emulator->addFault(cut);

        // Held as the view type so that both kinds of run share the start, the wait and the checks
        // below.
        std::shared_ptr<ViewObjectProcessor> run;
        if (c.checkOut) {
            run = CheckoutObjectProcessor::createWithClient(*connection);
            run->setProgressWindow(sheet);
            run->setOnCompleteBlock([this](TaskProcessor&) { done = true; });
        } else {
            run = view();
        }
        run->startWithObjects({c.package ? deck : memo}, QString::fromStdString(target.string()), "Cut");
        ASSERT_TRUE(idle());
        // Faults are removed after each run, so the next case meets just the one it adds itself.
        s_emulator->clearFaults();
        EXPECT_FALSE(run->isComplete());
        EXPECT_EQ(services.alerts().requests().size(), asked + (c.readOnly ? 0 : 1));
        EXPECT_EQ(read(kept), "my precious edits");
        // Lists everything below the target, so a partial or temporary file left beside the old
        // copy shows up as an extra entry. Directory iteration has no fixed order, hence the sort
        // before the ordered comparison.
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(target))
            left.push_back(fs::relative(entry.path(), target).string());
        std::sort(left.begin(), left.end());
        if (c.package)
            EXPECT_THAT(left, ElementsAre("deck.key", "deck.key/Contents", "deck.key/Contents/mine.txt"));
        else
            EXPECT_THAT(left, ElementsAre("memo.txt"));
        // Read from the inner file when the target is a package, so the read-only case also proves
        // that the mode inside the package survived.
        const bool writable = (fs::status(kept).permissions() & fs::perms::owner_write) != fs::perms::none;
        EXPECT_EQ(writable, !c.readOnly);
        // Releases the document on the shared emulator. It comes after the disk checks, so
        // whatever it does to the local copy cannot disturb them.
        if (c.checkOut)
            connection->startTask(DavClient::UnCheckoutTask::create(
                core, (c.package ? deck : memo)->davObject(), FileName(local.string()), false));
        ASSERT_TRUE(queueIdle());
    }
}

TEST_F(ViewProcessorTest, CheckOutRoadChecksOutAndDownloads)
{
    auto run = CheckoutObjectProcessor::createWithClient(*connection);
    run->setProgressWindow(sheet);
    run->setOnCompleteBlock([this](TaskProcessor&) { done = true; });
    run->startWithObjects({object("/Contents/Projects/budget.csv")}, root(), "Check Out Files");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(run->isComplete());
    // Both requests must be sent and no others, but the test does not fix their order.
    EXPECT_THAT(changes(), ::testing::UnorderedElementsAre("CHECKOUT /Contents/Projects/budget.csv",
                                                           "GET /Contents/Projects/budget.csv"));
    EXPECT_TRUE(fs::exists(folder.path() / "budget.csv"));
    EXPECT_EQ(run->titleForFileName("x"), "Checking Out File: x");
    // One file is one item: the local folder made for it is not counted as a second.
    EXPECT_FALSE(sheet->counts.join('|').contains("of 2")) << sheet->counts.join('|').toStdString();
}

// Names whose accents are decomposed (NFD), composed (NFC) or both: the working copy carries the server's
// bytes, so the monitor maps it back to its document and never offers it as a new file. A file another
// program saved under the other normalisation of a server name maps back too.
TEST_F(ViewProcessorTest, CheckedOutNamesKeepTheServersBytesWhateverTheNormalisation)
{
    // Starts a monitor and waits until it is neither searching nor checking. It returns false
    // after 20 seconds, so callers assert on it before reading any counts.
    const auto settledMonitor = [this](LocalFileMonitor& monitor) {
        monitor.start();
        return VelLox::Test::waitUntil([&] { return !monitor.isSearching() && !monitor.isChecking(); },
                                       std::chrono::seconds(20));
    };
    // The suite shares the emulator and the local folders: documents other tests left checked out, and
    // files they left to be added, are counted first.
    std::int64_t before = 0;
    // The block ends this first monitor before anything is uploaded or checked out, so its figures
    // are a clean baseline for the second one.
    QStringList createdBefore;
    {
        LocalFileMonitor monitor(*connection);
        ASSERT_TRUE(settledMonitor(monitor));
        before = monitor.checkedoutCount();
        createdBefore = monitor.filesCreated();
    }
    createdBefore.sort();
    const std::vector<std::string> names = {
        "cafe\u0301 NFD.txt",
        "caf\u00e9 NFC.txt",
        "Re\u0301sume\u0301 r\u00e9sum\u00e9 mixed.txt",
    };
    // The twin is uploaded in the decomposed form and later written to disk in the composed form,
    // without ever being downloaded.
    const std::string twin = "cafe\u0301 twin.txt";
    const std::string twinComposed = "caf\u00e9 twin.txt";
    const std::string viewed = "vue\u0300 viewed.txt";
    const auto parent = serverFolder("Names");
    ASSERT_TRUE(parent);
    const auto core = connection->client();
    for (const std::string& name : std::vector<std::string>{names[0], names[1], names[2], twin, viewed}) {
        const auto source = folder.path() / "sources" / name;
        write(source, "content of " + name);
        connection->startTask(DavClient::PutTask::create(core, parent->davFolder(), FileName(),
                                                         FileName(source.string()), {}, false));
        ASSERT_TRUE(queueIdle());
    }
    connection->forceChildUpdate(parent);
    ASSERT_TRUE(queueIdle());
    QList<GuiDavObjectPtr> objects;
    GuiDavObjectPtr viewedObject;
    for (const auto& document : parent->documents()) {
        // Compares the server's own name string. The twin is left out of the check-out, so the
        // file written by hand further down is its sole local copy.
        const std::string name = document->davObject()->getBaseFilename();
        if (name == viewed)
            viewedObject = document;
        else if (name != twin)
            objects << document;
    }
    // Five documents were uploaded; without the viewed one and the twin, three remain to be
    // checked out.
    ASSERT_EQ(objects.size(), 3);
    ASSERT_TRUE(viewedObject);

    // A view lands on the working path itself, so it is the read-only copy.
    auto viewRun = view();
    viewRun->startWithObjects({viewedObject}, QString(), "Download Files");
    ASSERT_TRUE(idle());
    // Cleared because the view has already set it, and the check-out below is a second run to wait
    // for.
    done = false;
    ASSERT_TRUE(fs::exists(workingCopy(viewedObject)));
    EXPECT_EQ(fs::status(workingCopy(viewedObject)).permissions() & fs::perms::owner_write, fs::perms::none);

    auto run = CheckoutObjectProcessor::createWithClient(*connection);
    run->setProgressWindow(sheet);
    run->setOnCompleteBlock([this](TaskProcessor&) { done = true; });
    run->startWithObjects(objects, QString(), "Check Out Files");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(run->isComplete());

    const fs::path local = workingCopy(parent);
    std::set<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(local))
        onDisk.insert(entry.path().filename().string());
    // Four names: the three checked out and the viewed one. The twin is missing because nothing
    // has put it on disk yet.
    std::set<std::string> expected(names.begin(), names.end());
    expected.insert(viewed);
    EXPECT_EQ(onDisk, expected);
    // Written after the disk comparison, which it would break, and before the second monitor
    // starts, which has to find it.
    write(local / twinComposed, "saved by another program");

    LocalFileMonitor monitor(*connection);
    ASSERT_TRUE(settledMonitor(monitor));
    QStringList created = monitor.filesCreated();
    created.sort();
    // Had the composed twin not been matched to its decomposed server name, it would appear here
    // as a new file.
    EXPECT_EQ(created, createdBefore);
    // Three more than before: neither the viewed copy nor the twin counts as checked out.
    EXPECT_EQ(monitor.checkedoutCount(), before + 3);
}

// Server names that read as paths stay one component of the download folder.
TEST_F(ViewProcessorTest, HostileNamesStayInsideTheDownloadFolder)
{
    // Records the local path worked out for each document and returns no task, so the naming can
    // be tested without downloading anything.
    class Recording : public MultiObjectProcessor
    {
    public:
        using MultiObjectProcessor::MultiObjectProcessor;
        QStringList paths;

    protected:
        std::shared_ptr<DavClient::MonitoredTask> makeMainTask(const GuiDavObjectPtr&,
                                                               const QString& path) override
        {
            paths << path;
            return nullptr;
        }
    };
    // Server name and expected local name. A slash becomes %2F, and a name that is nothing but
    // dots has them written as %2E. A percent sign already there is not escaped again, and
    // backslashes and a leading dot stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"../../escape-slash.txt", "..%2F..%2Fescape-slash.txt"},
        {"..%2F..%2Fescape-pct.txt", "..%2F..%2Fescape-pct.txt"},
        {"..\\..\\escape-bs.txt", "..\\..\\escape-bs.txt"},
        {".hidden.txt", ".hidden.txt"},
    };
    const auto home = connection->client()->getCollection("/Home/alice/");
    ASSERT_TRUE(home);
    auto recording = std::make_shared<Recording>(*connection);
    for (const auto& [name, expected] : cases) {
        const auto document = GuiDavObject::createWithObject(home->createDocument(name));
        ASSERT_TRUE(document);
        recording->processDavObject(document, root(), false);
        ASSERT_FALSE(recording->paths.isEmpty()) << name;
        EXPECT_EQ(recording->paths.back(), root() + "/" + QString::fromStdString(expected)) << name;
        // Besides the exact text, this asks the library's own path check whether the result still
        // lies below the download folder.
        EXPECT_TRUE(DavClient::FileUtils::isPathBelow(FileName(root().toStdString()),
                                                      FileName(recording->paths.back().toStdString())))
            << name;
    }
}

TEST_F(ViewProcessorTest, FolderContentsRoadMirrorsTheFolder)
{
    // Starts as true so that a callback that never runs, or runs with a failure, fails the test.
    bool failed = true;
    GetFolderContentsProcessor::runWithURL("/Contents/Projects/Meetings/", *connection,
                                           [&](TaskRunner&, bool f) {
                                               failed = f;
                                               done = true;
                                           });
    ASSERT_TRUE(idle());
    EXPECT_FALSE(failed);
    for (const auto& line : changes())
        EXPECT_TRUE(line.starts_with("GET /Contents/Projects/Meetings/")) << line;
}

} // namespace
} // namespace VelLox::Gui
