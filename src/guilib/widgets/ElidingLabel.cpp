/*
 * Keeps the uncut text apart from the label's shown text, so each new text and each resize cuts
 * afresh from the whole.
 */
#include "guilib/widgets/ElidingLabel.h"

namespace VelLox::Gui {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setFullText(const QString& text)
{
    m_fullText = text;
    elide();
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width());
    setText(shown);
    // An empty tool tip shows nothing.
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace VelLox::Gui
