// The template editor's outline, panes, permissions and drag and drop, on templates given to it directly.
#include "TemplateSession.h"

#include "app/tags/SetTagsController.h"
#include "app/templates/FolderNameFormatter.h"
#include "app/templates/TemplateXml.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TagEditModel.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace VelLox::App::Test {
namespace {

// A sample that can't be opened comes back as an empty string rather than as a failure, so a wrong
// name or path shows up later, as rows that can't be found or texts that don't match.
std::string fromSample(const std::string& name)
{
    QFile file(QString::fromStdString(VelLox::Test::sourceDir() + "/tests/emulator/sample/repository/tree/VelLoxConfig/Templates/") +
               QString::fromStdString(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Parsing the text and writing it again with the Pretty layout gives both sides of a comparison
// the same line breaks and indentation, so two texts that differ in layout alone compare equal.
std::string canonical(const std::string& text)
{
    XML_Document document;
    document.fromBytes(text);
    return document.toBytes(XML_Document::Layout::Pretty);
}

// Fixture that puts one editor with its outline model on top of the session from the base class.
// Tests give it templates with add(), move the selection to make the panes write back, and then
// look at the TemplateFile itself or at the text it serialises to.
class TemplateTreeTest : public TemplateSession
{
protected:
    // The base runs first because the editor is built from its services and window and then
    // connected to its gui. The tester is attached before setupWithConnection(), so whatever that
    // call does to the outline is already checked.
    void SetUp() override
    {
        TemplateSession::SetUp();
        editor = new TemplateMaintenanceController(services.services(), &window);
        // In Fatal mode the tester rechecks the model's consistency on its change signals and ends
        // the process at the first contradiction. Every test here therefore also checks the
        // outline's row and parent bookkeeping, even where it has no expectation about it.
        tester = std::make_unique<QAbstractItemModelTester>(editor->outlineModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        editor->setupWithConnection(gui.get());
    }
    void TearDown() override
    {
        // The reverse of SetUp(). The tester goes first because it watches the model handed out by
        // the editor, and the editor goes before the base takes down the session it was built on.
        tester.reset();
        delete editor;
        TemplateSession::TearDown();
    }

    // Parses the text as a template of that file name, hands it to the editor and builds the
    // outline again so that its rows can be found. The returned pointer is shared with the editor,
    // which lets a test read changedThisRun and serialise() after acting on the rows.
    std::shared_ptr<TemplateFile> add(const std::string& fileName, const std::string& text)
    {
        auto file = TemplateFile::create();
        file->fileName = fileName;
        auto document = std::make_unique<XML_Document>();
        document->fromBytes(text);
        // The file takes over the document here, so the text can't be reached through the local
        // pointer afterwards. Later checks read it back through serialise() or xmlDoc.
        file->parse(std::move(document));
        editor->addTemplateFile(file);
        editor->buildHierarchy();
        return file;
    }
    void selectRow(const QString& path) { select(*editor, path); }
    // A path starts with the template's name without ".template.xml" and goes down through folder
    // and document names, as in "Projects/Contracts/Cover letter.docx". The result is null when no
    // such row exists, and tests use that to show that a row is gone.
    TemplateNode* node(const QString& path) { return nodeNamed(*editor, path); }
    // Titles come in the order of the tabs from left to right, so comparing the list checks the
    // order as well as the set. tabText() gives the raw text, in which a visible ampersand is
    // written as two.
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < editor->editTabView()->count(); ++i)
            titles << editor->editTabView()->tabText(i);
        return titles;
    }
    // Drags the row at `from` onto the row at `to` (the row itself, not between rows).
    bool drop(const QString& from, const QString& to, Qt::DropAction action, int childIndex = -1)
    {
        // writeItems() can answer true and still leave data null, as it does for a template's own
        // row. Both are therefore checked before the data is used.
        QMimeData* data = nullptr;
        if (!editor->writeItems({node(from)}, data) || !data)
            return false;
        // The caller owns the data that writeItems() makes. The unique_ptr frees it once
        // acceptDrop() has returned.
        std::unique_ptr<QMimeData> owned(data);
        // An empty target path stands for the top row, and a child index of -1 means onto the row
        // itself. acceptDrop() is called without validateDrop() before it, so this helper tests
        // the drop alone and dragInView() covers the events of the view.
        return editor->acceptDrop(data, to.isEmpty() ? editor->outlineModel()->top() : node(to), childIndex,
                                  action);
    }

    // A drag in the outline as its view makes it: the model's data for the selected row at the start, then
    // the drag's events on the viewport over the middle of the target row (a plain drag copies, one with
    // Shift held moves). Answers the action the drop took, or none.
    Qt::DropAction dragInView(const QString& from, const QString& to, Qt::DropAction action)
    {
        QTreeView* outline = editor->templateHierarchy();
        // A row inside a collapsed parent has no rectangle in the view. Everything is expanded
        // first so that the target's centre is a real point.
        outline->expandAll();
        selectRow(from);
        std::unique_ptr<QMimeData> data(
            editor->outlineModel()->mimeData(outline->selectionModel()->selectedIndexes()));
        // Without drag data a view has nothing to start a drag with, so this counts as no action
        // taken.
        if (!data)
            return Qt::IgnoreAction;
        // visualRect() answers in viewport coordinates. That is why the events below go to the
        // viewport and not to the tree view itself.
        const QPoint at = outline->visualRect(editor->outlineModel()->indexFor(node(to))).center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // The modifiers have to agree with the action asked for, because a view may work out the
        // action from the keys held as well as from the event's drop action.
        const Qt::KeyboardModifiers keys = action == Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
        // The three events follow the order of a real drag: enter, move, drop. They point to the
        // same drag data without owning it, so data has to outlive the last of them.
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, keys);
        enter.setDropAction(action);
        QCoreApplication::sendEvent(outline->viewport(), &enter);
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, keys);
        move.setDropAction(action);
        QCoreApplication::sendEvent(outline->viewport(), &move);
        // A real drag doesn't drop where the last move was refused. Sending the drop anyway would
        // test something a person can't do, so the helper stops here and reports no action.
        if (!move.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(at, actions, data.get(), Qt::LeftButton, keys);
        drop.setDropAction(action);
        QCoreApplication::sendEvent(outline->viewport(), &drop);
        // The action is read back from the event after delivery, because the receiver may have
        // settled on another one than was set above. An unaccepted drop counts as none, whatever
        // action it still carries.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    // Created anew in SetUp() and deleted by hand in TearDown(), so no outline, selection or
    // template carries over from one test to the next.
    TemplateMaintenanceController* editor = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Template names are checked against the templates the editor holds, folder names against the
// children of the selected row. That is why the second table needs a selection and the first does
// not.
TEST_F(TemplateTreeTest, NamesOfTemplatesFoldersAndDocumentsFollowTheirRules)
{
    add("Projects.template.xml", fromSample("Projects.template.xml"));
    // The file is marked deleted only after it was added, so the editor still holds it. "OLD" in
    // the table below shows that its name stays taken, letter case ignored.
    add("Old.template.xml", "<TemplateRoot/>")->isDeleted = true;
    // The two long rows sit on either side of the limit: 1011 characters plus the 13 of
    // ".template.xml" make a file name of 1024, the same length that the folder table below
    // allows, and 1012 is one too many. A name that already ends in the suffix is valid too.
    const struct
    {
        QString name;
        bool valid;
    } templates[] = {
        {"", false},
        {" Leading", false},
        {"Trailing ", false},
        {"with-hyphen", false},
        {"with/slash", false},
        {"projects", false},
        {"OLD", false},
        {"Two Words", true},
        {"Dépôt Ärger 2.v_1", true},
        {"Given.template.xml", true},
        {QString(1011, u'a'), true},
        {QString(1012, u'a'), false},
    };
    // Names are cut to 40 characters in the failure message, so that the rows with over a thousand
    // characters don't flood the output.
    for (const auto& row : templates)
        EXPECT_EQ(editor->isValidTemplate(row.name), row.valid) << row.name.left(40).toStdString();

    // This makes the template root the row whose children count as siblings. Without it
    // "contracts" would have nothing to clash with.
    selectRow(QStringLiteral("Projects"));
    // Placeholders have to be known and well formed: "@{user}" and "@{date:yyyy-MM-dd}" pass,
    // while "@{dated}" is refused although it begins like a known one. A closing brace on its own,
    // a placeholder left open and a brace inside another are refused as well.
    const struct
    {
        QString name;
        bool valid;
    } names[] = {
        {"@{foldername} @{date:yyyy-MM-dd}", true},
        {"Minutes @{user}", true},
        {"@{dated}", false},
        {"lone }", false},
        {"@{user never closed", false},
        {"@{us{er}", false},
        {" leading", false},
        {"a/b", false},
        {"a\\b", false},
        {QString(1024, u'n'), true},
        {QString(1025, u'n'), false},
        {"contracts", false}, // a child of the template root, letter case ignored
        {"Contracts 2", true},
    };
    for (const auto& row : names)
        EXPECT_EQ(editor->isValidFolder(row.name), row.valid) << row.name.left(40).toStdString();
}

TEST_F(TemplateTreeTest, NewDocumentNamesWithSpecialCharactersAreRefusedAndSourcesKeepSpacesAsEscapes)
{
    const auto file = add("Projects.template.xml", fromSample("Projects.template.xml"));
    selectRow(QStringLiteral("Projects/Invoices"));
    // The answer has to be in place before addFile(), because the refusal asks its question during
    // that call.
    answer(0);
    editor->addFile(QStringLiteral("Letter (1)"), QStringLiteral("/x"));
    EXPECT_EQ(titlesAsked(), std::vector<std::string>{"Restriction..."});
    EXPECT_EQ(services.alerts().requests()[0].message,
              "Templates cannot include filenames with special characters at the moment");
    // A refused name must leave the template untouched, so that it isn't counted among the changed
    // files.
    EXPECT_FALSE(file->changedThisRun);

    // The same call with a placeholder and spaces in the name goes through, so it is the
    // parentheses in the first name that were refused.
    editor->addFile(QStringLiteral("Cover letter @{date}"), QStringLiteral("/VelLoxConfig/MasterDocuments/A b.docx"));
    EXPECT_TRUE(file->changedThisRun);
    EXPECT_TRUE(node(QStringLiteral("Projects/Invoices/Cover letter @{date}")));
    // The name is written as typed, while the space in the source's path is escaped: "A b.docx"
    // becomes "A%20b.docx".
    EXPECT_NE(file->serialise().find(
                  "<Document name=\"Cover letter @{date}\" source=\"/VelLoxConfig/MasterDocuments/A%20b.docx\"/>"),
              std::string::npos);
}

// The formatter's rules are checked first as a plain function over text and selection, then
// through the real field, where the same cleaning has to take effect on a key press and on
// inserted text.
TEST_F(TemplateTreeTest, FolderNameFieldCleansWhatIsTypedOrPasted)
{
    // Each row gives a text with its selection and what both become. In "x/y/z" the selection of
    // three from position 1 covers "/y/"; with the slashes dropped the text is "xyz" and only "y"
    // stays selected, so start 1 and length 1. In "/abc" the slash before the selection goes,
    // which moves the start from 2 to 1 and keeps the length of 2.
    const struct
    {
        QString text;
        int start;
        int length;
        QString cleaned;
        int newStart;
        int newLength;
    } rows[] = {
        {"", 0, 0, "", 0, 0},
        {"Name ", 5, 0, "Name", 4, 0},
        {"Na me", 3, 0, "Na me", 3, 0},
        {"  a/b\\c\t", 8, 0, "abc", 3, 0},
        {"x/y/z", 1, 3, "xyz", 1, 1},
        {"/abc", 2, 2, "abc", 1, 2},
    };
    for (const auto& row : rows) {
        const auto edit = FolderNameFormatter::clean(row.text, row.start, row.length);
        EXPECT_EQ(edit.text, row.cleaned) << row.text.toStdString();
        EXPECT_EQ(edit.selectionStart, row.newStart) << row.text.toStdString();
        EXPECT_EQ(edit.selectionLength, row.newLength) << row.text.toStdString();
    }
    // A trailing space already makes the partial text invalid, while the table above shows that a
    // space between letters stays.
    EXPECT_FALSE(FolderNameFormatter::isPartialStringValid(QStringLiteral("a ")));

    add("Projects.template.xml", fromSample("Projects.template.xml"));
    selectRow(QStringLiteral("Projects/Contracts"));
    QLineEdit* field = editor->documentSource();
    field->setFocus();
    // The cursor goes to the end with nothing selected, so the space typed next is a trailing one.
    // With the name still selected the key would replace it.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), "Contracts");
    // With everything selected, insert() replaces the whole name as a paste would. The slash and
    // the backslash are dropped and the rest joins up to "Deals2024Q1".
    field->selectAll();
    field->insert(QStringLiteral("Deals/2024\\Q1"));
    EXPECT_EQ(field->text(), "Deals2024Q1");
}

TEST_F(TemplateTreeTest, SelectionSwitchesModesCaptionsAndTabSets)
{
    add("Projects.template.xml", fromSample("Projects.template.xml"));
    // No row has been selected by the test yet, and this brings the panes in line with that: the
    // introduction picture shows instead of the editing view.
    editor->synchronizeBlocks();
    EXPECT_EQ(editor->contentAreaView()->currentWidget(), editor->imageView());
    VelLox::Test::grabToPng(editor, QStringLiteral("templates-intro"));

    editor->selectNode(editor->outlineModel()->top());
    EXPECT_EQ(editor->contentAreaView()->currentWidget(), editor->imageView());
    // isVisibleTo() tells whether the button would show if the editor were shown. isVisible()
    // would be false for every control of an editor that isn't on screen, and the check would
    // prove nothing.
    EXPECT_FALSE(editor->retroApplyButton()->isVisibleTo(editor));
    EXPECT_FALSE(editor->addFolderButton()->isEnabled());

    selectRow(QStringLiteral("Projects"));
    EXPECT_EQ(editor->contentAreaView()->currentWidget(), editor->mainView());
    // A template's root has no source or name field; the retroactive tick takes part in its pane
    // instead, and its caption speaks of the new folder.
    EXPECT_FALSE(editor->documentSource()->isVisibleTo(editor));
    EXPECT_TRUE(editor->retroApplyButton()->isVisibleTo(editor));
    EXPECT_EQ(editor->propertiesCaption()->text(), "Tags and Values that apply to the new folder");
    // The order matters as much as the titles. A template root has Permissions last, while a
    // sub-folder further down has it second.
    EXPECT_EQ(tabTitles(), (QStringList{"Folder Tags", "Columns", "Document Tags", "Permissions"}));
    EXPECT_EQ(editor->showingTabs(), TemplateMaintenanceController::TemplateRootTabs);
    VelLox::Test::grabToPng(editor, QStringLiteral("templates-root"));

    selectRow(QStringLiteral("Projects/Contracts/Cover letter.docx"));
    EXPECT_EQ(tabTitles(), (QStringList{"Source && Tags", "Permissions"}));
    EXPECT_EQ(editor->documentSource()->text(), "/VelLoxConfig/MasterDocuments/Cover letter.docx");
    // A document's source is shown but can't be typed over, and its name is changed with the
    // rename button. For a folder it is the other way round: the field holds the name and can be
    // edited, so the rename button is off.
    EXPECT_FALSE(editor->documentSource()->isEnabled());
    EXPECT_EQ(editor->sourceLabel()->text(), "Source:");
    EXPECT_TRUE(editor->renameButton()->isEnabled());
    EXPECT_FALSE(editor->addFolderButton()->isEnabled());
    VelLox::Test::grabToPng(editor, QStringLiteral("templates-document"));

    selectRow(QStringLiteral("Projects/Contracts"));
    EXPECT_EQ(tabTitles(), (QStringList{"Folder Tags", "Permissions", "Columns", "Document Tags"}));
    EXPECT_EQ(editor->propertiesCaption()->text(), "Tags and Values that apply to the sub-folder.");
    EXPECT_EQ(editor->sourceLabel()->text(), "Folder:");
    EXPECT_EQ(editor->documentSource()->text(), "Contracts");
    EXPECT_FALSE(editor->renameButton()->isEnabled());
    VelLox::Test::grabToPng(editor, QStringLiteral("templates-folder"));
}

TEST_F(TemplateTreeTest, OutlineMenuActsOnTheRowUnderThePointerAndFollowsTheButtons)
{
    add("Projects.template.xml", fromSample("Projects.template.xml"));
    // The menu is opened by a click at a row's position, which needs a laid out view on screen.
    // Hence the fixed size, the show() and the wait before any rectangle is asked for.
    editor->resize(900, 600);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->synchronizeBlocks();
    QTreeView* outline = editor->templateHierarchy();
    outline->expandAll();
    // Right-clicks the centre of the row and waits, because the menu need not be open when the
    // click returns. The row has to be the selected one by then, since the menu's actions work on
    // the selection. The menu is hidden again so that the next call sees a fresh opening.
    const auto openMenuOn = [&](const QString& path, Qt::KeyboardModifiers modifiers = {}) {
        const QRect row = outline->visualRect(editor->outlineModel()->indexFor(node(path)));
        VelLox::Test::rightClick(outline->viewport(), row.center(), modifiers);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return editor->outlineMenu()->isVisible(); }));
        EXPECT_EQ(editor->selectedNode(), node(path)) << path.toStdString();
        editor->outlineMenu()->hide();
    };
    // A template and a folder can take new children but aren't renamed from the menu. A document
    // is the opposite, and all three can be deleted.
    const struct
    {
        const char* path;
        bool add, rename, remove;
    } cases[] = {
        {"Projects", true, false, true},
        {"Projects/Contracts", true, false, true},
        {"Projects/Contracts/Cover letter.docx", false, true, true},
    };
    for (const auto& c : cases) {
        openMenuOn(QString::fromUtf8(c.path));
        EXPECT_EQ(editor->addFolderMenuItem()->isEnabled(), c.add) << c.path;
        EXPECT_EQ(editor->addFileMenuItem()->isEnabled(), c.add) << c.path;
        EXPECT_EQ(editor->renameMenuItem()->isEnabled(), c.rename) << c.path;
        EXPECT_EQ(editor->deleteMenuItem()->isEnabled(), c.remove) << c.path;
        // Comparing the menu item with the button, and not just with the table, catches the two
        // drifting apart when one of them gets a new rule.
        EXPECT_EQ(editor->addFolderMenuItem()->isEnabled(), editor->addFolderButton()->isEnabled()) << c.path;
    }
    // Intro mode: nothing applies.
    editor->selectNode(editor->outlineModel()->top());
    // Separators are actions too and are enabled by default, so they are left out of the check.
    for (QAction* item : editor->outlineMenu()->actions())
        EXPECT_FALSE(item->isEnabled() && !item->isSeparator()) << item->objectName().toStdString();

    // With Ctrl held too, on another row and then on the selected one.
    openMenuOn(QStringLiteral("Projects/Contracts"), Qt::ControlModifier);
    // Ctrl with a click on a row that is already selected normally takes it out of the selection
    // in a Qt view. The helper's check shows that the row stays selected and the menu still has
    // something to act on.
    openMenuOn(QStringLiteral("Projects/Contracts"), Qt::ControlModifier);

    // Delete from the menu removes the row the menu was opened on.
    openMenuOn(QStringLiteral("Projects/Contracts/Cover letter.docx"));
    // The helper has already hidden the menu, so the item is triggered after closing. It must
    // still act on the document that was selected when the menu opened.
    editor->deleteMenuItem()->trigger();
    // Menu items run after the menu's own event.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(node(QStringLiteral("Projects/Contracts/Cover letter.docx")));
    EXPECT_TRUE(editor->templateFile("Projects.template.xml")->changedThisRun);
}

// Showing an object changes nothing, also a folder whose tags have no stored order: it is shown in file order
// and gets an order only once the person edits its tags.
TEST_F(TemplateTreeTest, ShowingObjectsChangesNothing)
{
    for (const std::string name : {"Projects.template.xml", "Mixed.template.xml", "Retro.template.xml"})
        add(name, fromSample(name));
    // The second round shows the same objects again after the panes were flushed once, which would
    // reveal a change that only appears on a later showing.
    for (int round = 0; round < 2; ++round) {
        // Each step to the next path makes the panes write back the object being left. Ending on
        // Projects again means that Retro has been left too, and not only shown.
        for (const QString& path :
             {QStringLiteral("Projects"), QStringLiteral("Projects/Contracts"),
              QStringLiteral("Projects/Contracts/Cover letter.docx"), QStringLiteral("Mixed"),
              QStringLiteral("Mixed/Archive"), QStringLiteral("Retro"), QStringLiteral("Projects")})
            selectRow(path);
        // No further selection follows the last row, so its panes are flushed by hand before the
        // files are compared.
        editor->onFlushTags();
        for (const std::string name : {"Projects.template.xml", "Mixed.template.xml", "Retro.template.xml"}) {
            const auto file = editor->templateFile(name);
            EXPECT_FALSE(file->changedThisRun) << name;
            // Both sides go through canonical(), so the comparison is about the content and not
            // about the line breaks of the sample file.
            EXPECT_EQ(canonical(file->serialise()), canonical(fromSample(name))) << name;
        }
    }
    const auto mixed = editor->templateFile("Mixed.template.xml");
    EXPECT_TRUE(mixed->templateRoot->propertyOrder.empty());
    // An edit of Mixed's tags writes the order it shows.
    selectRow(QStringLiteral("Mixed"));
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QStringLiteral("Plan"), false);
    // Leaving the row is what writes the tags back. Before this the added Summary exists only in
    // the pane.
    selectRow(QStringLiteral("Retro"));
    EXPECT_TRUE(mixed->changedThisRun);
    EXPECT_FALSE(mixed->templateRoot->propertyOrder.empty());
}

