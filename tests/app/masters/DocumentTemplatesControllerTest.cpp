/*
 * Exercises the sheet that offers master documents: its folder tree and item list, the name and
 * extension fields, template scripts, the tags step, and the removal of stale local files. The
 * fixture builds a controller over an emptied local master folder; a test lays out its masters,
 * calls open(), selects one and then acts through the controller's slots or simulated mouse and
 * key input. The outcome arrives through the sheet's callback in ended, while the session's
 * recording services show which alerts, previews and launches took place. The two removal tests
 * open no sheet and call removeUnfoundFiles directly on files they made.
 */
#include "app/masters/DocumentTemplatesController.h"

#include "MasterSession.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/tags/TagEditController.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingPreview.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace VelLox::App {
namespace {

using Gui::PreferenceController;

class DocumentTemplatesControllerTest : public Test::MasterSession
{
protected:
    void SetUp() override
    {
        MasterSession::SetUp();
        // Built after the base SetUp, since the controller takes the session's gui pointer and the
        // services prepared there.
        chooser = std::make_unique<DocumentTemplatesController>(services.services(), gui.get(), &window);
        root = chooser->localMasterRoot();
        // QDir treats an empty path as the working directory, so the recursive removal below would
        // then run there. The fatal assertion leaves SetUp before that can happen.
        ASSERT_FALSE(root.isEmpty());
        QDir(root).removeRecursively();
        QDir(chooser->localScriptsFolder()).removeRecursively();
    }
    void TearDown() override
    {
        // The controller holds a raw pointer to the session's gui object, so it is destroyed
        // before the base class takes the session down.
        chooser.reset();
        MasterSession::TearDown();
    }
    // Shows the sheet on the destination folder. Clearing ended first lets one test open the sheet
    // twice without reading the first run's outcome as the second's.
    void open()
    {
        chooser->setCollection(destination);
        ended.reset();
        chooser->runWithModalWindow(&window, [this](bool accepted) { ended = accepted; });
    }
    // Titles keep the order in which the controller holds its objects, so comparisons against this
    // list check sorting as well as content.
    QStringList titles() const
    {
        QStringList names;
        for (const auto& object : chooser->objects())
            names << object->imageTitle();
        return names;
    }
    // Flattens the folder tree depth first, two spaces of indent per level: Inner below Sub below
    // the root row becomes "    Inner". A row without children adds an empty list, which ends the
    // recursion.
    QStringList tree(const QModelIndex& parent = {}, const QString& indent = {}) const
    {
        QStringList lines;
        const auto* model = chooser->treeView()->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            lines << indent + index.data().toString();
            lines << tree(index, indent + "  ");
        }
        return lines;
    }

    std::unique_ptr<DocumentTemplatesController> chooser;
    QString root;
    // Empty while the sheet is open, false once it closes without a result, true once it is
    // accepted. Tests check has_value() before the value to tell a refusal that keeps the sheet
    // open from a cancel.
    std::optional<bool> ended;
};

TEST_F(DocumentTemplatesControllerTest, TreeShowsFoldersWithFilesAndListsTheirMasters)
{
    // Each name covers one case: several extensions on one stem, an overlong extension, a dot
    // file, a double extension, a folder holding just a dot file, and Snippets folders at three
    // depths.
    for (const char* file : {"Letter.docx", "Plan.dotx", "Plan.dot", "archive.verylongext", ".profile",
                             "Offer.eml.rtf", "Sub/Inner/Deep.docx", "DotOnly/.hidden", "Snippets/snip.docx",
                             "Sub/Snippets/x.docx", "Sub/Inner/Snippets/y.docx"})
        writeFile(root, file);
    // Neither of these two folders holds a file at any depth, so the expected tree has no row for
    // them.
    QDir().mkpath(root + "/EmptyOnly/Empty");
    open();
    // DotOnly keeps its row because a hidden file still counts as content, although that file is
    // not listed when the folder is selected. Snippets is left out below the root, below Sub and
    // below Inner alike.
    EXPECT_EQ(tree(), (QStringList{"Master Documents", "  DotOnly", "  Sub", "    Inner"}));
    // The order ignores case, which puts archive before Letter, and .profile is missing because
    // dot files are not offered. Files in subfolders show up only when their own folder is
    // selected.
    EXPECT_EQ(titles(),
              (QStringList{"archive.verylongext", "Letter.docx", "Offer.eml.rtf", "Plan.dot", "Plan.dotx"}));
    EXPECT_EQ(chooser->nameField()->placeholderText(), "Please select an item");
    EXPECT_FALSE(chooser->nextButton()->isEnabled());

    chooser->selectFolder(root + "/Sub/Inner");
    EXPECT_EQ(titles(), QStringList{"Deep.docx"});
    chooser->selectFolder(root + "/DotOnly");
    EXPECT_TRUE(titles().isEmpty());
    chooser->selectFolder(root);
    chooser->selectMaster("Letter.docx");
    VelLox::Test::grabToPng(chooser.get(), "master-chooser-icons");
    // Switching the view stores the mode in the user defaults and carries the selection over, so
    // the list starts with the one master that was selected in the icons.
    chooser->onViewtype(1);
    EXPECT_EQ(services.userDefaults().intValue("TemplateController::viewmode"), 1);
    EXPECT_EQ(chooser->listView()->selectionModel()->selectedIndexes().size(), 1);
    VelLox::Test::grabToPng(chooser.get(), "master-chooser-list");
    chooser->onViewtype(0);
    chooser->onClose();
    ASSERT_TRUE(ended.has_value());
    EXPECT_FALSE(*ended);
}

