/*
 * Runs copy, paste, drop and drag-out commands against a test server and checks both ends: what
 * the server holds and was sent, and what the user was asked or told. A typical test queues
 * answers for the coming alerts, starts a command or drop, waits while events run, then reads the
 * server's files, its request log and the recorded alerts and sheet. Answers are queued first
 * because a question may come during the call itself. Alerts, sheet and request log collect over a
 * whole test, so loops count from a baseline or reset them.
 */
#include "../commands/CommandSession.h"

#include "app/commands/GuiAction_get.h"
#include "app/dragdrop/AppendProcessor.h"
#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/DragDropCommands.h"
#include "app/dragdrop/GuiAction_copy.h"
#include "app/dragdrop/GuiAction_dragFiles.h"
#include "app/dragdrop/GuiAction_dropFiles.h"
#include "app/dragdrop/GuiAction_paste.h"
#include "app/dragdrop/PasteboardCopy.h"
#include "app/dragdrop/PasteboardDropPaste.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "guilib/browser/DragTaskRunner.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TagEditRow.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/transfer/ViewObjectProcessor.h"
#include "netlib/HttpClientConnection.h"
#include "qtsupport/DirectDrag.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/StoredState.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cryptopp/filters.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;
using Gui::Test::CommandSession;
namespace fs = std::filesystem;

// Drag data that counts the reads of each type, as a source whose files are written on request would.
class CountingMimeData : public QMimeData
{
public:
    // Mutable because Qt reads drag data through a const method, and the count has to be kept
    // there.
    mutable QMap<QString, int> reads;

protected:
    // QMimeData's getters such as data() and urls() fetch through this virtual method, so every
    // fetch of content is counted under its type. Asking which formats exist goes through
    // formats() instead and is not counted. That difference lets a test tell looking at a drag
    // from making its source write the files.
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        ++reads[type];
        return QMimeData::retrieveData(type, preferred);
    }
};

// Written whole each time, replacing what was there.
void writeFile(const QString& path, const std::string& content)
{
    // The stream is closed when the function returns, so a reader that looks afterwards finds the
    // whole content, which the tests with growing and shrinking files depend on.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << content;
}

std::unique_ptr<QMimeData> fileDrag(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << (path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// The fixture's tree holds a.txt, Report.pdf and Sub/ with report.PDF and the empty folder Inner/.
// The two report names differ only in case, and they lie in different folders, so that they can
// exist together and collide only when a command brings them into one place.
class DropPasteTest : public CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        mkcol(base + "Sub/");
        mkcol(base + "Sub/Inner/");
        upload(base + "a.txt", "a");
        upload(base + "Report.pdf", "r");
        upload(base + "Sub/report.PDF", "r2");
        // Takes the place of the tag dialog: it notes which file was asked about and answers with
        // empty properties, which lets the upload go on. The hook is static and captures this
        // fixture, so it has to be taken out again in TearDown, or a later drop would call into a
        // fixture that is gone.
        GuiAction_dropFiles::setTagPrompt([this](const CheckinTagRequest& request) {
            tagQuestions << request.fileText;
            return std::optional<Properties::PropPatchProperties>(Properties::PropPatchProperties{});
        });
        // The requests that built the tree are dropped from the log, so that changes() and the
        // loops over requests() see just what the test itself caused.
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        GuiAction_dropFiles::setTagPrompt({});
        // The copy folder is reached through static calls and so outlives a test. Clearing with no
        // pasteboard given drops what a copy command left behind before the session ends.
        PasteboardCopy::clearPasteboard(nullptr);
        CommandSession::TearDown();
    }
    // Writes a file of the user's into the fixture's temporary folder and returns its path. The
    // name may hold folders, as in "source/Plan.txt", which lets a test have two files whose names
    // collide.
    QString local(const std::string& name, const std::string& content = "local")
    {
        return QString::fromStdString(files.write(name, content).string());
    }
    // Reads the file straight from the emulator's repository, so the check adds no GET to the
    // request log. The leading slash is cut off because joining a filesystem path with an absolute
    // one would throw the left side away: "/Contents/a.txt" must become "Contents/a.txt" below
    // "tree". The path is taken with its plain name, not URL-encoded.
    QString serverContent(const std::string& path)
    {
        return QString::fromStdString(VelLox::Test::readFile(s_emulator->repository() / "tree" / path.substr(1)));
    }

    VelLox::Test::TempDir files;
    QStringList tagQuestions;
};

