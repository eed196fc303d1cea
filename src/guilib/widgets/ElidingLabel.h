#pragma once

#include <QLabel>

namespace VelLox::Gui {

// A single-line read-only text cut in the middle (or where set) to its width; the full text shows as a
// tooltip when cut, unless the owner keeps a tooltip of its own.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    void setElideMode(Qt::TextElideMode mode);
    void setShowsFullTextAsToolTip(bool shows) { m_fullTextToolTip = shows; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
    bool m_fullTextToolTip = true;
};

} // namespace VelLox::Gui
