/*
 * Drives SetTagsController, a table with one row per tag, against the tag definitions of a test
 * connection. The tests fill a controller through addTag, appendTag, mergeTag or the group
 * control, then read the cells back or collect a change set with getProperties. That change set
 * has two sides, values to write and names to remove, and a tag in neither is left as it is on the
 * object. The run mode decides which tags are offered, which columns show and whether rows are
 * mandatory; outside the run mode test nearly everything uses mode 0.
 */
#include "app/tags/SetTagsController.h"

#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/tags/TagTestConnection.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/widgets/TableDataRow.h"
#include "guilib/widgets/TableViewWithPopup.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace VelLox::App {
namespace {

using namespace Gui;

// Looks only at the removal side of the change set; hasString answers for the values to write. A
// test needs both to show that a tag is left untouched.
bool removes(const Properties::PropPatchProperties& properties, const std::string& name)
{
    const auto& removed = properties.get_removeProps();
    return std::find(removed.begin(), removed.end(), name) != removed.end();
}

class SetTagsControllerTest : public ::testing::Test
{
protected:
    // Returns a controller without rows or a parent widget, so the caller owns it alone. It gets a
    // plain pointer to the fixture's connection and therefore must not outlive the fixture.
    std::unique_ptr<SetTagsController> table(int mode)
    {
        auto controller = std::make_unique<SetTagsController>(fixture.test.services());
        controller->resize(560, 300);
        controller->setRunMode(mode);
        controller->setConnection(fixture.connection.get());
        return controller;
    }
    // (tag name, shown value) of every row.
    static std::vector<std::pair<QString, QString>> rows(const SetTagsController& controller)
    {
        std::vector<std::pair<QString, QString>> result;
        // The first half of each pair is the full tag name, such as "VELLOX:/Keyword", not the
        // label in the name cell.
        for (int i = 0; i < controller.rowCount(); ++i)
            result.emplace_back(SetTagsController::propNameForRow(*controller.row(i)),
                                controller.row(i)->getCell(SetTagsController::ValueCell)->value());
        return result;
    }
    // Lists the choices of a row's value cell in order, with "(off)" added to those that cannot be
    // picked, as in "Closed(off)". A cell without a pop-up gives an empty list.
    static QStringList items(const SetTagsController& controller, int row)
    {
        QStringList titles;
        const auto cell = controller.row(row)->getCell(SetTagsController::ValueCell);
        if (!cell->popupItems())
            return titles;
        // popupItems() returns a function, and the second pair of brackets calls it; the items do
        // not exist before that.
        for (const auto& item : cell->popupItems()())
            titles << (item.enabled ? item.title : item.title + "(off)");
        return titles;
    }