// Checks the rule for server objects alone, without drag data. Every object must be movable into
// the target, and the whole set is refused if one is not. The sub-folder case needs the target's
// ancestors to be looked at, not just the target: Inner is neither Sub nor its parent, yet lies
// within it.
TEST_F(DropPasteTest, DropRuleRefusesWhatWouldMoveAnObjectIntoItselfOrMergeTwoNames)
{
    const auto sub = read(base + "Sub/");
    const auto inner = read(base + "Sub/Inner/");
    const auto a = read(base + "a.txt");
    const auto report = read(base + "Report.pdf");
    const auto lowerReport = read(base + "Sub/report.PDF");
    const auto folder = read(base);
    const struct
    {
        QList<GuiDavObjectPtr> objects;
        GuiDavObjectPtr target;
        bool allowed;
        const char* why;
    } cases[] = {
        {{a}, sub, true, "a document into a sibling folder"},
        {{a}, folder, false, "a document on the folder that holds it"},
        {{sub}, sub, false, "a folder on itself"},
        {{sub}, inner, false, "a folder on one of its own sub-folders"},
        {{report, lowerReport}, inner, false, "two names differing only in case"},
        {{a}, report, false, "a document as target"},
        {{}, sub, false, "nothing"},
        {{a}, nullptr, false, "no target"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DavObjectDragDrop::canDrop(c.objects, c.target), c.allowed) << c.why;
    if (auto trash = gui->trashFolder())
        EXPECT_FALSE(DavObjectDragDrop::canDrop({a}, trash)) << "into the trash";
}

TEST_F(DropPasteTest, AcceptanceByKindDestinationAndConnection)
{
    const auto sub = read(base + "Sub/");
    const auto a = read(base + "a.txt");
    QString root = gui->localPathOfDavObject(nullptr);
    // The slashes at the end have to go for the cases below. With a root of "/w/area/" the sibling
    // path must come out as "/w/area2/x.txt", which begins with the same letters as the root but
    // lies outside it. With the slash left in, it would be "/w/area/2/x.txt", inside the working
    // area, and the case would test the opposite.
    while (root.endsWith('/'))
        root.chop(1);
    std::unique_ptr<QMimeData> objects(
        DavObjectPasteboardWriter::mimeData({DavObjectPasteboardWriter(a, nullptr)}, false));
    const struct
    {
        // Owned by nobody while it is in the table. The loop below takes each pointer into a
        // unique_ptr exactly once, so a case must not be visited twice or share its data with
        // another.
        QMimeData* data;
        GuiDavObjectPtr destination;
        bool allowed;
        const char* why;
    } cases[] = {
        {fileDrag({"/tmp/outside/report.pdf"}).release(), sub, true, "a file on a folder"},
        {fileDrag({"/tmp/outside/a.pdf", "/tmp/outside/b.pdf"}).release(), sub, true, "files on a folder"},
        {fileDrag({root + "/Contents/a.txt"}).release(), sub, false, "a working copy"},
        {fileDrag({"/tmp/outside/a.pdf", root + "/x.txt"}).release(), sub, false, "one working copy among others"},
        {fileDrag({root + "2/x.txt"}).release(), sub, true, "a folder whose name only begins like the working area"},
        {fileDrag({"https://127.0.0.1/a"}).release(), sub, false, "no local file"},
        {fileDrag({"/tmp/outside/new.txt"}).release(), a, true, "one file of the document's extension"},
        {fileDrag({"/tmp/outside/new.pdf"}).release(), a, false, "another extension"},
        {fileDrag({"/tmp/x/1.txt", "/tmp/x/2.txt"}).release(), a, false, "two files on a document"},
        {objects.release(), sub, true, "this connection's objects into another folder"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> data(c.data);
        EXPECT_EQ(PasteboardDropPaste::canDrop(data.get(), c.destination, gui.get()), c.allowed) << c.why;
    }
    const auto data = fileDrag({"/tmp/outside/report.pdf"});
    EXPECT_FALSE(PasteboardDropPaste::canDrop(data.get(), sub, nullptr)) << "no connection";
    EXPECT_FALSE(PasteboardDropPaste::canDrop(data.get(), nullptr, gui.get())) << "no destination";
    if (auto trash = gui->trashFolder())
        EXPECT_FALSE(PasteboardDropPaste::canDrop(data.get(), trash, gui.get())) << "the trash";
    // A drop needs a controller to run its command on. Without one it is refused with false, even
    // though canDrop accepts this kind of data on this folder.
    EXPECT_FALSE(PasteboardDropPaste::acceptDrop(data.get(), sub, nullptr, 0)) << "no controller, no drop";
}

// While a drag hovers, its files may not exist yet, and fetching the URL list can make the source
// write them. Validation therefore has to decide from the list of promised names. The counting
// data proves it: names are read at least once, the URL list not at all.
TEST_F(DropPasteTest, PromisesAreValidatedByTheirNamesWithoutAskingForTheFiles)
{
    const auto sub = read(base + "Sub/");
    const auto a = read(base + "a.txt");
    CountingMimeData data;
    data.setData(DavObjectPasteboardWriter::promisedFilesMimeType(), "new.txt\n");
    // No such file needs to exist. A validation that looked at the disk or asked for this list
    // would show up in the count checked at the end.
    data.setUrls({QUrl::fromLocalFile("/tmp/written-on-request/new.txt")});
    // Another server's objects are on it too: they resolve to nothing here.
    data.setData(Platform::Pasteboard::davObjectMimeType(), "http://192.0.2.7:3983/Contents/new.txt");
    EXPECT_FALSE(DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(&data, gui.get()));
    EXPECT_TRUE(PasteboardDropPaste::canDropExternal(&data, sub, gui.get()));
    EXPECT_TRUE(PasteboardDropPaste::canDropExternal(&data, a, gui.get())) << "appended: same extension";
    // Only the promised name changes, from new.txt to new.pdf, while the URL still says new.txt.
    // That the append to a.txt is now refused shows that the extension is taken from the promised
    // names.
    data.setData(DavObjectPasteboardWriter::promisedFilesMimeType(), "new.pdf\n");
    EXPECT_TRUE(PasteboardDropPaste::canAppendFilePromise(&data, a, gui.get()) == false);
    EXPECT_EQ(data.reads.value(QStringLiteral("text/uri-list")), 0);
    EXPECT_GT(data.reads.value(DavObjectPasteboardWriter::promisedFilesMimeType()), 0);
}

TEST_F(DropPasteTest, DroppedFilesAreUploadedAndTheUsersOwnNeverDeleted)
{
    const QString first = local("first.txt", "one");
    const QString second = local("second.txt", "two");
    // The controller must show the folder that is dropped on, since the command works in the
    // controller's context as well as with the destination passed to it.
    controller.containerObject = read(base + "Sub/");
    const auto data = fileDrag({first, second});
    ASSERT_TRUE(PasteboardDropPaste::acceptDrop(data.get(), read(base + "Sub/"), &controller, 0));
    settle();
    // The second file is waited for because the upload may start after the first settle() has
    // found nothing to do. The settle() afterwards lets the end of the command run before the
    // files are compared.
    VelLox::Test::waitUntil([this] { return exists(base + "Sub/second.txt"); }, std::chrono::seconds(20));
    settle();
    EXPECT_EQ(serverContent(base + "Sub/first.txt"), "one");
    EXPECT_EQ(serverContent(base + "Sub/second.txt"), "two");
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
}

// The program the files came from waits for the drop to end: the append question and the tag dialog of an
// upload come once the drop has returned, never from inside it.
TEST_F(DropPasteTest, DroppedFilesAreAskedAboutOnlyOnceTheDropHasReturned)
{
    const QString file = local("later.txt", "dropped");
    const struct
    {
        const char* name;
        std::string destination;
    } cases[] = {{"on a document", base + "a.txt"}, {"on a folder", base + "Sub/"}};
    for (const auto& drop : cases) {
        SCOPED_TRACE(drop.name);
        // The two cases share one list of alerts, so each remembers how long the list was and
        // looks at what was added to it.
        const std::size_t asked = alerts().requests().size();
        tagQuestions.clear();
        const auto destination = read(drop.destination);
        // A drop on a document brings the append question, whose button 1 cancels. A drop on a
        // folder brings no alert, just the tag prompt, and an answer queued there would be left
        // over for some later alert.
        if (destination->isDocument())
            alerts().answer(press(1));
        controller.containerObject = destination->asCollection();
        const auto data = fileDrag({file});
        ASSERT_TRUE(PasteboardDropPaste::acceptDrop(data.get(), destination, &controller, 0));
        // No events are served between the drop's return and this line, so a question already
        // noted here must have been asked from within acceptDrop.
        EXPECT_TRUE(alerts().requests().size() == asked && tagQuestions.isEmpty()) << "asked inside the drop";
        VelLox::Test::waitUntil([&] { return alerts().requests().size() > asked || !tagQuestions.isEmpty(); });
        settle();
        if (destination->isDocument()) {
            ASSERT_EQ(alerts().requests().size(), asked + 1);
            EXPECT_EQ(alerts().requests().back().title, "Appending to document");
        } else {
            EXPECT_EQ(tagQuestions, QStringList{"later.txt"});
        }
    }
    EXPECT_TRUE(QFile::exists(file));
}

// Between a drop and its command the connection may close (the window's Disconnect runs on a thread of its
// own, and the release of the connection serves events) or the folder dropped on may go: the command then
// uploads nothing, touches nothing of the closed connection, and the window says why.
TEST_F(DropPasteTest, ADropWhoseConnectionOrFolderWentBeforeItsCommandAddsNothingAndSaysWhy)
{
    const QString file = local("late.txt", "dropped");
    using Connection = std::unique_ptr<GuiDavClient>;
    // Each case has its own way to end what the drop relies on, and the message expected for it.
    // The order matters: the cases share one server tree, and the last deletes Sub/, which the two
    // before it drop on.
    const struct
    {
        const char* name;
        std::string destination;
        std::function<void(Connection&)> meanwhile;
        QString told;
    } cases[] = {
        {"released", base + "a.txt", [](Connection& made) { made.reset(); },
         "The connection to Emulator was closed before the dropped files could be added. Nothing was "
         "uploaded."},
        {"disconnected", base + "Sub/",
         [](Connection& made) { std::thread([&] { made->disconnect(); }).join(); },
         "The connection to Emulator was closed before the dropped files could be added. Nothing was "
         "uploaded."},
        // The window's Disconnect saves the user's lists first, serving events while it waits for them.
        {"being closed", base + "Sub/", [](Connection& made) { made->markClosing(); },
         "The connection to Emulator was closed before the dropped files could be added. Nothing was "
         "uploaded."},
        {"folder removed", base + "Sub/",
         [this](Connection& made) {
             // The folder is deleted over the fixture's own connection, as another client would do
             // it. The dropping connection learns of it from the update that follows. Without that
             // update its model would still hold the folder when the command runs.
             DavClient::ClientDELETE::send(connection, url(base + "Sub/"));
             made->client()->getRefreshManager()->runChildUpdate(made->client()->getCollection(base), 0);
         },
         "\"Sub\" is no longer on the server. The dropped files were not added."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case gets a connection of its own because it destroys or closes it. The fixture's
        // client must survive, as the controller and the later cases go on using it.
        Connection made = signedIn("alice", services.services());
        ASSERT_TRUE(made);
        const auto destination = read(*made, c.destination);
        controller.client = made.get();
        controller.containerObject = destination->asCollection();
        const std::size_t asked = alerts().requests().size();
        tagQuestions.clear();
        s_emulator->clearRequests();
        const auto data = fileDrag({file});
        ASSERT_TRUE(PasteboardDropPaste::acceptDrop(data.get(), destination, &controller, 0));
        // Queued before the connection or folder goes, because serving events during that step may
        // already run the command and bring up its message.
        alerts().answer(press(0));
        c.meanwhile(made);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return alerts().requests().size() > asked; }));
        // The condition can never become true, so this just serves events for a tenth of a second.
        // A late second alert or a late upload gets the time to appear before the exact counts
        // below are taken.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        // The controller still points at the case's connection, which in the first case has
        // already been destroyed. It is set back to the fixture's client before anything below can
        // use it.
        controller.client = gui.get();
        ASSERT_EQ(alerts().requests().size(), asked + 1) << "no append question either";
        EXPECT_EQ(alerts().requests().back().objectName, "dropNotRunAlert");
        EXPECT_EQ(alerts().requests().back().title, "Files Not Added");
        EXPECT_EQ(alerts().requests().back().message, c.told);
        EXPECT_TRUE(tagQuestions.isEmpty());
        for (const auto& request : s_emulator->requests())
            EXPECT_TRUE(request.method != "PUT" && request.method != "MKCOL")
                << request.method << " " << request.target;
        EXPECT_TRUE(QFile::exists(file));
        made.reset();
    }
    // Checked after all cases: an upload that recreated its missing destination with MKCOL would
    // bring Sub/ back, and a late append would have changed a.txt.
    EXPECT_FALSE(exists(base + "Sub/")) << "the removed folder is not made again";
    EXPECT_EQ(serverContent(base + "a.txt"), "a");
}

// The append question waits for the user while events run: when the connection closes or the document goes
// meanwhile, the answered append touches nothing and the window says why.
TEST_F(DropPasteTest, AnAppendWhoseConnectionOrDocumentWentWhileItsQuestionWasOpenDoesNothing)
{
    const QString file = local("while.txt", "appended");
    using Connection = std::unique_ptr<GuiDavClient>;
    const QString closed = "The connection to Emulator was closed before the dropped files could be added. "
                           "Nothing was uploaded.";
    // As in the test before, the cases run against one server tree. The one that deletes a.txt has
    // to be last, because the others need the document to ask about.
    const struct
    {
        const char* name;
        std::function<void(Connection&)> meanwhile;
        QString told;
    } cases[] = {
        {"released", [](Connection& made) { made.reset(); }, closed},
        {"being closed", [](Connection& made) { made->markClosing(); }, closed},
        {"document removed",
         [this](Connection& made) {
             DavClient::ClientDELETE::send(connection, url(base + "a.txt"));
             made->client()->getRefreshManager()->runChildUpdate(made->client()->getCollection(base), 0);
         },
         "\"a.txt\" is no longer on the server. The dropped files were not added."},
    };
    // Makes an alert run an event loop while it is open, as a real one does. The zero timer set
    // below then fires between the question's appearance and its answer. Without the nested loop
    // the answer would come first and the connection would be gone only after the append had
    // begun.
    alerts().runNestedLoops(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection made = signedIn("alice", services.services());
        ASSERT_TRUE(made);
        const auto document = read(*made, base + "a.txt");
        controller.client = made.get();
        controller.containerObject = document->asCollection();
        const std::size_t asked = alerts().requests().size();
        tagQuestions.clear();
        s_emulator->clearRequests();
        alerts().answer(press(0)); // Append
        alerts().answer(press(0)); // OK to what was not done
        QTimer::singleShot(0, [&] { c.meanwhile(made); }); // comes while the question is open
        auto command = GuiAction_dropFiles::createWithController(&controller, {file}, document, false);
        // True means that the drop was taken as an append, not that anything was appended. The
        // caller must not go on to add the file to a folder instead, so a cancelled or abandoned
        // append answers true as well.
        EXPECT_TRUE(command->tryAppendDroppedFile());
        settle();
        controller.client = gui.get();
        ASSERT_EQ(alerts().requests().size(), asked + 2);
        EXPECT_EQ(alerts().requests()[asked].objectName, "appendQuestion");
        EXPECT_EQ(alerts().requests().back().objectName, "dropNotRunAlert");
        EXPECT_EQ(alerts().requests().back().message, c.told);
        EXPECT_TRUE(tagQuestions.isEmpty());
        // The processor exists only while an append is running. None here means that the answered
        // question did not start one.
        EXPECT_FALSE(command->appendTaskProcessor());
        for (const auto& request : s_emulator->requests())
            EXPECT_TRUE(request.method != "PUT" && request.method != "CHECKOUT")
                << request.method << " " << request.target;
        // In the last case the document is gone from the server, so there is nothing to compare.
        // In the others it must be neither checked out nor changed, since a check-out left behind
        // would keep everybody else from editing it.
        if (exists(base + "a.txt")) {
            EXPECT_EQ(checkedOutOnServer(base + "a.txt"), "");
            EXPECT_EQ(serverContent(base + "a.txt"), "a");
        }
        made.reset();
    }
    alerts().runNestedLoops(false);
    EXPECT_TRUE(QFile::exists(file));
}

