#include "guilib/commands/DavGuiAction.h"

#include <QCoreApplication>

namespace VelLox::Gui {

QString DavGuiAction::localized(const char* englishText)
{
    return QCoreApplication::translate("GuiAction", englishText);
}

} // namespace VelLox::Gui