TEST_F(DocumentTemplatesControllerTest, SelectionFillsNameAndExtension)
{
    for (const char* file : {"Letter.docx", "archive.verylongext", "x.y"})
        writeFile(root, file);
    open();
    chooser->selectMaster("Letter.docx");
    // By default selecting a master fills in the extension but no name, and Next stays disabled
    // until a name is typed.
    EXPECT_TRUE(chooser->nameField()->text().isEmpty());
    EXPECT_EQ(chooser->extensionLabel()->text(), ".docx");
    EXPECT_FALSE(chooser->fileIsTemplate());
    EXPECT_FALSE(chooser->nextButton()->isEnabled());
    QTest::keyClicks(chooser->nameField(), "Report");
    EXPECT_TRUE(chooser->nextButton()->isEnabled());
    EXPECT_EQ(chooser->getDocumentName(), "Report.docx");
    // A typed extension equal to the master's is not doubled: "Report.docx" yields the document
    // name "Report.docx", not "Report.docx.docx", and the field itself ends up holding "Report".
    chooser->nameField()->setText("Report.docx");
    EXPECT_EQ(chooser->getDocumentName(), "Report.docx");
    EXPECT_EQ(chooser->nameField()->text(), "Report");

    // With this preference on, the master's stem is proposed as the name, so Letter.docx gives
    // "Letter".
    services.userDefaults().setValue(Gui::VelLoxKey_DefaultDocumentNameFromMaster, true);
    chooser->selectMaster("archive.verylongext");
    // The overlong suffix is not accepted as an extension, and without one no name is proposed
    // either, even with the preference on.
    EXPECT_TRUE(chooser->extensionLabel()->text().isEmpty());
    EXPECT_TRUE(chooser->nameField()->text().isEmpty());
    chooser->selectMaster("Letter.docx");
    EXPECT_EQ(chooser->nameField()->text(), "Letter");
    // One letter on each side of the dot is enough for a split: "x.y" gives the name "x" and the
    // extension ".y".
    chooser->selectMaster("x.y");
    EXPECT_EQ(chooser->extensionLabel()->text(), ".y");
    EXPECT_EQ(chooser->nameField()->text(), "x");
}

