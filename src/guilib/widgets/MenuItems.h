#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

class QAction;
class QMenu;

namespace VelLox::Gui {

// A menu item's work runs once the click or key that chose it has been handled. QMenu is still on the
// stack while an item's triggered signal is delivered; work that opens a modal dialog there runs a nested
// event loop under it, and anything that loop lets delete the menu (its own deferred delete, a rebuild, a
// closing tab) frees the menu under Qt's feet. Posted to `context`, which must outlive the menu: the menu
// and its items may be gone when the work runs, so the work must not refer to them. Main thread.
namespace MenuItems {

// Posts `work` to `context`'s thread after the current event; dropped when `context` is gone first.
void post(QObject* context, std::function<void()> work);

// A slot that posts `work` as above, for connections to triggered signals.
template <typename Work> auto deferred(QObject* context, Work work)
{
    return [guard = QPointer<QObject>(context), work = std::move(work)] {
        if (guard)
            post(guard.data(), work);
    };
}

// Connects `item`'s trigger to `work`, run after the menu's event as above.
QMetaObject::Connection connect(QAction* item, QObject* context, std::function<void()> work);

// A menu taller than its screen (a long menu at a large scale) scrolls, where the style would lay its
// items out in several columns. The look stays the application style's.
void scrollWhenTaller(QMenu* menu);

} // namespace MenuItems

} // namespace VelLox::Gui
