#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace VelLox::Gui {

// "Subscribe": edits the e-mail notification setting of one object in the notification sheet and stores a
// changed one on the server. The PROPPATCH runs on the connection's background pool; the subscription list
// changes only once the server accepted it. Main thread.
class GuiAction_cfgEmail : public DavGuiAction, public std::enable_shared_from_this<GuiAction_cfgEmail>
{
public:
    static std::shared_ptr<GuiAction_cfgEmail> createWithController(GuiActionController* controller);
    explicit GuiAction_cfgEmail(GuiActionController* controller);

    bool can() override;
    void invoke() override;
    // Called once the command's work has ended (cancelled, unchanged, stored or refused).
    void setFinished(std::function<void()> finished) { m_finished = std::move(finished); }

private:
    void store(const GuiDavObjectPtr& object, std::uint16_t oldMask, std::uint16_t newMask);
    void finish();

    std::function<void()> m_finished;
};

// "Unsubscribe": clears the setting of every selected object after a confirmation, one PROPPATCH each in
// the background, and takes each object the server accepted it for off the subscription list.
class GuiAction_clearEmail : public DavGuiAction, public std::enable_shared_from_this<GuiAction_clearEmail>
{
public:
    static std::shared_ptr<GuiAction_clearEmail> createWithController(GuiActionController* controller);
    explicit GuiAction_clearEmail(GuiActionController* controller);

    bool can() override;
    void invoke() override;
    void setFinished(std::function<void()> finished) { m_finished = std::move(finished); }

private:
    void finish();

    std::function<void()> m_finished;
};

} // namespace VelLox::Gui