TEST_F(DocumentTemplatesControllerTest, TemplateMastersFindTheScriptOfTheirDefaultApplication)
{
    writeFile(root, "Plan.dotx");
    writeFile(root, "Plan.dot");
    const QString scripts = chooser->localScriptsFolder();
    // A script is found by file name, made of the extension of the document to create, the name of
    // the application and a fixed ending. Plan.dotx creates a docx, so with LibreOffice Writer
    // this is the file looked for.
    writeFile(scripts, "docx.LibreOffice Writer.vlTemplate.sh");
    useApplication("LibreOffice Writer");
    open();
    chooser->selectMaster("Plan.dotx");
    EXPECT_TRUE(chooser->fileIsTemplate());
    // A template master shows Open in place of Next, and the extension label gives the type of the
    // new document (.docx), not that of the template (.dotx).
    EXPECT_TRUE(chooser->openButton()->isVisible());
    EXPECT_FALSE(chooser->nextButton()->isVisible());
    EXPECT_EQ(chooser->extensionLabel()->text(), ".docx");
    EXPECT_EQ(chooser->templateScript(), scripts + "/docx.LibreOffice Writer.vlTemplate.sh");

    // Plan.dot is a docx and a doc template: without the doc script the loop stops at the missing one.
    chooser->selectMaster("Plan.dot");
    EXPECT_FALSE(chooser->extensionMenu()->isVisible());
    EXPECT_TRUE(chooser->templateScript().isEmpty());
    EXPECT_EQ(chooser->nameField()->toolTip(), "doc.LibreOffice Writer.vlTemplate.sh not found");
    writeFile(scripts, "doc.LibreOffice Writer.vlTemplate.sh");
    // The script lookup happens on selection, so another master is selected and then Plan.dot
    // again to make the newly written doc script count.
    chooser->selectMaster("Plan.dotx");
    chooser->selectMaster("Plan.dot");
    // With a script for each of its two document types, Plan.dot offers a choice of extension. The
    // second entry is doc, and choosing it changes both the document name and the script.
    ASSERT_TRUE(chooser->extensionMenu()->isVisible());
    EXPECT_EQ(chooser->extensionMenu()->count(), 2);
    chooser->extensionMenu()->setCurrentIndex(1);
    chooser->nameField()->setText("Budget");
    EXPECT_EQ(chooser->getDocumentName(), "Budget.doc");
    EXPECT_EQ(chooser->templateScript(), scripts + "/doc.LibreOffice Writer.vlTemplate.sh");

    // A script named after another application is not found.
    useApplication("Microsoft Word");
    chooser->selectMaster("Plan.dotx");
    EXPECT_TRUE(chooser->templateScript().isEmpty());
    // Without a script there is no new document to name, so the name field is disabled.
    EXPECT_FALSE(chooser->nameField()->isEnabled());
}