// The last argument of the command says that the files lie in a folder made for the drop, which
// the command may delete. It may do so only when every upload has succeeded, because a received
// file has no other copy. A failing PUT must therefore leave both the folder and the file.
TEST_F(DropPasteTest, ADropFolderGoesOnlyAfterACompleteUpload)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed upload" : "complete upload");
        const std::string name = fails ? "failing.txt" : "received.txt";
        QTemporaryDir drop;
        const QString path = drop.filePath(QString::fromStdString(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("received");
        file.close();
        // From here the folder's fate is the command's. Left on, the automatic removal would try
        // to delete a folder that a complete upload has already taken away. After a failed one the
        // test removes it by hand.
        drop.setAutoRemove(false);
        if (fails)
            addFault("status", "PUT", base + "Sub/" + name, 500);
        auto command = GuiAction_dropFiles::createWithController(&controller, {path}, read(base + "Sub/"), true);
        bool ended = false;
        command->invoke();
        // The comma of the condition is in the assignment: once the sheet has finished, ended is
        // set and the wait stops. If the time runs out, ended stays false and the check below
        // reports it.
        VelLox::Test::waitUntil([&] { return sheet.finished > 0 && (ended = true); }, std::chrono::seconds(20));
        settle();
        // Serves events for another tenth of a second, so that a folder deleted too eagerly after
        // a failed upload is noticed, and a deletion put off to the event loop has been done.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(ended);
        EXPECT_EQ(QDir(drop.path()).exists(), fails);
        if (fails) {
            EXPECT_TRUE(QFile::exists(path)) << "the received file is the only copy";
            QDir(drop.path()).removeRecursively();
        }
        // The sheet belongs to the fixture. With the count left at 1, the wait of the next round
        // would end before its upload had.
        sheet.finished = 0;
    }
}

TEST_F(DropPasteTest, OneFileOnADocumentOfItsExtensionIsAppendedAfterTheQuestion)
{
    const auto document = read(base + "a.txt");
    // The extension is the same as the document's, which makes this an append. The content differs
    // from the name so that the later check can tell the new version from the old "a".
    const QString path = local("new.txt", "second version");

    // Cancel: nothing sent, no dialog.
    alerts().answer(press(1));
    auto command = GuiAction_dropFiles::createWithController(&controller, {path}, document, false);
    EXPECT_TRUE(command->tryAppendDroppedFile());
    settle();
    ASSERT_EQ(alerts().requests().size(), 1u);
    EXPECT_EQ(alerts().requests().back().title, "Appending to document");
    EXPECT_EQ(alerts().requests().back().message,
              "Do you want to append new.txt to a.txt.\r\rThis will add the contents of new.txt as a new version");
    grabAlert(alerts().requests().back(), "append-question");
    EXPECT_TRUE(tagQuestions.isEmpty());
    EXPECT_TRUE(changes().empty());

    // Append: the dialog is asked for the document, the file becomes its new version, the document is
    // checked in again and the dropped file stays.
    alerts().answer(press(0));
    command = GuiAction_dropFiles::createWithController(&controller, {path}, document, false);
    run(*command);
    // The command has to stay alive until its processor is gone, since the append goes on after
    // the command has been started. Only then is the document checked in and its state on the
    // server final.
    VelLox::Test::waitUntil([&] { return !command->appendTaskProcessor(); }, std::chrono::seconds(20));
    EXPECT_EQ(tagQuestions, QStringList{"a.txt"});
    EXPECT_EQ(serverContent(base + "a.txt"), "second version");
    EXPECT_EQ(checkedOutOnServer(base + "a.txt"), "");
    EXPECT_EQ(sheet.titles.back(), "Appending Document");
    EXPECT_TRUE(QFile::exists(path));
}

// A plain file appended through the real tag dialog to a document kept as a package: every value of a tag
// of several values stays, the new version has no comment but what was typed (none), and the package type
// goes, so the next download takes the plain bytes as they are.
TEST_F(DropPasteTest, AnAppendKeepsEveryTagValueAndDropsTheCommentAndPackageTypeOfThePreviousVersion)
{
    const QStringList all = {"alpha", "beta two", "gamma"};
    {
        DavClient::ClientPROPPATCH patch(gui->client()->getConnection(), url(base + "a.txt"));
        // A list of pairs and not a map, because the keyword name comes three times: each entry
        // adds one value to the same tag, and a map would keep just one of them.
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"VELLOX:/Keywords", "alpha"},
                 {"VELLOX:/Keywords", "beta two"},
                 {"VELLOX:/Keywords", "gamma"},
                 {WebDAV::PropertyNames::Comment, "the package's comment"},
                 {WebDAV::PropertyNames::CompositeFileType, "Package-Zip"}})
            patch.setString(name, text);
        patch.send();
    }
    const auto repository = s_emulator->repository();
    // Makes sure that the server stores three separate values to begin with. Otherwise the same
    // check after the append could pass or fail for reasons that have nothing to do with it.
    ASSERT_EQ(VelLox::Test::storedValues(repository, base + "a.txt", "{VELLOX:}Keywords"), all);
    const auto document = read(base + "a.txt");
    gui->forceFullUpdate(document);
    settle();
    // Without the prompt hook the command opens the real dialog, which waits for the user. The
    // timer below plays that user from within the dialog's event loop.
    GuiAction_dropFiles::setTagPrompt({});
    QStringList rows;
    auto* poll = new QTimer(&window);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [&rows, poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CheckinDialog*>(widget);
            // A dialog that still waits for its refresh may not have its rows complete, and
            // clicking a disabled button does nothing. In either case the next tick, 20 ms later,
            // tries again.
            if (!dialog || !dialog->isVisible() || dialog->isWaitingForRefresh() ||
                !dialog->okButton()->isEnabled())
                continue;
            // The timer is running this very function, so it is deleted later and not at once. The
            // rows are read before the click, because the click closes the dialog.
            poll->deleteLater();
            for (const TagEditRowPtr& row : dialog->tagsController()->tagRows())
                if (TagEditController::propNameForRow(*row) == "VELLOX:/Keywords")
                    rows << row->tagValue();
            dialog->okButton()->click();
            return;
        }
    });
    poll->start();
    alerts().answer(press(0));
    auto command =
        GuiAction_dropFiles::createWithController(&controller, {local("plain.txt", "plain bytes")}, document, false);
    run(*command);
    VelLox::Test::waitUntil([&] { return !command->appendTaskProcessor(); }, std::chrono::seconds(20));
    settle();
    EXPECT_EQ(rows, all);
    EXPECT_EQ(serverContent(base + "a.txt"), "plain bytes");
    EXPECT_EQ(VelLox::Test::storedValues(repository, base + "a.txt", "{VELLOX:}Keywords"), all);
    EXPECT_EQ(VelLox::Test::newestVersionComment(repository, base + "a.txt"), "");
    EXPECT_TRUE(VelLox::Test::storedValues(repository, base + "a.txt", "{VELLOX:}composite-file-type").isEmpty());
}

