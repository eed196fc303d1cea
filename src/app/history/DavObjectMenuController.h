#pragma once

#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;

namespace VelLox::Gui {
class CommandRegistry;
class GuiAction;
class GuiActionController;
} // namespace VelLox::Gui

namespace VelLox::App {

class MenuExtension;

// The context menu of server objects, rebuilt at each opening from fresh commands for the clicked
// controller: a fixed list in a fixed order, every item enabled by its command's can at that moment, the
// extension's items on top. Commands that other parts of the application register (new folder, folder
// properties, create from master, permissions, copy and paste) are made through the command registry and
// stay greyed while nobody registered them. Titles from server names show "&" as written. Main thread.
class DavObjectMenuController : public QObject
{
    Q_OBJECT

public:
    // Registry identifiers of the commands made through the registry.
    static inline const QString MakeFolderId = QStringLiteral("onNewFolder");
    static inline const QString EditFolderId = QStringLiteral("onEditFolderProperties");
    static inline const QString CreateFromMasterId = QStringLiteral("onCreateDocument");
    static inline const QString PermissionsId = QStringLiteral("onPermissions");
    static inline const QString CopyId = QStringLiteral("copy");
    static inline const QString CopyDownloadId = QStringLiteral("copyDownload");
    // The ask-first paste (choice 0) and the fixed choices 1 to 3.
    static inline const QString PasteId = QStringLiteral("onPasteWithType");
    static inline const QString PasteAllVersionsId = QStringLiteral("paste");
    static inline const QString PasteLatestVersionId = QStringLiteral("pasteLatestVersion");
    static inline const QString PasteMoveId = QStringLiteral("pasteMove");

    DavObjectMenuController(const Platform::Services& services, Gui::CommandRegistry* registry,
                            QObject* parent = nullptr);
    ~DavObjectMenuController() override;

    // Not owned: the extension outlives the controller, or is unset before it goes.
    MenuExtension* extension() const { return m_extension; }
    void setExtension(MenuExtension* extension) { m_extension = extension; }

    // Empties the menu and builds it for the controller.
    void updateMenu(QMenu* menu, Gui::GuiActionController* controller);
    QAction* addItemToMenu(QMenu* menu, const std::shared_ptr<Gui::GuiAction>& command);
    void addSeparatorToMenu(QMenu* menu);
    bool validateMenuItem(QAction* item) const;
    void onMenuItem(QAction* item);
    // Runs the command when it still can: the state may have changed since the menu opened.
    void onMenuItem(Gui::GuiAction* command);

    // The submenu where an item titled with the slash-separated path belongs, made where missing: each
    // submenu in case-insensitive alphabetical order before the menu's first separator.
    static QMenu* findOrCreateParent(const QString& path, QMenu* menu);
    // Where an item of this title goes among the items before the first separator.
    static int alphabeticalPlace(const QString& title, QMenu* menu);

private:
    std::shared_ptr<Gui::GuiAction> registered(const QString& identifier, const QString& title,
                                               Gui::GuiActionController* controller) const;
    Gui::GuiAction* commandOf(QAction* item) const;

    Platform::Services m_services;
    Gui::CommandRegistry* m_registry;
    MenuExtension* m_extension = nullptr;
};

} // namespace VelLox::App
