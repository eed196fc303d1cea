/*
 * Exercises two stacked widgets: a popover list that scrolls, and a palette of sections that open
 * and close. The popover adds up fixed row heights as rows are added, caps the height it asks for,
 * and passes clicks on its rows to one handler. A palette section pairs a header with a body; the
 * header's button switches the state at once, while the body's height follows in an animation, so
 * those checks wait with the event loop running. Several tests also render the widget and expect a
 * picture that is not empty.
 */
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/ElidingLabel.h"
#include "guilib/widgets/FlippedStackView.h"
#include "guilib/widgets/PaletteBodyController.h"
#include "guilib/widgets/PaletteController.h"
#include "guilib/widgets/PaletteSection.h"
#include "guilib/widgets/ScrollablePopoverViewController.h"

#include "qtsupport/QtTestHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

int separators(QWidget* row)
{
    // The search covers the whole subtree, so pass a single header row; the document view would
    // give the count for all rows together.
    return int(row->findChildren<QFrame*>("popoverSeparator").size());
}

TEST(ScrollablePopover, HeightsSeparatorsAndTheCap)
{
    ScrollablePopoverViewController popover;
    // A new popover has no content height, whereas after clear() getHeight() is 5, as the end of
    // this test shows.
    EXPECT_EQ(popover.contentHeight(), 0);
    popover.setWidth(340);
    popover.clear();
    popover.addHeader("Search in", "quicksearch");
    for (const char* choice : {"Everywhere", "This folder", "Names only"})
        popover.addDetails(choice, "", nullptr, choice);
    // A base of 5, a header of 30 and three rows of 25 make 110. A change to any row height in the
    // popover has to be carried into these sums.
    EXPECT_EQ(popover.getHeight(), 5 + 30 + 3 * 25);
    const auto headers = popover.documentView()->findChildren<QWidget*>("popoverHeader");
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(separators(headers.front()), 0);
    popover.addHeader("Recent", "");
    // A header gets a separator only when something stands above it, so the first has none. The
    // last child found is the header added last, because children are listed in the order they
    // were added.
    EXPECT_EQ(separators(popover.documentView()->findChildren<QWidget*>("popoverHeader").back()), 1);

    // These 30 rows alone need 750, which is past the cap of 700. The height asked for stops
    // there, but the document view keeps its full height so that the rest can be scrolled to.
    for (int i = 0; i < 30; ++i)
        popover.addDetails(QStringLiteral("Search %1").arg(i), "", nullptr, {});
    EXPECT_GT(popover.contentHeight(), 700);
    EXPECT_EQ(popover.getHeight(), 700);
    EXPECT_EQ(popover.documentView()->height(), popover.contentHeight());
    popover.clear();
    EXPECT_EQ(popover.getHeight(), 5);
}

TEST(ScrollablePopover, PromptsButtonsAndThePicture)
{
    ScrollablePopoverViewController popover;
    popover.setWidth(340);
    popover.clear();
    QStringList chosen;
    // The handler is told only which object was clicked; the row is recognised by the "identifier"
    // property, which holds the last argument of addDetails().
    popover.setHandler([&](QObject* sender) { chosen << sender->property("identifier").toString(); },
                       &popover);
    popover.addHeader("Quick Search", "quicksearch");
    popover.addDetails("Name contains \"budget\"", "quicksearch", nullptr, "name");
    // A title too long for the width must not make its row taller: the sum below still counts 25
    // for it.
    popover.addDetails("A very long saved search name that does not fit into the popover at all", "", nullptr,
                       "long");
    auto* field = ScrollablePopoverViewController::controlForText("", "Customer name");
    popover.addPrompt("Customer:", field, "The customer|as on the invoice");
    // A "|" in the help text stands for a line break in the tooltip.
    EXPECT_EQ(field->toolTip(), "The customer\nas on the invoice");
    // The field starts at 150 and is 180 wide, so it ends at 330 and leaves 10 free of the
    // popover's 340.
    EXPECT_EQ(field->geometry(), QRect(150, 10, 180, 20));
    // The prompt's text ends short of the field.
    const auto* label = field->parentWidget()->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_LE(label->geometry().left() + label->contentsRect().right(), field->geometry().left() - 6);
    auto* choices = ScrollablePopoverViewController::controlForChoices({"Open", "Closed"}, "Open");
    popover.addPrompt("Status:", choices, "");
    EXPECT_EQ(choices->count(), 2);
    auto* date = ScrollablePopoverViewController::controlForDate(QDate(2025, 3, 1));
    popover.addPrompt("Due:", date, "");
    EXPECT_EQ(date->dateValue(), QDate(2025, 3, 1));
    EXPECT_TRUE(date->calendarPopup());
    popover.addButton("Find", nullptr);
    // Base 5, header 30, two rows of 25, three prompts of 35 and the button's 35 make 225.
    EXPECT_EQ(popover.getHeight(), 5 + 30 + 2 * 25 + 3 * 35 + 35);

    auto buttons = popover.documentView()->findChildren<QPushButton*>();
    ASSERT_GE(buttons.size(), 2);
    // The first button belongs to the first details row. click() calls the handler before it
    // returns, so the result can be checked without waiting.
    buttons.front()->click();
    EXPECT_EQ(chosen, QStringList{"name"});

    popover.resize(340, popover.getHeight());
    EXPECT_FALSE(VelLox::Test::grabToPng(&popover, "popover").isEmpty());
}

