#include "app/history/DavObjectMenuController.h"

#include "../commands/CommandSession.h"
#include "app/history/MenuExtension.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/DavGuiAction.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

// The top level of a menu: item texts, "-" for separators, "name>" for a submenu.
QStringList shape(QMenu* menu)
{
    QStringList lines;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            lines << "-";
        else if (item->menu())
            lines << item->text() + ">";
        else
            lines << item->text();
    }
    return lines;
}

QAction* itemTitled(QMenu* menu, const QString& text)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == text)
            return item;
        if (item->menu())
            if (QAction* inner = itemTitled(item->menu(), text))
                return inner;
    }
    return nullptr;
}

class FakeCommand : public DavGuiAction
{
public:
    FakeCommand(const QString& title, GuiActionController* controller, int* runs)
        : DavGuiAction(title, controller), m_runs(runs)
    {
    }
    bool can() override { return true; }
    void invoke() override { ++*m_runs; }

private:
    int* m_runs;
};

class Extension : public MenuExtension
{
public:
    void addExtraItems(QMenu* menu, GuiActionController*) override
    {
        QAction* top = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        menu->insertSeparator(top);
        for (const QString& title : {QStringLiteral("Tools/Convert/To PDF"), QStringLiteral("Archive")}) {
            QMenu* parent = DavObjectMenuController::findOrCreateParent(title, menu);
            const QString last = title.section('/', -1);
            const int place = DavObjectMenuController::alphabeticalPlace(last, parent);
            QAction* before = place < parent->actions().size() ? parent->actions()[place] : nullptr;
            parent->insertAction(before, new QAction(last, parent));
        }
    }
};

class DavObjectMenuControllerTest : public Gui::Test::CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        upload(base + "R&D plan.txt", "plan");
        controller.containerObject = read(base);
        controller.searchResults = false;
    }

    CommandRegistry registry{services.services()};
    DavObjectMenuController menus{services.services(), &registry};
    QMenu menu;
};

TEST_F(DavObjectMenuControllerTest, NothingSelectedGivesEveryItemInOrderGreyedByTheirCommands)
{
    menus.updateMenu(&menu, &controller);
    QStringList top = shape(&menu);
    // The copy-link entry follows the clipboard preference: one item or a submenu.
    ASSERT_GE(top.size(), 4);
    top[4] = "copy-link";
    const QStringList expected = {
        "Open in New Tab", "-", "Show in File Manager", "Quick Look", "copy-link", "Create Share",
        "Add to Favourites", "Print", "Print Special", "Compare>", "-", "New>", "-", "Rename", "-",
        "Edit Folder Properties", "-", "Download File", "Update Document Tags", "Check-Out to Edit (Lock)",
        "Undo Lock (Discard Changes)", "Check-In to Confirm Changes", "-", "Duplicate", "Version History",
        "-", "Move to Trash", "Restore from Trash", "-", "Copy", "Copy Documents to Clipboard", "Paste>", "-",
        "Mail as Attachment", "Subscribe", "Unsubscribe", "-", "Permissions", "-"};
    EXPECT_EQ(top, expected);
    int items = 0;
    for (const QString& line : top)
        items += line != "-";
    EXPECT_EQ(items, 28); // the 29th place is the extension's
    QMenu* compare = menu.findChild<QMenu*>("compareMenu");
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(shape(compare), QStringList({"Start New Compare", "Compare Not Started"}));
    QMenu* made = menu.findChild<QMenu*>("newMenu");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(shape(made), QStringList({"Add Existing File(s)", "Create Document from Master", "New Folder"}));
    QMenu* paste = menu.findChild<QMenu*>("pasteMenu");
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(shape(paste), QStringList({"Paste", "Paste All Versions", "Paste Latest Version", "Move"}));

    // Nothing selected: what needs a selection is greyed; adding to the folder shown is not.
    for (const char* greyed : {"Open in New Tab", "Print", "Print Special", "Rename", "Check-In to Confirm Changes",
                               "Version History", "Move to Trash", "Mail as Attachment", "Start New Compare"})
        EXPECT_FALSE(itemTitled(&menu, greyed)->isEnabled()) << greyed;
    EXPECT_TRUE(itemTitled(made, "Add Existing File(s)")->isEnabled());
    // Commands nobody registered yet stay greyed, with their titles.
    for (const char* later : {"Create Document from Master", "New Folder", "Edit Folder Properties", "Permissions",
                              "Copy", "Paste All Versions"})
        EXPECT_FALSE(itemTitled(&menu, later)->isEnabled()) << later;
    EXPECT_FALSE(paste->menuAction()->isEnabled());
}

