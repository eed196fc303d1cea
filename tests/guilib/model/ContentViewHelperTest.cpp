/*
 * Checks how a table view gets its columns, sort order and widths, and what its cells show. The
 * helper turns column prototypes into the model's table columns, keeps sort keys that still apply
 * and shares the view's width among the columns. Widths chosen by the user go to the user defaults
 * under a key derived from the set of columns, and setWidths() reads them back. The cell tests use
 * a cached tree of three documents, so no server is needed.
 */
#include "guilib/model/ContentViewHelper.h"
#include "guilib/model/ContentViewEmailStatusColumn.h"
#include "guilib/model/ContentViewGraphColumn.h"
#include "guilib/model/ContentViewModel.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/ContentViewStatusColumn.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/StatusImageCache.h"

#include "davclient/client/DavCollection.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"
#include "support/client/CachedTreeBuilder.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using namespace Properties;

// Only the tag, the shown name and the type differ between the definitions; the flags and limits
// are the same for all of them.
PropertyDefPtr coreDef(const std::string& tagName, const std::string& displayName,
                       const PropertyTypePtr& type)
{
    return std::make_shared<PropertyDef>(tagName, displayName, type, true, true, true, true, false, "", "",
                                         "", 0, 0, 0, "", false);
}

// The member order matters: the image cache takes the client, and the helper takes pointers to the
// table, the model and the user defaults. The helper is therefore declared last and destroyed
// first.
class ContentViewHelperTest : public ::testing::Test
{
protected:
    ContentViewHelperTest()
    {
        PropertyDefList definitions;
        definitions.push_back(
            coreDef(WebDAV::PropertyNames::DisplayName, "Name", StringPropertyType::create()));
        definitions.push_back(coreDef("VELLOX:/client", "Client", StringPropertyType::create()));
        definitions.push_back(coreDef("VELLOX:/due", "Due", DatePropertyType::create()));
        // Must happen before a property column is made, as the columns take their header text from
        // these definitions: the display name property appears as "Name".
        client->setMetaTagDefList(definitions);
        // Without row header, frame and scroll bars the viewport is as wide as the table, so the
        // tests can work out column widths directly from 524.
        table.verticalHeader()->hide();
        table.setFrameShape(QFrame::NoFrame);
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table.resize(524, 200);
    }

    // With showDates 0 a date is formatted for reading; with 1 the stored text is shown as it is.
    std::shared_ptr<ContentViewColumn> property(const char* name, int showDates = 0)
    {
        return ContentViewPropertyColumn::createWithPropertyName(name, client, &images,
                                                                 {.showDates = showDates});
    }
    // Makes new column objects on each call. Tests that set up the same columns twice therefore
    // show that columns are matched by identifier and not by pointer.
    QList<std::shared_ptr<ContentViewColumn>> nameClientStatus()
    {
        return {property("DAV:/displayname"), property("VELLOX:/client"),
                ContentViewStatusColumn::createWithDavClient(&images)};
    }
    // The documents of /Contents/Jobs/.
    QList<GuiDavObjectPtr> jobs() const
    {
        QList<GuiDavObjectPtr> objects;
        // An unknown path or one that is not a folder leaves the cast null and the list empty,
        // which the callers catch by asserting three objects.
        const auto folder = std::dynamic_pointer_cast<GuiDavFolder>(
            GuiDavObject::createWithObject(client->findKnownCollection("/Contents/Jobs/")));
        if (folder)
            for (const auto& document : folder->documents())
                objects.append(GuiDavObjectPtr(document));
        return objects;
    }
    QStringList identifiers() const
    {
        QStringList result;
        for (const auto& column : model.tableColumns())
            result.append(column.identifier);
        return result;
    }

    // The documents come back in the order written here, and the tests rely on it as row numbers.
    // Row 0 has a client and a due date and is checked out, row 1 is marked as an e-mail, and row
    // 2 has neither client nor date.
    std::shared_ptr<DavClient::WebDavClient> client =
        VelLox::Test::CachedTreeBuilder()
            .add({{.path = "/Contents/Jobs/", .properties = {{WebDAV::PropertyNames::DisplayName, "Jobs"}}},
                  {.path = "/Contents/Jobs/offer.pdf",
                   .properties = {{WebDAV::PropertyNames::DisplayName, "Offer for Harbour Works"},
                                  {"VELLOX:/client", "Harbour Works"},
                                  {"VELLOX:/due", "Tue, 05 Mar 2024 14:30:00 GMT"}},
                   .versions = {"1"},
                   .checkedOutTo = "bob"},
                  {.path = "/Contents/Jobs/reply.eml",
                   .properties = {{WebDAV::PropertyNames::DisplayName, "Re: schedule"},
                                  {Extension::Smtp::EmailPropName, "1"},
                                  {"VELLOX:/client", "Norvik Ferries"}},
                   .versions = {"1"}},
                  {.path = "/Contents/Jobs/plan.txt",
                   .properties = {{WebDAV::PropertyNames::DisplayName, "plan.txt"}},
                   .versions = {"1"}}})
            .build();
    VelLox::Test::TestServices services;
    StatusImageCache images{client};
    QTableView table;
    ContentViewModel model;
    // The 3 is the spacing counted at both edges and between columns, so three columns use 4 x 3 =
    // 12 of the width and two use 9.
    ContentViewHelper helper{&table, &model, &services.userDefaults(), 3};
};

