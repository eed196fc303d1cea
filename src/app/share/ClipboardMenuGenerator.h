#pragma once

#include "guilib/prefs/ClipboardOptions.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace VelLox::Gui {

class GuiActionController;

// The copy-link entries of a menu: one per link kind and path form the clipboard preference enables, each
// with a format submenu when the user picks the format. Used by the main menu's item, the toolbar button
// and the object context menu. Main thread.
class ClipboardMenuGenerator
{
public:
    using ControllerSource = std::function<GuiActionController*()>;

    // Reads the preference now.
    explicit ClipboardMenuGenerator(GuiActionController* controller);
    // For menus that outlive one selection (the main menu, the toolbar): each entry acts on the controller
    // the source gives when it is chosen.
    explicit ClipboardMenuGenerator(ControllerSource source);

    int scopeCount() const { return m_scopeCount; }
    int pathCount() const { return m_pathCount; }
    const ClipboardOptions& options() const { return m_options; }

    // Universal before x-vellox, ID before path; at most four.
    QList<ClipboardOptions> choices() const;
    // "Universal - ID", "x-vellox - Path", "ID", "Universal", ...: only the parts that tell choices apart.
    QString titleOf(const ClipboardOptions& choice) const;

    void generateSubMenu(QMenu* menu) const;
    // The main menu's item: one choice leaves the item without a submenu (it copies through its own
    // command), several give it a submenu of the choices; none leaves it as it is.
    void updateMenuItem(QAction* item) const;
    void addChoices(const QList<ClipboardOptions>& choices, QMenu* menu) const;
    void addOptionsToMenu(const ClipboardOptions& options, const QString& title, QMenu* menu) const;
    void addFormatMenuItems(const ClipboardOptions& options, QMenu* menu) const;
    // Copies with the generator's options now.
    void makeLink() const;
    // The toolbar button: fewer than two choices copy at once (false); else the choices fill `menu` (true)
    // for the caller to show.
    bool toolbarAction(QMenu* menu) const;

    static QString menuTitle() { return QStringLiteral("Copy link to Clipboard"); }

private:
    void copy(const ClipboardOptions& options) const;

    ClipboardOptions m_options;
    int m_scopeCount = 0;
    int m_pathCount = 0;
    ControllerSource m_controller;
};

} // namespace VelLox::Gui
