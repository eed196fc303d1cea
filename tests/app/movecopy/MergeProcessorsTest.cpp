#include "../commands/CommandSession.h"
#include "MergeVariants.h"

#include "app/commands/CommandSupport.h"
#include "app/movecopy/MergeProcessors.h"
#include "app/movecopy/MoveCopyInvoker.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davclient/tasks/CopyTask.h"
#include "support/TempDir.h"

#include <algorithm>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

using MergeTesting::Variant;

class MergeProcessorsTest : public CommandSession
{
protected:
    // src/A: same.txt (equal to dst/A/same.txt), diff.txt (dst/A's has a version more), new.txt and S/x.txt
    // (not in dst/A). dst/A is a copy of src/A with history, so equal documents have equal version lists.
    void makeFixture(const std::vector<std::string>& differing = {"diff.txt"})
    {
        mkcol(base + "src/");
        mkcol(base + "src/A/");
        mkcol(base + "dst/");
        upload(base + "src/A/same.txt", "same");
        for (const auto& name : differing)
            upload(base + "src/A/" + name, "one");
        runCore(DavClient::DeepCopyTask::create(gui->client(), coreFolder(base + "src/A/"),
                                                coreFolder(base + "dst/")));
        for (const auto& name : differing) {
            checkout(base + "dst/A/" + name);
            // Of another length: the latest-version rule compares lengths and dates to the second only.
            upload(base + "dst/A/" + name, "two, longer", false);
            DavClient::ClientCHECKIN::send(connection, url(base + "dst/A/" + name));
        }
        upload(base + "src/A/new.txt");
        mkcol(base + "src/A/S/");
        upload(base + "src/A/S/x.txt");
        s_emulator->clearRequests();
    }
    std::shared_ptr<DavClient::DavCollection> coreFolder(const std::string& path)
    {
        return read(path)->asCollection()->davFolder();
    }
    // A core task on the interface connection's client, waited for.
    void runCore(const std::shared_ptr<DavClient::MonitoredTask>& task)
    {
        ServerSession::run(task, gui->client());
    }
    // Starts the merge of src/A into dst/ and waits, serving events, until the run has ended.
    std::shared_ptr<MergeProcessorBase> merge(Variant variant, bool* completed = nullptr)
    {
        auto processor = MergeTesting::makeMergeProcessor(variant, *gui);
        processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
        bool done = false;
        processor->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
        processor->startWithObjects({read(base + "src/A/")}, read(base + "dst/")->asCollection());
        VelLox::Test::waitUntil([&done] { return done; }, std::chrono::seconds(20));
        settle();
        if (completed)
            *completed = done;
        return processor;
    }
    static std::vector<std::string> descriptions(const MergeProcessorBase& processor)
    {
        std::vector<std::string> list;
        for (const auto& task :
             std::dynamic_pointer_cast<DavClient::CompositeMonitoredTask>(processor.taskList())->getTasks())
            list.push_back(task->getDescription());
        return list;
    }
    static std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
};

// A merge started into the folder that already holds its source finds the source as its own namesake: that
// is no namesake. Nothing is sent for it, the question says it stays, and the move removes nothing, neither
// the folder nor what it holds.
TEST_F(MergeProcessorsTest, ASourceIsNeverItsOwnNamesake)
{
    makeFixture();
    for (const Variant variant : {Variant::Move, Variant::DeepCopy, Variant::ShallowCopy}) {
        SCOPED_TRACE(int(variant));
        s_emulator->clearRequests();
        const auto asked = alerts().requests().size();
        alerts().answer(press(0)); // "Merge"
        auto processor = MergeTesting::makeMergeProcessor(variant, *gui);
        processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
        bool done = false;
        processor->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
        processor->startWithObjects({read(base + "src/A/")}, read(base + "src/")->asCollection());
        VelLox::Test::waitUntil([&] { return done || alerts().requests().size() > asked; },
                                std::chrono::seconds(20));
        VelLox::Test::waitUntil([&done] { return done; }, std::chrono::seconds(5));
        settle();
        EXPECT_TRUE(changes().empty());
        for (const char* name : {"src/A/", "src/A/same.txt", "src/A/diff.txt", "src/A/S/x.txt"})
            EXPECT_TRUE(exists(base + name)) << name;
        ASSERT_GT(alerts().requests().size(), asked);
        EXPECT_TRUE(alerts().requests()[asked].message.contains("\"A\" is already in \"src\": it stays as it is."))
            << alerts().requests()[asked].message.toStdString();
    }
}

