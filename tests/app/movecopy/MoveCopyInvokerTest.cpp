#include "../commands/CommandSession.h"
#include "MergeVariants.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/DocumentCommands.h"
#include "app/movecopy/CopyPopupMenu.h"
#include "app/movecopy/CopyTaskProcessors.h"
#include "app/movecopy/GuiAction_duplicate.h"
#include "app/movecopy/MoveCopyInvoker.h"
#include "app/transfers/MoveTaskProcessor.h"
#include "davclient/client/ClientCOPY.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "guilib/commands/CommandRegistry.h"
#include "qtsupport/MemoryPasteboard.h"

#include <QAction>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

// The sheet as the copy processors leave it: its mode is read back.
class ModeSheet : public Test::CountingSheet
{
public:
    void setIndeterminate(bool value) override { modes << value; }
    bool indeterminate() const override { return !modes.isEmpty() && modes.back(); }
    QList<bool> modes;
};

class MoveCopyInvokerTest : public CommandSession
{
protected:
    QList<GuiDavObjectPtr> objects(const std::vector<std::string>& paths)
    {
        QList<GuiDavObjectPtr> list;
        for (const auto& path : paths)
            list << read(path);
        return list;
    }
    GuiDavFolderPtr destination(const std::string& path) { return read(path)->asCollection(); }
    // Waits for the re-read, the run and its completion.
    void finish()
    {
        settle();
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        settle();
    }
    QAction* item(MoveCopyInvoker& invoker, const QString& title)
    {
        CopyPopupMenu* menu = invoker.popupMenu();
        if (!menu)
            return nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    VelLox::Test::MemoryPasteboard& pasteboard() { return services.pasteboard(); }
    void putOnPasteboard(const std::string& path)
    {
        Platform::PasteboardItems items;
        items.davObjects << QUrl(read(path)->url());
        pasteboard().setItems(items);
    }
};

// A destination inside a source is refused with one error naming the source; a document named like the
// start of a folder's name is not "inside" it.
TEST_F(MoveCopyInvokerTest, DestinationInsideASourceIsRefused)
{
    mkcol(base + "A/");
    mkcol(base + "A/Sub/");
    mkcol(base + "A/Reports/");
    upload(base + "A/Report");
    struct Case
    {
        std::string source;
        std::string destination;
        bool refused;
    };
    const Case cases[] = {
        {"A/", "A/", true},
        {"A/", "A/Sub/", true},
        {"A/Report", "A/Reports/", false},
    };
    // Nor into the folder that holds a source: it would be merged with itself, and a move's merge removes
    // what it finds equal. Every method, with a word and nothing sent.
    for (const MoveCopyMethod method : {MoveCopyMethod::Move, MoveCopyMethod::DeepCopy,
                                        MoveCopyMethod::ShallowCopy}) {
        for (const std::string source : {"A/", "A/Report"}) {
            SCOPED_TRACE(source + " into its own folder, method " + std::to_string(int(method)));
            sheet.errors.clear();
            s_emulator->clearRequests();
            const std::string parent = source == "A/" ? base : base + "A/";
            auto invoker = MoveCopyInvoker::runWithController(&controller, objects({base + source}),
                                                              destination(parent), method);
            finish();
            ASSERT_EQ(sheet.errors.size(), 1);
            EXPECT_TRUE(sheet.errors[0].startsWith(source == "A/" ? "\"A\" is already in" : "\"Report\" is already in"))
                << sheet.errors[0].toStdString();
            EXPECT_TRUE(changes().empty());
            EXPECT_FALSE(invoker->processor());
            EXPECT_TRUE(exists(base + "A/Report"));
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        sheet.errors.clear();
        s_emulator->clearRequests();
        auto invoker = MoveCopyInvoker::runWithController(&controller, objects({base + c.source}),
                                                          destination(base + c.destination),
                                                          MoveCopyMethod::ShallowCopy);
        finish();
        if (c.refused) {
            ASSERT_EQ(sheet.errors.size(), 1);
            EXPECT_EQ(sheet.errors[0],
                      "You are attempting to move or copy the folder \"A\" inside itself.\n");
            EXPECT_TRUE(changes().empty());
            EXPECT_FALSE(invoker->processor());
        } else {
            EXPECT_TRUE(sheet.errors.isEmpty());
            EXPECT_TRUE(exists(base + "A/Reports/Report"));
        }
    }
}

// The menu opens at the drop point with its four choices; "Copy Latest Version" copies and keeps the
// clipboard, "Move" moves and takes our own server objects off it, "Cancel" does nothing.
TEST_F(MoveCopyInvokerTest, MenuAtTheDropPointRunsTheChosenMethod)
{
    mkcol(base + "from/");
    mkcol(base + "to/");
    upload(base + "from/a.txt");
    upload(base + "from/b.txt");
    putOnPasteboard(base + "from/a.txt");

    auto invoker = MoveCopyInvoker::runWithController(&controller, objects({base + "from/a.txt"}),
                                                      destination(base + "to/"), &window, QPoint(120, 80));
    finish();
    ASSERT_TRUE(invoker->popupMenu());
    QStringList titles;
    for (QAction* action : invoker->popupMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, QStringList({"Copy All Versions", "Copy Latest Version", "Move", "-", "Cancel"}));
    EXPECT_TRUE(invoker->popupMenu()->isVisible());
    EXPECT_FALSE(VelLox::Test::grabToPng(invoker->popupMenu(), "movecopy-menu-at-drop-point").isEmpty());
    s_emulator->clearRequests();
    item(*invoker, "Copy Latest Version")->trigger();
    invoker->popupMenu()->hide();
    finish();
    EXPECT_EQ(changes(), std::vector<std::string>({"COPY " + served("from/a.txt")}));
    EXPECT_TRUE(exists(base + "to/a.txt"));
    EXPECT_FALSE(pasteboard().items().davObjects.isEmpty());

    invoker = MoveCopyInvoker::runWithController(&controller, objects({base + "from/b.txt"}),
                                                 destination(base + "to/"), &window, QPoint(10, 10));
    finish();
    s_emulator->clearRequests();
    item(*invoker, "Cancel")->trigger();
    finish();
    EXPECT_TRUE(changes().empty());

    invoker = MoveCopyInvoker::runWithController(&controller, objects({base + "from/b.txt"}),
                                                 destination(base + "to/"), &window, QPoint(10, 10));
    finish();
    item(*invoker, "Move")->trigger();
    finish();
    EXPECT_TRUE(exists(base + "to/b.txt"));
    EXPECT_FALSE(exists(base + "from/b.txt"));
    EXPECT_TRUE(pasteboard().items().davObjects.isEmpty());
}

// A click on the drop menu runs the chosen method only after the menu has handled the click: the
// mandatory-tags question is a modal loop, and a menu deleted inside it would be written to by Qt after the
// question returns. "Move" moves once, "Cancel" in the question sends nothing, and a copy from the same
// menu is warned about in a copy's words.
TEST_F(MoveCopyInvokerTest, DropMenuOutlivesItsClickWhileTheQuestionIsAsked)
{
    for (const char* name : {"menu-moved.txt", "menu-kept.txt", "menu-copied.txt"})
        upload(base + name);
    const auto finance = destination("/Contents/Finance/");
    alerts().runNestedLoops(true);
    struct Case
    {
        std::string name;
        QString item;
        int button;
        const char* sent;
        QString ending;
    };
    const Case cases[] = {
        {"menu-moved.txt", "Move", 0, "MOVE", "for each file being moved"},
        {"menu-kept.txt", "Move", 1, nullptr, "for each file being moved"},
        {"menu-copied.txt", "Copy Latest Version", 0, "COPY", "for each file being copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto invoker = MoveCopyInvoker::runWithController(&controller, objects({base + c.name}), finance,
                                                          &window, QPoint(40, 40));
        finish();
        const QPointer<CopyPopupMenu> menu = invoker->popupMenu();
        ASSERT_TRUE(menu && menu->isVisible());
        QAction* chosen = item(*invoker, c.item);
        ASSERT_TRUE(chosen);
        alerts().answer(press(c.button));
        const size_t asked = alerts().requests().size();
        s_emulator->clearRequests();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        EXPECT_EQ(alerts().requests().size(), asked) << "a question was asked inside the menu's click";
        ASSERT_TRUE(menu) << "the menu was deleted while its click was being handled";
        finish();
        ASSERT_EQ(alerts().requests().size(), asked + 1);
        EXPECT_EQ(alerts().requests().back().title, "Folder has Mandatory Meta Data");
        EXPECT_TRUE(alerts().requests().back().message.endsWith(c.ending))
            << alerts().requests().back().message.toStdString();
        EXPECT_FALSE(menu) << "the closed menu stays";
        if (c.sent)
            EXPECT_EQ(changes(), std::vector<std::string>({std::string(c.sent) + " " + served(c.name)}));
        else
            EXPECT_TRUE(changes().empty());
    }
    alerts().runNestedLoops(false);
}

// Clearing after a move touches only our own server objects: another program's text stays, and an invoker
// made without an entry form clears nothing.
TEST_F(MoveCopyInvokerTest, MoveClearsOnlyOurOwnServerObjects)
{
    mkcol(base + "to/");
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"})
        upload(base + name);
    Platform::PasteboardItems foreign;
    foreign.text = "copied elsewhere";
    pasteboard().setForeignItems(foreign);
    MoveCopyInvoker::runWithController(&controller, objects({base + "m1.txt"}), destination(base + "to/"),
                                       MoveCopyMethod::Move);
    finish();
    EXPECT_TRUE(exists(base + "to/m1.txt"));
    EXPECT_EQ(pasteboard().items().text, "copied elsewhere");

    putOnPasteboard(base + "m2.txt");
    auto plain =
        std::make_shared<MoveCopyInvoker>(&controller, objects({base + "m2.txt"}), destination(base + "to/"));
    plain->invokeWithType(MoveCopyMethod::Move);
    finish();
    EXPECT_TRUE(exists(base + "to/m2.txt"));
    EXPECT_FALSE(pasteboard().items().davObjects.isEmpty());

    MoveCopyInvoker::runWithController(&controller, objects({base + "m3.txt"}), destination(base + "to/"),
                                       MoveCopyMethod::Move);
    finish();
    EXPECT_TRUE(pasteboard().items().davObjects.isEmpty());
}

// Into a folder with a mandatory document tag a plain copy or move is warned about with the method's own
// first button; "Cancel" sends nothing. A fixed method of 0 or above 3 does nothing.
TEST_F(MoveCopyInvokerTest, MandatoryTagsAreWarnedAboutBeforePlainMovesAndCopies)
{
    upload(base + "w.txt");
    const auto finance = destination("/Contents/Finance/");
    s_emulator->clearRequests();
    for (const auto& [method, action] : {std::pair{MoveCopyMethod::Move, QStringLiteral("Move")},
                                         std::pair{MoveCopyMethod::DeepCopy, QStringLiteral("Copy")},
                                         std::pair{MoveCopyMethod::ShallowCopy, QStringLiteral("Copy")}}) {
        alerts().answer(press(1));
        MoveCopyInvoker::runWithController(&controller, objects({base + "w.txt"}), finance, method);
        finish();
        ASSERT_FALSE(alerts().requests().empty());
        const auto& asked = alerts().requests().back();
        EXPECT_EQ(asked.title, "Folder has Mandatory Meta Data");
        EXPECT_EQ(asked.buttons, QStringList({action, "Cancel"}));
    }
    grabAlert(alerts().requests().front(), "movecopy-mandatory-tags-warning");
    const auto asked = alerts().requests().size();
    for (unsigned method : {0u, 4u}) {
        MoveCopyInvoker::runWithController(&controller, objects({base + "w.txt"}), finance,
                                           static_cast<MoveCopyMethod>(method));
        finish();
    }
    EXPECT_EQ(alerts().requests().size(), asked);
    EXPECT_TRUE(changes().empty());
}

// A name already in the destination, letter case aside, sends every source of the request to the merge:
// no mandatory-tag question, the merge's own title on the sheet. The server keeps names as written, so the
// combine sent to the source's spelling is refused: the merge question, and both documents stay whole.
TEST_F(MoveCopyInvokerTest, NameInTheDestinationTakesTheMergeRoad)
{
    mkcol(base + "to/");
    upload(base + "Report.pdf", "mine");
    upload(base + "other.pdf");
    upload(base + "to/report.pdf", "theirs");
    alerts().answer(press(0)); // "Merge"
    alerts().answer(press(1)); // continue and ignore this file
    alerts().answer(press(0)); // the log summary
    auto invoker =
        MoveCopyInvoker::runWithController(&controller, objects({base + "Report.pdf", base + "other.pdf"}),
                                           destination(base + "to/"), MoveCopyMethod::DeepCopy);
    finish();
    VelLox::Test::waitUntil([this] { return alerts().requests().size() >= 3; }, std::chrono::seconds(10));
    EXPECT_TRUE(invoker->needsMerge());
    EXPECT_TRUE(sheet.titles.contains("Copy files with history")) << sheet.titles.join(",").toStdString();
    EXPECT_TRUE(exists(base + "to/other.pdf"));
    EXPECT_TRUE(exists(base + "Report.pdf"));
    EXPECT_TRUE(exists(base + "to/report.pdf"));
    ASSERT_EQ(alerts().requests().size(), 3u);
    EXPECT_EQ(alerts().requests()[0].objectName, "mergeQuestion");
    EXPECT_EQ(alerts().requests()[1].title, "Warning: Copy files with history");
    EXPECT_EQ(alerts().requests()[2].title, "Finished Copy files with history");
}

// A paste onto a namesake, with each fixed method: what will become of the document is asked before anything
// is sent. "Cancel" (also Escape) sends nothing, ends the run and keeps the clipboard; "Merge" merges, and
// only a merge that moves uses the clipboard up. Equal documents: the copy sends nothing, the move removes
// the source only once asked.
TEST_F(MoveCopyInvokerTest, PasteOntoANamesakeAsksBeforeAnythingIsSent)
{
    struct Case
    {
        MoveCopyMethod method;
        bool equal;
        int answer; // 0 "Merge", 1 "Cancel"
        const char* message;
    };
    const Case cases[] = {
        {MoveCopyMethod::DeepCopy, false, 1,
         "\"plan.txt\" is already in \"to\": its versions will be added to the history of the document there."},
        {MoveCopyMethod::DeepCopy, false, 0,
         "\"plan.txt\" is already in \"to\": its versions will be added to the history of the document there."},
        {MoveCopyMethod::ShallowCopy, false, 0,
         "\"plan.txt\" is already in \"to\": its latest version will be added to the document there as a new "
         "version."},
        {MoveCopyMethod::Move, false, 1,
         "\"plan.txt\" is already in \"to\": its versions will be added to the history of the document there, "
         "and it will be removed from where it is."},
        {MoveCopyMethod::Move, false, 0,
         "\"plan.txt\" is already in \"to\": its versions will be added to the history of the document there, "
         "and it will be removed from where it is."},
        {MoveCopyMethod::DeepCopy, true, 0,
         "\"plan.txt\" is the same as the document of that name in \"to\": nothing will be copied."},
        {MoveCopyMethod::Move, true, 1,
         "\"plan.txt\" is the same as the document of that name in \"to\": it will be removed from where it is."},
        {MoveCopyMethod::Move, true, 0,
         "\"plan.txt\" is the same as the document of that name in \"to\": it will be removed from where it is."},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round++);
        mkcol(base + "to/");
        // Different in size: versions are compared by size and date, and these two may be made in one second.
        upload(base + "plan.txt", "the new plan, revised");
        if (c.equal)
            DavClient::ClientCOPY::sendDeepCopy(connection, url(base + "plan.txt"), url(base + "to/plan.txt"));
        else
            upload(base + "to/plan.txt", "the old plan");
        putOnPasteboard(base + "plan.txt");
        s_emulator->clearRequests();
        const std::size_t before = alerts().requests().size();
        alerts().answer(press(c.answer));
        auto invoker = MoveCopyInvoker::runWithController(&controller, objects({base + "plan.txt"}),
                                                          destination(base + "to/"), c.method);
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] {
                const auto& run = invoker->processor();
                return run && (run->isComplete() || run->wasCancelled());
            },
            std::chrono::seconds(20)));
        finish();
        ASSERT_EQ(alerts().requests().size(), before + 1);
        const Platform::AlertRequest& asked = alerts().requests()[before];
        // Return alone never removes the source.
        MergeTesting::expectMergeQuestion(asked, c.method == MoveCopyMethod::Move);
        EXPECT_EQ(asked.message, c.message);
        const auto sent = changes();
        const bool merged = c.answer == 0;
        if (!merged || (c.equal && c.method != MoveCopyMethod::Move))
            EXPECT_TRUE(sent.empty()) << sent.front();
        else if (c.equal)
            EXPECT_EQ(sent, std::vector<std::string>({"DELETE " + served("plan.txt")}));
        else if (c.method == MoveCopyMethod::ShallowCopy)
            EXPECT_TRUE(std::find(sent.begin(), sent.end(), "COPY " + served("plan.txt")) != sent.end());
        else
            EXPECT_TRUE(std::find(sent.begin(), sent.end(), "COMBINE " + served("plan.txt")) != sent.end());
        EXPECT_EQ(exists(base + "plan.txt"), !merged || c.method != MoveCopyMethod::Move);
        EXPECT_TRUE(exists(base + "to/plan.txt"));
        EXPECT_EQ(invoker->processor()->isComplete(), merged);
        EXPECT_EQ(pasteboard().items().davObjects.isEmpty(), merged && c.method == MoveCopyMethod::Move);
        if (round == 5)
            grabAlert(asked, "merge-before-run-question");
        base += "n/";
        mkcol(base);
    }
}