// Edits go to the pane, and moving the selection makes the editor write them into the template.
// The checks then read the serialised text, since its exact form and order are what is being
// tested here.
TEST_F(TemplateTreeTest, EditedTagsAreWrittenInTheServersForm)
{
    const auto projects = add("Projects.template.xml", fromSample("Projects.template.xml"));
    selectRow(QStringLiteral("Projects"));
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QStringLiteral("Plan"),
                                             false);
    selectRow(QStringLiteral("Projects/Invoices"));
    EXPECT_TRUE(projects->changedThisRun);
    const std::string written = projects->serialise();
    // Every value is written anew, a "mandatory" read from the file not carried over.
    EXPECT_NE(written.find("<Customer xmlns=\"VELLOX:\" proptype=\"string\">Acme</Customer>"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("mandatory=\"yes\">Acme"), std::string::npos) << written;
    EXPECT_NE(written.find("<Summary xmlns=\"VELLOX:\" proptype=\"string\">Plan</Summary>"),
              std::string::npos);
    // Existing tags keep their places and the new one goes to the end: Customer, Status, Summary,
    // and after them the element that records the order.
    EXPECT_LT(written.find("<Customer"), written.find("<Status xmlns=\"VELLOX:\" proptype=\"string\">Open"));
    EXPECT_LT(written.find("<Status xmlns=\"VELLOX:\" proptype=\"string\">Open"), written.find("<Summary"));
    EXPECT_LT(written.find("<Summary"), written.find("<folder-meta-tag-order"));
    // The new tag has to be entered in the stored order as well, or the order would no longer name
    // every row shown.
    EXPECT_NE(written.find("<property xmlns=\"VELLOX:\" tag=\"VELLOX:/Summary\"/>"), std::string::npos);
    // Document tags and columns were not touched.
    EXPECT_NE(written.find("<metatag mandatory=\"no\" name=\"VELLOX:/Amount\"/>"), std::string::npos);

    // A document's tags alone; its folder's order, document tags and columns stay.
    selectRow(QStringLiteral("Projects/Contracts"));
    // Going to another folder and back writes back whatever the panes held, so the text taken next
    // is a settled starting point and any later difference comes from the document's tag.
    selectRow(QStringLiteral("Projects"));
    const std::string before = canonical(projects->serialise());
    selectRow(QStringLiteral("Projects/Contracts/Cover letter.docx"));
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QStringLiteral("Draft"),
                                             false);
    selectRow(QStringLiteral("Projects"));
    const std::string after = canonical(projects->serialise());
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("<Summary xmlns=\"VELLOX:\" proptype=\"string\">Draft</Summary>"),
              std::string::npos);
    // A tag order belongs to folders. From the first Document element to the end of the text none
    // may turn up, which shows that editing the document's tags didn't give it one.
    const auto document = after.find("<Document");
    EXPECT_EQ(after.find("folder-meta-tag-order", document), std::string::npos) << after;
}

