#include "CommandSession.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/GuiAction_remove.h"
#include "qtsupport/ScriptedAlerts.h"
#include "app/commands/GuiAction_restore.h"
#include "app/commands/RemoveProcessor.h"
#include "app/transfers/MoveTaskProcessor.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

class TrashCommandsTest : public CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        own = base.substr(10, base.size() - 11);
        trash = "/Trash/alice/Contents/" + own + "/";
    }
    // The trash's copy of /Contents/: an earlier test of the run may have made it already.
    void makeTrashContents()
    {
        if (!exists("/Trash/alice/Contents/"))
            mkcol("/Trash/alice/Contents/");
    }
    void removeOnServer(const std::string& path) { DavClient::ClientDELETE::send(connection, url(path)); }
    // The changing requests whose target names the test's own folder, in order.
    std::vector<std::string> ownChanges() const
    {
        const QString name = QString::fromStdString(target(base).substr(10));
        std::vector<std::string> lines;
        for (const auto& line : changes())
            if (QString::fromStdString(line).contains(name, Qt::CaseInsensitive))
                lines.push_back(line);
        return lines;
    }
    std::string trashed(const std::string& name) const { return target(trash + name); }
    // Move To Trash of the selection, confirmed when `confirm` (the question asked once, unless clashes).
    void trashSelection()
    {
        auto remove = GuiAction_remove::createWithController(&controller);
        ASSERT_TRUE(remove->can());
        run(*remove);
    }

    std::string own;
    std::string trash;
};

// A document of Contents/<own>/A/B goes below the user's trash on the same path; folders missing there are
// made, existing ones matched without regard to case; restored it comes back, also after B was deleted.
TEST_F(TrashCommandsTest, TrashedDocumentKeepsItsPathAndComesBack)
{
    mkcol(base + "A/");
    mkcol(base + "A/B/");
    upload(base + "A/B/doc.odt");
    makeTrashContents();
    std::string upper = own;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    mkcol("/Trash/alice/Contents/" + upper + "/");
    s_emulator->clearRequests();
    select({base + "A/B/doc.odt"});
    alerts().answer(press(0));
    trashSelection();
    ASSERT_EQ(askedTitles(), QStringList({"Are you sure you want to move 'doc.odt' to trash?"}));
    const std::string mirrored = "/Trash/alice/Contents/" + upper + "/";
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MKCOL " + target(mirrored + "A/"),
                                                      "MKCOL " + target(mirrored + "A/B/"),
                                                      "MOVE " + served("A/B/doc.odt")}));
    EXPECT_TRUE(exists(mirrored + "A/B/doc.odt"));
    EXPECT_FALSE(exists(base + "A/B/doc.odt"));

    s_emulator->clearRequests();
    select({mirrored + "A/B/doc.odt"});
    run(*GuiAction_restore::createWithController(&controller));
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MOVE " + target(mirrored + "A/B/doc.odt")}));
    EXPECT_TRUE(exists(base + "A/B/doc.odt"));

    select({base + "A/B/doc.odt"});
    alerts().answer(press(0));
    trashSelection();
    removeOnServer(base + "A/B/");
    gui->forceChildUpdate(read(base + "A/"));
    settle();
    s_emulator->clearRequests();
    select({mirrored + "A/B/doc.odt"});
    run(*GuiAction_restore::createWithController(&controller));
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MKCOL " + served("A/B/"),
                                                      "MOVE " + target(mirrored + "A/B/doc.odt")}));
    EXPECT_TRUE(exists(base + "A/B/doc.odt"));
    EXPECT_TRUE(alerts().allAnswered());
}

// A restore onto names taken since the folder was last read, through the command: the question comes before
// any MOVE (no "Precondition Failed"), the item already there is never touched, and what is not restored
// stays in the trash.
struct TakenNameCase
{
    const char* folder;
    std::vector<std::string> names; // trashed together, restored together, in this order; "/" ends a folder
    std::vector<std::string> takenMeanwhile; // put in the folder by someone else after the trashing
    std::vector<Platform::AlertAnswer> answers;
    std::vector<std::string> restoredAs; // per name: its name in the folder, "" when it stays in the trash
    int questions;
    const char* asked;   // the name the first question is about
    const char* offered; // the free name it offers
};

