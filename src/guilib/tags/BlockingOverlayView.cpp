/*
 * Lays a faintly dark child widget over the whole of another widget and accepts presses, releases
 * and context menu requests there, so that Qt does not pass them up to the covered parent.
 */
#include "guilib/tags/BlockingOverlayView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace VelLox::Gui {

BlockingOverlayView::BlockingOverlayView(QWidget* covered) : QWidget(covered), m_beep(&QApplication::beep)
{
    setObjectName(QStringLiteral("blockingOverlay"));
    setGeometry(covered->rect());
    // A child gets no event when its parent is resized, so the filter watches for it.
    covered->installEventFilter(this);
    raise();
}

bool BlockingOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BlockingOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 26 out of 255 darkens by about 10 percent.
    painter.fillRect(rect(), QColor(0, 0, 0, 26));
}

void BlockingOverlayView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    switch (event->button()) {
    case Qt::LeftButton:
    case Qt::RightButton:
    case Qt::MiddleButton:
        break;
    default:
        if (m_beep)
            m_beep();
    }
}

void BlockingOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void BlockingOverlayView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void BlockingOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace VelLox::Gui
