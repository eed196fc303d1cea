/*
 * Drives the tag definition editor through its widgets, slots and models, and checks what it
 * shows, what its open XML documents hold and what reaches the disk. The fixture gives each test
 * its own folder, host window, scripted alerts and editor; load() writes the files, registers them
 * with the editor and then has it read the folder. A typical test selects an outline row by its
 * shown name, edits in the pane or a dialog, applies with copyChangesToXML() and searches the
 * result of inMemory(). Answers to alerts are queued before the step that raises them, so their
 * order must match the order of the alerts.
 */
#include "app/tagdefs/MetatagMaintenanceController.h"
#include "app/tagdefs/MetatagOutlineModel.h"
#include "app/tagdefs/MetatagUsageController.h"
#include "app/tagdefs/PicklistTableModel.h"

#include "../TabOrder.h"
#include "TagdefFixtures.h"
#include "common/XML_Document.h"
#include "guilib/tags/GetNameDialogController.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"

#include <xercesc/dom/DOM.hpp>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace VelLox;
using namespace VelLox::App;

namespace {

// An alert answer that picks the button with this number. The editor's calls return only once
// their alert is answered, so tests queue this beforehand.
Platform::AlertAnswer press(int button)
{
    Platform::AlertAnswer answer;
    answer.button = button;
    return answer;
}

// The editor on working copies in a folder of the test's own, as the opening command leaves them.
class MetatagEditorTest : public ::testing::Test
{
protected:
    // The host window is shown before the editor is made: Qt counts an embedded child as visible
    // only when its ancestors are, and the dialog helpers below go by isVisible().
    void SetUp() override
    {
        window.resize(1000, 700);
        window.show();
        editor = new MetatagMaintenanceController(services.services(), &window);
    }
    // Runs before the fixture's members are destroyed, so the editor goes while the services,
    // folder and window it was given still exist. A test that wants a fresh editor must delete the
    // old one and assign the new one to the same pointer, or this would delete a dead object.
    void TearDown() override { delete editor; }

    // Puts each entry on disk and registers a record for it under the same name. The record
    // carries just the file name; the content has to come from the folder.
    void load(const std::map<std::string, std::string>& files)
    {
        for (const auto& [name, content] : files) {
            folder.write(name, content);
            auto file = MetatagFile::create();
            file->fileName = name;
            editor->getMetatagFiles()[name] = file;
        }
        // Has to follow the loop: by now the folder must hold the files and the editor must know
        // their records.
        editor->loadFromFolder(QString::fromStdString(folder.path().string()));
        editor->show();
    }
    // The usual set of four files. The fixture ProjectTags.xml is stored as "Project tags.xml",
    // with a space, so a test comparing the two must translate the name.
    void loadStandard()
    {
        load({{"UserTags.xml", VelLox::Test::tagdefFixture("UserTags.xml")},
              {"Project tags.xml", VelLox::Test::tagdefFixture("ProjectTags.xml")},
              {"_System.xml", VelLox::Test::tagdefFixture("_System.xml")},
              {"MergeTags.xml", VelLox::Test::s_mergeTagsFile}});
    }
    // The saved state, read afresh on each call. Edits that are applied but not yet written show
    // up in inMemory() and not here.
    std::string onDisk(const std::string& name) { return VelLox::Test::readFile(folder.path() / name); }
    // The open document as text, with applied edits in it whether saved or not. at() throws for a
    // file name that was never registered.
    std::string inMemory(const std::string& name)
    {
        return editor->getMetatagFiles().at(name)->xmlDoc->toBytes(XML_Document::Layout::Pretty);
    }

