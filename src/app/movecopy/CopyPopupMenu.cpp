/*
 * Names the menu and opens it in screen coordinates; popup() returns at once, so the menu must
 * outlive the call.
 */
#include "app/movecopy/CopyPopupMenu.h"

#include <QCursor>

namespace VelLox::Gui {

CopyPopupMenu::CopyPopupMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("moveCopyMenu"));
    setTitle(QStringLiteral("Move/Copy"));
}

void CopyPopupMenu::popupAt(QWidget* view, const QPoint& point)
{
    popup(view ? view->mapToGlobal(point) : QCursor::pos());
}

} // namespace VelLox::Gui