// A list on screen is refilled for every answer (the quick-search popover): the new rows' texts and buttons
// must show, not only the rows.
TEST(ScrollablePopover, AListRefilledOnScreenShowsItsEntries)
{
    ScrollablePopoverViewController popover;
    popover.setWidth(340);
    popover.addHeader("First answer", "");
    popover.addDetails("old.txt", "", nullptr, "old");
    popover.resize(340, popover.getHeight());
    popover.show();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return popover.isVisible(); }));

    popover.clear();
    popover.addHeader("Second answer", "quicksearch");
    popover.addDetails("new.txt", "quicksearch", nullptr, "new");
    auto* field = ScrollablePopoverViewController::controlForText("", "Value");
    popover.addPrompt("Value:", field, "");
    popover.addButton("Find", nullptr);
    popover.resize(340, popover.getHeight());
    // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown
    // explicitly. Every descendant is checked, since a visible row can still hold a hidden label
    // or button.
    for (QWidget* child : popover.documentView()->findChildren<QWidget*>()) {
        // A line edit manages the visibility of its own inner widgets, so these are left out.
        if (qobject_cast<QLineEdit*>(child->parentWidget()))
            continue;
        EXPECT_TRUE(child->isVisible())
            << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
    EXPECT_FALSE(VelLox::Test::grabToPng(&popover, "popover-refilled").isEmpty());
}

// A body of a fixed height with a line of text.
class TextBody : public PaletteBodyController
{
public:
    explicit TextBody(const QString& text, int height) : m_text(text), m_height(height) {}

protected:
    QWidget* makeView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new QLabel(m_text));
        // The height set here is what the body later reports as its expanded height: 40 for the
        // "Project" section.
        view->resize(320, m_height);
        return view;
    }

private:
    QString m_text;
    int m_height;
};

TEST(Palette, SectionsInOrderClosedBodiesHiddenAndAnimated)
{
    PaletteController palette;
    // The last argument is the starting state, 1 for open and 0 for closed.
    auto* info = new PaletteSection(new TextBody("Size: 12 KB\nCreated: today", 60), "Extended File Info", 1);
    auto* tags = new PaletteSection(new TextBody("Customer: Acme", 40), "Project", 0);
    palette.addSection(info);
    palette.addSection(tags);
    // Adding sections does not build the view; the first call of view() does. Sections must work
    // on both sides of that moment, hence one more is added afterwards.
    EXPECT_FALSE(palette.isViewLoaded());
    FlippedStackView* view = palette.view();
    auto* later = new PaletteSection(
        new TextBody("Added after loading", 30),
        "A section title far longer than the palette is wide, which must not widen the header", 1);
    palette.addSection(later);
    // Each section takes two places in the stack, header then body, in the order added. A closed
    // body keeps its place and is merely hidden.
    const QList<QWidget*> expected{info->header(),       info->body()->view(), tags->header(),
                                   tags->body()->view(), later->header(),      later->body()->view()};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(view->stackLayout()->itemAt(i)->widget(), expected.at(i)) << i;

    view->resize(320, 260);
    view->show();
    EXPECT_TRUE(tags->body()->view()->isHidden());
    EXPECT_EQ(tags->state(), 0);
    // A closed body still knows its full height, which the opening animation needs as its target.
    EXPECT_EQ(tags->body()->expandedHeight(), 40);
    EXPECT_LE(later->header()->width(), 320);
    EXPECT_LE(later->header()->titleField()->geometry().right(), later->header()->width() - 8);
    EXPECT_FALSE(VelLox::Test::grabToPng(view, "palette").isEmpty());

    tags->header()->showHideButton()->click();
    EXPECT_EQ(tags->state(), 1);
    EXPECT_FALSE(tags->body()->view()->isHidden());
    // State and visibility change with the click, but the height reaches 40 only when the
    // animation is over.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !tags->body()->isAnimating(); }));
    EXPECT_EQ(tags->body()->heightConstraint(), 40);

    info->header()->showHideButton()->click();
    // Closing runs the other way: the body stays visible while it shrinks and is hidden at the
    // end. This check must come before the wait, which lets the animation run.
    EXPECT_FALSE(info->body()->view()->isHidden());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return info->body()->view()->isHidden(); }));
    EXPECT_EQ(info->body()->heightConstraint(), 0);

    info->setState(1);
    EXPECT_FALSE(info->body()->view()->isHidden());
    EXPECT_EQ(info->state(), 1);
}

} // namespace
} // namespace VelLox::Gui