    // The outline's rows as "depth name", expanded or not, in order.
    QStringList rows()
    {
        QStringList result;
        // Depth first, a parent before its children, so the number in front is enough to show the
        // nesting: "1 Finance" followed by "2 Amount" means Amount sits in Finance. It is a
        // std::function because a lambda cannot call itself by name.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            auto* model = editor->outlineModel();
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                result << QString::number(depth) + " " + index.data().toString();
                walk(index, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
        return result;
    }
    // The first row with exactly this shown name, searched from the top through all levels; an
    // invalid index if there is none. With equal names in two places, the earlier one wins.
    QModelIndex rowNamed(const QString& name)
    {
        auto* model = editor->outlineModel();
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    // Selects a row as a user would reach it, with its ancestors open. A failed assertion in here
    // leaves this helper only, and the calling test goes on.
    void select(const QString& name)
    {
        const QModelIndex index = rowNamed(name);
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        // Climbs to the root first and expands on the way back. For Amount that opens "Groups and
        // Tags", then Finance.
        std::function<void(const QModelIndex&)> open = [&](const QModelIndex& at) {
            if (at.isValid()) {
                open(at.parent());
                editor->groupNamesTableView()->expand(at);
            }
        };
        open(index.parent());
        // Replaces the old selection. The editor reacts to this change, and with invalid edits
        // pending it raises an alert and keeps the edited tag, so callers may need an answer
        // queued.
        editor->groupNamesTableView()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
    }
    // The name dialog the editor opened, answered with `text`.
    void answerName(const QString& text, bool ok = true)
    {
        // Calls the dialog's slots directly, so the enabled state of its OK button plays no part
        // here; AddingGroupsAndTags checks that separately.
        Gui::GetNameDialogController* dialog = openNameDialog();
        ASSERT_TRUE(dialog);
        dialog->nameEdit()->setText(text);
        if (ok)
            dialog->onOk();
        else
            dialog->onCancel();
    }
    // The name dialog still open (answered ones wait for their deletion meanwhile).
    Gui::GetNameDialogController* openNameDialog()
    {
        for (auto* dialog : editor->findChildren<Gui::GetNameDialogController*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // The settings sheet now open, or null. As with the name dialog, a closed sheet can remain a
    // child until its deferred deletion runs, so visibility tells the current one apart when a
    // test opens it twice.
    MetatagUsageController* usage()
    {
        for (auto* dialog : editor->findChildren<MetatagUsageController*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Every alert so far as "title: message", oldest first; also used to explain a failure when no
    // alert was expected.
    QStringList askedTitles()
    {
        QStringList titles;
        for (const auto& request : services.alerts().requests())
            titles << request.title + ": " + request.message;
        return titles;
    }

    // Members are destroyed in reverse order, so the services outlive the folder and the window.
    VelLox::Test::TestServices services;
    VelLox::Test::TempDir folder;
    QWidget window;
    // A child of the window, yet deleted by hand. That is sound in Qt, since a deleted child takes
    // itself off its parent and is not deleted a second time.
    MetatagMaintenanceController* editor = nullptr;
};

} // namespace

TEST_F(MetatagEditorTest, LoadsFilesTypesAndHierarchy)
{
    loadStandard();
    // Keeps checking the model's signals and indexes through the steps that follow; in fatal mode
    // a broken rule aborts the run on the spot.
    QAbstractItemModelTester tester(editor->outlineModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(editor->defaultFile(), "UserTags.xml");
    const std::map<std::string, std::string> types = {
        {"RAZEZE:/Amount", "decimal"}, {"RAZEZE:/Notes", "multi-line text"}, {"RAZEZE:/Colour", "text list"},
        {"RAZEZE:/Code", "text"},      {"RAZEZE:/Phase", "integer"},         {"MERGE:/Client", "text"}};
    // findTag() wants the stored name, not the shown one: RAZEZE:/Code appears in the outline as
    // "Project code".
    for (const auto& [name, type] : types) {
        const auto tag = editor->findTag(name);
        ASSERT_TRUE(tag) << name;
        EXPECT_EQ(tag->tagType, type) << name;
    }
    // Sequences sort as text, an object without one by its shown name; protected files stay out.
    EXPECT_EQ(rows(), (QStringList{"0 Groups and Tags", "1 Finance", "2 Amount", "2 Notes", "1 Client",
                                   "1 Colour", "1 Project", "2 Phase", "2 Project code"}));
    // click() also emits clicked(), which setChecked() would not. "Content" is absent from the
    // full list compared just above.
    editor->showAllChkbox()->click();
    EXPECT_TRUE(rows().contains("1 Content"));

    // Selecting a tag read with problems shows them, and its row carries the warning image.
    services.alerts().answer(press(0));
    select("Phase");
    EXPECT_EQ(askedTitles().last(), "Problem with Tag Definition: Invalid tag: hidden\n");
    // Looks the row up again rather than keeping an index across the selection.
    EXPECT_FALSE(rowNamed("Phase").data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(editor->currentContentView(), editor->tagView());
    EXPECT_FALSE(editor->addTagButton()->isEnabled());
    // Asks only for a non-empty picture; what it shows is not compared here.
    ASSERT_TRUE(VelLox::Test::grabToPng(editor, QStringLiteral("metatag-hierarchy")).size());
}

TEST_F(MetatagEditorTest, HierarchyEdgeCases)
{
    // A chain of eleven groups, a group under a missing parent with a member, a group its own parent.
    std::string body;
    // G1 has no parent, and each later group names the one before it. With the outline's root at
    // depth 0, G1 lands at 1 and G10 at 10, so G11 would be the first at depth 11.
    for (int i = 1; i <= 11; ++i)
        body += "<vl:group group=\"G" + std::to_string(i) + "\" displayname=\"G" + std::to_string(i) +
                "\" parentgroups=\"" + (i == 1 ? std::string() : "G" + std::to_string(i - 1)) + "\"/>\n";
    body += R"(<vl:group group="Orphan" displayname="Orphan" parentgroups="Missing"/>
<vl:metatag tag="RAZEZE:/Member" displayname="Member" type="builtin:string" parentgroups="Orphan"/>
<vl:metatag tag="RAZEZE:/Deep" displayname="Deep" type="builtin:string" parentgroups="G11"/>
<vl:group group="Self" displayname="Self" parentgroups="Self"/>
)";
    load({{"UserTags.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vl:metatags xmlns:vl=\"VELLOX:MetaTags\">\n" + body +
               "</vl:metatags>\n"}});
    const QStringList shown = rows();
    EXPECT_TRUE(shown.contains("10 G10"));
    EXPECT_FALSE(shown.contains("11 G11"));
    // indexOf() gives -1 for a missing heading, so it is checked before the position is used.
    const qsizetype hidden = shown.indexOf("0 Not shown in Hierarchy");
    ASSERT_GE(hidden, 0);
    // Compares everything after the heading, which also shows that the heading's rows come last.
    // They form one flat list sorted by name: Deep belongs to G11 and Member to Orphan, yet all
    // five sit at depth 1.
    EXPECT_EQ(shown.mid(hidden + 1), (QStringList{"1 Deep", "1 G11", "1 Member", "1 Orphan", "1 Self"}));
    // A group with members cannot be deleted; a leaf group can.
    select("G9");
    EXPECT_FALSE(editor->deleteGroupButton()->isEnabled());
    // G10 passes as a leaf although the document names it as the parent of G11, which is listed
    // under the other heading.
    select("G10");
    EXPECT_TRUE(editor->deleteGroupButton()->isEnabled());
}

TEST_F(MetatagEditorTest, AddingGroupsAndTags)
{
    loadStandard();
    select("Finance");
    // Returns with the dialog still open, so the test can type into it and look at its state
    // between entries.
    editor->onAddGroup();
    auto* dialog = openNameDialog();
    ASSERT_TRUE(dialog);
    // One text typed into the name field and the state the dialog must be in afterwards.
    struct Case
    {
        const char* text;
        bool ok;
        // What the dialog says under the field while OK is off.
        const char* reason;
    };
    // Spaces drop out of the stored name, as "Client Contacts" becoming ClientContacts shows
    // below. "Finance" is accepted although a group of that shown name exists, because that one is
    // stored as RAZEZE:/Finance. Empty text is refused without giving a reason.
    const Case groups[] = {{"Client Contacts", true, ""},
                           {"!!!", false, "A group name needs letters or digits."},
                           {"2024 Budget", false, "A group name must begin with a letter."},
                           {"", false, ""},
                           {"Finance", true, ""},
                           {"RAZEZEFinance", true, ""}};
    for (const Case& c : groups) {
        dialog->nameEdit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dialog->okButton()->isEnabled(), c.ok) << c.text;
        EXPECT_EQ(dialog->reasonText()->text(), c.reason) << c.text;
        // With no reason to give, the label must be hidden and not just blank. isVisibleTo() asks
        // about the label within the dialog, whatever the state of the windows around it.
        EXPECT_EQ(dialog->reasonText()->isVisibleTo(dialog), *c.reason != 0) << c.text;
    }
    // The loop left "RAZEZEFinance" in the field; this replaces it before confirming.
    answerName("Client Contacts");
    auto group = editor->findGroup("ClientContacts");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->displayName, "Client Contacts");
    // The group that was selected when the dialog opened becomes the parent, under its stored
    // name.
    EXPECT_EQ(group->parentGroups, "RAZEZE:/Finance");
    EXPECT_EQ(group->fileName, "UserTags.xml");
    // Now taken by the group just added: the check ignores both case and the space.
    EXPECT_FALSE(editor->isValidGroup("client contacts"));
    // Adding goes into the open document at once; copyChangesToXML() has not been called.
    EXPECT_NE(inMemory("UserTags.xml").find(R"(<vl:group group="ClientContacts")"), std::string::npos);
    EXPECT_TRUE(rows().contains("2 Client Contacts"));

    // Tags: user tags, merge tags, and names the reader would refuse.
    EXPECT_FALSE(editor->isValidTag("2024 Budget"));
    EXPECT_FALSE(editor->isValidTag("..."));
    // Clashes with RAZEZE:/Notes, since case does not count.
    EXPECT_FALSE(editor->isValidTag("notes"));
    EXPECT_TRUE(editor->isValidTag("Client Reference"));
    select("Client Contacts");
    editor->onAddTag();
    answerName("Client Reference");
    // A plain name gets the RAZEZE:/ prefix and loses its space, while the shown name keeps the
    // text as typed.
    auto tag = editor->findTag("RAZEZE:/ClientReference");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->displayName, "Client Reference");
    EXPECT_EQ(tag->tagType, "text");
    EXPECT_EQ(tag->parentGroups, "ClientContacts");
    // The new tag becomes the edited object without the test selecting it.
    EXPECT_EQ(editor->currentObject(), tag);
    select("Groups and Tags");
    editor->onAddTag();
    // Braces ask for a merge tag. They are stripped, the prefix becomes MERGE:/ and the element
    // goes to MergeTags.xml instead of the default file.
    answerName("{Partner}");
    auto merge = editor->findTag("MERGE:/Partner");
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->fileName, "MergeTags.xml");
    EXPECT_NE(inMemory("MergeTags.xml").find(R"(tag="MERGE:/Partner")"), std::string::npos);
    EXPECT_TRUE(checkDefinitions(inMemory("UserTags.xml")) > 0);
}

// With no MergeTags.xml loaded, a name in braces is not refused: after an alert, {Client} becomes
// the ordinary tag RAZEZE:/Client in UserTags.xml.
TEST_F(MetatagEditorTest, WordMergeTagWithoutMergeFile)
{
    load({{"UserTags.xml", VelLox::Test::tagdefFixture("UserTags.xml")}});
    services.alerts().answer(press(0));
    editor->onAddTag();
    answerName("{Client}");
    EXPECT_EQ(services.alerts().requests().back().title, "VelLox::word merge");
    const auto tag = editor->findTag("RAZEZE:/Client");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->fileName, "UserTags.xml");
}

TEST_F(MetatagEditorTest, TagPaneChecks)
{
    loadStandard();
    select("Colour");
    // One state of the tag pane: the type, the pick list rows with their allow flags, the fields,
    // and the title of the alert that applying it must raise.
    struct Case
    {
        const char* type;
        std::vector<std::pair<const char*, bool>> values;
        const char* defaultValue;
        const char* min;
        const char* max;
        const char* alert; // empty: accepted
    };
    // The edges that matter: a list needs at least one allowed value; "A" and "a" are different
    // items; equal limits such as 5 to 5 make a valid range; whole-number lists refuse "-1" as
    // well as "2.5"; the default is checked like the values; and a comma is never a decimal point.
    const Case cases[] = {
        {"text list", {{"A", false}, {"B", false}}, "", "", "", "Data Incomplete"},
        {"text list", {{"A", true}, {"a", true}}, "", "", "", ""},
        {"text list", {{"A", true}, {"A", true}}, "", "", "", "Duplicate Picklist Item"},
        {"integers list", {{"2.5", true}}, "", "", "", "Invalid Numbers"},
        {"integers list", {{"-1", true}}, "", "", "", "Invalid Numbers"},
        {"integers list", {{"1", true}}, "x", "", "", "Invalid Numbers"},
        {"decimals list", {{"2.5", true}}, "", "", "", ""},
        {"decimals list", {{"2,5", true}}, "", "", "", "Invalid Numbers"},
        {"integer", {}, "", "10", "5", "Invalid Range"},
        {"integer", {}, "", "5", "5", ""},
        {"integer", {}, "", "1.5", "", "Invalid Numbers"},
        {"decimal", {}, "", "2,5", "", "Invalid Numbers"},
        {"decimal", {}, "", "0.5", "2.5", ""},
    };
    for (const Case& c : cases) {
        select("Colour");
        auto tag = editor->currentObject();
        ASSERT_EQ(tag->objectName, "RAZEZE:/Colour");
        // QComboBox emits activated() only for a user's choice, so the type change is carried out
        // by the direct call that follows.
        editor->tagTypeLOV()->setCurrentText(QString::fromUtf8(c.type));
        editor->changeTagType();
        // Fetched after the type change, so that the rows go into the type now in force. Clearing
        // removes the values left by the file or by the previous case.
        auto type = editor->currentType();
        type->picklistValues.clear();
        for (const auto& [value, allow] : c.values) {
            auto row = aPicklistValue::createWithValue(value);
            row.allow = allow;
            type->picklistValues.push_back(row);
        }
        editor->typeDefaultField()->setText(QString::fromUtf8(c.defaultValue));
        editor->typeMinField()->setText(QString::fromUtf8(c.min));
        editor->typeMaxField()->setText(QString::fromUtf8(c.max));
        // Counted before applying, so that exactly one new alert can be demanded. Accepted cases
        // get no answer queued, as none should be needed.
        const std::size_t asked = services.alerts().requests().size();
        if (*c.alert)
            services.alerts().answer(press(0));
        const bool applied = editor->copyChangesToXML();
        EXPECT_EQ(applied, !*c.alert) << c.type << " " << c.min;
        if (*c.alert) {
            ASSERT_EQ(services.alerts().requests().size(), asked + 1) << c.type;
            EXPECT_EQ(services.alerts().requests().back().title, c.alert) << c.type << " " << c.min;
            // Selecting another row keeps the edited tag.
            services.alerts().answer(press(0));
            // Leaving the tag tries to apply the same invalid edits, which takes the second queued
            // answer, and the selection change is then refused.
            select("Amount");
            EXPECT_EQ(editor->currentObject(), tag);
            // Drops the invalid edits; otherwise the next case could not select its row without
            // another alert.
            editor->setChangesPending(false);
        } else {
            EXPECT_EQ(checkDefinitions(inMemory("UserTags.xml")),
                      checkDefinitions(VelLox::Test::tagdefFixture("UserTags.xml")))
                << c.type;
        }
    }
}

TEST_F(MetatagEditorTest, NumbersReadInTheCLocaleWhateverTheUsersLocale)
{
    const QLocale previous;
    // German writes a decimal comma and groups thousands with a dot, so a locale-aware reader
    // would refuse or misread these texts.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // "1.000" counts as a number with a decimal point. Blanks around a number are fine, but empty
    // text is no number.
    const std::pair<const char*, bool> numbers[] = {{"2.5", true}, {"2,5", false}, {"1.000", true},
                                                    {" 7 ", true}, {"", false},    {"abc", false}};
    for (const auto& [text, ok] : numbers)
        EXPECT_EQ(MetatagMaintenanceController::convertIfNumeric(text).has_value(), ok) << text;
    // Digits with an optional plus sign and outer blanks. A minus sign, a fraction and an exponent
    // each disqualify the text, even where the value is whole, as in "2.0" and "1e3".
    const std::pair<const char*, bool> integers[] = {
        {"12", true}, {" +3 ", true}, {"-1", false}, {"2.0", false}, {"1e3", false}};
    for (const auto& [text, ok] : integers)
        EXPECT_EQ(MetatagMaintenanceController::stringIsInteger(text), ok) << text;
    // The default locale belongs to the whole process, so it must be put back for later tests. The
    // checks above use EXPECT, which does not leave the test early and skip this.
    QLocale::setDefault(previous);
}

TEST_F(MetatagEditorTest, EditedTagChangesOnlyItsElementsAndKeepsWhatItDoesNotEdit)
{
    // File name, shown name and stored name: the outline is searched by the second, the XML by the
    // third.
    for (const auto& [file, shown, name] : {std::tuple{"UserTags.xml", "Notes", "RAZEZE:/Notes"},
                                            std::tuple{"Project tags.xml", "Project code", "RAZEZE:/Code"}}) {
        // For the alert about reading problems that selecting the tag brings up; it waits in the
        // queue until then.
        services.alerts().answer(press(0));
        loadStandard();
        select(shown);
        editor->tagDisplayField()->setText("Edited");
        // QLineEdit emits textEdited() for typing but not for setText(), so the edit is flagged by
        // hand.
        editor->setChangesPending(true);
        ASSERT_TRUE(editor->copyChangesToXML());
        const std::string edited = inMemory(file);
        const std::string before = VelLox::Test::tagdefFixture(
            std::string(file) == "UserTags.xml" ? "UserTags.xml" : "ProjectTags.xml");
        EXPECT_EQ(checkDefinitions(edited), checkDefinitions(before)) << edited;
        // The new element takes the old one's place and the document's own prefix, once: against the file
        // as read and pretty-printed, one line differs.
        XML_Document original;
        // The fixture goes through the same printer as the edited document, so differences in
        // layout cancel out and only content can differ.
        original.fromBytes(before);
        std::istringstream a(original.toBytes(XML_Document::Layout::Pretty)), b(edited);
        std::string lineA, lineB;
        int changed = 0;
        // Compares line by line up to the shorter text. An extra or missing line would shift those
        // after it and so usually count many times, not once.
        while (std::getline(a, lineA) && std::getline(b, lineB))
            changed += lineA != lineB;
        EXPECT_EQ(changed, 1) << edited;
        // The same first and last position means the name does not occur twice.
        EXPECT_EQ(edited.find(std::string("tag=\"") + name + "\""),
                  edited.rfind(std::string("tag=\"") + name + "\""));
        EXPECT_EQ(editor->getMetatagFiles().at(file)->changedThisRun, true);
        // The second file starts from a new editor and an empty folder, so nothing of the first
        // round carries over.
        delete editor;
        editor = new MetatagMaintenanceController(services.services(), &window);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            std::filesystem::remove(entry.path());
    }
}

TEST_F(MetatagEditorTest, TypeChangesStayParsable)
{
    services.alerts().answer(press(0));
    loadStandard();
    select("Phase");
    // An integer with limits made multi-line text: a string type, the limits dropped, lines unlimited.
    editor->tagTypeLOV()->setCurrentText("multi-line text");
    editor->changeTagType();
    ASSERT_TRUE(editor->copyChangesToXML());
    const std::string bytes = inMemory("Project tags.xml");
    EXPECT_EQ(checkDefinitions(bytes), checkDefinitions(VelLox::Test::tagdefFixture("ProjectTags.xml")))
        << bytes;
    // The bracket right after the name shows that the typedef element has no other attribute left.
    EXPECT_NE(bytes.find(R"(<typedef name="RAZEZE:/Phase">)"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"(numberoflines="-1")"), std::string::npos) << bytes;

    // A control character typed into a value never reaches the file.
    select("Colour");
    // The form feed is not allowed in XML 1.0, even escaped, and would make the saved file
    // unreadable. It is dropped, not replaced, which leaves "Colour".
    editor->tagDisplayField()->setText(QString::fromUtf8("Col\x0c"
                                                         "our"));
    editor->setChangesPending(true);
    ASSERT_TRUE(editor->copyChangesToXML());
    EXPECT_NE(inMemory("UserTags.xml").find(R"(displayname="Colour")"), std::string::npos);

    // Renamed twice through the advanced settings and applied twice: one element of the new name.
    for (int round = 0; round < 2; ++round) {
        // The shown name stays "Colour" when the real name changes, so both rounds find the row.
        // In the second round the tag is already called RAZEZE:/Hue, and applying must replace
        // that element instead of adding another.
        select("Colour");
        editor->onAdvancedSettings();
        ASSERT_TRUE(usage());
        usage()->realNameField()->setText("RAZEZE:/Hue");
        usage()->onOk();
        ASSERT_TRUE(editor->copyChangesToXML());
    }
    const std::string renamed = inMemory("UserTags.xml");
    EXPECT_EQ(renamed.find(R"(tag="RAZEZE:/Colour")"), std::string::npos);
    EXPECT_EQ(renamed.find(R"(tag="RAZEZE:/Hue")"), renamed.rfind(R"(tag="RAZEZE:/Hue")"));
    EXPECT_GT(checkDefinitions(renamed), 0u);
}

TEST_F(MetatagEditorTest, PickListTable)
{
    loadStandard();
    select("Colour");
    auto* model = editor->picklistModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Reads the type's own list and not the model, so the checks below prove that the model writes
    // through.
    auto values = [&] {
        QStringList result;
        for (const auto& value : editor->currentType()->picklistValues)
            result << QString::fromStdString(value.displayedValue);
        return result;
    };
    // A reference into the current type, which must not be used after another tag or type is
    // chosen.
    auto& list = editor->currentType()->picklistValues;
    list = {aPicklistValue::createWithValue("0"), aPicklistValue::createWithValue("1"),
            aPicklistValue::createWithValue("2"), aPicklistValue::createWithValue("3")};
    // The list was replaced behind the model's back; without this its row count would no longer
    // match.
    model->reload();
    // Each move is a source row and the row to drop in front of. Dropping row 0 before row 3 turns
    // 0,1,2,3 into 1,2,0,3. The second move starts from that result and brings the last row, "3",
    // to the top.
    const std::pair<std::pair<int, int>, QStringList> drops[] = {{{0, 3}, {"1", "2", "0", "3"}},
                                                                 {{3, 0}, {"3", "1", "2", "0"}}};
    for (const auto& [move, expected] : drops) {
        // mimeData() hands over a new object that the caller must delete.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(move.first, 0)}));
        EXPECT_TRUE(data->hasFormat("vellox_metatagmaintenance"));
        model->dropMimeData(data.get(), Qt::MoveAction, move.second, 0, QModelIndex());
        EXPECT_EQ(values(), expected);
    }
    // The default check box: on for the default's row, clicking it again clears the default.
    editor->typeDefaultField()->setText("2");
    // After the two moves the order is 3,1,2,0, so row 2 holds "2" and row 1 holds "1".
    const QModelIndex defaultOfTwo = model->index(2, PicklistTableModel::DefaultColumn);
    EXPECT_EQ(defaultOfTwo.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    model->setData(defaultOfTwo, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(editor->typeDefaultField()->text(), "");
    model->setData(model->index(1, PicklistTableModel::DefaultColumn), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(editor->typeDefaultField()->text(), "1");
    EXPECT_TRUE(editor->changesPending());

    // Adding and deleting values.
    editor->onAddOrDeletePicklist(0);
    // Argument 0 adds a value through the name dialog; argument 1 deletes the selected row.
    answerName("Purple");
    EXPECT_EQ(values().last(), "Purple");
    services.alerts().answer(press(0));
    // Makes sure that no row is selected, so that deleting has to complain.
    editor->picklistValuesTableView()->clearSelection();
    editor->onAddOrDeletePicklist(1);
    EXPECT_EQ(services.alerts().requests().back().message, "You need to select a Picklist row first");
    // Row 0 still holds "3" from the second move, so "1" comes first once it is gone.
    editor->picklistValuesTableView()->selectRow(0);
    editor->onAddOrDeletePicklist(1);
    EXPECT_EQ(values().front(), "1");
    ASSERT_TRUE(editor->copyChangesToXML());
    EXPECT_NE(inMemory("UserTags.xml").find("<vl:value>Purple</vl:value>"), std::string::npos);
    ASSERT_TRUE(VelLox::Test::grabToPng(editor, QStringLiteral("metatag-tag-picklist")).size());
    // Possible without an alert because the edits were applied above.
    select("Amount");
    ASSERT_TRUE(VelLox::Test::grabToPng(editor, QStringLiteral("metatag-tag-range")).size());
    select("Finance");
    ASSERT_TRUE(VelLox::Test::grabToPng(editor, QStringLiteral("metatag-group")).size());
}

TEST_F(MetatagEditorTest, TabsChangeOnlyWhenEditsApply)
{
    loadStandard();
    select("Amount");
    editor->typeMinField()->setText("10");
    editor->typeMaxField()->setText("5");
    editor->setChangesPending(true);
    QTabBar* bar = editor->tabView()->tabBar();
    services.alerts().answer(press(0));
    // Clicks the middle of the second tab. The pending range of 10 to 5 is invalid, so the first
    // tab must stay in front.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(editor->tabView()->currentIndex(), 0);
    EXPECT_EQ(services.alerts().requests().back().title, "Invalid Range");
    services.alerts().answer(press(0));
    // Ctrl+Tab is QTabWidget's own key for the next tab. This road must be barred as well, and it
    // needs an answer of its own.
    QTest::keyClick(editor->tabView(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(editor->tabView()->currentIndex(), 0);
    // 1 to 5 is a valid range, so the same click now goes through with no answer queued.
    editor->typeMinField()->setText("1");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(editor->tabView()->currentIndex(), 1);
}

TEST_F(MetatagEditorTest, UsageDialog)
{
    std::unique_ptr<MetatagUsageController> dialog(MetatagUsageController::create());
    dialog->showTagSettings();
    // The validator returns true when a name may be used; here just one name counts as taken.
    dialog->setValidator([](const QString& name) { return name != "RAZEZE:/Taken"; });
    dialog->setRealName("RAZEZE:/Notes");
    dialog->setOccurrence(3);
    dialog->setScript("report:Monthly Sales");
    // The script names a report, so it is set once before the list of reports exists and again
    // after.
    dialog->setReportsList({"Monthly Sales"});
    dialog->setScript("report:Monthly Sales");
    dialog->changeLOV(dialog->scriptTypeLOV());
    // An occurrence nobody touched comes back as given; only the box changes it.
    EXPECT_EQ(dialog->occurrence(), 3);
    EXPECT_EQ(dialog->script(), "report:Monthly Sales");
    // Unticking turns the 3 into 1, and ticking later gives -1. A 0 that was set and not touched
    // stays 0.
    dialog->multipleOccurrencesButton()->setChecked(false);
    EXPECT_EQ(dialog->occurrence(), 1);
    dialog->setOccurrence(0);
    EXPECT_EQ(dialog->occurrence(), 0);
    dialog->multipleOccurrencesButton()->setChecked(true);
    EXPECT_EQ(dialog->occurrence(), -1);
    // A problem shows as the tooltip of the OK button and switches the button off; no text means
    // the name is fine. "razeze:/notes" is the dialog's own name in another case and must not
    // count as a duplicate.
    const std::pair<const char*, const char*> names[] = {{"razeze:/notes", ""},
                                                         {"RAZEZE:/Taken", "Duplicate tag name"},
                                                         {"", "Missing Tag Name"},
                                                         {"RAZEZE:/A&B", "Invalid characters in Tag Name"}};
    for (const auto& [name, problem] : names) {
        dialog->realNameField()->setText(name);
        EXPECT_EQ(dialog->okButton()->toolTip(), problem) << name;
        EXPECT_EQ(dialog->okButton()->isEnabled(), !*problem) << name;
    }
    // Restores a valid name first, so that the missing script is the problem left to report.
    dialog->realNameField()->setText("RAZEZE:/Notes");
    dialog->scriptTypeLOV()->setCurrentIndex(dialog->scriptTypeLOV()->findData(10));
    EXPECT_EQ(dialog->okButton()->toolTip(), "Please pick a shell script");
    dialog->setScript("");
    dialog->setRegex("^[A-Z]+$");
    // While hidden, the expression reads as empty, but it is kept and comes back when shown again.
    dialog->hideRegex();
    EXPECT_EQ(dialog->regex(), "");
    dialog->showRegex();
    EXPECT_EQ(dialog->regex(), "^[A-Z]+$");
    dialog->setCanDisplay(-1);
    EXPECT_EQ(dialog->canDisplay(), -1);
    dialog->resize(dialog->sizeHint());
    ASSERT_TRUE(VelLox::Test::grabToPng(dialog.get(), QStringLiteral("metatag-usage-tag")).size());
    // Group settings have no expression either, so the one still held from the tag settings must
    // not be handed out.
    dialog->showGroupSettings();
    EXPECT_EQ(dialog->regex(), "");
    ASSERT_TRUE(VelLox::Test::grabToPng(dialog.get(), QStringLiteral("metatag-usage-group")).size());
}

TEST_F(MetatagEditorTest, UsageRoundTripThroughTheEditorKeepsOccurrence)
{
    services.alerts().answer(press(0));
    loadStandard();
    select("Project code");
    editor->onAdvancedSettings();
    ASSERT_TRUE(usage());
    // The 3 comes from the file. The sheet is then confirmed untouched, and the same 3 must be in
    // the document afterwards.
    EXPECT_EQ(usage()->occurrence(), 3);
    // "_" files are offered only while every file is shown.
    const int system = usage()->filenameLOV()->findText("_System.xml");
    ASSERT_GE(system, 0);
    // The protected file is in the list but cannot be picked. The enabled state belongs to the
    // model's items, so it is read there.
    auto* files = qobject_cast<QStandardItemModel*>(usage()->filenameLOV()->model());
    ASSERT_TRUE(files);
    EXPECT_FALSE(files->item(system)->isEnabled());
    usage()->onOk();
    ASSERT_TRUE(editor->copyChangesToXML());
    EXPECT_NE(inMemory("Project tags.xml").find(R"(occurrence="3")"), std::string::npos);
}

TEST_F(MetatagEditorTest, EscapeOnTheSettingsSheetCancelsIt)
{
    loadStandard();
    select("Amount");
    editor->onAdvancedSettings();
    ASSERT_TRUE(usage());
    usage()->realNameField()->setText("RAZEZE:/Sum");
    QTest::keyClick(usage(), Qt::Key_Escape);
    // Runs deletions put off with deleteLater(), which would otherwise wait for an event loop to
    // get to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The sheet is gone, not merely hidden, and nothing it showed was taken.
    EXPECT_TRUE(editor->findChildren<MetatagUsageController*>().isEmpty());
    EXPECT_FALSE(editor->changesPending());
    EXPECT_TRUE(editor->findTag("RAZEZE:/Amount"));
}

// From the keyboard: Tab goes from the outline through its buttons and the shown definition, in reading
// order, and leaves every table; Return (the default Close) and Escape both take the closing road, which asks
// nothing when nothing changed.
TEST_F(MetatagEditorTest, KeyboardReachesEveryControlAndReturnOrEscapeCloses)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        // The first pass closed its editor, so the second needs a new one. The files are written
        // again over the same folder.
        if (key == Qt::Key_Escape) {
            delete editor;
            editor = new MetatagMaintenanceController(services.services(), &window);
        }
        loadStandard();
        // Focus and key handling depend on the active window, so the test waits for it before
        // going on.
        QApplication::setActiveWindow(editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        // One group, one tag with a range and one with a pick list, since the pane offers
        // different controls for each.
        for (const QString& shown :
             {QStringLiteral("Finance"), QStringLiteral("Amount"), QStringLiteral("Colour")}) {
            select(shown);
            const QList<QWidget*> chain = VelLox::App::Test::tabChain(editor);
            const QStringList names = VelLox::App::Test::namesOf(chain);
            const std::string seen = names.join(", ").toStdString();
            // An enabled control must be in the chain exactly once and a disabled one not at all.
            // The button for adding tags, for example, is off while a tag is selected.
            for (const char* name : {"groupNamesTableView", "showAllChkbox", "addGroupButton", "addTagButton",
                                     "helpButton", "closeButton"})
                EXPECT_EQ(names.count(QLatin1String(name)), editor->findChild<QWidget*>(name)->isEnabled() ? 1 : 0)
                    << name << " in " << seen;
            // Help sits left of Close.
            EXPECT_LT(names.indexOf("helpButton"), names.indexOf("closeButton")) << seen;
            QWidget* pane =
                editor->findChild<QStackedWidget*>(QStringLiteral("contentAreaView"))->currentWidget();
            const QList<QWidget*> inPane = VelLox::App::Test::tabChain(pane);
            EXPECT_FALSE(inPane.isEmpty()) << seen;
            EXPECT_EQ(VelLox::App::Test::tabOrderFaults(pane, inPane), QStringList()) << seen;
            // Each control of the pane must also turn up once in the chain of the whole editor,
            // not just in the pane's own.
            for (QWidget* control : inPane)
                EXPECT_EQ(chain.count(control), 1)
                    << VelLox::App::Test::nameOf(control).toStdString() << " in " << seen;
            EXPECT_EQ(VelLox::App::Test::viewsHoldingTab(editor), QStringList());
        }
        // The second tab's views must let Tab out too. The first tab is then put back before the
        // closing key is tried.
        editor->findChild<QTabWidget*>(QStringLiteral("tabView"))->setCurrentIndex(1);
        EXPECT_EQ(VelLox::App::Test::viewsHoldingTab(editor), QStringList());
        editor->findChild<QTabWidget*>(QStringLiteral("tabView"))->setCurrentIndex(0);

        // The key is sent to the outline, so it has to get from there to the window instead of
        // ending in the view.
        editor->groupNamesTableView()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->groupNamesTableView(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(services.alerts().requests().empty()) << askedTitles().join("; ").toStdString();
        // Return must reach Close and not the Help button beside it.
        EXPECT_EQ(services.help().calls, QStringList());
    }
}

// Help opens the window's page of the book, with the window left as it was.
TEST_F(MetatagEditorTest, HelpOpensItsPage)
{
    loadStandard();
    auto* help = editor->findChild<QPushButton*>(QStringLiteral("helpButton"));
    ASSERT_TRUE(help);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(services.help().calls, QStringList{"pgs/taskAddTag.html"});
    // value(0) gives an empty string if no call was recorded, so a failure above does not turn
    // into a crash here.
    EXPECT_TRUE(VelLox::Test::inHelpBook(services.help().calls.value(0)));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->changesPending());
}

TEST_F(MetatagEditorTest, ScriptAndReportLists)
{
    loadStandard();
    // Scripts are listed by their path relative to the folder, subfolders included. The upper-case
    // ending of notes.SH does not count.
    folder.write("scripts/colours.sh", "#!/bin/sh\n");
    folder.write("top.sh", "#!/bin/sh\n");
    folder.write("notes.SH", "");
    VelLox::Test::TempDir outside;
    outside.write("evil.sh", "#!/bin/sh\n");
    // A link inside the folder that leads to a script outside it must not be listed.
    std::filesystem::create_symlink(outside.path() / "evil.sh", folder.path() / "link.sh");
    QStringList shells = editor->getShellList();
    // The test does not rely on the order in which the folder is read.
    shells.sort();
    EXPECT_EQ(shells, (QStringList{"scripts/colours.sh", "top.sh"}));
    VelLox::Test::TempDir reports;
    // Reports are named by relative path without the .vlReport.xml ending, which again must match
    // in case.
    reports.write("Sales/Monthly.vlReport.xml", "<report/>");
    reports.write("x.VLREPORT.XML", "<report/>");
    editor->setReportsFolder(QString::fromStdString(reports.path().string()));
    EXPECT_EQ(editor->getReportsList(), QStringList{"Sales/Monthly"});
}

TEST_F(MetatagEditorTest, ClosingWritesOnlyCheckedDocuments)
{
    loadStandard();
    const std::string before = onDisk("UserTags.xml");
    // No change: nothing asked, nothing written.
    editor->onClose();
    EXPECT_TRUE(services.alerts().requests().empty());
    EXPECT_EQ(onDisk("UserTags.xml"), before);
    EXPECT_FALSE(editor->wasSaved());

    // A document the reader would refuse is not written; the editor stays open with its edits.
    delete editor;
    editor = new MetatagMaintenanceController(services.services(), &window);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        std::filesystem::remove(entry.path());
    loadStandard();
    // Kept for the rest of the test, because the bad element is taken out of this same document
    // further down.
    auto& doc = *editor->getMetatagFiles().at("UserTags.xml")->xmlDoc;
    // Built directly in the document, past the name checks of the dialog: the name part starts
    // with a digit.
    auto* bad = doc.createElement("VELLOX:MetaTags", "metatag");
    doc.setAttribute(bad, "tag", "RAZEZE:/2024Budget");
    doc.setAttribute(bad, "type", "builtin:string");
    doc.documentElement()->appendChild(bad);
    // The editor did not make this change itself. Without registering the file, closing would find
    // nothing to save.
    editor->registerFileBeingChanged("UserTags.xml");
    services.alerts().answer(press(0)); // save now
    services.alerts().answer(press(0)); // the refusal
    editor->onClose();
    EXPECT_EQ(services.alerts().requests().back().title, "Error");
    EXPECT_NE(services.alerts().requests().back().message.indexOf("UserTags.xml"), -1);
    EXPECT_EQ(onDisk("UserTags.xml"), before);
    EXPECT_FALSE(editor->wasSaved());

    // A sound change is written pretty-printed and reads back as the reader reads it.
    doc.documentElement()->removeChild(bad);
    services.alerts().answer(press(0)); // its reading problems
    select("Notes");
    editor->tagDisplayField()->setText("Remarks");
    editor->setChangesPending(true);
    // One answer, for the question whether to save; no refusal may follow this time.
    services.alerts().answer(press(0));
    editor->onClose();
    EXPECT_TRUE(editor->wasSaved());
    const std::string after = onDisk("UserTags.xml");
    EXPECT_NE(after.find(R"(displayname="Remarks")"), std::string::npos);
    EXPECT_EQ(checkDefinitions(after), checkDefinitions(before));
    // Project tags.xml was loaded but not changed, so it must still match its fixture byte for
    // byte and not be pretty-printed along the way.
    EXPECT_EQ(onDisk("Project tags.xml"), VelLox::Test::tagdefFixture("ProjectTags.xml"));
}
