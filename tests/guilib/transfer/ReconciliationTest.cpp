#include "guilib/transfer/CheckinProcessor.h"

#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "davclient/tasks/PutTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/TransferSuite.h"
#include "netlib/HttpClientConnection.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/StoredState.h"

#include <gmock/gmock.h>

#include <algorithm>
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
    // `heldByAdmin`: documents put beside them and checked out by another user, never downloaded here.
    GuiDavFolderPtr checkedOutFolder(const std::string& name, const std::vector<std::string>& documents,
                                     const Properties::PropPatchProperties& properties = {},
                                     const std::vector<std::string>& heldByAdmin = {})
    {
        const auto parent = serverFolder(name);
        const auto core = connection->client();
        for (const auto& document : documents) {
            const auto source = folder.path() / "sources" / name / document;
            write(source, "content of " + document);
            connection->startTask(DavClient::PutTask::create(core, parent->davFolder(), FileName(),
                                                             FileName(source.string()), properties, false));
        }
        queueIdle();
        if (!heldByAdmin.empty()) {
            auto admin = std::make_shared<Net::HttpClientConnection>();
            const std::string base = s_emulator->baseUrl() + "Home/alice/" + name + "/";
            admin->init(Net::URL(base), "admin", "admin", true);
            for (const auto& document : heldByAdmin) {
                const auto source = folder.path() / "sources" / name / document;
                write(source, "held by the administrator");
                const Net::URL url(base + document);
                DavClient::ClientPUT::send(admin, url, FileName(source.string()), nullptr);
                DavClient::ClientVERSIONCONTROL::send(admin, url);
                DavClient::ClientCHECKOUT::send(admin, url);
            }
        }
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
    template <typename Processor = CheckinProcessor> std::shared_ptr<Processor> processor()
    {
        auto made = std::make_shared<Processor>(*connection, nullptr);
        observe(*made);
        made->setTagPrompt(tagPrompt("new in the folder"));
        return made;
    }
    QStringList askedTitles()
    {
        QStringList titles;
        for (const auto& request : services.alerts().requests())
            titles << request.title;
        return titles;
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

// A new package in the folder is asked about (documents and folders are added without a question); it goes
// up once, as a zipped package, and so does a package inside a new folder: nothing inside either is sent on
// its own. "Skip" leaves the package at home and the rest of the folder goes on.
TEST_F(ReconciliationTest, NewPackageIsAskedAboutAndGoesUpOnceZipped)
{
    struct Case
    {
        const char* folder;
        int button;
        bool packageSent;
    };
    for (const Case& c : {Case{"ReconPkgAdd", 0, true}, Case{"ReconPkgSkip", 1, false}}) {
        SCOPED_TRACE(c.folder);
        done = false;
        const std::string base = std::string("/Home/alice/") + c.folder + "/";
        const auto parent = checkedOutFolder(c.folder, {"kept.txt"});
        const fs::path local = workingCopy(parent);
        write(local / "deck.key/index.xml", "<deck/>");
        write(local / "deck.key/Data/slide.bin", "slide");
        write(local / "newdir/inner.key/index.xml", "<inner/>");
        write(local / "newdir/plain.txt", "plain");
        for (const fs::path& package : {local / "deck.key", local / "newdir/inner.key"})
            services.workspace().packagePaths.push_back(QString::fromStdString(package.string()));
        const auto before = services.alerts().requests().size();
        services.alerts().answer(VelLox::Test::press(c.button));
        auto run = processor();
        run->startWithObjects({parent}, QString());
        ASSERT_TRUE(idle());
        EXPECT_TRUE(finished);
        ASSERT_EQ(services.alerts().requests().size(), before + 1);
        const auto& asked = services.alerts().requests().back();
        EXPECT_EQ(asked.title, "New Package Found");
        EXPECT_EQ(asked.message, "Package: \"deck.key\" not found in VelLox repository. ");
        EXPECT_EQ(asked.buttons, QStringList({"Add", "Skip"}));
        EXPECT_EQ(asked.checkBoxText, "Apply to all ?");
        if (c.button == 0)
            grabAlert(asked, "reconcile-new-package-alert");

        const auto sent = writes();
        EXPECT_THAT(sent,
                    ::testing::IsSupersetOf({"MKCOL " + base + "newdir/", "PUT " + base + "newdir/inner.key",
                                             "PUT " + base + "newdir/plain.txt"}));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "PUT " + base + "deck.key"), c.packageSent ? 1 : 0);
        for (const auto& line : sent)
            EXPECT_TRUE(line.find(".key/") == std::string::npos) << line;
        int zipped = 0;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPPATCH" && request.target.ends_with(".key") &&
                request.body.find(WebDAV::CompositeFileTypes::PackageZip) != std::string::npos)
                ++zipped;
        EXPECT_EQ(zipped, c.packageSent ? 2 : 1);
        s_emulator->clearRequests();
    }
}

