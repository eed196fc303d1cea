#include "guilib/model/ColumnWidths.h"

#include "platform/IniUserDefaults.h"
#include "qtsupport/TestServices.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// A list of a name, a date and a fixed status column, as a folder's content pane shows them.
class ColumnWidthsTest : public ::testing::Test
{
protected:
    ColumnWidthsTest()
    {
        for (const char* identifier : {"davDisplayname", "davGetlastmodified"}) {
            ContentViewTableColumn column;
            column.identifier = QString::fromLatin1(identifier);
            columns.append(column);
        }
        ContentViewTableColumn status;
        status.identifier = QStringLiteral("_vellox_status");
        status.setFixed(24);
        columns.append(status);
        model.setColumnCount(int(columns.size()));
        view.setModel(&model);
        view.resize(600, 300);
        view.show();
    }

    ColumnWidths& make()
    {
        widths = new ColumnWidths(
            &view, view.header(), [this]() -> QList<ContentViewTableColumn>& { return columns; },
            &services.userDefaults(), 0);
        widths->setWidths();
        return *widths;
    }

    int section(int index) const { return view.header()->sectionSize(index); }
    int sum() const { return section(0) + section(1) + section(2); }

    VelLox::Test::TestServices services;
    QList<ContentViewTableColumn> columns;
    QStandardItemModel model;
    QTreeView view;
    ColumnWidths* widths = nullptr;
};

TEST_F(ColumnWidthsTest, ColumnsFillTheListAndShareEachChangeOfItsWidth)
{
    make();
    const int width = view.viewport()->width();
    // Evenly at first, the status column at its own width.
    EXPECT_EQ(section(2), 24);
    EXPECT_NEAR(section(0), (width - 24) / 2.0, 1);
    EXPECT_NEAR(sum(), width, 1);

    // A wider list gives each column that is not fixed its share of the difference.
    const int name = section(0);
    const int date = section(1);
    view.resize(view.width() + 100, view.height());
    EXPECT_NEAR(section(0), name + 50, 1);
    EXPECT_NEAR(section(1), date + 50, 1);
    EXPECT_EQ(section(2), 24);

    // A column at its limit leaves the rest of the change to the others.
    columns[1].maxWidth = columns[1].width;
    view.resize(view.width() + 100, view.height());
    EXPECT_NEAR(section(0), name + 150, 1);
    EXPECT_NEAR(section(1), date + 50, 1);
    EXPECT_NEAR(sum(), view.viewport()->width(), 2);
}

TEST_F(ColumnWidthsTest, TheUsersWidthsComeBackForTheSameColumns)
{
    make();
    // The user makes the name column wider: stored at once, under this set of columns.
    view.header()->resizeSection(0, 400);
    const QVariantList stored = services.userDefaults().value(widths->columnKey()).toList();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].toMap().value("width").toDouble(), 400);

    // A list set up anew with these columns takes the same share of its width for each column.
    const double nameShare = double(section(0)) / (section(0) + section(1));
    delete widths;
    for (auto& column : columns)
        if (column.resizingMask != 0)
            column.width = 100;
    make();
    EXPECT_NEAR(double(section(0)) / (section(0) + section(1)), nameShare, 0.01);
    EXPECT_NEAR(sum(), view.viewport()->width(), 1);

    // Growing the list is not a choice of the user's: what is stored stays.
    view.resize(view.width() + 120, view.height());
    EXPECT_EQ(services.userDefaults().value(widths->columnKey()).toList()[0].toMap().value("width").toDouble(),
              stored[0].toMap().value("width").toDouble());
}

} // namespace
} // namespace VelLox::Gui
