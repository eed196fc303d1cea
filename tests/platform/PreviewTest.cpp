/*
 * Drives the preview panel through a small in-memory data source and checks what it shows by kind
 * name, child widgets looked up by object name, and the current index. The fixture writes its
 * sample files into a temporary folder, a test fills the source's list with items naming them, and
 * setDataSource() or reloadData() makes the panel read that list. Later tests send real key events
 * and switch the active window, since the panel ties itself to the window it is opened from. Those
 * tests need a platform where windows can be shown and activated.
 */
#include "platform/QtPreview.h"
#include "support/docx/DocxPackage.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtGui/QShortcut>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <filesystem>
#include <vector>

using namespace VelLox::Platform;
using VelLox::Test::grabToPng;
using VelLox::Test::TempDir;
using VelLox::Test::waitUntil;

namespace {

// An empty url stands for an item that is not ready yet; the title is shown even so.
struct Item
{
    QUrl url;
    QString title;
};

// Answers the panel's questions straight from a public vector that tests edit in place. The panel
// is not told of an edit, so a test must call setDataSource() or reloadData() afterwards.
class ListSource : public PreviewDataSource
{
public:
    int numberOfPreviewItems() override { return static_cast<int>(items.size()); }
    // at() throws on an index outside the list, so a panel that asks for an item too many fails
    // the test instead of reading past the vector.
    QUrl previewItemUrl(int index) override { return items.at(static_cast<std::size_t>(index)).url; }
    QString previewItemTitle(int index) override { return items.at(static_cast<std::size_t>(index)).title; }

    std::vector<Item> items;
};

// Sample files of each kind the window knows.
class PreviewTest : public ::testing::Test
{
protected:
    // The body runs after the members below are constructed, so the temporary folder already
    // exists when the samples are written.
    PreviewTest()
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(70, 130, 180));
        QPainter painter(&image);
        painter.fillRect(40, 40, 120, 80, QColor(250, 200, 60));
        painter.end();
        image.save(file("Harbour photo.png"));

        QPdfWriter pdf(file("Quarterly report.pdf"));
        QPainter page(&pdf);
        page.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        page.drawText(QRect(0, 0, pdf.width(), pdf.height() / 4), Qt::AlignCenter,
                      QStringLiteral("Quarterly report"));
        // Ending the painter finishes the PDF document, so the file is complete before a test
        // opens it.
        page.end();

        tree.write("Meeting notes.txt", "Agenda\n1. Budget\n2. Plans for the harbour project\n");
        // The length is given because the bytes hold a zero: without it the string would stop
        // after three bytes instead of five.
        tree.write("Archive.bin", std::string("\x01\x02\x03\x00\xff", 5));
    }
    QString file(const QString& name) const
    {
        return QString::fromStdString((tree.path() / name.toStdString()).string());
    }
    Item item(const QString& name) const { return {QUrl::fromLocalFile(file(name)), name}; }

    // Order matters: members are destroyed from last to first, so the panel goes before the source
    // it points to, and the source before the folder its URLs lead into.
    TempDir tree;
    ListSource source;
    QtPreview preview;
};

} // namespace

// Goes through four kinds by replacing the single item and setting the same source again, then
// covers the two states without content: an item with no URL and no source at all.
TEST_F(PreviewTest, ShowsEachKindOfFileAndGrabsIt)
{
    struct Case
    {
        QString name;
        QString kind;
    };
    for (const auto& c : std::vector<Case>{{"Harbour photo.png", "image"},
                                           {"Quarterly report.pdf", "pdf"},
                                           {"Meeting notes.txt", "text"},
                                           {"Archive.bin", "icon"}}) {
        source.items = {item(c.name)};
        // Setting a source that is already set must still read it afresh, as the pointer is the
        // same on each pass and only the items differ.
        preview.setDataSource(&source);
        EXPECT_EQ(preview.shownKind(), c.kind) << c.name.toStdString();
        EXPECT_EQ(preview.window()->findChild<QLabel*>("previewTitle")->text(), c.name);
        if (c.kind == "pdf") {
            // Pages are rendered on a thread of the view's own.
            preview.window()->show();
            // The predicate never holds, so this simply serves events for 600 ms to let the page
            // arrive before the picture is taken.
            waitUntil([] { return false; }, std::chrono::milliseconds(600));
        }
        EXPECT_FALSE(grabToPng(preview.window(), "preview-" + c.kind).isEmpty());
    }
    source.items = {{QUrl(), "Budget 2025.xlsx"}};
    preview.reloadData();
    EXPECT_EQ(preview.shownKind(), "waiting") << "an item without a URL is not ready yet";
    EXPECT_FALSE(grabToPng(preview.window(), "preview-waiting").isEmpty());
    // Taking the source away clears the panel, and the index becomes -1 because there is no item
    // left to point to.
    preview.setDataSource(nullptr);
    EXPECT_EQ(preview.shownKind(), "empty");
    EXPECT_EQ(preview.currentIndex(), -1);
}