// A target made by another session after the destination's last read is unknown to the cache: the move is
// sent without overwriting, and the refusal is one error with both objects intact, at protocol 2 and 3.
TEST_F(MoveCopyInvokerTest, UnknownTargetIsNeverOverwritten)
{
    mkcol(base + "to/");
    const auto to = destination(base + "to/");
    for (unsigned protocol : {2u, 3u}) {
        SCOPED_TRACE(protocol);
        gui->client()->setServerProtocol(protocol);
        const std::string name = "u" + std::to_string(protocol) + ".txt";
        upload(base + name, "mine");
        read(base + name);
        upload(base + "to/" + name, "theirs");
        sheet.errors.clear();
        s_emulator->clearRequests();
        MoveCopyInvoker::runWithController(&controller, objects({base + name}), to, MoveCopyMethod::Move);
        finish();
        EXPECT_EQ(changes(), std::vector<std::string>({"MOVE " + served(name)}));
        EXPECT_EQ(last("MOVE").header("Overwrite"), "F");
        EXPECT_EQ(sheet.errors.size(), 1);
        EXPECT_TRUE(exists(base + name));
        EXPECT_TRUE(exists(base + "to/" + name));
    }
}

// The move processor driven in its move mode at protocol 2: a clash the cache knows is asked about; "Skip"
// on the only object leaves nothing to move.
TEST_F(MoveCopyInvokerTest, MoveModeAsksAboutAKnownClashAtProtocolTwo)
{
    gui->client()->setServerProtocol(2);
    mkcol(base + "to/");
    upload(base + "k.txt");
    upload(base + "to/k.txt");
    const auto sources = objects({base + "k.txt"});
    const auto to = destination(base + "to/");
    s_emulator->clearRequests();
    alerts().answer(press(0)); // "Skip"
    alerts().answer(press(0)); // nothing to move
    auto processor = std::make_shared<MoveTaskProcessor>(*gui);
    processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
    EXPECT_FALSE(processor->startWithObjects(sources, to));
    const auto& asked = alerts().requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Warning");
    EXPECT_EQ(asked[0].message, "Document: \"k.txt\" already exists. You may not overwrite it");
    EXPECT_EQ(asked[0].buttons, QStringList({"Skip", "Cancel"}));
    EXPECT_EQ(asked[1].title, "You have skipped all the items. Nothing to move");
    grabAlert(asked[0], "move-clash-question");
    settle();
    EXPECT_TRUE(changes().empty());
}

