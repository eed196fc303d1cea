/*
 * Drives the command that edits document tags, from the selection through the dialog to the
 * requests the emulated server receives. A test resolves documents with object(), puts them in the
 * shared controller's selection and builds a command from that controller. It then asks can(), or
 * runs the command through invoke() or through doPropsetForObjects(), which takes the documents
 * directly. The dialog blocks invoke(), so its answer has to be installed with whenDialogReady()
 * beforehand, and runDone() then pumps events until the run is over. Results are read from the
 * emulator's request log, which is cleared just before the steps being measured, or from the
 * stored tags.
 */
#include "app/tags/GuiAction_propset.h"
#include "app/tags/TagCommands.h"

#include "davclient/client/DavDocument.h"
#include "davclient/tasks/UpdatePropsTask.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/transfer/CheckinDialog.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/StoredState.h"

#include <QCoreApplication>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace VelLox::App {
namespace {

using namespace Gui;

// The controller of a plain folder listing (or of search results, when said), with the shared sheet.
class ListingController : public Gui::Test::RecordingController
{
public:
    bool showingSearchResults() const override { return searchResults; }
    ProgressMonitor* progressController() const override { return sheet; }

    bool searchResults = false;
    // Borrowed: the fixture's unique_ptr owns the window controller that SetUp stores here.
    ProgressMonitor* sheet = nullptr;
};

class UpdateDocumentTagsTest : public VelLox::Test::ConnectionSuite
{
protected:
    // The base set-up comes first because connection and services belong to the base class and are
    // used right after it. The sheet is created before the controller receives its raw pointer.
    void SetUp() override
    {
        ConnectionSuite::SetUp();
        connection->runServingEvents([this] { connection->client()->retrieveMetaTags(); }, false);
        connection->unsetTags();
        window.resize(900, 650);
        sheet = std::make_unique<ProgressWindowController>(services.services(), &window);
        controller.client = connection.get();
        controller.window = &window;
        controller.sheet = sheet.get();
    }