    // GoogleTest builds a new fixture for each test, while the controllers within one test share
    // its connection and its scripted alerts.
    TagTest::Fixture fixture;
};

// Which tags each mode offers, which columns it shows and what its rows hold.
TEST_F(SetTagsControllerTest, RunModes)
{
    struct Case
    {
        int mode;
        QString offered;
        bool valueShown;
        bool mandatoryShown;
        bool rowMandatory;
    };
    // Modes 0 and 1 have the same expectations. Project is offered from mode 2 on and Secret in
    // mode 3 alone. Only mode 3 hides the value column, only mode 4 shows the mandatory column,
    // and only mode 2 makes a row mandatory.
    const Case cases[] = {
        {0, "Budget,Client,Contact 1,Contact 2,Contact 3,Contact 4,Contact 5,Contact 6,Contact 7,Contact 8,"
            "Contact 9,Count,Due,Keyword,Notes,Owner,Phase,Status",
         true, false, false},
        {1, "Budget,Client,Contact 1,Contact 2,Contact 3,Contact 4,Contact 5,Contact 6,Contact 7,Contact 8,"
            "Contact 9,Count,Due,Keyword,Notes,Owner,Phase,Status",
         true, false, false},
        {2, "Client,Phase,Project", true, false, true},
        {3, "Budget,Client,Contact 1,Contact 2,Contact 3,Contact 4,Contact 5,Contact 6,Contact 7,Contact 8,"
            "Contact 9,Count,Due,Keyword,Notes,Owner,Phase,Project,Secret,Status",
         false, false, false},
        {4, "Budget,Client,Contact 1,Contact 2,Contact 3,Contact 4,Contact 5,Contact 6,Contact 7,Contact 8,"
            "Contact 9,Count,Due,Keyword,Notes,Owner,Phase,Project,Status",
         false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto controller = table(c.mode);
        QStringList offered;
        for (const auto& definition : controller->relevantTags())
            offered << definition->displayName();
        // Joining the names makes the comparison cover their order as well as the selection.
        EXPECT_EQ(offered.join(","), c.offered);
        EXPECT_EQ(!controller->table()->isColumnHidden(1), c.valueShown);
        EXPECT_EQ(!controller->table()->isColumnHidden(3), c.mandatoryShown);
        // The row is added as optional with an empty value, so a mandatory row in mode 2 comes
        // from the mode and not from the argument. That same row then fails the validity check
        // below.
        controller->addTag("VELLOX:/Client", "", false);
        ASSERT_EQ(controller->rowCount(), 1);
        EXPECT_EQ(controller->row(0)->isMandatory(), c.rowMandatory);
        // An empty folder tag is required; names-only rows are always valid.
        EXPECT_EQ(controller->areAllTagsValid(), !c.rowMandatory);
        controller->addTag("VELLOX:/Phase", "Design", false);
        controller->addTag("VELLOX:/Status", "In review", false);
        controller->show();
        // Opens the editor in the value cell of the last row so that the picture includes it. Mode
        // 3 is left out because its value column is hidden.
        if (c.valueShown)
            controller->table()->edit(controller->table()->model()->index(controller->rowCount() - 1, 1));
        VelLox::Test::grabToPng(controller.get(), QStringLiteral("SetTagsMode%1").arg(c.mode));
    }
    auto columns = table(3);
    EXPECT_EQ(columns->table()->model()->headerData(0, Qt::Horizontal).toString(), "Displayed Columns");
    auto included = table(4);
    EXPECT_EQ(included->table()->model()->headerData(0, Qt::Horizontal).toString(), "Included Tags");
}

// The outcome depends on the row that already holds the tag. An equal or empty incoming value
// changes nothing, and a different one is added beside an accepted value. If the existing value is
// empty or not accepted, the old row goes and the new one is put at the end, not in the old place.
TEST_F(SetTagsControllerTest, MergeKeepsReplacesOrAppends)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<QString, QString>> before;
        std::pair<QString, QString> merged;
        std::vector<std::pair<QString, QString>> after;
    };
    const QString k = "VELLOX:/Keyword";
    const QString c = "VELLOX:/Count";
    const QString n = "VELLOX:/Client";
    // In the last case Count holds "99", which is not accepted, so merging "5" drops that row and
    // gives Client, Count. Had "99" been accepted, both Count rows would remain. The Client row is
    // there to make a change of position visible.
    const Case cases[] = {
        {"same value twice", {{k, "red"}}, {k, "red"}, {{k, "red"}}},
        {"empty value keeps the row", {{k, "red"}}, {k, ""}, {{k, "red"}}},
        {"second accepted value appends", {{k, "red"}, {n, "x"}}, {k, "blue"}, {{k, "red"}, {n, "x"}, {k, "blue"}}},
        {"empty row moves to the end", {{k, ""}, {n, "x"}}, {k, "blue"}, {{n, "x"}, {k, "blue"}}},
        {"rejected row is replaced", {{c, "99"}, {n, "x"}}, {c, "5"}, {{n, "x"}, {c, "5"}}},
    };
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.name);
        auto controller = table(0);
        // The starting rows go in through appendTag, which takes a value such as "99" as it
        // stands, so mergeTag alone decides the result.
        for (const auto& [name, value] : kase.before)
            controller->appendTag(name, value, false);
        controller->mergeTag(kase.merged.first, kase.merged.second, false);
        EXPECT_EQ(rows(*controller), kase.after);
    }
}

