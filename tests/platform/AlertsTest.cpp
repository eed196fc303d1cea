/*
 * Tests alerts from the request to the answer. AlertBuilder turns an AlertRequest into a
 * QMessageBox and later reads an AlertAnswer back from that box; tests drive it with clicks and
 * keys and need no blocking exec. QtAlerts is tested opening a sheet on a window, and
 * ScriptedAlerts answering from a prepared queue. An answer names its button by position in the
 * request. The last test turns to the harness, which must fail a test on an unscripted alert, a
 * real modal window or a model tester message.
 */
#include "platform/AlertBuilder.h"
#include "platform/ModalGate.h"
#include "platform/QtAlerts.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QtCore/QLoggingCategory>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

using namespace VelLox::Platform;
using VelLox::Test::grabToPng;
using VelLox::Test::waitUntil;

namespace {

// Button positions matter to the callers: Save is 0, Cancel 1, Don't Save 2. Neither a default nor
// an escape button is named, so the builder's own choice gets tested. The object name lets a test
// find the sheet among a window's children.
AlertRequest questionWithFieldAndCheckBox()
{
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.title = QStringLiteral("Do you want to save the search \"Contracts 2024 – open\"?");
    request.message = QStringLiteral("The search is kept on the server in your views folder, where other "
                                     "windows of this connection find it.");
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")};
    request.checkBoxText = QStringLiteral("Do not ask again");
    request.hasTextField = true;
    request.textFieldText = QStringLiteral("Contracts 2024 – open");
    request.textFieldPlaceholder = QStringLiteral("Name");
    request.objectName = QStringLiteral("saveSearchAlert");
    return request;
}

// Leaves the button list and the rest at their defaults, for tests where the title is enough.
AlertRequest titled(const QString& title)
{
    AlertRequest request;
    request.title = title;
    return request;
}

QStringList buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (const QAbstractButton* button : box.buttons())
        texts.append(button->text());
    // Sorting makes the comparison independent of the order in which the box lists its buttons;
    // expected lists must therefore be alphabetical.
    texts.sort();
    return texts;
}

} // namespace

TEST(AlertBuilder, TheDialogShowsTheRequestAndAnswersTheClickedButton)
{
    const AlertRequest request = questionWithFieldAndCheckBox();
    const auto box = AlertBuilder::build(request, nullptr);
    EXPECT_EQ(box->objectName(), request.objectName);
    EXPECT_EQ(box->text(), request.title);
    EXPECT_EQ(box->informativeText(), request.message);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(buttonTexts(*box), (QStringList{"Cancel", "Don't Save", "Save"}));
    // With no default named, the first button in the request takes Return, and the one labelled
    // "Cancel" takes Escape.
    EXPECT_EQ(box->defaultButton()->text(), "Save");
    EXPECT_EQ(box->escapeButton()->text(), "Cancel");

    auto* field = box->findChild<QLineEdit*>("alertTextField");
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Renamed"));
    box->findChild<QCheckBox*>("alertCheckBox")->setChecked(true);
    // The button is found by its text, since its place in this list need not be its place in the
    // request.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Don't Save")
            button->click();
    }
    // The answer is read from the box alone, without the request, so the box has to carry the
    // button positions itself. "Don't Save" is 2, its place in the request.
    const AlertAnswer answer = AlertBuilder::answer(*box);
    EXPECT_EQ(answer.button, 2);
    EXPECT_TRUE(answer.checked);
    EXPECT_EQ(answer.text, "Renamed");
}

