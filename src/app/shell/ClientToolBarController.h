#pragma once

#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <map>

class QAction;
class QDialog;
class QMenu;
class QToolBar;
class QToolButton;

namespace VelLox::Gui {
class ValidatableToolbarItem;
}

namespace VelLox::App {

class ClientController;

// The main window's toolbar: the command buttons, Back/Forward with their history menus and the server
// chooser. Every button runs the window's command of the same identifier and is enabled by its
// validation and the master switch. The layout is kept under the settings the interface reset removes.
// Main thread.
class ClientToolBarController : public QObject
{
    Q_OBJECT

public:
    static QString toolbarIdentifier() { return QStringLiteral("clientToolBar.1"); }
    // Separators and spaces of the identifier lists.
    static QString separatorIdentifier() { return QStringLiteral("NSToolbarSidebarTrackingSeparatorItem"); }
    static QString spaceIdentifier() { return QStringLiteral("NSToolbarSpaceItem"); }
    static QString flexibleSpaceIdentifier() { return QStringLiteral("NSToolbarFlexibleSpaceItem"); }
    // The settings key of the user's layout.
    static QString layoutKey();
    // How the buttons show, chosen in the toolbar's context menu and kept under its own key.
    enum DisplayMode { IconAndLabel = 1, IconOnly = 2 };
    static QString displayModeKey();

    ClientToolBarController(const Platform::Services& services, ClientController& clientController);
    ~ClientToolBarController() override;

    QToolBar* toolbar() const { return m_toolbar; }
    static QStringList defaultItemIdentifiers();
    static QStringList allowedItemIdentifiers();
    // The item stored for the identifier; null for one without an item ("download", spaces).
    Gui::ValidatableToolbarItem* item(const QString& identifier) const;
    // The number of stored items (logged).
    int count() const;
    // Shows the items in this order (unknown identifiers are skipped) and stores the layout.
    void setItemIdentifiers(const QStringList& identifiers);
    // The stored layout, else the default one.
    QStringList storedItemIdentifiers() const;
    QStringList itemIdentifiers() const { return m_shown; }
    // An item made elsewhere (the quick-search field): shown where the layout names its identifier.
    void addItem(Gui::ValidatableToolbarItem* item);
    // The small dialog over the allowed list, a sheet on the window opened without a loop of its own; OK
    // applies the choice. Returns the dialog (the open one when asked again).
    QDialog* customize();

    int displayMode() const { return m_displayMode; }
    void onToolbarMode(int mode);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Asks every shown item's validation.
    void validateVisibleItems();

    // Server chooser.
    QMenu* dropDownMenu() const { return m_dropDownMenu; }
    void refreshServers();
    void onChoseServerButtonAction();
    void onChooseServer(QAction* item);
    void setServersTitle(const QString& title, const QString& toolTip);
    void setSelectedServer(QObject* server);

    // History menus of the Back/Forward buttons.
    QMenu* backHistoryMenu() const { return m_backHistoryMenu; }
    QMenu* forwardHistoryMenu() const { return m_fwdHistoryMenu; }
    void menuNeedsUpdate(QMenu* menu);

    void onNotSupported();

    // Shows the item's own widget in a popup under the toolbar's right end when the bar has no room for it,
    // and puts it back into the bar once the popup closes. Returns the popup, or null when the widget shows
    // in the bar or the item has no widget of its own.
    QWidget* popUpHiddenItem(const QString& identifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The items kept in the bar while the others go into its overflow.
    static bool keptInBar(const QString& identifier);
    // Puts the items that do not fit after the kept ones, so the bar's overflow takes them first, rightmost
    // first; the layout keeps its own order.
    void arrangeForWidth();
    void buildItems();
    // Shows the items in this order (unknown identifiers are skipped); stores nothing, so a layout naming
    // an item made later (the quick-search field) keeps it.
    void showItems(const QStringList& identifiers);
    void addButton(const QString& identifier, const QString& label, const QString& toolTip,
                   const QString& image, const QString& command, std::function<bool()> validate = {});
    void showMenu(QToolButton* button);
    // Every press of the item is logged with its label.
    void logClicks(Gui::ValidatableToolbarItem* item);
    static void toolbarItemClicked(const QString& label);
    void relabelSubscribe(Gui::ValidatableToolbarItem* item);

    Platform::Services m_services;
    ClientController& m_client;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_dropDownMenu = nullptr;
    QMenu* m_backHistoryMenu = nullptr;
    QMenu* m_fwdHistoryMenu = nullptr;
    std::map<QString, Gui::ValidatableToolbarItem*> m_items;
    QStringList m_shown;
    // The bar's action of each identifier of m_shown, in that order.
    QList<QAction*> m_shownActions;
    bool m_arranging = false;
    QPointer<QWidget> m_itemPopup;
    QList<QAction*> m_spacers;
    bool m_enabled = true;
    int m_displayMode = IconAndLabel;
    QPointer<QDialog> m_customizeDialog;
};

} // namespace VelLox::App
