/*
 * Adapts the folder creation dialog to folders that already exist. The constructor changes the
 * texts, windowDidLoad then disables the name field and removes the tabs that do not apply, and
 * onOk asks for confirmation before handing over to the base class. The number of folders decides
 * what is offered: column and file tag settings, and applying them to enclosed folders, need
 * exactly one folder.
 */
#include "app/folders/EditFolderDialogController.h"

#include "app/tags/SetTagsController.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"

#include <QLabel>
#include <QLineEdit>

namespace VelLox::App {

EditFolderDialogController::EditFolderDialogController(const Platform::Services& services,
                                                       Gui::GuiDavClient* client,
                                                       QList<Gui::GuiDavFolderPtr> folders, QWidget* window)
    : MakeFolderDialogController(services, client, nullptr, std::move(folders), window)
{
    // The base constructor has to run first, since it provides the title label changed below.
    setObjectName(QStringLiteral("editFolderDialog"));
    setWindowTitle(tr("Edit Folder Properties"));
    m_titleText->setText(tr("Change the properties of the folder"));
}

EditFolderDialogController* EditFolderDialogController::createWithClient(const Platform::Services& services,
                                                                         Gui::GuiDavClient* client,
                                                                         QList<Gui::GuiDavFolderPtr> folders,
                                                                         QWidget* window)
{
    return new EditFolderDialogController(services, client, std::move(folders), window);
}

// The base class runs first so that its own setup cannot undo the changes made here. One folder
// shows its display name; three show "3 folders" and lose the columns and file tags tabs.
void EditFolderDialogController::windowDidLoad()
{
    MakeFolderDialogController::windowDidLoad();
    m_nameEdit->setEnabled(false);
    if (m_folders.size() == 1) {
        setStringValue(m_folders.first()->displayName());
    } else {
        setStringValue(tr("%1 folders").arg(m_folders.size()));
        removeTab(m_columnsTab);
        removeTab(m_mtDocTab);
    }
    removeTab(m_templateTab);
}

// The size test comes first, so with several folders the tag controller, whose tab was removed, is
// not consulted.
bool EditFolderDialogController::columnsApplyToChildren() const
{
    return m_folders.size() == 1 && m_columnTagsController->applyToChildren();
}

bool EditFolderDialogController::fileTagsApplyToChildren() const
{
    return m_folders.size() == 1 && m_fileTagsController->applyToChildren();
}

bool EditFolderDialogController::appliesToChildren() const
{
    return columnsApplyToChildren() || fileTagsApplyToChildren();
}

// One confirmation covers columns and file tags together. Without an alert service the question is
// skipped and the changes go ahead.
void EditFolderDialogController::onOk()
{
    if (appliesToChildren() && m_services.alerts) {
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.title = QStringLiteral("You have chosen to apply properties to the enclosed folders.");
        request.message = QStringLiteral("This may take several minutes to complete.\n\nDo you want to continue?");
        request.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
        // Buttons are numbered in the order of the list above, so 0 is "Yes"; any other answer
        // returns before the base class applies anything.
        if (m_services.alerts->run(request).button != 0)
            return;
    }
    MakeFolderDialogController::onOk();
}

} // namespace VelLox::App
