#pragma once

#include "platform/Services.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace VelLox::Gui {

class GuiAction;
class GuiActionController;

// One user command as menus, the toolbar and panes see it. The identifier is the action's name
// ("onCheckin"); `make` gives a new command bound to a controller, asked afresh for every validation and
// every run, so nothing about a selection is kept between two questions.
struct Command
{
    using Factory = std::function<std::shared_ptr<GuiAction>(GuiActionController*)>;

    QString identifier;
    QString title;
    QKeySequence shortcut;
    Factory make;
};

// The commands of the application by identifier. Each command's module registers its commands once at
// start-up; the main window lays out menus and toolbar by identifier and asks here whether an item is
// enabled, what it reads and what it does. An identifier nobody registered is disabled, never enabled by
// default. Every call into a command is guarded: a failure is logged and shown, and counts as NO.
// Main thread.
class CommandRegistry
{
public:
    using Can = std::function<bool(GuiActionController*)>;
    using Perform = std::function<void(GuiActionController*)>;
    // Conditions that hold for all commands before a command is asked (the window's master switch, an
    // open sheet, the connection); the identifier says which command is about to be asked.
    using Precondition = std::function<bool(const QString& identifier)>;

    explicit CommandRegistry(const Platform::Services& services);
    ~CommandRegistry();
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;

    // A later registration of the same identifier replaces the earlier one.
    void add(Command command);
    // A command that is not a GuiAction: its answers come from the two functions.
    void add(const QString& identifier, const QString& title, const QKeySequence& shortcut, Can can,
             Perform perform);
    void setPrecondition(Precondition precondition);

    bool contains(const QString& identifier) const;
    // Null when nobody registered it.
    const Command* find(const QString& identifier) const;
    QStringList identifiers() const;

    // False for an unknown identifier, a failing precondition, or a command that answers NO or fails.
    bool can(const QString& identifier, GuiActionController* controller) const;
    // The command's own title for this controller's selection; the registered title when it has none or
    // fails; empty for an unknown identifier.
    QString title(const QString& identifier, GuiActionController* controller) const;
    // Runs the command only when `can` answers YES at this moment (a shortcut reaches here without a
    // menu having been validated); true when it ran.
    bool perform(const QString& identifier, GuiActionController* controller) const;

private:
    std::shared_ptr<GuiAction> make(const Command& command, GuiActionController* controller) const;

    Platform::Services m_services;
    std::map<QString, Command> m_commands;
    Precondition m_precondition;
};

} // namespace VelLox::Gui