// A new folder has its view columns from the start: what the panes add goes before them, in the order
// tags, tag order, document tags, view columns.
TEST_F(TemplateTreeTest, ANewFoldersPropertiesAreWrittenInOrder)
{
    const auto file = add("Fresh.template.xml",
                          "<TemplateRoot><Collection name=\"New\"><properties><viewcolumns xmlns=\"VELLOX:\" "
                          "proptype=\"xml\"><columnlist><property tag=\"DAV:/displayname\"/></columnlist>"
                          "</viewcolumns></properties></Collection></TemplateRoot>");
    selectRow(QStringLiteral("Fresh/New"));
    // The document tag is added before the folder tag on purpose of the check: in the written text
    // the folder tag still comes first, so the order can't simply follow the edits. The last
    // argument ends up as mandatory="yes".
    editor->filePropertiesController()->addTag(QStringLiteral("VELLOX:/Amount"), QString(), true);
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Status"), QStringLiteral("Open"), false);
    selectRow(QStringLiteral("Fresh"));
    EXPECT_TRUE(file->changedThisRun);
    const std::string written = file->serialise();
    // The offsets are listed in the order the elements should have, so each one has to be greater
    // than the one before.
    const std::vector<std::size_t> at = {
        written.find("<Status xmlns=\"VELLOX:\" proptype=\"string\">Open</Status>"),
        written.find("<folder-meta-tag-order"), written.find("<filemetatags"),
        written.find("<metatag mandatory=\"yes\" name=\"VELLOX:/Amount\"/>"), written.find("<viewcolumns")};
    for (std::size_t i = 0; i < at.size(); ++i) {
        // The presence check is needed beside the comparison: a missing last element would give
        // npos, the largest value, and would pass as coming after all the others.
        EXPECT_NE(at[i], std::string::npos) << i << "\n" << written;
        if (i > 0)
            EXPECT_LT(at[i - 1], at[i]) << i << "\n" << written;
    }
}