TEST_F(TrashCommandsTest, RestoreOntoANameTakenMeanwhile)
{
    const std::vector<TakenNameCase> cases = {
        {"free", {"notes.txt"}, {"notes.txt"}, {press(2)}, {"notes 2.txt"}, 1, "notes.txt", "notes 2.txt"},
        {"next",
         {"notes.txt"},
         {"notes.txt", "Notes 2.txt"},
         {press(2)},
         {"notes 3.txt"},
         1,
         "notes.txt",
         "notes 3.txt"},
        {"folder",
         {"Release 2.0/"},
         {"Release 2.0"},
         {press(2)},
         {"Release 2.0 2/"},
         1,
         "Release 2.0",
         "Release 2.0 2"},
        {"cancel", {"notes.txt"}, {"notes.txt"}, {press(0)}, {""}, 1, "notes.txt", "notes 2.txt"},
        {"skip", {"notes.txt"}, {"notes.txt"}, {press(1)}, {""}, 1, "notes.txt", "notes 2.txt"},
        {"untaken", {"notes.txt"}, {}, {}, {"notes.txt"}, 0, "", ""},
        {"all",
         {"a.txt", "b.txt"},
         {"a.txt", "b.txt"},
         {press(2, true)},
         {"a 2.txt", "b 2.txt"},
         1,
         "a.txt",
         "a 2.txt"},
        {"each",
         {"a.txt", "b.txt"},
         {"a.txt", "b.txt"},
         {press(2), press(1)},
         {"a 2.txt", ""},
         2,
         "a.txt",
         "a 2.txt"},
        {"cancelsecond",
         {"a.txt", "b.txt"},
         {"a.txt", "b.txt"},
         {press(2), press(0)},
         {"", ""},
         2,
         "a.txt",
         "a 2.txt"},
        // The free name is not one that another object of the run comes back under.
        {"claimed",
         {"notes 2.txt", "notes.txt"},
         {"notes.txt"},
         {press(2)},
         {"notes 2.txt", "notes 3.txt"},
         1,
         "notes.txt",
         "notes 3.txt"},
    };
    const auto bare = [](std::string name) {
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        return name;
    };
    const auto onDisk = [](const std::string& path) {
        std::ifstream in(s_emulator->repository() / "tree" / path.substr(1), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const TakenNameCase& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = base + c.folder + "/";
        const std::string trashedFolder = trash + c.folder + "/";
        mkcol(folder);
        std::vector<std::string> inFolder;
        for (const auto& name : c.names) {
            if (name.back() == '/')
                mkcol(folder + name);
            else
                upload(folder + name, "mine " + name);
            inFolder.push_back(folder + name);
        }
        select(inFolder);
        alerts().answer(press(0));
        trashSelection();
        for (const auto& name : c.names)
            ASSERT_TRUE(exists(trashedFolder + name));
        // Someone else takes the names; this client's cache of the folder is fresh and does not know it.
        for (const auto& name : c.takenMeanwhile)
            upload(folder + name, "theirs " + name);

        s_emulator->clearRequests();
        sheet.errors.clear();
        const auto asked = alerts().requests().size();
        for (const auto& answer : c.answers)
            alerts().answer(answer);
        std::vector<std::string> selected;
        for (const auto& path : inFolder)
            selected.push_back(trash + path.substr(base.size()));
        select(selected);
        const auto restore = GuiAction_restore::createWithController(&controller);
        ASSERT_TRUE(restore->can());
        run(*restore);

        EXPECT_TRUE(alerts().allAnswered());
        ASSERT_EQ(alerts().requests().size(), asked + c.questions);
        if (c.questions > 0) {
            const auto& question = alerts().requests()[asked];
            EXPECT_EQ(question.title, "Destination Already Exists");
            EXPECT_EQ(question.message.toStdString(),
                      "Object: \"" + std::string(c.asked) + "\" already exists. You may not overwrite it");
            EXPECT_EQ(question.buttons,
                      QStringList({"Cancel", "Skip", QStringLiteral("Restore as \"%1\"").arg(c.offered)}));
            EXPECT_EQ(question.checkBoxText, "Apply to all ?");
            const auto keys = VelLox::Test::endingAnswers(question);
            EXPECT_EQ(keys.escape, 0) << "Escape leaves it in the trash";
            EXPECT_EQ(keys.enter, 0) << "Return leaves it in the trash";
            if (std::string(c.folder) == "free")
                grabAlert(question, "restore-taken-name-question");
        }
        EXPECT_TRUE(sheet.errors.isEmpty()) << sheet.errors.join("\n").toStdString();
        std::size_t moves = 0;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(c.names[i]);
            if (c.restoredAs[i].empty()) {
                EXPECT_TRUE(exists(trashedFolder + c.names[i]));
                continue;
            }
            ++moves;
            EXPECT_FALSE(exists(trashedFolder + c.names[i]));
            EXPECT_TRUE(exists(folder + c.restoredAs[i]));
            if (c.names[i].back() != '/')
                EXPECT_EQ(onDisk(folder + c.restoredAs[i]), "mine " + c.names[i]);
            // The cache shows it under the name it has now, where it is now.
            const std::string now = bare(c.restoredAs[i]);
            const auto shown = CommandSupport::childNamed(read(folder), QString::fromStdString(now));
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->baseName().toStdString(), now);
            EXPECT_EQ(shown->isCollection(), c.names[i].back() == '/');
            EXPECT_FALSE(
                CommandSupport::childNamed(read(trashedFolder), QString::fromStdString(bare(c.names[i]))));
        }
        for (const auto& name : c.takenMeanwhile)
            EXPECT_EQ(onDisk(folder + name), "theirs " + name);
        std::size_t sent = 0;
        for (const auto& line : ownChanges())
            sent += line.rfind("MOVE ", 0) == 0;
        EXPECT_EQ(sent, moves);
        EXPECT_EQ(ownChanges().size(), moves);
    }
}