TEST_F(ContentViewHelperTest, ThreeColumnsReuseTheFirstOfFiveTableColumns)
{
    helper.setupColumns({property("VELLOX:/client"), property("VELLOX:/due"), property("DAV:/displayname"),
                         ContentViewStatusColumn::createWithDavClient(&images),
                         std::make_shared<ContentViewGraphColumn>()});
    EXPECT_EQ(model.columnCount(), 5);
    // Going from five columns to three must remove the surplus from both the model and the header,
    // and put the remaining ones in the new order.
    helper.setupColumns(nameClientStatus());
    // The identifier joins the namespace and the property name: "VELLOX:/client" becomes
    // "velloxClient". Sort keys and stored widths refer to columns by it.
    EXPECT_EQ(identifiers(), (QStringList{"davDisplayname", "velloxClient", "_vellox_status"}));
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(table.horizontalHeader()->count(), 3);
    EXPECT_EQ(model.tableColumns()[2].width, ContentViewStatusColumn::Width);
    // A mask of 0 marks a column that keeps its width when the others share a change.
    EXPECT_EQ(model.tableColumns()[2].resizingMask, 0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole), "Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, ContentViewModel::IdentifierRole), "velloxClient");
    // Columns registered earlier stay known.
    EXPECT_TRUE(helper.columnFromTableColumn("velloxDue"));
    EXPECT_FALSE(helper.columnFromTableColumn("velloxNone"));
}

TEST_F(ContentViewHelperTest, SortKeepsKnownKeysElseTheFirstPrototype)
{
    helper.setupColumns(nameClientStatus());
    // Nothing was chosen yet, so the first column sorts, ascending.
    EXPECT_EQ(helper.sortDescriptors(), (QList<SortDescriptor>{{"davDisplayname", true}}));
    // The due date is not among the columns at this moment. Both keys are kept because the next
    // setup brings that column in.
    helper.setSortDescriptors({{"velloxClient", false}, {"velloxDue", true}});
    helper.setupColumns({property("VELLOX:/due"), property("VELLOX:/client")});
    EXPECT_EQ(helper.sortDescriptors(),
              (QList<SortDescriptor>{{"velloxClient", false}, {"velloxDue", true}}));
    // The header can mark one column only and marks the first sort key. The client column stands
    // second now, hence section 1, and its key is descending.
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    helper.setupColumns(nameClientStatus());
    // The due column was registered earlier but is not in the set being shown, so its key is
    // dropped and the first column takes over.
    helper.setSortDescriptors({{"velloxDue", true}});
    helper.setupColumns(nameClientStatus());
    EXPECT_EQ(helper.sortDescriptors(), (QList<SortDescriptor>{{"davDisplayname", true}}));
}

// The fixed status column is taken off before sharing, and its stored width has no part in the
// proportions. The stored widths count as ratios, not as pixels: 100 to 200 gives about 162.67 and
// 325.33.
TEST_F(ContentViewHelperTest, StoredWidthsShareTheAvailableWidth)
{
    helper.setupColumns(nameClientStatus());
    const QString key = helper.columnKey();
    EXPECT_TRUE(key.startsWith("ContentViewColumns:"));
    // The key is the prefix followed by 32 characters.
    EXPECT_EQ(key.size(), QString("ContentViewColumns:").size() + 32);
    const auto stored = [](double a, double b, double c) {
        return QVariantList{QVariantMap{{"identifier", "davDisplayname"}, {"width", a}},
                            QVariantMap{{"identifier", "velloxClient"}, {"width", b}},
                            QVariantMap{{"identifier", "_vellox_status"}, {"width", c}}};
    };
    // A comparison with NaN is false, so a plain test for a width of zero or less would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        QVariant widths;
        double first, second;
    };
    // 524 - 4 x 3 - 24 = 488 shared by the stored proportions, or evenly without usable widths.
    const Case cases[] = {
        {stored(100, 200, 24), 488.0 / 3, 2 * 488.0 / 3},
        {stored(nan, 200, 24), 244, 244},
        {stored(-100, 200, 24), 244, 244},
        {stored(0, 0, 24), 244, 244},
        {QVariantList{QVariantMap{{"identifier", "davDisplayname"}, {"width", 100}}}, 244, 244},
    };
    for (const Case& c : cases) {
        services.userDefaults().setValue(key, c.widths);
        helper.setWidths();
        EXPECT_NEAR(model.tableColumns()[0].width, c.first, 0.01);
        EXPECT_NEAR(model.tableColumns()[1].width, c.second, 0.01);
        EXPECT_EQ(model.tableColumns()[2].width, 24);
    }

    // A user's resize is stored at once under the key of this set of columns.
    table.horizontalHeader()->resizeSection(0, 150);
    const QVariantList saved = services.userDefaults().value(key).toList();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].toMap().value("width").toDouble(), 150);

    // Another table with the same columns shares the key; another order does not.
    QTableView otherTable;
    ContentViewModel otherModel;
    ContentViewHelper other(&otherTable, &otherModel, &services.userDefaults(), 3);
    other.setupColumns(nameClientStatus());
    EXPECT_EQ(other.columnKey(), key);
    auto reordered = nameClientStatus();
    // The same identifiers in another order give another key, so each arrangement remembers its
    // own widths.
    reordered.swapItemsAt(0, 1);
    other.setupColumns(reordered);
    EXPECT_NE(other.columnKey(), key);
}