// A folder tag row left without a value stays in the template as an empty value marked mandatory, to be
// asked for when a folder is made from it; shown again, it is the same row and nothing changes.
TEST_F(TemplateTreeTest, AFolderTagWithoutAValueIsWrittenEmptyAndMandatory)
{
    const auto projects = add("Projects.template.xml", fromSample("Projects.template.xml"));
    selectRow(QStringLiteral("Projects"));
    // The last argument is false here, so the mandatory mark in the text below comes from the
    // empty value and not from the call.
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QString(), false);
    selectRow(QStringLiteral("Projects/Invoices"));
    EXPECT_TRUE(projects->changedThisRun);
    const std::string written = projects->serialise();
    EXPECT_NE(written.find("<Summary xmlns=\"VELLOX:\" proptype=\"string\" mandatory=\"yes\"></Summary>"),
              std::string::npos)
        << written;
    // A value given is written without the mark.
    EXPECT_EQ(written.find("mandatory=\"yes\">Acme"), std::string::npos) << written;
    EXPECT_NE(written.find("<property xmlns=\"VELLOX:\" tag=\"VELLOX:/Summary\"/>"), std::string::npos);

    // The flag is cleared so that only the next showing could set it. Without this it would still
    // be true from the edit above.
    projects->changedThisRun = false;
    selectRow(QStringLiteral("Projects"));
    selectRow(QStringLiteral("Projects/Invoices"));
    EXPECT_FALSE(projects->changedThisRun);
    EXPECT_EQ(projects->serialise(), written);
}

