// A template made in the editor, saved, then used by New Folder: the server builds the tree it describes.
#include "TemplateSession.h"

#include "app/folders/GuiAction_makeFolder.h"
#include "app/folders/MakeFolderDialogController.h"
#include "app/folders/TemplateTagsQuestion.h"
#include "app/tags/SetTagsController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TagEditController.h"
#include "support/TempDir.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace VelLox::App::Test {
namespace {

class TemplateEndToEndTest : public TemplateSession
{
protected:
    // The sheet goes before the base class takes the session down. With no sheet left findChild
    // returns null, and deleting null does nothing.
    void TearDown() override
    {
        delete window.findChild<MakeFolderDialogController*>();
        TemplateSession::TearDown();
    }

    // New Folder on /Contents/ up to its sheet, shown with the templates it offers.
    MakeFolderDialogController* newFolderSheet()
    {
        // A sheet left from an earlier call is still a child of the window, and the findChild
        // below could return it in place of the new one.
        delete window.findChild<MakeFolderDialogController*>();
        const auto parent =
            std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl(QStringLiteral("/Contents/")));
        if (!parent)
            return nullptr;
        gui->ensureChildUpdate(parent);
        // The command is given nothing but the controller, so the parent has to be set there
        // before invoke().
        controller.containerObject = parent;
        GuiAction_makeFolder::createWithController(&controller)->invoke();
        auto* sheet = window.findChild<MakeFolderDialogController*>();
        // The outcome of the wait is not passed on: after 10 seconds the sheet is returned even if
        // it still waits. The tests therefore wait again for the template name they need.
        if (sheet)
            QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000);
        return sheet;
    }
    // Runs `act` once on the template's question when it shows; true afterwards when it did.
    std::shared_ptr<bool> whenAsked(std::function<void(TemplateTagsQuestion*)> act)
    {
        // The flag is shared between the timer's lambda and the caller, so either may outlive the
        // other.
        auto done = std::make_shared<bool>(false);
        auto* timer = new QTimer(&window);
        // The question is looked for from a timer because it comes up while the click on the
        // sheet's OK button is still being handled, when the test itself cannot act.
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, done, act] {
            auto* question = window.findChild<TemplateTagsQuestion*>();
            if (!question || !question->isVisible())
                return;
            // The timer is stopped before `act` runs, since `act` sends input to the question and
            // another timeout meanwhile would act twice. It is deleted later, not here, because
            // this lambda and what it captured belong to the timer's connection.
            timer->deleteLater();
            timer->stop();
            *done = true;
            act(question);
        });
        timer->start(10);
        return done;
    }
};