// A destination read less than 1800 s ago is not read again and shows no refresh; one never read is read
// before the copy is made. The re-read runs on the thread pool, outside the job queue that settle() waits
// for: the copy it leads to is waited for instead.
TEST_F(MoveCopyInvokerTest, OnlyAStaleDestinationIsReadFirst)
{
    mkcol(base + "fresh/");
    mkcol(base + "stale/");
    upload(base + "r.txt");
    auto stale = destination(base + "stale/");
    stale->davObject()->setNeedUpdate();
    const auto fresh = destination(base + "fresh/");
    const auto sources = objects({base + "r.txt"});
    // Whether the folder's children were read before the first request that changes the server.
    const auto readBeforeTheCopy = [](const std::string& path) {
        for (const auto& request : s_emulator->requests()) {
            if ((request.method == "PROPFIND" || request.method == "BPROPFIND") &&
                request.target == target(path) && request.header("Depth") == "1")
                return true;
            if (request.method != "PROPFIND" && request.method != "BPROPFIND" &&
                request.method != "OPTIONS" && request.method != "HEAD" && request.method != "REPORT" &&
                request.method != "GET")
                return false;
        }
        return false;
    };
    const auto copied = [this](const std::string& path) {
        return VelLox::Test::waitUntil([&] {
            settle();
            return exists(path);
        });
    };
    s_emulator->clearRequests();
    MoveCopyInvoker::runWithController(&controller, sources, stale, MoveCopyMethod::ShallowCopy);
    EXPECT_TRUE(sheet.titles.contains("Refreshing stale ..."));
    ASSERT_TRUE(copied(base + "stale/r.txt"));
    EXPECT_TRUE(readBeforeTheCopy(base + "stale/"));

    sheet.titles.clear();
    s_emulator->clearRequests();
    MoveCopyInvoker::runWithController(&controller, sources, fresh, MoveCopyMethod::ShallowCopy);
    EXPECT_FALSE(sheet.titles.contains("Refreshing fresh ..."));
    ASSERT_TRUE(copied(base + "fresh/r.txt"));
    EXPECT_FALSE(readBeforeTheCopy(base + "fresh/"));
    finish();
}