// Checked-out objects gone from the disk: only alice's own are offered (a document the administrator holds
// is left alone); "Delete" with "Apply to all within this folder?" ticked answers the folder's other missing
// document too, each undone first and removed second.
TEST_F(ReconciliationTest, OnlyOwnMissingObjectsAreOfferedAndDeleteUndoesFirst)
{
    const auto parent =
        checkedOutFolder("ReconGone", {"kept.txt", "gone1.txt", "gone2.txt"}, {}, {"held.txt"});
    const fs::path local = workingCopy(parent);
    for (const char* name : {"gone1.txt", "gone2.txt"}) {
        fs::permissions(local / name, fs::perms::owner_write, fs::perm_options::add);
        fs::remove(local / name);
    }
    write(local / "scratch.tmp", "the user's own notes");
    services.alerts().answer(VelLox::Test::press(1, true));
    auto run = processor();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().message, "File: \"gone1.txt\" not found on disk.  ");
    EXPECT_EQ(services.alerts().requests().front().buttons, QStringList({"Undo Checkout", "Delete", "Skip"}));
    {
        // Escape and the window's close button answer "Skip", which leaves things as they were.
        const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().front());
        EXPECT_EQ(ending.escape, 2);
        EXPECT_EQ(ending.close, 2);
    }
    grabAlert(services.alerts().requests().front(), "reconcile-missing-object-alert");
    std::vector<std::string> gone;
    for (const auto& line : writes()) {
        EXPECT_EQ(line.find("held.txt"), std::string::npos) << line;
        if (line.find("/gone") != std::string::npos)
            gone.push_back(line);
    }
    EXPECT_THAT(gone, ElementsAre("UNCHECKOUT /Home/alice/ReconGone/gone1.txt",
                                  "DELETE /Home/alice/ReconGone/gone1.txt",
                                  "UNCHECKOUT /Home/alice/ReconGone/gone2.txt",
                                  "DELETE /Home/alice/ReconGone/gone2.txt"));
    EXPECT_FALSE(fs::exists(s_emulator->repository() / "tree/Home/alice/ReconGone/gone1.txt"));
    EXPECT_TRUE(fs::exists(s_emulator->repository() / "tree/Home/alice/ReconGone/held.txt"));
    EXPECT_NE(fs::status(local / "scratch.tmp").permissions() & fs::perms::owner_write, fs::perms::none);
}

// No server this suite runs can store a "/" in a name: the check-in tells the listing it has just read that
// its document is called "Invoice 3/2024.pdf", as a listing from such a server would.
class SlashNameCheckin : public CheckinProcessor
{
public:
    using CheckinProcessor::CheckinProcessor;

protected:
    std::optional<bool> reconcileFolder(const GuiDavObjectPtr& folder, const QString& localPath) override
    {
        const auto collection = std::dynamic_pointer_cast<DavClient::DavCollection>(folder->davObject());
        {
            std::lock_guard lock(collection->propertyMutex());
            for (const auto& document : collection->getDocumentList())
                if (document->getBaseFilename() == "Invoice 3-2024.pdf") {
                    document->setBaseFilename("Invoice 3/2024.pdf");
                    // Where the check-out of such a document saved it.
                    document->setLocalPath(FileName((localPath + "/Invoice 3%2F2024.pdf").toStdString()));
                }
        }
        return CheckinProcessor::reconcileFolder(folder, localPath);
    }
};

// A document whose server name holds a "/" has its working copy under the name made safe ("%2F"): the
// walk knows it as that document, neither a new file to add nor a checked-out one gone from the disk.
TEST_F(ReconciliationTest, WorkingCopyUnderItsSafeNameIsItsDocument)
{
    const auto parent = checkedOutFolder("ReconSafe", {"Invoice 3-2024.pdf"});
    const fs::path local = workingCopy(parent);
    fs::rename(local / "Invoice 3-2024.pdf", local / "Invoice 3%2F2024.pdf");
    services.alerts().answer(VelLox::Test::press(1));
    auto run = processor<SlashNameCheckin>();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(askedTitles().isEmpty()) << askedTitles().join(", ").toStdString();
    EXPECT_TRUE(tagRequests.isEmpty());
    for (const auto& line : writes())
        EXPECT_FALSE(line.starts_with("PUT ") || line.starts_with("DELETE ")) << line;
    EXPECT_THAT(writes(), ::testing::Contains("UNCHECKOUT /Home/alice/ReconSafe/Invoice%203-2024.pdf"));
}

