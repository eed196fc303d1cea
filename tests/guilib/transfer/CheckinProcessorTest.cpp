/*
 * Runs check-ins against an emulated server and checks which requests go out, in what order, and
 * how the working copy and the check-out are left. A test checks documents out, edits, removes or
 * keeps open their working copies, queues the answers to the questions it expects and starts a
 * processor; once the run has ended it reads the request log, the questions asked and the sheet. A
 * subclass of the processor answers its questions from queues, while alerts, open files and
 * scripts are scripted by the fixture. The fixture's done flag outlives a run, so a test that
 * starts another one clears it first.
 */
#include "guilib/transfer/CheckinProcessor.h"

#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "davclient/tasks/PutTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/FileHolder.h"
#include "guilib/transfer/TransferSuite.h"
#include "platform/ProcOpenFiles.h"
#include "qtsupport/FakeOpenFiles.h"
#include "qtsupport/ScriptedAlerts.h"

#include <gmock/gmock.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

namespace VelLox::Gui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The processor with its dialogs answered by the test.
class ScriptedCheckin : public CheckinProcessor
{
public:
    using CheckinProcessor::CheckinProcessor;

    // One answer is used up per question. In the tests' lists the first value checks the document
    // in without content, and the third, when true, is Escape: neither answer.
    std::deque<UnchangedFileAnswer> unchanged;
    // In the tests' lists the first value is the path of a file found, the second cancels and the
    // third skips the rest without asking.
    std::deque<MissingFileAnswer> missing;
    // Questions in the order they came, as text, such as "missing m1.txt more". An empty list
    // shows that the run asked nothing.
    QStringList asked;
    // What happens while the unchanged-file question is up.
    std::function<void()> whileUnchangedAsked;

protected:
    UnchangedFileAnswer askAboutUnchangedFile(const GuiDavObjectPtr& object, const QString& text,
                                              bool) override
    {
        // Noted before the hook runs, so the question is on record even if the hook ends the run.
        asked.push_back("unchanged " + object->baseName() + ": " + text);
        if (whileUnchangedAsked)
            whileUnchangedAsked();
        // The answer is copied before its entry is popped, as a reference would dangle. With an
        // empty queue the answer is a default one, so a question the test did not plan for shows
        // in the list and does not crash the run. These lines also read members after the hook, so
        // the processor must still be alive then.
        const UnchangedFileAnswer answer = unchanged.empty() ? UnchangedFileAnswer{} : unchanged.front();
        if (!unchanged.empty())
            unchanged.pop_front();
        return answer;
    }
    MissingFileAnswer askAboutMissingFile(const GuiDavObjectPtr& object, const QString&) override
    {
        // The suffix records that the processor had several files in hand when it asked, which is
        // when skipping the rest makes sense.
        asked.push_back("missing " + object->baseName() + (multipleFiles() ? " more" : ""));
        const MissingFileAnswer answer = missing.empty() ? MissingFileAnswer{} : missing.front();
        if (!missing.empty())
            missing.pop_front();
        return answer;
    }
};