// The copy runs: one task per object described "Copying <name>", weighing 1, under "Copying files"; the
// copy with history runs with an indeterminate bar, the latest-version copy with a determinate one.
TEST_F(MoveCopyInvokerTest, CopyRunsHaveTheirTitlesDescriptionsAndBars)
{
    mkcol(base + "to/");
    mkcol(base + "to2/");
    for (const char* name : {"c1.txt", "c2.txt", "c3.txt"})
        upload(base + name);
    ModeSheet modes;
    controller.sheet = &modes;
    for (bool deep : {true, false}) {
        SCOPED_TRACE(deep);
        modes.modes.clear();
        std::shared_ptr<CopyTaskProcessorBase> processor;
        if (deep)
            processor = std::make_shared<DeepCopyTaskProcessor>(*gui);
        else
            processor = std::make_shared<ShallowCopyTaskProcessor>(*gui);
        processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
        processor->startWithObjects(objects({base + "c1.txt", base + "c2.txt", base + "c3.txt"}),
                                    destination(base + (deep ? "to/" : "to2/")));
        const auto& tasks =
            std::dynamic_pointer_cast<DavClient::CompositeMonitoredTask>(processor->taskList());
        ASSERT_TRUE(tasks);
        EXPECT_EQ(processor->taskList()->getDescription(), "Copying files");
        std::vector<std::string> descriptions;
        for (const auto& task : tasks->getTasks()) {
            descriptions.push_back(task->getDescription());
            EXPECT_EQ(task->getProgressRange(), 1.0);
        }
        EXPECT_EQ(descriptions,
                  std::vector<std::string>({"Copying c1.txt", "Copying c2.txt", "Copying c3.txt"}));
        EXPECT_EQ(modes.indeterminate(), deep);
        finish();
        EXPECT_TRUE(processor->isComplete());
        EXPECT_TRUE(exists(base + (deep ? "to/c3.txt" : "to2/c3.txt")));
    }
    controller.sheet = &sheet;
}

