#include "platform/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace VelLox::Platform {
namespace {

PasteboardItems everyKind()
{
    return {"plain",
            "<b>bold</b>",
            "{\\rtf1 x}",
            {QUrl("https://127.0.0.1/a"), QUrl("file:///tmp/b")},
            {QUrl("https://127.0.0.1:8443/Contents/a.txt"), QUrl("https://127.0.0.1:8443/Contents/Sub/")}};
}

TEST(PasteboardTest, EveryItemOfOneChangeReadsBackFromOneMimeData)
{
    QtPasteboard pasteboard;
    pasteboard.setItems(everyKind());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QtPasteboard::itemsFromMimeData(data), everyKind());
    EXPECT_EQ(QString::fromUtf8(data->data(Pasteboard::davObjectMimeType())),
              "https://127.0.0.1:8443/Contents/a.txt\nhttps://127.0.0.1:8443/Contents/Sub/");
    EXPECT_TRUE(pasteboard.holdsOwnDavObjects());

    // A second change replaces the first: nothing of it stays.
    PasteboardItems only;
    only.text = "only";
    pasteboard.setItems(only);
    EXPECT_EQ(pasteboard.items(), only);
    EXPECT_FALSE(pasteboard.holdsOwnDavObjects());
}

TEST(PasteboardTest, ClearEmptiesWhatThisProcessPutThere)
{
    QtPasteboard pasteboard;
    pasteboard.setItems(everyKind());
    pasteboard.clear();
    EXPECT_EQ(pasteboard.items(), PasteboardItems{});
    EXPECT_FALSE(pasteboard.holdsOwnDavObjects());

    // What someone else put there after us stays.
    pasteboard.setItems(everyKind());
    QGuiApplication::clipboard()->setText("theirs");
    EXPECT_FALSE(pasteboard.holdsOwnDavObjects());
    pasteboard.clear();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "theirs");
}

} // namespace
} // namespace VelLox::Platform
