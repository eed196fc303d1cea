/*
 * Exercises a date field that can be empty and that opens a calendar popover beneath itself. The
 * fixture fixes the clock and records every action call with its sender and date, which lets the
 * tests tell user changes, which call the action, from setDateValue(), which doesn't. Field and
 * open calendar have to stay in step: stepping the field moves the calendar, and picking a day
 * fills the field and closes the popover. The last test needs real windows, because it checks
 * exact placement and a click made while a popup is open.
 */
#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/PopupDatePickerViewController.h"

#include "qtsupport/QtTestHelpers.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace VelLox::Gui {
namespace {

// Ten minutes before midnight in UTC. In a zone one hour ahead it is already 16 May, so a picker
// that took the local day instead of the GMT day would select the wrong date there.
const QDateTime Now(QDate(2024, 5, 15), QTime(23, 50), Qt::UTC);

class DatePickerWithPopupTest : public ::testing::Test
{
protected:
    DatePickerWithPopupTest()
    {
        window.resize(300, 120);
        // Owned by window through the parent link, so the raw pointer lasts as long as the
        // fixture's window.
        picker = new DatePickerWithPopup(QRect(20, 20, 160, 26), &window);
        picker->setClock([] { return Now; });
        picker->setTarget(&target);
        // Both vectors grow together, so equal indexes belong to the same call. Reading the date
        // inside the call also shows that the picker already holds the new value when the action
        // runs.
        picker->setAction([this](DatePickerWithPopup* sender) {
            senders.push_back(sender);
            values.push_back(sender->dateValue());
        });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QLineEdit* text() const { return picker->findChild<QLineEdit*>(); }
    // Trimmed, so an empty control may keep blanks in its line and still compare equal to "".
    QString shown() const { return text()->text().trimmed(); }

    QWidget window;
    QObject target;
    DatePickerWithPopup* picker;
    std::vector<DatePickerWithPopup*> senders;
    std::vector<QDate> values;
};

// An invalid QDate stands for the empty state in both directions: setting it clears the field, and
// an empty field returns it.
TEST_F(DatePickerWithPopupTest, EmptyUntilADateIsSetOrTyped)
{
    picker->setDateValue(QDate());
    EXPECT_TRUE(picker->isEmpty());
    EXPECT_FALSE(picker->dateValue().isValid());
    EXPECT_EQ(shown(), "");
    VelLox::Test::grabToPng(&window, "DatePickerEmpty");
    picker->setDateValue(QDate(2024, 2, 29));
    EXPECT_FALSE(picker->isEmpty());
    EXPECT_EQ(shown(), "2024-02-29");
    EXPECT_TRUE(senders.empty());

    picker->setDateValue(QDate());
    picker->setFocus();
    // No section was chosen, and the step lands on the year, turning 2024 into 2025.
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_FALSE(picker->isEmpty());
    // Fatal on failure, because the following lines read the first entry of both vectors.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], picker);
    // Stepping starts from today in GMT, not from the empty value.
    EXPECT_EQ(values[0].year(), 2025);
    EXPECT_EQ(shown(), values[0].toString("yyyy-MM-dd"));
}

TEST_F(DatePickerWithPopupTest, ClickOpensTheCalendarBelowAndASecondClickClosesIt)
{
    picker->setDateValue(QDate());
    QTest::mouseClick(text(), Qt::LeftButton, {}, QPoint(30, 10));
    ASSERT_NE(picker->popover(), nullptr);
    ASSERT_NE(picker->dateController(), nullptr);
    // An empty control's calendar starts at today's GMT day.
    EXPECT_EQ(picker->dateController()->datePicker()->selectedDate(), QDate(2024, 5, 15));
    // Offscreen windows report a frame of their own; the exact place is checked on a real display.
    const QPoint below = picker->mapToGlobal(QPoint(0, picker->height()));
    // Horizontal and vertical distance are added, so together they may be off by four pixels at
    // most.
    EXPECT_LE((picker->popover()->pos() - below).manhattanLength(), 4);
    VelLox::Test::grabToPng(picker->popover(), "DatePickerCalendarOpen");
    // Closing drops both the popover and its controller to null, so pointers have to be fetched
    // anew after each opening. Looking at the calendar's preselected day must not give the empty
    // picker a value.
    picker->togglePopover();
    EXPECT_EQ(picker->popover(), nullptr);
    EXPECT_EQ(picker->dateController(), nullptr);
    EXPECT_TRUE(picker->isEmpty());
    EXPECT_TRUE(senders.empty());
}

TEST_F(DatePickerWithPopupTest, PickingADayCallsTheActionOnceAndCloses)
{
    picker->setDateValue(QDate(2024, 1, 10));
    picker->togglePopover();
    QCalendarWidget* calendar = picker->dateController()->datePicker();
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 1, 10));
    calendar->setSelectedDate(QDate(2024, 1, 31));
    // The picker may close on the first of these signals, yet the second is still emitted on the
    // same calendar. The calendar therefore has to outlive the closing, and the second signal must
    // not call the action again.
    Q_EMIT calendar->clicked(QDate(2024, 1, 31));
    Q_EMIT calendar->activated(QDate(2024, 1, 31));
    EXPECT_EQ(senders, std::vector<DatePickerWithPopup*>{picker});
    EXPECT_EQ(values, std::vector<QDate>{QDate(2024, 1, 31)});
    EXPECT_EQ(picker->popover(), nullptr);
    EXPECT_EQ(shown(), "2024-01-31");
}

