#include "guilib/widgets/TailElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace VelLox::Gui {

QString TailElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TailElidedLabel::minimumSizeHint() const
{
    // Room for the "..." alone, so a layout may give the label less than its whole text.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void TailElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine;
    style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace VelLox::Gui
