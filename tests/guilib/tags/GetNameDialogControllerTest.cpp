/*
 * Tests a dialog that asks for a name, in its two ways of running: as a window-modal sheet, and as
 * a separate window that blocks its parent with an overlay. Either way it must end once, with 1
 * for OK or 0 for Cancel, call its completion handler and post an end notification. The fixture
 * logs both routes into one event list, because their order differs: a sheet calls the handler
 * before posting, while a child window's handler is itself run by the notification. Other tests
 * cover what the text field accepts and selects.
 */
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/BlockingOverlayView.h"

#include "platform/QtNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"
#include "support/TestPaths.h"

#include <QtGui/QClipboard>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace VelLox::Gui {
namespace {

class GetNameDialogTest : public ::testing::Test
{
protected:
    GetNameDialogTest()
    {
        // Registered before any dialog exists, and so ahead of the handler a child window adds
        // later. The expected order of "posted" and "handler" rests on this.
        test.notificationCenter().addObserver(&observer, GetNameDialogDidEndNotification, nullptr,
                                              [this](const Platform::Notification& notification) {
                                                  // A notification without a result is logged as -1,
                                                  // which keeps it apart from Cancel (0) and OK (1).
                                                  posted.push_back(
                                                      notification.userInfo.value("result", -1).toInt());
                                                  events.push_back("posted");
                                              });
    }

    // The button fills the window's centre, so a click that gets through to the content can be
    // counted. The window is already exposed when it is returned, and the caller owns it.
    std::unique_ptr<QMainWindow> makeMainWindow()
    {
        auto window = std::make_unique<QMainWindow>();
        window->setObjectName("mainWindow");
        auto* button = new QPushButton("Underneath", window.get());
        button->setObjectName("underneath");
        window->setCentralWidget(button);
        window->resize(640, 420);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // The handler captures the fixture and appends on every call, so a dialog that ended twice
    // would show as a second entry.
    GetNameDialogController::CompletionHandler recordHandler()
    {
        return [this](int response) {
            responses.push_back(response);
            events.push_back("handler");
        };
    }

    VelLox::Test::TestServices test;
    QObject observer;
    std::vector<int> responses;
    // Results as carried by the notifications, kept apart from those handed to the handler.
    std::vector<int> posted;
    // Shared by both routes, which is what makes their relative order visible.
    std::vector<std::string> events;
};

TEST_F(GetNameDialogTest, SheetEnablesOkByValidatorAndEndsOnce)
{
    auto window = makeMainWindow();
    QPointer<GetNameDialogController> dialog = GetNameDialogController::create(test.services());
    dialog->setTitle("New Tag");
    dialog->setPrompt("Enter the name of the new tag:");
    dialog->setStringValue("Invoice");
    dialog->setTooltip("A tag name");
    // Wants more than three characters and no blank: "Invoice" passes, "Due" is one character
    // short, and "Due date" contains a blank.
    dialog->setValidator([](const QString& text) { return text.size() > 3 && !text.contains(' '); });
    dialog->beginSheetModalForWindow(window.get(), recordHandler());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->nameEdit()->toolTip(), "A tag name");
    VelLox::Test::grabToPng(dialog, "GetNameDialogSheet");

    // Whether this replaces "Invoice" or is added to it, the text now contains a blank and is
    // refused.
    QTest::keyClicks(dialog->nameEdit(), " no");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    // The validator has to run for text set from code as well as for typed text, or the OK button
    // would keep its earlier state.
    dialog->setStringValue("Due");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    dialog->setStringValue("Due date");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    dialog->setStringValue("DueDate");
    ASSERT_TRUE(dialog->okButton()->isEnabled());

    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // A finished dialog must ignore further attempts to end it: neither this nor Escape may add a
    // response or a notification.
    dialog->onCancel();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(responses, std::vector<int>{1});
    EXPECT_EQ(posted, std::vector<int>{1});
    EXPECT_EQ(events, (std::vector<std::string>{"handler", "posted"}));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->stringValue(), "DueDate");
    // A sheet has no overlay, since window modality already blocks the parent.
    EXPECT_EQ(dialog->blockingOverlay(), nullptr);
    // Ending only hides the dialog, so it is deleted by hand while window, its parent, still
    // exists.
    delete dialog;
}

