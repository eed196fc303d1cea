#include "app/configmenus/ConfigMenuBuilder.h"
#include "app/configmenus/QuickSearchController.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// The menu as text: "title" per item, a submenu's items indented under it, "(off)" for disabled ones.
QStringList outline(const QMenu* menu, const QString& indent = {})
{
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
    ConfigMenuBuilder::fillImportMenu(&menu, {"A/X", "A/Y", "B", "B", "C&D/E"},
                                      [&chosen](const QString& type) { chosen << type; });
    EXPECT_EQ(outline(&menu), (QStringList{"A", "  X", "  Y", "B", "C&&D", "  E"}));
    menu.actions().at(0)->menu()->actions().at(1)->trigger();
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
    const QStringList files = {"Audit.vlReport.xml", "_System/Hidden.vlReport.xml",
                               "Folders/In @{selectedfolder}.vlReport.xml",
                               "About @{selecteddocument}.vlReport.xml"};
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
        menu.actions().at(0)->trigger();
        EXPECT_EQ(ran, "Audit");
    }
    // A top-level folder made for a disabled first entry is disabled with it.
    QMenu menu;
    ConfigMenuBuilder::fillReportsMenu(
        &menu, ConfigMenuBuilder::reports({"@{selectedfolder}/Sizes.vlReport.xml"}, "", ""),
        [](const QString&) {});
    EXPECT_EQ(outline(&menu), (QStringList{"** No Folder Selected ** (off)", "  Sizes"}));
}

TEST(QuickSearchControllerTest, LookupPatternAndInnerWildcards)
{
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
