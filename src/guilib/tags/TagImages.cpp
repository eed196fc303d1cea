#include "guilib/tags/TagImages.h"

static void initTagImages()
{
    Q_INIT_RESOURCE(tagimages);
}

namespace VelLox::Gui {

QIcon tagImage(const QString& name)
{
    static const bool initialised = (initTagImages(), true);
    Q_UNUSED(initialised);
    return QIcon(QStringLiteral(":/tagimages/") + name);
}

QIcon tagImagePair(const QString& normal, const QString& selected)
{
    QIcon icon;
    const QIcon first = tagImage(normal);
    const QIcon second = tagImage(selected);
    for (const QSize& size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(first.pixmap(size), QIcon::Normal);
        icon.addPixmap(second.pixmap(size), QIcon::Selected);
    }
    return icon;
}

} // namespace VelLox::Gui
