#pragma once

#include <QLabel>

namespace VelLox::Gui {

// A single line of plain text that ends in "..." when its width is short of it. The text is cut only when
// painted: text() and sizeHint() keep the whole of it, so a column sized from the hint never narrows itself
// on the shortened text.
class TailElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text as painted at the present width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace VelLox::Gui