TEST_F(DropPasteTest, AFailedAppendLeavesTheDocumentAndTheDroppedFileAsTheyWere)
{
    // Two places where an append can fail. In the first, bob holds the document, so the check-out
    // is refused. In the second, the check-out succeeds and the upload fails with 500, so the
    // check-out has to be undone again. Both must end with the holder they began with: bob, or
    // nobody.
    const struct
    {
        std::string name;
        std::string holder;
        int putStatus;
        const char* error;
    } cases[] = {
        {"held.txt", "bob", 0, "already checked out by bob"},
        {"refused.txt", "", 500, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        upload(base + c.name, "first");
        // The order counts: the document is uploaded first, then checked out or given its fault. A
        // fault on PUT set earlier would hit the upload that prepares the case.
        if (!c.holder.empty())
            checkOutOnServer(base + c.name, c.holder);
        if (c.putStatus)
            addFault("status", "PUT", base + c.name, c.putStatus);
        gui->forceChildUpdate(read(base));
        settle();
        const auto document = read(base + c.name);
        const QString path = local("drop-" + c.name, "dropped");
        alerts().answer(press(0));
        auto command = GuiAction_dropFiles::createWithController(&controller, {path}, document, false);
        const int errors = sheet.errors.size();
        run(*command);
        VelLox::Test::waitUntil([&] { return !command->appendTaskProcessor(); }, std::chrono::seconds(20));
        settle();
        // Exactly one error may be added for each case. The sheet collects errors over the whole
        // loop, hence the count taken before the run.
        ASSERT_EQ(sheet.errors.size(), errors + 1);
        EXPECT_TRUE(sheet.errors.back().contains(c.error)) << sheet.errors.back().toStdString();
        EXPECT_EQ(serverContent(base + c.name), "first");
        EXPECT_EQ(checkedOutOnServer(base + c.name), c.holder);
        EXPECT_EQ(VelLox::Test::readFile(path.toStdString()), "dropped");
    }
}

// A plain folder is appended as the document's new version, its contents as an archive and without a
// composite type (whatever the caller's properties say); a source that cannot be read is refused before
// anything starts.
TEST_F(DropPasteTest, APlainFolderIsAppendedWithoutACompositeTypeAndAnUnreadableSourceIsRefused)
{
    const auto document = read(base + "a.txt");
    files.write("plain/inside.txt", "in the folder");
    auto processor = std::make_shared<AppendProcessor>(*gui);
    Properties::PropPatchProperties properties;
    // Set on purpose against the result: the caller claims a package type, and the processor must
    // drop it for a plain folder. A type that stayed would tell a later download to unpack the
    // archive as a package.
    properties.setString(WebDAV::PropertyNames::CompositeFileType, "Package-Zip");
    processor->setProperties(properties);
    ASSERT_TRUE(
        processor->startWithDestination(document, QString::fromStdString((files.path() / "plain").string())));
    // A processor started directly shows no sheet of the session's.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return processor->isComplete(); }, std::chrono::seconds(20)));
    settle();
    EXPECT_TRUE(askedTitles().isEmpty());
    // "PK" are the first two bytes of a zip file, so this shows that the folder went up as an
    // archive without depending on the archive's exact bytes.
    EXPECT_TRUE(serverContent(base + "a.txt").startsWith("PK")) << "a zip archive of the folder";
    EXPECT_EQ(checkedOutOnServer(base + "a.txt"), "");
    // The client's properties are those from before the append. The list is read again so that the
    // missing type is the server's answer and not an old state of the model.
    gui->forceChildUpdate(read(base));
    settle();
    EXPECT_FALSE(read(base + "a.txt")->davObject()->getProperty(WebDAV::PropertyNames::CompositeFileType));

    alerts().answer(press(0));
    // The same processor is used a second time, which also shows that it can be started again once
    // complete. The path does not exist, so the start itself answers false after the alert, and no
    // transfer follows.
    EXPECT_FALSE(processor->startWithDestination(document, QStringLiteral("/nonexistent/file.txt")));
    EXPECT_EQ(askedTitles(), (QStringList{"The source cannot be read"}));
}

TEST_F(DropPasteTest, CopyPutsServerObjectsOnTheClipboardAndRefusesTwoOfOneName)
{
    auto& pasteboard = services.pasteboard();
    // The objects come from two folders and differ only in the case of their names. They are
    // refused because both would land in one folder when pasted, where many file systems hold them
    // as one name.
    select({base + "Report.pdf", base + "Sub/report.PDF"});
    auto copy = GuiAction_copy::createWithController(&controller);
    EXPECT_TRUE(copy->can());
    alerts().answer(press(0));
    copy->invoke();
    EXPECT_EQ(askedTitles(), QStringList{"Unable to copy!"});
    EXPECT_EQ(alerts().requests().back().message,
              "Multiple files or folders with the name \"Report.pdf\" have been included.  Unable to continue.");
    // The count of changes, and not the content, shows that the refused copy did not even write an
    // empty set over what the user had there.
    EXPECT_EQ(pasteboard.changes, 0);

    select({base + "a.txt", base + "Sub/"});
    GuiAction_copy::createWithController(&controller)->invoke();
    EXPECT_EQ(pasteboard.items().davObjects,
              (QList<QUrl>{QUrl(read(base + "a.txt")->url()), QUrl(read(base + "Sub/")->url())}));
    EXPECT_TRUE(pasteboard.items().files.isEmpty());
}

TEST_F(DropPasteTest, PasteOpensItsQuestionBesideThePointerOrInTheMiddle)
{
    QWidget view;
    view.resize(300, 200);
    view.move(50, 60);
    view.show();
    const QPoint inside = view.mapToGlobal(QPoint(10, 10));
    // Inside the view the question opens 100 to the right of the pointer and 20 below it: the
    // pointer at (10, 10) gives (110, 30).
    EXPECT_EQ(GuiAction_paste::pastePoint(&view, inside), QPoint(110, 30));
    // The pointer is 40 left of the view and at height 500 of 200, so it has no useful place. The
    // question then goes to the middle, (149, 99) for a view of 300 by 200, as QRect counts its
    // last pixel at 299 and 199.
    EXPECT_EQ(GuiAction_paste::pastePoint(&view, view.mapToGlobal(QPoint(-40, 500))), view.rect().center());
    const struct
    {
        // The types 0 to 3 choose the title. Any other number, here 9, falls back to the plain
        // "Paste" of type 0.
        unsigned type;
        const char* title;
    } titles[] = {{0, "Paste"}, {1, "Paste All Versions"}, {2, "Paste Latest Version"}, {3, "Move"}, {9, "Paste"}};
    for (const auto& t : titles)
        EXPECT_EQ(GuiAction_paste::createWithController(&controller, t.type)->title(), t.title);
}

TEST_F(DropPasteTest, EveryPasteChoiceIsRegisteredWithItsTitle)
{
    CommandRegistry registry(services.services());
    registerDragDropCommands(registry);
    // Copy comes first and the folder is selected afterwards: a paste is possible only with
    // objects on the pasteboard and a destination that can take them. The registry asks both
    // through the controller it is given, so a wrong order would make every can() below false.
    select({base + "a.txt"});
    GuiAction_copy::createWithController(&controller)->invoke();
    select({base + "Sub/"});
    const struct
    {
        const char* identifier;
        const char* title;
    } choices[] = {{"onPasteWithType", "Paste"},
                   {"paste", "Paste All Versions"},
                   {"pasteLatestVersion", "Paste Latest Version"},
                   {"pasteMove", "Move"}};
    for (const auto& choice : choices) {
        EXPECT_EQ(registry.title(choice.identifier, &controller), choice.title) << choice.identifier;
        EXPECT_TRUE(registry.can(choice.identifier, &controller)) << choice.identifier;
    }
}

TEST_F(DropPasteTest, EditPasteCopiesServerObjectsWithAllVersionsWithoutAsking)
{
    select({base + "a.txt"});
    GuiAction_copy::createWithController(&controller)->invoke();
    select({base + "Sub/"});
    // Type 1 is the choice with all versions, already made. That is why no question comes, which
    // the empty list of alerts at the end confirms.
    auto paste = GuiAction_paste::createWithController(&controller, 1);
    ASSERT_TRUE(paste->can());
    run(*paste);
    VelLox::Test::waitUntil([this] { return exists(base + "Sub/a.txt"); }, std::chrono::seconds(20));
    EXPECT_TRUE(exists(base + "Sub/a.txt"));
    EXPECT_TRUE(exists(base + "a.txt")) << "a copy, not a move";
    EXPECT_TRUE(alerts().requests().empty());
}

// Names the decoded form of a URL would change cross the clipboard and a drag as the objects' own encoded
// URLs: Copy then Paste of "notes " copies "notes ", not "notes", and a drag carries the same objects.
TEST_F(DropPasteTest, NamesWithBlanksCrossTheClipboardWhole)
{
    // A blank at the end, one at the start and two in a row are the places where parsing a decoded
    // URL trims or changes a name. The loop copies each text into a string, so that it can be
    // joined to the paths below.
    for (const std::string name : {"notes ", " lead", "two  blanks "}) {
        SCOPED_TRACE("[" + name + "]");
        upload(base + name, "kept");
        gui->forceChildUpdate(read(base));
        settle();
        select({base + name});
        GuiAction_copy::createWithController(&controller)->invoke();
        select({base + "Sub/"});
        auto paste = GuiAction_paste::createWithController(&controller, 1);
        ASSERT_TRUE(paste->can());
        run(*paste);
        VelLox::Test::waitUntil([&] { return exists(base + "Sub/" + name); }, std::chrono::seconds(20));
        EXPECT_TRUE(exists(base + "Sub/" + name));
        EXPECT_TRUE(alerts().requests().empty());

        // The same object once more by the way of a drag, without the pasteboard. Its name is
        // compared after the round trip, where "notes " turned into "notes" would show.
        std::unique_ptr<QMimeData> dragged(
            DavObjectPasteboardWriter::mimeData({DavObjectPasteboardWriter(read(base + name), nullptr)}, false));
        const auto objects = DavObjectDragDrop::davObjectsFromPasteboard(dragged.get(), gui.get());
        ASSERT_EQ(objects.size(), 1);
        EXPECT_EQ(objects.first()->baseName().toStdString(), name);
    }
}

// What is in the way is what the download writes: the server's own name as one component. The shown name
// (NFC) and the URL's encoded form are other files of the user's and stay.
TEST_F(DropPasteTest, DragFilesClearsOnlyWhatTheDownloadWritesAndOnlyInsideItsFolder)
{
    const struct
    {
        std::string url;   // as the server lists it
        std::string local; // the download's own name
        std::vector<std::string> kept;
    } cases[] = {
        {"a.txt", "a.txt", {}},
        {"a%20b%25.txt", "a b%.txt", {"a%20b%25.txt"}},
        // Decomposed on the server; the shown name is the composed one, another file here.
        {"e%CC%81t%C3%A9.txt", "e\xcc\x81t\xc3\xa9.txt", {"\xc3\xa9t\xc3\xa9.txt"}},
    };
    files.write("outside.txt", "keep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.url != "a.txt")
            upload(base + c.url, "server");
        // The case's position in the table gives each its own folder: dest0, dest1, dest2. What
        // one download leaves there can thus not stand in the way of the next.
        const fs::path dest = files.path() / ("dest" + std::to_string(&c - cases));
        // What is in the way is a folder bearing the file's name, and it is not empty: it holds
        // another one that may be read and entered but not written. Clearing the way has to remove
        // the whole tree, since a regular file cannot take the place of a folder.
        fs::create_directories(dest / c.local / "locked");
        fs::permissions(dest / c.local / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        // These files carry names that the download might take for its own. For "a b%.txt" that is
        // the encoded "a%20b%25.txt". They must still say "mine" afterwards.
        for (const auto& other : c.kept)
            std::ofstream(dest / other) << "mine";
        select({base + c.url});
        ASSERT_EQ(controller.selection.size(), 1);
        ASSERT_TRUE(controller.selection.front());
        auto drag = GuiAction_dragFiles::createWithController(&controller, controller.selection,
                                                              QString::fromStdString(dest.string()));
        ASSERT_TRUE(drag->can());
        run(*drag);
        VelLox::Test::waitUntil([&] { return fs::is_regular_file(dest / c.local); }, std::chrono::seconds(20));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(fs::is_regular_file(dest / c.local));
        for (const auto& other : c.kept)
            EXPECT_EQ(VelLox::Test::readFile(dest / other), "mine") << other;
        // The text after the check is evaluated only when the check fails, and then the list is
        // not empty. Reading front() otherwise would be invalid.
        EXPECT_TRUE(services.alerts().requests().empty())
            << services.alerts().requests().front().title.toStdString();
    }
    EXPECT_TRUE(fs::exists(files.path() / "outside.txt"));
}

// A file in the way of the Download command (a file the client did not write where the working copy goes) is
// asked about; "Save As" asks its name on the window the command was given in, not in a window of its own.
TEST_F(DropPasteTest, ADownloadAsksASaveAsNameOnItsWindow)
{
    const GuiDavObjectPtr document = read(base + "a.txt");
    ASSERT_TRUE(document);
    // A site that offers downloads.
    services.userDefaults().setValue(VelLoxKey_SupportDownload, true);
    controller.selection = {document};
    const fs::path inTheWay = gui->localPathOfDavObject(document).toStdString();
    // The working copy's folder may not exist yet, as nothing has been downloaded. Without it the
    // stream below would fail silently and no file would be in the way.
    fs::create_directories(inTheWay.parent_path());
    std::ofstream(inTheWay) << "mine";
    services.alerts().answer({.button = 2}); // Save As
    services.alerts().answer({.button = 0}); // asked again after the name is cancelled: Skip
    // The dialog can be deleted at any time after it is cancelled. The guarded pointer then turns
    // null instead of dangling.
    QPointer<QWidget> asked;
    bool seen = false;
    QWidget* parent = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<GetNameDialogController*>(top); dialog && dialog->isVisible())
                asked = dialog;
        if (!asked)
            return;
        watch.stop();
        seen = true;
        // The parent is noted before the cancel, because afterwards the dialog may be gone and
        // could not be asked any more. The timer is stopped first, so that events served during
        // the cancel do not bring a second round.
        parent = asked->parentWidget();
        static_cast<GetNameDialogController*>(asked.data())->onCancel();
    });
    watch.start(10);
    const auto download = GuiAction_get::createWithController(&controller);
    ASSERT_TRUE(download->can());
    download->invoke();
    // The second alert is the sign that the cancelled name led back to the first question. Its
    // answer, Skip, then leaves the user's file as it is.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return services.alerts().requests().size() >= 2; }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(seen) << "no name dialog";
    EXPECT_EQ(parent, controller.mainWindow());
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].title, "File Already Exists on Your Computer.");
    EXPECT_EQ(VelLox::Test::readFile(inTheWay), "mine");
}

