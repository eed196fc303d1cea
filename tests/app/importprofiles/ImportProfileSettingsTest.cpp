/*
 * Checks the reading of single profile files: the type used for the Import menu, the menu levels
 * built from several types, and the settings taken from the XML. Each case writes a small file to
 * a temporary folder and reads it back, so missing, empty and malformed input goes through the
 * same path as good input. The text helpers for actions and flags are checked on their own first.
 */
#include "app/importprofiles/ImportProfileSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace VelLox::App;

namespace {

// Returns the full path. Opening for writing empties an existing file, so a name can be used
// again, and the file is closed on return, before the caller reads it.
QString save(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

} // namespace

TEST(ImportProfileSettingsTest, TypesAndMenuLevels)
{
    QTemporaryDir folder;
    const QString a =
        save(folder, "a", "<importprofile><profiletype>Scans/Invoices</profiletype></importprofile>");
    // With two type elements the first one counts, even though the second is empty.
    const QString b =
        save(folder, "b",
             "<importprofile><profiletype>Scans/Receipts</profiletype><profiletype/></importprofile>");
    // An empty type still gives a text, while the next two files and a missing one give no value
    // at all.
    const QString none = save(folder, "c", "<importprofile><profiletype></profiletype></importprofile>");
    const QString broken = save(folder, "d", "<importprofile>");
    const QString other = save(folder, "e", "<profile><profiletype>X</profiletype></profile>");
    EXPECT_EQ(importProfileType(a), QString("Scans/Invoices"));
    EXPECT_EQ(importProfileType(b), QString("Scans/Receipts"));
    EXPECT_EQ(importProfileType(none), QString("Not Specified"));
    EXPECT_FALSE(importProfileType(broken));
    EXPECT_FALSE(importProfileType(other));
    EXPECT_FALSE(importProfileType(folder.filePath("missing")));

    // Each type is split at its slashes, the paths are sorted and duplicates dropped: four types
    // give three entries.
    const QList<QStringList> menu =
        importMenuPaths({"Scans/Receipts", "Scans/Invoices", "Scans/Invoices", "B"});
    EXPECT_EQ(menu, (QList<QStringList>{{"B"}, {"Scans", "Invoices"}, {"Scans", "Receipts"}}));
}

TEST(ImportProfileSettingsTest, WindowReadsActionsFlagsAndZoom)
{
    // Unknown words fall back to 1, the same as "ask" and "trash"; only "none" gives -1.
    const std::vector<std::pair<QString, int>> actions = {{"ask", 1},   {"Trash", 1}, {"other", 1},
                                                          {"trash", 1}, {"none", -1}, {"move", 2},
                                                          {"keep", 3},  {"delete", 4}};
    for (const auto& [text, tag] : actions)
        EXPECT_EQ(windowActionFromText(text), tag) << text.toStdString();
    // Leading space, sign and zeros do not settle the answer: " +007" is true because of the 7,
    // while "-0" below has nothing but a zero and is false.
    for (const char* yes : {"true", "YES", " +007", "t", "1"})
        EXPECT_TRUE(readsAsTrue(yes)) << yes;
    for (const char* no : {"false", "", "0", "no", "-0"})
        EXPECT_FALSE(readsAsTrue(no)) << no;

    QTemporaryDir folder;
    // A zoom of 1 is reported as no zoom, just like zero, negative numbers and text that is no
    // number.
    const std::vector<std::pair<QByteArray, std::optional<double>>> zooms = {{"0.5", 0.5},
                                                                             {"1", std::nullopt},
                                                                             {"0", std::nullopt},
                                                                             {"-0.3", std::nullopt},
                                                                             {"big", std::nullopt}};
    for (const auto& [text, zoom] : zooms) {
        const QString path = save(folder, "z", "<importprofile><zoom>" + text + "</zoom></importprofile>");
        EXPECT_EQ(ImportProfileSettings::read(path).zoom, zoom) << text.toStdString();
    }

    const ImportProfileSettings settings = ImportProfileSettings::read(
        save(folder, "p",
             "<importprofile><description>Inv</description><localfolder showreadonly=\"YES\">~/Scans"
             "</localfolder><onimport action=\"move\" backupfolder=\"~/B\"/><rules/></importprofile>"));
    EXPECT_TRUE(settings.usable);
    EXPECT_EQ(settings.description, "Inv");
    EXPECT_EQ(settings.localFolder, "~/Scans");
    EXPECT_TRUE(settings.showReadOnly);
    EXPECT_EQ(settings.action, 2);
    EXPECT_EQ(settings.backupFolder, QString("~/B"));
    EXPECT_TRUE(settings.hasRules);
    // An onimport element without an action leaves the action unset, which differs from the
    // fallback to 1 for an unknown word.
    EXPECT_FALSE(
        ImportProfileSettings::read(save(folder, "q", "<importprofile><onimport/></importprofile>")).action);

    // A file that parses but has another root gets its own message, so it can be told from one
    // that does not parse.
    const ImportProfileSettings wrongRoot = ImportProfileSettings::read(save(folder, "r", "<profile/>"));
    EXPECT_FALSE(wrongRoot.usable);
    EXPECT_EQ(wrongRoot.error, "Invalid root element in xml... expecting importprofile");
    EXPECT_EQ(ImportProfileSettings::read(save(folder, "s", "<x>")).error, "Unable to parse xml");
}