// The question comes before anything is made in the trash: No leaves it without the mirrored folders.
TEST_F(TrashCommandsTest, NoToTheQuestionMakesNothingInTheTrash)
{
    mkcol(base + "N/");
    upload(base + "N/kept.odt");
    s_emulator->clearRequests();
    select({base + "N/kept.odt"});
    alerts().answer(press(1));
    trashSelection();
    ASSERT_EQ(askedTitles(), QStringList({"Are you sure you want to move 'kept.odt' to trash?"}));
    EXPECT_TRUE(ownChanges().empty());
    EXPECT_FALSE(exists(trash + "N/"));
    EXPECT_TRUE(exists(base + "N/kept.odt"));
}

// Three objects, one of whose trash folders cannot be made: the other two are trashed, one alert names the
// third, which stays where it was.
TEST_F(TrashCommandsTest, MissingTrashFolderIsNamedAndTheRestMoves)
{
    for (const char* folder : {"p/", "q/", "r/"})
        mkcol(base + folder);
    upload(base + "p/x.odt");
    upload(base + "q/y.odt");
    upload(base + "r/z.odt");
    addFault("status", "MKCOL", target(trash + "q/"), 403, 0);
    select({base + "p/x.odt", base + "q/y.odt", base + "r/z.odt"});
    alerts().answer(press(0)); // the confirmation, before any trash folder is made
    alerts().answer(press(0)); // the objects left where they are, and why
    trashSelection();
    const auto& asked = alerts().requests();
    ASSERT_EQ(asked.size(), 2u) << "one report of the missing folder";
    EXPECT_EQ(asked[0].title, "Are you sure you want to move 3 files/folders to trash?");
    EXPECT_EQ(asked[1].title, "Move to Trash");
    EXPECT_TRUE(asked[1].message.contains(QString::fromStdString(base + "q/y.odt")))
        << asked[1].message.toStdString();
    EXPECT_TRUE(asked[1].message.endsWith("Unable to find/create Trash subfolder q"))
        << asked[1].message.toStdString();
    EXPECT_FALSE(asked[1].message.contains("x.odt"));
    EXPECT_TRUE(exists(trash + "p/x.odt"));
    EXPECT_TRUE(exists(trash + "r/z.odt"));
    EXPECT_TRUE(exists(base + "q/y.odt"));
    s_emulator->clearFaults();
}