// Beside a defined tag shown as "Comment" the comment row is labelled by its name, so each gets a row of its
// own, in either order: rows merge by label.
TEST_F(SetTagsControllerTest, ATagShownAsCommentKeepsItsOwnRowBesideTheComment)
{
    auto definitions = fixture.connection->client()->getMetaTagDefList();
    // Gives the new tag the display name "Comment" to provoke a clash of labels. The list is a
    // local copy, so it has to be set on the client again, and that happens before a controller is
    // built.
    definitions.push_back(std::make_shared<Properties::PropertyDef>(
        "VELLOX:/Remark", "Comment", Properties::StringPropertyType::create(), true, true, true, true, false,
        "", "", "", 1, 1, 0, "", false));
    fixture.connection->client()->setMetaTagDefList(definitions);
    const QString comment = QString::fromStdString(WebDAV::PropertyNames::Comment);
    // Reads the name cell and not the tag name, because the label is what decides whether two rows
    // merge.
    const auto labels = [](const SetTagsController& controller) {
        QStringList result;
        for (int i = 0; i < controller.rowCount(); ++i)
            result << controller.row(i)->getCell(SetTagsController::NameCell)->value() + "=" +
                          controller.row(i)->getCell(SetTagsController::ValueCell)->value();
        return result;
    };
    for (const bool commentFirst : {true, false}) {
        SCOPED_TRACE(commentFirst ? "comment first" : "comment last");
        auto controller = table(0);
        if (commentFirst)
            controller->mergeTag(comment, "", false);
        // With the comment first, "noted" would replace the comment's empty row if the labels were
        // equal. In the other order both values are empty, and equal labels would leave a single
        // row. Two rows in the order of the calls rule out both.
        controller->mergeTag("VELLOX:/Remark", commentFirst ? "noted" : "", false);
        if (!commentFirst)
            controller->mergeTag(comment, "", false);
        EXPECT_EQ(labels(*controller), commentFirst ? QStringList({comment + "=", "Comment=noted"})
                                                    : QStringList({"Comment=", comment + "="}));
    }
}

// The pop-up's items: the value, an empty item unless mandatory (or the value is empty), then the choices;
// the items are made only when asked for.
TEST_F(SetTagsControllerTest, PopUpItems)
{
    struct Case
    {
        const char* name;
        QString value;
        bool mandatory;
        QString shown;
        QStringList items;
    };
    // With "In review" the optional row gets five items: the value itself, the empty item and the
    // three choices, so the current value appears twice. A mandatory row lacks the empty item. In
    // the last case the empty value is replaced by "Open" first, and the list then starts with
    // that shown value.
    const Case cases[] = {
        {"optional with a value", "In review", false, "In review", {"In review", "", "Open", "In review", "Closed(off)"}},
        {"mandatory", "In review", true, "In review", {"In review", "Open", "In review", "Closed(off)"}},
        {"default substituted", "", false, "Open", {"Open", "", "Open", "In review", "Closed(off)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = table(0);
        controller->appendTag("VELLOX:/Status", c.value, c.mandatory);
        EXPECT_EQ(controller->row(0)->getCell(1)->value(), c.shown);
        EXPECT_EQ(items(*controller, 0), c.items);
        EXPECT_TRUE(controller->areAllTagsValid());
    }
}

// A value the object already holds that the definitions no longer accept (a list value renamed or
// deleted since, a count outside the range now set): shown, valid, its status saying why, and sent again;
// the same text not carried is refused as before.
TEST_F(SetTagsControllerTest, ACarriedValueTheDefinitionsNoLongerAcceptIsKept)
{
    const struct
    {
        const char* tag;
        QString value;
        bool mandatory;
        bool carried;
        // Expected tooltip of the status cell, which is column 2 of the row.
        QString tip;
    } cases[] = {
        {"VELLOX:/Status", "Retired", true, true,
         "\"Retired\" is no longer one of the values of Status. It is kept as it is until you choose another."},
        {"VELLOX:/Status", "Retired", false, true,
         "\"Retired\" is no longer one of the values of Status. It is kept as it is until you choose another."},
        {"VELLOX:/Count", "12", false, true,
         "\"12\" is no longer a valid value of Count. It is kept as it is until you change it."},
        {"VELLOX:/Status", "Retired", true, false, TableViewWithPopup::validationFailedTooltip()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.mandatory ? " mandatory" : "") + (c.carried ? " carried" : ""));
        auto controller = table(0);
        // The first and last cases differ in this call alone: the same mandatory "Retired" is
        // valid when it was registered as carried and refused when it was not.
        if (c.carried)
            controller->addCarriedValue(c.tag, c.value);
        controller->appendTag(c.tag, c.value, c.mandatory);
        ASSERT_EQ(controller->rowCount(), 1);
        EXPECT_EQ(controller->row(0)->getCell(SetTagsController::ValueCell)->value(), c.value);
        EXPECT_EQ(controller->areAllTagsValid(), c.carried);
        EXPECT_EQ(controller->table()->tooltipFor(0, 2), c.tip);
        Properties::PropPatchProperties properties;
        controller->getProperties(properties);
        // A refused value stays visible in its row but is left out of the change set;
        // getProperties does not send it and does not remove the tag's row.
        EXPECT_EQ(properties.hasString(c.tag), c.carried);
        if (c.carried)
            EXPECT_EQ(properties.getString(c.tag), c.value.toStdString());
    }
}

TEST_F(SetTagsControllerTest, PopUpEditorStoresTheShownValue)
{
    auto controller = table(0);
    controller->show();
    controller->appendTag("VELLOX:/Status", "Open", true);
    controller->table()->edit(controller->table()->model()->index(0, 1));
    auto* popup = controller->table()->findChild<QComboBox*>("tableValuePopup");
    ASSERT_NE(popup, nullptr);
    // The row is mandatory, so there is no empty item: index 0 is the current "Open", followed by
    // the choices "Open", "In review" and "Closed". Index 2 is therefore "In review", and index 3
    // is the disabled one.
    EXPECT_EQ(popup->count(), 4);
    // Whether a single entry is enabled can be read from the item model, not from the combo box
    // itself.
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(3)->isEnabled());
    VelLox::Test::grabToPng(controller.get(), "SetTagsMode0PopupOpen");
    popup->setCurrentIndex(2);
    const QModelIndex value = controller->table()->model()->index(0, 1);
    // Hands the choice to the table through the delegate directly, so the test does not depend on
    // focus changes or on the editor closing.
    controller->table()->itemDelegate()->setModelData(popup, controller->table()->model(), value);
    EXPECT_EQ(controller->row(0)->getCell(1)->value(), "In review");
    Properties::PropPatchProperties properties;
    controller->getProperties(properties);
    // The pick list's text, not its real value "r".
    EXPECT_EQ(properties.getString("VELLOX:/Status"), "In review");
}

