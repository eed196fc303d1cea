#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <functional>
#include <memory>

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

class HistoryDialog;

// "Version History": opens the version window of the one selected document, whose user may see its
// history, and holds it while it is open; the window is then the focused command controller. Opening
// again closes the window first. Main thread.
class GuiAction_history : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_history>
{
public:
    static inline const QString Identifier = QStringLiteral("onVersionHistory");

    static std::shared_ptr<GuiAction_history> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_history(Gui::GuiActionController* controller);
    ~GuiAction_history() override;

    bool can() override;
    void invoke() override;
    // As invoke; `ended` is called with YES on the main queue once the window has ended and was let go.
    void invokeWithBlock(std::function<void(bool)> ended);
    bool isActive() const { return m_historyDialog != nullptr; }
    // The open window, null when none.
    HistoryDialog* actionController() const { return m_historyDialog.get(); }
    bool hasCloseWindow() const override { return true; }
    void closeWindow() override;

private:
    std::shared_ptr<HistoryDialog> m_historyDialog;
};

// The main window's one history command: the menu item closes a window still open and opens a new one;
// while a window is open, it is the focused controller. Registers "onVersionHistory" with the registry.
class HistoryWindowHolder
{
public:
    // `focus` gives the controller commands run against once no history window is open (the selected
    // tab's); `ended` runs whenever a window opened from the registry has ended (the toolbar revalidates).
    void registerWith(Gui::CommandRegistry& registry, std::function<Gui::GuiActionController*()> focus = {},
                      std::function<void()> ended = {});
    void open(Gui::GuiActionController* controller, std::function<void(bool)> ended = {});
    void close();
    // The history window while it is open, else null: the menu bar and toolbar live in the main window,
    // so using them makes the main window active, and their commands must still act on the versions.
    Gui::GuiActionController* focusedController() const;
    const std::shared_ptr<GuiAction_history>& command() const { return m_command; }

private:
    std::shared_ptr<GuiAction_history> m_command;
    std::function<Gui::GuiActionController*()> m_focus;
    std::function<void()> m_ended;
};

} // namespace VelLox::App