TEST_F(GetNameDialogTest, WithoutValidatorOkIsOnEvenWhenEmptyAndEscapeCancels)
{
    auto window = makeMainWindow();
    // Declared after window so that it is destroyed first. The sheet becomes the window's child,
    // and in the other order the window would delete it before the unique_ptr did so again.
    std::unique_ptr<GetNameDialogController> dialog(GetNameDialogController::create(test.services()));
    dialog->beginSheetModalForWindow(window.get(), recordHandler());
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(responses, std::vector<int>{0});
    EXPECT_EQ(posted, std::vector<int>{0});
}

TEST_F(GetNameDialogTest, TypedOrPastedControlCharactersNeverEnterTheField)
{
    std::unique_ptr<GetNameDialogController> dialog(GetNameDialogController::create(test.services()));
    QLineEdit* edit = dialog->nameEdit();
    struct Case
    {
        QString pasted;
        QString kept;
    };
    // Unwanted characters are dropped one by one and the rest of the text is kept. Form feed, bell
    // and U+FFFE go, while tab, carriage return and line feed stay. The emoji takes two UTF-16
    // units in a QString, and a filter looking at single units must not lose either.
    const Case cases[] = {
        {QString("Page\fBreak"), "PageBreak"},
        {QString("a\tb\rc\nd"), QString("a\tb\rc\nd")},
        {QString("bell\x07") + QChar(0xFFFE) + "end", "bellend"},
        {QString("caf\u00e9 \U0001F600"), QString("caf\u00e9 \U0001F600")},
    };
    for (const Case& c : cases) {
        // paste() inserts at the cursor, so text left from the previous case would end up in the
        // result.
        edit->clear();
        QApplication::clipboard()->setText(c.pasted);
        edit->paste();
        EXPECT_EQ(edit->text(), c.kept) << c.pasted.toStdString();
    }
    edit->clear();
    // The hex escape stops before y, which is no hex digit, so the keys are x, vertical tab and y.
    QTest::keyClicks(edit, QString("x\x0By"));
    EXPECT_EQ(edit->text(), "xy");
}

TEST_F(GetNameDialogTest, RangeSelectsPartOfTheName)
{
    std::unique_ptr<GetNameDialogController> dialog(GetNameDialogController::create(test.services()));
    dialog->setStringValue("report.final.pdf");
    // Twelve characters from the start: six for "report", one dot and five for "final", which
    // leaves the extension unselected.
    dialog->setRange(0, 12);
    EXPECT_EQ(dialog->nameEdit()->selectedText(), "report.final");
}

TEST_F(GetNameDialogTest, ChildWindowDimsTheParentAndSwallowsItsClicks)
{
    auto window = makeMainWindow();
    // runModalWithCompletionHandler() is given no parent, so the dialog has to find one itself;
    // activating this window makes it the one to find.
    window->activateWindow();
    int underneathClicks = 0;
    QObject::connect(window->findChild<QPushButton*>("underneath"), &QPushButton::clicked,
                     [&] { ++underneathClicks; });
    QPointer<GetNameDialogController> dialog = GetNameDialogController::create(test.services());
    dialog->setTitle("Rename");
    dialog->setPrompt("Enter the new name:");
    dialog->setStringValue("minutes.txt");
    dialog->setValidator([](const QString& text) { return !text.isEmpty(); });
    dialog->move(window->pos() + QPoint(120, 60));
    // Kept for comparison, because giving a widget a parent or new window flags can move it; a
    // position chosen by the caller has to survive.
    const QPoint placed = dialog->pos();
    dialog->runModalWithCompletionHandler(recordHandler());
    ASSERT_EQ(dialog->parentWindow(), window.get());
    BlockingOverlayView* overlay = dialog->blockingOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), window.get());
    EXPECT_EQ(overlay->geometry(), window->rect());
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->pos(), placed);
    // The overlay must follow the parent's size, or the newly gained strip would be left
    // uncovered.
    window->resize(700, 480);
    EXPECT_EQ(overlay->geometry(), window->rect());

    int beeps = 0;
    overlay->setBeep([&] { ++beeps; });
    const QPoint middle = window->rect().center();
    // The three usual buttons are swallowed silently; only the two extra buttons below beep, once
    // each.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(overlay, button, {}, middle);
    EXPECT_EQ(beeps, 0);
    QTest::mouseClick(overlay, Qt::XButton1, {}, middle);
    QTest::mouseClick(overlay, Qt::XButton2, {}, middle);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(underneathClicks, 0);

    // Grabbing the window leaves out the dialog, which is a window of its own, so its picture is
    // painted on top.
    QPixmap picture = window->grab();
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter painter(&picture);
        painter.drawPixmap(60, 60, dialog->grab());
    }
    picture.save(QString::fromStdString(VelLox::Test::screenshotDir()) + "/GetNameDialogChildOverDimmedWindow.png");
    VelLox::Test::grabToPng(dialog, "GetNameDialogChild");

    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    EXPECT_EQ(responses, std::vector<int>{0});
    EXPECT_EQ(posted, std::vector<int>{0});
    // The handler runs as one more observer of the notification, after those registered before it.
    EXPECT_EQ(events, (std::vector<std::string>{"posted", "handler"}));
    EXPECT_EQ(dialog->blockingOverlay(), nullptr);
    // Searches the window itself: the overlay must be gone from it at once, not merely forgotten
    // by the dialog.
    EXPECT_EQ(window->findChild<BlockingOverlayView*>(), nullptr);
    EXPECT_FALSE(dialog->isVisible());
    // With the overlay gone the same button takes clicks again, so the parent is usable as soon as
    // the dialog ends.
    QTest::mouseClick(window->findChild<QPushButton*>("underneath"), Qt::LeftButton);
    EXPECT_EQ(underneathClicks, 1);
    dialog->onOk();
    EXPECT_EQ(responses.size(), 1u);
}

