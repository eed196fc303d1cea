#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace VelLox::Gui {

// Tinted images in a process-wide registry by name: made once per name, the first colour asked for under
// a name wins. Any thread.
class ImageTint
{
public:
    // The image registered under `name`; else a copy of `image` with `colour` over its opaque pixels
    // (alpha kept), registered under `name`.
    static QImage tint(const QImage& image, const QColor& colour, const QString& name);
    // The image registered under `tintedName`, else the tint of the resource image ":/vellox/<sourceName>";
    // a null image when the source is missing.
    static QImage tintedImageNamed(const QString& tintedName, const QString& sourceName,
                                   const QColor& colour);
    static QImage registered(const QString& name);
};

} // namespace VelLox::Gui