// Offered choices make the text field a combo box: it lists them, starts at the given text and answers what
// is chosen or typed.
TEST(AlertBuilder, ATextFieldWithChoicesIsAComboBoxOfThem)
{
    AlertRequest request = titled(QStringLiteral("Enter Default"));
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    request.hasTextField = true;
    request.textFieldText = QStringLiteral("BySender");
    request.textFieldChoices = {QStringLiteral("ByYear"), QStringLiteral("BySender"),
                                QStringLiteral("ByClient")};
    const auto box = AlertBuilder::build(request, nullptr);
    // The combo box has a name of its own, "alertTextChoices", while the plain field is called
    // "alertTextField".
    auto* choices = box->findChild<QComboBox*>("alertTextChoices");
    ASSERT_NE(choices, nullptr);
    EXPECT_TRUE(choices->isEditable());
    QStringList items;
    for (int i = 0; i < choices->count(); ++i)
        items << choices->itemText(i);
    EXPECT_EQ(items, request.textFieldChoices);
    EXPECT_EQ(choices->currentText(), "BySender");
    // No button has been clicked yet; the text can be read at any moment.
    EXPECT_EQ(AlertBuilder::answer(*box).text, "BySender");
    choices->setCurrentIndex(2);
    EXPECT_EQ(AlertBuilder::answer(*box).text, "ByClient");
    choices->setEditText(QStringLiteral("{client}"));
    EXPECT_EQ(AlertBuilder::answer(*box).text, "{client}");
    // Typed text is answered but does not join the list, so the three offered choices remain.
    EXPECT_EQ(choices->count(), 3);

    // Without choices it stays a plain field.
    request.textFieldChoices.clear();
    // The same request is built again with the list empty, so the choices alone decide between
    // combo box and plain field.
    const auto plain = AlertBuilder::build(request, nullptr);
    EXPECT_EQ(plain->findChild<QComboBox*>(), nullptr);
    ASSERT_NE(plain->findChild<QLineEdit*>("alertTextField"), nullptr);
}

// An empty button list gives a single "OK", which must serve as escape button too, or the click
// below would go through a null pointer. Its answer is 0, as for the first button of a list.
TEST(AlertBuilder, APlainAlertHasOneOkButtonAndNoExtras)
{
    AlertRequest request;
    request.style = AlertStyle::Critical;
    request.title = QStringLiteral("Error");
    const auto box = AlertBuilder::build(request, nullptr);
    EXPECT_EQ(buttonTexts(*box), QStringList{"OK"});
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->checkBox(), nullptr);
    EXPECT_EQ(box->findChild<QLineEdit*>(), nullptr);
    EXPECT_TRUE(box->detailedText().isEmpty());
    box->escapeButton()->click();
    EXPECT_EQ(AlertBuilder::answer(*box).button, 0);
}

