/*
 * Drives two questions that a check-in can put to the user: one about a file that has not changed,
 * one about a file that is not on this machine. A test queues its button presses on the event loop
 * and then opens the dialog modally; the call returns once a press has closed the dialog, and the
 * answer is read from the dialog object. Scripted file choosers and alerts in the test services
 * stand in for the real ones, so their answers must be queued before the button that needs them is
 * pressed. The two picture tests read the dialogs' labels and compare pixels instead of answers.
 */
#include "guilib/transfer/CheckinFileNotFoundController.h"
#include "guilib/transfer/CheckinUnchangedFileDialogController.h"

#include "platform/AlertBuilder.h"
#include "platform/ModalGate.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/ScriptedFileDialogs.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <fstream>

namespace VelLox::Gui {
namespace {

// Google Test builds a new fixture for each test, so queued answers and recorded requests do not
// carry over from one test to the next.
class CheckinDialogsTest : public ::testing::Test
{
protected:
    // Once the sheet is up: grab it, then let `act` press its buttons.
    void whenShown(QDialog& dialog, const QString& png, std::function<void()> act)
    {
        // The zero timer fires when the dialog's modal event loop starts to run, so this must be
        // called before runModalWithWindow. With the dialog as context object, the call is dropped
        // if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, png, act = std::move(act)] {
            EXPECT_TRUE(dialog.isVisible());
            // An empty name means that no picture is wanted.
            if (!png.isEmpty()) {
                EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, png).isEmpty());
            }
            act();
        });
    }

    VelLox::Test::TestServices services;
    QWidget window;
};

TEST_F(CheckinDialogsTest, UnchangedFileDialogAnswersSetTagsOrUndoWithApplyAll)
{
    window.resize(700, 500);
    window.show();
    const QString text =
        "File report.txt has not changed.\n\nYou can edit any tags associated with this file.\n\n"
        "If you do not wish to change anything simply undo the checkout.";
    CheckinUnchangedFileDialogController undo(services.services());
    undo.setInformativeText(text);
    // The box starts cleared so that the click below is what turns it on. The second dialog of
    // this test is given no status and still reports true.
    undo.setApplyAllStatus(false);
    whenShown(undo, "checkin-unchanged-file-dialog", [&] {
        EXPECT_EQ(undo.findChild<QLabel*>("informationText")->text(), text);
        EXPECT_FALSE(undo.findChild<QCheckBox*>("applyAllButton")->isChecked());
        // The modal gate is closed while the dialog is up and must be open again once the run has
        // returned.
        EXPECT_FALSE(services.modalGate().isOpen());
        undo.findChild<QCheckBox*>("applyAllButton")->click();
        // This press ends the dialog, so the box has to be ticked before it.
        undo.findChild<QPushButton*>("cancelCheckoutButton")->click();
    });
    undo.runModalWithWindow(&window, nullptr);
    EXPECT_FALSE(undo.wantCheckin());
    EXPECT_TRUE(undo.applyAllStatus());
    EXPECT_TRUE(services.modalGate().isOpen());

    CheckinUnchangedFileDialogController tags(services.services());
    whenShown(tags, {}, [&] { tags.findChild<QPushButton*>("setTagButton")->click(); });
    tags.runModalWithWindow(&window, nullptr);
    EXPECT_TRUE(tags.wantCheckin());
    EXPECT_TRUE(tags.applyAllStatus());
}

