#include "app/search/CriteriaLineEdit.h"

#include <QKeyEvent>

namespace VelLox::App {

namespace {

bool isReturn(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

bool CriteriaLineEdit::event(QEvent* event)
{
    // Claimed before any shortcut is looked for: a window-wide Return would otherwise take it first. With
    // Ctrl or Alt held it stays the window's.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isReturn(key) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CriteriaLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReturn(event)) {
        event->accept();
        Q_EMIT returnKey();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace VelLox::App