// A value its definition refuses (Priority is 1 to 5) is shown; corrected, only the new value is saved;
// its row deleted, it goes. A tag order naming a tag once per value matches the rows it fills: showing
// such a template changes nothing.
TEST_F(TemplateTreeTest, ARefusedValueIsCorrectedOrRemovedAndARepeatedOrderStays)
{
    // Priority holds 9, which lies outside its range, and Keywords stands twice both as a value
    // and in the order. The Sub folder is there to give the selection somewhere to go, so that the
    // panes write back.
    const std::string text =
        "<TemplateRoot><properties><Keywords xmlns=\"VELLOX:\" proptype=\"string\">alpha</Keywords>"
        "<Keywords xmlns=\"VELLOX:\" proptype=\"string\">beta</Keywords>"
        "<Priority xmlns=\"VELLOX:\" proptype=\"string\">9</Priority>"
        "<folder-meta-tag-order xmlns=\"VELLOX:\" proptype=\"xml\">"
        "<property xmlns=\"VELLOX:\" tag=\"VELLOX:/Keywords\"/><property xmlns=\"VELLOX:\" tag=\"VELLOX:/Keywords\"/>"
        "<property xmlns=\"VELLOX:\" tag=\"VELLOX:/Priority\"/></folder-meta-tag-order></properties>"
        "<Collection name=\"Sub\"/></TemplateRoot>";
    // Both passes run in the same editor, so each uses a template name of its own. They start from
    // the same text and differ only in how the refused value is dealt with.
    for (const bool correct : {true, false}) {
        SCOPED_TRACE(correct ? "corrected" : "deleted");
        const auto file = add(correct ? "Corrected.template.xml" : "Deleted.template.xml", text);
        const QString root = correct ? QStringLiteral("Corrected") : QStringLiteral("Deleted");
        selectRow(root);
        // Shown and left without an edit: neither the refused 9 nor the doubled order entry may
        // cause a write.
        selectRow(root + QStringLiteral("/Sub"));
        EXPECT_FALSE(file->changedThisRun);
        selectRow(root);
        auto* tags = editor->propertyTagsController();
        // The row is found by its value and not by a fixed position, so the test doesn't depend on
        // where the pane puts Priority. Staying at -1 means the refused value wasn't shown, and
        // the assertion stops there.
        int priority = -1;
        for (int i = 0; i < tags->tagRows().size(); ++i)
            if (tags->tagRows()[i]->tagValue() == QLatin1String("9"))
                priority = i;
        ASSERT_GE(priority, 0);
        if (correct) {
            // The editor of a value cell may be a line edit itself or a widget with one inside, so
            // both are tried. The cell can also be null, which then fails the assertion and not
            // the process.
            QWidget* cell = tags->valueEditor(priority);
            auto* edit = qobject_cast<QLineEdit*>(cell) ? qobject_cast<QLineEdit*>(cell)
                                                        : (cell ? cell->findChild<QLineEdit*>() : nullptr);
            ASSERT_NE(edit, nullptr);
            // Selecting the 9 first makes the typed 4 replace it. Otherwise the two digits would
            // stand side by side.
            edit->selectAll();
            QTest::keyClicks(edit, "4");
        } else {
            tags->onRowDeleteButton(tags->tagRows()[priority]);
        }
        selectRow(root + QStringLiteral("/Sub"));
        EXPECT_TRUE(file->changedThisRun);
        const std::string written = file->serialise();
        EXPECT_EQ(written.find(">9<"), std::string::npos) << written;
        // One comparison serves both passes: the element with 4 has to be there when the value was
        // corrected and has to be absent when its row was deleted.
        EXPECT_EQ(written.find("<Priority xmlns=\"VELLOX:\" proptype=\"string\">4</Priority>") != std::string::npos,
                  correct)
            << written;
        // The write that follows the correction or the deletion covers all tags of the folder, so
        // both Keywords values are checked to have come through it.
        EXPECT_NE(written.find(">alpha<"), std::string::npos) << written;
        EXPECT_NE(written.find(">beta<"), std::string::npos) << written;
    }
}

// A list value the template holds that the list no longer offers (renamed or deleted since): shown and kept
// as it is, the row valid with a tooltip that says why, and left as it was by showing the template.
TEST_F(TemplateTreeTest, AListValueNoLongerOfferedIsShownAndKept)
{
    const auto file = add("Retired.template.xml",
                          "<TemplateRoot><properties><Status xmlns=\"VELLOX:\" proptype=\"string\">Retired</Status>"
                          "<folder-meta-tag-order xmlns=\"VELLOX:\" proptype=\"xml\">"
                          "<property xmlns=\"VELLOX:\" tag=\"VELLOX:/Status\"/></folder-meta-tag-order>"
                          "</properties><Collection name=\"Sub\"/></TemplateRoot>");
    selectRow(QStringLiteral("Retired"));
    auto* tags = editor->propertyTagsController();
    // The row is looked up by the full property name, since its value is what the following checks
    // are about.
    const auto row = std::find_if(tags->tagRows().begin(), tags->tagRows().end(), [](const auto& r) {
        return Gui::TagEditController::propNameForRow(*r) == QLatin1String("VELLOX:/Status");
    });
    ASSERT_NE(row, tags->tagRows().end());
    EXPECT_EQ((*row)->tagValue(), "Retired");
    EXPECT_TRUE((*row)->isValid());
    EXPECT_TRUE((*row)->isKeptValue());
    EXPECT_TRUE(Gui::TagEditModel::validityToolTip(**row).startsWith("\"Retired\" is no longer one of the values"))
        << Gui::TagEditModel::validityToolTip(**row).toStdString();
    // A kept value counts as valid for the pane as a whole too, so it doesn't hold up the other
    // tags of the folder.
    EXPECT_TRUE(tags->areAllTagsValid());
    selectRow(QStringLiteral("Retired/Sub"));
    EXPECT_FALSE(file->changedThisRun) << file->serialise();
    EXPECT_NE(file->serialise().find(">Retired<"), std::string::npos);
}

