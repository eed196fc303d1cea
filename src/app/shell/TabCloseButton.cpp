/*
 * Draws a tab's close button in the current style. When not shown it stays a visible widget that
 * paints nothing and lets clicks through, so it keeps its space and the tab does not change width
 * as it comes and goes.
 */
#include "app/shell/TabCloseButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace VelLox::App {

TabCloseButton::TabCloseButton(QWidget* parent) : QAbstractButton(parent)
{
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(tr("Close Tab"));
    setAccessibleName(tr("Close Tab"));
    resize(sizeHint());
    setShown(false);
}

void TabCloseButton::setShown(bool shown)
{
    m_shown = shown;
    // Not shown, the click is the tab's.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    update();
}

QSize TabCloseButton::sizeHint() const
{
    // Polishing first lets the style and any style sheet apply before the metrics are read.
    ensurePolished();
    return {style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
            style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this)};
}

void TabCloseButton::paintEvent(QPaintEvent*)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_AutoRaise;
    // Raised marks hovering only; a pressed button gets Sunken instead, never both.
    if (isEnabled() && underMouse() && !isChecked() && !isDown())
        option.state |= QStyle::State_Raised;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &painter, this);
}

void TabCloseButton::enterEvent(QEnterEvent* event)
{
    // paintEvent reads underMouse, so crossing the edge needs a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void TabCloseButton::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace VelLox::App