class CheckinProcessorTest : public Test::TransferSuite
{
protected:
    // Makes a processor for one run, with the fixture watching it and a scripted tag prompt in
    // place of the real dialog. The documents it was prompted for end up in tagRequests.
    std::shared_ptr<ScriptedCheckin> processor()
    {
        auto made = std::make_shared<ScriptedCheckin>(*connection, nullptr);
        observe(*made);
        made->setTagPrompt(tagPrompt("from the dialog"));
        return made;
    }
    // Reads are left out because their number and place do not matter to a check-in; what remains
    // can be compared as an exact sequence.
    static std::vector<std::string> methods()
    {
        std::vector<std::string> kept;
        for (const auto& line : changes())
            if (!line.starts_with("GET "))
                kept.push_back(line);
        return kept;
    }
    // Looks at the owner's write bit and not at what this process may do. For a missing path the
    // permissions are unknown, a value with that bit set, so false says two things: the file is
    // there and it is read-only.
    static bool writable(const fs::path& path)
    {
        return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    }
    // A package of the files added to the folder and checked out; its working copy is made writable.
    GuiDavObjectPtr checkedOutPackage(const GuiDavFolderPtr& parent, const std::string& name,
                                      const std::vector<std::pair<std::string, std::string>>& files)
    {
        // Goes the way a user's package would: build a folder, upload it as a zipped package, list
        // the parent, check the package out. Each task must be finished before the next step,
        // hence the waits in between.
        const auto core = connection->client();
        const fs::path source = folder.path() / "sources" / name;
        for (const auto& [file, content] : files)
            write(source / file, content);
        // Saved an hour ago: the time the upload records is not the second of the edits that follow.
        const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
        // The iterator visits what is inside the folder and not the folder itself, whose time is
        // therefore set separately afterwards.
        for (const auto& entry : fs::recursive_directory_iterator(source))
            fs::last_write_time(entry.path(), then);
        fs::last_write_time(source, then);
        // The scripted workspace takes for packages the paths it is given. The source has to be
        // listed before its upload, and the working copy, a different folder, is added further
        // down.
        services.workspace().packagePaths.push_back(QString::fromStdString(source.string()));
        Properties::PropPatchProperties zipped;
        zipped.setString(WebDAV::PropertyNames::CompositeFileType, WebDAV::CompositeFileTypes::PackageZip);
        connection->startTask(DavClient::PutTask::create(core, parent->davFolder(), FileName(),
                                                         FileName(source.string()), zipped, false));
        EXPECT_TRUE(queueIdle());
        // The package is new on the server, so the parent's children are read again before it is
        // looked up by path.
        connection->forceChildUpdate(parent);
        EXPECT_TRUE(queueIdle());
        const auto package = object("/Home/alice/" + parent->baseName().toStdString() + "/" + name);
        if (!package) {
            // A fatal assertion cannot be used in a function that returns a value. The failure is
            // recorded and a null pointer returned, so callers must check the result.
            ADD_FAILURE() << "no " << name << " on the server";
            return nullptr;
        }
        connection->startTask(DavClient::CheckoutDocumentTask::create(core, package->davObject(),
                                                                      core->getLocalPath(package->davObject())));
        EXPECT_TRUE(queueIdle());
        const fs::path working = workingCopy(package);
        EXPECT_TRUE(fs::is_directory(working));
        services.workspace().packagePaths.push_back(QString::fromStdString(working.string()));
        // The tests rewrite files inside the package, so the whole folder is opened for writing.
        DavClient::FileUtils::makeWriteable(FileName(working.string()));
        return package;
    }
};

