#pragma once

#include "app/folders/MakeFolderDialogController.h"

namespace VelLox::App {

// The New Folder sheet in editing mode: the settings of one or more existing folders, never a template.
// With several folders only their folder tags can be changed.
class EditFolderDialogController : public MakeFolderDialogController
{
    Q_OBJECT

public:
    static EditFolderDialogController* createWithClient(const Platform::Services& services,
                                                        Gui::GuiDavClient* client,
                                                        QList<Gui::GuiDavFolderPtr> folders, QWidget* window);

    bool isEditing() const override { return true; }
    // The name field cannot be edited here.
    bool isValidName(const QString&) const override { return true; }

    bool appliesToChildren() const;
    bool columnsApplyToChildren() const;
    bool fileTagsApplyToChildren() const;
    bool folderTagsApplyToChildren() const { return false; }

    // Asks before properties are applied to enclosed folders; "No" keeps the sheet open.
    void onOk() override;

protected:
    void windowDidLoad() override;

private:
    EditFolderDialogController(const Platform::Services& services, Gui::GuiDavClient* client,
                               QList<Gui::GuiDavFolderPtr> folders, QWidget* window);
};

} // namespace VelLox::App