// Each variant on the fixture: what it sends and what stays. The move combines the differing document,
// moves the new ones, removes the equal one after the walk and the emptied folder last; the copies leave
// the sources and combine (all versions) or add the latest version.
TEST_F(MergeProcessorsTest, EachVariantMergesTheFixtureFolder)
{
    struct Case
    {
        Variant variant;
        const char* title;
        bool sourceStays;
    };
    for (const Case& c :
         {Case{Variant::Move, "Move files", false}, Case{Variant::DeepCopy, "Copy files with history", true},
          Case{Variant::ShallowCopy, "Copy latest version of files", true}}) {
        SCOPED_TRACE(c.title);
        makeFixture();
        const std::size_t before = alerts().requests().size();
        alerts().answer(press(0)); // "Merge"
        auto processor = merge(c.variant);
        EXPECT_TRUE(processor->isComplete());
        EXPECT_EQ(processor->delegate()->title(), c.title);
        EXPECT_EQ(processor->taskList()->getDescription(), c.title);
        const auto sent = changes();
        EXPECT_TRUE(exists(base + "dst/A/new.txt"));
        EXPECT_TRUE(exists(base + "dst/A/S/x.txt"));
        EXPECT_TRUE(exists(base + "dst/A/same.txt"));
        EXPECT_EQ(exists(base + "src/A/"), c.sourceStays);
        EXPECT_EQ(exists(base + "src/A/same.txt"), c.sourceStays);
        const bool deletes = std::any_of(sent.begin(), sent.end(),
                                         [](const std::string& line) { return line.starts_with("DELETE"); });
        EXPECT_EQ(deletes, !c.sourceStays);
        if (c.variant == Variant::Move) {
            const auto cleaning = indexOf(sent, "DELETE " + served("src/A/same.txt"));
            ASSERT_LT(cleaning, sent.size());
            EXPECT_GT(cleaning, indexOf(sent, "COMBINE " + served("src/A/diff.txt")));
            EXPECT_GT(cleaning, indexOf(sent, "MOVE " + served("src/A/new.txt")));
            EXPECT_EQ(sent.back(), "DELETE " + served("src/A/"));
            const auto tasks = descriptions(*processor);
            EXPECT_EQ(tasks[tasks.size() - 2], "Cleaning same.txt");
            EXPECT_EQ(tasks.back(), "Cleaning A");
        } else if (c.variant == Variant::DeepCopy) {
            EXPECT_LT(indexOf(sent, "COMBINE " + served("src/A/diff.txt")), sent.size());
        } else {
            EXPECT_EQ(indexOf(sent, "COMBINE " + served("src/A/diff.txt")), sent.size());
        }
        // The one question, before the run: what becomes of the folder, and what of it goes for a move.
        ASSERT_EQ(alerts().requests().size(), before + 1);
        const Platform::AlertRequest& asked = alerts().requests()[before];
        MergeTesting::expectMergeQuestion(asked, !c.sourceStays);
        EXPECT_EQ(asked.title, c.title);
        QString note = "\"A\" is already in \"dst\": the two folders will be merged. Of what it holds, 2 items "
                       "are new there, 1 document differs from its namesake there and 1 document is the same "
                       "as its namesake.";
        if (!c.sourceStays)
            note += " Everything moved or merged, and every document the same as its namesake, is removed "
                    "from \"A\", and \"A\" itself once nothing is left in it.";
        // The latest-version rule compares dates to the second: same.txt and its copy may differ there.
        if (c.variant == Variant::ShallowCopy)
            EXPECT_TRUE(asked.message == note ||
                        asked.message == "\"A\" is already in \"dst\": the two folders will be merged. Of what "
                                         "it holds, 2 items are new there and 2 documents differ from their "
                                         "namesakes there.")
                << asked.message.toStdString();
        else
            EXPECT_EQ(asked.message, note);
        base += "n/";
        mkcol(base);
    }
}

// A folder whose every document equals its namesake goes as one remove of the whole folder.
TEST_F(MergeProcessorsTest, WhollyEqualFolderIsRemovedInOneTask)
{
    makeFixture({});
    // Only equal content left in src/A.
    s_emulator->clearRequests();
    runCore(DavClient::DeepCopyTask::create(gui->client(), coreFolder(base + "src/A/S/"),
                                            coreFolder(base + "dst/A/")));
    runCore(DavClient::DeepCopyTask::create(gui->client(), read(base + "src/A/new.txt")->davObject(),
                                            coreFolder(base + "dst/A/")));
    s_emulator->clearRequests();
    alerts().answer(press(0)); // "Merge"
    auto processor = merge(Variant::Move);
    EXPECT_TRUE(processor->isComplete());
    // Each merged folder that held nothing new goes whole, the inner one first.
    EXPECT_EQ(descriptions(*processor), std::vector<std::string>({"Cleaning S", "Cleaning A"}));
    EXPECT_EQ(changes(),
              std::vector<std::string>({"DELETE " + served("src/A/S/"), "DELETE " + served("src/A/")}));
}

