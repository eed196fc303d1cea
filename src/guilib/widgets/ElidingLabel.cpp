#include "guilib/widgets/ElidingLabel.h"

namespace VelLox::Gui {

void ElidingLabel::setFullText(const QString& text)
{
    m_fullText = text;
    elide();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    elide();
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, m_mode, width());
    setText(shown);
    if (m_fullTextToolTip)
        setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace VelLox::Gui