// The template is checked twice: first in the text of the saved file, then in the folders made
// from it, on the emulator's disk and through the client. The editor's calls work on the current
// selection, so each select() decides which node the lines after it change.
TEST_F(TemplateEndToEndTest, TemplateMadeInTheEditorBuildsItsTreeThroughNewFolder)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    editor->addTemplate(QStringLiteral("Site"), QString());
    select(*editor, QStringLiteral("Site"));
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QStringLiteral("Initech"), false);
    editor->columnTagsController()->addTag(QStringLiteral("VELLOX:/Priority"), QString(), false);
    // The true given here comes out in the saved file as mandatory="yes" on the metatag, which is
    // checked below.
    editor->filePropertiesController()->addTag(QStringLiteral("VELLOX:/Summary"), QString(), true);
    // The permission change applies to the selected row. Row 1 is expected to be Staff: the saved
    // file must hold principal="Staff" with the letter r, which is how "Read Only" is written.
    editor->permissionsTableView()->selectionModel()->select(
        editor->permissionsTableView()->model()->index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    editor->newPermissionBtn()->setCurrentText(QStringLiteral("Read Only"));
    editor->onChangePermission();
    editor->addFolder(nodeNamed(*editor, QStringLiteral("Site")), QStringLiteral("Drawings"));
    // Drawings has to be selected before addFile, or Brief.txt would not land in Site/Drawings,
    // where the next select() and the check on the disk look for it.
    select(*editor, QStringLiteral("Site/Drawings"));
    editor->addFile(QStringLiteral("Brief.txt"), QStringLiteral("/Contents/Projects/plan.txt"));
    select(*editor, QStringLiteral("Site/Drawings/Brief.txt"));
    editor->propertyTagsController()->addTag(QStringLiteral("VELLOX:/Summary"), QStringLiteral("Open"), false);
    select(*editor, QStringLiteral("Site"));
    // The answer is set before the editor is closed, because an alert raised by closing is
    // answered while closeEditor runs.
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
    // The file may reach the server only after the editor has closed, so the test waits until it
    // has content before it reads the text.
    ASSERT_TRUE(QTest::qWaitFor([] { return !onServer("Site.template.xml").empty(); }, 10000));
    const std::string saved = onServer("Site.template.xml");
    EXPECT_NE(saved.find("<Summary xmlns=\"VELLOX:\" proptype=\"string\">Initech</Summary>"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<set principal=\"Staff\" permission=\"r\"/>"), std::string::npos);
    EXPECT_NE(saved.find("<metatag mandatory=\"yes\" name=\"VELLOX:/Summary\"/>"), std::string::npos);
    EXPECT_NE(saved.find("tag=\"VELLOX:/Priority\""), std::string::npos);

    // New Folder with the template.
    const auto parent = std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl(QStringLiteral("/Contents/")));
    ASSERT_TRUE(parent);
    gui->ensureChildUpdate(parent);
    controller.containerObject = parent;
    auto command = GuiAction_makeFolder::createWithController(&controller);
    ASSERT_TRUE(command->can());
    command->invoke();
    auto* sheet = window.findChild<MakeFolderDialogController*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
    auto* templates = sheet->findChild<QComboBox*>(QStringLiteral("templatePopup"));
    ASSERT_TRUE(templates);
    // findText returns -1 for a missing entry and 0 is a valid index, hence the comparison with 0.
    const int site = templates->findText(QStringLiteral("Site"));
    ASSERT_GE(site, 0);
    templates->setCurrentIndex(site);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // sheet's handler is called by hand.
    sheet->onTemplatePopup();
    sheet->setStringValue(QStringLiteral("North Site"));
    ASSERT_TRUE(sheet->okButton()->isEnabled());
    sheet->onOk();
    // The call to selectDavObject marks the end of the making. Looking at the disk before it could
    // find a tree that is only half built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.calls.contains("selectDavObject"); }, 10000));
    settle();

    // The emulator built the tree, and the client lists it.
    const auto tree = s_emulator->repository() / "tree" / "Contents" / "North Site";
    EXPECT_TRUE(std::filesystem::is_directory(tree / "Drawings"));
    EXPECT_TRUE(std::filesystem::is_regular_file(tree / "Drawings" / "Brief.txt"));
    // The URL carries the space as %20, while the path on the disk above has the plain "North
    // Site".
    const auto made = std::dynamic_pointer_cast<Gui::GuiDavFolder>(
        gui->davObjectFromUrl(QStringLiteral("/Contents/North%20Site/")));
    ASSERT_TRUE(made);
    gui->forceChildUpdate(made);
    settle();
    QStringList names;
    for (const auto& folder : made->folders())
        names << folder->baseName();
    EXPECT_EQ(names, QStringList{"Drawings"});
    // value(0) gives a null pointer for an empty list, so a missing folder fails at the assertion
    // instead of being read out of range.
    const auto drawings = made->folders().value(0);
    ASSERT_TRUE(drawings);
    gui->forceChildUpdate(drawings);
    settle();
    // The size must be asserted first, since front() on an empty list is undefined.
    ASSERT_EQ(drawings->documents().size(), 1);
    EXPECT_EQ(drawings->documents().front()->baseName(), "Brief.txt");
}