    // Refreshes the parent's listing, when there is a parent, and then the object's own basic
    // data. The path is looked up again at the end instead of returning found, so the caller gets
    // whatever the connection holds for it after those updates.
    GuiDavObjectPtr object(const QString& path)
    {
        GuiDavObjectPtr found = connection->davObjectFromUrl(path);
        if (found && found->parent())
            connection->ensureChildUpdate(found->parent());
        connection->ensureBasicUpdate(found);
        return connection->davObjectFromUrl(path);
    }
    // Sets text tags on a document straight through the core, outside the command under test.
    void setTags(const QString& path, const std::vector<std::pair<std::string, std::string>>& tags)
    {
        // The tags come as a list of pairs and not as a map because a name may repeat: three pairs
        // named VELLOX:/Keywords end up as three stored values of that one tag.
        Properties::PropPatchProperties properties;
        for (const auto& [name, value] : tags)
            properties.setString(name, value);
        const auto document = object(path)->asDocument();
        connection->startTask(DavClient::UpdatePropsTask::create(connection->client(), document->davDocument(),
                                                                 properties));
        // A fatal assertion leaves just this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(queueIdle());
    }
    // What the user does once the tag dialog is up and ready.
    void whenDialogReady(std::function<void(CheckinDialog&)> act)
    {
        // Returns at once; act runs later from a timer tick inside the event loop that the dialog
        // keeps going. Call it before invoke(), and let everything act captures by reference live
        // until the dialog has closed.
        auto* poll = new QTimer(&window);
        poll->setInterval(20);
        // Shared ownership, because the slot goes on reading the clock after this function has
        // returned.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act, clock] {
            // Wherever the sheet was parented (a window an earlier test left open may be the commands' main
            // window).
            CheckinDialog* dialog = window.findChild<CheckinDialog*>("updateDocumentTagsDialog");
            // The search over all widgets matters when the window has no such child. It requires
            // visibility, so that a hidden dialog left from earlier is not picked up.
            for (QWidget* widget : QApplication::allWidgets())
                if (!dialog && widget->objectName() == u"updateDocumentTagsDialog" && widget->isVisible())
                    dialog = qobject_cast<CheckinDialog*>(widget);
            // A dialog that never gets ready fails the test instead of holding it.
            if (clock->elapsed() > 30000) {
                // Deferred deletion, because the timer's own slot is still running and its
                // captures are needed on the lines below.
                poll->deleteLater();
                ADD_FAILURE() << "the tag dialog never became ready";
                // Rejecting ends the dialog's loop, so the blocked invoke() can return and the
                // test can finish with the failure recorded.
                if (dialog)
                    dialog->reject();
                return;
            }
            // Not there yet, not shown, or still refreshing: leave the timer running and look
            // again 20 ms later, until the 30 second limit above.
            if (!dialog || !dialog->isVisible() || dialog->isWaitingForRefresh())
                return;
            // Retired before act runs, since one answer is all a dialog gets.
            poll->deleteLater();
            act(*dialog);
            // An answer the dialog did not take (OK still disabled) fails the test instead of holding it.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the tag dialog stayed open after the test's answer";
                dialog->reject();
            }
        });
        poll->start();
    }
    // Types into the value field of the tag's row, as the user does.
    static void type(CheckinDialog& dialog, const std::string& tag, const QString& text)
    {
        // Fills each row carrying the tag's name, not just the first. A tag with three values has
        // three rows, and all three would receive the same text.
        TagEditController* tags = dialog.tagsController();
        int typed = 0;
        for (int i = 0; i < tags->tagRows().size(); ++i) {
            if (propName(*tags->tagRows()[i]) != QString::fromStdString(tag))
                continue;
            // findChild() searches descendants and not the widget itself, so an editor that is a
            // bare line edit is caught by the cast that follows.
            auto* field = tags->valueEditor(i)->findChild<QLineEdit*>();
            if (!field)
                field = qobject_cast<QLineEdit*>(tags->valueEditor(i));
            ASSERT_NE(field, nullptr);
            field->setText(text);
            // QLineEdit::setText() emits textChanged but not textEdited, which Qt keeps for user
            // input. Emitting it by hand makes code listening for typing react.
            Q_EMIT field->textEdited(text);
            ++typed;
        }
        // Without this count a misspelt tag would pass through the loop silently, and the test
        // would click OK on an unchanged dialog.
        EXPECT_GT(typed, 0) << "no row of " << tag;
    }
    // A command has a processor for as long as its run lasts, so the loop handles events until
    // that pointer is null or 20 seconds have passed. A command without a processor gives true
    // immediately, which is why the tests go on to check what was sent or stored.
    bool runDone(GuiAction_propset& command)
    {
        QElapsedTimer clock;
        clock.start();
        while (command.processor() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !command.processor();
    }
    // Keeps the emulator's order and writes each match as method, space, target, for example
    // "CHECKIN /Home/alice/Details/first.txt". Methods that are not asked for are dropped, so
    // reads in between do not disturb a comparison.
    std::vector<std::string> sent(const std::vector<std::string>& methods)
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests())
            if (std::find(methods.begin(), methods.end(), request.method) != methods.end())
                lines.push_back(request.method + " " + request.target);
        return lines;
    }
    static QString propName(const TagEditRow& row) { return TagEditController::propNameForRow(row); }

    // The order of these members matters. They are destroyed in reverse, so the controller with
    // its raw pointers goes first, then the sheet, and last the window the sheet was built on.
    QWidget window;
    std::unique_ptr<ProgressWindowController> sheet;
    ListingController controller;
};

