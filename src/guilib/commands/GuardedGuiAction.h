#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAction;

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

class GuiAction;

// The one way menus, toolbar items, double-click and buttons run a command: no exception may leave
// through Qt's event loop. A failure of can, title or invoke is logged at level 9 and shown in the error
// alert; can then answers NO and title the fallback. Main thread.
class GuardedGuiAction
{
public:
    using Factory = std::function<std::shared_ptr<GuiAction>()>;

    static bool can(GuiAction& action, const Platform::Services& services);
    static QString title(GuiAction& action, const Platform::Services& services, const QString& fallback);
    static void invoke(GuiAction& action, const Platform::Services& services);
    // A command from `factory`; null when the factory fails (logged and shown) or gives none.
    static std::shared_ptr<GuiAction> create(const Factory& factory, const Platform::Services& services);

    // A fresh command from `factory` for each validation and each trigger: `validate` sets the action
    // enabled from can (and its text from title when `withTitle`), `bind` invokes on every trigger.
    static void validate(QAction* item, const Factory& factory, const Platform::Services& services,
                         bool withTitle = false);
    static void bind(QAction* item, Factory factory, const Platform::Services& services);

private:
    // Runs `work`; false after a failure, which is then logged and shown.
    static bool guarded(const char* operation, const std::function<void()>& work,
                        const Platform::Services& services);
};

} // namespace VelLox::Gui
