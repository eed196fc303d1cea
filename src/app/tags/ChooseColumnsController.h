#pragma once

#include "guilib/model/PropertyDefArray.h"
#include "platform/Services.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QPushButton;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class SetTagsController;

// The sheet in which the result columns of an advanced search are chosen: a tag table of displayed
// columns. OK writes the rows back into the caller's column list (shared, edited in place); Cancel leaves
// the list as it was. Main thread.
class ChooseColumnsController : public QDialog
{
    Q_OBJECT

public:
    ChooseColumnsController(const Platform::Services& services, std::shared_ptr<Gui::PropertyDefArray> columns,
                            Gui::GuiDavClient* connection, QWidget* mainWindow);
    ~ChooseColumnsController() override;

    // Opens window-modally on the main window given at construction.
    void show();
    void onOKPressed();
    void onCancelPressed();
    void sheetDidEnd(int returnCode);
    // Escape: as Cancel.
    void reject() override { onCancelPressed(); }

    SetTagsController* chooseTagController() const { return m_chooseTagController; }
    QPushButton* okButton() const { return m_okButton; }
    const std::shared_ptr<Gui::PropertyDefArray>& columns() const { return m_columns; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_okButton;
    SetTagsController* m_chooseTagController;
    std::shared_ptr<Gui::PropertyDefArray> m_columns;
    QPointer<Gui::GuiDavClient> m_connection;
    QPointer<QWidget> m_mainWindow;
    bool m_ended = false;
};

} // namespace VelLox::App