TEST_F(DropPasteTest, ADragOutWritesItsFilesWhenAskedAndAnswersTheSameListTwice)
{
    upload(base + "Sub/Inner/deep.txt", "deep");
    s_emulator->clearRequests();
    DragTaskRunner runner(&sheet);
    runner.setDavClient(gui.get());
    const auto a = read(base + "a.txt");
    const auto sub = read(base + "Sub/");
    // Every object is announced to the runner before the data is made. The runner fetches what was
    // announced as one transfer, which is why both objects together show one sheet that finishes
    // once.
    runner.noteExpectedTask(a);
    runner.noteExpectedTask(sub);
    std::unique_ptr<QMimeData> data(DavObjectPasteboardWriter::mimeData(
        {DavObjectPasteboardWriter(a, &runner), DavObjectPasteboardWriter(sub, &runner)}, true));
    // Names and formats can be read without starting the transfer. The request for the URLs
    // further down is what writes the files, and it returns only when they are complete.
    EXPECT_EQ(PasteboardDropPaste::promisedFileNames(data.get()), (QStringList{"a.txt", "Sub"}));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(changes().empty());
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(VelLox::Test::readFile(urls.at(0).toLocalFile().toStdString()), "a");
    const fs::path folder(urls.at(1).toLocalFile().toStdString());
    EXPECT_EQ(VelLox::Test::readFile(folder / "report.PDF"), "r2");
    EXPECT_EQ(VelLox::Test::readFile(folder / "Inner" / "deep.txt"), "deep");
    EXPECT_EQ(data->urls(), urls) << "a second request gets the same files";
    EXPECT_EQ(sheet.titles, QStringList{"Transferring dragged documents"});
    EXPECT_EQ(sheet.finished, 1);
    // The cost is the number of bytes fetched: "a" is 1, "r2" is 2 and "deep" is 4, which makes 7.
    // A second download for the repeated request would have raised it.
    EXPECT_DOUBLE_EQ(runner.processedCost(), 1.0 + 2.0 + 4.0);
    runner.setSessionEnded(true);
    // Announcing an object after the session has ended begins a new drag, and the sum of the old
    // one is dropped. Without the end marked first, the object would join the drag before.
    runner.noteExpectedTask(a);
    EXPECT_DOUBLE_EQ(runner.processedCost(), 0.0) << "a new drag starts clean";
    // The files stay after the test's data is gone, since a receiver may still be reading them.
    // The test therefore removes the drag's folder itself.
    fs::remove_all(folder.parent_path());
}

TEST_F(DropPasteTest, ACancelledDragAnswersNoFile)
{
    DragTaskRunner runner(&sheet);
    runner.setDavClient(gui.get());
    const auto a = read(base + "a.txt");
    runner.noteExpectedTask(a);
    // Cancelled before anybody has asked for files. The request must then answer at once with an
    // empty list and not start the write, and no announced object may be left to slip into the
    // next drag.
    runner.onCancel();
    std::unique_ptr<QMimeData> data(
        DavObjectPasteboardWriter::mimeData({DavObjectPasteboardWriter(a, &runner)}, true));
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_TRUE(runner.expectedTasks().isEmpty());
}

TEST_F(DropPasteTest, ARequestForPromisedFilesStopsWaitingForAWriteThatDoesNotEnd)
{
    // The server holds its answer back for 3 seconds, while the data below waits just 200 ms. The
    // wait must give up long before the write could end.
    s_emulator->addFault(fault("stall", "GET", base + "a.txt", 200, 3.0));
    DragTaskRunner runner(&sheet);
    runner.setDavClient(gui.get());
    const auto a = read(base + "a.txt");
    runner.noteExpectedTask(a);
    std::unique_ptr<QMimeData> data(DavObjectPasteboardWriter::mimeData(
        {DavObjectPasteboardWriter(a, &runner)}, true, std::chrono::milliseconds(200)));
    // Waited for, the write would have ended after the stall with the file written.
    EXPECT_TRUE(data->urls().isEmpty());
    // The write is still going on. It has to be cancelled before the runner, a local of this test,
    // is destroyed.
    runner.onCancel();
    // The server logs the stalled read when its stall ends: here, not among a later test's requests.
    EXPECT_TRUE(VelLox::Test::waitUntil(
        [this] {
            for (const auto& request : s_emulator->requests())
                if (request.method == "GET" && request.target == served("a.txt"))
                    return true;
            return false;
        },
        std::chrono::seconds(20)));
}

TEST_F(DropPasteTest, ADragDeletedWhileItsFilesAreWrittenIsLeftAlone)
{
    // The stall of 2 seconds keeps the write going while the timer at 200 ms deletes the data, so
    // that the deletion falls in the middle of the request.
    s_emulator->addFault(fault("stall", "GET", base + "a.txt", 200, 2.0));
    DragTaskRunner runner(&sheet);
    runner.setDavClient(gui.get());
    const auto a = read(base + "a.txt");
    runner.noteExpectedTask(a);
    // A plain pointer, unlike in the other tests: the object is deleted by the event loop during
    // the call below, and a unique_ptr would delete it a second time.
    QMimeData* data = DavObjectPasteboardWriter::mimeData({DavObjectPasteboardWriter(a, &runner)}, true);
    QPointer<QMimeData> guard(data);
    // As Qt does once a receiver that stopped waiting has finished the drag: from the loop the write serves.
    QTimer::singleShot(200, data, [data] { data->deleteLater(); });
    // The object is destroyed while its own method is still waiting. The answer must come from
    // what the call holds itself, and nothing of the object may be touched after the wait. The
    // null guard proves that the deletion really happened before the return.
    const QByteArray answer = data->data(QStringLiteral("text/uri-list"));
    EXPECT_TRUE(guard.isNull());
    const QList<QByteArray> lines = answer.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    // The type holds one encoded URL a line. Lines end in CR LF there, so each is trimmed before
    // it is decoded.
    const fs::path written(QUrl::fromEncoded(lines.front().trimmed()).toLocalFile().toStdString());
    EXPECT_EQ(VelLox::Test::readFile(written), "a") << "the file is written whole all the same";
    fs::remove_all(written.parent_path());
}

TEST_F(DropPasteTest, PromiseNamesAreSafeBaseNames)
{
    EXPECT_EQ(DragTaskRunner::fileNameForObject(read(base + "Report.pdf")), "Report.pdf");
    EXPECT_EQ(DragTaskRunner::fileNameForObject(nullptr), "");
}

// A promised file keeps its name: dropped beside a namesake it meets the question a file manager's drop
// meets ("Merge Version(s)" makes it a new version), and never goes up renamed; the second of one name and
// a file that never came are told.
TEST_F(DropPasteTest, ReceivedFilesAreUploadedOnceAndWhatDidNotComeIsTold)
{
    const QString plan = local("source/Plan.txt", "plan");
    // Differs from Plan.txt only in case and has its own source folder, as both could not lie side
    // by side on every file system.
    const QString twin = local("source2/plan.TXT", "twin");
    const QString notes = local("source/notes.txt", "notes");
    upload(base + "Sub/Plan.txt", "already there");
    read(base + "Sub/");
    QMimeData data;
    // Four names are promised but three files are given. Of these, plan.TXT counts as a second
    // Plan.txt, so two go up and two are reported: lost.txt, which never came, and plan.TXT.
    data.setData(DavObjectPasteboardWriter::promisedFilesMimeType(), "Plan.txt\nplan.TXT\nnotes.txt\nlost.txt\n");
    data.setUrls({QUrl::fromLocalFile(plan), QUrl::fromLocalFile(twin), QUrl::fromLocalFile(notes)});
    alerts().answer(press(0)); // what did not come: OK
    alerts().answer(press(0)); // Merge Version(s)
    ASSERT_TRUE(PasteboardDropPaste::acceptFilePromises(&data, read(base + "Sub/"), &controller));
    EXPECT_EQ(sheet.titles.value(0), "Waiting for dragged files");
    // Two sheets have to end, the one that waits for the files and the one that uploads them. The
    // file alone could appear on the server while the second is still at work.
    VelLox::Test::waitUntil([this] { return exists(base + "Sub/notes.txt") && sheet.finished >= 2; },
                            std::chrono::seconds(20));
    settle();
    EXPECT_EQ(serverContent(base + "Sub/Plan.txt"), "plan");
    EXPECT_FALSE(exists(base + "Sub/Plan 1.txt")) << "renamed beside its namesake";
    EXPECT_FALSE(exists(base + "Sub/plan 1.TXT")) << "the second of one name is left out";
    ASSERT_EQ(askedTitles(), (QStringList{"Some dragged files were not added", "Files/Folders already exist in Destination"}));
    const QString told = alerts().requests().front().message;
    EXPECT_TRUE(told.contains("lost.txt")) << told.toStdString();
    EXPECT_TRUE(told.contains("plan.TXT")) << told.toStdString();
    grabAlert(alerts().requests().front(), "missing-files");
    EXPECT_TRUE(QFile::exists(plan)) << "the source's files are its own";
}

