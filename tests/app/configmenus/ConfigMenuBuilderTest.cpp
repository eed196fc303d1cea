/*
 * Checks the menus that are filled from lists of import types and report files, and the helpers
 * that turn typed text into lookup parameters. The menu cases turn the whole menu into text with
 * one recursive helper, so titles, nesting, order and enabled state are compared in a single
 * expectation. A chosen item runs its callback from a posted event, so a case that triggers an
 * item has to send the posted events before it looks at what ran.
 */
#include "app/configmenus/ConfigMenuBuilder.h"
#include "app/configmenus/QuickSearchController.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <functional>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// The menu as text: "title" per item, a submenu's items indented under it, "(off)" for disabled ones.
QStringList outline(const QMenu* menu, const QString& indent = {})
{
    // A submenu's own line comes before its items and each level adds two blanks, so "A/X" reads
    // as "A" and then "  X". An empty menu gives an empty list.
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        lines << indent + action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        if (action->menu())
            lines << outline(action->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

TEST(ConfigMenuBuilderTest, ImportTypesNestInTheOrderTheyCome)
{
    QMenu menu;
    QStringList chosen;
    // Paths split at the slash: "A/X" and "A/Y" share one submenu, the second "B" adds nothing,
    // and the ampersand of "C&D" is doubled because Qt would otherwise take it as a mnemonic mark.
    ConfigMenuBuilder::fillImportMenu(&menu, {"A/X", "A/Y", "B", "B", "C&D/E"},
                                      [&chosen](const QString& type) { chosen << type; });
    EXPECT_EQ(outline(&menu), (QStringList{"A", "  X", "  Y", "B", "C&&D", "  E"}));
    // Item 0 is submenu A and item 1 in it is Y, yet the callback has to get the whole type "A/Y",
    // not the title.
    menu.actions().at(0)->menu()->actions().at(1)->trigger();
    EXPECT_TRUE(chosen.isEmpty()) << "an item runs after the menu's own event";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(chosen, QStringList{"A/Y"});
}

TEST(ConfigMenuBuilderTest, ReportEntriesFillPlaceholdersOrAreDisabled)
{
    struct Case
    {
        QString folder;
        QString document;
        QStringList expected;
    };
    // The file under _System turns up in none of the expected outlines, and the titles lose the
    // ".vlReport.xml" ending.
    const QStringList files = {"Audit.vlReport.xml", "_System/Hidden.vlReport.xml",
                               "Folders/In @{selectedfolder}.vlReport.xml",
                               "About @{selecteddocument}.vlReport.xml"};
    // A folder path fills its placeholder with its last part, so "/Contents/Projects" gives "In
    // Projects". Without a folder the submenu Folders is what gets disabled, while the entry
    // inside it keeps its enabled state.
    const Case cases[] = {
        {"",
         "",
         {"Audit", "Folders (off)", "  In ** No Folder Selected **", "About ** No File Selected ** (off)"}},
        {"/Contents/Projects",
         "",
         {"Audit", "Folders", "  In Projects", "About ** No File Selected ** (off)"}},
        {"",
         "Plan & Budget.docx",
         {"Audit", "Folders (off)", "  In ** No Folder Selected **", "About Plan && Budget.docx"}},
    };
    for (const Case& c : cases) {
        QMenu menu;
        QString ran;
        ConfigMenuBuilder::fillReportsMenu(&menu, ConfigMenuBuilder::reports(files, c.folder, c.document),
                                           [&ran](const QString& report) { ran = report; });
        EXPECT_EQ(outline(&menu), c.expected) << c.folder.toStdString();
        // "Audit" has no placeholder, so it stays enabled in each row; triggering a disabled
        // action would run nothing.
        menu.actions().at(0)->trigger();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ran, "Audit");
    }
    // A top-level folder made for a disabled first entry is disabled with it.
    QMenu menu;
    ConfigMenuBuilder::fillReportsMenu(
        &menu, ConfigMenuBuilder::reports({"@{selectedfolder}/Sizes.vlReport.xml"}, "", ""),
        [](const QString&) {});
    EXPECT_EQ(outline(&menu), (QStringList{"** No Folder Selected ** (off)", "  Sizes"}));
}

// The items and submenus a fill made, the menu's own item aside.
QList<QPointer<QObject>> madeByFill(const QMenu& menu)
{
    // children() does not descend, so nested items and submenus are counted here because the fill
    // makes them children of the top menu. The count of six in the rebuild test rests on that.
    QList<QPointer<QObject>> made;
    for (QObject* child : menu.children())
        if ((qobject_cast<QMenu*>(child) || qobject_cast<QAction*>(child)) && child != menu.menuAction())
            made << child;
    return made;
}

// A rebuild deletes everything the last one made, nested items and submenus too (a hidden child left behind
// is memory the session never gets back), and emptying the menu leaves nothing of a fill.
TEST(ConfigMenuBuilderTest, RebuildDeletesWhatItReplaces)
{
    const QStringList types = {"A/X", "A/B/Y", "A/B/Z", "C"};
    const QStringList reportFiles = {"A/X.vlReport.xml", "A/B/Y.vlReport.xml", "A/B/Z.vlReport.xml",
                                     "C.vlReport.xml"};
    // Both fills build the same tree from the same paths, so one expected count serves for both.
    const std::function<void(QMenu&)> fills[] = {
        [&](QMenu& menu) { ConfigMenuBuilder::fillImportMenu(&menu, types, [](const QString&) {}); },
        [&](QMenu& menu) {
            ConfigMenuBuilder::fillReportsMenu(&menu, ConfigMenuBuilder::reports(reportFiles, "", ""),
                                               [](const QString&) {});
        },
    };
    for (const auto& fill : fills) {
        QMenu menu;
        fill(menu);
        const QStringList shape = outline(&menu);
        const QList<QPointer<QObject>> first = madeByFill(menu);
        ASSERT_EQ(first.size(), 6) << "submenus A and A/B, four leaves";
        fill(menu);
        EXPECT_EQ(outline(&menu), shape);
        // No events are processed between the second fill and this check, so the old objects have
        // to be deleted at once; with deleteLater() they would still be alive here.
        for (const QPointer<QObject>& old : first)
            EXPECT_TRUE(old.isNull()) << "left alive: " << (old ? old->metaObject()->className() : "");
        EXPECT_EQ(madeByFill(menu).size(), first.size());
        ConfigMenuBuilder::clear(&menu);
        EXPECT_TRUE(menu.actions().isEmpty());
        EXPECT_TRUE(madeByFill(menu).isEmpty());
        EXPECT_TRUE(menu.menuAction());
    }
}

TEST(QuickSearchControllerTest, LookupPatternAndInnerWildcards)
{
    // Plain text is wrapped in percent signs, "plan" to "%plan%". A wildcard typed anywhere stops
    // the wrapping and an asterisk becomes a percent sign, "plan*" to "plan%". It counts as inner
    // only with text on both sides, as in "pl*an" but not "ab*".
    const struct
    {
        QString text;
        std::string pattern;
        bool inner;
    } cases[] = {
        {"plan", "%plan%", false}, {"pl*an", "pl%an", true}, {"*plan", "%plan", false},
        {"plan*", "plan%", false}, {"pla%n", "pla%n", true}, {"ab*", "ab%", false},
    };
    for (const auto& c : cases) {
        const auto parameters = QuickSearchController::lookupParameters("/Contents", c.text);
        ASSERT_EQ(parameters.size(), 2u);
        EXPECT_EQ(parameters[0], (std::pair<std::string, std::string>{"@{selectedpath}", "/Contents"}));
        EXPECT_EQ(parameters[1].second, c.pattern) << c.text.toStdString();
        EXPECT_EQ(QuickSearchController::hasInnerWildcard(c.text), c.inner) << c.text.toStdString();
    }
}

} // namespace
} // namespace VelLox::App
