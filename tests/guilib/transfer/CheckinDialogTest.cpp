#include "guilib/transfer/CheckinDialog.h"

#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TagEditRow.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/TransferSuite.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/StoredState.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace VelLox::Gui {
namespace {

class CheckinDialogTest : public VelLox::Test::TransferSuite
{
protected:
    void SetUp() override
    {
        TransferSuite::SetUp();
        connection->runServingEvents([this] { connection->client()->retrieveMetaTags(); }, false);
        connection->unsetTags();
    }
    void whenShown(CheckinDialog& dialog, std::function<void()> act)
    {
        QTimer::singleShot(0, &dialog, std::move(act));
    }
    // The window shown, and plan.txt of the sample read afresh.
    GuiDavObjectPtr shownWithFreshPlan()
    {
        window.resize(800, 600);
        window.show();
        const auto document = object("/Contents/Projects/plan.txt");
        if (document) {
            connection->forceFullUpdate(document);
            queueIdle();
        }
        return document;
    }
    // Sets the texts as the server's values of the document's tags, outside the dialog under test.
    void storeTags(const GuiDavObjectPtr& document, const std::vector<std::pair<std::string, std::string>>& tags)
    {
        // A PROPPATCH alone: the document stays checked out, as a client's earlier set-up would leave it.
        DavClient::ClientPROPPATCH patch(connection->client()->getConnection(),
                                         connection->client()->getUrl(document->davObject()));
        for (const auto& [name, value] : tags)
            patch.setString(name, value);
        patch.send();
        connection->forceFullUpdate(document);
        queueIdle();
    }
    // The values of one tag's rows in the dialog that is up once it has its values, then OK pressed on it.
    void pressOkOnTheDialog(const QString& tag, QStringList& rows)
    {
        auto* poll = new QTimer(&window);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [&rows, tag, poll] {
            CheckinDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<CheckinDialog*>(widget); found && found->isVisible())
                    dialog = found;
            if (!dialog || dialog->isWaitingForRefresh() || !dialog->okButton()->isEnabled())
                return;
            poll->deleteLater();
            for (const TagEditRowPtr& row : dialog->tagsController()->tagRows())
                if (TagEditController::propNameForRow(*row) == tag)
                    rows << row->tagValue();
            dialog->okButton()->click();
        });
        poll->start();
    }
    QWidget window;
};

// A document whose full properties are stale: OK stays off until the refresh of that very document comes,
// then the tags are filled and OK is on.
TEST_F(CheckinDialogTest, StalePropertiesKeepOkOffUntilTheRefresh)
{
    window.resize(800, 600);
    window.show();
    const auto document = object("/Contents/Projects/plan.txt");
    ASSERT_TRUE(document);
    document->davObject()->setNeedUpdate(DavClient::Recursive);
    CheckinDialog dialog(services.services());
    dialog.setFileText("plan.txt");
    bool offBefore = false;
    bool onAfter = false;
    whenShown(dialog, [&] {
        offBefore = !dialog.okButton()->isEnabled() && dialog.isWaitingForRefresh();
        onAfter = VelLox::Test::waitUntil([&] { return dialog.okButton()->isEnabled(); });
        EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, "checkin-dialog").isEmpty());
        if (onAfter)
            dialog.okButton()->click();
        else
            dialog.findChild<QPushButton*>("cancelButton")->click();
    });
    EXPECT_TRUE(dialog.runModalWithWindow(&window, connection.get(), document->parent(), document));
    EXPECT_TRUE(offBefore);
    EXPECT_TRUE(onAfter);
    EXPECT_FALSE(dialog.isWaitingForRefresh());
}

// Server names that hold markup are shown as they stand.
TEST_F(CheckinDialogTest, FileNamesAreShownAsText)
{
    CheckinDialog dialog(services.services());
    dialog.setFileText("<i>Q3</i> &amp; plan.txt");
    const auto* names = dialog.findChild<QLabel*>("filenamesTextBox");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->textFormat(), Qt::PlainText);
    EXPECT_EQ(names->text(), "<i>Q3</i> &amp; plan.txt");
}

