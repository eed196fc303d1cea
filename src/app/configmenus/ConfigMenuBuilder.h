#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QMenu;

namespace VelLox::App {

// Menus built from the server's configuration folders: each entry's menu path ("A/B/C") nests its item
// into submenus named by the leading components, in the order the entries come; a submenu sits where its
// first entry came. Titles from the server show as written ("&" is not a mnemonic). Main thread.
class ConfigMenuBuilder
{
public:
    explicit ConfigMenuBuilder(QMenu* top) : m_top(top) {}

    // Places `leaf` (titled with the path's last component) for the entry `path`; true when the item that
    // holds it (the leaf, or the new submenu of its first component) was appended to the top level.
    // `topLevelItem` receives that item.
    bool place(QAction* leaf, const QString& path, QAction** topLevelItem = nullptr);

    // A menu item's text: "&" doubled.
    static QString menuText(const QString& title);

    // Empties `top` and deletes every item and submenu a fill made in it: QMenu::clear() deletes only the
    // top level's own items and leaves nested items and submenus alive as hidden children.
    static void clear(QMenu* top);

    // The import menu from the profile types in order; a type equal to the one before it is skipped.
    // Each leaf carries its full type as data and runs `onImport` with it.
    // Both fills empty the menu first (clear()). Each item runs its work after the menu's own event.
    static void fillImportMenu(QMenu* menu, const QStringList& types,
                               std::function<void(const QString&)> onImport);

    // One entry of the reports menu.
    struct Report
    {
        QString path;   // the menu path, placeholders replaced
        QString report; // the report's name: the last path component
        bool enabled = true;

        bool operator==(const Report&) const = default;
    };
    static constexpr const char* ReportSuffix = ".vlReport.xml";
    static constexpr const char* NoFolderSelected = "** No Folder Selected **";
    static constexpr const char* NoFileSelected = "** No File Selected **";
    // The entries of the report files (paths below the reports folder, suffix included) for the selected
    // folder's path and document name (empty: none selected).
    static std::vector<Report> reports(const QStringList& files, const QString& folderPath,
                                       const QString& documentName);
    // Entries under a top-level folder whose name begins with "_" are left out; a placeholder that could
    // not be filled disables an entry that is appended to the top level.
    static void fillReportsMenu(QMenu* menu, const std::vector<Report>& reports,
                                std::function<void(const QString&)> onReport);

private:
    QMenu* m_top;
    std::map<QString, QAction*> m_parents;
};

} // namespace VelLox::App
