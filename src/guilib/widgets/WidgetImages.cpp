#include "guilib/widgets/WidgetImages.h"

static void initWidgetImages()
{
    Q_INIT_RESOURCE(widgets);
}

namespace VelLox::Gui {

QString WidgetImages::path(const QString& name)
{
    static const bool registered = (initWidgetImages(), true);
    (void)registered;
    return QStringLiteral(":/vellox/") + name;
}

QIcon WidgetImages::icon(const QString& name)
{
    return QIcon(path(name));
}

} // namespace VelLox::Gui
