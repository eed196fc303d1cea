#include "guilib/widgets/MenuItems.h"

#include <QAction>

namespace VelLox::Gui::MenuItems {

void post(QObject* context, std::function<void()> work)
{
    if (context && work)
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QMetaObject::Connection connect(QAction* item, QObject* context, std::function<void()> work)
{
    return QObject::connect(item, &QAction::triggered, context, deferred(context, std::move(work)));
}

} // namespace VelLox::Gui::MenuItems
