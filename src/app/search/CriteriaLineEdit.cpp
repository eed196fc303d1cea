#include "app/search/CriteriaLineEdit.h"

#include <QKeyEvent>

namespace VelLox::App {

void CriteriaLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT returnKey();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace VelLox::App