// A connection closed during a copy with history is a success only when the server has the copy (here made
// behind the client's back); otherwise it is the run's error.
TEST_F(MoveCopyInvokerTest, ClosedConnectionCountsOnlyWhenTheCopyExists)
{
    mkcol(base + "to/");
    upload(base + "slow1.txt");
    upload(base + "slow2.txt");
    const auto to = destination(base + "to/");
    for (const auto& [name, made] : {std::pair{"slow1.txt", true}, std::pair{"slow2.txt", false}}) {
        SCOPED_TRACE(name);
        sheet.errors.clear();
        if (made)
            upload(base + "to/" + name);
        // Every time: the connection may send a request again after its connection closed.
        auto failure = fault("close", "VERSION-CONTROL", target(base + "to/" + name), 0);
        failure.times = 0;
        s_emulator->addFault(failure);
        auto processor = std::make_shared<DeepCopyTaskProcessor>(*gui);
        processor->setProgressWindow(CommandSupport::progressSheet(&controller), true);
        processor->startWithObjects(objects({base + name}), to);
        finish();
        s_emulator->clearFaults();
        EXPECT_EQ(exists(base + "to/" + name), made);
        EXPECT_EQ(processor->isComplete(), made);
        EXPECT_EQ(sheet.errors.isEmpty(), made) << sheet.errors.join("|").toStdString();
    }
}

