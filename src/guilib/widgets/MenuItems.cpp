#include "guilib/widgets/MenuItems.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace VelLox::Gui::MenuItems {

namespace {

class ScrollingMenuStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void post(QObject* context, std::function<void()> work)
{
    if (context && work)
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QMetaObject::Connection connect(QAction* item, QObject* context, std::function<void()> work)
{
    return QObject::connect(item, &QAction::triggered, context, deferred(context, std::move(work)));
}

void scrollWhenTaller(QMenu* menu)
{
    if (!menu || !qApp)
        return;
    // One for the application's life: a widget does not own its style, and menus may outlive any window.
    static QPointer<QStyle> style;
    if (!style) {
        // A proxy without a base would make the desktop's default style, not the one the application uses.
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = new ScrollingMenuStyle(base);
        style->setParent(qApp);
    }
    menu->setStyle(style);
}

} // namespace VelLox::Gui::MenuItems