TEST_F(SetTagsControllerTest, ChangeSetWithAndWithoutSeveralDocuments)
{
    auto single = table(0);
    single->appendTag("VELLOX:/Client", "Acme", false);
    single->appendTag("VELLOX:/Count", "42", false);
    // Due has no row here; noting the deletion is enough to get it into the removal list.
    single->notePropertyDeleted("VELLOX:/Due");
    Properties::PropPatchProperties alone;
    single->getProperties(alone);
    EXPECT_EQ(alone.getString("VELLOX:/Client"), "Acme");
    // "42" is not an accepted count, so it is left out while the other changes still go through.
    EXPECT_FALSE(alone.hasString("VELLOX:/Count"));
    EXPECT_TRUE(removes(alone, "VELLOX:/Due"));

    auto several = table(0);
    several->appendTag("VELLOX:/Client", "", false);
    several->appendTag("VELLOX:/Keyword", "shared", false);
    several->appendTag("VELLOX:/Notes", "", false);
    // Marks tags whose values differ between the documents. From here on an empty cell can mean
    // "leave each document's own value", so the change set has to tell untouched rows from edited
    // ones.
    several->setMultipleValueTags({"VELLOX:/Client", "VELLOX:/Notes"});
    // The marker is a placeholder and not the cell's value, so it cannot be sent as text.
    EXPECT_EQ(several->row(0)->getCell(1)->placeholder(), SetTagsController::multipleValuesMarker());
    several->notePropertyChanged("VELLOX:/Keyword");
    several->notePropertyChanged("VELLOX:/Notes");
    several->notePropertyDeleted("VELLOX:/Due");
    Properties::PropPatchProperties changes;
    several->getProperties(changes);
    // Client is empty and was not noted as changed, so it is neither written nor removed and each
    // document keeps its own value.
    EXPECT_FALSE(changes.hasString("VELLOX:/Client"));
    EXPECT_FALSE(removes(changes, "VELLOX:/Client"));
    EXPECT_EQ(changes.getString("VELLOX:/Keyword"), "shared");
    // Notes is just as empty as Client but was noted as changed, which turns the empty value into
    // a removal.
    EXPECT_TRUE(removes(changes, "VELLOX:/Notes"));
    // The same note removed Due in the single case above; with several documents it does not.
    EXPECT_FALSE(removes(changes, "VELLOX:/Due"));

    auto empty = table(0);
    empty->notePropertyDeleted("VELLOX:/Client");
    Properties::PropPatchProperties onlyRemoved;
    empty->getProperties(onlyRemoved);
    // A table without rows counts as valid, so a change set that consists only of removals can
    // still be sent.
    EXPECT_TRUE(empty->areAllTagsValid());
    EXPECT_TRUE(removes(onlyRemoved, "VELLOX:/Client"));
}

