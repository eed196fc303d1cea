/*
 * Tests two commands that work as a pair: one stores the selected document's URL as the compare
 * start, the other compares the current selection with it. The start is kept in
 * PreferenceController and not in either command, so SetUp and TearDown both clear it to keep
 * tests apart. Title and availability are asked again from the same command object after the
 * selection or start changes. Runs are judged by the alerts raised and the comparer processes
 * requested.
 */
#include "app/history/GuiAction_compare.h"
#include "app/history/GuiAction_compareStart.h"

#include "../commands/CommandSession.h"
#include "davclient/client/DavCollection.h"
#include "platform/Processes.h"
#include "qtsupport/RecordingProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

// The comparer as the files look to it while it runs: each argument's permissions, or none when missing.
class InspectingProcesses : public Platform::Processes
{
public:
    // The files are examined during the call because temporary copies are removed once the
    // comparer has exited. The mutex guards the two lists, which the test reads while the command
    // may be running this on another thread.
    Platform::ProcessResult run(const Platform::ProcessRequest& request) override
    {
        std::lock_guard lock(mutex);
        arguments = request.arguments;
        // The mask keeps Qt's user, group and other bits and drops the separate owner bits, so an
        // owner-only file gives ReadUser and WriteUser alone. A missing file is recorded as -1.
        for (const QString& path : request.arguments)
            permissions << (QFileInfo::exists(path) ? int(QFile::permissions(path) & 0x0FFF) : -1);
        Platform::ProcessResult result;
        result.started = true;
        result.exitCode = 0;
        return result;
    }
    bool startDetached(const Platform::ProcessRequest&) override { return false; }

    std::mutex mutex;
    QStringList arguments;
    QList<int> permissions;
};

class CompareCommandsTest : public Gui::Test::CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        PreferenceController::setCompareStart(QVariant());
        services.userDefaults().setValue("DocumentComparer", 0);
        services.userDefaults().setValue("Alt1Comparer", 101);
        services.userDefaults().setValue("FileTypeComparer", "txt,docx");
        services.userDefaults().setValue("ExternalComparerPath", "meld");
        upload(base + "a.txt", "aaaa");
        upload(base + "b.txt", "bb");
        upload(base + "c.docx", "cc");
        upload(base + "a very long document name for the title.txt", "long");
        // Decoded once, "%2541" is "%41"; decoding it a second time would turn it into "A". The
        // name thus shows up any double decoding.
        upload(base + "%2541%20%26%20100%25.txt", "percent"); // "%41 & 100%.txt"
        // Lists the uploaded files in the client's cached tree, where the tests look them up.
        gui->requestChildUpdate(folder(base));
        ASSERT_TRUE(settle());
    }
    void TearDown() override
    {
        PreferenceController::setCompareStart(QVariant());
        CommandSession::TearDown();
    }
    // Leaves the document selected as well as marked, so a test that wants another target has to
    // select it afterwards.
    void start(const std::string& path)
    {
        select({path});
        auto command = GuiAction_compareStart::createWithController(&controller);
        ASSERT_TRUE(command->can());
        command->invoke();
    }
};

TEST_F(CompareCommandsTest, TitleAndAvailabilityFollowTheStart)
{
    select({base + "b.txt"});
    auto compare = GuiAction_compare::createWithController(&controller);
    EXPECT_EQ(compare->title(), "Compare Not Started");
    EXPECT_FALSE(compare->can());

    start(base + "a.txt");
    select({base + "b.txt"});
    EXPECT_EQ(compare->title(), "Compare to \"a.txt\"");
    EXPECT_TRUE(compare->can());
    select({base + "c.docx"});
    // The start is a txt and the target a docx: the types differ, so the title offers a forced
    // comparison, which is still available.
    EXPECT_EQ(compare->title(), "Force Compare to \"a.txt\"");
    EXPECT_TRUE(compare->can());

    start(base + "a very long document name for the title.txt");
    // A long name is shortened to its first 20 characters, three dots and its last five, "e.txt",
    // which keeps the extension visible.
    EXPECT_EQ(compare->title(), "Compare to \"a very long document...e.txt\"");
    // The name's own percent signs stay as they are.
    start(base + "%2541%20%26%20100%25.txt");
    // The ampersand is doubled because Qt reads a single one in a menu text as the mark of a
    // shortcut letter.
    EXPECT_EQ(compare->title(), "Compare to \"%41 && 100%.txt\"");

    // A type no comparer handles can be neither start nor target.
    services.userDefaults().setValue("FileTypeComparer", "docx");
    select({base + "b.txt"});
    EXPECT_FALSE(GuiAction_compareStart::createWithController(&controller)->can());
    EXPECT_FALSE(compare->can());
}

TEST_F(CompareCommandsTest, ComparingADocumentWithItselfIsRefused)
{
    start(base + "a.txt");
    services.alerts().answer({});
    // start left a.txt selected, so the start and the target are the same document.
    auto compare = GuiAction_compare::createWithController(&controller);
    run(*compare);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "You cannot compare a document with itself!");
    EXPECT_TRUE(services.processes().calls().empty());
}

TEST_F(CompareCommandsTest, AStartNotInTheCachedTreeIsReported)
{
    // The text is appended directly to the document's URL, which gives "a.txtx/never.txt": a
    // folder and a file that do not exist.
    PreferenceController::setCompareStart(gui->urlOfDavObject(read(base + "a.txt")) + "x/never.txt");
    select({base + "b.txt"});
    services.alerts().answer({});
    auto compare = GuiAction_compare::createWithController(&controller);
    run(*compare);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_TRUE(services.alerts().requests()[0].message.startsWith("Unable to find Start Compare Item: /"))
        << services.alerts().requests()[0].message.toStdString();
}