// Escape is the answer that leaves things as they were: the one named, else "Cancel", else "No" (the move to
// the trash asks Yes / No); Return's default is the one named. The key pressed on the shown box.
TEST(AlertBuilder, EscapeAnswersWhatLeavesThingsAsTheyWere)
{
    struct Case
    {
        QStringList buttons;
        int defaultButton;
        // -1 means that the request names none and the labels decide.
        int escapeButton; // as asked
        int escape;       // what Escape answers
    };
    // In the second row "Cancel" outranks "No", giving 1 although both are there. "Don't Send"
    // matches neither label, so that row names position 1 itself. The last row names different
    // buttons for Return and Escape, 1 and 2, which shows that the two are kept apart.
    const Case cases[] = {
        {{"Yes", "No"}, 0, -1, 1},
        {{"Save", "Cancel", "No"}, 0, -1, 1},
        {{"Discard", "Keep", "Cancel"}, 0, -1, 2},
        {{"Send", "Don't Send"}, 0, 1, 1},
        // "Document has changed": Return keeps the copy too, Escape abandons.
        {{"Discard Changes", "Skip Document", "Abandon Request"}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        const std::string name = c.buttons.join(' ').toStdString();
        AlertRequest request = titled(QStringLiteral("Are you sure you want to move 'plan.txt' to trash?"));
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        request.escapeButton = c.escapeButton;
        const auto box = AlertBuilder::build(request, nullptr);
        // The pointer is checked with ASSERT because the next line dereferences it.
        ASSERT_NE(box->defaultButton(), nullptr) << name;
        EXPECT_EQ(box->defaultButton()->text(), c.buttons[c.defaultButton]) << name;
        // show returns at once, where exec would block before the key could be sent.
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        ASSERT_NE(box->clickedButton(), nullptr) << name;
        EXPECT_EQ(AlertBuilder::answer(*box).button, c.escape) << name;
    }
}

// Every kind of alert shows its picture beside the text, drawn (not an empty space).
TEST(AlertBuilder, EachStyleShowsItsPicture)
{
    const std::pair<AlertStyle, QMessageBox::Icon> styles[] = {{AlertStyle::Informational, QMessageBox::Information},
                                                               {AlertStyle::Warning, QMessageBox::Warning},
                                                               {AlertStyle::Critical, QMessageBox::Critical}};
    for (const auto& [style, icon] : styles) {
        AlertRequest request;
        request.style = style;
        request.title = QStringLiteral("Title");
        const auto box = AlertBuilder::build(request, nullptr);
        EXPECT_EQ(box->icon(), icon);
        const QPixmap picture = box->iconPixmap();
        ASSERT_FALSE(picture.isNull()) << int(icon);
        const QImage image = picture.toImage();
        // One pixel that is not fully transparent is enough, and the loops stop there. A pixmap
        // can have a size and still be blank.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_TRUE(drawn) << int(icon);
        // Drawn for the screen's pixels, not the style's small bitmap enlarged: sharp at 200 %.
        EXPECT_EQ(picture.devicePixelRatio(), qApp->devicePixelRatio());
        // The box must carry the same drawing that the builder makes for 32 units at the screen's
        // own ratio.
        EXPECT_EQ(image, AlertBuilder::icon(style, 32, qApp->devicePixelRatio()).toImage()) << int(icon);
    }
    // At twice the pixels the drawing has detail of its own: not every 2 by 2 block is one colour.
    for (const auto& [style, icon] : styles) {
        // 32 units at ratio 2 give 64 pixels a side. A small bitmap doubled in size would have
        // uniform 2 by 2 blocks, so one block whose first pixel differs from its right or lower
        // neighbour proves finer drawing. The step of 2 keeps x + 1 and y + 1 within 63.
        const QImage sharp = AlertBuilder::icon(style, 32, 2.0).toImage();
        ASSERT_EQ(sharp.size(), QSize(64, 64));
        bool detail = false;
        for (int y = 0; y < 64 && !detail; y += 2)
            for (int x = 0; x < 64 && !detail; x += 2)
                detail =
                    sharp.pixel(x, y) != sharp.pixel(x + 1, y) || sharp.pixel(x, y) != sharp.pixel(x, y + 1);
        EXPECT_TRUE(detail) << int(icon);
    }
    const QImage question = AlertBuilder::questionIcon(32, 2.0).toImage();
    EXPECT_EQ(question.size(), QSize(64, 64));
    // Both probes lie in the middle column of the 64 pixels. White at row 48 and another colour at
    // row 44 show that dot and stem have not run together; a change to the drawing's proportions
    // has to move these rows too.
    EXPECT_EQ(question.pixelColor(32, 48), QColor(Qt::white)) << "the question's dot";
    EXPECT_NE(question.pixelColor(32, 44), QColor(Qt::white)) << "a gap between the stem and the dot";
}

// Names can contain characters that look like markup. Left to guess the format, a QLabel could
// render them as rich text, hiding the tags and resolving the image source, so the format must be
// fixed to plain text.
TEST(AlertBuilder, NamesFromTheServerAreShownAsWritten)
{
    AlertRequest request;
    request.title = QStringLiteral("Are you sure you want to delete the <b>Sales</b> & <i>Co</i> group?");
    request.message = QStringLiteral("<img src=\"/etc/passwd\"> <a href=\"https://example.com\">Reason</a>");
    const auto box = AlertBuilder::build(request, nullptr);
    box->show();
    // These are the names Qt itself gives to the two labels inside a QMessageBox. If a Qt release
    // renames them, the ASSERT below fails before the null pointer is used.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        SCOPED_TRACE(name);
        const auto* label = box->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->wordWrap());
    }
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text(), request.title);
    grabToPng(box.get(), QStringLiteral("alert-with-markup-in-names"));
}

TEST(AlertBuilder, PngOfAnAlertWithCheckBoxAndTextField)
{
    const auto box = AlertBuilder::build(questionWithFieldAndCheckBox(), nullptr);
    // The grab comes before the geometry checks, which need a box that has been shown and laid
    // out.
    const QString path = grabToPng(box.get(), "alert-checkbox-textfield");
    ASSERT_FALSE(path.isEmpty());
    const auto* field = box->findChild<QLineEdit*>("alertTextField");
    const auto* checkBox = box->checkBox();
    // Text field below the texts, check box below the field, all inside the dialog.
    EXPECT_TRUE(field->isVisible());
    // geometry is relative to the parent widget, so these comparisons hold as long as field, label
    // and check box share the dialog as parent.
    EXPECT_GT(field->geometry().top(),
              box->findChild<QWidget*>("qt_msgbox_informativelabel")->geometry().bottom());
    EXPECT_GT(checkBox->geometry().top(), field->geometry().bottom());
    EXPECT_TRUE(box->rect().contains(checkBox->geometry()));
    box->close();
}

