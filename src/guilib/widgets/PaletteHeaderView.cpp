/*
 * Lays out a fixed-height line with an arrow button and a title, and reports clicks through one
 * callback. The button's checked flag is the only record of the state: setting it from code moves
 * the arrow, while a click also runs the callback.
 */
#include "guilib/widgets/PaletteHeaderView.h"

#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/widgets/ElidingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace VelLox::Gui {

PaletteHeaderView::PaletteHeaderView(const QString& title, int state, QWidget* parent)
    : QWidget(parent), m_title(title), m_showHideButton(new QToolButton(this)),
      m_titleField(new ElidingLabel(this))
{
    setObjectName(QStringLiteral("paletteHeader"));
    setFixedHeight(Height);
    setMinimumWidth(0);
    // Without this Qt would not paint the Window colour set below as the background of a child
    // widget.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, VelLoxStyle::detailSectionHeaderColor());
    setPalette(colours);

    auto* layout = new QHBoxLayout(this);
    // The title gets what the margins, the button and the spacing leave: a header 320 wide gives
    // it 320 − 8 − 14 − 8 − 8 = 282.
    layout->setContentsMargins(Margin, 0, Margin, 0);
    layout->setSpacing(Margin);
    m_showHideButton->setObjectName(QStringLiteral("showHideButton"));
    m_showHideButton->setCheckable(true);
    m_showHideButton->setAutoRaise(true);
    m_showHideButton->setFixedSize(14, 14);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setFullText(title);
    m_titleField->setFont(VelLoxStyle::detailSectionHeaderFont());
    m_titleField->setTextInteractionFlags(Qt::NoTextInteraction);
    // A long title never widens the header: it is cut inside the right margin.
    m_titleField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette text = m_titleField->palette();
    // The header lies on the pane's ground, the palette's base: its black turns light on a dark ground.
    text.setColor(
        QPalette::WindowText,
        VelLoxStyle::readableTextOn(text.color(QPalette::Base), VelLoxStyle::detailSectionHeaderTextColor()));
    m_titleField->setPalette(text);
    layout->addWidget(m_showHideButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_titleField, 1, Qt::AlignVCenter);
    setState(state);
    // toggled fires for clicks and for setChecked alike, so the arrow follows both.
    connect(m_showHideButton, &QToolButton::toggled, this,
            [this](bool on) { m_showHideButton->setArrowType(on ? Qt::DownArrow : Qt::RightArrow); });
    // clicked does not fire for setChecked, so setState never runs the callback and a section can
    // set the state without starting an animation.
    connect(m_showHideButton, &QToolButton::clicked, this, &PaletteHeaderView::onShowHide);
}

void PaletteHeaderView::setTitle(const QString& title)
{
    m_title = title;
    m_titleField->setFullText(title);
}

int PaletteHeaderView::state() const
{
    return m_showHideButton->isChecked() ? 1 : 0;
}

// Any value other than 1 closes. The arrow is set directly because toggled stays silent when the
// flag does not change, and because the constructor calls this before connecting it.
void PaletteHeaderView::setState(int state)
{
    m_showHideButton->setChecked(state == 1);
    m_showHideButton->setArrowType(state == 1 ? Qt::DownArrow : Qt::RightArrow);
}

QToolButton* PaletteHeaderView::showHideButton() const
{
    return m_showHideButton;
}

ElidingLabel* PaletteHeaderView::titleField() const
{
    return m_titleField;
}

// Qt flips the checked flag before it emits clicked, so state() is already the new state here.
void PaletteHeaderView::onShowHide()
{
    if (m_toggle)
        m_toggle(state());
}

} // namespace VelLox::Gui
