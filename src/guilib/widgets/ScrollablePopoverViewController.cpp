/*
 * Fills a scroll area with rows placed by hand, without a layout. One running height is both the y
 * of the next row and the content's total: each add method makes a row there, fills it, shows it
 * and then moves the height on. Set the width before adding rows, since each row takes it when
 * made, and call getHeight after the last one, since that is what sizes the scrolled view.
 */
#include "guilib/widgets/ScrollablePopoverViewController.h"

#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/FlippedView.h"
#include "guilib/widgets/HiliteButton.h"
#include "guilib/widgets/WidgetImages.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::Gui {

namespace {

constexpr int kDetailMaximumWidth = 320;
// Rows below this y have something above them, which a header separates itself from.
constexpr int kFirstRowBelow = 10;

} // namespace

ScrollablePopoverViewController::ScrollablePopoverViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scrollablePopover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("popoverScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_documentView = new FlippedView;
    m_documentView->setObjectName(QStringLiteral("popoverDocumentView"));
    // The scroll area takes ownership of the document view.
    m_scrollView->setWidget(m_documentView);
    // The view keeps the size getHeight gives it, instead of being stretched to the viewport.
    m_scrollView->setWidgetResizable(false);
    layout->addWidget(m_scrollView);
}

// Only direct children are listed, because deleting a row deletes its contents; a recursive list
// would hold pointers to widgets already gone. The running height is 0 until the first call, so
// clear before the first fill too if the top margin is wanted.
void ScrollablePopoverViewController::clear()
{
    for (QWidget* row : m_documentView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete row;
    m_height = TopMargin;
}

// The view gets the full height and only the answer is capped. A header, two details and a button
// after clear make 5 + 30 + 50 + 35 = 120; thirty details make 755, so the answer is 700 and the
// rest scrolls.
int ScrollablePopoverViewController::getHeight()
{
    m_documentView->setGeometry(0, 0, m_width, m_height);
    return std::min(m_height, MaximumHeight);
}

void ScrollablePopoverViewController::setHandler(Action handler, QObject* target)
{
    m_handler = std::move(handler);
    m_target = target;
}

// Places the row at the running height but does not advance it. The caller must add the same
// height afterwards, or the next row would cover this one.
FlippedView* ScrollablePopoverViewController::makeRow(int height)
{
    // Shown by the caller once filled: a child added to a row already shown would stay hidden, and a list
    // refilled while on screen would show empty rows.
    auto* row = new FlippedView(m_documentView);
    row->setGeometry(0, m_height, m_width, height);
    return row;
}

HiliteButton* ScrollablePopoverViewController::makeButtonWithFrame(QWidget* row, const QRect& frame,
                                                                   const QString& title, const QIcon& image,
                                                                   Action action)
{
    auto* button = new HiliteButton(row);
    button->setGeometry(frame);
    // The leading space keeps the title off the icon.
    button->setTitle(QStringLiteral(" %1").arg(title));
    button->setIcon(image);
    button->setStyleSheet(QStringLiteral("text-align: left; border: none;"));
    // The handler is chosen and copied now, so a later setHandler does not affect buttons already
    // made. With neither an action nor a handler, a click does nothing.
    Action run = action ? std::move(action) : m_handler;
    if (run)
        connect(button, &QPushButton::clicked, button, [run, button] { run(button); });
    return button;
}

QFrame* ScrollablePopoverViewController::makeHorizontalLineWithFrame(QWidget* row, const QRect& frame)
{
    auto* line = new QFrame(row);
    // One unit tall whatever height the frame has; addHeader passes 5.
    line->setGeometry(frame.x(), frame.y(), frame.width(), 1);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, QColor::fromRgbF(0.9, 0.9, 0.9, 0.9));
    line->setPalette(colours);
    line->setObjectName(QStringLiteral("popoverSeparator"));
    return line;
}

void ScrollablePopoverViewController::addHeader(const QString& title, const QString& imageName)
{
    FlippedView* row = makeRow(HeaderHeight);
    row->setObjectName(QStringLiteral("popoverHeader"));
    // After clear the height is 5, so a first header gets no line; one that follows another header
    // starts at 35 and does.
    if (m_height > kFirstRowBelow)
        makeHorizontalLineWithFrame(row, QRect(0, 0, m_width, 5));
    int x = 5;
    if (!imageName.isEmpty()) {
        auto* image = new QLabel(row);
        image->setGeometry(1, 4, 20, 18);
        image->setPixmap(WidgetImages::icon(imageName).pixmap(16, 16));
        x = 20;
    }
    auto* label = new QLabel(title, row);
    label->setGeometry(x, 5, 300, 25);
    QFont bold = QApplication::font();
    bold.setBold(true);
    label->setFont(bold);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    row->show();
    m_height += HeaderHeight;
}