// At protocol 2 a name already in the mirrored trash folder is settled with the user: Skip and Cancel change
// nothing, "Apply to all ?" answers the rest of the run, "Continue" removes the trashed item first.
TEST_F(TrashCommandsTest, ClashesInTheTrashAtProtocolTwo)
{
    gui->client()->setServerProtocol(2);
    makeTrashContents();
    mkcol(trash);
    for (const char* name : {"c1.odt", "c2.odt", "c3.odt"}) {
        upload(base + name);
        upload(trash + name, "old");
    }
    s_emulator->clearRequests();

    // "More Options", then "Skip" on the first; "More Options", then "Cancel" on the last: nothing at all.
    select({base + "c1.odt", base + "c2.odt"});
    alerts().answer(press(1));
    alerts().answer(press(3));
    alerts().answer(press(1));
    alerts().answer(press(0));
    trashSelection();
    auto asked = alerts().requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].title, "Warning");
    EXPECT_EQ(asked[0].message, "Document \"c1.odt\" already exists in Trash. Choose \"Continue\" to overwrite or "
                                "\"More Options\" if you are not sure.");
    EXPECT_EQ(asked[0].buttons, QStringList({"Continue", "More Options", "Cancel"}));
    EXPECT_EQ(asked[0].checkBoxText, "Apply to all ?");
    EXPECT_EQ(asked[1].buttons, QStringList({"Cancel", "Delete", "Overwrite", "Skip"}));
    EXPECT_EQ(asked[1].checkBoxText, "Apply to all files already in trash?");
    EXPECT_TRUE(asked[1].message.endsWith("\n\nTo Exclude this file from the move press \"Skip\"\n\nIf you are unsure "
                                          "choose \"Cancel\""));
    EXPECT_EQ(asked[2].checkBoxText, "");
    EXPECT_EQ(asked[3].buttons, QStringList({"Cancel", "Delete", "Overwrite"}));
    EXPECT_EQ(asked[3].checkBoxText, "");
    grabAlert(asked[0], "trash-clash-question");
    grabAlert(asked[1], "trash-more-options-question");
    EXPECT_TRUE(ownChanges().empty());

    // "Continue" with the box ticked: every clash of the run overwritten, trashed copy first, no confirmation.
    s_emulator->clearRequests();
    select({base + "c1.odt", base + "c2.odt", base + "c3.odt"});
    alerts().answer(press(0, true));
    trashSelection();
    EXPECT_EQ(alerts().requests().size(), 5u);
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"DELETE " + trashed("c1.odt"), "MOVE " + served("c1.odt"),
                                                      "DELETE " + trashed("c2.odt"), "MOVE " + served("c2.odt"),
                                                      "DELETE " + trashed("c3.odt"), "MOVE " + served("c3.odt")}));
    EXPECT_TRUE(exists(trash + "c3.odt"));
    EXPECT_FALSE(exists(base + "c3.odt"));
}

// "More Options" then "Delete" removes the object itself permanently.
TEST_F(TrashCommandsTest, MoreOptionsDeleteRemovesTheObject)
{
    gui->client()->setServerProtocol(2);
    makeTrashContents();
    mkcol(trash);
    upload(base + "d.odt");
    upload(trash + "d.odt", "old");
    s_emulator->clearRequests();
    select({base + "d.odt"});
    alerts().answer(press(1));
    alerts().answer(press(1));
    trashSelection();
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"DELETE " + served("d.odt")}));
    EXPECT_TRUE(exists(trash + "d.odt"));
}

// Inside the trash the command deletes permanently after one question.
TEST_F(TrashCommandsTest, DeleteInsideTheTrashAsksOnce)
{
    makeTrashContents();
    mkcol(trash);
    for (const char* name : {"t1.odt", "t2.odt", "t3.odt"})
        upload(trash + name);
    select({trash + "t1.odt", trash + "t2.odt", trash + "t3.odt"});
    s_emulator->clearRequests();
    alerts().answer(press(1));
    trashSelection();
    ASSERT_EQ(alerts().requests().size(), 1u);
    EXPECT_EQ(alerts().requests()[0].message, "Are you sure you want to delete 3 files/folders");
    EXPECT_TRUE(ownChanges().empty());
    alerts().answer(press(0));
    trashSelection();
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"DELETE " + trashed("t1.odt"), "DELETE " + trashed("t2.odt"),
                                                      "DELETE " + trashed("t3.odt")}));
}

