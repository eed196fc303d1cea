/*
 * Sends server objects through drag data and back, and checks which destinations a drop may have
 * and when the clipboard may be cleared. The fixture puts one document and one sub-folder on the
 * test server and has the client list them, so that the tests can look both up as objects. Reading
 * drag data needs a connection, because URLs are matched against its server. The clipboard test
 * uses no session, just a pasteboard held in memory.
 */
#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/PasteboardCopy.h"
#include "app/dragdrop/PasteboardDropPaste.h"

#include "GuiSession.h"
#include "davclient/client/DavObject.h"
#include "platform/Pasteboard.h"
#include "qtsupport/MemoryPasteboard.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

class DragDropTest : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        upload(base + "a.txt", "a");
        mkcol(base + "Sub/");
        // The client's list of the folder has to be read again after the upload and the new
        // sub-folder, and the reading has to end, before a test looks the two objects up.
        gui->forceChildUpdate(folder(base));
        ASSERT_TRUE(settle());
    }
};

TEST_F(DragDropTest, ServerObjectsTravelAsOneUrlALineUnderThePrivateType)
{
    const auto a = object(base + "a.txt");
    const auto sub = object(base + "Sub/");
    // The caller owns the pointer mimeData returns. With no task runner and false as last argument
    // the data carries server objects without promising files.
    std::unique_ptr<QMimeData> data(DavObjectPasteboardWriter::mimeData(
        {DavObjectPasteboardWriter(a, nullptr), DavObjectPasteboardWriter(sub, nullptr)}, false));
    EXPECT_EQ(QString::fromUtf8(data->data(Platform::Pasteboard::davObjectMimeType())),
              a->url() + "\n" + sub->url());
    EXPECT_FALSE(data->hasText());
    const auto found = DavObjectDragDrop::davObjectsFromPasteboard(data.get(), gui.get());
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found.at(0)->isDavObject(a.get()));
    EXPECT_TRUE(found.at(1)->isDavObject(sub.get()));
    EXPECT_TRUE(DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(data.get(), gui.get()));
}

TEST_F(DragDropTest, UrlsOfAnotherServerOrWithoutAnObjectAreSkipped)
{
    const auto a = object(base + "a.txt");
    QMimeData data;
    // Same path, other host: a lookup that compared paths alone would take this for a.txt and find
    // two objects below.
    const QString other =
        QStringLiteral("http://192.0.2.7:3983") + QString::fromStdString(target(base + "a.txt"));
    // Three lines, one object: the other host's URL and the path without scheme or host are passed
    // over, and the line break at the end adds no empty entry.
    data.setData(Platform::Pasteboard::davObjectMimeType(),
                 (other + "\n/Contents/bare-path.txt\n" + a->url() + "\n").toUtf8());
    const auto found = DavObjectDragDrop::davObjectsFromPasteboard(&data, gui.get());
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first()->isDavObject(a.get()));

    QMimeData foreign;
    foreign.setData(Platform::Pasteboard::davObjectMimeType(), other.toUtf8());
    EXPECT_FALSE(DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(&foreign, gui.get()))
        << "another server's objects count as an outside drop";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/x.txt")});
    EXPECT_TRUE(DavObjectDragDrop::davObjectsFromPasteboard(&files, gui.get()).isEmpty());
    EXPECT_FALSE(DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(&files, nullptr));
}

TEST_F(DragDropTest, AValidDropDestinationIsAWritableObjectOutsideTheTrashOnAConnectedServer)
{
    const auto sub = object(base + "Sub/");
    ASSERT_TRUE(sub->hasPermission(DavClient::Permissions::Write));
    EXPECT_TRUE(PasteboardDropPaste::isValidDropDestination(sub, gui.get()));
    // Without a destination, without a connection or in the trash: no.
    EXPECT_FALSE(PasteboardDropPaste::isValidDropDestination(nullptr, gui.get()));
    EXPECT_FALSE(PasteboardDropPaste::isValidDropDestination(sub, nullptr));
    if (auto trash = gui->trashFolder())
        EXPECT_FALSE(PasteboardDropPaste::isValidDropDestination(trash, gui.get()));
    EXPECT_TRUE(
        PasteboardDropPaste::acceptedPasteboardTypes().contains(Platform::Pasteboard::davObjectMimeType()));
}

TEST(PasteboardCopyTest, ClearsOnlyWhatThisProcessPutThere)
{
    VelLox::Test::MemoryPasteboard pasteboard;
    Platform::PasteboardItems ours;
    ours.davObjects = {QUrl("https://127.0.0.1:3984/Contents/a.txt")};
    pasteboard.setItems(ours);
    EXPECT_TRUE(pasteboard.holdsOwnDavObjects());
    PasteboardCopy::clearPasteboard(&pasteboard);
    EXPECT_EQ(pasteboard.items(), Platform::PasteboardItems{});
    EXPECT_FALSE(pasteboard.holdsOwnDavObjects());

    Platform::PasteboardItems theirs;
    theirs.text = "theirs";
    // Setting items as foreign leaves them without this process's mark, so the same clearing call
    // must now keep them. A null pasteboard must be accepted too.
    pasteboard.setForeignItems(theirs);
    PasteboardCopy::clearPasteboard(&pasteboard);
    EXPECT_EQ(pasteboard.items(), theirs);
    PasteboardCopy::clearPasteboard(nullptr);
}

} // namespace
} // namespace VelLox::App