TEST_F(TemplateTreeTest, TagsThePaneDoesNotShowAndRepeatedValuesSurviveAnEdit)
{
    const auto mixed = add("Mixed.template.xml", fromSample("Mixed.template.xml"));
    selectRow(QStringLiteral("Mixed"));
    // A real edit is needed to make the pane write the folder's tags again. Only then can
    // something it doesn't show get lost.
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Priority"), QStringLiteral("3"), false);
    selectRow(QStringLiteral("Mixed/Archive"));
    EXPECT_TRUE(mixed->changedThisRun);
    const std::string written = mixed->serialise();
    // The list mixes what the edit could drop: a tag of an unknown namespace, two values of one
    // tag, an element and a comment that aren't tags at all, and the Priority just added.
    for (const char* kept :
         {"<Gadget xmlns=\"urn:unknown\" proptype=\"string\">not offered</Gadget>",
          "<Keywords xmlns=\"VELLOX:\" proptype=\"string\">alpha</Keywords>",
          "<Keywords xmlns=\"VELLOX:\" proptype=\"string\">beta</Keywords>",
          "<Status xmlns=\"VELLOX:\" proptype=\"string\">Closed</Status>", "<Extension vendor=\"other\">",
          "<!-- kept as written -->", "<Priority xmlns=\"VELLOX:\" proptype=\"string\">3</Priority>"})
        EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
}

TEST_F(TemplateTreeTest, RenamingAFolderRefusesEmptyAndSiblingNames)
{
    const auto projects = add("Projects.template.xml", fromSample("Projects.template.xml"));
    selectRow(QStringLiteral("Projects/Contracts"));
    // "invoices" differs from the sibling Invoices only in letter case and is still refused. The
    // empty name is refused for its own sake.
    for (const QString& refused : {QString(), QStringLiteral("invoices")}) {
        editor->controlTextDidChange(refused);
        EXPECT_TRUE(editor->nameProblem()->isVisibleTo(editor)) << refused.toStdString();
        // The refused text stays in the field with the problem shown, while the template keeps the
        // last good name.
        EXPECT_NE(projects->serialise().find("<Collection name=\"Contracts\">"), std::string::npos);
        EXPECT_FALSE(projects->changedThisRun);
    }
    // An accepted name takes effect at once: file, outline path and serialised text change without
    // the selection having to move, unlike the tags.
    editor->controlTextDidChange(QStringLiteral("Agreements"));
    EXPECT_FALSE(editor->nameProblem()->isVisibleTo(editor));
    EXPECT_TRUE(projects->changedThisRun);
    EXPECT_TRUE(node(QStringLiteral("Projects/Agreements")));
    EXPECT_NE(projects->serialise().find("<Collection name=\"Agreements\">"), std::string::npos);
}

TEST_F(TemplateTreeTest, DeletingRemovesTheObjectsOwnElement)
{
    // The folder and the document share one name, so an element looked up by name could be the
    // wrong one. Keep inside the folder is the mark that tells whether the folder's own element
    // survived.
    const auto file = add("Dup.template.xml", "<TemplateRoot><Collection name=\"Dup\"><Keep/></Collection>"
                                              "<Document name=\"Dup\" source=\"/x\"/></TemplateRoot>");
    // The path "Dup/Dup" would fit both children, so the document's row is picked by its kind.
    TemplateNode* documentRow = nullptr;
    for (const auto& child : node(QStringLiteral("Dup"))->children)
        if (!child->object->isFolder())
            documentRow = child.get();
    ASSERT_TRUE(documentRow);
    editor->selectNode(documentRow);
    editor->onDelete();
    EXPECT_TRUE(file->changedThisRun);
    const std::string written = file->serialise();
    EXPECT_NE(written.find("<Keep/>"), std::string::npos) << written;
    EXPECT_EQ(written.find("<Document"), std::string::npos);
    // The object list has to shrink along with the XML, or a later write could bring the document
    // back.
    EXPECT_EQ(file->templateRoot->childObjects.size(), 1u);

    // Deleting a template added in this run leaves no trace; an existing one is marked.
    editor->addTemplate(QStringLiteral("Fresh"), QString());
    selectRow(QStringLiteral("Fresh"));
    editor->onDelete();
    EXPECT_FALSE(editor->templateFile("Fresh.template.xml"));
    selectRow(QStringLiteral("Dup"));
    editor->onDelete();
    // For a template that was there before, the row disappears but the file object stays with its
    // mark, so the deletion can still be carried out later.
    EXPECT_TRUE(file->isDeleted);
    EXPECT_FALSE(node(QStringLiteral("Dup")));
}

TEST_F(TemplateTreeTest, NewTemplatesStartEmptyOrAsACopy)
{
    const auto retro = add("Retro.template.xml", fromSample("Retro.template.xml"));
    editor->addTemplate(QStringLiteral("Empty"), QString());
    // A name may come with or without the suffix: "Empty" becomes "Empty.template.xml", and
    // "Again.template.xml" doesn't get a second one. The second argument names the template to
    // copy, and an empty one starts from scratch.
    editor->addTemplate(QStringLiteral("Again.template.xml"), QStringLiteral("Retro"));
    const auto empty = editor->templateFile("Empty.template.xml");
    const auto copy = editor->templateFile("Again.template.xml");
    ASSERT_TRUE(empty && copy);
    EXPECT_TRUE(empty->isNew);
    // A template started from nothing still gets a set of view columns, five of them.
    EXPECT_EQ(empty->templateRoot->viewColumns.size(), 5u);
    EXPECT_TRUE(copy->isRetroApply());
    // Changing the copy and finding the original as it was shows that the two don't share a
    // document.
    copy->setIsRetroApply(false);
    EXPECT_TRUE(retro->isRetroApply());
    EXPECT_FALSE(retro->changedThisRun);

    // The same thing by way of the popup: the name typed there arrives as a template when OK is
    // given, with the suffix added.
    editor->onAddTemplate();
    ASSERT_TRUE(editor->templatePopup());
    editor->templatePopup()->templateNameField()->setText(QStringLiteral("Client Work"));
    VelLox::Test::grabToPng(editor->templatePopup(), QStringLiteral("templates-new-template"));
    editor->templatePopup()->onOk();
    EXPECT_TRUE(editor->templateFile("Client Work.template.xml"));
}

TEST_F(TemplateTreeTest, RetroApplyTickIsWrittenWhenTheSelectionMoves)
{
    const auto retro = add("Retro.template.xml", fromSample("Retro.template.xml"));
    selectRow(QStringLiteral("Retro"));
    // The sample starts with the tick set. If it didn't, unticking would be no change and the rest
    // of the test would prove nothing.
    ASSERT_TRUE(editor->retroApplyButton()->isChecked());
    editor->retroApplyButton()->setChecked(false);
    selectRow(QStringLiteral("Retro/Minutes"));
    EXPECT_TRUE(retro->changedThisRun);
    // Unticking removes the attribute altogether and doesn't leave it behind with another value.
    EXPECT_FALSE(XML_Document::hasAttribute(retro->xmlDoc->documentElement(), "RetroApply"));
}