TEST_F(DatePickerWithPopupTest, TypingWhileOpenMovesTheCalendar)
{
    picker->setDateValue(QDate(2024, 1, 10));
    picker->togglePopover();
    // Makes Up step the day, from 10 to 11 January.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(picker->dateValue(), QDate(2024, 1, 11));
    ASSERT_NE(picker->dateController(), nullptr);
    EXPECT_EQ(picker->dateController()->datePicker()->selectedDate(), QDate(2024, 1, 11));
    // One entry only: moving the calendar's selection must not feed back into a second action
    // call.
    EXPECT_EQ(values, std::vector<QDate>{QDate(2024, 1, 11)});
}

TEST_F(DatePickerWithPopupTest, AGoneTargetIsNotCalled)
{
    auto owner = std::make_unique<QObject>();
    picker->setTarget(owner.get());
    // The target dies while the picker still refers to it. The value must go on changing, but the
    // action is skipped and target() reads null.
    owner.reset();
    picker->setDateValue(QDate(2024, 1, 10));
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(picker->dateValue(), QDate(2024, 1, 11));
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(picker->target(), nullptr);
}

TEST_F(DatePickerWithPopupTest, RealWindowCalendarOpensBelowTheField)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(text(), Qt::LeftButton, {}, QPoint(30, 10));
    ASSERT_NE(picker->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->popover()));
    const QRect field(picker->mapToGlobal(QPoint(0, 0)), picker->size());
    // QRect::bottom() is top + height - 1, so the first row below the field is bottom() + 1: a
    // 26-pixel field at 100 ends at 125 and the popover starts at 126. Polled, because the window
    // system may place the popup late.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return picker->popover()->pos().y() == field.bottom() + 1; }));
    EXPECT_EQ(picker->popover()->pos().x(), field.left());
    EXPECT_EQ(QApplication::activePopupWidget(), picker->popover());
    // A second click on the field closes the calendar, and changes nothing.
    QTest::mouseClick(text(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return picker->popover() == nullptr; }));
    // The message is built only on failure; senders then has an entry, and so does values, which
    // is filled alongside it.
    EXPECT_TRUE(senders.empty()) << values.front().toString().toStdString();
    // The press that closes the popup could also reach the field and open it again, so the closed
    // state is checked once more after a pause.
    QTest::qWait(100);
    EXPECT_EQ(picker->popover(), nullptr);
}

} // namespace
} // namespace VelLox::Gui
