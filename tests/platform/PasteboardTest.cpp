#include "platform/QtPasteboard.h"

#include "qtsupport/QtTestHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace VelLox::Platform {
namespace {

const char* const kOwnerVariable = "VELLOX_CLIPBOARD_OWNER";

// This executable started with the variable set is another program that puts the variable's text on the
// clipboard, says "ready" and serves the clipboard until its standard input closes; it never reaches the
// tests.
const bool s_isOwner = [] {
    const char* text = std::getenv(kOwnerVariable);
    if (!text)
        return false;
    int argc = 1;
    char name[] = "clipboard-owner";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QGuiApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    application.exec();
    std::_Exit(0);
}();

PasteboardItems everyKind()
{
    return {"plain",
            "<b>bold</b>",
            "{\\rtf1 x}",
            {QUrl("https://127.0.0.1/a"), QUrl("file:///tmp/b")},
            {QUrl("https://127.0.0.1:8443/Contents/a.txt"), QUrl("https://127.0.0.1:8443/Contents/Sub/")},
            {QUrl::fromLocalFile("/tmp/copy folder/Report #1.pdf")}};
}

TEST(PasteboardTest, EveryItemOfOneChangeReadsBackFromOneMimeData)
{
    QtPasteboard pasteboard;
    pasteboard.setItems(everyKind());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QtPasteboard::itemsFromMimeData(data), everyKind());
    // RTF under both of its names; one written under the other name alone reads back too.
    EXPECT_EQ(data->data("text/rtf"), "{\\rtf1 x}");
    EXPECT_EQ(data->data("application/rtf"), "{\\rtf1 x}");
    QMimeData otherName;
    otherName.setData("application/rtf", "{\\rtf1 y}");
    EXPECT_EQ(QtPasteboard::itemsFromMimeData(&otherName).rtf, "{\\rtf1 y}");
    EXPECT_EQ(QString::fromUtf8(data->data(Pasteboard::davObjectMimeType())),
              "https://127.0.0.1:8443/Contents/a.txt\nhttps://127.0.0.1:8443/Contents/Sub/");
    EXPECT_TRUE(pasteboard.holdsOwnDavObjects());
    // Files: under the URL list after the other URLs, and as a copy for GNOME-family file managers, encoded.
    EXPECT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls().last(), QUrl::fromLocalFile("/tmp/copy folder/Report #1.pdf"));
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\nfile:///tmp/copy%20folder/Report%20%231.pdf");

    // A second change replaces the first: nothing of it stays.
    PasteboardItems only;
    only.text = "only";
    pasteboard.setItems(only);
    EXPECT_EQ(pasteboard.items(), only);
    EXPECT_FALSE(pasteboard.holdsOwnDavObjects());
}

TEST(PasteboardTest, FilesAnotherProgramCopiedReadBackApartFromOtherUrls)
{
    QMimeData data;
    data.setUrls({QUrl("https://127.0.0.1/a"), QUrl::fromLocalFile("/tmp/x y.txt")});
    data.setData("x-special/gnome-copied-files", "cut\nfile:///tmp/x%20y.txt\nhttps://127.0.0.1/not-a-file\n");
    const PasteboardItems items = QtPasteboard::itemsFromMimeData(&data);
    EXPECT_EQ(items.files, QList<QUrl>{QUrl::fromLocalFile("/tmp/x y.txt")});
    EXPECT_EQ(items.urls, QList<QUrl>{QUrl("https://127.0.0.1/a")});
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

TEST(PasteboardRealWindow, AClearLeavesWhatAnotherProgramPutOnTheClipboard)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    QtPasteboard pasteboard;
    pasteboard.setItems(everyKind());
    ASSERT_TRUE(pasteboard.holdsOwnDavObjects());

    QProcess owner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOwnerVariable), QStringLiteral("theirs"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    owner.setProcessEnvironment(environment);
    owner.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return owner.canReadLine(); }));
    EXPECT_EQ(owner.readLine().trimmed(), "ready");

    // Once the other program owns the clipboard, what is there is theirs, and a clear leaves it.
    ASSERT_TRUE(VelLox::Test::waitUntil([] { return QGuiApplication::clipboard()->text() == "theirs"; }));
    EXPECT_FALSE(pasteboard.holdsOwnDavObjects());
    pasteboard.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "theirs");
    EXPECT_EQ(pasteboard.items().text, "theirs");

    owner.closeWriteChannel();
    EXPECT_TRUE(owner.waitForFinished(10000));
}

} // namespace
} // namespace VelLox::Platform