// The merge question, asked while the main thread serves events in a wait for the queue: each answer.
TEST_F(MergeProcessorsTest, MergeQuestionAnswers)
{
    struct Case
    {
        std::vector<int> answers;
        std::size_t asked;
        bool runsOn;
    };
    const Case cases[] = {
        {{0}, 1, true},    // continue and log further issues: asked once
        {{1, 1}, 2, true}, // continue and ignore this file: asked again
        {{2}, 1, false},   // cancel: the run ends, once, without an error alert
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round++);
        const std::size_t before = alerts().requests().size();
        makeFixture({"diff.txt", "diff2.txt"});
        for (const char* name : {"diff.txt", "diff2.txt"}) {
            auto refused = fault("status", "COMBINE", target(base + "src/A/" + name), 409);
            refused.times = 0;
            s_emulator->addFault(refused);
        }
        alerts().answer(press(0)); // "Merge"
        for (int answer : c.answers)
            alerts().answer(press(answer));
        alerts().answer(press(0)); // the log summary
        sheet.errors.clear();
        bool completed = false;
        auto processor = merge(Variant::Move, &completed);
        s_emulator->clearFaults();
        // After the merge question, which opens the run.
        const std::vector<Platform::AlertRequest> asked(
            alerts().requests().begin() + std::ptrdiff_t(before + 1), alerts().requests().end());
        ASSERT_GE(asked.size(), c.asked);
        EXPECT_EQ(asked[0].title, "Warning: Move files");
        EXPECT_EQ(asked[0].buttons, QStringList({"Continue and log any further issues",
                                                 "Continue and ignore this file", "Cancel"}));
        EXPECT_TRUE(asked[0].message.endsWith("\n\nChoose one of the options below."));
        EXPECT_TRUE(completed);
        EXPECT_TRUE(sheet.errors.isEmpty());
        // Nothing of a refused document is lost.
        EXPECT_TRUE(exists(base + "src/A/diff.txt"));
        EXPECT_TRUE(exists(base + "dst/A/diff.txt"));
        EXPECT_EQ(exists(base + "dst/A/new.txt"), c.runsOn);
        if (c.runsOn) {
            EXPECT_EQ(asked.size(), c.asked + 1);
            EXPECT_EQ(asked.back().title, "Finished Move files");
            EXPECT_EQ(asked.back().message, "There were 2 warnings or errors");
            EXPECT_EQ(processor->processorLog().logMessages().size(), 2u);
            EXPECT_TRUE(QFile::exists(processor->processorLog().logFilePath()));
            if (round == 1) {
                grabAlert(asked[0], "merge-question");
                grabAlert(asked.back(), "merge-log-summary");
            }
        } else {
            EXPECT_EQ(asked.size(), 1u);
            EXPECT_FALSE(processor->isComplete());
            EXPECT_TRUE(exists(base + "src/A/same.txt"));
        }
        base += "n/";
        mkcol(base);
    }
}

