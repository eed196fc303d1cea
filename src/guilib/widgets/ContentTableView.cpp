/*
 * Translates keys into table actions in tableKey(), which both handlers ask so that they agree.
 * Accepting the ShortcutOverride makes Qt deliver the key as an ordinary press instead of a
 * shortcut, and keyPressEvent() then carries it out. Other keys go on to QTableView.
 */
#include "guilib/widgets/ContentTableView.h"

#include <QKeyEvent>

namespace VelLox::Gui {
namespace {

enum class TableKey { None, QuickLook, SelectAll, DeselectAll };

TableKey tableKey(const QKeyEvent* event)
{
    // Modifiers are not looked at here, so Shift+Space counts as the space bar too.
    if (event->key() == Qt::Key_Space)
        return TableKey::QuickLook;
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier))
        return (event->modifiers() & Qt::ShiftModifier) ? TableKey::DeselectAll : TableKey::SelectAll;
    return TableKey::None;
}

} // namespace

bool ContentTableView::event(QEvent* event)
{
    // The window's own Select All must not take the key from the table that has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (tableKey(key) == TableKey::SelectAll || tableKey(key) == TableKey::DeselectAll) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void ContentTableView::keyPressEvent(QKeyEvent* event)
{
    switch (tableKey(event)) {
    case TableKey::QuickLook:
        // The key is accepted even without a target, so the space bar never reaches QTableView's
        // own handling.
        if (m_onQuicklook)
            m_onQuicklook();
        event->accept();
        return;
    case TableKey::SelectAll:
        selectAll();
        event->accept();
        return;
    case TableKey::DeselectAll:
        clearSelection();
        event->accept();
        return;
    case TableKey::None:
        break;
    }
    QTableView::keyPressEvent(event);
}

} // namespace VelLox::Gui