// The plain case that the other tests vary: one edited document, no question asked.
TEST_F(CheckinProcessorTest, ChangedDocumentIsUploadedWithTheDialogsTagsAndLeftReadOnly)
{
    const auto parent = serverFolder("Changed");
    const auto doc = checkedOut(parent, "report.txt", "version one");
    ASSERT_TRUE(doc);
    write(workingCopy(doc), "version two, longer");
    services.userDefaults().setValue("CleanOnCheckin", 1);
    auto run = processor();
    run->startWithObjects({doc}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    // The order matters: a CHECKIN turns the checked-out state into a version, so the content and
    // the tags have to be on the server before it.
    EXPECT_THAT(methods(),
                ElementsAre("PUT /Home/alice/Changed/report.txt", "PROPPATCH /Home/alice/Changed/report.txt",
                            "CHECKIN /Home/alice/Changed/report.txt"));
    EXPECT_EQ(tagRequests, QStringList({"report.txt"}));
    EXPECT_NE(s_emulator->requests().back().body.size(), 0u);
    // This also shows that the working copy was kept, since writable() is true for a missing file.
    EXPECT_FALSE(writable(workingCopy(doc)));
    EXPECT_FALSE(run->multipleFiles());
}

// Unchanged: "set tags" checks in without content; "undo" releases the check-out; with apply-to-all the
// second document is not asked about.
TEST_F(CheckinProcessorTest, UnchangedDocumentsAreCheckedInWithoutContentOrReleased)
{
    const auto parent = serverFolder("Unchanged");
    // The working copies are left as the check-out wrote them, which is what makes both documents
    // count as unchanged.
    const auto first = checkedOut(parent, "one.txt", "same");
    const auto second = checkedOut(parent, "two.txt", "same too");
    auto run = processor();
    // The first answer settles one.txt alone, so two.txt is asked about as well and its check-out
    // is undone: two questions in all.
    run->unchanged = {{true, false}, {false, true}};
    run->startWithObjects({first, second}, QString());
    ASSERT_TRUE(idle());
    // There is no PUT for one.txt, since the server has its content already, yet its tags still
    // make a new version.
    EXPECT_THAT(methods(), ElementsAre("PROPPATCH /Home/alice/Unchanged/one.txt",
                                       "CHECKIN /Home/alice/Unchanged/one.txt",
                                       "UNCHECKOUT /Home/alice/Unchanged/two.txt"));
    ASSERT_EQ(run->asked.size(), 2);
    EXPECT_EQ(run->asked[0],
              "unchanged one.txt: File one.txt has not changed.\n\nYou can edit any tags associated "
              "with this file.\n\nIf you do not wish to change anything simply undo the checkout.");

    // Still true from the run above; cleared so that it tells of the end of the next one.
    done = false;
    const auto third = checkedOut(parent, "three.txt", "x");
    auto forced = processor();
    // A forced check-in takes the unchanged file as if its tags were to be set, without asking.
    forced->forceCheckin(true);
    forced->startWithObjects({third}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(forced->asked.isEmpty());
    EXPECT_THAT(methods(), ElementsAre("PROPPATCH /Home/alice/Unchanged/three.txt",
                                       "CHECKIN /Home/alice/Unchanged/three.txt"));

    // Neither answer (Escape): nothing is sent, the run stops before the next document, and both stay
    // checked out.
    done = false;
    const auto fourth = checkedOut(parent, "four.txt", "y");
    const auto fifth = checkedOut(parent, "five.txt", "z");
    // The check-outs just made are dropped from the log, as the list compared below has to be
    // empty.
    s_emulator->clearRequests();
    auto escaped = processor();
    escaped->unchanged = {{false, false, true}};
    escaped->startWithObjects({fourth, fifth}, QString());
    ASSERT_TRUE(idle());
    EXPECT_THAT(methods(), ElementsAre());
    EXPECT_EQ(escaped->asked.size(), 1) << "the run went on after Escape";
    // Asked of both documents: fourth was the one in question, and fifth was not reached.
    EXPECT_TRUE(connection->canCheckinObject(fourth));
    EXPECT_TRUE(connection->canCheckinObject(fifth));
}

// The sheet's Cancel while a question is up ends the run there, and its owner lets go of it at the
// completion: the walk, back from the question, runs on a processor still alive, and neither queues what
// it had planned nor opens the sheet again.
TEST_F(CheckinProcessorTest, CancelWhileAskedEndsTheRunThereAndTheWalkOutlivesItsOwner)
{
    const auto parent = serverFolder("Released");
    const auto edited = checkedOut(parent, "edited.txt", "one");
    const auto same = checkedOut(parent, "same.txt", "two");
    // The edited document comes first, so its upload is already planned when the question about
    // same.txt comes up. That nothing is sent shows that the plan was dropped.
    write(workingCopy(edited), "one, edited");
    s_emulator->clearRequests();
    auto owner = processor();
    // The block lets go of the test's pointer from inside the processor's own callback. It
    // therefore reads isComplete() first and touches nothing of the processor after the reset.
    owner->setOnCompleteBlock([&](TaskProcessor& run) {
        finished = run.isComplete();
        done = true;
        owner.reset();
    });
    // A weak pointer does not keep the processor alive, so it can show both that it lives through
    // the question and that it is gone afterwards.
    const std::weak_ptr<ScriptedCheckin> watched = owner;
    bool aliveAfterQuestion = false;
    owner->unchanged = {{false, false, true}};
    // Cancel is pressed and its completion awaited while the question is still on the stack. When
    // waitUntil returns, owner is empty, and whatever keeps the processor alive is not the test.
    owner->whileUnchangedAsked = [&] {
        sheet->pressCancel();
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return done; }));
        aliveAfterQuestion = !watched.expired();
    };
    // The question comes up inside this call, so the flag below is set when it returns. From here
    // on owner may be empty, which is why the checks go through watched.
    owner->startWithObjects({edited, same}, QString());
    EXPECT_TRUE(aliveAfterQuestion) << "the processor was gone when its question returned";
    ASSERT_TRUE(idle());
    EXPECT_FALSE(finished);
    // Nothing holds on to the processor once the run has been wound up.
    EXPECT_TRUE(watched.expired());
    EXPECT_THAT(methods(), ElementsAre());
    // One start and one finish: the sheet was not opened a second time for the upload.
    EXPECT_EQ(sheet->calls.join(", ").toStdString(), "start Preparing File list, finish");
    EXPECT_TRUE(connection->canCheckinObject(edited));
}