// A working copy saved again by another program under another form of its name (the accent decomposed, the
// letter case changed) is still its document, as the file monitor holds it: checked in from that file,
// neither a new document nor one gone from the disk.
TEST_F(ReconciliationTest, WorkingCopyUnderAnotherFormOfItsNameIsItsDocument)
{
    const auto parent = checkedOutFolder("ReconForms", {"Caf\u00e9.txt", "Report.txt"});
    const fs::path local = workingCopy(parent);
    fs::rename(local / "Caf\u00e9.txt", local / "Cafe\u0301.txt");
    fs::remove(local / "Report.txt");
    write(local / "report.TXT", "saved again by another program");
    services.alerts().answer(VelLox::Test::press(2));
    auto run = processor();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(askedTitles().isEmpty()) << askedTitles().join(", ").toStdString();
    const auto sent = writes();
    EXPECT_THAT(sent, ::testing::Contains("PUT /Home/alice/ReconForms/Report.txt"));
    EXPECT_THAT(sent, ::testing::Contains(::testing::StartsWith("UNCHECKOUT /Home/alice/ReconForms/Caf")));
    for (const auto& line : sent)
        EXPECT_FALSE(line.starts_with("DELETE ") || line.find("report.TXT") != std::string::npos ||
                     line.find("Cafe") != std::string::npos)
            << line;
}

// The check-in with its missing-file question recorded instead of shown.
class MissingRecordingCheckin : public CheckinProcessor
{
public:
    using CheckinProcessor::CheckinProcessor;
    QStringList missingAsked;
    QStringList unchangedAsked;

protected:
    MissingFileAnswer askAboutMissingFile(const GuiDavObjectPtr& object, const QString&) override
    {
        missingAsked.push_back(object->baseName());
        return {};
    }
    UnchangedFileAnswer askAboutUnchangedFile(const GuiDavObjectPtr& object, const QString&, bool) override
    {
        unchangedAsked.push_back(object->baseName());
        return {};
    }
};

// A checked-out folder whose local folder was re-spelt (here in letter case; an accent decomposed is the
// same rule) is that folder: its documents are neither "not found on disk" nor offered for Delete, and the changed one goes
// in from the re-spelt folder.
TEST_F(ReconciliationTest, FolderUnderAnotherFormOfItsNameIsItsFolder)
{
    for (const auto& [name, respelt] : {std::pair<std::string, std::string>{"ReconDossier", "recondossier"},
                                        {"ReconTeams", "RECONteams"}}) {
        SCOPED_TRACE(respelt);
        const auto parent = checkedOutFolder(name, {"edited.txt", "same.txt"});
        const fs::path local = workingCopy(parent);
        fs::rename(local, local.parent_path() / respelt);
        const fs::path moved = local.parent_path() / respelt;
        fs::permissions(moved / "edited.txt", fs::perms::owner_write, fs::perm_options::add);
        write(moved / "edited.txt", "edited in the re-spelt folder, longer");
        const auto asked = services.alerts().requests().size();
        auto run = processor<MissingRecordingCheckin>();
        run->startWithObjects({parent}, QString());
        ASSERT_TRUE(idle());
        EXPECT_TRUE(finished);
        EXPECT_EQ(services.alerts().requests().size(), asked) << askedTitles().join(", ").toStdString();
        EXPECT_TRUE(run->missingAsked.isEmpty()) << run->missingAsked.join(", ").toStdString();
        const auto sent = writes();
        for (const auto& line : sent)
            EXPECT_FALSE(line.starts_with("DELETE ")) << line;
        EXPECT_THAT(sent, ::testing::Contains(::testing::AllOf(::testing::StartsWith("PUT "),
                                                               ::testing::EndsWith("/edited.txt"))));
        EXPECT_THAT(sent, ::testing::Contains(::testing::AllOf(::testing::StartsWith("UNCHECKOUT "),
                                                               ::testing::EndsWith("/same.txt"))));
        fs::remove_all(moved);
        done = false;
        finished = false;
    }
}

