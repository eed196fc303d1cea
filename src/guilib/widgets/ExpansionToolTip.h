#pragma once

class QAbstractItemView;
class QHelpEvent;
class QStyleOptionViewItem;

namespace VelLox::Gui {

// The expansion tool tip of an item view's cell: for a tool-tip event over a cell whose text, laid out as
// `shown` (the option the cell is painted with), is cut, the whole text shows as plain text; over a cell
// that shows all of it, any tool tip goes. Returns true: the event is handled.
bool showExpansionToolTip(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& shown);

} // namespace VelLox::Gui
