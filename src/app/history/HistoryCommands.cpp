/*
 * Enters the history commands in the registry as records of id, title, key sequence and factory;
 * no command object exists until a factory is called with a controller.
 */
#include "app/history/HistoryCommands.h"

#include "app/history/GuiAction_compare.h"
#include "app/history/GuiAction_compareStart.h"
#include "app/history/GuiAction_createEmail.h"
#include "app/history/GuiAction_print.h"
#include "app/history/FooterStampCommands.h"
#include "guilib/commands/CommandRegistry.h"

namespace VelLox::App {

namespace {

// Gives the different createWithController functions one signature that returns the base type, so
// that each fits the registry's factory field.
template <typename Action> std::shared_ptr<Gui::GuiAction> made(Gui::GuiActionController* controller)
{
    return Action::createWithController(controller);
}

} // namespace

void registerHistoryCommands(Gui::CommandRegistry& registry)
{
    // Titles passed through here are looked up once, while registering; "Print Special" is entered
    // as it stands.
    const auto title = [](const char* english) { return Gui::DavGuiAction::localized(english); };
    registry.add({QStringLiteral("onCompareStart"), title("Start New Compare"), {}, made<GuiAction_compareStart>});
    registry.add({QStringLiteral("onCompare"), title("Compare Not Started"), {}, made<GuiAction_compare>});
    registry.add({QStringLiteral("onPrint"), title("Print"), QKeySequence::Print, made<GuiAction_print>});
    registry.add({QStringLiteral("onPrintSpecial"), QStringLiteral("Print Special"), {}, made<GuiAction_printSpecial>});
    registry.add(
        {QStringLiteral("onEmailAsAttachment"), title("Mail as Attachment"), {}, made<GuiAction_createEmail>});
}

} // namespace VelLox::App