// The very name wins over a similar one whatever the directory lists first: "report.txt" is the working
// copy of report.txt (unchanged, released), and "Report.TXT" beside it, listed first, is never checked in
// as that document (it is a new file, which the server then refuses for its name).
TEST_F(ReconciliationTest, TheVeryNameWinsOverASimilarOne)
{
    // Pairs enough that the disk lists the similar name first for some of them, whatever its hashing.
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i)
        names.push_back("report" + std::to_string(i) + ".txt");
    const auto parent = checkedOutFolder("ReconTwins", names);
    const fs::path local = workingCopy(parent);
    for (int i = 0; i < 16; ++i)
        write(local / ("Report" + std::to_string(i) + ".TXT"), "another file of a similar name");
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(local))
        listed.push_back(entry.path().filename().string());
    const auto at = [&](const std::string& name) { return std::find(listed.begin(), listed.end(), name); };
    int similarFirst = 0;
    for (int i = 0; i < 16; ++i)
        similarFirst += at("Report" + std::to_string(i) + ".TXT") < at(names[std::size_t(i)]) ? 1 : 0;
    if (similarFirst == 0)
        GTEST_SKIP() << "this disk lists every exact name before its similar one";
    auto run = processor<MissingRecordingCheckin>();
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    const auto sent = writes();
    for (const auto& name : names) {
        EXPECT_THAT(sent, ::testing::Contains("UNCHECKOUT /Home/alice/ReconTwins/" + name))
            << ::testing::PrintToString(sent);
        EXPECT_EQ(read(s_emulator->repository() / ("tree/Home/alice/ReconTwins/" + name)), "content of " + name);
    }
    for (const auto& line : sent)
        EXPECT_FALSE(line.starts_with("PUT /Home/alice/ReconTwins/") || line.starts_with("DELETE ")) << line;
}