// The parent's tags may come long after the templates: a template picked meanwhile is the one the folder
// is made from.
TEST_F(TemplateEndToEndTest, ATemplatePickedWhileTheParentIsReadIsTheOneUsed)
{
    const auto parent =
        std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl(QStringLiteral("/Contents/")));
    ASSERT_TRUE(parent);
    gui->ensureChildUpdate(parent);
    // Marking the parent as out of date makes the sheet read it again, and the stall on its
    // PROPFIND keeps that read open while the test picks a template. Both must be in place before
    // the sheet is opened.
    parent->davObject()->setNeedUpdate(DavClient::NonRecursive);
    s_emulator->addFault(fault("stall", "PROPFIND", "/Contents", 0, 3));
    controller.containerObject = parent;
    GuiAction_makeFolder::createWithController(&controller)->invoke();
    auto* sheet = window.findChild<MakeFolderDialogController*>();
    ASSERT_TRUE(sheet);
    auto* templates = sheet->findChild<QComboBox*>(QStringLiteral("templatePopup"));
    // The wait is for the template's name and not for the end of isWaiting(), since the pick has
    // to happen while the parent is still being read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return templates->findText(QStringLiteral("Projects")) >= 0; }, 10000));
    // If the read had already ended, the rest would pass without having tested an early pick, so
    // the test stops here.
    ASSERT_TRUE(sheet->isWaiting()) << "the parent's read ended before the pick";
    const int projects = templates->findText(QStringLiteral("Projects"));
    templates->setCurrentIndex(projects);
    // The signal a user's choice would send is emitted by hand, as setCurrentIndex alone does not
    // send it.
    Q_EMIT templates->activated(projects);
    sheet->setStringValue(QStringLiteral("Picked early"));
    // A name and a template are given by now, yet OK must stay disabled until the parent has been
    // read.
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->okButton()->isEnabled(); }, 20000))
        << sheet->okButton()->toolTip().toStdString();
    // The parent's tags have arrived by this point, and their arrival must not have put the choice
    // back to another entry.
    EXPECT_EQ(sheet->selectedTemplate().value_or(QString()), QStringLiteral("Projects.template.xml"));
    EXPECT_EQ(sheet->tabView()->count(), 1) << "the template decides the tags";
    sheet->onOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.calls.contains("selectDavObject"); }, 20000));
    settle();
    // The Contracts folder comes from the Projects template, so finding it shows that the picked
    // template was really used and not just displayed.
    EXPECT_TRUE(std::filesystem::is_directory(s_emulator->repository() / "tree" / "Contents" /
                                              "Picked early" / "Contracts"));
}

// A hand-written template that leaves a tag to be given (mandatory, no value): New Folder asks for it
// before the folder is made; the question cannot be passed empty, Escape makes nothing, and the value given
// is set on the new folder. A template added on the server meanwhile is offered by the next sheet.
TEST_F(TemplateEndToEndTest, ATagTheTemplateLeavesToBeGivenIsAskedBeforeTheFolderIsMade)
{
    MakeFolderDialogController* sheet = newFolderSheet();
    ASSERT_TRUE(sheet);
    auto* templates = sheet->findChild<QComboBox*>(QStringLiteral("templatePopup"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return templates->findText(QStringLiteral("Projects")) >= 0; }, 5000));
    // The template must be absent at first. Otherwise finding it in the next sheet would not show
    // that the list had been read again.
    ASSERT_LT(templates->findText(QStringLiteral("Asks")), 0);
    sheet->onCancel();
    VelLox::Test::TempDir files;
    // The file is put on the server directly, without the editor. Customer is mandatory and has no
    // text, so it is asked for; Status brings its value "Open" and must reach the folder without a
    // question.
    makeDocumentOnServer(std::string(s_folder) + "Asks.template.xml", files.write("Asks.template.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TemplateRoot><properties>"
           "<Customer xmlns=\"VELLOX:\" proptype=\"string\" mandatory=\"yes\"/>"
           "<Status xmlns=\"VELLOX:\" proptype=\"string\">Open</Status></properties>"
           "<Collection name=\"Inside\"/></TemplateRoot>\n"), "admin");

    // The escaped round comes first: it makes no folder, so the wait for selectDavObject in the
    // second round is not met by a folder made earlier.
    for (const bool give : {false, true}) {
        SCOPED_TRACE(give ? "given" : "escaped");
        sheet = newFolderSheet();
        ASSERT_TRUE(sheet);
        templates = sheet->findChild<QComboBox*>(QStringLiteral("templatePopup"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return templates->findText(QStringLiteral("Asks")) >= 0; }, 5000))
            << "the sheet offers the templates of the server as they are now";
        const int asks = templates->findText(QStringLiteral("Asks"));
        templates->setCurrentIndex(asks);
        Q_EMIT templates->activated(asks);
        const QString name = give ? QStringLiteral("Given") : QStringLiteral("Escaped");
        sheet->setStringValue(name);
        ASSERT_TRUE(sheet->okButton()->isEnabled());
        // Requests sent so far are dropped, so that an MKCOL found later can only come from this
        // round.
        s_emulator->clearRequests();
        // Both flags start with the value that fails, so they pass only if the question came up
        // and the lambda set them.
        bool madeBeforeAsked = true;
        bool okBeforeValue = true;
        const auto asked = whenAsked([&](TemplateTagsQuestion* question) {
            madeBeforeAsked = !sentOf({"MKCOL"}).empty();
            okBeforeValue = question->okButton()->isEnabled();
            if (!give) {
                QTest::keyClick(question, Qt::Key_Escape);
                return;
            }
            // The editor of the first row is either a line edit itself or a widget that holds one.
            // Both are handled, and a missing cell ends as a null `edit`, which the assertion
            // catches.
            QWidget* cell = question->tags()->valueEditor(0);
            auto* edit = qobject_cast<QLineEdit*>(cell) ? qobject_cast<QLineEdit*>(cell)
                                                        : (cell ? cell->findChild<QLineEdit*>() : nullptr);
            ASSERT_TRUE(edit);
            // The value is typed as key events, so the question sees the change as it would from a
            // user and enables its OK button.
            QTest::keyClicks(edit, "Initech");
            ASSERT_TRUE(question->okButton()->isEnabled());
            QTest::mouseClick(question->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
        // The flag is read straight after the click, so the question must have been shown and
        // answered before the click returned.
        ASSERT_TRUE(*asked) << "no question before the folder was made";
        EXPECT_FALSE(madeBeforeAsked);
        EXPECT_FALSE(okBeforeValue);
        settle();
        const auto tree = s_emulator->repository() / "tree" / "Contents" / name.toStdString();
        if (!give) {
            EXPECT_TRUE(sentOf({"MKCOL"}).empty());
            EXPECT_FALSE(std::filesystem::exists(tree));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.calls.contains("selectDavObject"); }, 10000));
        EXPECT_TRUE(std::filesystem::is_directory(tree / "Inside"));
        // The tags are read through a separate sign-in as admin, so the values come from the
        // server and not from what the first client remembers.
        const auto admin = signIn("admin");
        const auto made = admin->getRefreshManager()->getFolder(UrlName("/Contents/Given/"), true);
        ASSERT_TRUE(made);
        admin->getRefreshManager()->runFullUpdate(made, 0);
        EXPECT_EQ(made->getPropertyString("VELLOX:/Customer"), "Initech");
        EXPECT_EQ(made->getPropertyString("VELLOX:/Status"), "Open");
    }
}