void ScrollablePopoverViewController::addDetails(const QString& title, const QString& imageName,
                                                 Action action, const QString& identifier)
{
    // An empty name skips the image lookup and gives a button without an icon.
    addDetails(title, imageName.isEmpty() ? QIcon() : WidgetImages::icon(imageName), std::move(action),
               identifier);
}

void ScrollablePopoverViewController::addDetails(const QString& title, const QIcon& image, Action action,
                                                 const QString& identifier)
{
    FlippedView* row = makeRow(DetailHeight);
    row->setObjectName(QStringLiteral("popoverDetails"));
    HiliteButton* button = makeButtonWithFrame(row, QRect(10, 0, 490, 20), title, image, std::move(action));
    button->setFont(QApplication::font());
    // A long title can be cut off by the button's width, so the tooltip carries all of it.
    button->setToolTip(title);
    // The action receives the button as its sender and can read this property to tell which row
    // was clicked.
    button->setProperty("identifier", identifier);
    // Narrows the 490 set above to 320, so the button ends at x = 330, level with the controls of
    // prompt rows.
    button->setMaximumWidth(kDetailMaximumWidth);
    row->show();
    m_height += DetailHeight;
}

// Takes over the control: it becomes a child of the row and is deleted with it by clear.
void ScrollablePopoverViewController::addPrompt(const QString& prompt, QWidget* control, const QString& help)
{
    FlippedView* row = makeRow(PromptHeight);
    row->setObjectName(QStringLiteral("popoverPrompt"));
    auto* label = new QLabel(prompt, row);
    // Ends at 10 + 140 = 150, where the controls made by the controlFor methods begin.
    label->setGeometry(10, 13, 140, 28);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The label's frame meets the control's: its text keeps a gap from the control.
    label->setContentsMargins(0, 0, 8, 0);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Read before the reparenting, because setParent moves a widget to (0, 0) and hides it; hence
    // also the show() below.
    const QRect frame = control->geometry();
    control->setParent(row);
    control->setGeometry(frame);
    control->setToolTip(QString(help).replace(u'|', u'\n'));
    control->show();
    row->show();
    m_height += PromptHeight;
}

void ScrollablePopoverViewController::addButton(const QString& title, Action action)
{
    FlippedView* row = makeRow(ButtonHeight);
    row->setObjectName(QStringLiteral("popoverButton"));
    auto* button = new QPushButton(title, row);
    button->setGeometry(290, 10, 50, 20);
    // Same choice as in makeButtonWithFrame: the button's own action first, then the shared
    // handler, otherwise no connection.
    if (Action run = action ? std::move(action) : m_handler)
        connect(button, &QPushButton::clicked, button, [run, button] { run(button); });
    row->show();
    m_height += ButtonHeight;
}

// Like the other controlFor methods, returns a control without a parent, already placed for a
// prompt row; the caller owns it until addPrompt takes it.
QComboBox* ScrollablePopoverViewController::controlForChoices(const QStringList& choices,
                                                              const QString& value)
{
    auto* box = new QComboBox;
    // An editable box can show a value that is not among the choices; otherwise setCurrentText
    // would only select a matching entry.
    box->setEditable(true);
    box->addItems(choices);
    box->setCurrentText(value);
    box->setGeometry(150, 8, 180, 25);
    return box;
}

DatePickerWithPopup* ScrollablePopoverViewController::controlForDate(const QDate& date)
{
    auto* picker = new DatePickerWithPopup;
    // From y = 8 with a height of 25 it ends at 33, inside the 35 of a prompt row.
    picker->setGeometry(150, 8, 180, 25);
    picker->setDateValue(date);
    return picker;
}

QLineEdit* ScrollablePopoverViewController::controlForText(const QString& text, const QString& placeholder)
{
    auto* field = new QLineEdit(text);
    // Lower than the other controls but starting 2 further down, so its middle, at 20, sits almost
    // level with theirs.
    field->setGeometry(150, 10, 180, 20);
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace VelLox::Gui
