#pragma once

#include <QIcon>
#include <QString>

class QPalette;

namespace VelLox::Gui {

// The widgets' own artwork, by the names the interface uses ("tableview_tick", "print", ...).
class WidgetImages
{
public:
    // ":/vellox/<name>", the resource registered on first use.
    static QString path(const QString& name);
    // The image as drawn for the application's palette (below).
    static QIcon icon(const QString& name);
    // Under a dark palette the drawings' dark blue strokes and fills turn light blue, so that they stand
    // out from a dark toolbar or window; under a light one, and for pictures that are not drawings, the
    // image is returned as it stands.
    static QIcon icon(const QString& name, const QPalette& palette);
    // The same for an image at any path (another resource's), under the application's palette.
    static QIcon fromFile(const QString& file);

private:
    static QIcon drawnFor(const QString& file, const QPalette& palette);
    static QIcon recolouredDrawing(const QString& file);
};

} // namespace VelLox::Gui
