/*
 * Edits a shared list of column definitions through a sheet, then moves tags between an available
 * and a chosen list. In the first test the rows change in the SetTagsController inside
 * ChooseColumnsController, and the shared array follows at OK. The second test calls
 * MetaTagDataSource directly, so each index refers to the source or the chosen list.
 */
#include "app/tags/ChooseColumnsController.h"
#include "app/tags/MetaTagDataSource.h"
#include "app/tags/MetaTagEditHelper.h"
#include "app/tags/SetTagsController.h"

#include "davlib/PropertyDef.h"
#include "guilib/tags/TagTestConnection.h"
#include "guilib/widgets/TableViewWithPopup.h"
#include "qtsupport/QtTestHelpers.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace Gui;

class ColumnChooserTest : public ::testing::Test
{
protected:
    // Keeps the order of the given names. A name the connection does not know is skipped without
    // an error, which shortens the list.
    std::shared_ptr<PropertyDefArray> columns(const QStringList& names)
    {
        auto list = std::make_shared<PropertyDefArray>();
        const PropertyDefArray all = fixture.connection->allMetaTags();
        for (const QString& name : names)
            if (const auto definition = all.tagFromName(name))
                list->addObject(definition);
        return list;
    }
    static QStringList names(const PropertyDefArray& list)
    {
        QStringList result;
        for (const auto& definition : list.items())
            result << definition->tagName();
        return result;
    }

    TagTest::Fixture fixture;
    QWidget window;
};

TEST_F(ColumnChooserTest, OkWritesTheRowsBackAndCancelLeavesTheList)
{
    // The group is no column of its own: its row is not written back at OK.
    const auto list = columns({"VELLOX:/Client", "VELLOX:/Project", "VELLOX:/Due", "VELLOX:/Status"});
    window.resize(700, 500);
    window.show();
    {
        // The three sheets share one list, so each block starts from what the previous one left:
        // four definitions here and in the second, three in the last.
        ChooseColumnsController sheet(fixture.test.services(), list, fixture.connection.get(), &window);
        EXPECT_EQ(sheet.chooseTagController()->rowCount(), 4);
        sheet.show();
        VelLox::Test::grabToPng(&sheet, "ChooseColumnsSheet");
        // Drag the last row to the top.
        sheet.chooseTagController()->table()->acceptDrop(3, 0);
        sheet.onCancelPressed();
        EXPECT_EQ(names(*list),
                  QStringList({"VELLOX:/Client", "VELLOX:/Project", "VELLOX:/Due", "VELLOX:/Status"}));
    }
    {
        ChooseColumnsController sheet(fixture.test.services(), list, fixture.connection.get(), &window);
        sheet.show();
        sheet.chooseTagController()->table()->acceptDrop(3, 0);
        sheet.okButton()->click();
        // The drop gives Status, Client, Project, Due; OK then leaves out the group Project, so
        // three names remain.
        EXPECT_EQ(names(*list), QStringList({"VELLOX:/Status", "VELLOX:/Client", "VELLOX:/Due"}));
    }
    {
        ChooseColumnsController sheet(fixture.test.services(), list, fixture.connection.get(), &window);
        sheet.show();
        SetTagsController* table = sheet.chooseTagController();
        // A refused deletion would leave the count unchanged and the loop would not end, so no row
        // may be mandatory here.
        while (table->rowCount() > 0) {
            table->table()->selectRow(0);
            table->onAddOrDeleteTag(1);
        }
        sheet.onOKPressed();
        EXPECT_TRUE(list->items().isEmpty());
    }
}

TEST_F(ColumnChooserTest, MetaTagSourceTogglesTheChosenTagsMandatoryFlag)
{
    const PropertyDefArray all = fixture.connection->allMetaTags();
    auto tag = [&](const char* name, bool mandatory) {
        return OCMetaTag::createWithTag(
            std::make_shared<Properties::MetaTag>(all.tagFromName(name)->metaTagDef(), mandatory));
    };
    MetaTagDataSource source;
    EXPECT_EQ(source.getSourceType(), MetaTagDataSource::TagList);
    source.setTags(MetaTagArray({tag("VELLOX:/Client", false), tag("VELLOX:/Due", false)}),
                   MetaTagArray({tag("VELLOX:/Client", true)}));
    EXPECT_EQ(source.getDestForIndex(0, MetaTagDataSource::mandatoryColumn()), "1");
    source.toggleMandatory(0);
    EXPECT_EQ(source.getDestForIndex(0, MetaTagDataSource::mandatoryColumn()), "0");
    EXPECT_EQ(source.getDestForIndex(0, MetaTagDataSource::MandatoryColumn), "0");
    // Only row 0 exists in the chosen list; an index past the end must be ignored.
    source.toggleMandatory(5);
    EXPECT_EQ(source.getDestForIndex(0, "name"), "Client");
    EXPECT_EQ(source.getSrcForIndex(1, 0), "Due");
    // A chosen tag is not chosen twice; a removed one does not go back to the source list.
    source.onAdd({0});
    EXPECT_EQ(source.getDestCount(), 1);
    EXPECT_FALSE(source.onAddObjects({source.getSource().front()}));
    EXPECT_EQ(source.getDestCount(), 1);
    // Due moves out of the source list, which leaves Client there. Removing the chosen Client next
    // must not add a second one, so the source count stays 1.
    source.onAdd({1});
    ASSERT_EQ(source.getDestCount(), 2);
    source.onRm({0});
    EXPECT_EQ(source.getSrcCount(), 1);
    EXPECT_EQ(source.getSrcForIndex(0, 0), "Client");
    EXPECT_EQ(source.includedTags().count(), 1);
    EXPECT_EQ(source.includedTags().objectAtIndex(0)->tagName(), "VELLOX:/Due");

    std::unique_ptr<QLabel> mark(MetaTagEditHelper::createMandatoryIndicator(false));
    // False gives the tick on creation but the cross on update, so the argument cannot be carried
    // over from one call to the other.
    EXPECT_EQ(mark->property("imageName").toString(), "Tick mark");
    EXPECT_FALSE(mark->pixmap().isNull());
    MetaTagEditHelper::updateMandatoryIndicator(mark.get(), false);
    EXPECT_EQ(mark->property("imageName").toString(), "Cross mark");
}

} // namespace
} // namespace VelLox::App