// Open of a template master with a script runs the checks of Next also on an empty name, which the script
// would otherwise get as its destination; without a script the master opens as it is.
TEST_F(DocumentTemplatesControllerTest, OpenRefusesAnEmptyOrTakenNameForATemplateScript)
{
    writeFile(root, "Plan.dotx");
    writeFile(root, "Plan.dot");
    upload(base + "Taken.docx", "x");
    // Brings the destination's children up to date with the upload before the sheet opens, because
    // the taken name is expected to be recognised from that folder.
    gui->forceChildUpdate(destination);
    settle();
    writeFile(chooser->localScriptsFolder(), "docx.LibreOffice Writer.vlTemplate.sh");
    useApplication("LibreOffice Writer");
    open();
    chooser->selectMaster("Plan.dotx");
    ASSERT_FALSE(chooser->templateScript().isEmpty());
    ASSERT_TRUE(chooser->openButton()->isEnabled());
    // The second name differs from the uploaded Taken.docx only in case and is still refused; the
    // alert repeats it as typed, with the extension added. One alert answer is queued for each
    // click.
    for (const char* name : {"", "taken"}) {
        chooser->nameField()->setText(QString::fromUtf8(name));
        services.alerts().answer({});
        QTest::mouseClick(chooser->openButton(), Qt::LeftButton);
        EXPECT_FALSE(ended.has_value()) << name;
    }
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].message, "The document name is INVALID");
    EXPECT_EQ(services.alerts().requests()[1].message,
              "A Document or Folder already exists in this Folder named taken.docx");
    chooser->nameField()->setText("Fresh");
    QTest::mouseClick(chooser->openButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(*ended);
    // The script's destination is given as a plain file name without a folder.
    EXPECT_EQ(chooser->templateDestinationFile(), "Fresh.docx");

    // Plan.dot has no doc script: no script, no name asked.
    open();
    chooser->selectMaster("Plan.dot");
    ASSERT_TRUE(chooser->templateScript().isEmpty());
    QTest::mouseClick(chooser->openButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(*ended);
    // The count is still the two alerts from the first opening, which shows that this master was
    // accepted without a name check.
    EXPECT_EQ(services.alerts().requests().size(), 2u);
}

// A master chosen in the icons, then deselected in the list after a switch, leaves nothing to open: Open
// would otherwise end the sheet with no master, and the copy would be made of the working folder.
TEST_F(DocumentTemplatesControllerTest, DeselectingAfterAViewSwitchLeavesNothingToOpen)
{
    // No script is written in this test, so Open is enabled by the selection alone and has to
    // follow when the selection goes.
    writeFile(root, "Plan.dot");
    open();
    chooser->selectMaster("Plan.dot");
    ASSERT_TRUE(chooser->templateScript().isEmpty());
    ASSERT_TRUE(chooser->openButton()->isEnabled());
    chooser->onViewtype(1);
    // Looks for the list that is on screen after the switch. The icon browser is a QListView too
    // and is excluded, so the click lands in the view now in use.
    QListView* list = nullptr;
    for (auto* view : window.findChildren<QListView*>())
        if (view != chooser->imageBrowser() && view->isVisible())
            list = view;
    ASSERT_TRUE(list);
    const QModelIndex row = list->model()->index(titles().indexOf("Plan.dot"), 0);
    ASSERT_TRUE(list->selectionModel()->isSelected(row));
    // A click with Control toggles the selected row off. A plain click would leave it selected and
    // the test would prove nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualRect(row).center());
    ASSERT_FALSE(list->selectionModel()->isSelected(row));
    EXPECT_FALSE(chooser->openButton()->isEnabled());
    // Qt ignores click() on a disabled button, so the sheet must still be open afterwards.
    QMetaObject::invokeMethod(chooser->openButton(), "click");
    EXPECT_FALSE(ended.has_value());
}

TEST_F(DocumentTemplatesControllerTest, NextRefusesBadAndTakenNamesThenShowsTheTags)
{
    writeFile(root, "Letter.docx");
    upload(base + "Taken.docx", "x");
    gui->forceChildUpdate(destination);
    settle();
    open();
    chooser->selectMaster("Letter.docx");
    // Covers a leading space, both kinds of slash, and a name that differs only in case from the
    // uploaded Taken.docx. Each one raises a single alert and keeps the sheet on its first page.
    for (const char* name : {" lead", "a/b", "a\\b", "taken"}) {
        chooser->nameField()->setText(QString::fromUtf8(name));
        services.alerts().answer({});
        chooser->onNext();
        EXPECT_FALSE(chooser->onTagsPage()) << name;
    }
    ASSERT_EQ(services.alerts().requests().size(), 4u);
    EXPECT_EQ(services.alerts().requests()[0].message, "The document name is INVALID");
    EXPECT_EQ(services.alerts().requests()[2].message, "The document name is INVALID");
    EXPECT_EQ(services.alerts().requests()[3].message,
              "A Document or Folder already exists in this Folder named taken.docx");
    chooser->nameField()->setText("Fresh");
    chooser->onNext();
    ASSERT_TRUE(chooser->onTagsPage());
    EXPECT_TRUE(chooser->afterCreateMenu()->isVisible());
    EXPECT_EQ(chooser->getAfterCreateAction(), "CHECKOUT");
    EXPECT_TRUE(chooser->createButton()->isEnabled());
    VelLox::Test::grabToPng(chooser.get(), "master-chooser-tags");
    // Closing from the tags page counts as a cancel, just as it does from the first page.
    chooser->onClose();
    ASSERT_TRUE(ended.has_value());
    EXPECT_FALSE(*ended);
}

TEST_F(DocumentTemplatesControllerTest, EmailMasterNeedsAMailSetting)
{
    writeFile(root, "Offer.eml.rtf", "{\\rtf1 Offer}");
    // With mail automation set to None the master can still be selected; the refusal comes only
    // when Next is pressed.
    services.userDefaults().setValue("MailAutomation", "None");
    open();
    chooser->selectMaster("Offer.eml.rtf");
    // An .eml.rtf master needs no document name, so the name field is hidden and the button reads
    // Create and is enabled at once.
    EXPECT_EQ(chooser->nextButton()->text(), "Create");
    EXPECT_TRUE(chooser->nextButton()->isEnabled());
    EXPECT_FALSE(chooser->nameField()->isVisible());
    services.alerts().answer({});
    chooser->onNext();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "Master Documents->EMail");
    EXPECT_FALSE(ended.has_value());
    chooser->onClose();
}