// The comment goes into a per-document copy: the third document carries one comment, not three. A
// pre-check-in script may change a document's tags but cannot stop its check-in: b.txt, whose script
// answers STOP, is checked in all the same with the tag the script set.
TEST_F(CheckinProcessorTest, CommentIsSetOncePerDocumentAndScriptsCannotStopOne)
{
    const auto parent = serverFolder("Comment");
    QList<GuiDavObjectPtr> docs;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        docs.push_back(checkedOut(parent, name, "old"));
        write(workingCopy(docs.back()), std::string("new content of ") + name);
    }
    // Answers for the script of each document. The tags come by reference, so what is set here
    // goes into the check-in; 0 lets the document pass, and 3 is the STOP that must have no
    // effect.
    fakeScripts().answer = [](const QString& file, Properties::PropPatchProperties& properties) {
        if (!file.endsWith("b.txt"))
            return 0;
        properties.setString("VELLOX:/Stamp", "stamped by the script");
        return 3;
    };
    auto run = processor();
    run->setComment("Quarterly figures");
    run->startWithObjects(docs, QString());
    ASSERT_TRUE(idle());
    // A comment set beforehand takes the place of the tag prompt, so no document is asked about.
    EXPECT_TRUE(tagRequests.isEmpty());
    int proppatches = 0;
    for (const auto& request : s_emulator->requests()) {
        if (request.method != "PROPPATCH")
            continue;
        ++proppatches;
        // Counts how often the comment stands in the body. If one set of tags were shared and
        // added to for each document, a.txt would carry it once, b.txt twice and c.txt three
        // times.
        std::size_t count = 0;
        for (auto at = request.body.find("Quarterly figures"); at != std::string::npos;
             at = request.body.find("Quarterly figures", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << request.target;
        // Compares two yes-or-no answers, so it checks both directions: the stamp is in the
        // request for b.txt and in no other.
        EXPECT_EQ(request.body.find("stamped by the script") != std::string::npos,
                  request.target.find("b.txt") != std::string::npos)
            << request.target;
    }
    // Keeps the loop above honest: with no PROPPATCH in the log it would have checked nothing.
    EXPECT_EQ(proppatches, 3);
    std::vector<std::string> checkins;
    for (const auto& line : methods())
        if (line.starts_with("CHECKIN "))
            checkins.push_back(line);
    EXPECT_THAT(checkins,
                ElementsAre("CHECKIN /Home/alice/Comment/a.txt", "CHECKIN /Home/alice/Comment/b.txt",
                            "CHECKIN /Home/alice/Comment/c.txt"));
    ASSERT_EQ(scripts->calls.size(), 3u);
    EXPECT_EQ(scripts->calls[0].event, 1);
    // The number given to the script counts from 1, so the third call carries 3.
    EXPECT_EQ(scripts->calls[2].dictionary.value("this-file-number").toString(), "3");
}

// Missing files: skip-all answers the rest without asking; the report counts them all; cancel shows none.
TEST_F(CheckinProcessorTest, MissingFilesAreRememberedAndReported)
{
    const auto parent = serverFolder("Missing");
    QList<GuiDavObjectPtr> docs;
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"}) {
        docs.push_back(checkedOut(parent, name, "x"));
        fs::permissions(workingCopy(docs.back()), fs::perms::owner_write, fs::perm_options::add);
        // The document stays checked out on the server while its working copy is gone, which is
        // the case the question is about.
        fs::remove(workingCopy(docs.back()));
    }
    auto run = processor();
    // A single answer for three documents. If the run asked again, the second question would show
    // in the list below.
    run->missing = {{QString(), false, true}};
    run->startWithObjects(docs, QString());
    ASSERT_TRUE(idle());
    EXPECT_EQ(run->asked, QStringList({"missing m1.txt more"}));
    // The two documents that were not asked about are counted too.
    EXPECT_EQ(run->missingFiles().size(), 3);
    EXPECT_TRUE(methods().empty());
    services.alerts().answer({});
    run->reportErrors();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().back().title, "Some files were missing");
    EXPECT_EQ(services.alerts().requests().back().message,
              "Warning: 3 files were missing, so could not be checked in.");

    done = false;
    auto cancelled = processor();
    cancelled->missing = {{QString(), true, false}};
    cancelled->startWithObjects({docs[0]}, QString());
    ASSERT_TRUE(idle());
    EXPECT_EQ(cancelled->asked, QStringList({"missing m1.txt"}));
    cancelled->reportErrors();
    // Still the one alert from the run before: after a cancel the report stays silent.
    EXPECT_EQ(services.alerts().requests().size(), 1u);
}