// A "/" inside a name travels encoded: the walk from a start so named still reaches that document (here
// one the client has listed; the emulator keeps no such names).
TEST_F(CompareCommandsTest, AStartWhoseNameHoldsAnEncodedSlashIsFound)
{
    const auto listed = std::dynamic_pointer_cast<DavClient::DavCollection>(folder(base)->davObject());
    ASSERT_TRUE(listed);
    // Adds the document to the client's own collection without asking the server.
    const GuiDavObjectPtr slashed = GuiDavObject::createWithObject(listed->createDocument("one/two.txt"));
    controller.selection = {slashed};
    auto mark = GuiAction_compareStart::createWithController(&controller);
    ASSERT_TRUE(mark->can());
    mark->invoke();
    const QString stored = PreferenceController::compareStart().toString();
    // Hex digits in percent-encoding may be written in either case, so "%2f" is accepted too.
    ASSERT_TRUE(stored.contains("one%2Ftwo.txt", Qt::CaseInsensitive)) << stored.toStdString();
    const GuiDavObjectPtr found = GuiAction_compare::findStart(*gui, stored);
    ASSERT_TRUE(found);
    // The underlying objects are compared, because the GuiDavObject found may be a different
    // wrapper around the same document.
    EXPECT_EQ(found->davObject(), slashed->davObject());
}

// A start that leads to a folder (of a name a comparer takes) ends the command without a word.
TEST_F(CompareCommandsTest, AStartThatIsAFolderEndsSilently)
{
    mkcol(base + "notes.txt/");
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    QString start = gui->urlOfDavObject(read(base + "notes.txt/"));
    // Without its trailing slash the folder's URL looks like that of a txt document, so its type
    // is found out only when the start is looked up.
    while (start.endsWith('/'))
        start.chop(1);
    PreferenceController::setCompareStart(start);
    select({base + "b.txt"});
    auto compare = GuiAction_compare::createWithController(&controller);
    run(*compare);
    // The streamed message is evaluated only if the check fails, so the first entry is never read
    // from an empty list.
    EXPECT_TRUE(services.alerts().requests().empty())
        << services.alerts().requests()[0].message.toStdString();
    EXPECT_TRUE(services.processes().calls().empty());
}

// A read-only start (as a cached copy may be) is handed over as a private owner-only copy, the selected
// document is downloaded first, and the copies go once the comparer has exited.
TEST_F(CompareCommandsTest, DownloadsCopiesAReadOnlyStartAndCleansUp)
{
    InspectingProcesses processes;
    // Copies the session's set of services and replaces just the processes. The inspecting object
    // is declared before the client that uses it and so outlives it.
    Platform::Services inspected = services.services();
    inspected.processes = &processes;
    auto client = signedIn("alice", inspected);
    Gui::Test::CommandController other;
    other.client = client.get();
    other.window = &window;
    other.sheet = &sheet;
    other.selection << read(*client, base + "a.txt");
    GuiAction_compareStart::createWithController(&other)->invoke();
    // The start is put by hand where the client keeps its local copy and made read-only below;
    // b.txt gets no local file, so the command has to download it.
    const QString start = client->localPathOfDavObject(other.selection[0]);
    QDir().mkpath(QFileInfo(start).absolutePath());
    QFile file(start);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("aaaa");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    other.selection = {read(*client, base + "b.txt")};

    auto compare = GuiAction_compare::createWithController(&other);
    compare->invoke();
    ASSERT_TRUE(client->nonBlockingWaitAllWithWarnAfter(20));
    // The download being finished does not mean that the comparer has run, so its arguments are
    // awaited separately, under the lock that run takes.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        std::lock_guard lock(processes.mutex);
        return !processes.arguments.isEmpty();
    }));
    // The temporary folder disappearing is the sign that the clean-up after the comparer's exit is
    // done.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !QDir(compare->tempFolder()).exists(); }));
    std::lock_guard lock(processes.mutex);
    ASSERT_EQ(processes.arguments.size(), 2);
    // Only the start is copied, into a subfolder "1" under its own name; the second argument is
    // the local file of b.txt itself.
    EXPECT_TRUE(processes.arguments[0].startsWith(compare->tempFolder() + "/1/"));
    EXPECT_TRUE(processes.arguments[0].endsWith("/a.txt"));
    EXPECT_EQ(processes.permissions[0], int(QFile::ReadUser | QFile::WriteUser)); // 0600
    EXPECT_EQ(processes.arguments[1], client->localPathOfDavObject(other.selection[0]));
    EXPECT_GE(processes.permissions[1], 0); // downloaded before the comparer ran
    // Gives back the write permission, so the file can be replaced or removed later.
    QFile::setPermissions(start, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(CompareCommandsTest, AWordComparerIsNotAvailable)
{
    services.userDefaults().setValue("DocumentComparer", 12);
    services.userDefaults().setValue("Alt1Comparer", 0);
    upload(base + "d.docx", "dd");
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    start(base + "c.docx");
    select({base + "d.docx"});
    // Both files are local (the working folder) before the comparer is asked.
    for (const auto& path : {base + "c.docx", base + "d.docx"}) {
        // Files written at the local paths leave the comparer as the only thing that can stop the
        // command.
        const QString local = gui->localPathOfDavObject(read(path));
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    services.alerts().answer({});
    auto compare = GuiAction_compare::createWithController(&controller);
    run(*compare);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "not available");
    EXPECT_TRUE(services.processes().calls().empty());
    // The command must not leave its temporary folder behind when no comparer was started either.
    EXPECT_FALSE(QDir(compare->tempFolder()).exists());
}

} // namespace
} // namespace VelLox::App
