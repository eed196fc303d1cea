/*
 * Keeps the first line of a title in m_title and derives the button text from it, so shortening
 * starts from the uncut line. Pointer events and outside callers share one highlight switch, which
 * swaps the font.
 */
#include "guilib/widgets/HiliteButton.h"

namespace VelLox::Gui {

namespace {

// Titles shrink two characters at a time; a shorter one is never cut.
constexpr qsizetype kShortestTitle = 3;
constexpr qsizetype kShorteningStep = 2;

} // namespace

const QString& HiliteButton::ellipsisTail()
{
    static const QString tail = QStringLiteral("...          ");
    return tail;
}

const QString& HiliteButton::padding()
{
    static const QString spaces = QStringLiteral("          ");
    return spaces;
}

HiliteButton::HiliteButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

void HiliteButton::setTitle(const QString& title)
{
    // Splitting yields at least one part, so front() is valid even for an empty title.
    const QStringList parts = title.split(u'\n');
    m_multiLine = parts.size() > 1;
    m_title = parts.front();
    // No width limit is applied here; setMaximumWidth has to follow for a new title to be
    // shortened.
    setText(m_multiLine ? m_title + QStringLiteral("...") : m_title);
}

void HiliteButton::setMaximumWidth(int width)
{
    m_maximumWidth = width;
    shorten();
}

void HiliteButton::shorten()
{
    if (m_maximumWidth <= 0)
        return;
    qsizetype n = m_title.size();
    setText(m_title + (m_multiLine ? ellipsisTail() : padding()));
    adjustSize();
    // Five characters become 3, then 1, where the loop ends even if the button is still too wide.
    while (width() > m_maximumWidth && n >= kShortestTitle) {
        n -= kShorteningStep;
        setText(m_title.left(n) + ellipsisTail());
        adjustSize();
    }
}

void HiliteButton::enterEvent(QEnterEvent* event)
{
    setHilited(true);
    QPushButton::enterEvent(event);
}

void HiliteButton::leaveEvent(QEvent* event)
{
    setHilited(false);
    QPushButton::leaveEvent(event);
}

void HiliteButton::setHilited(bool hilited)
{
    // The saved font doubles as the state; a second highlight would otherwise save the bold font
    // as the original.
    if (hilited == m_originalFont.has_value())
        return;
    if (hilited) {
        m_originalFont = font();
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    } else {
        setFont(*m_originalFont);
        m_originalFont.reset();
    }
}

} // namespace VelLox::Gui