// A Word document shows its paragraphs, a text box's on lines of their own; one that is no Word package keeps
// its file card.
TEST_F(PreviewTest, WordDocumentShowsItsTextAndABrokenOneItsCard)
{
    // The second paragraph mixes split runs, a tab element and a nested text box, so its text has
    // to be gathered across runs. The last literal is broken in two because a hex escape takes in
    // as many hex digits as follow, and the letter e is one.
    VelLox::Test::DocxBuilder()
        .body("<w:p><w:r><w:t>Dear Ms Jones,</w:t></w:r></w:p>"
              "<w:p><w:r><w:t xml:space=\"preserve\">Invoice </w:t></w:r><w:r><w:tab/><w:t>42</w:t></w:r>"
              "<w:r><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent></w:pict>"
              "</w:r></w:p>"
              "<w:p><w:r><w:t>Gr\xc3\xbc\xc3\x9f" "e</w:t></w:r></w:p>")
        .write(tree.path() / "Letter.docx");
    tree.write("Broken.docx", "not a zip");
    source.items = {item("Letter.docx"), item("Broken.docx")};
    preview.setDataSource(&source);
    ASSERT_EQ(preview.shownKind(), "text");
    // A tab element becomes a tab character, the nested paragraph starts a new line, and the last
    // paragraph ends with a line break too. The preserved space after "Invoice" stays in front of
    // the tab.
    EXPECT_EQ(preview.window()->findChild<QPlainTextEdit*>("previewText")->toPlainText(),
              QString::fromUtf8("Dear Ms Jones,\nInvoice \t42\nBoxed\nGr\xc3\xbc\xc3\x9f" "e\n"));
    preview.setCurrentIndex(1);
    EXPECT_EQ(preview.shownKind(), "icon");
}

// A package (a folder kept as one document) shows the files it holds, each by its path inside, not a card
// of the folder itself.
TEST_F(PreviewTest, APackageShowsItsFiles)
{
    tree.write("Report.rtfd/TXT.rtf", std::string(1536, 'r'));
    tree.write("Report.rtfd/notes.txt", "notes");
    tree.write("Report.rtfd/media/pic.png", "png");
    // Writing a file and removing it again is how the test gets an empty folder, as the helper
    // writes files and creates the folders on the way.
    tree.write("Empty.rtfd/.keep", "");
    std::filesystem::remove(tree.path() / "Empty.rtfd/.keep");
    source.items = {item("Report.rtfd"), item("Empty.rtfd")};
    preview.setDataSource(&source);
    ASSERT_EQ(preview.shownKind(), "files");
    const QString shown = preview.window()->findChild<QPlainTextEdit*>("previewText")->toPlainText();
    // The heading counts files at any depth and adds up their sizes: 1536 + 5 + 3 = 1544 bytes,
    // and 1544 / 1024 is 1.508, shown as 1.51 KB.
    EXPECT_EQ(shown.split('\n').value(0), "Report.rtfd holds 3 files (1.51 KB):") << shown.toStdString();
    // The lines are looked up by content, so their order is left open. A file in a subfolder
    // carries the path from the package's root, and trailing zeros are dropped: 1536 / 1024 reads
    // 1.5 KB, not 1.50 KB.
    for (const char* line : {"media/pic.png \u2014 3 Bytes", "notes.txt \u2014 5 Bytes", "TXT.rtf \u2014 1.5 KB"})
        EXPECT_TRUE(shown.split('\n').contains(QString::fromUtf8(line))) << line << "\n" << shown.toStdString();
    // The media subfolder appears only as part of its file's path, never as an entry of its own.
    EXPECT_FALSE(shown.contains("folder")) << shown.toStdString();
    preview.setCurrentIndex(1);
    EXPECT_EQ(preview.shownKind(), "files");
    EXPECT_EQ(preview.window()->findChild<QPlainTextEdit*>("previewText")->toPlainText(), "Empty.rtfd holds no files.");
}

