/*
 * Shows one row of a heading list by filling a fixed set of child widgets from a shared row
 * record. The constructor builds the children once; setTved writes texts, fonts, colours and
 * visibility into them and can be called again to give the cell another row. Hovering changes just
 * the add and remove buttons, reading the record as it stands at that moment. Whether the row is a
 * header with a gradient is decided in drawsHeaderBackground, which both the palette choice in
 * setTved and paintEvent ask, so text and background agree.
 */
#include "guilib/widgets/NSTableCellViewEx.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::Gui {

NSTableCellViewEx::NSTableCellViewEx(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_imageButton = new QToolButton(this);
    m_imageButton->setObjectName(QStringLiteral("imageButton"));
    m_imageButton->setCheckable(true);
    m_imageButton->setAutoRaise(true);
    m_imageButton->setArrowType(Qt::RightArrow);
    // Follows the checked state rather than the click, so the arrow also turns when setTved checks
    // the button from the record.
    connect(m_imageButton, &QToolButton::toggled, this,
            [this](bool on) { m_imageButton->setArrowType(on ? Qt::DownArrow : Qt::RightArrow); });
    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedSize(16, 16);
    row->addWidget(m_imageButton);
    row->addWidget(m_imageView);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_textField = new QLabel(this);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_middleLine = new QFrame(this);
    m_middleLine->setObjectName(QStringLiteral("middleLine"));
    m_middleLine->setFrameShape(QFrame::HLine);
    m_middleLine->setFrameShadow(QFrame::Sunken);
    m_detailTextField = new QLabel(this);
    m_detailTextField->setObjectName(QStringLiteral("detailTextField"));
    // Account and mailbox names are shown as written, never as markup.
    for (QLabel* label : {m_textField.data(), m_detailTextField.data()})
        label->setTextFormat(Qt::PlainText);
    texts->addWidget(m_textField);
    texts->addWidget(m_middleLine);
    texts->addWidget(m_detailTextField);
    // The stretch gives the texts all spare width and keeps the buttons at the right edge.
    row->addLayout(texts, 1);
    m_addTextButton = new QPushButton(tr("Add"), this);
    m_addTextButton->setObjectName(QStringLiteral("addTextButton"));
    m_addButton = new QPushButton(QStringLiteral("+"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_removeTextButton = new QPushButton(tr("Remove"), this);
    m_removeTextButton->setObjectName(QStringLiteral("removeTextButton"));
    for (QPushButton* button : {m_addTextButton.data(), m_addButton.data(), m_removeTextButton.data()}) {
        button->setFlat(true);
        button->hide();
        row->addWidget(button);
    }
    // As wide as its sign, not a push button's usual width: the heading beside it keeps its room.
    m_addButton->setFixedWidth(m_addButton->fontMetrics().horizontalAdvance(m_addButton->text()) + 16);
}

void NSTableCellViewEx::setTved(std::shared_ptr<NSTableViewExData> data)
{
    // The record must not be null, as it is read at once; the cell then shares it with the caller
    // and sees later changes to it.
    m_tved = std::move(data);
    const NSTableViewExData& model = *m_tved;
    m_textField->setText(model.heading);
    m_textField->setToolTip(model.heading);
    m_detailTextField->setText(model.subheading);
    m_removeTextButton->hide();
    const QString row = QString::number(model.row);
    if (model.canRemove && model.parentCanNudge()) {
        m_addButton->hide();
        m_removeTextButton->setProperty("identifier", row);
    } else if (model.canAdd && model.parentCanNudge()) {
        m_addButton->show();
        m_addButton->setProperty("identifier", row);
        m_addTextButton->setProperty("identifier", row);
    } else {
        m_addButton->hide();
    }
    if (model.canExpand) {
        // Emits toggled when the state differs from the previous row's; a listener that wants the
        // user's clicks alone should use clicked.
        m_imageButton->setChecked(model.isExpanded);
        m_imageButton->show();
    } else {
        m_imageButton->hide();
        m_imageView->setPixmap(model.image.pixmap(16, 16));
    }
    // Starts from the application's font each time, so bold from an earlier heading row does not
    // stay on a detail row.
    QFont heading = QApplication::font();
    if (!model.subheading.isEmpty()) {
        m_middleLine->hide();
        m_detailTextField->show();
        if (!model.canExpand)
            m_imageView->show();
    } else {
        heading.setBold(true);
        m_imageView->hide();
        m_detailTextField->hide();
        m_middleLine->setHidden(model.isExpanded);
    }
    m_textField->setFont(heading);
    // A heading is drawn on a fixed light gradient: its text and flat buttons stay dark whatever the palette.
    QPalette text = palette();
    // Reads isSelected, so that flag must be up to date before setTved; a later change of
    // selection needs another call to recolour the texts.
    if (drawsHeaderBackground()) {
        // Inside an item view the label draws with Text (the viewport's background is Base).
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            text.setColor(role, QColor(0x20, 0x20, 0x20));
    }
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_textField, m_addButton, m_addTextButton, m_removeTextButton})
        widget->setPalette(text);
    // The gradient may come or go while the children stay the same, so the cell itself has to be
    // repainted.
    update();
}

