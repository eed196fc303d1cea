#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTreeView;

namespace VelLox::Platform {
struct Notification;
}

namespace VelLox::Gui {

class ContentPaneDataSourceDelegate;
class GuiDavClient;
class MoveToFolderModel;

// A sheet in which the user picks a folder of the connected server from a folder tree. Folders are read
// as they are expanded and filled in when their listing arrives. Ends with 1 (OK) or 0 (Cancel); the
// opener reads `destination` in its end call. Main thread.
class MoveToDialog : public QDialog
{
    Q_OBJECT

public:
    using EndFunction = std::function<void(int)>;

    static MoveToDialog* createWithServer(GuiDavClient* client, ContentPaneDataSourceDelegate* controller,
                                          QWidget* parent = nullptr);
    MoveToDialog(GuiDavClient* client, ContentPaneDataSourceDelegate* controller, QWidget* parent = nullptr);
    ~MoveToDialog() override;

    void setPrompt(const QString& text);
    // The selected folder; null before any selection.
    GuiDavFolderPtr destination() const { return m_selectedDavObject; }
    // Shows the dialog window-modally on `window`; `onEnd` gets the code once it ends.
    void beginWithWindow(QWidget* window, EndFunction onEnd);
    void onOK();
    void onCancel();

    QTreeView* treeView() const { return m_treeView; }
    MoveToFolderModel* model() const { return m_model; }

private:
    void sheetDidEnd(int returnCode);
    void outlineViewSelectionDidChange();
    void onDavObjectChanged(const Platform::Notification& notification);

    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTreeView* m_treeView = nullptr;
    QLabel* m_prompt = nullptr;
    QPointer<GuiDavClient> m_davClient;
    MoveToFolderModel* m_model = nullptr;
    GuiDavFolderPtr m_selectedDavObject;
    EndFunction m_onEnd;
};

} // namespace VelLox::Gui