// Two clicks lead from index 0 to 2, the last of three, where the next button goes grey just as
// the previous one is at the start. The position label counts from one, hence "3 of 3".
TEST_F(PreviewTest, StepsThroughTheItemsAndKeepsTheIndexInRangeOnReload)
{
    source.items = {item("Harbour photo.png"), item("Meeting notes.txt"), item("Archive.bin")};
    preview.setDataSource(&source);
    EXPECT_EQ(preview.currentIndex(), 0);
    auto* next = preview.window()->findChild<QToolButton*>("previewNext");
    auto* previous = preview.window()->findChild<QToolButton*>("previewPrevious");
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    next->click();
    EXPECT_EQ(preview.currentIndex(), 2);
    EXPECT_EQ(preview.shownKind(), "icon");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(preview.window()->findChild<QLabel*>("previewPosition")->text(), "3 of 3");
    // Index 2 no longer exists once two items are left, so the reload must fall back to the new
    // last one, index 1, which is the text file.
    source.items.pop_back();
    preview.reloadData();
    EXPECT_EQ(preview.currentIndex(), 1);
    EXPECT_EQ(preview.shownKind(), "text");
}

// A name of 200 characters is cut in its middle in the title and under the icon, with the whole name as
// the tool tip: the window stays a size a small screen holds. Sizes read as in the lists, "1.5 KB".
TEST_F(PreviewTest, ALongNameIsCutToTheWindowAndSizesReadAsInTheLists)
{
    // 196 letters and the four characters of ".bin" make the 200.
    const QString name = QString(196, QLatin1Char('n')) + ".bin";
    tree.write(name.toStdString(), std::string(1536, '\x01'));
    source.items = {item(name)};
    preview.setDataSource(&source);
    ASSERT_EQ(preview.shownKind(), "icon");
    QWidget* window = preview.window();
    window->show();
    // Widths mean something only after the window system has shown the window and the layout has
    // run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_LE(window->width(), 1366);
    // The minimum must not grow with the name, or the user could not make the window narrower than
    // the uncut text.
    EXPECT_LE(window->minimumSizeHint().width(), 640);
    for (const char* label : {"previewTitle", "previewIconName"}) {
        auto* shown = window->findChild<QLabel*>(label);
        ASSERT_TRUE(shown) << label;
        EXPECT_LE(shown->width(), window->width()) << label;
        // The label still reports the whole name as its text, so the cut belongs to the drawing
        // and not to the stored string.
        EXPECT_EQ(shown->text(), name) << label;
        EXPECT_EQ(shown->toolTip(), name) << label << ": the whole name where it is cut";
    }
    // The file holds 1536 bytes, and 1536 / 1024 = 1.5. Only the end is compared, so the wording
    // in front of the size may change freely.
    EXPECT_TRUE(window->findChild<QLabel*>("previewIconDetails")->text().endsWith(" 1.5 KB"))
        << window->findChild<QLabel*>("previewIconDetails")->text().toStdString();
    EXPECT_FALSE(grabToPng(window, "preview-long-name").isEmpty());
}

TEST_F(PreviewTest, HidingCallsTheHandlerOnce)
{
    int hidden = 0;
    preview.setHiddenHandler([&] { ++hidden; });
    preview.show();
    EXPECT_TRUE(preview.isVisible());
    preview.hide();
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(hidden, 1);
}