void NSTableCellViewEx::mouseEntered()
{
    if (!m_tved)
        return;
    const bool adding = m_tved->canAdd && m_tved->parentCanNudge();
    m_addButton->setVisible(adding);
    m_addTextButton->setVisible(adding);
    if (m_tved->canRemove && m_tved->parentCanNudge()) {
        // The title is chosen as the pointer enters; if isDeleted changes under a resting pointer,
        // it shows at the next entry.
        m_removeTextButton->setText(m_tved->isDeleted ? tr("Restore") : tr("Remove"));
        m_removeTextButton->show();
    } else {
        m_removeTextButton->hide();
    }
}

void NSTableCellViewEx::mouseExited()
{
    if (!m_tved)
        return;
    // Takes away the worded button only; the "+" keeps its visibility.
    if (m_tved->canAdd)
        m_addTextButton->hide();
    if (m_tved->canRemove)
        m_removeTextButton->hide();
}

int NSTableCellViewEx::widthForWholeTexts() const
{
    if (!m_tved)
        return 0;
    // The cast holds because the constructor installs a QHBoxLayout; replacing that layout means
    // changing this too.
    const auto* row = static_cast<const QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    // Qt can report a negative spacing when the style has no single value for it.
    const int spacing = std::max(0, row->spacing());
    const auto textWidth = [](const QLabel* label) {
        // Asks isHidden, not isVisible: in a cell not yet on screen every child is invisible, and
        // the texts would measure 0.
        return label->isHidden() ? 0 : label->fontMetrics().horizontalAdvance(label->text());
    };
    QList<int> parts = {m_tved->canExpand ? m_imageButton->sizeHint().width() : m_imageView->width(),
                        std::max(textWidth(m_textField), textWidth(m_detailTextField))};
    // Counted whether or not the buttons show now, so the width does not change as the pointer
    // comes and goes.
    if (m_tved->parentCanNudge() && m_tved->canAdd)
        parts << m_addButton->width() << m_addTextButton->sizeHint().width();
    if (m_tved->parentCanNudge() && m_tved->canRemove) {
        // Its title follows the row's state: room for the wider one.
        QPushButton probe;
        // A scratch button does the measuring, so the one in the cell keeps its title.
        probe.setFlat(true);
        int widest = 0;
        for (const QString& title : {tr("Remove"), tr("Restore")}) {
            probe.setText(title);
            widest = std::max(widest, probe.sizeHint().width());
        }
        parts << widest;
    }
    // One gap fewer than parts: margins 4 + 4, spacing 6 and parts 16, 120, 30 and 40 give 8 + 18
    // + 206 = 232.
    int width = margins.left() + margins.right() + spacing * int(parts.size() - 1);
    for (int part : parts)
        width += part;
    return width;
}

bool NSTableCellViewEx::drawsHeaderBackground() const
{
    return m_tved && m_tved->subheading.isEmpty() && !m_tved->isSelected;
}

void NSTableCellViewEx::enterEvent(QEnterEvent* event)
{
    mouseEntered();
    QWidget::enterEvent(event);
}

void NSTableCellViewEx::leaveEvent(QEvent* event)
{
    mouseExited();
    QWidget::leaveEvent(event);
}

void NSTableCellViewEx::keyPressEvent(QKeyEvent* event)
{
    // Ignored, key presses go on to the parent widget.
    event->ignore();
}

void NSTableCellViewEx::paintEvent(QPaintEvent*)
{
    // Detail and selected rows paint nothing here, so what lies behind the cell shows through.
    if (!drawsHeaderBackground())
        return;
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(0.96, 0.98, 1.0));
    gradient.setColorAt(1, QColor::fromRgbF(0.84, 0.88, 0.92));
    painter.fillRect(rect(), gradient);
}

} // namespace VelLox::Gui