TEST_F(DavObjectMenuControllerTest, RegisteredCommandsFillTheirItemsAndRunFromThem)
{
    int runs = 0;
    for (const QString& identifier : {DavObjectMenuController::MakeFolderId, DavObjectMenuController::PasteId})
        registry.add({identifier, "fake", {}, [&runs](GuiActionController* acting) -> std::shared_ptr<GuiAction> {
                          return std::make_shared<FakeCommand>("Fake && Co", acting, &runs);
                      }});
    menus.updateMenu(&menu, &controller);
    QMenu* made = menu.findChild<QMenu*>("newMenu");
    QMenu* paste = menu.findChild<QMenu*>("pasteMenu");
    ASSERT_TRUE(made && paste);
    // A command's title is its menu text, "&" already doubled: the menu shows it as it is.
    QAction* fake = made->actions().at(2);
    EXPECT_EQ(fake->text(), "Fake && Co");
    EXPECT_TRUE(fake->isEnabled());
    EXPECT_TRUE(paste->menuAction()->isEnabled());
    EXPECT_TRUE(paste->actions().at(0)->isEnabled());
    fake->trigger();
    paste->actions().at(0)->trigger();
    EXPECT_EQ(runs, 0) << "an item runs after the menu's own event";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 2);
    // A rebuild starts afresh: the old items are gone.
    menus.updateMenu(&menu, &controller);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.findChildren<QMenu*>("newMenu", Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(DavObjectMenuControllerTest, SelectionStatesComeFromTheCommandsAtEachOpening)
{
    select({base + "R&D plan.txt"});
    menus.updateMenu(&menu, &controller);
    // The name's "&" is doubled once, so the menu shows it as one "&".
    EXPECT_NE(itemTitled(&menu, "Quick Look \"R&&D plan.txt\""), nullptr) << shape(&menu).join('|').toStdString();
    EXPECT_TRUE(itemTitled(&menu, "Print")->isEnabled());
    EXPECT_TRUE(itemTitled(&menu, "Rename")->isEnabled());
    EXPECT_FALSE(itemTitled(&menu, "Open in New Tab")->isEnabled());
    controller.selection.clear();
    menus.updateMenu(&menu, &controller);
    EXPECT_FALSE(itemTitled(&menu, "Print")->isEnabled());
}

// Each item is enabled by its own command for the selection: a folder
// the user may write to offers check-in, undo lock and mail whatever its local folder holds, as the
// connection answers for the folder itself; a document that is not checked out offers mail only.
TEST_F(DavObjectMenuControllerTest, FolderItemsFollowTheConnectionNotWhatTheFolderHolds)
{
    mkcol(base + "empty/");
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    services.userDefaults().setValue(QStringLiteral("MailAutomation"), QStringLiteral("Mail"));
    struct Case
    {
        const char* selected;
        bool localWork;
        bool checkIn;
        bool undoLock;
        bool mail;
    };
    for (const auto& c : {Case{"empty/", false, true, true, true}, Case{"empty/", true, true, true, true},
                          Case{"R&D plan.txt", false, false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.selected << (c.localWork ? " with local work" : ""));
        select({base + c.selected});
        const GuiDavObjectPtr selected = controller.selection.front();
        const QString local = gui->localPathOfDavObject(selected);
        if (c.localWork) {
            ASSERT_TRUE(QDir().mkpath(local));
            QFile copy(local + "/draft.txt");
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("draft");
        } else if (std::string(c.selected).ends_with('/')) {
            QDir(local).removeRecursively();
        }
        if (selected->isCollection()) {
            ASSERT_TRUE(gui->canCheckinObject(selected)) << "the user may check the folder in";
            ASSERT_TRUE(gui->canUncheckoutObject(selected)) << "the user may undo the folder's locks";
        }
        menus.updateMenu(&menu, &controller);
        // On a folder the commands say that they act on what it holds.
        const bool folder = selected->isCollection();
        QAction* checkIn = itemTitled(&menu, folder ? "Check-In Folder Contents to Confirm Changes"
                                                    : "Check-In to Confirm Changes");
        QAction* mail = itemTitled(&menu, folder ? "Mail Folder Contents as Attachments" : "Mail as Attachment");
        ASSERT_TRUE(checkIn && mail);
        EXPECT_EQ(checkIn->isEnabled(), c.checkIn);
        EXPECT_EQ(itemTitled(&menu, "Undo Lock (Discard Changes)")->isEnabled(), c.undoLock);
        EXPECT_EQ(mail->isEnabled(), c.mail);
    }
}

// In the trash a folder is restored, deleted or renamed (as anywhere the user may write), nothing else: the
// New submenu and Undo Lock are greyed there (a submenu with nothing it can do is greyed as its items are);
// Restore is offered.
TEST_F(DavObjectMenuControllerTest, ATrashedFolderOffersOnlyWhatActsInTheTrash)
{
    const std::string own = "/Trash/alice/Contents/" + base.substr(10);
    for (const std::string& made : {std::string("/Trash/alice/Contents/"), own, own + "Old/"})
        if (!exists(made))
            mkcol(made);
    controller.containerObject = read(own);
    select({own + "Old/"});
    ASSERT_TRUE(controller.selection.front()->isInTrashHierarchy());
    menus.updateMenu(&menu, &controller);
    for (const char* greyed : {"Undo Lock (Discard Changes)"})
        EXPECT_FALSE(itemTitled(&menu, greyed)->isEnabled()) << greyed;
    QMenu* added = menu.findChild<QMenu*>(QStringLiteral("newMenu"));
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->menuAction()->isEnabled()) << "New";
    EXPECT_TRUE(itemTitled(&menu, "Restore from Trash")->isEnabled());
}

TEST_F(DavObjectMenuControllerTest, ExtensionItemsStandOnTopInAlphabeticalOrder)
{
    Extension extension;
    menus.setExtension(&extension);
    menus.updateMenu(&menu, &controller);
    const QStringList top = shape(&menu);
    ASSERT_GE(top.size(), 4);
    EXPECT_EQ(top.mid(0, 4), QStringList({"Archive", "Tools>", "-", "Open in New Tab"}));
    QMenu* tools = menu.actions().at(1)->menu();
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(shape(tools), QStringList({"Convert>"}));
    EXPECT_EQ(shape(tools->actions().at(0)->menu()), QStringList({"To PDF"}));
    // Looked at as a user sees it.
    EXPECT_FALSE(VelLox::Test::grabToPng(&menu, "history_context_menu").isEmpty());
}

TEST(DavObjectMenuFindOrCreateParent, WalksAndMakesSubmenusByPath)
{
    QMenu menu;
    menu.addAction("alpha");
    menu.addAction("zulu");
    menu.addSeparator();
    menu.addAction("after separator");
    // One component, with slashes at either end or not: the menu itself.
    EXPECT_EQ(DavObjectMenuController::findOrCreateParent("Item", &menu), &menu);
    EXPECT_EQ(DavObjectMenuController::findOrCreateParent("/Item/", &menu), &menu);
    // Three components: the second inside the first, both made, placed alphabetically before the separator.
    QMenu* inner = DavObjectMenuController::findOrCreateParent("/Mid/Inner/Leaf", &menu);
    ASSERT_NE(inner, &menu);
    EXPECT_EQ(shape(&menu), QStringList({"alpha", "Mid>", "zulu", "-", "after separator"}));
    QMenu* mid = menu.actions().at(1)->menu();
    EXPECT_EQ(shape(mid), QStringList({"Inner>"}));
    EXPECT_EQ(mid->actions().at(0)->menu(), inner);
    // A head differing only in case reuses the submenu.
    EXPECT_EQ(DavObjectMenuController::findOrCreateParent("mid/INNER/Other", &menu), inner);
    EXPECT_EQ(shape(&menu).size(), 5);
    // "&" in a server title is kept as a character.
    DavObjectMenuController::findOrCreateParent("R&D/Leaf", &menu);
    EXPECT_EQ(shape(&menu), QStringList({"alpha", "Mid>", "R&&D>", "zulu", "-", "after separator"}));
    EXPECT_NE(DavObjectMenuController::findOrCreateParent("r&d/x", &menu), &menu);
    EXPECT_EQ(shape(&menu).size(), 6);
}

} // namespace
} // namespace VelLox::App
