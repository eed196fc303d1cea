/*
 * Sends wheel events straight to fields inside a scroll area, then reads the scroll bar and the
 * field values to see which of them took the turn. The area is set up before it has any fields, so
 * they must be covered as they are added.
 */
#include "guilib/widgets/WheelScrollsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// A delta of -120 is one notch downwards. The event is delivered synchronously, and Qt passes it
// on to the parent widgets if the field ignores it.
void turnWheel(QWidget* field, int delta)
{
    QWheelEvent event(QPointF(4, 4), field->mapToGlobal(QPointF(4, 4)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &event);
}

// Rows added to a scrolling page after it was set up (a search's condition rows, a rule's conditions): a
// wheel over a closed list, a number or a date without the focus scrolls the page; with the focus it steps.
TEST(WheelScrollsPage, FieldsWithoutFocusLetThePageScrollAddedOnesToo)
{
    QScrollArea area;
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    area.setWidget(page);
    area.setWidgetResizable(true);
    keepWheelForScrolling(&area);
    auto* combo = new QComboBox;
    combo->addItems({"is", "is not", "contains"});
    // The middle entry, so a step in either direction would show.
    combo->setCurrentIndex(1);
    auto* number = new QSpinBox;
    number->setValue(10);
    auto* date = new QDateEdit(QDate(2026, 12, 25));
    for (QWidget* field : std::initializer_list<QWidget*>{combo, number, date}) {
        // Three fields of at least 200 pixels in an area 250 high guarantee something to scroll.
        field->setMinimumHeight(200);
        rows->addWidget(field);
    }
    area.resize(300, 250);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (QWidget* field : std::initializer_list<QWidget*>{combo, number, date}) {
        SCOPED_TRACE(field->metaObject()->className());
        // Unlike WheelFocus, StrongFocus does not let a wheel turn give the field the focus.
        EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus);
        bar->setValue(0);
        // Takes the focus from the field of the previous round.
        area.setFocus();
        const int index = combo->currentIndex();
        const int value = number->value();
        const QDate day = date->date();
        turnWheel(field, -120);
        EXPECT_GT(bar->value(), 0) << "the page did not scroll";
        EXPECT_EQ(combo->currentIndex(), index);
        EXPECT_EQ(number->value(), value);
        EXPECT_EQ(date->date(), day);
        field->setFocus();
        turnWheel(field, -120);
        EXPECT_TRUE(combo->currentIndex() != index || number->value() != value || date->date() != day)
            << "a focused field ignores the wheel";
    }
}

} // namespace
} // namespace VelLox::Gui
