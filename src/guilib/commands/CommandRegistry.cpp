/*
 * Keeps commands by identifier, answers whether one may run and what it is called, and runs it.
 * Each of these questions looks the command up, makes a new action through the guard and asks that
 * action; the registry holds no action between calls. The precondition is tested before can and
 * perform make an action, while title goes without it, so that a disabled item can still be named.
 */
#include "guilib/commands/CommandRegistry.h"

#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/GuardedGuiAction.h"

namespace VelLox::Gui {

namespace {

// A command given as two functions, so that it runs through the same guarded road as a GuiAction.
class FunctionGuiAction : public DavGuiAction
{
public:
    FunctionGuiAction(const QString& title, GuiActionController* controller, CommandRegistry::Can can,
                      CommandRegistry::Perform perform)
        : DavGuiAction(title, controller), m_can(std::move(can)), m_perform(std::move(perform))
    {
    }
    // A command registered without this function is disabled; calling the empty std::function
    // would throw.
    bool can() override { return m_can && m_can(controller()); }
    void invoke() override
    {
        if (m_perform)
            m_perform(controller());
    }

private:
    CommandRegistry::Can m_can;
    CommandRegistry::Perform m_perform;
};

} // namespace

CommandRegistry::CommandRegistry(const Platform::Services& services) : m_services(services) {}

CommandRegistry::~CommandRegistry() = default;

void CommandRegistry::add(Command command)
{
    // Copied first, because the command that holds it is moved away in the next call.
    const QString identifier = command.identifier;
    m_commands.insert_or_assign(identifier, std::move(command));
}

void CommandRegistry::add(const QString& identifier, const QString& title, const QKeySequence& shortcut,
                          Can can, Perform perform)
{
    add(Command{identifier, title, shortcut,
                [title, can = std::move(can), perform = std::move(perform)](GuiActionController* controller) {
                    // The factory may run many times, so each action gets copies of the two
                    // functions and the captured ones stay.
                    return std::make_shared<FunctionGuiAction>(title, controller, can, perform);
                }});
}

void CommandRegistry::setPrecondition(Precondition precondition)
{
    m_precondition = std::move(precondition);
}

bool CommandRegistry::contains(const QString& identifier) const
{
    return m_commands.count(identifier) != 0;
}

const Command* CommandRegistry::find(const QString& identifier) const
{
    const auto found = m_commands.find(identifier);
    // The pointer is into the map's own node: adding other commands leaves it valid, and
    // registering the same identifier again changes the Command it points to.
    return found == m_commands.end() ? nullptr : &found->second;
}

QStringList CommandRegistry::identifiers() const
{
    QStringList names;
    // In the map's QString order, not the order of registration.
    for (const auto& entry : m_commands)
        names << entry.first;
    return names;
}

std::shared_ptr<GuiAction> CommandRegistry::make(const Command& command,
                                                 GuiActionController* controller) const
{
    if (!command.make)
        return nullptr;
    // Null also when the factory throws, which the guard has by then reported.
    return GuardedGuiAction::create([&] { return command.make(controller); }, m_services);
}

bool CommandRegistry::can(const QString& identifier, GuiActionController* controller) const
{
    const Command* command = find(identifier);
    if (!command || (m_precondition && !m_precondition(identifier)))
        return false;
    const auto action = make(*command, controller);
    return action && GuardedGuiAction::can(*action, m_services);
}

QString CommandRegistry::title(const QString& identifier, GuiActionController* controller) const
{
    const Command* command = find(identifier);
    if (!command)
        return {};
    const auto action = make(*command, controller);
    if (!action)
        return command->title;
    const QString answer = GuardedGuiAction::title(*action, m_services, command->title);
    return answer.isEmpty() ? command->title : answer;
}

bool CommandRegistry::perform(const QString& identifier, GuiActionController* controller) const
{
    const Command* command = find(identifier);
    if (!command || (m_precondition && !m_precondition(identifier)))
        return false;
    const auto action = make(*command, controller);
    if (!action || !GuardedGuiAction::can(*action, m_services))
        return false;
    GuardedGuiAction::invoke(*action, m_services);
    // True means that invoke was called; an exception inside it ends in the guard and does not
    // change the answer.
    return true;
}

} // namespace VelLox::Gui
