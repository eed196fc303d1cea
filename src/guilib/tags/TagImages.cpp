/*
 * Loads tag artwork from the compiled-in resources and combines two images into one icon that
 * changes with selection.
 */
#include "guilib/tags/TagImages.h"
#include "guilib/widgets/WidgetImages.h"

// Q_INIT_RESOURCE declares a function and must be used outside a namespace, so this helper stays
// at file scope.
static void initTagImages()
{
    Q_INIT_RESOURCE(tagimages);
}

namespace VelLox::Gui {

QIcon tagImage(const QString& name)
{
    // The static's initialiser registers the resources once, before the first image is looked up.
    static const bool initialised = (initTagImages(), true);
    Q_UNUSED(initialised);
    return WidgetImages::fromFile(QStringLiteral(":/tagimages/") + name);
}

QIcon tagImagePair(const QString& normal, const QString& selected)
{
    return iconPair(tagImage(normal), tagImage(selected));
}

QIcon iconPair(const QIcon& normal, const QIcon& selected)
{
    QIcon icon;
    for (const QSize& size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(normal.pixmap(size), QIcon::Normal);
        icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    }
    return icon;
}

} // namespace VelLox::Gui