// The keys a person uses in the panel, sent where the panel's keyboard input goes: Escape, Space and Close
// Window put it away, the arrows step through several items. Opened from a window, it is kept above it.
TEST_F(PreviewTest, KeysPutItAwayOrStepAndItStaysAboveTheWindowItWasOpenedFrom)
{
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Contents"));
    owner.resize(400, 300);
    owner.show();
    // The owner has to be active before the panel is shown, because the panel takes the window
    // active at that moment as the one to stay above. Activation may take a while, hence the wait.
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &owner; }));

    source.items = {item("Harbour photo.png"), item("Meeting notes.txt"), item("Archive.bin")};
    preview.setDataSource(&source);
    // Sends the key to the widget that holds the focus in the panel, or to the window when none
    // does, so a child that swallows a key makes the test fail.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* window = preview.window();
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key(key), modifiers);
    };
    struct Ending
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each pass opens the panel anew, steps through the items and closes it with another key,
    // which also shows that it can be reopened after each way of closing.
    for (const Ending& ending : {Ending{"Escape", Qt::Key_Escape, Qt::NoModifier},
                                 Ending{"Space", Qt::Key_Space, Qt::NoModifier},
                                 Ending{"Ctrl+W", Qt::Key_W, Qt::ControlModifier}}) {
        preview.show();
        ASSERT_TRUE(preview.isVisible());
        ASSERT_NE(preview.window()->windowHandle(), nullptr);
        // The transient parent is what tells the window system to keep the panel above the owner.
        // The native handle exists only once the window has been created, hence the check before
        // it.
        EXPECT_EQ(preview.window()->windowHandle()->transientParent(), owner.windowHandle())
            << "the panel can fall behind the window it was opened from";
        // The pass before left the index at 1, so it is set back. From 0 the keys give 1, then 2,
        // still 2 at the end of the list, and 1 after the left arrow.
        preview.setCurrentIndex(0);
        press(Qt::Key_Right);
        EXPECT_EQ(preview.currentIndex(), 1) << ending.name;
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        EXPECT_EQ(preview.currentIndex(), 2) << "stepped past the last item";
        press(Qt::Key_Left);
        EXPECT_EQ(preview.currentIndex(), 1);
        EXPECT_EQ(preview.window()->findChild<QLabel*>("previewPosition")->text(), "2 of 3");
        press(ending.key, ending.modifiers);
        EXPECT_FALSE(preview.isVisible()) << ending.name << " left the preview open";
    }
}

namespace {

// The list the panel was opened from keeps the keyboard (a click back in it, the next row chosen): Escape
// there puts the panel away as it would in the panel, once, and leaves the window's own Escape shortcut
// alone. Escape in another window is that window's.
TEST_F(PreviewTest, EscapeInTheWindowItWasOpenedFromPutsItAway)
{
    QWidget owner;
    auto* list = new QLineEdit(&owner);
    int ownersEscapes = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &owner);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++ownersEscapes; });
    owner.resize(400, 300);
    owner.show();
    QWidget other;
    other.resize(200, 100);
    other.show();
    source.items = {item("Meeting notes.txt")};
    preview.setDataSource(&source);
    // Requests activation and reports whether it really happened, so a caller can stop there
    // instead of sending keys to the wrong window.
    const auto activate = [](QWidget& window) {
        QApplication::setActiveWindow(&window);
        return waitUntil([&] { return QApplication::activeWindow() == &window; });
    };

    ASSERT_TRUE(activate(owner));
    preview.show();
    ASSERT_TRUE(preview.isVisible());
    // Showing the panel may have moved the activation to it; the case under test is the one where
    // the user has gone back to the owner.
    ASSERT_TRUE(activate(owner));
    list->setFocus(Qt::OtherFocusReason);
    // Sent to the native window rather than to a widget, so Qt passes it on by focus and shortcuts
    // as it would a key from the keyboard.
    QTest::keyClick(owner.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible()) << "Escape in the list left the panel open";
    EXPECT_EQ(ownersEscapes, 0) << "the same Escape also reached the window's shortcut";
    // With the panel hidden the same key must get through to the shortcut, which shows that the
    // panel holds on to Escape only while it is visible.
    ASSERT_TRUE(activate(owner));
    QTest::keyClick(owner.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(ownersEscapes, 1) << "with the panel away, Escape is the window's again";

    // The owner is still active here, so it is again the window the panel belongs to, and the
    // other window is unrelated to it.
    preview.show();
    ASSERT_TRUE(activate(other));
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(preview.isVisible()) << "Escape in another window put the panel away";
    // Puts the panel away while its owner still exists: the test's local windows are destroyed
    // before the fixture's panel is.
    preview.hide();
}

} // namespace