TEST_F(DocumentTemplatesControllerTest, SpaceBarAndDoubleClickPreview)
{
    writeFile(root, "Letter.docx");
    open();
    chooser->selectMaster("Letter.docx");
    // The space bar is handled by the view that has the focus, so the icon browser gets it before
    // the key is sent.
    chooser->imageBrowser()->setFocus();
    QTest::keyClick(chooser->imageBrowser(), Qt::Key_Space);
    // The controller itself serves as the preview's data source, with one item for the selected
    // master, read from the local mirror.
    EXPECT_EQ(services.preview().dataSource(), chooser.get());
    ASSERT_EQ(chooser->numberOfPreviewItems(), 1);
    EXPECT_EQ(chooser->previewItemUrl(0).toLocalFile(), root + "/Letter.docx");
    useApplication("LibreOffice Writer");
    PreferenceController::setActionOnDoubleClick(11);
    // Under this preference value a double click hands the master to the workspace, seen here as a
    // recorded call that ends in the file's path.
    chooser->onDoubleClick(0);
    ASSERT_FALSE(services.workspace().calls.isEmpty());
    EXPECT_TRUE(services.workspace().calls.last().endsWith(root + "/Letter.docx"));
    chooser->onClose();
}

TEST_F(DocumentTemplatesControllerTest, StaleLocalMastersAreRemovedButUnreadFoldersKept)
{
    writeFile(root, "Gone.docx");
    writeFile(root, "Kept.docx");
    writeFile(root, "Old/Gone too.docx");
    writeFile(root, "Unread/Still.docx");
    const QString locked = writeFile(root, "Locked/Gone.docx");
    // The file is read-only and its folder may not be written, which on its own stops an ordinary
    // user from deleting the entry. The removal is expected to get past both.
    QFile(locked).setPermissions(QFileDevice::ReadOwner);
    QFile(root + "/Locked").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Kept.docx is recorded itself. Unread and Locked are recorded as folders only, which does not
    // cover their contents: Locked loses its file, and Unread keeps its file because it is also
    // passed in the last argument.
    const QSet<QString> recorded = {root + "/Kept.docx", root + "/Unread", root + "/Locked"};
    // The return value counts the entries that could not be removed, so zero means every stale one
    // went, including Old together with the file inside it.
    EXPECT_EQ(chooser->removeUnfoundFiles(recorded, root, {root + "/Unread"}), 0);
    EXPECT_FALSE(QFileInfo::exists(root + "/Gone.docx"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Old"));
    EXPECT_FALSE(QFileInfo::exists(locked));
    EXPECT_TRUE(QFileInfo::exists(root + "/Kept.docx"));
    EXPECT_TRUE(QFileInfo::exists(root + "/Unread/Still.docx"));
}

// Sets or clears the immutable flag, which stops even the superuser from removing the file.
bool setImmutable(const QString& path, bool on)
{
    // Read access is enough, since the flags are changed through the descriptor and the contents
    // are not written.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes one bit of the flags just read, so the file's other attributes are written back
    // unchanged.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // Skipped when reading the flags failed, because flags would then still be zero and writing it
    // would clear the other attributes. Setting the immutable flag takes a privilege or file
    // system support that may be absent, and false tells the caller so.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(DocumentTemplatesControllerTest, StaleMasterThatCannotBeRemovedLogsTheRealReason)
{
    const QString stuck = writeFile(root, "Old/Stuck.docx");
    if (!setImmutable(stuck, true))
        GTEST_SKIP() << "the file system cannot make a file immutable here";
    VelLox::Test::LogCapture captured;
    // An empty record makes everything below the root stale, so Old and the immutable file in it
    // are both due for removal.
    const int count = chooser->removeUnfoundFiles({}, root, {});
    // Cleared straight after the call, before the checks, so that later clean-up of the master
    // folder can delete the file.
    setImmutable(stuck, false);
    EXPECT_EQ(count, 1);
    // The log names the folder Old, the entry being removed, but must give the reason of the file
    // inside it: EPERM from the immutable file, not the "directory not empty" that removing Old
    // itself would report.
    EXPECT_TRUE(captured.coreContains("unable to remove unFoundFile " + (root + "/Old").toStdString() +
                                      " reason: " + std::strerror(EPERM)));
}

} // namespace
} // namespace VelLox::App