// A file open for writing: "Try Again" looks again (the user closed it meanwhile), "Cancel" plans nothing
// further, "Force Check In" goes on although it is open.
TEST_F(CheckinProcessorTest, FileInUseAsksUntilClosedCancelledOrForced)
{
    const auto parent = serverFolder("InUse");
    const auto doc = checkedOut(parent, "open.docx", "old");
    const QString path = connection->localPathOfDavObject(doc);
    write(workingCopy(doc), "edited in the office suite");
    struct Case
    {
        const char* name;
        // How many looks find the file open: with 1, the first look does and the one after "Try
        // Again" does not. 0 does not mean closed, as the cases that pass it still get their
        // alert.
        int looksOpen;
        // Places in the alert's row of buttons: 0 is "Try Again", 1 "Cancel" and 2 "Force Check
        // In".
        std::vector<int> buttons;
        bool checkedIn;
    };
    const Case cases[] = {{"try again", 1, {0}, true}, {"cancel", 0, {1}, false}, {"force", 0, {2}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done = false;
        s_emulator->clearRequests();
        // The alerts of earlier cases stay on record, so each case counts from here.
        const auto before = services.alerts().requests().size();
        services.openFiles().setOpen({{path, "soffice.bin"}}, c.looksOpen);
        for (int button : c.buttons)
            services.alerts().answer(VelLox::Test::press(button));
        auto run = processor();
        // A spare answer, used if the working copy should compare unchanged; it lets the check-in
        // go ahead, so the outcome still depends on the button alone.
        run->unchanged = {{true, false}};
        run->startWithObjects({doc}, QString());
        ASSERT_TRUE(idle());
        services.openFiles().setOpen({});
        // One alert for each press. For "Try Again" this shows that the second look found the file
        // closed and did not ask again.
        ASSERT_EQ(services.alerts().requests().size(), before + c.buttons.size());
        const auto& asked = services.alerts().requests().back();
        EXPECT_EQ(asked.title, "VelLox Warning");
        EXPECT_EQ(asked.message, "The file: \"open.docx\" is in use by another program.\n\nPlease "
                                 "close the file or application and try again");
        EXPECT_EQ(asked.buttons, QStringList({"Try Again", "Cancel", "Force Check In"}));
        bool sentCheckin = false;
        for (const auto& line : methods())
            sentCheckin = sentCheckin || line.starts_with("CHECKIN");
        EXPECT_EQ(sentCheckin, c.checkedIn);
        EXPECT_EQ(run->cancelled(), !c.checkedIn);
        if (c.checkedIn) {
            // Checked in: check it out again for the next case.
            const auto core = connection->client();
            connection->startTask(DavClient::CheckoutDocumentTask::create(
                core, doc->davObject(), core->getLocalPath(doc->davObject())));
            queueIdle();
            // After the new check-out the copy equals the server's, so it needs another edit to
            // count as changed.
            write(workingCopy(doc), std::string("edited again ") + c.name);
        }
    }
}

// The machine's own open files: a child writing to the first working copy and "Cancel" plan nothing, not
// even the second document; a child that only reads does not count; an office lock file beside the file
// asks, and "Force Check In" checks in.
TEST_F(CheckinProcessorTest, RealHoldersOfTheWorkingCopy)
{
    const auto parent = serverFolder("RealInUse");
    struct Case
    {
        const char* name;
        // Redirections as a shell writes them: ">>" opens the file for appending, "<" for reading.
        const char* redirection; // nullptr: no child
        bool lockFile;
        int button; // -1: no alert
        bool checkedIn;
    };
    const Case cases[] = {
        {"writer, cancel", ">>", false, 1, false},
        {"reader", "<", false, -1, true},
        {"lock file, force", nullptr, true, 2, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        done = false;
        // Each case has documents of its own, held0 to held2, so a check-out left over by the
        // cancelled case does not affect the next.
        const std::string stem = "held" + std::to_string(index++);
        const auto first = checkedOut(parent, stem + ".odt", "old");
        const auto second = checkedOut(parent, stem + "-next.odt", "old");
        for (const auto& doc : {first, second}) {
            fs::permissions(workingCopy(doc), fs::perms::owner_write, fs::perm_options::add);
            write(workingCopy(doc), "edited in the office suite");
        }
        const fs::path file = workingCopy(first);
        // The lock file's name is made from the document's: held2.odt gets .~lock.held2.odt# in
        // the same folder. In this case no process has the document open, so the lock file alone
        // has to raise the question.
        if (c.lockFile)
            write(file.parent_path() / (".~lock." + stem + ".odt#"),
                  "Alice,host,alice,15.12.2026 09:00,file:///x;");
        // Declared outside the condition so that the child lasts until the end of this round and
        // holds the file during the whole run.
        std::optional<VelLox::Test::FileHolder> holder;
        if (c.redirection) {
            holder.emplace(QString::fromLatin1(c.redirection), file);
            ASSERT_TRUE(holder->started());
        }
        // The machine's own processes are looked at during the run alone; set-up and checks go
        // without them.
        services.openFiles().useReal(std::make_shared<Platform::ProcOpenFiles>());
        // For the reader no answer is queued, and the count below makes sure that no alert came.
        if (c.button >= 0)
            services.alerts().answer(VelLox::Test::press(c.button));
        const auto before = services.alerts().requests().size();
        s_emulator->clearRequests();
        auto run = processor();
        run->startWithObjects({first, second}, QString());
        ASSERT_TRUE(idle());
        services.openFiles().useReal(nullptr);
        ASSERT_EQ(services.alerts().requests().size(), before + (c.button >= 0 ? 1 : 0));
        int checkins = 0;
        for (const auto& line : methods())
            checkins += line.starts_with("CHECKIN") ? 1 : 0;
        // Both documents or neither: a cancel over the first one also ends the plan for the
        // second, which nobody holds open.
        EXPECT_EQ(checkins, c.checkedIn ? 2 : 0);
        EXPECT_EQ(run->cancelled(), !c.checkedIn);
        if (!c.checkedIn) {
            // After a cancel the user must be able to go on working, so the text and the write
            // permission are both checked.
            EXPECT_EQ(read(file), "edited in the office suite");
            EXPECT_TRUE(writable(file));
        }
        // Removing a file that is not there is no error, so this can run for the cases without a
        // lock file.
        fs::remove(file.parent_path() / (".~lock." + stem + ".odt#"));
    }
}

// A check-in whose upload is cut, or refused with a server message, leaves the server's versions, the
// check-out and the writable working copy as they were, with one alert; a retry succeeds.
TEST_F(CheckinProcessorTest, CutOrRefusedCheckinKeepsEverythingAndARetrySucceeds)
{
    const auto parent = serverFolder("Refused");
    services.userDefaults().setValue("CleanOnCheckin", 1);
    const auto doc = checkedOut(parent, "keep.txt", "version one");
    write(workingCopy(doc), "precious edits that must survive");
    // Counts files and folders at all depths below the versions folder. The check for its
    // existence comes first because an iterator over a missing folder throws.
    const auto versionsBefore =
        fs::exists(s_emulator->repository() / "versions")
            ? std::distance(fs::recursive_directory_iterator(s_emulator->repository() / "versions"),
                            fs::recursive_directory_iterator())
            : 0;
    struct Case
    {
        const char* name;
        VelLox::Test::Emulator::Fault fault;
        QString message;
    };
    VelLox::Test::Emulator::Fault cut;
    cut.action = "close-mid-request";
    cut.method = "PUT";
    cut.path = "/Home/alice/Refused/keep.txt";
    // Every attempt: the client may send a PUT again once after a dropped connection.
    cut.times = 0;
    VelLox::Test::Emulator::Fault locked;
    locked.method = "CHECKIN";
    locked.path = "/Home/alice/Refused/keep.txt";
    locked.status = 423;
    locked.message = "Locked by the records office";
    // Copied from the fault above for its path; the method, status and message are replaced.
    VelLox::Test::Emulator::Fault forbidden = locked;
    forbidden.method = "PUT";
    forbidden.status = 403;
    forbidden.message = "Retention hold";
    // A refused CHECKIN comes last: its PUT went through, so the working copy no longer differs after it.
    // A PUT refused in place of 100 Continue reaches the client without the server's message.
    const Case cases[] = {
        {"cut", cut, {}}, {"403", forbidden, "Forbidden"}, {"423", locked, "Locked by the records office"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done = false;
        // Emptied for each case, so that the size below means one error for this run and not a
        // sum.
        sheet->errors.clear();
        // Without this the fault of the case before would still be active, and the cut PUT would
        // hide the ones that follow.
        s_emulator->clearFaults();
        s_emulator->addFault(c.fault);
        auto run = processor();
        run->startWithObjects({doc}, QString());
        ASSERT_TRUE(idle());
        EXPECT_FALSE(finished);
        ASSERT_EQ(sheet->errors.size(), 1);
        // For the cut connection there is no server message to look for, so the number of errors
        // is all that is checked.
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(sheet->errors.front().contains(c.message)) << sheet->errors.front().toStdString();
        }
        EXPECT_EQ(read(workingCopy(doc)), "precious edits that must survive")
            << ::testing::PrintToString(changes());
        EXPECT_TRUE(writable(workingCopy(doc)));
        // Read again from the server, so that the check-out is confirmed by its present state and
        // not by properties held from before the failure.
        connection->forceFullUpdate(doc);
        queueIdle();
        EXPECT_TRUE(connection->isObjectCheckedOutToUs(doc));
    }
    done = false;
    s_emulator->clearFaults();
    // The 423 case had already uploaded the old text, so without a new edit the retry would meet
    // the question about unchanged files instead of sending a PUT.
    write(workingCopy(doc), "precious edits, checked in at last");
    auto retry = processor();
    retry->startWithObjects({doc}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(writable(workingCopy(doc)));
    const auto versionsAfter =
        std::distance(fs::recursive_directory_iterator(s_emulator->repository() / "versions"),
                      fs::recursive_directory_iterator());
    EXPECT_GT(versionsAfter, versionsBefore);
}

// A checked-out package goes back whole with its composite type; where the server suppresses packages the
// folder in its place is no document file, so it counts as missing. An emptied file is still a change.
TEST_F(CheckinProcessorTest, PackagesAndEmptiedFiles)
{
    const auto parent = serverFolder("PkgIn");
    const auto core = connection->client();
    GuiDavObjectPtr deck;
    // The helper reports its trouble as a non-fatal failure and a null pointer, so the result is
    // checked separately on the next line.
    ASSERT_NO_FATAL_FAILURE(deck = checkedOutPackage(parent, "deck.key", {{"index.xml", "<deck/>"}}));
    ASSERT_TRUE(deck);
    const fs::path working = workingCopy(deck);
    write(working / "index.xml", "<deck edited='yes'/>");
    // Moves the folder's own time an hour back from what the check-out left, so the folder is
    // older than the edit inside it.
    fs::last_write_time(working, fs::last_write_time(working) - std::chrono::hours(1));

    const auto emptied = checkedOut(parent, "emptied.txt", "soon nothing");
    fs::permissions(workingCopy(emptied), fs::perms::owner_write, fs::perm_options::add);
    write(workingCopy(emptied), "");

    // Set on the client that all runs of this test share, so it is taken back as soon as the first
    // run is over.
    core->setSuppressPackages(true);
    auto suppressed = processor();
    suppressed->startWithObjects({deck}, QString());
    ASSERT_TRUE(idle());
    core->setSuppressPackages(false);
    EXPECT_EQ(suppressed->asked, QStringList({"missing deck.key"}));
    // The refused run sent nothing, so the package is still checked out and the second run can use
    // it.
    EXPECT_TRUE(methods().empty());

    done = false;
    s_emulator->clearRequests();
    auto run = processor();
    run->startWithObjects({deck, emptied}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(run->asked.isEmpty());
    // One document is finished before the next begins: the three requests for the package come
    // before the first for the text file.
    EXPECT_THAT(methods(),
                ElementsAre("PUT /Home/alice/PkgIn/deck.key", "PROPPATCH /Home/alice/PkgIn/deck.key",
                            "CHECKIN /Home/alice/PkgIn/deck.key", "PUT /Home/alice/PkgIn/emptied.txt",
                            "PROPPATCH /Home/alice/PkgIn/emptied.txt",
                            "CHECKIN /Home/alice/PkgIn/emptied.txt"));
    for (const auto& request : s_emulator->requests()) {
        if (request.method == "PROPPATCH" && request.target.ends_with("deck.key")) {
            // The composite type has to go along with the tags, as it marks the upload as a zipped
            // package.
            EXPECT_NE(request.body.find(WebDAV::CompositeFileTypes::PackageZip), std::string::npos);
        }
        if (request.method == "PUT" && request.target.ends_with("emptied.txt")) {
            // The emptied file is sent as a PUT without a body; leaving the PUT out would keep the
            // old text on the server.
            EXPECT_TRUE(request.body.empty());
        }
    }
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// A package saved in place, as programs save one: a file inside rewritten leaves the package folder's own
// time as it was, and the check-in still sends the new content (no "unchanged" question, a PUT); the copy
// left behind then compares unchanged.
TEST_F(CheckinProcessorTest, AChangeInsideAPackageIsCheckedIn)
{
    const auto parent = serverFolder("PkgInside");
    GuiDavObjectPtr report;
    ASSERT_NO_FATAL_FAILURE(report = checkedOutPackage(parent, "Report.rtfd",
                                                       {{"notes.txt", "old notes"}, {"TXT.rtf", "{\\rtf1 old}"}}));
    ASSERT_TRUE(report);
    const fs::path working = workingCopy(report);
    // The starting point: the fresh copy compares unchanged, so a difference found later comes
    // from the edit below.
    ASSERT_FALSE(DavClient::FileUtils::isModified(report->davObject(), FileName(working.string())));
    const auto folderTime = fs::last_write_time(working);
    // Rewriting an existing file leaves the folder's list of entries alone, and with it the
    // folder's time. Adding or removing a file would change that time and spoil the case, which
    // the next line guards against.
    write(working / "notes.txt", "notes written in place");
    ASSERT_EQ(fs::last_write_time(working), folderTime);

    s_emulator->clearRequests();
    auto run = processor();
    run->startWithObjects({report}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(run->asked.isEmpty()) << run->asked.join(", ").toStdString();
    EXPECT_THAT(methods(), ElementsAre("PUT /Home/alice/PkgInside/Report.rtfd",
                                       "PROPPATCH /Home/alice/PkgInside/Report.rtfd",
                                       "CHECKIN /Home/alice/PkgInside/Report.rtfd"));
    // The comparison below uses the document's properties, which must be those of the version just
    // made.
    connection->forceFullUpdate(report);
    ASSERT_TRUE(queueIdle());
    // The check-in may have removed the working copy; there is something to compare only if it is
    // still there.
    if (fs::exists(working))
        EXPECT_FALSE(DavClient::FileUtils::isModified(report->davObject(), FileName(working.string())))
            << "the copy checked in compares unchanged";
}

} // namespace
} // namespace VelLox::Gui