// "Duplicate" needs a selection and asks nothing; each object gets a " copy" beside it.
TEST_F(MoveCopyInvokerTest, DuplicateMakesCopiesBesideTheObjects)
{
    upload(base + "d.txt");
    mkcol(base + "F/");
    controller.selection.clear();
    EXPECT_FALSE(GuiAction_duplicate::createWithController(&controller)->can());
    select({base + "d.txt", base + "F/"});
    auto duplicate = GuiAction_duplicate::createWithController(&controller);
    ASSERT_TRUE(duplicate->can());
    EXPECT_EQ(duplicate->title(), "Duplicate");
    CommandRegistry registry(services.services());
    registerDocumentCommands(registry);
    EXPECT_TRUE(registry.can("onDuplicate", &controller));
    run(*duplicate);
    EXPECT_TRUE(exists(base + "d copy.txt"));
    EXPECT_TRUE(exists(base + "F copy/"));
    EXPECT_TRUE(alerts().requests().empty());
    EXPECT_TRUE(sheet.titles.contains("Duplicate"));
}

// Source description: one name quoted; folders and documents counted.
TEST_F(MoveCopyInvokerTest, SourceDescriptionCountsFoldersAndDocuments)
{
    mkcol(base + "S1/");
    mkcol(base + "S2/");
    upload(base + "s.txt");
    const auto dest = destination(base);
    EXPECT_EQ(MoveCopyInvoker(&controller, objects({base + "s.txt"}), dest).sourceDescription(), "\"s.txt\"");
    EXPECT_EQ(MoveCopyInvoker(&controller, objects({base + "S1/", base + "s.txt"}), dest).sourceDescription(),
              "1 folder and 1 document");
    EXPECT_EQ(MoveCopyInvoker(&controller, objects({base + "S1/", base + "S2/"}), dest).sourceDescription(),
              "2 folders");
}

} // namespace
} // namespace VelLox::Gui