// Escape and the close box in the unchanged-file dialog take neither answer: not "Set Tags", and not the
// undo of the check-out either. Names holding markup are shown as they stand.
TEST_F(CheckinDialogsTest, UnchangedFileDialogTakesEscapeAndCloseForNeitherAnswerAndShowsNamesAsText)
{
    window.show();
    const QString text = "File <b>Q3</b> &amp; report.txt has not changed.";
    CheckinUnchangedFileDialogController dialog(services.services());
    dialog.setInformativeText(text);
    whenShown(dialog, {}, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    dialog.runModalWithWindow(&window, nullptr);
    // wantCheckin() is false after the undo button too, so cancelled() is what tells Escape from
    // the undo.
    EXPECT_FALSE(dialog.wantCheckin());
    EXPECT_TRUE(dialog.cancelled()) << "Escape took the undo of the check-out";
    EXPECT_EQ(dialog.findChild<QLabel*>("informationText")->textFormat(), Qt::PlainText);

    CheckinUnchangedFileDialogController closed(services.services());
    // close() arrives as a close event and not as a key press, so this is a second way out that
    // must give the same result.
    whenShown(closed, {}, [&] { closed.close(); });
    closed.runModalWithWindow(&window, nullptr);
    EXPECT_FALSE(closed.wantCheckin());
    EXPECT_TRUE(closed.cancelled()) << "the close box took the undo of the check-out";

    // This dialog is not run: the text format has to be right before it is shown.
    CheckinFileNotFoundController missing(services.services());
    missing.setInformativeText(text);
    EXPECT_EQ(missing.findChild<QLabel*>("informationText")->textFormat(), Qt::PlainText);
}

// The dialogs' pictures are drawn for the screen's pixels, as the alerts' are: the style's bitmaps are
// only enlarged at 200 %.
TEST_F(CheckinDialogsTest, DialogPicturesAreDrawnForTheScreensPixels)
{
    // Takes the first label that has a picture. A dialog without one gives a null image, which the
    // caller has to rule out before a comparison means anything.
    const auto pictureOf = [](QDialog& dialog) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                return label->pixmap().toImage();
        return QImage();
    };
    const qreal ratio = qApp->devicePixelRatio();
    CheckinUnchangedFileDialogController unchanged(services.services());
    EXPECT_EQ(pictureOf(unchanged), Platform::AlertBuilder::questionIcon(48, ratio).toImage());
    CheckinFileNotFoundController missing(services.services());
    const QImage warning = pictureOf(missing);
    ASSERT_FALSE(warning.isNull());
    // The size in points is taken from the picture itself, so the drawing is compared and not a
    // fixed size: 96 pixels at a ratio of 2 ask for an icon of 48 points.
    EXPECT_EQ(warning,
              Platform::AlertBuilder::icon(Platform::AlertStyle::Warning, warning.width() / ratio, ratio)
                  .toImage());
}

// What a screen at twice the scale shows (run at QT_SCALE_FACTOR=2 by guilib_twice_the_scale): each picture
// has the screen's pixels, twice its points across, and detail of that size: not the picture of a
// one-to-one screen enlarged, where every edge is as wide as two of the screen's pixels.
TEST_F(CheckinDialogsTest, AtTwiceTheScaleTheDialogPicturesHaveTheScreensPixels)
{
    if (qApp->devicePixelRatio() != 2.0)
        GTEST_SKIP() << "run at QT_SCALE_FACTOR=2";
    // Shows the dialog without a modal loop, so no queued presses are needed; the loop below hides
    // it again.
    const auto shown = [](QDialog& dialog) {
        dialog.show();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                return label->pixmap();
        return QPixmap();
    };
    // The share of the picture's half-covered pixels (its edges) that an enlargement from half the pixels
    // would give too: an enlarged edge pixel has a twin beside it, a drawn one seldom does.
    const auto twinnedEdges = [](const QImage& image) {
        // Looks at blocks of two by two pixels, which is what one pixel becomes when a picture is
        // doubled. A corner with alpha 128 whose three neighbours are equal counts as an edge and
        // as twinned; with a neighbour of alpha 255 it counts as an edge alone. Clear and opaque
        // corners are passed over, since flat areas repeat in a drawn picture as well.
        int edges = 0, twinned = 0;
        for (int y = 0; y + 1 < image.height(); y += 2)
            for (int x = 0; x + 1 < image.width(); x += 2) {
                const QRgb corner = image.pixel(x, y);
                if (qAlpha(corner) == 0 || qAlpha(corner) == 255)
                    continue;
                ++edges;
                twinned += image.pixel(x + 1, y) == corner && image.pixel(x, y + 1) == corner &&
                           image.pixel(x + 1, y + 1) == corner;
            }
        // Without a single soft edge the result is 1.0, so such a picture fails the check below
        // instead of passing unexamined.
        return edges ? double(twinned) / edges : 1.0;
    };
    CheckinUnchangedFileDialogController unchanged(services.services());
    CheckinFileNotFoundController missing(services.services());
    for (QDialog* dialog : {static_cast<QDialog*>(&unchanged), static_cast<QDialog*>(&missing)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        const QPixmap picture = shown(*dialog);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.devicePixelRatio(), 2.0);
        const QImage pixels = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        // An odd width fails here: 97 pixels are 48.5 points, rounded to 49, and twice that is 98.
        EXPECT_EQ(pixels.width(), 2 * qRound(picture.deviceIndependentSize().width()));
        EXPECT_LT(twinnedEdges(pixels), 0.5) << "an enlarged picture";
        VelLox::Test::grabToPng(dialog, dialog->objectName() + QStringLiteral("-x2"));
        dialog->hide();
    }
}

