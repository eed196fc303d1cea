/*
 * Drives the folder-properties sheet from start to finish and checks which PROPPATCH requests
 * reach the emulated server. Each test makes folders, puts them in the controller's selection,
 * opens the sheet through the command, edits tags and presses OK. It then waits for the command's
 * processor to go away before it reads the request log and the recorded alerts. The log is cleared
 * just before OK, so what is checked comes from that press alone. Alert answers are queued before
 * the press that raises the alert, and are used up in order.
 */
#include "app/folders/EditFolderDialogController.h"
#include "app/folders/GuiAction_editFolder.h"

#include "app/tags/SetTagsController.h"
#include "FolderCommandSession.h"
#include "guilib/tags/TagEditController.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace VelLox::App {
namespace {

using namespace Gui;

bool has(const std::string& body, const char* text)
{
    return body.find(text) != std::string::npos;
}

class EditFolderTest : public Test::FolderCommandSession
{
protected:
    // Null when the window holds no sheet, so callers check the result before using it.
    EditFolderDialogController* dialog() const { return window.findChild<EditFolderDialogController*>(); }
    // The folders below the test's own folder, read as the browser would have them.
    GuiDavObjectPtr readObject(const std::string& path)
    {
        // The parent is brought up to date first, then the test's own folder, and only then is the
        // child looked up by name.
        auto own = folder(base);
        gui->ensureChildUpdate(own->parent());
        gui->ensureChildUpdate(own);
        // Only the first path segment counts: "One/" gives "One", and "note.txt" has no slash, so
        // substr takes the whole string. A nested path such as "Top/A/" would return "Top".
        const auto slash = path.find('/');
        auto found = own->getChild(QString::fromStdString(path.substr(0, slash)));
        // The folders' owner may administer them (the sample server gives users no admin right there).
        if (found && found->isCollection()) {
            // This is a local value, so the added right takes effect only once setPermissions
            // writes it back.
            auto permissions = found->davObject()->getPermissions();
            permissions.set(DavClient::Permissions::Admin);
            found->davObject()->setPermissions(permissions);
        }
        return found;
    }
    // Opens the sheet for the selection and waits until the folder's tags are in.
    EditFolderDialogController* open(const std::shared_ptr<GuiAction_editFolder>& command)
    {
        // Returns null if no sheet came up. A sheet that stays waiting for 10 seconds is recorded
        // as a failure but still returned, because gtest's ASSERT macros can't be used in a
        // function that returns a value.
        command->invoke();
        EditFolderDialogController* sheet = dialog();
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
        }
        return sheet;
    }
    static void addFolderTag(EditFolderDialogController* sheet, const QString& value)
    {
        // The tag is added only after the table has relevant tags, since these may arrive later
        // than the sheet itself.
        auto* table = sheet->folderTagsController();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !table->relevantTags().isEmpty(); }, 5000));
        table->addTag("VELLOX:/Summary", value, false);
    }
    // True as soon as the command has no processor, which also holds if none was ever started and
    // after a failed request. Callers therefore check the requests or alerts as well.
    bool finished(const std::shared_ptr<GuiAction_editFolder>& command)
    {
        return QTest::qWaitFor([&] { return !command->processor(); }, 15000);
    }
    // The folders that got a PROPPATCH, in order, with the bodies.
    static std::vector<VelLox::Test::Emulator::Request> patches()
    {
        // Copies the matching requests, so the result stays valid when the emulator's log is
        // cleared or grows.
        std::vector<VelLox::Test::Emulator::Request> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPPATCH")
                found.push_back(request);
        return found;
    }

};