// On a folder or on a document, a promised namesake is asked about before anything is sent, as a file
// manager's drop is; the cancelling answer sends nothing.
TEST_F(DropPasteTest, APromisedNamesakeIsAskedAboutBeforeAnythingIsSent)
{
    // Decoded, the name is "a%1 of 100%.txt". Such a name breaks code that decodes it twice or
    // puts it into a text with numbered placeholders, where "%1" would be replaced.
    upload(base + "Sub/a%251%20of%20100%25.txt", "already there");
    const struct
    {
        const char* name;
        std::string destination;
        QString file;
        QString question;
        int cancel;
    } cases[] = {
        {"on a folder", base + "Sub/", "a%1 of 100%.txt", "Files/Folders already exist in Destination", 1},
        {"on a document", base + "Report.pdf", "Report.pdf", "Appending to document", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString received = local("source/" + c.file.toStdString(), "mine");
        const auto destination = read(c.destination);
        // For a document this is not the folder it lies in but what asCollection() gives for it,
        // just as in the other tests that drop on a document.
        controller.containerObject = destination->asCollection();
        QMimeData data;
        data.setData(DavObjectPasteboardWriter::promisedFilesMimeType(), (c.file + "\n").toUtf8());
        data.setUrls({QUrl::fromLocalFile(received)});
        const std::size_t asked = alerts().requests().size();
        alerts().answer(press(c.cancel));
        s_emulator->clearRequests();
        ASSERT_TRUE(PasteboardDropPaste::acceptFilePromises(&data, destination, &controller));
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return alerts().requests().size() > asked; },
                                            std::chrono::seconds(20)));
        settle();
        EXPECT_EQ(alerts().requests().back().title, c.question);
        // Both cancelling answers have number 1, though they belong to different questions. After
        // either of them the server must have received no change, and no tags may have been asked
        // for.
        EXPECT_EQ(changes(), std::vector<std::string>{});
        EXPECT_TRUE(tagQuestions.isEmpty());
    }
    EXPECT_EQ(serverContent(base + "Sub/a%1 of 100%.txt"), "already there");
    EXPECT_FALSE(exists(base + "Sub/a%1 of 100% 1.txt"));
    EXPECT_EQ(serverContent(base + "Report.pdf"), "r");
}

// Files promised the older way, written by their source after the drop: the drop answers at once, the wait
// serves events (the source's writes below run on the main thread), and only complete files go up.
TEST_F(DropPasteTest, OlderPromisesAreWaitedForWithoutBlockingAndUploadedWhenComplete)
{
    // The time out is in seconds and generous here, because this test wants the files to be
    // complete. The next one sets it to 1 to run into it.
    services.userDefaults().setValue(QStringLiteral("DropPromiseTimeout"), 10);
    auto& drag = services.drag();
    QString outside;
    // Of the three promised names the source keeps the first, changes the second to "renamed.txt
    // (1)", and the third leads out of the folder. The drop has to find the renamed file by
    // looking into the folder, and must not follow the third.
    drag.olderPromises = {"grown.txt", "renamed.txt", "../escape.txt"};
    drag.writeOlderPromises = [&outside](const QString& folder) {
        const QDir drop(folder);
        writeFile(drop.filePath("grown.txt"), "part");
        // The source names this one itself.
        writeFile(drop.filePath("renamed.txt (1)"), "renamed");
        // The path is kept for the checks at the end. The file lies beside the drop folder, so the
        // folder's removal does not touch it and the test deletes it itself.
        outside = QDir::cleanPath(drop.filePath("../escape.txt"));
        writeFile(outside, "not the drop's");
        // The second half arrives after the first look at the file.
        QTimer::singleShot(0, [path = drop.filePath("grown.txt")] {
            writeFile(path, "part two");
        });
    };
    QMimeData data;
    data.setData(QStringLiteral("application/x-older-promise"), "3");
    ASSERT_TRUE(PasteboardDropPaste::acceptDrop(&data, read(base + "Sub/"), &controller, 0));
    EXPECT_FALSE(exists(base + "Sub/grown.txt")) << "the drop answers before the files are complete";
    // A file counts as complete when it has stopped growing. grown.txt is first seen with 4 bytes
    // and then has 8, so an upload at first sight would have sent "part".
    VelLox::Test::waitUntil([this] { return exists(base + "Sub/renamed.txt (1)") && exists(base + "Sub/grown.txt"); },
                            std::chrono::seconds(30));
    settle();
    EXPECT_EQ(serverContent(base + "Sub/grown.txt"), "part two");
    EXPECT_EQ(serverContent(base + "Sub/renamed.txt (1)"), "renamed");
    EXPECT_FALSE(exists(base + "Sub/escape.txt")) << "a name leading out of the drop folder is left out";
    EXPECT_EQ(VelLox::Test::readFile(outside.toStdString()), "not the drop's");
    QFile::remove(outside);
    // The folder is removed after the uploads have ended, which can be a little later than the
    // arrival of the last file on the server.
    VelLox::Test::waitUntil([&] { return !QDir(drag.promiseFolder).exists(); }, std::chrono::seconds(20));
    EXPECT_FALSE(QDir(drag.promiseFolder).exists()) << "the drop folder goes after the upload";
    EXPECT_TRUE(alerts().requests().empty());
}

TEST_F(DropPasteTest, OlderPromisesNotCompleteAtTheTimeOutAreWarnedOfAndNothingIsUploaded)
{
    services.userDefaults().setValue(QStringLiteral("DropPromiseTimeout"), 1);
    const struct
    {
        const char* name;
        // What the source does with the path it promised: nothing, an empty file, or a file that
        // becomes smaller. Empty counts as not yet written, so it runs into the time out like a
        // file that never came.
        std::function<void(const QString& path)> write;
    } cases[] = {
        {"never.txt", [](const QString&) {}},
        {"empty.txt", [](const QString& path) { writeFile(path, ""); }},
        // Smaller after the first look: its largest size never comes back.
        {"shrinks.txt",
         [](const QString& path) {
             writeFile(path, "a longer first write");
             QTimer::singleShot(0, [path] { writeFile(path, "cut"); });
         }},
    };
    auto& drag = services.drag();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t asked = alerts().requests().size();
        drag.olderPromises = {c.name};
        // The function refers to the case of this round, so it has to be called before the round
        // ends. The wait for the warning makes sure of that.
        drag.writeOlderPromises = [&c](const QString& folder) { c.write(QDir(folder).filePath(c.name)); };
        alerts().answer(press(0));
        QMimeData data;
        ASSERT_TRUE(PasteboardDropPaste::acceptLegacyDrop(&data, read(base + "Sub/"), &controller));
        VelLox::Test::waitUntil([&] { return alerts().requests().size() > asked; }, std::chrono::seconds(30));
        ASSERT_EQ(alerts().requests().size(), asked + 1);
        EXPECT_EQ(alerts().requests().back().title, "Warning: timeout creating promised file");
        const auto& warning = alerts().requests().back();
        // The message is nothing but the full path of the file that is missing, in the drop
        // folder. The only button is Continue, as there is nothing left to choose.
        EXPECT_EQ(warning.message, QDir(drag.promiseFolder).filePath(c.name));
        EXPECT_EQ(warning.buttons, QStringList{"Continue"});
        if (std::string(c.name) == "shrinks.txt")
            grabAlert(warning, "older-promise-timeout");
        settle();
        // Unlike after a failed upload, the folder goes here although nothing was sent: the files
        // in it never became complete.
        EXPECT_FALSE(QDir(drag.promiseFolder).exists());
        EXPECT_FALSE(exists(base + "Sub/" + c.name));
    }
    EXPECT_TRUE(changes().empty()) << "nothing reached the server";
}

TEST_F(DropPasteTest, CopyDocumentsToClipboardGivesCopiesOfTheSelectionAndEndsOnce)
{
    upload(base + "Sub/Inner/deep.txt", "deep");
    auto& pasteboard = services.pasteboard();
    select({base + "a.txt", base + "Sub/"});
    // The progress names each document by its display name.
    const auto named = controller.selection.front()->davObject();
    // Setting a property adds a value to those it has, so the old display name has to be removed
    // first. Otherwise the document would have two names and the progress might show the first.
    named->removeProperty(WebDAV::PropertyNames::DisplayName);
    named->setProperty(WebDAV::PropertyNames::DisplayName,
                       DavClient::StringPropertyValue::create("Alpha notes"));
    auto command = GuiAction_copyDownload::createWithController(&controller);
    ASSERT_TRUE(command->can());
    command->invoke();
    VelLox::Test::waitUntil([this] { return sheet.finished > 0; }, std::chrono::seconds(20));
    settle();
    EXPECT_EQ(sheet.finished, 1);
    EXPECT_EQ(sheet.titles, QStringList{"Copying documents to clipboard"});
    EXPECT_TRUE(sheet.texts.contains("Copying Alpha notes")) << sheet.texts.join(", ").toStdString();
    EXPECT_FALSE(sheet.texts.contains("Copying a.txt"));
    // The folder's address is read from the command, which must still be alive. It has to be the
    // same that PasteboardCopy remembers, since a later copy finds and deletes it there.
    const QDir copies(command->destFolder().toLocalFile());
    ASSERT_FALSE(command->destFolder().isEmpty());
    EXPECT_EQ(PasteboardCopy::copyFolder(), command->destFolder());
    // Folders come before documents, whatever the order of the selection, which had a.txt first.
    // The pasteboard carries the local copies and the server objects together.
    EXPECT_EQ(pasteboard.items().files,
              (QList<QUrl>{QUrl::fromLocalFile(copies.filePath("Sub")), QUrl::fromLocalFile(copies.filePath("a.txt"))}));
    EXPECT_EQ(pasteboard.items().davObjects.size(), 2);
    EXPECT_EQ(VelLox::Test::readFile(copies.filePath("Sub/Inner/deep.txt").toStdString()), "deep");
    EXPECT_EQ(VelLox::Test::readFile(copies.filePath("Sub/report.PDF").toStdString()), "r2");

    // A plain Copy afterwards deletes the copy folder.
    GuiAction_copy::createWithController(&controller)->invoke();
    EXPECT_FALSE(copies.exists());
    EXPECT_TRUE(PasteboardCopy::copyFolder().isEmpty());
}

