/*
 * Runs one drag from start to end and returns the action the drop took.
 */
#include "platform/QtDrag.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>

namespace VelLox::Platform {

Qt::DropAction QtDrag::exec(QWidget* source, QMimeData* data, Qt::DropActions inside, Qt::DropActions outside)
{
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    const Qt::DropActions offered = inside | outside;
    // Inside Move with outside Copy gives Copy as preferred.
    const Qt::DropAction preferred = offered & Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction;
    return drag->exec(offered, preferred);
}

} // namespace VelLox::Platform