// A document checked in alone, saved again under another form of its name: that file is its working copy,
// and no "File Not Found" is asked.
TEST_F(ReconciliationTest, ADocumentCheckedInAloneUnderAnotherFormIsFound)
{
    const auto document = checkedOut(serverFolder("AloneForms"), "notes.txt", "first");
    const fs::path working = workingCopy(document);
    fs::remove(working);
    write(working.parent_path() / "Notes.TXT", "saved again under another name, longer");
    s_emulator->clearRequests();
    auto run = std::make_shared<MissingRecordingCheckin>(*connection, nullptr);
    observe(*run);
    run->setTagPrompt(tagPrompt("re-saved"));
    run->startWithObjects({document}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(run->missingAsked.isEmpty()) << run->missingAsked.join(", ").toStdString();
    EXPECT_THAT(writes(), ::testing::IsSupersetOf({"PUT /Home/alice/AloneForms/notes.txt",
                                                   "CHECKIN /Home/alice/AloneForms/notes.txt"}));
}

// No server this suite runs marks a folder checked out without naming its holder: the check-in forgets the
// holder of the folder it is about to test, as a listing from such a server would leave it.
class UnnamedHolderCheckin : public CheckinProcessor
{
public:
    using CheckinProcessor::CheckinProcessor;
    GuiDavFolderPtr unnamed;

protected:
    bool isCheckinProcessor() const override
    {
        if (unnamed)
            unnamed->davObject()->removeProperty(WebDAV::PropertyNames::CheckedOutUser);
        return true;
    }
};

// A folder checked out without a holder's name is walked as anyone's: its documents are checked in.
TEST_F(ReconciliationTest, FolderCheckedOutWithoutAHolderIsWalked)
{
    const auto parent = checkedOutFolder("ReconUnnamed", {"kept.txt"});
    auto run = processor<UnnamedHolderCheckin>();
    run->unnamed = parent;
    services.alerts().answer(VelLox::Test::press(0));
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    for (const auto& request : services.alerts().requests())
        EXPECT_EQ(request.message.indexOf("Property not found"), -1) << request.message.toStdString();
    EXPECT_THAT(writes(), ::testing::Contains("UNCHECKOUT /Home/alice/ReconUnnamed/kept.txt"));
}

// The check-in with its unchanged-file question recorded instead of shown.
class RecordingCheckin : public CheckinProcessor
{
public:
    using CheckinProcessor::CheckinProcessor;
    QStringList unchangedAsked;

protected:
    UnchangedFileAnswer askAboutUnchangedFile(const GuiDavObjectPtr& object, const QString&, bool) override
    {
        unchangedAsked.push_back(object->baseName());
        return {};
    }
};

// Inside a hierarchy checked out to alice nothing is asked: a changed document goes in with the comment it
// already has, an unchanged one is released, and so is an unchanged document selected after the folder,
// outside it.
TEST_F(ReconciliationTest, InsideTheHierarchyNothingIsAskedAndLaterUnchangedAreReleased)
{
    Properties::PropPatchProperties commented;
    commented.setString(WebDAV::PropertyNames::Comment, "the words already there");
    const auto parent = checkedOutFolder("ReconQuiet", {"edited.txt", "same.txt"}, commented);
    const fs::path local = workingCopy(parent);
    fs::permissions(local / "edited.txt", fs::perms::owner_write, fs::perm_options::add);
    write(local / "edited.txt", "edited with a longer text than before");
    const auto outside = checkedOut(serverFolder("ReconOutside"), "loose.txt", "unchanged");
    s_emulator->clearRequests();

    auto run = std::make_shared<RecordingCheckin>(*connection, nullptr);
    observe(*run);
    run->setTagPrompt(tagPrompt("never asked"));
    run->startWithObjects({parent, outside}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(tagRequests.isEmpty());
    EXPECT_TRUE(run->unchangedAsked.isEmpty());
    EXPECT_THAT(writes(), ::testing::IsSupersetOf({"PUT /Home/alice/ReconQuiet/edited.txt",
                                                   "CHECKIN /Home/alice/ReconQuiet/edited.txt",
                                                   "UNCHECKOUT /Home/alice/ReconQuiet/same.txt",
                                                   "UNCHECKOUT /Home/alice/ReconOutside/loose.txt"}));
    bool keptComment = false;
    for (const auto& request : s_emulator->requests())
        if (request.method == "PROPPATCH" && request.target.ends_with("edited.txt"))
            keptComment = keptComment || request.body.find("the words already there") != std::string::npos;
    EXPECT_TRUE(keptComment);
}

// Inside the hierarchy a changed document goes in with the tags it has: a tag of several values keeps
// every one of them, in their order, whatever the cache lists first.
TEST_F(ReconciliationTest, InsideTheHierarchyEveryValueOfATagIsCarried)
{
    const QStringList batches = {"B-1", "B-2 second", "B-3"};
    Properties::PropPatchProperties tagged;
    for (const QString& batch : batches)
        tagged.setString("RAZEZE:/Batch", batch.toStdString());
    const auto parent = checkedOutFolder("ReconSeveral", {"edited.txt"}, tagged);
    const std::string path = "/Home/alice/ReconSeveral/edited.txt";
    ASSERT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{RAZEZE:}Batch"), batches);
    connection->forceFullUpdate(object(path));
    ASSERT_TRUE(queueIdle());
    const fs::path local = workingCopy(parent);
    fs::permissions(local / "edited.txt", fs::perms::owner_write, fs::perm_options::add);
    write(local / "edited.txt", "edited with a longer text than before");
    s_emulator->clearRequests();

    auto run = std::make_shared<RecordingCheckin>(*connection, nullptr);
    observe(*run);
    run->setTagPrompt(tagPrompt("never asked"));
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(tagRequests.isEmpty());
    EXPECT_THAT(writes(), ::testing::IsSupersetOf({"PUT " + path, "CHECKIN " + path}));
    EXPECT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{RAZEZE:}Batch"), batches);
}

// With folders included, a checked-out folder gets the undo of its own check-out after its contents,
// whatever they held: here a changed document that is checked in first.
TEST_F(ReconciliationTest, IncludedFolderIsReleasedAfterItsContents)
{
    const auto parent = checkedOutFolder("ReconWhole", {"edited.txt"});
    const fs::path local = workingCopy(parent);
    fs::permissions(local / "edited.txt", fs::perms::owner_write, fs::perm_options::add);
    write(local / "edited.txt", "edited, and longer than it was");
    auto run = processor();
    run->setIncludeFolders(true);
    run->startWithObjects({parent}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_THAT(writes(), ElementsAre("PUT /Home/alice/ReconWhole/edited.txt",
                                      "CHECKIN /Home/alice/ReconWhole/edited.txt",
                                      "UNCHECKOUT /Home/alice/ReconWhole/"));
}

} // namespace
} // namespace VelLox::Gui