// A document kept locally and current is taken from there, not fetched again; a local file that may differ
// from the server's (open to edits, out of date) is not taken. Each local copy differs from the server's
// content ("a") but has its size and time, so the copy's content tells where it came from.
TEST_F(DropPasteTest, CopyDocumentsToClipboardTakesADocumentKeptLocallyWithoutFetchingItAgain)
{
    const auto a = read(base + "a.txt");
    const QString working = gui->localPathOfDavObject(a);
    const QString cache = gui->cachePathOfDavObject(a);
    ASSERT_FALSE(working.isEmpty());
    ASSERT_FALSE(cache.isEmpty());
    // The order of the steps is fixed. Writing sets the file's time to now, so the server's time
    // is put on afterwards, and write permission goes last because a read-only file could not be
    // written.
    const auto keep = [&a](const QString& path, const std::string& content, bool readOnly) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, content);
        DavClient::FileUtils::updateFileTime(a->davObject(), FileName(path.toStdString()));
        if (readOnly)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    };
    // Gives back the write permission before the removal, which some systems refuse for a
    // read-only file.
    const auto forget = [](const QString& path) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
    };
    // "A" has the one byte of the server's "a" and its time, so it passes for current, and its
    // capital shows later that it was the source. "older" has five bytes and is recognised as out
    // of date by its size. A writable working copy may hold edits, so it is passed over even
    // though size and time agree.
    const struct
    {
        const char* why;
        bool inCache;
        std::string content;
        bool readOnly;
        bool fetched;
    } cases[] = {
        {"a read-only working copy", false, "A", true, false},
        {"a preview-cache copy", true, "A", false, false},
        {"a working copy open to edits", false, "A", false, true},
        {"a read-only working copy out of date", false, "older", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString kept = c.inCache ? cache : working;
        keep(kept, c.content, c.readOnly);
        sheet.finished = 0;
        s_emulator->clearRequests();
        select({base + "a.txt"});
        auto command = GuiAction_copyDownload::createWithController(&controller);
        command->invoke();
        VelLox::Test::waitUntil([this] { return sheet.finished > 0; }, std::chrono::seconds(20));
        settle();
        // Done before the checks that can leave the test, so that neither the working copy nor the
        // cached one stays to answer for a following case.
        forget(kept);
        ASSERT_EQ(sheet.finished, 1);
        EXPECT_FALSE(command->isCancelled());
        const QString copy = QDir(command->destFolder().toLocalFile()).filePath("a.txt");
        EXPECT_EQ(services.pasteboard().items().files, QList<QUrl>{QUrl::fromLocalFile(copy)});
        EXPECT_EQ(VelLox::Test::readFile(copy.toStdString()), c.fetched ? "a" : c.content);
        int gets = 0;
        for (const auto& request : s_emulator->requests())
            gets += request.method == "GET";
        EXPECT_EQ(gets, c.fetched ? 1 : 0);
        PasteboardCopy::clearPasteboard(nullptr);
    }
}

// Two selected documents of one name from different folders: the second cannot be copied beside the first, so
// it is said and left out; the rest of the run goes on and is not cancelled.
TEST_F(DropPasteTest, CopyDocumentsToClipboardLeavesOutASecondDocumentOfOneNameAndGoesOn)
{
    upload(base + "Sub/a.txt", "sub a");
    // The document from Sub/ stands between the other two, so that Report.pdf can show whether the
    // run goes on after the clash.
    select({base + "a.txt", base + "Sub/a.txt", base + "Report.pdf"});
    auto command = GuiAction_copyDownload::createWithController(&controller);
    alerts().answer(press(0));
    command->invoke();
    VelLox::Test::waitUntil([this] { return sheet.finished > 0; }, std::chrono::seconds(20));
    settle();
    EXPECT_EQ(sheet.finished, 1);
    EXPECT_FALSE(command->isCancelled());
    ASSERT_EQ(askedTitles(), QStringList{"Unable to prepare files for copying"});
    EXPECT_TRUE(alerts().requests().back().message.contains("\"a.txt\""))
        << alerts().requests().back().message.toStdString();
    grabAlert(alerts().requests().back(), "copy-name-taken");
    const QDir copies(command->destFolder().toLocalFile());
    EXPECT_EQ(services.pasteboard().items().files,
              (QList<QUrl>{QUrl::fromLocalFile(copies.filePath("a.txt")),
                           QUrl::fromLocalFile(copies.filePath("Report.pdf"))}));
    // The objects on the pasteboard must match the files: the document left out is missing from
    // both. Otherwise a paste inside the program would bring three objects and one outside it two
    // files.
    EXPECT_EQ(services.pasteboard().items().davObjects,
              (QList<QUrl>{QUrl(read(base + "a.txt")->url()), QUrl(read(base + "Report.pdf")->url())}));
    EXPECT_EQ(VelLox::Test::readFile(copies.filePath("a.txt").toStdString()), "a");
    EXPECT_EQ(VelLox::Test::readFile(copies.filePath("Report.pdf").toStdString()), "r");
}

TEST_F(DropPasteTest, ACancelledOrFailedCopyLeavesNoClipboardAndNoFolder)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "cancelled");
        sheet.finished = 0;
        if (fails)
            addFault("status", "GET", base + "a.txt", 500);
        select({base + "a.txt"});
        auto command = GuiAction_copyDownload::createWithController(&controller);
        // The cache holds nothing yet, so the copy must fetch the document.
        command->invoke();
        // Cancelled right after the start, before this test serves any events, so the fetch cannot
        // have ended. The sheet must still finish, exactly once.
        if (!fails)
            command->cancel();
        VelLox::Test::waitUntil([this] { return sheet.finished > 0; }, std::chrono::seconds(20));
        settle();
        EXPECT_EQ(sheet.finished, 1);
        EXPECT_TRUE(services.pasteboard().items().files.isEmpty());
        EXPECT_FALSE(QDir(command->destFolder().toLocalFile()).exists());
        // A failed copy ends in the same state as a cancelled one. Nothing may point to a folder
        // with some of the documents missing.
        EXPECT_TRUE(command->isCancelled());
    }
}

TEST_F(DropPasteTest, ADragBetweenTwoServersPanesDownloadsFromOneAndUploadsToTheOther)
{
    // Server A is a second emulator on its own port; the fixture's emulator is server B, the drop's side.
    std::string why;
    const auto serverA = VelLox::Test::Emulator::start({}, why);
    ASSERT_TRUE(serverA) << why;
    // The server's base URL already ends in a slash, so the path's own is cut off to avoid a
    // double one.
    const auto onA = [&serverA](const std::string& path) { return Net::URL(serverA->baseUrl() + path.substr(1)); };
    auto feed = std::make_shared<Net::HttpClientConnection>();
    feed->init(onA("/"), "alice", "alice", true);
    DavClient::ClientHEAD::send(feed, onA("/"));
    const std::string out = "/Contents/Outgoing/";
    DavClient::ClientMKCOL::send(feed, onA(out));
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"Minutes.txt", "minutes of A"}, {"Budget & Plan.csv", "1,2,3"}, {"Plan.txt", "A's plan"}};
    const auto putOnA = [&](const std::string& path, const std::string& content) {
        // With false the source does not pump its content when it is made, so the request draws it
        // while sending. With true it would be used up before the request could read it.
        DavClient::ClientPUT::send(feed, onA(path), std::make_shared<CryptoPP::StringSource>(content, false),
                                   nullptr);
    };
    for (const auto& [name, content] : documents)
        putOnA(out + name, content);
    DavClient::ClientMKCOL::send(feed, onA(out + "Folder/"));
    putOnA(out + "Folder/inside.txt", "in");

    GuiDavClient sourceClient(services.services());
    sourceClient.setHost("127.0.0.1", "Server A", serverA->port(), 0, "alice", "alice", false, false, false);
    sourceClient.client()->setServices(DavClient::ClientServices::create());
    sourceClient.startTask(DavClient::LoginTask::create(sourceClient.client()));
    // The login runs as a task of the client. It has to be complete before objects can be read
    // from server A.
    ASSERT_TRUE(sourceClient.nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(sourceClient.isConnected());
    // B's Plan.txt has the size of A's and its modification time to the second, as documents of two servers
    // can: only their contents differ, and A's must not pass for B's unchanged copy.
    const auto modified = [](GuiDavClient& on, const std::string& folderPath, const std::string& name) {
        on.ensureForcedChildUpdate(read(on, folderPath));
        return read(on, folderPath + name)->propertyString(QString::fromStdString(WebDAV::PropertyNames::GetLastModified));
    };
    // The times agree only when both uploads fall within one second, which no single try can
    // promise. So both are written again up to 20 times until the times match, and the check after
    // the loop makes sure that they did.
    for (int attempt = 0; attempt < 20; ++attempt) {
        putOnA(out + "Plan.txt", "A's plan");
        upload(base + "Sub/Plan.txt", "B's plan", false);
        if (modified(sourceClient, out, "Plan.txt") == modified(*gui, base + "Sub/", "Plan.txt"))
            break;
    }
    ASSERT_EQ(modified(sourceClient, out, "Plan.txt"), modified(*gui, base + "Sub/", "Plan.txt"));
    for (const auto& document : documents)
        DavClient::ClientVERSIONCONTROL::send(feed, onA(out + document.first));
    DavClient::ClientVERSIONCONTROL::send(connection, url(base + "Sub/Plan.txt"));
    QList<DavObjectPasteboardWriter> writers;
    Gui::Test::CountingSheet sourceSheet;
    DragTaskRunner runner(&sourceSheet);
    runner.setDavClient(&sourceClient);
    for (const auto& document : documents) {
        const auto object = read(sourceClient, out + document.first);
        ASSERT_TRUE(object) << document.first;
        runner.noteExpectedTask(object);
        writers << DavObjectPasteboardWriter(object, &runner);
    }
    // A folder comes over as a whole tree.
    const auto folderOnA = read(sourceClient, out + "Folder/");
    runner.noteExpectedTask(folderOnA);
    writers << DavObjectPasteboardWriter(folderOnA, &runner);
    // Server A's objects and the promise of their files travel in the same data. Which of the two
    // is used is decided by the pane that receives it.
    std::unique_ptr<QMimeData> data(DavObjectPasteboardWriter::mimeData(writers, true));
    serverA->clearRequests();
    s_emulator->clearRequests();

    // On B's pane, A's objects are nobody's: the drop takes them as promised files.
    const auto sub = read(base + "Sub/");
    EXPECT_FALSE(DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(data.get(), gui.get()));
    EXPECT_TRUE(PasteboardDropPaste::canDrop(data.get(), sub, gui.get()));
    EXPECT_TRUE(serverA->requests().empty()) << "validation starts no download";
    // From here on the controller is server B's side. The runner with its own sheet stays the
    // source's side, which lets the test tell the two transfers apart.
    controller.containerObject = sub;
    // A's Plan.txt meets B's: asked about as a file manager's drop is; it becomes B's next version.
    alerts().answer(press(0)); // Merge Version(s)
    ASSERT_TRUE(PasteboardDropPaste::acceptDrop(data.get(), sub, &controller, 0));
    // Nothing waits inside the drop: the files are asked for once it has returned.
    EXPECT_TRUE(serverA->requests().empty()) << "downloaded inside the drop";
    EXPECT_TRUE(sourceSheet.titles.isEmpty()) << "the source's transfer ran inside the drop";
    // Every document has come over and the source's sheet has ended, however slowly the machine runs.
    const auto holds = [&](const std::string& path, const char* content) {
        // The form with an error code answers false for a path that is not there yet, without
        // throwing. The content is read only after that, since this is asked again and again
        // during the transfer.
        std::error_code absent;
        return fs::exists(s_emulator->repository() / "tree" / path.substr(1), absent) &&
               serverContent(path) == content;
    };
    // Four contents and the end of the source's sheet are waited for together. A file just begun
    // does not match its content yet, so a partial upload cannot end the wait.
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            return holds(base + "Sub/Minutes.txt", "minutes of A") && holds(base + "Sub/Budget & Plan.csv", "1,2,3") &&
                   holds(base + "Sub/Plan.txt", "A's plan") && holds(base + "Sub/Folder/inside.txt", "in") &&
                   sourceSheet.finished >= 1;
        },
        std::chrono::seconds(180)));
    settle();
    sourceClient.nonBlockingWaitAllWithWarnAfter(20);

    EXPECT_EQ(serverContent(base + "Sub/Folder/inside.txt"), "in");
    EXPECT_EQ(serverContent(base + "Sub/Minutes.txt"), "minutes of A");
    EXPECT_EQ(serverContent(base + "Sub/Budget & Plan.csv"), "1,2,3");
    EXPECT_EQ(serverContent(base + "Sub/Plan.txt"), "A's plan");
    EXPECT_FALSE(exists(base + "Sub/Plan 1.txt")) << "renamed beside B's own Plan.txt";
    // A set, so what is compared is which documents were read. The loop also makes sure that
    // server A has received no changing request: a drag out must not move or check out anything
    // there.
    std::set<std::string> gets;
    for (const auto& request : serverA->requests()) {
        EXPECT_TRUE(request.method != "PUT" && request.method != "MKCOL" && request.method != "DELETE" &&
                    request.method != "MOVE" && request.method != "CHECKOUT")
            << "server A is only read: " << request.method << " " << request.target;
        if (request.method == "GET")
            gets.insert(request.target);
    }
    std::set<std::string> sent;
    for (const auto& document : documents)
        sent.insert(onA(out + document.first).getPathAndParameters());
    sent.insert(onA(out + "Folder/inside.txt").getPathAndParameters());
    EXPECT_EQ(gets, sent);
    std::set<std::string> puts;
    for (const auto& request : s_emulator->requests()) {
        EXPECT_NE(request.method, "GET") << "server B is not read for content: " << request.target;
        if (request.method == "PUT")
            puts.insert(request.target);
    }
    EXPECT_EQ(puts, (std::set<std::string>{served("Sub/Minutes.txt"), served("Sub/Budget & Plan.csv"),
                                           served("Sub/Plan.txt"), served("Sub/Folder/inside.txt")}));
    EXPECT_EQ(sourceSheet.titles, QStringList{"Transferring dragged documents"});
    EXPECT_EQ(sourceSheet.finished, 1);
    EXPECT_EQ(askedTitles(), QStringList{"Files/Folders already exist in Destination"}) << "nothing went missing";
    // The files written after the drop are the drag's answer, asked for once.
    const size_t requestsBefore = serverA->requests().size();
    const QList<QUrl> written = data->urls();
    // Three documents and the folder, which is one URL for its whole tree. The answer comes from
    // the files already written, so the number of requests must not change.
    EXPECT_EQ(written.size(), 4);
    EXPECT_EQ(serverA->requests().size(), requestsBefore) << "the files were downloaded a second time";
    if (!written.isEmpty())
        fs::remove_all(fs::path(written.front().toLocalFile().toStdString()).parent_path());
}