TEST_F(EditFolderTest, SeveralFoldersGetTheirFolderTagsOnly)
{
    mkcol(base + "One/");
    mkcol(base + "Two/");
    upload(base + "note.txt");
    // The order matters, as the requests are expected in selection order. The file is there to
    // show that it is left out: the name field says "2 folders" for three selected objects, and
    // two requests are sent.
    controller.selection = {readObject("One/"), readObject("Two/"), readObject("note.txt")};
    ASSERT_TRUE(controller.selection[0] && controller.selection[1] && controller.selection[2]);
    auto command = GuiAction_editFolder::createWithController(&controller);
    ASSERT_TRUE(command->can());
    // The same selection can't be edited while it is shown as search results. The flag is reset
    // before the sheet is opened.
    controller.searchResults = true;
    EXPECT_FALSE(command->can());
    controller.searchResults = false;

    EditFolderDialogController* sheet = open(command);
    ASSERT_TRUE(sheet);
    auto* name = sheet->findChild<QLineEdit*>("nameEdit");
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(name->text(), "2 folders");
    // Several folders leave one tab, the folder tags, where a single folder has three.
    ASSERT_EQ(sheet->tabView()->count(), 1);
    EXPECT_EQ(sheet->tabView()->widget(0)->objectName(), "mtValueTab");
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    addFolderTag(sheet, "Acme");
    VelLox::Test::grabToPng(sheet, "edit-two-folders");

    s_emulator->clearRequests();
    sheet->onOk();
    ASSERT_TRUE(finished(command));
    const auto sent = patches();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, target(base + "One/"));
    EXPECT_EQ(sent[1].target, target(base + "Two/"));
    for (const auto& patch : sent) {
        EXPECT_TRUE(has(patch.body, "Acme"));
        // Their own document tags, columns and order stay; nothing is removed.
        EXPECT_FALSE(has(patch.body, "filemetatags"));
        EXPECT_FALSE(has(patch.body, "viewcolumns"));
        EXPECT_FALSE(has(patch.body, "folder-meta-tag-order"));
        EXPECT_FALSE(has(patch.body, "remove>"));
    }
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(EditFolderTest, EnclosedFoldersGetOnlyWhatWasAskedForDepthFirst)
{
    // Parents come before their children, because a collection can only be made inside one that
    // exists.
    for (const char* path : {"Top/", "Top/A/", "Top/A/Deep/", "Top/B/"})
        mkcol(base + path);
    controller.selection = {readObject("Top/")};
    auto command = GuiAction_editFolder::createWithController(&controller);
    EditFolderDialogController* sheet = open(command);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLineEdit*>("nameEdit")->text(), "Top");
    EXPECT_EQ(sheet->tabView()->count(), 3);
    sheet->columnTagsController()->addTag("VELLOX:/Client", QString(), false);
    // Ticks the box of the column table only, so the file tags must still report that they don't
    // apply to children.
    sheet->columnTagsController()->applyToChildrenBox()->click();
    ASSERT_TRUE(sheet->appliesToChildren());
    EXPECT_FALSE(sheet->fileTagsApplyToChildren());

    // "No" keeps the sheet and sends nothing.
    s_emulator->clearRequests();
    // Button 1 is "No" and button 0 goes ahead. The alert list isn't cleared between the two
    // presses, so it holds one entry here and two at the end.
    services.alerts().answer({.button = 1});
    sheet->onOk();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title,
              "You have chosen to apply properties to the enclosed folders.");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(command->processor());

    services.alerts().answer({.button = 0});
    sheet->onOk();
    ASSERT_TRUE(finished(command));
    const auto sent = patches();
    ASSERT_EQ(sent.size(), 4u);
    // Depth first means that "Deep" comes before "B"; going level by level would put "B" third.
    const std::vector<std::string> order = {target(base + "Top/"), target(base + "Top/A/"),
                                            target(base + "Top/A/Deep/"), target(base + "Top/B/")};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].target, order[i]);
        EXPECT_TRUE(has(sent[i].body, "viewcolumns")) << sent[i].target;
        EXPECT_FALSE(has(sent[i].body, "preferred-template")) << sent[i].target;
    }
    // The chosen folder gets its document-tag list; enclosed folders keep theirs.
    EXPECT_TRUE(has(sent[0].body, "filemetatags"));
    // Starts at 1 because index 0 is the chosen folder, checked just above.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_FALSE(has(sent[i].body, "filemetatags")) << sent[i].target;
    EXPECT_EQ(services.alerts().requests().size(), 2u);
}

