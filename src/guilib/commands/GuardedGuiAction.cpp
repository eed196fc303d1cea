/*
 * Runs calls into a GuiAction inside one try block, so that an exception becomes a log entry, an
 * alert and a false result instead of reaching the caller. The wrappers carry their answer out
 * through a captured local and return a fallback when the call failed. validate and bind use them
 * on behalf of a QAction, each making its own action from the factory.
 */
#include "guilib/commands/GuardedGuiAction.h"

#include "common/Exception.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiAction.h"
#include "platform/Services.h"

#include <QAction>

namespace VelLox::Gui {

namespace {

const QString kFailedTitle = QStringLiteral("The command could not be completed");

} // namespace

bool GuardedGuiAction::guarded(const char* operation, const std::function<void()>& work,
                               const Platform::Services& services)
{
    QString message;
    try {
        work();
        return true;
    } catch (const VelLox::Exception& error) {
        message = QString::fromStdString(error.getWhat());
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        // Catches what is not a std::exception too; let through, it could unwind into Qt's signal
        // code when bind is the caller.
        message = QStringLiteral("Unknown error");
    }
    NorvikLog(9, "GuiAction {} failed: {}", operation, message);
    ErrorAlert::runErrorAlertWithTitle(services, kFailedTitle, message, QString());
    return false;
}

bool GuardedGuiAction::can(GuiAction& action, const Platform::Services& services)
{
    bool answer = false;
    // guarded tells only whether the call returned; what the action said is in answer.
    if (!guarded(
            "can", [&] { answer = action.can(); }, services))
        return false;
    return answer;
}

QString GuardedGuiAction::title(GuiAction& action, const Platform::Services& services,
                                const QString& fallback)
{
    QString answer;
    if (!guarded(
            "title", [&] { answer = action.title(); }, services))
        return fallback;
    return answer;
}

void GuardedGuiAction::invoke(GuiAction& action, const Platform::Services& services)
{
    guarded(
        "invoke", [&] { action.invoke(); }, services);
}

std::shared_ptr<GuiAction> GuardedGuiAction::create(const Factory& factory,
                                                    const Platform::Services& services)
{
    std::shared_ptr<GuiAction> action;
    if (!factory || !guarded(
                        "create", [&] { action = factory(); }, services))
        return nullptr;
    return action;
}

void GuardedGuiAction::validate(QAction* item, const Factory& factory, const Platform::Services& services,
                                bool withTitle)
{
    const std::shared_ptr<GuiAction> action = create(factory, services);
    if (!action) {
        // Without an action the text stays as it was and the item is only disabled.
        item->setEnabled(false);
        return;
    }
    if (withTitle)
        item->setText(title(*action, services, item->text()));
    item->setEnabled(can(*action, services));
}

void GuardedGuiAction::bind(QAction* item, Factory factory, const Platform::Services& services)
{
    // The factory runs at each trigger, so the action is made for the state of that moment. The
    // lambda owns copies of factory and services, and item as the context object ends the
    // connection when it is destroyed.
    QObject::connect(item, &QAction::triggered, item, [factory = std::move(factory), services] {
        if (const std::shared_ptr<GuiAction> action = create(factory, services))
            invoke(*action, services);
    });
}

} // namespace VelLox::Gui