TEST_F(GetNameDialogTest, ChildWindowEndNotificationWithoutResultCountsAsCancel)
{
    auto window = makeMainWindow();
    std::unique_ptr<GetNameDialogController> dialog(GetNameDialogController::create(test.services()));
    dialog->runModalWithCompletionHandler(recordHandler());
    ASSERT_NE(dialog->blockingOverlay(), nullptr);
    // Posted from outside with the dialog as sender. The dialog takes its result from the
    // notification, reads a missing one as 0, and removes the overlay.
    test.notificationCenter().post({GetNameDialogDidEndNotification, dialog.get(), {}});
    EXPECT_EQ(responses, std::vector<int>{0});
    EXPECT_EQ(dialog->blockingOverlay(), nullptr);
    // The first notification ended the run, so this one must find no handler left, even though it
    // carries an OK.
    test.notificationCenter().post({GetNameDialogDidEndNotification, dialog.get(), {{"result", 1}}});
    EXPECT_EQ(responses, std::vector<int>{0});
}

// With no window to attach to there is nothing to cover, yet the dialog must still show and
// finish. Return counts as OK although the name is empty, because no validator is set.
TEST_F(GetNameDialogTest, ChildWindowWithoutAnyWindowRunsAlone)
{
    std::unique_ptr<GetNameDialogController> dialog(GetNameDialogController::create(test.services()));
    dialog->runModalWithCompletionHandler(recordHandler());
    EXPECT_EQ(dialog->parentWindow(), nullptr);
    EXPECT_EQ(dialog->blockingOverlay(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
    EXPECT_EQ(responses, std::vector<int>{1});
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(GetNameDialogTest, RealWindowChildOverMainWindow)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    auto window = makeMainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPointer<GetNameDialogController> dialog = GetNameDialogController::create(test.services());
    dialog->setPrompt("Enter the new name:");
    dialog->setStringValue("minutes.txt");
    dialog->runModalWithCompletionHandler(recordHandler());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->parentWindow(), window.get());
    // The transient parent is what tells the window system to keep the dialog with its main
    // window.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return QApplication::activeWindow() == dialog; }));
    // Keys go to whichever widget has the focus, which proves that it landed in the name field.
    // End drops any selection first, so "-2" is added to the name instead of replacing it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), "-2");
    EXPECT_EQ(dialog->stringValue(), "minutes.txt-2");
    EXPECT_TRUE(window->frameGeometry().intersects(dialog->frameGeometry()));
    // Window 0 stands for the whole screen, so the picture shows window frames and stacking too.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(VelLox::Test::screenshotDir()) +
                                                         "/RealWindowChildOverMainWindow.png");
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(responses, std::vector<int>{1});
}

} // namespace
} // namespace VelLox::Gui