// What the user writes in the comment row goes into the change set beside the tags.
TEST_F(CheckinDialogTest, TheCommentGoesWithTheTags)
{
    const auto document = object("/Contents/Finance/invoice-2024.txt");
    ASSERT_TRUE(document);
    CheckinDialog dialog(services.services());
    dialog.setFileText("invoice-2024.txt");
    bool typed = false;
    whenShown(dialog, [&] {
        QPlainTextEdit* comment = nullptr;
        for (auto* edit : dialog.tagsController()->findChildren<QPlainTextEdit*>())
            if (edit->isVisible())
                comment = edit;
        if (comment && VelLox::Test::waitUntil([&] { return dialog.okButton()->isEnabled(); })) {
            QTest::keyClicks(comment, "Second draft");
            typed = true;
            dialog.okButton()->click();
        } else {
            dialog.findChild<QPushButton*>("cancelButton")->click();
        }
    });
    ASSERT_TRUE(dialog.runModalWithWindow(&window, connection.get(), document->parent(), document));
    ASSERT_TRUE(typed);
    const auto& properties = dialog.getProperties();
    ASSERT_TRUE(properties.hasString(WebDAV::PropertyNames::Comment));
    EXPECT_EQ(properties.getString(WebDAV::PropertyNames::Comment), "Second draft");
}

// A repeatable group: each group name is one row for the group's first instance ("?" as "1"), empty,
// beside the tags asked for; the button for more instances shows while fewer than the maximum are shown.
TEST_F(CheckinDialogTest, TagGroupShowsTheFirstInstanceOfEachName)
{
    const auto document = object("/Contents/Projects/plan.txt");
    ASSERT_TRUE(document);
    connection->forceFullUpdate(document);
    queueIdle();
    CheckinDialog dialog(services.services());
    dialog.setFileText("plan.txt");
    dialog.setHeadingText("Convert");
    dialog.addTags({"VELLOX:/Priority"});
    dialog.addGroup(QString(), 3, {"VELLOX:/Client?"});
    QStringList rows;
    bool addGroupShown = false;
    whenShown(dialog, [&] {
        for (const auto& row : dialog.tagsController()->tagRows())
            rows << TagEditController::propNameForRow(*row) + "=" + row->tagValue();
        addGroupShown = !dialog.tagsController()->addGroupControl()->isHidden();
        EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, "checkin-dialog-group").isEmpty());
        dialog.findChild<QPushButton*>("cancelButton")->click();
    });
    EXPECT_FALSE(dialog.runModalWithWindow(&window, connection.get(), document->parent(), document));
    EXPECT_TRUE(rows.contains("VELLOX:/Client1=")) << rows.join(", ").toStdString();
    EXPECT_EQ(rows.filter(QRegularExpression("^VELLOX:/Priority=")).size(), 1)
        << rows.join(", ").toStdString();
    for (const QString& row : rows)
        EXPECT_FALSE(row.contains('?') || row.startsWith("VELLOX:/Client2")) << row.toStdString();
    EXPECT_TRUE(addGroupShown);
}

// A tag of several values shows one row per value and goes back to the server with every value; a
// version checked in without a typed comment gets none, not the previous version's.
TEST_F(CheckinDialogTest, EveryValueOfATagSurvivesTheDialogsCheckInAndAnUntypedCommentIsEmpty)
{
    window.resize(800, 600);
    window.show();
    const auto parent = serverFolder("Several");
    const auto document = checkedOut(parent, "notes.txt", "first");
    ASSERT_TRUE(document);
    const std::string path = "/Home/alice/Several/notes.txt";
    storeTags(document, {{"VELLOX:/Keywords", "alpha"},
                         {"VELLOX:/Keywords", "beta two"},
                         {"VELLOX:/Keywords", "gamma"},
                         {WebDAV::PropertyNames::Comment, "the first version's comment"}});
    const QStringList all = {"alpha", "beta two", "gamma"};
    ASSERT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{VELLOX:}Keywords"), all);
    write(workingCopy(document), "second, edited");
    auto run = std::make_shared<CheckinProcessor>(*connection, &window);
    observe(*run);
    run->setTagPrompt(CheckinDialog::tagPrompt(services.services()));
    QStringList rows;
    pressOkOnTheDialog("VELLOX:/Keywords", rows);
    run->startWithObjects({document}, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finished);
    EXPECT_EQ(rows, all);
    EXPECT_EQ(VelLox::Test::storedValues(s_emulator->repository(), path, "{VELLOX:}Keywords"), all);
    EXPECT_EQ(VelLox::Test::newestVersionComment(s_emulator->repository(), path), "");
}