TEST(AlertRealWindow, AMessageBoxIsShownAndGrabbedOnARealDisplay)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    AlertRequest request = questionWithFieldAndCheckBox();
    request.details = QStringLiteral("HTTP 409 Conflict");
    const auto box = AlertBuilder::build(request, nullptr);
    const QString path = grabToPng(box.get(), "alert-real-window");
    ASSERT_FALSE(path.isEmpty());
    // windowHandle is null until a native window exists, so this has to follow the grab.
    EXPECT_TRUE(box->windowHandle()->isExposed());
    const QImage image(path);
    // On a scaled display the image has more pixels than the box has units, hence no test for
    // equality.
    EXPECT_GE(image.width(), box->width());
    box->close();
}

TEST(QtAlerts, ASheetLeavesTheModalGateOpenAndCompletesWithTheAnswer)
{
    ModalGate gate;
    QtAlerts alerts(gate);
    QWidget window;
    window.show();
    std::optional<AlertAnswer> answer;
    // runSheet returns while the sheet is still open. The callback writes to the local variable by
    // reference, so that variable has to outlive the sheet.
    alerts.runSheet(&window, questionWithFieldAndCheckBox(), [&](const AlertAnswer& a) { answer = a; });
    auto* sheet = window.findChild<QMessageBox*>("saveSearchAlert");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // A sheet blocks its own window and leaves the gate open for the rest of the application.
    EXPECT_TRUE(gate.isOpen());
    sheet->defaultButton()->click();
    // The completion must have run inside click, since no event loop is spun in between.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, 0);
}

TEST(ScriptedAlerts, AnswersInOrderRecordsRequestsAndCompletesSheetsLater)
{
    VelLox::Test::TestServices services;
    auto& alerts = services.alerts();
    // Answers are used up in the order queued: the first goes to run, the second to the sheet. The
    // fields are button, check box state and text.
    alerts.answer({1, true, {}});
    alerts.answer({0, false, QStringLiteral("typed")});
    EXPECT_EQ(alerts.run(questionWithFieldAndCheckBox()).button, 1);
    std::optional<AlertAnswer> sheetAnswer;
    alerts.runSheet(nullptr, titled(QStringLiteral("Second")),
                    [&](const AlertAnswer& a) { sheetAnswer = a; });
    EXPECT_FALSE(sheetAnswer.has_value()) << "a sheet completes after runSheet returns";
    EXPECT_TRUE(waitUntil([&] { return sheetAnswer.has_value(); }));
    EXPECT_EQ(sheetAnswer->text, "typed");
    // The size is checked with ASSERT because the next line indexes the list.
    ASSERT_EQ(alerts.requests().size(), 2u);
    EXPECT_EQ(alerts.requests()[1].title, "Second");
}

namespace {

// The services live and die inside this function, so their teardown also falls within the
// statement whose failures are intercepted.
void runUnscriptedAlert()
{
    VelLox::Test::TestServices services;
    services.alerts().run(titled(QStringLiteral("Nobody answers")));
}

void runRealModalDialog()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("forgottenDialog"));
    // Nothing here closes the dialog, so exec returns only if the harness closes it as well as
    // reporting it.
    dialog.exec();
}

void logModelTesterMessage()
{
    // This is the category under which Qt's model tester logs its warnings, so the message looks
    // like a real finding.
    static const QLoggingCategory modelTest("qt.modeltest");
    qCWarning(modelTest) << "rowCount went wrong";
}

} // namespace

// EXPECT_NONFATAL_FAILURE wants exactly one failure containing the given text; silence and a
// second failure both fail this test.
TEST(Harness, UnscriptedAlertsRealModalWindowsAndModelTesterMessagesFailTheTest)
{
    EXPECT_NONFATAL_FAILURE(runUnscriptedAlert(), "unscripted alert \"Nobody answers\"");
    EXPECT_NONFATAL_FAILURE(runRealModalDialog(),
                            "application-modal window opened: QDialog \"forgottenDialog\"");
    EXPECT_NONFATAL_FAILURE(logModelTesterMessage(), "model tester: rowCount went wrong");
}
