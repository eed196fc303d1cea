#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <QString>

#include <memory>

namespace VelLox::Gui {

class GetNameDialogController;

// "Rename": asks for the new name of one folder or document in the name dialog, a child window at the right
// edge of the main window, checks it while it is typed, asks before an extension changes, and renames on
// the server with an error alert on failure. Main thread.
class GuiAction_rename : public DavGuiAction, public std::enable_shared_from_this<GuiAction_rename>
{
public:
    static constexpr int s_maxNameLength = 1024;
    // Longer extensions change without a question.
    static constexpr int s_maxAskedExtension = 9;

    static std::shared_ptr<GuiAction_rename> createWithController(GuiActionController* controller);
    explicit GuiAction_rename(GuiActionController* controller);

    bool can() override;
    void invoke() override;
    // The dialog's validator: the name without surrounding blanks and tabs is 1 to 1024 characters long,
    // holds no "/" or "\", does not begin with "." and names no other child of the object's folder (any
    // case); the object's own name in another letter case is taken, the unchanged name is not.
    bool isValidName(const QString& name) const;
    // Why the dialog refuses a typed name, said under its field; empty for a name it takes, and for the
    // empty and the unchanged name, which need no word.
    QString refusal(const QString& name) const;
    // Blanks and tabs around the name removed.
    static QString trimmed(const QString& name);
    // The dialog of a running invoke, null before and after.
    GetNameDialogController* dialog() const { return m_dialog; }

private:
    void onDialogEnd(int response, const GuiDavObjectPtr& object);
    // Whether the user lets the extension change (asked only when it does).
    bool confirmExtensionChange(const QString& oldName, const QString& newName) const;

    GetNameDialogController* m_dialog = nullptr;
};

} // namespace VelLox::Gui