TEST_F(CheckinDialogsTest, MissingFileDialogSkipsCancelsOrFindsTheFileByItsName)
{
    VelLox::Test::TempDir dir;
    const std::string found = (dir.path() / "REPORT.txt").string();
    const std::string other = (dir.path() / "notes.txt").string();
    // The stream is a temporary, so the file is written and closed at the end of the statement.
    std::ofstream(found) << "x";
    std::ofstream(other) << "y";

    CheckinFileNotFoundController one(services.services());
    one.setFilename("report.txt");
    one.setPath("/home/alice/VelLox/host/Contents/report.txt");
    // With no more files to come there is nothing to skip but this one, so the skip-all button is
    // off.
    one.setMore(false);
    whenShown(one, "checkin-missing-file-dialog", [&] {
        EXPECT_FALSE(one.findChild<QPushButton*>("skipAllButton")->isEnabled());
        EXPECT_TRUE(one.findChild<QLabel*>("informationText")
                        ->text()
                        .startsWith("File report.txt cannot be checked-in because VelLox cannot find the "
                                    "file on this machine."));
        one.findChild<QPushButton*>("cancelButton")->click();
    });
    one.runModalWithWindow(&window, nullptr);
    EXPECT_TRUE(one.wasCancelled());
    // The path is empty after a skip as well, so a caller needs wasCancelled() to know that the
    // user cancelled.
    EXPECT_TRUE(one.path().isEmpty());

    // A file of another name is refused and the dialog stays; one differing only in case is taken.
    CheckinFileNotFoundController search(services.services());
    search.setFilename("report.txt");
    search.setPath("/expected/report.txt");
    search.setMore(true);
    // The choosers are answered in this order: the first press of Find gets notes.txt, the second
    // REPORT.txt. The alert's answer is for the refusal of notes.txt.
    services.fileDialogs().answer({QString::fromStdString(other)});
    services.fileDialogs().answer({QString::fromStdString(found)});
    services.alerts().answer({});
    whenShown(search, {}, [&] {
        EXPECT_TRUE(search.findChild<QPushButton*>("skipAllButton")->isEnabled());
        search.findChild<QPushButton*>("findButton")->click();
        EXPECT_TRUE(search.isVisible());
        search.findChild<QPushButton*>("findButton")->click();
    });
    search.runModalWithWindow(&window, nullptr);
    // The path is that of the file as chosen, REPORT.txt, and not the spelling that was searched
    // for.
    EXPECT_EQ(search.path(), QString::fromStdString(found));
    EXPECT_FALSE(search.wasCancelled());
    // Two choices and one alert: the name that differs in case alone was taken without a question.
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().front().title, "Invalid Filename");
    ASSERT_EQ(services.fileDialogs().requests().size(), 2u);
    EXPECT_EQ(services.fileDialogs().requests().front().title, "Searching for /expected/report.txt");
    EXPECT_EQ(services.fileDialogs().requests().front().acceptLabel, "Check In");

    // Escape is Cancel, not a quiet skip.
    CheckinFileNotFoundController escaped(services.services());
    escaped.setFilename("report.txt");
    whenShown(escaped, {}, [&] { QTest::keyClick(&escaped, Qt::Key_Escape); });
    escaped.runModalWithWindow(&window, nullptr);
    EXPECT_TRUE(escaped.wasCancelled());
    EXPECT_FALSE(escaped.dontAskAgain());
    EXPECT_TRUE(escaped.path().isEmpty());

    CheckinFileNotFoundController skipAll(services.services());
    // Needed for the press below: a disabled button ignores click(), and the modal run would not
    // end.
    skipAll.setMore(true);
    whenShown(skipAll, {}, [&] { skipAll.findChild<QPushButton*>("skipAllButton")->click(); });
    skipAll.runModalWithWindow(&window, nullptr);
    EXPECT_TRUE(skipAll.dontAskAgain());
    EXPECT_FALSE(skipAll.wasCancelled());
}

} // namespace
} // namespace VelLox::Gui