TEST_F(ContentViewHelperTest, CellsShowValuesAndStatusImages)
{
    const QList<GuiDavObjectPtr> objects = jobs();
    ASSERT_EQ(objects.size(), 3);
    model.setObjects(objects);
    // Attached before the columns are set up, so that it also watches the model's change signals
    // during the setup. In this mode a broken model rule ends the test run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    helper.setupColumns({property("DAV:/displayname"), property("VELLOX:/client"),
                         ContentViewStatusColumn::createWithDavClient(&images),
                         ContentViewEmailStatusColumn::createWithDavClient(&images)});
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole), "Harbour Works");
    // A missing property shows as an empty text.
    EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole), "");
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
    // The e-mail column has an image only for the document marked as mail. Row 0 is a PDF and gets
    // none, while the column's header has an image of its own.
    EXPECT_FALSE(model.data(model.index(1, 3), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model.data(model.index(0, 3), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model.tableColumns()[3].width, 24);

    const auto stored = std::static_pointer_cast<ContentViewPropertyColumn>(property("VELLOX:/due", 1));
    EXPECT_EQ(stored->textForDavObject(objects[0]), "Tue, 05 Mar 2024 14:30:00 GMT");
    const auto shown = std::static_pointer_cast<ContentViewPropertyColumn>(property("VELLOX:/due", 0));
    // Only a difference from the raw text is required, not an exact wording, so the check does not
    // depend on the local date format.
    EXPECT_NE(shown->textForDavObject(objects[0]), "Tue, 05 Mar 2024 14:30:00 GMT");
    EXPECT_FALSE(shown->textForDavObject(objects[0]).isEmpty());
    // A column can be made for a property without a definition; it then yields empty text.
    EXPECT_EQ(std::static_pointer_cast<ContentViewPropertyColumn>(property("VELLOX:/unknown"))
                  ->textForDavObject(objects[0]),
              "");

    table.show();
    table.resize(524, 120);
    // Called after the resize so that the picture shows columns fitted to the final size.
    helper.setWidths();
    VelLox::Test::grabToPng(&table, "ContentViewColumns");
}

// A date column of a fresh narrow list gets room for its whole date, shown or raw; the name takes the rest.
TEST_F(ContentViewHelperTest, AFreshListGivesADateColumnItsWholeDate)
{
    const QList<GuiDavObjectPtr> objects = jobs();
    ASSERT_EQ(objects.size(), 3);
    model.setObjects(objects);
    table.show();
    // The raw and the formatted date differ in text, so the room needed is measured again for
    // each.
    for (const int showDates : {0, 1}) {
        SCOPED_TRACE(showDates);
        const auto due =
            std::static_pointer_cast<ContentViewPropertyColumn>(property("VELLOX:/due", showDates));
        helper.setupColumns({property("DAV:/displayname"), due});
        table.resize(320, 120);
        helper.setWidths();
        // Row 0 is the only document with a due date. Its text is measured in the table's own
        // font, and the section must be wider than that, as a cell also has margins.
        const int needed = table.fontMetrics().horizontalAdvance(due->textForDavObject(objects[0]));
        EXPECT_GT(table.horizontalHeader()->sectionSize(1), needed);
        // The rest, less the spacing at the list's edges and between the columns.
        const int name = table.horizontalHeader()->sectionSize(0);
        // Two columns have three gaps of 3, which makes 9. With a date section of 200, the name
        // gets 320 - 9 - 200 = 111; the tolerance allows for rounding to whole pixels.
        EXPECT_NEAR(name, table.viewport()->width() - 9 - table.horizontalHeader()->sectionSize(1), 2);
    }
}

} // namespace
} // namespace VelLox::Gui