// A retried check-in's sheet is the sheet of the first try: the same rows in the same order, the focus
// in the comment, which holds what was typed before, selected: the keys replace it and never reach the
// mandatory Customer.
TEST_F(CheckinDialogTest, ARetriedCheckInOpensAsTheFirstTimeWithTheRememberedCommentSelected)
{
    const auto document = shownWithFreshPlan();
    ASSERT_TRUE(document);
    struct Sheet
    {
        QStringList rows;
        QString focusedRow;
        QString customer;
        QString comment;
    };
    const auto open = [&](const Properties::PropPatchProperties& remembered, const QString& typed) {
        Sheet seen;
        CheckinDialog dialog(services.services());
        dialog.setFileText("plan.txt");
        dialog.setRememberedAnswers(remembered);
        whenShown(dialog, [&] {
            QApplication::setActiveWindow(&dialog);
            TagEditController* tags = dialog.tagsController();
            const auto focusedRow = [&]() -> QString {
                QWidget* focus = QApplication::focusWidget();
                for (int row = 0; focus && row < static_cast<int>(tags->tagRows().size()); ++row)
                    if (QWidget* editor = tags->valueEditor(row); editor == focus || editor->isAncestorOf(focus))
                        return tags->tagRows()[row]->tagName();
                return {};
            };
            EXPECT_TRUE(VelLox::Test::waitUntil(
                [&] { return dialog.okButton()->isEnabled() && !focusedRow().isEmpty(); }));
            VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
            seen.focusedRow = focusedRow();
            for (const TagEditRowPtr& row : tags->tagRows())
                seen.rows << row->tagName();
            if (!typed.isEmpty() && QApplication::focusWidget())
                QTest::keyClicks(QApplication::focusWidget(), typed);
            dialog.okButton()->click();
        });
        EXPECT_TRUE(dialog.runModalWithWindow(&window, connection.get(), document->parent(), document));
        const auto& properties = dialog.getProperties();
        seen.customer = QString::fromStdString(properties.getString("VELLOX:/Customer"));
        seen.comment = QString::fromStdString(properties.getString(WebDAV::PropertyNames::Comment));
        return seen;
    };
    const Sheet first = open({}, QString());
    Properties::PropPatchProperties remembered;
    remembered.setString(WebDAV::PropertyNames::Comment, "killed mid");
    remembered.setString("VELLOX:/Customer", "Globex");
    const Sheet retried = open(remembered, "final retry");
    EXPECT_EQ(retried.rows, first.rows);
    EXPECT_EQ(first.focusedRow, QString::fromStdString(WebDAV::PropertyNames::Comment));
    EXPECT_EQ(retried.focusedRow, first.focusedRow);
    EXPECT_EQ(retried.comment, "final retry");
    EXPECT_EQ(retried.customer, "Globex");
}

// Several documents: a tag whose values differ, or which only one of them has, is marked as having
// several values.
TEST_F(CheckinDialogTest, SeveralDocumentsMarkDifferingTags)
{
    const auto folder = object("/Contents/Projects/");
    connection->forceChildUpdate(folder);
    queueIdle();
    const auto first = object("/Contents/Projects/plan.txt");
    const auto second = object("/Contents/Projects/budget.csv");
    connection->forceFullUpdate(first);
    connection->forceFullUpdate(second);
    queueIdle();
    CheckinDialog dialog(services.services());
    whenShown(dialog, [&] { dialog.findChild<QPushButton*>("cancelButton")->click(); });
    EXPECT_FALSE(dialog.runModalWithWindow(&window, connection.get(), QList<GuiDavObjectPtr>{first, second}));
    // Customer and Status differ (Acme, Globex; Open, Closed); DueDate is on the first only.
    const auto& several = dialog.tagsController()->multipleValueTags();
    ASSERT_TRUE(several.has_value());
    EXPECT_TRUE(several->contains("VELLOX:/Customer"));
    EXPECT_TRUE(several->contains("VELLOX:/Status"));
    EXPECT_FALSE(dialog.runModalWithWindow(&window, connection.get(), QList<GuiDavObjectPtr>{}));
}