// "No" to waiting for the read of an enclosed folder changes no folder at all: changing only the folders
// the cache held would end as if all were done.
TEST_F(EditFolderTest, NoToWaitingForAnEnclosedFolderChangesNone)
{
    for (const char* path : {"Top/", "Top/A/", "Top/A/Deep/", "Top/B/"})
        mkcol(base + path);
    controller.selection = {readObject("Top/")};
    auto command = GuiAction_editFolder::createWithController(&controller);
    EditFolderDialogController* sheet = open(command);
    ASSERT_TRUE(sheet);
    sheet->columnTagsController()->addTag("VELLOX:/Client", QString(), false);
    sheet->columnTagsController()->applyToChildrenBox()->click();
    ASSERT_TRUE(sheet->appliesToChildren());

    // Added after the sheet is open, so the stall hits the reading of enclosed folders that OK
    // starts, not the opening.
    s_emulator->addFault(fault("stall", "", base + "Top/A/Deep", 0, 3));
    // A short slice makes the wait for the stalled folder run out quickly; it is set back to 100
    // ms after the command ends.
    gui->setWaitSlice(std::chrono::milliseconds(1));
    services.alerts().scriptLoadWarnings(true);
    // One answer for each expected alert, in order: 0 agrees to change the enclosed folders, 1
    // refuses to go on waiting, and the default one closes the final message.
    services.alerts().answer({.button = 0});
    services.alerts().answer({.button = 1});
    services.alerts().answer({});
    s_emulator->clearRequests();
    sheet->onOk();
    ASSERT_TRUE(finished(command));
    services.alerts().scriptLoadWarnings(false);
    gui->setWaitSlice(std::chrono::milliseconds(100));
    ASSERT_TRUE(settle());
    const auto& asked = services.alerts().requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].title, "VelLox warning...");
    EXPECT_EQ(asked[2].title, "Edit Folder Properties");
    EXPECT_EQ(asked[2].message,
              "You stopped waiting for the server: the folder \"Deep\" was not read, so no folder was changed.");
    // "Top" itself was already loaded, so an empty list shows that no request goes out until the
    // whole tree has been read.
    EXPECT_TRUE(patches().empty()) << "folders changed after No";
}

TEST_F(EditFolderTest, OneFolderIsUpdatedAndAFailureIsShown)
{
    mkcol(base + "Solo/");
    controller.selection = {readObject("Solo/")};
    auto command = GuiAction_editFolder::createWithController(&controller);
    EditFolderDialogController* sheet = open(command);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->appliesToChildren());
    addFolderTag(sheet, "Solo Ltd");
    VelLox::Test::grabToPng(sheet, "edit-one-folder");
    s_emulator->clearRequests();
    sheet->onOk();
    ASSERT_TRUE(finished(command));
    auto sent = patches();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(has(sent[0].body, "Solo Ltd"));
    // The edited folder gets its document-tag list even when the table is empty.
    EXPECT_TRUE(has(sent[0].body, "filemetatags"));
    EXPECT_TRUE(services.alerts().requests().empty());
    // The old sheet must be gone before the next open, or dialog() could find it instead of the
    // new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog(); }, 5000));
    // The edit reads the folder again, which takes back the right granted above: granted once more after it.
    const auto solo = controller.selection.first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !solo->davObject()->needsFullUpdate(1800); }, 10000));
    controller.selection = {readObject("Solo/")};

    // Only PROPPATCH on this folder is refused, so the sheet can still open and load its tags.
    s_emulator->addFault(fault("status", "PROPPATCH", base + "Solo", 403));
    services.alerts().answer({});
    sheet = open(command);
    ASSERT_TRUE(sheet);
    // No tag is changed this time, yet OK still sends the update and meets the 403. The alert list
    // was empty before, so its single entry comes from this failure.
    sheet->onOk();
    ASSERT_TRUE(finished(command));
    EXPECT_EQ(services.alerts().requests().size(), 1u);
}

} // namespace
} // namespace VelLox::App
