/*
 * Drives a template popup and its warning label with tables of folder properties and file lists,
 * and checks the rule for folder names. For the chooser, setFolder hands over the parent's
 * properties, updateWithTemplateFolder then refills the popup, and the outcome is read back from
 * the popup, the label and selectedTemplate. A user's pick is imitated by setting the popup's
 * index and then calling noteUserChoice. The tests use real widgets but no session or server.
 */
#include "app/folders/FolderTemplateChooser.h"
#include "app/folders/GuiAction_BaseEditFolder.h"
#include "qtsupport/QtTestHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

QStringList items(const QComboBox& popup)
{
    // The texts are kept in row order, so comparing the lists also checks how the popup is sorted.
    QStringList list;
    for (int i = 0; i < popup.count(); ++i)
        list << popup.itemText(i);
    return list;
}

TEST(FolderTemplateChooserTest, MandatoryAndPreferredTemplatesDecideTheChoice)
{
    // The names probe the filter and the sorting. "Odd.TEMPLATE.XML", ".template.xml" and
    // "notes.txt" appear in no expected list: the suffix must be lower case and follow a non-empty
    // name. The expected order client, Offer, Other ignores case; a plain character sort would put
    // "client" last.
    const QStringList files = {"Other.template.xml", "Offer.template.xml", "client.template.xml",
                               "Odd.TEMPLATE.XML",   ".template.xml",      "notes.txt"};
    using Properties = std::vector<std::pair<QString, QString>>;
    const QString mandatory = FolderTemplateChooser::s_mandatoryProperty;
    const QString preferred = FolderTemplateChooser::s_preferredProperty;
    const struct
    {
        const char* name;
        Properties properties;
        // nullopt means that there is no templates folder, an empty list that the folder holds
        // nothing; both must leave a disabled popup with just "No Template".
        std::optional<QStringList> folder;
        QStringList items;
        QString selected; // empty: none
        QString warning;  // the warning's tool tip; empty: no warning shown
        bool enabled;
    } cases[] = {
        {"mandatory",
         {{mandatory, "Offer"}, {mandatory, "Client"}},
         files,
         {"client", "Offer"},
         "client.template.xml",
         "",
         true},
        {"mandatory missing",
         {{mandatory, "Offer"}},
         QStringList{"Other.template.xml"},
         {},
         "",
         "Not all mandatory templates exist!\n",
         false},
        {"preferred",
         {{preferred, "offer"}},
         files,
         {"No Template", "client", "Offer", "Other"},
         "Offer.template.xml",
         "",
         true},
        // The first preferred value in stored order wins.
        {"two preferred",
         {{preferred, "Other"}, {preferred, "client"}},
         files,
         {"No Template", "client", "Offer", "Other"},
         "Other.template.xml",
         "",
         true},
        {"preferred missing",
         {{preferred, "Gone"}},
         files,
         {"No Template", "client", "Offer", "Other"},
         "",
         "Unable to find preferred template",
         true},
        {"no templates folder", {}, std::nullopt, {"No Template"}, "", "", false},
        {"empty templates folder", {}, QStringList{}, {"No Template"}, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox popup;
        QLabel warning;
        warning.hide();
        FolderTemplateChooser chooser(&popup, &warning);
        // The properties go in before the refill, which needs them to decide what to offer and
        // select.
        chooser.setFolder(c.properties);
        chooser.updateWithTemplateFolder(c.folder);
        EXPECT_EQ(items(popup), c.items);
        // No selection becomes the empty string, so a chosen "No Template" and an empty popup both
        // compare equal to "".
        EXPECT_EQ(chooser.selectedTemplate().value_or(""), c.selected);
        EXPECT_EQ(warning.toolTip(), c.warning);
        EXPECT_EQ(!warning.isHidden(), !c.warning.isEmpty());
        EXPECT_EQ(popup.isEnabled(), c.enabled);
    }
}

// The parent's template properties may arrive after the user has picked: a refill keeps the pick while it
// is still offered, and only then falls back to the preferred template.
TEST(FolderTemplateChooserTest, AUserPickOutlivesARefill)
{
    const QStringList files = {"Offer.template.xml", "Client.template.xml", "Other.template.xml"};
    const QString preferred = FolderTemplateChooser::s_preferredProperty;
    const QString mandatory = FolderTemplateChooser::s_mandatoryProperty;
    using Properties = std::vector<std::pair<QString, QString>>;
    const struct
    {
        const char* name;
        QString picked;
        Properties arriving;
        QString selected;
    } cases[] = {
        {"a template", "Other", {{preferred, "Offer"}}, "Other.template.xml"},
        {"No Template", "No Template", {{preferred, "Offer"}}, ""},
        {"no longer offered", "Other", {{mandatory, "Offer"}, {mandatory, "Client"}}, "Client.template.xml"},
        {"No Template no longer offered", "No Template", {{mandatory, "Offer"}}, "Offer.template.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox popup;
        QLabel warning;
        FolderTemplateChooser chooser(&popup, &warning);
        chooser.updateWithTemplateFolder(files);
        // No properties have been set yet, so "No Template" and all three files are on offer and
        // findText finds each pick. With an absent text it would return -1 and clear the
        // selection.
        popup.setCurrentIndex(popup.findText(c.picked));
        // An index set from code is not a user action to QComboBox, so the test has to report the
        // pick itself.
        chooser.noteUserChoice();
        chooser.setFolder(c.arriving);
        chooser.updateWithTemplateFolder(files);
        // In the third case "Other" was picked, but the mandatory Offer and Client then leave just
        // those two. The pick is gone, and the first row in sorted order, Client, is selected.
        EXPECT_EQ(chooser.selectedTemplate().value_or(""), c.selected);
    }
}

TEST(FolderTemplateChooserTest, ScreenshotWithWarning)
{
    QWidget tab;
    auto* layout = new QVBoxLayout(&tab);
    auto* popup = new QComboBox(&tab);
    auto* warning = new QLabel(&tab);
    layout->addWidget(popup);
    layout->addWidget(warning);
    // The chooser is declared after the tab, so it is destroyed first, while the popup and label
    // owned by the tab still exist.
    FolderTemplateChooser chooser(popup, warning);
    chooser.setFolder({{FolderTemplateChooser::s_preferredProperty, "Gone"}});
    chooser.updateWithTemplateFolder(QStringList{"Offer.template.xml", "Client.template.xml"});
    tab.resize(420, 120);
    EXPECT_FALSE(VelLox::Test::grabToPng(&tab, "folder-template-warning").isEmpty());
}

// A name fails when it is empty, starts or ends with a space, holds a slash or backslash, is
// already taken, or is longer than 1024 characters. The leading tab passes, so the rule is about
// spaces and not whitespace in general.
TEST(FolderNameTest, NameRule)
{
    const struct
    {
        QString name;
        bool taken;
        bool valid;
    } cases[] = {
        {"Plans", false, true},
        {"Plans 2025", false, true},
        {" Plans", false, false},
        {"Plans ", false, false},
        {"", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"Plans", true, false},
        {QString(1024, 'x'), false, true},
        {QString(1025, 'x'), false, false},
        {"\tTabbed", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidFolderName(c.name, c.taken), c.valid) << c.name.left(20).toStdString();
}

} // namespace
} // namespace VelLox::App