// Each folder the template makes is asked for what it leaves to be given, and each answer lands on its own
// folder; a tag no folder can be given is said, never an empty question; answers the server refuses leave a
// folder that is there, and the user is told so, not that it was not made.
TEST_F(TemplateEndToEndTest, SubFoldersAreAskedTooAndWhatCannotBeAskedIsSaid)
{
    // Deep asks for the same tag on the new folder and on its subfolder, which makes two
    // questions. Lost asks only for a tag that cannot be offered, which makes none.
    VelLox::Test::TempDir files;
    makeDocumentOnServer(std::string(s_folder) + "Deep.template.xml", files.write("Deep.template.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TemplateRoot><properties>"
           "<Customer xmlns=\"VELLOX:\" proptype=\"string\" mandatory=\"yes\"/></properties>"
           "<Collection name=\"Inside\"><properties>"
           "<Customer xmlns=\"VELLOX:\" proptype=\"string\" mandatory=\"yes\"/></properties></Collection>"
           "</TemplateRoot>\n"), "admin");
    makeDocumentOnServer(std::string(s_folder) + "Lost.template.xml", files.write("Lost.template.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TemplateRoot><properties>"
           "<Gone xmlns=\"VELLOX:\" proptype=\"string\" mandatory=\"yes\"/></properties></TemplateRoot>\n"),
           "admin");
    // New Folder named `name` from the template `chosen`, each question answered by `answer`.
    const auto make = [&](const QString& chosen, const QString& name,
                          const std::function<void(TemplateTagsQuestion*, int)>& answer) {
        MakeFolderDialogController* sheet = newFolderSheet();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return 0;
        auto* templates = sheet->findChild<QComboBox*>(QStringLiteral("templatePopup"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return templates->findText(chosen) >= 0; }, 5000));
        const int index = templates->findText(chosen);
        templates->setCurrentIndex(index);
        Q_EMIT templates->activated(index);
        sheet->setStringValue(name);
        int asked = 0;
        // The timer is local and its lambda refers to local variables, so its destruction at the
        // end of `make` also ends the polling.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* question = window.findChild<TemplateTagsQuestion*>();
            // One template may ask several times, so the timer keeps running and marks each
            // question it has handled. Without the mark, a question still visible at the next
            // timeout would be answered and counted twice.
            if (!question || !question->isVisible() || question->property("answered").toBool())
                return;
            question->setProperty("answered", true);
            // The answer gets the number of the question counted from 0: for Deep, 0 is the new
            // folder and 1 is Inside.
            answer(question, asked++);
        });
        poll.start(10);
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
        settle();
        return asked;
    };
    const auto give = [](TemplateTagsQuestion* question, const char* value) {
        QWidget* cell = question->tags()->valueEditor(0);
        auto* edit = qobject_cast<QLineEdit*>(cell) ? qobject_cast<QLineEdit*>(cell)
                                                    : (cell ? cell->findChild<QLineEdit*>() : nullptr);
        ASSERT_TRUE(edit);
        QTest::keyClicks(edit, value);
        ASSERT_TRUE(question->okButton()->isEnabled());
        QTest::mouseClick(question->okButton(), Qt::LeftButton);
    };

    QStringList headings;
    const int questions = make("Deep", "DeepOne", [&](TemplateTagsQuestion* question, int round) {
        headings << question->findChild<QLabel*>(QStringLiteral("headingText"))->text();
        // The two values differ so that answers set on the wrong folder would show up in the
        // checks below.
        give(question, round == 0 ? "Initech" : "Globex");
    });
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(headings.value(1), "The template \"Deep\" asks for these tags of the folder \"DeepOne/Inside\":");
    const auto admin = signIn("admin");
    const auto top = admin->getRefreshManager()->getFolder(UrlName("/Contents/DeepOne/"), true);
    const auto inside = admin->getRefreshManager()->getFolder(UrlName("/Contents/DeepOne/Inside/"), true);
    ASSERT_TRUE(top && inside);
    admin->getRefreshManager()->runFullUpdate(top, 0);
    admin->getRefreshManager()->runFullUpdate(inside, 0);
    EXPECT_EQ(top->getPropertyString("VELLOX:/Customer"), "Initech");
    EXPECT_EQ(inside->getPropertyString("VELLOX:/Customer"), "Globex");

    // A tag no folder can be given: the user is told and decides; no empty question with OK comes up.
    for (const int button : {0, 1}) {
        const QString name = button == 0 ? QStringLiteral("Lost kept") : QStringLiteral("Lost made");
        answer(button);
        // The number of alerts so far is the index of the next one: with two alerts before,
        // requests()[2] is the first that this round raises.
        const auto before = services.alerts().requests().size();
        EXPECT_EQ(make("Lost", name,
                       [](TemplateTagsQuestion* question, int) {
                           ADD_FAILURE() << "a question with nothing to ask";
                           // The failure is noted and the question closed, so that the run goes on
                           // instead of staying at an open question.
                           question->reject();
                       }),
                  0);
        ASSERT_GT(services.alerts().requests().size(), before);
        const auto& told = services.alerts().requests()[before];
        EXPECT_EQ(told.objectName, "templateTagsNotOffered");
        EXPECT_TRUE(told.message.contains("VELLOX:/Gone")) << told.message.toStdString();
        // Button 0 leaves the folder unmade and button 1 makes it without the tag, so it must
        // exist only in the second round.
        EXPECT_EQ(std::filesystem::exists(s_emulator->repository() / "tree" / "Contents" / name.toStdString()),
                  button == 1);
    }

    // The answers refused: the folder is there, said so, and selected.
    controller.calls.clear();
    // Only PROPPATCH is refused, so the MKCOL still succeeds: the folder is there while the tags
    // given in the answers are not set.
    auto refused = fault("status", "PROPPATCH", "/Contents/Refused answers", 403);
    refused.times = 0;
    s_emulator->addFault(refused);
    answer(0);
    const auto before = services.alerts().requests().size();
    make("Deep", "Refused answers", [&](TemplateTagsQuestion* question, int) { give(question, "Initech"); });
    s_emulator->clearFaults();
    ASSERT_GT(services.alerts().requests().size(), before);
    EXPECT_EQ(services.alerts().requests().back().title, "Folder made without all its tags");
    EXPECT_TRUE(std::filesystem::is_directory(s_emulator->repository() / "tree" / "Contents" / "Refused answers"));
    EXPECT_TRUE(controller.calls.contains("selectDavObject"));
}

} // namespace
} // namespace VelLox::App::Test
