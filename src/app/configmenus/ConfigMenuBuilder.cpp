/*
 * Builds the import and reports menus from slash-separated paths, turning the leading components
 * into nested submenus. A fill first clears what the previous one made, then creates one marked
 * action per entry and lets place() hang it under its parents. The builder lives for a single
 * fill, because its map of parents points at submenus that the next clear() deletes. For reports,
 * reports() first turns file names into entries, which fillReportsMenu() then shows.
 */
#include "app/configmenus/ConfigMenuBuilder.h"
#include "guilib/bridge/StringVelloxUtils.h"
#include "guilib/widgets/MenuItems.h"

#include <QAction>
#include <QMenu>

namespace VelLox::App {

namespace {

// Marks what a fill made, so that the next fill deletes it and nothing else of the menu.
constexpr const char* s_madeByFill = "vellox_configMenuEntry";

template <typename T> T* made(T* object)
{
    object->setProperty(s_madeByFill, true);
    return object;
}

} // namespace

QString ConfigMenuBuilder::menuText(const QString& title)
{
    return Gui::VelloxUtils::escapeMnemonic(title);
}

// Nested submenus and leaves are all created as direct children of the top menu, so searching one
// level finds them. The actions are listed after the submenus are gone, so the list holds no item
// that went with its submenu.
void ConfigMenuBuilder::clear(QMenu* top)
{
    if (!top)
        return;
    top->clear();
    // Submenus first: deleting one also deletes its own menu item.
    for (QMenu* submenu : top->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (submenu->property(s_madeByFill).toBool())
            delete submenu;
    for (QAction* item : top->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (item->property(s_madeByFill).toBool())
            delete item;
}

// With an empty map, "A/B/C" puts the leaf C into a new submenu B, B into a new submenu A, and A
// into the top menu; the result is true. "A/B/D" then finds "A/B" and joins it, and the result is
// false with topLevelItem untouched.
bool ConfigMenuBuilder::place(QAction* leaf, const QString& path, QAction** topLevelItem)
{
    QStringList components = path.split(QLatin1Char('/'));
    QAction* current = leaf;
    // Walk the parents from the nearest upwards until one made earlier in this rebuild takes the item.
    while (components.size() > 1) {
        components.removeLast();
        const QString parentPath = components.join(QLatin1Char('/'));
        const auto found = m_parents.find(parentPath);
        if (found != m_parents.end()) {
            found->second->menu()->addAction(current);
            return false;
        }
        auto* submenu = made(new QMenu(menuText(components.last()), m_top));
        submenu->addAction(current);
        QAction* parent = submenu->menuAction();
        m_parents[parentPath] = parent;
        current = parent;
    }
    m_top->addAction(current);
    if (topLevelItem)
        *topLevelItem = current;
    return true;
}

void ConfigMenuBuilder::fillImportMenu(QMenu* menu, const QStringList& types,
                                       std::function<void(const QString&)> onImport)
{
    clear(menu);
    ConfigMenuBuilder builder(menu);
    QString previous;
    bool first = true;
    for (const QString& type : types) {
        // Drops a type equal to the one just before it, so duplicates must be adjacent to be
        // merged. The flag lets an empty first type through, which would otherwise equal the
        // initial value of previous.
        if (!first && type == previous)
            continue;
        first = false;
        previous = type;
        auto* leaf = made(new QAction(menuText(type.section(QLatin1Char('/'), -1)), menu));
        leaf->setData(type);
        leaf->setObjectName(QStringLiteral("onImport"));
        Gui::MenuItems::connect(leaf, menu, [onImport, type] { onImport(type); });
        builder.place(leaf, type);
    }
}

std::vector<ConfigMenuBuilder::Report>
ConfigMenuBuilder::reports(const QStringList& files, const QString& folderPath, const QString& documentName)
{
    static const QString folderPlaceholder = QStringLiteral("@{selectedfolder}");
    static const QString documentPlaceholder = QStringLiteral("@{selecteddocument}");
    const int suffixLength = static_cast<int>(qstrlen(ReportSuffix));
    std::vector<Report> entries;
    for (const QString& file : files) {
        Report entry;
        // The ending is cut by length without being compared, so the files passed in must carry
        // it. A name shorter than the suffix gives an empty path.
        entry.path = file.left(std::max<int>(0, static_cast<int>(file.size()) - suffixLength));
        if (entry.path.contains(folderPlaceholder)) {
            if (folderPath.isEmpty()) {
                entry.path.replace(folderPlaceholder, QLatin1String(NoFolderSelected));
                entry.enabled = false;
            } else {
                // Only the folder's last component is inserted, as a whole path would add menu
                // levels: "/a/b/" gives "b", the trailing slash being skipped.
                entry.path.replace(folderPlaceholder,
                                   folderPath.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty));
            }
        }
        if (entry.path.contains(documentPlaceholder)) {
            if (documentName.isEmpty()) {
                entry.path.replace(documentPlaceholder, QLatin1String(NoFileSelected));
                entry.enabled = false;
            } else {
                entry.path.replace(documentPlaceholder, documentName);
            }
        }
        entry.report = entry.path.section(QLatin1Char('/'), -1);
        entries.push_back(entry);
    }
    return entries;
}

void ConfigMenuBuilder::fillReportsMenu(QMenu* menu, const std::vector<Report>& reports,
                                        std::function<void(const QString&)> onReport)
{
    clear(menu);
    ConfigMenuBuilder builder(menu);
    for (const Report& entry : reports) {
        const QStringList components = entry.path.split(QLatin1Char('/'));
        // Reports kept in a top-level folder named "_..." are never offered.
        if (components.size() > 1 && components.first().startsWith(QLatin1Char('_')))
            continue;
        auto* leaf = made(new QAction(menuText(components.last()), menu));
        leaf->setData(entry.report);
        leaf->setObjectName(QStringLiteral("onReports"));
        Gui::MenuItems::connect(leaf, menu, [onReport, report = entry.report] { onReport(report); });
        QAction* top = nullptr;
        // The state is applied to the item that entered the top menu: for "A/B" that is the
        // submenu A, not the leaf. A report joining an existing submenu changes no state.
        if (builder.place(leaf, entry.path, &top) && top)
            top->setEnabled(entry.enabled);
    }
}

} // namespace VelLox::App