// Any object in the configuration area brings the upper-case question first (not only a first one), but not
// for objects a caller fixed. Only an administrator may remove there.
TEST_F(TrashCommandsTest, AdministrationAreaQuestion)
{
    upload(base + "a.odt");
    const auto signedInAdmin = signedIn("admin", services.services());
    GuiDavClient& admin = *signedInAdmin;
    controller.client = &admin;
    const QList<GuiDavObjectPtr> objects = {read(admin, base + "a.odt"), read(admin, "/VelLoxConfig/search.cfg")};
    controller.selection = objects;
    auto remove = GuiAction_remove::createWithController(&controller);
    ASSERT_TRUE(remove->can());
    alerts().answer(press(1));
    remove->invoke();
    admin.nonBlockingWaitAllWithWarnAfter(20);
    ASSERT_EQ(alerts().requests().size(), 1u);
    EXPECT_EQ(alerts().requests()[0].title, "");
    EXPECT_EQ(alerts().requests()[0].message,
              "YOU ARE WORKING IN AN ADMIN AREA...\n\nARE YOU SURE YOU WANT TO MOVE THESE ITEMS TO TRASH");
    EXPECT_EQ(alerts().requests()[0].buttons, QStringList({"Yes", "No"}));

    // Fixed objects: no such question; the trash confirmation is the first.
    auto fixed = GuiAction_remove::createWithController(&controller);
    fixed->setObjects(objects);
    alerts().answer(press(1));
    fixed->invoke();
    admin.nonBlockingWaitAllWithWarnAfter(20);
    ASSERT_EQ(alerts().requests().size(), 2u);
    EXPECT_EQ(alerts().requests()[1].title, "Are you sure you want to move 2 files/folders to trash?");
    EXPECT_TRUE(exists("/VelLoxConfig/search.cfg"));
    EXPECT_TRUE(exists(base + "a.odt"));
    controller.client = gui.get();
}

// The move processor's modes by direct calls.
class MoveTaskProcessorTest : public TrashCommandsTest
{
protected:
    bool start(const QList<GuiDavObjectPtr>& objects, const std::string& destination)
    {
        processor = std::make_shared<MoveTaskProcessor>(*gui);
        processor->setOnCompleteBlock([this](TaskProcessor&) { ++completions; });
        const bool started =
            processor->startWithObjects(objects, destination.empty() ? nullptr : read(destination)->asCollection());
        settle();
        VelLox::Test::waitUntil([&] { return !started || completions > 0; });
        return started;
    }
    QList<GuiDavObjectPtr> objects(const std::vector<std::string>& names)
    {
        QList<GuiDavObjectPtr> list;
        for (const auto& name : names)
            list << read(name);
        return list;
    }

    std::shared_ptr<MoveTaskProcessor> processor;
    int completions = 0;
};

TEST_F(MoveTaskProcessorTest, MoveModeClashes)
{
    mkcol(base + "to/");
    upload(base + "Doc.odt");
    upload(base + "free.odt");
    upload(base + "to/doc.odt");
    s_emulator->clearRequests();

    // Protocol 3 and later: no question, the server decides.
    gui->client()->setServerProtocol(3);
    EXPECT_TRUE(start(objects({base + "Doc.odt"}), base + "to/"));
    EXPECT_TRUE(alerts().requests().empty());
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MOVE " + served("Doc.odt")}));

    // Protocol 2: a clash in letter case only is asked about; Skip of the only clash moves nothing.
    gui->client()->setServerProtocol(2);
    s_emulator->clearRequests();
    alerts().answer(press(0));
    alerts().answer(press(0));
    EXPECT_FALSE(start(objects({base + "Doc.odt"}), base + "to/"));
    ASSERT_EQ(alerts().requests().size(), 2u);
    EXPECT_EQ(alerts().requests()[0].message, "Document: \"Doc.odt\" already exists. You may not overwrite it");
    EXPECT_EQ(alerts().requests()[0].buttons, QStringList({"Skip", "Cancel"}));
    EXPECT_EQ(alerts().requests()[0].checkBoxText, "");
    EXPECT_EQ(alerts().requests()[1].title, "You have skipped all the items. Nothing to move");
    EXPECT_EQ(alerts().requests()[1].style, Platform::AlertStyle::Informational)
        << "nothing failed: the user's own skips";
    EXPECT_TRUE(ownChanges().empty());

    // Cancel starts nothing, not even the object handled before it.
    alerts().answer(press(1));
    EXPECT_FALSE(start(objects({base + "free.odt", base + "Doc.odt"}), base + "to/"));
    EXPECT_EQ(alerts().requests().size(), 3u);
    EXPECT_TRUE(ownChanges().empty());
    EXPECT_EQ(completions, 1);
}

