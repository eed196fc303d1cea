/*
 * Makes and updates the tick or cross label, loading its pictures from the compiled-in tags
 * resource.
 */
#include "app/tags/MetaTagEditHelper.h"
#include "guilib/widgets/WidgetImages.h"

#include <QIcon>
#include <QLabel>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and does not
// work inside one.
static void initTagResources()
{
    Q_INIT_RESOURCE(tags);
}

namespace VelLox::App {

QLabel* MetaTagEditHelper::createMandatoryIndicator(bool)
{
    initTagResources();
    auto* view = new QLabel;
    view->setObjectName(QStringLiteral("mandatoryIndicator"));
    view->setAlignment(Qt::AlignCenter);
    updateMandatoryIndicator(view, true);
    return view;
}

void MetaTagEditHelper::updateMandatoryIndicator(QLabel* view, bool isValid)
{
    const QString name = isValid ? QStringLiteral("Tick mark") : QStringLiteral("Cross mark");
    view->setPixmap(Gui::WidgetImages::fromFile(QStringLiteral(":/tags/%1.svg").arg(name))
                        .pixmap(mandatoryIndicatorSize()));
    // A pixmap does not tell which file it came from, so the name is kept beside it.
    view->setProperty("imageName", name);
}

} // namespace VelLox::App