// A file whose namesake in the folder another user has checked out cannot go up: the server refuses it. It
// is said before any tag question, naming the file and the holder, so nothing typed is lost; the other
// files go, and a namesake checked out by us is merged as before.
TEST_F(DropPasteTest, ANamesakeCheckedOutByAnotherUserIsToldBeforeTheTagsAndLeftOut)
{
    // Three namesakes, one held by bob and two by alice, who is signed in here. Two are hers
    // because each merge uses one up: mine.txt goes together with the refused file, ours.txt
    // alone.
    upload(base + "Sub/held.txt", "bob's");
    upload(base + "Sub/mine.txt", "ours");
    upload(base + "Sub/ours.txt", "ours");
    checkOutOnServer(base + "Sub/held.txt", "bob");
    checkOutOnServer(base + "Sub/mine.txt", "alice");
    checkOutOnServer(base + "Sub/ours.txt", "alice");
    const QString heldBy =
        QStringLiteral("\u201Cheld.txt\u201D cannot be added: a document of that name in "
                       "\u201CSub\u201D is checked out by Bob Baker (bob). It can be added "
                       "once Bob Baker (bob) has checked it in.");
    const QString leftOut =
        QStringLiteral("\u201Cheld.txt\u201D will be left out: a document of that name in "
                       "\u201CSub\u201D is checked out by Bob Baker (bob).");
    const struct
    {
        const char* name;
        QStringList files;
        // Both ways must find the holder: from the list the client already has, or by asking the
        // server when the folder has not been opened. Relying on the list alone would miss the
        // first case and ask for tags in vain.
        bool listed; // the folder's own list read before the drop
        int answer;
        QString title;
        QString says;
        QStringList buttons;
        QStringList tagged;
        // What the server must hold after the case, by path below the base folder. An empty map
        // means that the case must change nothing at all.
        std::map<std::string, std::string> after;
    } cases[] = {
        {"one file, its folder not yet opened",
         {"held.txt"},
         false,
         0,
         "Document Checked Out by Another User",
         heldBy,
         {"OK"},
         {},
         {}},
        {"one file, its folder listed",
         {"held.txt"},
         true,
         0,
         "Document Checked Out by Another User",
         heldBy,
         {"OK"},
         {},
         {}},
        {"the other file is added",
         {"held.txt", "new.txt"},
         true,
         0,
         "Document Checked Out by Another User",
         heldBy + "\n\nThe other file can be added now.",
         {"Add the Others", "Cancel"},
         {"new.txt"},
         {{"Sub/new.txt", "new.txt here"}}},
        {"cancelled, nothing is added",
         {"held.txt", "spare.txt"},
         true,
         1,
         "Document Checked Out by Another User",
         heldBy,
         {"Add the Others", "Cancel"},
         {},
         {}},
        {"the merge question names it",
         {"held.txt", "mine.txt"},
         true,
         0,
         "Files/Folders already exist in Destination",
         leftOut,
         {"Merge Version(s)", "Abandon Add"},
         {"mine.txt"},
         {{"Sub/mine.txt", "mine.txt here"}}},
        {"our own check-out is merged as before",
         {"ours.txt"},
         true,
         0,
         "Files/Folders already exist in Destination",
         "Some files or folders already exist in the destination",
         {"Merge Version(s)", "Abandon Add"},
         {"ours.txt"},
         {{"Sub/ours.txt", "ours.txt here"}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        // The counter goes up for each file and not for each case, so every file gets a folder of
        // its own: round1/held.txt, round2/held.txt, round3/held.txt, round4/new.txt. The content
        // names the file, which the check of the server's content uses.
        for (const QString& file : c.files)
            paths << local("round" + std::to_string(++round) + "/" + file.toStdString(),
                           file.toStdString() + " here");
        read(base);
        // The unlisted case makes the folder's object from its URL without reading its content.
        // read(base) before it gives the client the folder itself but not what lies in it.
        const auto destination =
            c.listed ? read(base + "Sub/") : gui->davObjectFromUrl(QString::fromStdString(base + "Sub/"));
        ASSERT_NE(destination, nullptr);
        controller.containerObject = destination->asCollection();
        tagQuestions.clear();
        const std::size_t asked = alerts().requests().size();
        alerts().answer(press(c.answer));
        // Appending to our own check-out logs that it was ours already: the merge's summary says so after.
        if (c.title == "Files/Folders already exist in Destination")
            alerts().answer(press(0));
        s_emulator->clearRequests();
        const auto data = fileDrag(paths);
        ASSERT_TRUE(PasteboardDropPaste::acceptDrop(data.get(), destination, &controller, 0));
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return alerts().requests().size() > asked; },
                                            std::chrono::seconds(20)));
        // For a case that expects nothing the loop has no entries and answers true at once. The
        // checks of changes() then have to show that nothing was sent.
        const auto done = [&] {
            for (const auto& [path, content] : c.after)
                if (!exists(base + path) || serverContent(base + path) != QString::fromStdString(content))
                    return false;
            return true;
        };
        ASSERT_TRUE(VelLox::Test::waitUntil(done, std::chrono::seconds(20)));
        settle();
        // The first new alert is the one under test. After it nothing but the merge's summary may
        // come, so a second question would be noticed here.
        for (std::size_t later = asked + 1; later < alerts().requests().size(); ++later)
            EXPECT_EQ(alerts().requests()[later].title, "Finished Adding files");
        // A copy, because the list of alerts can still grow and a reference into it might become
        // invalid.
        const Platform::AlertRequest told = alerts().requests()[asked];
        EXPECT_EQ(told.title, c.title);
        EXPECT_TRUE(told.message.contains(c.says)) << told.message.toStdString();
        EXPECT_EQ(told.buttons, c.buttons);
        EXPECT_EQ(tagQuestions, c.tagged) << "asked for tags of what cannot go";
        // Holds for every case: no change sent to the server may name held.txt, not even an
        // attempt that the server would have refused. bob's content and check-out must also be as
        // they were.
        for (const auto& change : changes())
            EXPECT_EQ(change.find("held.txt"), std::string::npos) << change;
        if (c.after.empty())
            EXPECT_EQ(changes(), std::vector<std::string>{});
        EXPECT_EQ(serverContent(base + "Sub/held.txt"), "bob's");
        EXPECT_EQ(checkedOutOnServer(base + "Sub/held.txt"), "bob");
        if (c.buttons.value(0) == "Add the Others" && c.answer == 0)
            grabAlert(told, "held-namesake");
    }
    // The file of the cancelled case. Cancel has to stop the files that could have gone too, and
    // not just the one that is held.
    EXPECT_FALSE(exists(base + "Sub/spare.txt"));
}

} // namespace
} // namespace VelLox::App