// Each refusal row breaks one condition, so a wrong result points at the rule that changed. The
// two search-result and same-folder rows share a selection and differ in the flag alone.
TEST_F(UpdateDocumentTagsTest, CanTable)
{
    const auto first = object("/Home/alice/Details/first.txt");
    const auto third = object("/Home/alice/Details/third.txt");
    const auto checkedOut = object("/Home/alice/Details/checked-out.txt");
    const auto folder = object("/Home/alice/Details/");
    const auto elsewhere = object("/Contents/Projects/plan.txt");
    // A document missing from the sample would make the refusal rows pass for the wrong reason, so
    // the test stops here.
    ASSERT_TRUE(first && third && checkedOut && folder && elsewhere);
    struct Case
    {
        const char* name;
        QList<GuiDavObjectPtr> selection;
        bool searchResults;
        bool can;
    };
    const Case cases[] = {
        {"one document", {first}, false, true},
        {"two documents of one folder", {first, third}, false, true},
        {"nothing selected", {}, false, false},
        {"a folder", {folder}, false, false},
        {"checked out by another user", {first, checkedOut}, false, false},
        {"documents of two folders", {first, elsewhere}, false, false},
        {"search results", {first, third}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.selection = c.selection;
        controller.searchResults = c.searchResults;
        // A new command is built for each row once the controller has been set up, so no state
        // carries over from the row before.
        EXPECT_EQ(GuiAction_propset::createWithController(&controller)->can(), c.can);
    }
    // Through the command registry, as the menus ask.
    Gui::CommandRegistry registry(services.services());
    registerTagCommands(registry);
    controller.selection = {first};
    controller.searchResults = false;
    EXPECT_TRUE(registry.can("onEditDocumentProperties", &controller));
    EXPECT_EQ(registry.title("onEditDocumentProperties", &controller), "Update Document Tags");
    // The selection is still the one document that was accepted two checks earlier, so the missing
    // client is the sole reason for this refusal.
    controller.client = nullptr;
    EXPECT_FALSE(GuiAction_propset::createWithController(&controller)->can());
    // A document in the trash is never offered, whatever its rights.
    const auto trashed = connection->davObjectFromUrl("/Trash/alice/old.txt");
    // The client is put back first; otherwise the refusal of the trashed document could come from
    // its absence.
    controller.client = connection.get();
    EXPECT_FALSE(GuiAction_propset::createWithController(&controller)->canEditDavObject(trashed));
}

// Three documents whose Batch differs and whose Colour is shared: changing only the Colour leaves each
// its own Batch. One CHECKOUT, PROPPATCH, CHECKIN per document.
TEST_F(UpdateDocumentTagsTest, ChangingTheSharedTagKeepsEachDocumentsOwnValues)
{
    const QStringList paths = {"/Home/alice/Details/first.txt", "/Home/alice/Details/third.txt",
                               "/Home/alice/Details/survey.eml"};
    int n = 0;
    // Gives the documents B-1, B-2 and B-3 in path order. The check at the end counts again from 1
    // over the same list.
    for (const QString& path : paths)
        setTags(path, {{"RAZEZE:/Batch", "B-" + std::to_string(++n)}, {"RAZEZE:/Colour", "Blue"}});
    QList<GuiDavObjectPtr> documents;
    for (const QString& path : paths) {
        documents << object(path);
        // The tags were written outside the command, so the documents are reloaded in full before
        // the dialog takes its values from them.
        connection->forceFullUpdate(documents.back());
    }
    ASSERT_TRUE(queueIdle());
    controller.selection = documents;
    auto command = GuiAction_propset::createWithController(&controller);
    ASSERT_TRUE(command->can());
    QString fileText;
    whenDialogReady([&](CheckinDialog& dialog) {
        // Copied while the dialog exists; the comparison waits until the run is over.
        if (auto* label = dialog.findChild<QLabel*>("filenamesTextBox"))
            fileText = label->text();
        type(dialog, "RAZEZE:/Colour", "Green");
        VelLox::Test::grabToPng(&dialog, "UpdateDocumentTagsThreeDocuments");
        dialog.okButton()->click();
    });
    // Drops the PROPPATCH requests that setTags() caused, which would otherwise be counted with
    // those of the command.
    s_emulator->clearRequests();
    command->invoke();
    ASSERT_TRUE(runDone(*command));
    EXPECT_EQ(fileText, "3 documents");
    std::vector<std::string> expected;
    // Nine lines, the three requests of one document before those of the next. UNCHECKOUT is in
    // the filter below though none is expected, so an undone check-out breaks the comparison too.
    for (const QString& path : paths)
        for (const char* method : {"CHECKOUT", "PROPPATCH", "CHECKIN"})
            expected.push_back(std::string(method) + " " + path.toStdString());
    EXPECT_EQ(sent({"CHECKOUT", "PROPPATCH", "CHECKIN", "UNCHECKOUT"}), expected);
    for (const auto& request : s_emulator->requests()) {
        if (request.method != "PROPPATCH")
            continue;
        EXPECT_NE(request.body.find("Green"), std::string::npos) << request.body;
        // Leaving the untouched tag out of the request is what protects the differing values: a
        // Batch sent along would replace B-1, B-2 and B-3 alike.
        EXPECT_EQ(request.body.find("Batch"), std::string::npos) << request.body;
    }
    n = 0;
    for (const QString& path : paths) {
        const auto document = object(path);
        // Reloads from the server, so the values compared are the stored ones and not what the
        // client remembered.
        connection->forceFullUpdate(document);
        ASSERT_TRUE(queueIdle());
        EXPECT_EQ(document->propertyString("RAZEZE:/Batch"), QString("B-%1").arg(++n)) << path.toStdString();
        EXPECT_EQ(document->propertyString("RAZEZE:/Colour"), "Green") << path.toStdString();
    }
}

// One document whose tag holds several values: a row for each, and OK sends every one back, also when
// another row is typed into.
TEST_F(UpdateDocumentTagsTest, EveryValueOfATagOfOneDocumentSurvives)
{
    const std::string path = "/Home/alice/Details/third.txt";
    const QStringList all = {"alpha", "beta two", "gamma"};
    setTags(QString::fromStdString(path),
            {{"VELLOX:/Keywords", "alpha"}, {"VELLOX:/Keywords", "beta two"}, {"VELLOX:/Keywords", "gamma"}});
    // The same tag in two notations: namespace, slash and name for the client, and the namespace
    // in braces for the emulator's store. This check shows that all three values are there before
    // the dialog is involved.
    ASSERT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{VELLOX:}Keywords"), all);
    const auto document = object(QString::fromStdString(path));
    connection->forceFullUpdate(document);
    ASSERT_TRUE(queueIdle());
    controller.selection = {document};
    auto command = GuiAction_propset::createWithController(&controller);
    QStringList rows;
    whenDialogReady([&](CheckinDialog& dialog) {
        // Collected before anything is typed, so the list shows what the dialog loaded, in row
        // order.
        for (const TagEditRowPtr& row : dialog.tagsController()->tagRows())
            if (propName(*row) == "VELLOX:/Keywords")
                rows << row->tagValue();
        // The folder asks a Colour of its documents, which this one may not have yet: OK waits for it.
        type(dialog, "RAZEZE:/Colour", "Green");
        dialog.okButton()->click();
    });
    command->invoke();
    ASSERT_TRUE(runDone(*command));
    EXPECT_EQ(rows, all);
    EXPECT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{VELLOX:}Keywords"), all);
    EXPECT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{RAZEZE:}Colour"),
              QStringList{"Green"});
}

