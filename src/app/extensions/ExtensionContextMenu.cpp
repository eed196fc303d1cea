/*
 * Puts the visible client extensions at the top of an object context menu when the menu asks for
 * extra items. The source supplies the factory, the factory picks the extensions for the menu's
 * controller, and DavObjectMenuController finds the submenu and the place for each. A chosen item
 * binds its extension to this menu's controller again before invoking it.
 */
#include "app/extensions/ExtensionContextMenu.h"

#include "app/extensions/ClientExtensionFactory.h"
#include "app/extensions/GuiAction_clientExtension.h"
#include "app/history/DavObjectMenuController.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/widgets/MenuItems.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace VelLox::App {

void ExtensionContextMenu::addExtraItems(QMenu* menu, Gui::GuiActionController* controller)
{
    Gui::ClientExtensionFactory* factory = m_source ? m_source() : nullptr;
    if (!menu || !factory)
        return;
    bool first = true;
    for (const auto& extension : factory->visibleFor(controller)) {
        if (first) {
            const QList<QAction*> items = menu->actions();
            // Goes in before the first extension item, so that the extension part already has its
            // lower edge when places are looked up. An empty menu gives a null position, and Qt
            // then appends.
            menu->insertSeparator(items.isEmpty() ? nullptr : items.front());
            first = false;
        }
        const QString title = extension->title();
        QMenu* parent = DavObjectMenuController::findOrCreateParent(title, menu);
        const QString last = Gui::ClientExtensionFactory::itemTitle(title);
        const QList<QAction*> items = parent->actions();
        const int place = DavObjectMenuController::alphabeticalPlace(last, parent);
        auto* item = new QAction(Gui::ClientExtensionFactory::menuText(last), parent);
        item->setObjectName(QStringLiteral("onInvoke"));
        // Another menu may have bound the extension to its own controller since this one was built.
        // Run after the menu's own event, which may have deleted the menu and the controller by then.
        Gui::MenuItems::connect(item, QCoreApplication::instance(),
                                [extension, controller = QPointer<Gui::GuiActionController>(controller)] {
                                    if (!controller)
                                        return;
                                    extension->setController(controller);
                                    extension->invoke();
                                });
        // A place equal to the number of items gives null, which appends.
        parent->insertAction(place < items.size() ? items[place] : nullptr, item);
    }
}

} // namespace VelLox::App
