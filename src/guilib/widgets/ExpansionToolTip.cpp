/*
 * Compares the cell's text width with the room the style leaves for it, then shows or hides the
 * tool tip.
 */
#include "guilib/widgets/ExpansionToolTip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace VelLox::Gui {

bool showExpansionToolTip(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& shown)
{
    const QWidget* widget = view;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The margin Qt's styles keep on each side of item text: with 3, a text rectangle 100 wide
    // leaves room for 94.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget).width() - 2 * margin;
    // Text exactly as wide as the room counts as uncut.
    if (shown.text.isEmpty() || QFontMetrics(shown.font).horizontalAdvance(shown.text) <= room) {
        QToolTip::hideText();
        return true;
    }
    // Plain text, even when it looks like markup.
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(shown.text.toHtmlEscaped()),
                       view, shown.rect);
    return true;
}

} // namespace VelLox::Gui