// A cancelled dialog leaves no processor behind once invoke() returns, so no waiting is needed.
// The second half skips the dialog and passes no changed tags, yet still expects a PROPPATCH for
// each of the two documents. The log needs no clearing in between, as the first half has just
// shown it holds none.
TEST_F(UpdateDocumentTagsTest, CancelSendsNothingAndAnEmptyChangeSetStillRunsEachDocument)
{
    const QList<GuiDavObjectPtr> documents = {object("/Home/alice/Details/first.txt"),
                                              object("/Home/alice/Details/third.txt")};
    controller.selection = documents;
    auto cancelled = GuiAction_propset::createWithController(&controller);
    whenDialogReady([](CheckinDialog& dialog) { dialog.findChild<QPushButton*>("cancelButton")->click(); });
    s_emulator->clearRequests();
    cancelled->invoke();
    EXPECT_FALSE(cancelled->processor());
    EXPECT_TRUE(sent({"CHECKOUT", "PROPPATCH", "CHECKIN"}).empty());

    auto empty = GuiAction_propset::createWithController(&controller);
    empty->doPropsetForObjects(documents);
    ASSERT_TRUE(runDone(*empty));
    EXPECT_EQ(sent({"PROPPATCH"}).size(), 2u);
}

// PROPPATCH refused on the second of three: one alert, the second's own check-out undone, the third
// never sent, nothing left checked out.
TEST_F(UpdateDocumentTagsTest, RefusalStopsTheRunWithoutLeavingACheckOut)
{
    const QList<GuiDavObjectPtr> documents = {object("/Home/alice/Details/first.txt"),
                                              object("/Home/alice/Details/third.txt"),
                                              object("/Home/alice/Details/survey.eml")};
    controller.selection = documents;
    // The fault is bound to one method and one path, so the first document passes and the
    // check-out of the second succeeds before its PROPPATCH is refused.
    VelLox::Test::Emulator::Fault refused;
    refused.method = "PROPPATCH";
    refused.path = "/Home/alice/Details/third.txt";
    refused.status = 403;
    refused.message = "Tags are locked";
    s_emulator->addFault(refused);
    services.alerts().answer({});
    s_emulator->clearRequests();
    auto command = GuiAction_propset::createWithController(&controller);
    command->doPropsetForObjects(documents);
    ASSERT_TRUE(runDone(*command));
    EXPECT_EQ(services.alerts().requests().size(), 1u);
    // Six lines: a complete round for the first document, then a round for the second that ends in
    // UNCHECKOUT instead of CHECKIN. A request for survey.eml would make the lists differ.
    const std::vector<std::string> expected = {
        "CHECKOUT /Home/alice/Details/first.txt",  "PROPPATCH /Home/alice/Details/first.txt",
        "CHECKIN /Home/alice/Details/first.txt",   "CHECKOUT /Home/alice/Details/third.txt",
        "PROPPATCH /Home/alice/Details/third.txt", "UNCHECKOUT /Home/alice/Details/third.txt"};
    EXPECT_EQ(sent({"CHECKOUT", "PROPPATCH", "CHECKIN", "UNCHECKOUT"}), expected);
    for (const auto& document : documents) {
        // Asks the server again, because the check-out state held by the client may date from
        // before the run.
        connection->forceBasicUpdate(document);
        ASSERT_TRUE(queueIdle());
        EXPECT_FALSE(document->isCheckedOut()) << document->path().toStdString();
    }
}

} // namespace
} // namespace VelLox::App