TEST_F(MoveTaskProcessorTest, RestoreModeMergesFoldersAndSettlesClashes)
{
    makeTrashContents();
    mkcol(trash);
    mkcol(trash + "F/");
    upload(trash + "F/a.odt");
    upload(trash + "F/b.odt");
    upload(trash + "c.odt");
    upload(trash + "d.odt");
    mkcol(base + "F/");
    upload(base + "F/B.odt");
    upload(base + "c.odt");
    upload(base + "d.odt");
    s_emulator->clearRequests();

    // Cancel in a restore starts nothing.
    alerts().answer(press(0));
    EXPECT_FALSE(start(objects({trash + "F/", trash + "c.odt"}), base));
    EXPECT_TRUE(ownChanges().empty());

    // The trashed folder's children go into the same-named folder one by one; Skip with the box ticked
    // passes over every later clash silently.
    alerts().answer(press(1, true));
    EXPECT_TRUE(start(objects({trash + "F/", trash + "c.odt", trash + "d.odt"}), base));
    ASSERT_EQ(alerts().requests().size(), 2u);
    EXPECT_EQ(alerts().requests()[1].title, "Destination Already Exists");
    EXPECT_EQ(alerts().requests()[1].message, "Object: \"b.odt\" already exists. You may not overwrite it");
    EXPECT_EQ(alerts().requests()[1].buttons, QStringList({"Cancel", "Skip", "Restore as \"b 2.odt\""}));
    EXPECT_EQ(alerts().requests()[1].checkBoxText, "Apply to all ?");
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MOVE " + trashed("F/a.odt")}));
    EXPECT_TRUE(exists(base + "F/a.odt"));
    EXPECT_TRUE(exists(trash + "F/"));
    EXPECT_TRUE(exists(trash + "c.odt"));
}

// A same-named document the cache still holds but the server no longer has (another user removed it) does
// not refuse the restore: the folder is read again before the name is called taken.
TEST_F(MoveTaskProcessorTest, RestoreReadsTheDestinationAgainBeforeCallingANameTaken)
{
    makeTrashContents();
    mkcol(trash);
    upload(trash + "gone.odt");
    upload(base + "gone.odt");
    const QList<GuiDavObjectPtr> moving = objects({trash + "gone.odt", base + "gone.odt"}).mid(0, 1);
    removeOnServer(base + "gone.odt");
    s_emulator->clearRequests();
    EXPECT_TRUE(start(moving, base));
    EXPECT_TRUE(alerts().requests().empty()) << alerts().requests().front().title.toStdString();
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MOVE " + trashed("gone.odt")}));
    EXPECT_TRUE(exists(base + "gone.odt"));
}

TEST_F(MoveTaskProcessorTest, TrashModeConfirms)
{
    makeTrashContents();
    mkcol(trash);
    upload(base + "one.odt");
    upload(base + "two.odt");
    upload(base + "three.odt");
    read(trash);
    s_emulator->clearRequests();
    alerts().answer(press(1));
    EXPECT_FALSE(start(objects({base + "one.odt"}), ""));
    alerts().answer(press(0));
    EXPECT_TRUE(start(objects({base + "one.odt", base + "two.odt", base + "three.odt"}), ""));
    EXPECT_EQ(askedTitles(), QStringList({"Are you sure you want to move 'one.odt' to trash?",
                                          "Are you sure you want to move 3 files/folders to trash?"}));
    EXPECT_EQ(alerts().requests()[0].buttons, QStringList({"Yes", "No"}));
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MOVE " + served("one.odt"), "MOVE " + served("two.odt"),
                                                      "MOVE " + served("three.odt")}));
}

// The emptying processor empties a folder it is given and keeps it, and deletes any other object alone: a
// document given to it must not take its folder's other documents along.
TEST_F(TrashCommandsTest, EmptyingEmptiesFoldersAndDeletesADocumentAlone)
{
    mkcol(base + "Box/");
    upload(base + "Box/inside.odt");
    upload(base + "given.odt");
    upload(base + "sibling.odt");
    const auto folder = read(base)->asCollection();
    ASSERT_TRUE(gui->nonBlockingWaitAllWithWarnAfter(20));
    GuiDavObjectPtr given;
    for (const auto& document : folder->documents())
        if (document->baseName() == QLatin1String("given.odt"))
            given = document;
    const QList<GuiDavObjectPtr> objects{read(base + "Box/"), given};
    ASSERT_TRUE(objects[0] && objects[1]);
    auto processor = std::make_shared<RemoveContentsProcessor>(*gui);
    bool done = false;
    processor->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
    processor->startWithObjects(objects, QString());
    ASSERT_TRUE(VelLox::Test::waitUntil([&done] { return done; }));
    ASSERT_TRUE(gui->nonBlockingWaitAllWithWarnAfter(20));
    EXPECT_TRUE(exists(base + "Box/"));
    EXPECT_FALSE(exists(base + "Box/inside.odt"));
    EXPECT_FALSE(exists(base + "given.odt"));
    EXPECT_TRUE(exists(base + "sibling.odt"));
}

