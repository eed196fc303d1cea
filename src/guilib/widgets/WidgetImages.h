#pragma once

#include <QIcon>
#include <QString>

namespace VelLox::Gui {

// The widgets' own artwork, by the names the interface uses ("tableview_tick", "print", ...).
class WidgetImages
{
public:
    // ":/vellox/<name>", the resource registered on first use.
    static QString path(const QString& name);
    static QIcon icon(const QString& name);
};

} // namespace VelLox::Gui
