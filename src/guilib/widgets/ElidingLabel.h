#pragma once

#include <QLabel>

namespace VelLox::Gui {

// A single-line read-only text cut in the middle to its width; the full text shows as a tooltip when cut.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    // Plain text: a name such as "<b>draft</b>" is shown as written, not as markup.
    explicit ElidingLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullText;
};

} // namespace VelLox::Gui