TEST_F(TemplateTreeTest, PermissionsShowMixedAndChangeOnlyTheirOwnElements)
{
    // There are two permissions elements, only the second with an owner. Changes have to reach
    // entries in both, and the owner has to survive them.
    const auto file = add("Perm.template.xml",
                          "<TemplateRoot><permissions><set principal=\"Finance\" permission=\"r\"/></permissions>"
                          "<permissions owner=\"admin\"><set principal=\"Staff\" permission=\"r\"/>"
                          "<set principal=\"*\" permission=\"rw\"/></permissions></TemplateRoot>");
    // The order of the groups is relied on further down, where row 1 of the table stands for
    // Staff. The users group has no entry in this template and so starts without a permission of
    // its own.
    ASSERT_EQ(editor->userGroups(), (QStringList{"Finance", "Staff", "users"}));
    selectRow(QStringLiteral("Perm"));
    EXPECT_EQ(editor->defaultPermissionBtn()->currentText(), "Read & Write");
    EXPECT_EQ(editor->permissionsOwner()->text(), "admin");
    editor->editTabView()->setCurrentWidget(editor->permissionsTab());
    // Finance and Staff have "r" while users has no entry, so the selection has no single value to
    // show.
    editor->permissionsTableView()->selectAll();
    EXPECT_EQ(editor->newPermissionBtn()->currentText(), "(Mixed)");
    VelLox::Test::grabToPng(editor, QStringLiteral("templates-permissions-mixed"));

    editor->newPermissionBtn()->setCurrentText(QStringLiteral("(Mixed)"));
    // "(Mixed)" describes the selection and isn't a permission, so applying it must not write
    // anything.
    editor->onChangePermission();
    EXPECT_FALSE(file->changedThisRun);

    editor->newPermissionBtn()->setCurrentText(QStringLiteral("Administer"));
    editor->onChangePermission();
    EXPECT_TRUE(file->changedThisRun);
    // After the change all selected groups agree, and the entry for mixed values is taken out of
    // the list again.
    EXPECT_EQ(editor->newPermissionBtn()->findText(QStringLiteral("(Mixed)")), -1);
    std::string written = file->serialise();
    for (const char* group : {"Finance", "Staff", "users"})
        EXPECT_NE(written.find(std::string("<set principal=\"") + group + "\" permission=\"rwda\"/>"), std::string::npos)
            << group << "\n" << written;
    // The old "r" has to be gone from both permissions elements. A leftover in the first one would
    // give Finance two entries that contradict each other.
    EXPECT_EQ(written.find("permission=\"r\""), std::string::npos);

    // Back to "(Default)" for Staff only: its own element goes.
    editor->permissionsTableView()->selectionModel()->select(
        editor->permissionsTableView()->model()->index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    editor->newPermissionBtn()->setCurrentText(QStringLiteral("(Default)"));
    editor->onChangePermission();
    written = file->serialise();
    EXPECT_EQ(written.find("principal=\"Staff\""), std::string::npos);
    EXPECT_NE(written.find("principal=\"Finance\""), std::string::npos);

    // The default entry, written "*", goes when the default is inherited again.
    editor->defaultPermissionBtn()->setCurrentText(QStringLiteral("(Inherit from Parent)"));
    editor->onChangeDefaultPermission();
    written = file->serialise();
    EXPECT_EQ(written.find("principal=\"*\""), std::string::npos);
    // Taking entries away one by one must not take the element's owner along, even when the "*"
    // entry has gone from it.
    EXPECT_NE(written.find("owner=\"admin\""), std::string::npos);
}

TEST_F(TemplateTreeTest, DropsAreRefusedWhereTheyCannotGo)
{
    add("Projects.template.xml", fromSample("Projects.template.xml"));
    // One folder is dragged against every target in the table. validateDrop() is only asked for an
    // answer, so the same data serves all rows and the outline stays as it is.
    TemplateNode* contracts = node(QStringLiteral("Projects/Contracts"));
    QMimeData* data = nullptr;
    ASSERT_TRUE(editor->writeItems({contracts}, data));
    std::unique_ptr<QMimeData> owned(data);
    // The last rows show that the action counts as well as the target: moving a folder onto its
    // own parent would change nothing and is refused, while copying it there is allowed and makes
    // a second folder.
    const struct
    {
        TemplateNode* target;
        int childIndex;
        Qt::DropAction action;
        Qt::DropAction answer;
        const char* what;
    } rows[] = {
        {node(QStringLiteral("Projects/Contracts/Signed")), -1, Qt::CopyAction, Qt::IgnoreAction, "own sub-folder"},
        {contracts, -1, Qt::CopyAction, Qt::IgnoreAction, "itself"},
        {node(QStringLiteral("Projects/Contracts/Cover letter.docx")), -1, Qt::CopyAction, Qt::IgnoreAction,
         "a document"},
        {editor->outlineModel()->top(), -1, Qt::CopyAction, Qt::IgnoreAction, "the top row"},
        {node(QStringLiteral("Projects/Invoices")), 0, Qt::CopyAction, Qt::IgnoreAction, "between rows"},
        {node(QStringLiteral("Projects")), -1, Qt::MoveAction, Qt::IgnoreAction, "move onto own parent"},
        {node(QStringLiteral("Projects")), -1, Qt::CopyAction, Qt::CopyAction, "copy onto own parent"},
        {node(QStringLiteral("Projects/Invoices")), -1, Qt::MoveAction, Qt::MoveAction, "move elsewhere"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(editor->validateDrop(data, row.target, row.childIndex, row.action), row.answer) << row.what;

    QMimeData* none = nullptr;
    // Only one row can be dragged at a time, so two selected folders are refused outright.
    EXPECT_FALSE(editor->writeItems({contracts, node(QStringLiteral("Projects/Invoices"))}, none));
    // A template's row answers true but gives no data, so the drag has nothing that a target could
    // take.
    EXPECT_TRUE(editor->writeItems({node(QStringLiteral("Projects"))}, none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(TemplateTreeTest, CopiesTakeFreeNamesAndMovesTakeTheirElementAlong)
{
    const auto projects = add("Projects.template.xml", fromSample("Projects.template.xml"));
    // The folder here is called "contracts" in small letters, so it clashes with the dropped
    // Contracts only if letter case is ignored.
    const auto other = add("Other.template.xml",
                           "<TemplateRoot><Collection name=\"contracts\"/><Collection name=\"Target\"/></TemplateRoot>");
    ASSERT_TRUE(drop(QStringLiteral("Projects/Contracts"), QStringLiteral("Other"), Qt::CopyAction));
    // The first copy finds "contracts" taken and becomes "Contracts copy". The second finds that
    // taken as well and gets the ending once more: "Contracts copy copy".
    ASSERT_TRUE(drop(QStringLiteral("Projects/Contracts"), QStringLiteral("Other"), Qt::CopyAction));
    EXPECT_TRUE(node(QStringLiteral("Other/Contracts copy")));
    EXPECT_TRUE(node(QStringLiteral("Other/Contracts copy copy/Cover letter.docx")));
    EXPECT_TRUE(node(QStringLiteral("Other/Contracts copy/Signed")));
    EXPECT_TRUE(other->changedThisRun);
    // A copy changes the template that receives it and leaves the one it came from unmarked.
    EXPECT_FALSE(projects->changedThisRun);
    // A tag named without ":/" is copied as an element of that name in no namespace.
    const auto plain = add("Plain.template.xml", "<TemplateRoot><Collection name=\"P\"><properties>"
                                                 "<loose proptype=\"string\">v</loose></properties></Collection>"
                                                 "<Collection name=\"Q\"/></TemplateRoot>");
    ASSERT_TRUE(drop(QStringLiteral("Plain/P"), QStringLiteral("Plain/Q"), Qt::CopyAction));
    const std::string copied = plain->serialise();
    const std::string loose = "<loose proptype=\"string\">v</loose>";
    // The first and the last place of the text differ only if it occurs at least twice, once in P
    // and once in its copy. A text that isn't there at all gives npos for both and fails too.
    EXPECT_NE(copied.find(loose), copied.rfind(loose)) << copied;

    // A move across templates: the element itself, owner and tag order included; both files changed.
    const auto owned = add("Owned.template.xml",
                           "<TemplateRoot><Collection name=\"Held\"><properties><folder-meta-tag-order "
                           "xmlns=\"VELLOX:\" proptype=\"xml\"><property tag=\"VELLOX:/Status\"/>"
                           "</folder-meta-tag-order></properties><Unknown a=\"1\"/><permissions owner=\"bob\"/>"
                           "</Collection></TemplateRoot>");
    // The drop names its row in the drag data: another selection at drop time changes nothing.
    QMimeData* data = nullptr;
    ASSERT_TRUE(editor->writeItems({node(QStringLiteral("Owned/Held"))}, data));
    std::unique_ptr<QMimeData> keep(data);
    selectRow(QStringLiteral("Projects/Invoices"));
    ASSERT_TRUE(editor->acceptDrop(data, node(QStringLiteral("Other/Target")), -1, Qt::MoveAction));
    EXPECT_FALSE(node(QStringLiteral("Owned/Held")));
    EXPECT_TRUE(node(QStringLiteral("Other/Target/Held")));
    EXPECT_TRUE(node(QStringLiteral("Projects/Invoices")));
    EXPECT_TRUE(owned->changedThisRun);
    EXPECT_EQ(owned->serialise().find("Held"), std::string::npos);
    const std::string moved = other->serialise();
    EXPECT_NE(moved.find("owner=\"bob\""), std::string::npos) << moved;
    EXPECT_NE(moved.find("<Unknown a=\"1\"/>"), std::string::npos);
    EXPECT_NE(moved.find("tag=\"VELLOX:/Status\""), std::string::npos);
    // The written text is parsed into a fresh file, so the tag order is checked as a later reading
    // would find it and not as the objects in memory hold it.
    TemplateFile reread;
    auto document = std::make_unique<XML_Document>();
    document->fromBytes(moved);
    reread.parse(std::move(document));
    // The cast isn't checked at run time. It holds because Target was given as a Collection, which
    // is read as a folder.
    const auto target = std::static_pointer_cast<TemplateFolder>(reread.templateRoot->childNamed("Target"));
    ASSERT_TRUE(target && target->childNamed("Held"));
    EXPECT_EQ(static_cast<const TemplateFolder&>(*target->childNamed("Held")).propertyOrder,
              std::vector<std::string>{"VELLOX:/Status"});

    // A move within one template.
    ASSERT_TRUE(drop(QStringLiteral("Projects/Invoices"), QStringLiteral("Projects/Contracts"), Qt::MoveAction));
    EXPECT_TRUE(node(QStringLiteral("Projects/Contracts/Invoices")));
    EXPECT_TRUE(projects->changedThisRun);
    // Invoices now hangs below Contracts, so the root is left with one child. Two would mean that
    // the move had left the original behind.
    EXPECT_EQ(projects->templateRoot->childObjects.size(), 1u);
}

TEST_F(TemplateTreeTest, DragsInTheOutlineViewCopyAndMoveWhatThePanesShow)
{
    const auto projects = add("Projects.template.xml", fromSample("Projects.template.xml"));
    const auto other =
        add("Other.template.xml", "<TemplateRoot><Collection name=\"Target\"/></TemplateRoot>");
    editor->resize(900, 600);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));

    // An edit still in the panes goes into the copy: the drag's start writes them back.
    selectRow(QStringLiteral("Projects/Contracts"));
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QStringLiteral("Plan"),
                                             false);
    // The edit above hasn't been written back by a change of selection, so the Summary found in
    // the copy below must have got there through the start of the drag.
    ASSERT_EQ(
        dragInView(QStringLiteral("Projects/Contracts"), QStringLiteral("Other/Target"), Qt::CopyAction),
        Qt::CopyAction);
    // Projects is marked changed because of its own edit, not because of the copy.
    EXPECT_TRUE(projects->changedThisRun);
    EXPECT_TRUE(other->changedThisRun);
    ASSERT_TRUE(node(QStringLiteral("Other/Target/Contracts/Cover letter.docx")));
    EXPECT_TRUE(node(QStringLiteral("Projects/Contracts")));
    const std::string copied = other->serialise();
    EXPECT_NE(copied.find("<Summary xmlns=\"VELLOX:\" proptype=\"string\">Plan</Summary>"), std::string::npos)
        << copied;

    // Refused where it cannot go: onto a document, onto the top row, onto its own sub-folder.
    EXPECT_EQ(dragInView(QStringLiteral("Projects/Invoices"),
                         QStringLiteral("Projects/Contracts/Cover letter.docx"), Qt::CopyAction),
              Qt::IgnoreAction);
    EXPECT_EQ(dragInView(QStringLiteral("Projects/Invoices"), QString(), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(dragInView(QStringLiteral("Projects/Contracts"), QStringLiteral("Projects/Contracts/Signed"),
                         Qt::MoveAction),
              Qt::IgnoreAction);
    // A template file starts a drag that no row takes.
    EXPECT_EQ(dragInView(QStringLiteral("Other"), QStringLiteral("Projects/Invoices"), Qt::CopyAction),
              Qt::IgnoreAction);

    // With Shift held the folder moves, and only the moved folder leaves its template.
    ASSERT_EQ(dragInView(QStringLiteral("Projects/Invoices"), QStringLiteral("Other/Target"), Qt::MoveAction),
              Qt::MoveAction);
    EXPECT_FALSE(node(QStringLiteral("Projects/Invoices")));
    EXPECT_TRUE(node(QStringLiteral("Other/Target/Invoices")));
    EXPECT_TRUE(node(QStringLiteral("Projects/Contracts")));
    // No trace of the name may stay in the text, which rules out an element left behind while its
    // row is gone.
    EXPECT_EQ(projects->serialise().find("Invoices"), std::string::npos);
    editor->hide();
}

} // namespace
} // namespace VelLox::App::Test