// Merges onto or from checked-out documents: the refusal comes as the question, and "Continue and ignore this
// file" loses nothing: the source keeps its content and the target its holder and working content.
TEST_F(MergeProcessorsTest, CheckedOutDocumentsAreNeverMergedAway)
{
    struct Case
    {
        const char* name;
        Variant variant;
        std::string heldPath; // under the case's base
        const char* holder;
        const char* messagePart;
    };
    const Case cases[] = {
        {"target held by another user", Variant::Move, "dst/A/diff.txt", "bob", ""},
        {"latest version onto another user's document", Variant::ShallowCopy, "dst/A/diff.txt", "bob", "bob"},
        {"source checked out", Variant::Move, "src/A/diff.txt", "alice",
         "is checked out and can not be moved."},
    };
    const auto content = [](const std::string& path) {
        return VelLox::Test::readFile((s_emulator->repository() / "tree" / path.substr(1)).string());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = alerts().requests().size();
        makeFixture();
        checkOutOnServer(base + c.heldPath, c.holder);
        // The user's own check-out is known to the cache, as after any read of the folder since.
        if (std::string(c.holder) == "alice")
            markCheckedOut(read(base + c.heldPath)->davObject(), c.holder);
        alerts().answer(press(0)); // "Merge"
        alerts().answer(press(1)); // "Continue and ignore this file"
        alerts().answer(press(0)); // the log summary
        bool completed = false;
        merge(c.variant, &completed);
        EXPECT_TRUE(completed);
        // The merge question says already that another user holds the target.
        ASSERT_GT(alerts().requests().size(), before);
        const QString question = alerts().requests()[before].message;
        EXPECT_EQ(question.contains("\"diff.txt\" in \"A\" is checked out by"), c.heldPath.starts_with("dst/"))
            << question.toStdString();
        const std::vector<Platform::AlertRequest> asked(
            alerts().requests().begin() + std::ptrdiff_t(before + 1), alerts().requests().end());
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].buttons, QStringList({"Continue and log any further issues",
                                                 "Continue and ignore this file", "Cancel"}));
        EXPECT_TRUE(asked[0].message.contains(c.messagePart)) << asked[0].message.toStdString();
        EXPECT_EQ(content(base + "src/A/diff.txt"), "one");
        EXPECT_EQ(content(base + "dst/A/diff.txt"), "two, longer");
        EXPECT_EQ(checkedOutOnServer(base + c.heldPath), c.holder);
        // The rest of the folder was merged all the same.
        EXPECT_TRUE(exists(base + "dst/A/new.txt"));
        base += "n/";
        mkcol(base);
    }
}

// A version list that cannot be read counts as a change: nothing is removed as equal.
TEST_F(MergeProcessorsTest, UnreadableVersionsRemoveNothing)
{
    makeFixture();
    auto unreadable = fault("status", "REPORT", target(base + "src/A/same.txt"), 503);
    unreadable.times = 0;
    s_emulator->addFault(unreadable);
    alerts().answer(press(0)); // "Merge"
    alerts().answer(press(0)); // the log summary
    auto processor = merge(Variant::DeepCopy);
    s_emulator->clearFaults();
    const auto tasks = descriptions(*processor);
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), "Cleaning same.txt"), 0);
    ASSERT_FALSE(processor->processorLog().logMessages().empty());
    EXPECT_TRUE(
        processor->processorLog().logMessages().front().errorMessage().startsWith("Comparing versions"));
    EXPECT_TRUE(exists(base + "src/A/same.txt"));

    // The move: the unreadable document is combined rather than removed as equal, and the folder is only
    // removed once empty.
    base += "m/";
    mkcol(base);
    makeFixture();
    unreadable = fault("status", "REPORT", target(base + "src/A/same.txt"), 503);
    unreadable.times = 0;
    s_emulator->addFault(unreadable);
    // "Merge", the question should the combine fail too, and the summary.
    alerts().answer(press(0));
    alerts().answer(press(0));
    alerts().answer(press(0));
    processor = merge(Variant::Move);
    s_emulator->clearFaults();
    const auto moved = descriptions(*processor);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "Cleaning same.txt"), 0);
}

// A merge whose walk throws partway: the planning fails.
class FailingPlanMove : public MergeMoveProcessor
{
public:
    using MergeMoveProcessor::MergeMoveProcessor;
    bool haveDocumentsChanged(const std::shared_ptr<DavClient::DavDocument>&,
                              const std::shared_ptr<DavClient::DavDocument>&) override
    {
        throw std::runtime_error("the versions could not be compared");
    }
};

// Cancelled while planning, or a planning step failing: nothing is sent, and the run still ends, never
// complete, so whoever started it hears of it.
TEST_F(MergeProcessorsTest, APlanCancelledOrFailedStartsNothingAndEndsTheRun)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "cancelled");
        makeFixture();
        std::shared_ptr<MergeProcessorBase> processor =
            fails ? std::make_shared<FailingPlanMove>(*gui)
                  : MergeTesting::makeMergeProcessor(Variant::Move, *gui);
        processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
        int ended = 0;
        processor->setOnCompleteBlock([&ended](TaskProcessor&) { ++ended; });
        if (fails)
            alerts().answer(press(0)); // the log summary
        processor->startWithObjects({read(base + "src/A/")}, read(base + "dst/")->asCollection());
        if (!fails)
            processor->cancelTask();
        ASSERT_TRUE(VelLox::Test::waitUntil([&ended] { return ended > 0; }, std::chrono::seconds(20)));
        settle();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(processor->isComplete());
        EXPECT_EQ(processor->hadError(), fails);
        EXPECT_TRUE(changes().empty());
        EXPECT_TRUE(exists(base + "src/A/same.txt"));
        base += "again/";
        mkcol(base);
    }
}

} // namespace
} // namespace VelLox::Gui