TEST_F(SetTagsControllerTest, GroupsStopAtNine)
{
    auto controller = table(0);
    EXPECT_EQ(controller->getHighestGroupShown(), 0);
    // The question mark stands for the group number, so the ninth group gives "VELLOX:/Contact9";
    // the second argument is the highest number allowed.
    controller->addGroup({"VELLOX:/Contact?"}, 9);
    EXPECT_EQ(controller->getHighestGroupShown(), 0);
    controller->areAllTagsValid();
    // isHidden() works here although the controller is never shown: it tells whether the widget
    // itself was hidden, whereas isVisible() would also depend on its parents.
    EXPECT_FALSE(controller->addGroupControl()->isHidden());
    for (int n = 1; n <= 8; ++n)
        controller->onAddOrDeleteGroup();
    EXPECT_EQ(controller->getHighestGroupShown(), 8);
    controller->onAddOrDeleteGroup();
    // After the ninth group the result is -1 and not 9. It means that no further group can be
    // added, which is also when the add control disappears.
    EXPECT_EQ(controller->getHighestGroupShown(), -1);
    EXPECT_TRUE(controller->addGroupControl()->isHidden());
    // Nothing beyond 9, and no repeat 0.
    controller->onAddOrDeleteGroup();
    EXPECT_EQ(controller->rowCount(), 9);
    EXPECT_EQ(SetTagsController::propNameForRow(*controller->row(8)), "VELLOX:/Contact9");
}

TEST_F(SetTagsControllerTest, AddAndDeleteMarkChangedEvenWhenRefusedOrCancelled)
{
    auto controller = table(0);
    controller->show();
    controller->appendTag("VELLOX:/Client", "Acme", true);
    controller->appendTag("VELLOX:/Due", "", false);
    controller->appendTag("VELLOX:/Count", "3", false);
    // Filling the table does not count as a change by the user, so the flag starts out false.
    EXPECT_FALSE(controller->getAndResetHasChanged());

    // No selection, then a mandatory row: two refusals, nothing removed.
    fixture.test.alerts().answer({});
    controller->onAddOrDeleteTag(1);
    controller->table()->selectRow(0);
    // Each refusal shows its own alert, so an answer is queued before each attempt.
    fixture.test.alerts().answer({});
    controller->onAddOrDeleteTag(1);
    ASSERT_EQ(fixture.test.alerts().requests().size(), 2u);
    EXPECT_EQ(fixture.test.alerts().requests()[0].message, "You need to select a TAG first");
    EXPECT_EQ(fixture.test.alerts().requests()[1].message, "You cannot delete a MANDATORY tag");
    EXPECT_EQ(controller->rowCount(), 3);
    // The flag is set although all three rows are still there: the attempt counts, not its result.
    // Reading it also clears it for the steps that follow.
    EXPECT_TRUE(controller->getAndResetHasChanged());

    // The last row goes: the new last row is selected.
    controller->table()->selectRow(2);
    // Count is optional, so it goes without an alert. Its name is kept in deletedTags() after the
    // row is gone.
    controller->onAddOrDeleteTag(1);
    EXPECT_EQ(controller->rowCount(), 2);
    EXPECT_EQ(controller->table()->selectionModel()->selectedRows().front().row(), 1);
    EXPECT_TRUE(controller->deletedTags()->contains("VELLOX:/Count"));

    // With 0 the call opens the sheet for adding tags and returns while it is open, so the test
    // can cancel it afterwards.
    controller->onAddOrDeleteTag(0);
    ASSERT_NE(controller->setablePopup(), nullptr);
    EXPECT_EQ(controller->setablePopup()->windowTitle(), "Add Tags...");
    controller->setablePopup()->onCancel();
    EXPECT_EQ(controller->rowCount(), 2);
    // Covers everything since the last reset, the deletion of Count as well as the cancelled
    // sheet. The second read is false because the first one cleared the flag.
    EXPECT_TRUE(controller->getAndResetHasChanged());
    EXPECT_FALSE(controller->getAndResetHasChanged());
}

} // namespace
} // namespace VelLox::App
