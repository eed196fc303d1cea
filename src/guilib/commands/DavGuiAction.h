#pragma once

#include "guilib/commands/GuiAction.h"
#include "guilib/commands/GuiActionController.h"

#include <QPointer>

namespace VelLox::Gui {

// The base of almost every command: a title and the controller, held weakly so that a command outliving
// its controller sees none (can answers NO, invoke does nothing).
class DavGuiAction : public GuiAction
{
public:
    DavGuiAction(const QString& title, GuiActionController* controller)
        : m_title(title), m_controller(controller)
    {
    }

    QString title() override { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    GuiActionController* controller() const override { return m_controller.data(); }

    // A title looked up by its English text; the text itself when there is no translation.
    static QString localized(const char* englishText);

protected:
    // The title for the selection: `forFolders` while only folders are selected, so that a command that acts
    // on what a folder holds says so, else the command's own title.
    QString titleForSelection(const char* forFolders);

private:
    QString m_title;
    QPointer<GuiActionController> m_controller;
};

} // namespace VelLox::Gui