// Restoring everything and emptying the trash touch the whole of alice's trash: suites of their own, each
// with an emulator of its own.
class WholeTrashTest : public TrashCommandsTest
{
};

TEST_F(WholeTrashTest, RestoreAllThenEmptyTrash)
{
    mkcol(base + "A/");
    upload(base + "A/one.odt");
    upload(base + "two.odt");
    select({base + "A/one.odt"});
    alerts().answer(press(0));
    trashSelection();
    select({base + "two.odt"});
    alerts().answer(press(0));
    trashSelection();
    ASSERT_TRUE(exists(trash + "A/one.odt"));
    ASSERT_TRUE(exists(trash + "two.odt"));

    // The user's trash folder selected: everything in it returns, merged into the folders of the root.
    s_emulator->clearRequests();
    select({"/Trash/alice/"});
    const auto restore = GuiAction_restore::createWithController(&controller);
    ASSERT_TRUE(restore->can());
    run(*restore);
    EXPECT_TRUE(exists(base + "A/one.odt"));
    EXPECT_TRUE(exists(base + "two.odt"));
    EXPECT_EQ(ownChanges(), std::vector<std::string>({"MOVE " + trashed("A/one.odt"), "MOVE " + trashed("two.odt")}));
    EXPECT_TRUE(alerts().allAnswered());

    // An empty trash: "Nothing in Trash!" once its leftovers are gone.
    alerts().answer(press(0));
    auto empty = GuiAction_emptyTrash::createWithController(&controller);
    controller.selection = {read(base + "two.odt")};
    run(*empty);
    ASSERT_FALSE(alerts().requests().empty());
    const auto question = alerts().requests().back();
    EXPECT_EQ(question.title, "Empty Trash");
    // The count of what goes, with its nouns: the three folders the trashed documents' paths left there.
    EXPECT_EQ(question.message.toStdString(),
              "Documents in Trash will be permanently deleted if you continue.\n\n3 folders will be deleted.");
    EXPECT_EQ(question.buttons, QStringList({"Continue", "Cancel"}));
    const auto keys = VelLox::Test::endingAnswers(question);
    EXPECT_EQ(keys.enter, 1) << "Return empties the trash for good";
    EXPECT_EQ(keys.escape, 1);
    grabAlert(question, "empty-trash-question");
    EXPECT_TRUE(exists("/Trash/alice/"));
    EXPECT_FALSE(exists("/Trash/alice/Contents/"));
    EXPECT_TRUE(exists(base + "two.odt"));

    select({"/Trash/alice/"});
    alerts().answer(press(0));
    run(*GuiAction_restore::createWithController(&controller));
    EXPECT_EQ(alerts().requests().back().title, "Put Back");
    EXPECT_EQ(alerts().requests().back().message, "Nothing in Trash!");
    EXPECT_EQ(alerts().requests().back().style, Platform::AlertStyle::Informational);

    // Emptied and read: nothing to empty, so the command is greyed (in the sidebar as in the Edit menu).
    ASSERT_TRUE(gui->trashFolder());
    gui->trashFolder()->davFolder()->setNeedUpdate();
    read("/Trash/alice/");
    EXPECT_FALSE(GuiAction_emptyTrash::createWithController(&controller)->can());
    // Not read since: asked, it counts, and says there is nothing rather than ask to delete nothing.
    gui->trashFolder()->davFolder()->setNeedUpdate();
    auto again = GuiAction_emptyTrash::createWithController(&controller);
    ASSERT_TRUE(again->can());
    const auto asked = alerts().requests().size();
    alerts().answer(press(0));
    run(*again);
    ASSERT_EQ(alerts().requests().size(), asked + 1);
    EXPECT_EQ(alerts().requests().back().title, "Empty Trash");
    EXPECT_EQ(alerts().requests().back().message, "Nothing in Trash!");
    EXPECT_EQ(alerts().requests().back().buttons, QStringList{"Ok"});
    EXPECT_EQ(alerts().requests().back().style, Platform::AlertStyle::Informational)
        << "an empty trash is news, not a warning";
}

} // namespace
} // namespace VelLox::Gui
