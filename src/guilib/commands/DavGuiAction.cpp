/*
 * Looks up translated titles and picks between a command's two titles by what is selected.
 */
#include "guilib/commands/DavGuiAction.h"

#include "guilib/model/GuiDavObject.h"

#include <QCoreApplication>

#include <algorithm>

namespace VelLox::Gui {

QString DavGuiAction::localized(const char* englishText)
{
    return QCoreApplication::translate("GuiAction", englishText);
}

QString DavGuiAction::titleForSelection(const char* forFolders)
{
    const QList<GuiDavObjectPtr> selection = m_controller ? m_controller->selectedObjects() : QList<GuiDavObjectPtr>();
    // std::all_of is true for an empty list, so without the first test an empty selection, or a
    // controller that is gone, would count as folders.
    const bool folders = !selection.isEmpty() && std::all_of(selection.cbegin(), selection.cend(), [](const auto& object) {
        return object && object->isCollection();
    });
    return folders ? localized(forFolders) : m_title;
}

} // namespace VelLox::Gui