// Tab goes from the tag table through every tag's value control and on to the buttons below it, and round
// to the table again; Escape cancels and Return, in a value field, confirms.
TEST_F(CheckinDialogTest, TabReachesEveryTagValueAndTheButtons)
{
    const auto document = shownWithFreshPlan();
    ASSERT_TRUE(document);
    const auto nameOf = [](const QWidget* widget) {
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                              : widget->objectName();
    };
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        CheckinDialog dialog(services.services());
        dialog.setFileText("plan.txt");
        dialog.addTags({"VELLOX:/Priority"});
        QList<QWidget*> reached;
        QList<QWidget*> values;
        whenShown(dialog, [&] {
            // The offscreen platform does not activate a window-modal sheet by itself.
            QApplication::setActiveWindow(&dialog);
            if (QApplication::activeWindow() != &dialog) {
                ADD_FAILURE() << "the sheet never became active";
                dialog.reject();
                return;
            }
            EXPECT_TRUE(VelLox::Test::waitUntil([&] { return dialog.okButton()->isEnabled(); }));
            TagEditController* tags = dialog.tagsController();
            for (int row = 0; row < static_cast<int>(tags->tagRows().size()); ++row)
                if (QWidget* editor = tags->valueEditor(row); editor && editor->isVisible())
                    values << (editor->focusProxy() ? editor->focusProxy() : editor);
            tags->tagTableView()->setFocus(Qt::TabFocusReason);
            for (int presses = 0; presses < 40 && QApplication::focusWidget(); ++presses) {
                QWidget* focus = QApplication::focusWidget();
                if (reached.contains(focus))
                    break;
                reached << focus;
                QTest::keyClick(focus, Qt::Key_Tab);
            }
            // Return confirms from a one-line value field (in the comment it starts a new line).
            for (QWidget* value : values)
                if (key == Qt::Key_Return && qobject_cast<QLineEdit*>(value)) {
                    value->setFocus(Qt::TabFocusReason);
                    break;
                }
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        });
        const bool confirmed =
            dialog.runModalWithWindow(&window, connection.get(), document->parent(), document);
        EXPECT_EQ(confirmed, key == Qt::Key_Return);
        QStringList names;
        for (const QWidget* widget : reached)
            names << nameOf(widget);
        const std::string chain = names.join(", ").toStdString();
        EXPECT_FALSE(values.isEmpty());
        for (QWidget* value : values)
            EXPECT_TRUE(reached.contains(value) ||
                        std::any_of(reached.begin(), reached.end(),
                                    [value](QWidget* w) { return value->isAncestorOf(w); }))
                << nameOf(value).toStdString() << " not reached: " << chain;
        // Each row once, in its order: Tab never comes back to a row it has left.
        QList<int> rowsReached;
        for (QWidget* widget : reached)
            for (int row = 0; row < values.size(); ++row)
                if (values[row] == widget || values[row]->isAncestorOf(widget)) {
                    if (rowsReached.isEmpty() || rowsReached.back() != row)
                        rowsReached << row;
                }
        QList<int> eachOnce;
        for (int row = 0; row < values.size(); ++row)
            eachOnce << row;
        EXPECT_EQ(rowsReached, eachOnce) << chain;
        for (const char* button : {"addTagButton", "cancelButton", "okButton"})
            EXPECT_TRUE(names.contains(QLatin1String(button))) << button << " not reached: " << chain;
        // In reading order: the values before the buttons below them.
        if (names.contains("addTagButton") && names.contains("okButton")) {
            EXPECT_LT(names.indexOf("addTagButton"), names.indexOf("cancelButton")) << chain;
            EXPECT_LT(names.indexOf("cancelButton"), names.indexOf("okButton")) << chain;
        }
    }
}

// Help opens the check-in page of the book and leaves the question up, unanswered.
TEST_F(CheckinDialogTest, HelpOpensTheCheckInPageAndKeepsTheQuestion)
{
    window.show();
    const auto document = object("/Contents/Projects/plan.txt");
    ASSERT_TRUE(document);
    CheckinDialog dialog(services.services());
    dialog.setFileText("plan.txt");
    bool stillUp = false;
    whenShown(dialog, [&] {
        auto* help = dialog.findChild<QPushButton*>(QStringLiteral("helpButton"));
        if (!help) {
            ADD_FAILURE() << "no Help button";
        } else {
            help->click();
            QApplication::processEvents();
            stillUp = dialog.isVisible();
        }
        dialog.reject();
    });
    // Whatever happens inside, the question is not left holding the test.
    QTimer::singleShot(15000, &dialog, [&] { dialog.reject(); });
    EXPECT_FALSE(dialog.runModalWithWindow(&window, connection.get(), document->parent(), document));
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(services.help().calls.join(", ").toStdString(), "pgs/taskAddFile.html");
    EXPECT_TRUE(VelLox::Test::inHelpBook("pgs/taskAddFile.html"));
}

} // namespace
} // namespace VelLox::Gui
