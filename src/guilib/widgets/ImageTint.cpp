/*
 * Looks up a tinted image by name and makes it on the first request, under one mutex that guards
 * the shared table. Later requests get the stored image whatever colour they pass.
 */
#include "guilib/widgets/ImageTint.h"

#include "guilib/widgets/WidgetImages.h"

#include <QHash>
#include <QPainter>

#include <mutex>

namespace VelLox::Gui {

namespace {

struct Registry
{
    std::mutex mutex;
    QHash<QString, QImage> images;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

QImage ImageTint::registered(const QString& name)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // An unknown name gives a null image.
    return shared.images.value(name);
}

QImage ImageTint::tint(const QImage& image, const QColor& colour, const QString& name)
{
    auto& shared = registry();
    // Held while painting too, so two threads cannot both make one name. The mutex is not
    // recursive: calling registered() from here would deadlock.
    std::lock_guard lock(shared.mutex);
    if (const auto found = shared.images.constFind(name); found != shared.images.constEnd())
        return *found;
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // Needs the alpha channel of the format above; transparent pixels stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(tinted.rect(), colour);
    painter.end();
    shared.images.insert(name, tinted);
    return tinted;
}

QImage ImageTint::tintedImageNamed(const QString& tintedName, const QString& sourceName, const QColor& colour)
{
    // Spares loading the source when the tint exists.
    if (const QImage found = registered(tintedName); !found.isNull())
        return found;
    const QImage source(WidgetImages::path(sourceName));
    if (source.isNull())
        return {};
    return tint(source, colour, tintedName);
}

} // namespace VelLox::Gui
