#include "guilib/transfer/CheckinProcessor.h"

#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "davclient/tasks/PutTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/TransferSuite.h"
#include "qtsupport/ScriptedAlerts.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace VelLox::Gui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A server folder checked out to alice as a whole, with checked-out documents whose working copies are in
// its local folder.
class ReconciliationTest : public VelLox::Test::TransferSuite
{
protected:
    GuiDavFolderPtr checkedOutFolder(const std::string& name, const std::vector<std::string>& documents)
    {
        const auto parent = serverFolder(name);
        const auto core = connection->client();
        for (const auto& document : documents) {
            const auto source = folder.path() / "sources" / name / document;
            write(source, "content of " + document);
            connection->startTask(DavClient::PutTask::create(core, parent->davFolder(), FileName(),
                                                             FileName(source.string()), {}, false));
        }
        queueIdle();
        connection->forceChildUpdate(parent);
        queueIdle();
        for (const auto& document : parent->davFolder()->getDocumentList())
            connection->startTask(
                DavClient::CheckoutDocumentTask::create(core, document, core->getLocalPath(document)));
        queueIdle();
        DavClient::ClientCHECKOUT::send(core->getConnection(), core->getUrl(parent->davFolder()));
        fs::create_directories(workingCopy(parent));
        s_emulator->clearRequests();
        return parent;
    }
    std::shared_ptr<CheckinProcessor> processor()
    {
        auto made = std::make_shared<CheckinProcessor>(*connection, nullptr);
        observe(*made);
        made->setTagPrompt(tagPrompt("new in the folder"));
        return made;
    }
    static std::vector<std::string> writes()
    {
        std::vector<std::string> kept;
        for (const auto& line : changes())
            if (!line.starts_with("GET ") && !line.starts_with("PROPPATCH "))
                kept.push_back(line);
        return kept;
    }
};

// New local items are added with the tags asked once (a new document and a new folder without a question),
// a checked-out document gone from the disk is offered for undo, a present unchanged one is released.
TEST_F(ReconciliationTest, NewItemsAreAddedAndMissingOnesOffered)
{
    const auto parent = checkedOutFolder("Recon", {"kept.txt", "gone.txt"});
    const fs::path local = workingCopy(parent);
    fs::permissions(local / "gone.txt", fs::perms::owner_write, fs::perm_options::add);
    fs::remove(local / "gone.txt");
    write(local / "new.txt", "brand new");
    write(local / "newdir/inner.txt", "inner");
    write(local / ".DS_Store", "finder");
    write(local / "scratch.tmp", "the user's own notes");
    services.alerts().answer(VelLox::Test::press(0));
    auto run = processor();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_EQ(tagRequests, QStringList({"New File(s)"}));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().title, "Document/Folder Cannot be Found");
    EXPECT_EQ(services.alerts().requests().front().message, "File: \"gone.txt\" not found on disk.  ");
    EXPECT_EQ(services.alerts().requests().front().checkBoxText, "Apply to all within this folder?");
    const auto sent = writes();
    EXPECT_THAT(sent, ::testing::IsSupersetOf(
                          {"PUT /Home/alice/Recon/new.txt", "MKCOL /Home/alice/Recon/newdir/",
                           "PUT /Home/alice/Recon/newdir/inner.txt", "UNCHECKOUT /Home/alice/Recon/gone.txt",
                           "UNCHECKOUT /Home/alice/Recon/kept.txt"}));
    for (const auto& line : sent)
        EXPECT_EQ(line.find(".DS_Store"), std::string::npos);
    // The undo of the missing document touched its own path only: the user's other files stay writable.
    EXPECT_NE(fs::status(local / "scratch.tmp").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(fs::status(local).permissions() & fs::perms::owner_write, fs::perms::none);
}

// A cancelled tag dialog is no answer: the next new entry asks again, and nothing is uploaded with tags
// the user did not confirm.
TEST_F(ReconciliationTest, CancelledTagDialogAsksAgainForTheNextNewEntry)
{
    const auto parent = checkedOutFolder("ReconCancel", {"kept.txt"});
    write(workingCopy(parent) / "sub/first.txt", "1");
    cancelTags = 1;
    auto run = processor();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_EQ(tagRequests.size(), 1);
    for (const auto& line : writes())
        EXPECT_FALSE(line.starts_with("PUT ")) << line;

    done = false;
    tagRequests.clear();
    s_emulator->clearRequests();
    auto again = processor();
    again->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_EQ(tagRequests.size(), 1);
    EXPECT_THAT(writes(), ::testing::Contains("PUT /Home/alice/ReconCancel/sub/first.txt"));
}

// A file that appears after the walk is not part of the run: it stays as it is, unsent, and the next
// check-in of the folder offers it.
TEST_F(ReconciliationTest, FileAddedAfterTheWalkIsLeftForTheNextRun)
{
    const auto parent = checkedOutFolder("ReconLate", {"kept.txt"});
    const fs::path local = workingCopy(parent);
    write(local / "early.txt", "there before the walk");
    auto run = processor();
    run->startWithObjects({parent}, QString());
    write(local / "late.txt", "written while the run goes on");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_THAT(writes(), ::testing::Contains("PUT /Home/alice/ReconLate/early.txt"));
    for (const auto& line : writes())
        EXPECT_EQ(line.find("/late.txt"), std::string::npos) << line;
    EXPECT_EQ(read(local / "late.txt"), "written while the run goes on");
    EXPECT_NE(fs::status(local / "late.txt").permissions() & fs::perms::owner_write, fs::perms::none);

    done = false;
    s_emulator->clearRequests();
    auto next = processor();
    next->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_THAT(writes(), ::testing::Contains("PUT /Home/alice/ReconLate/late.txt"));
}

// A local folder that cannot be listed is reported once; its server objects are not offered for undo or
// deletion.
TEST_F(ReconciliationTest, UnreadableLocalFolderIsReportedAndNothingIsReleased)
{
    // A file where the folder should be cannot be listed, by any user (root reads every folder).
    const auto parent = checkedOutFolder("ReconLocked", {"a.txt"});
    const fs::path local = workingCopy(parent);
    fs::permissions(local / "a.txt", fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(local);
    write(local, "not a folder");
    services.alerts().answer({});
    auto run = processor();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().objectName, "unreadableFolderAlert");
    for (const auto& line : writes())
        EXPECT_FALSE(line.starts_with("UNCHECKOUT") || line.starts_with("DELETE")) << line;
}

} // namespace
} // namespace VelLox::Gui
