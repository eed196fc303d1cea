#include "app/details/DetailGroupedTagView.h"

#include "davclient/client/DavObject.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/tags/TagTestConnection.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace VelLox::App {
namespace {

using namespace Gui;

// The rows of the grouped tag list on an offline connection whose definitions are the tag test's plus a
// group Stage inside Project holding Gate, and an empty group Empty.
class GroupedTagViewTest : public ::testing::Test
{
protected:
    GroupedTagViewTest()
    {
        auto definitions = fixture.connection->client()->getMetaTagDefList();
        const auto add = [&](const std::string& tag, const std::string& name,
                             const Properties::PropertyTypePtr& type, const std::string& groups) {
            definitions.push_back(std::make_shared<Properties::PropertyDef>(
                tag, name, type, true, true, true, true, false, groups, "", "", 1, 1, 0, "", false));
        };
        add("VELLOX:/Stage", "Stage", Properties::GroupPseudoPropertyType::create(), "VELLOX:/Project");
        add("VELLOX:/Gate", "Gate", Properties::StringPropertyType::create(), "VELLOX:/Stage");
        add("VELLOX:/Empty", "Empty", Properties::GroupPseudoPropertyType::create(), "");
        fixture.connection->client()->setMetaTagDefList(definitions);
        object = fixture.connection->davObjectFromUrl("/Contents/plan.txt");
    }
    void set(const std::string& name, const std::vector<std::string>& values)
    {
        for (const std::string& value : values)
            object->davObject()->setProperty(name, DavClient::StringPropertyValue::create(value));
    }
    // Makes the view and shows it at the width.
    DetailGroupedTagView& show(int width)
    {
        grouped = std::make_unique<DetailGroupedTagView>(fixture.connection.get(), object);
        QWidget* view = grouped->view();
        view->resize(width, view->height());
        view->show();
        QCoreApplication::processEvents();
        return *grouped;
    }
    // Every shown row as its display text, nested rows indented by two blanks per level.
    QStringList rows(const QModelIndex& parent = {}, const QString& indent = {}) const
    {
        QStringList lines;
        const TagTreeModel* model = grouped->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            lines << indent + index.data().toString();
            lines << rows(index, indent + "  ");
        }
        return lines;
    }

    TagTest::Fixture fixture;
    GuiDavObjectPtr object;
    std::unique_ptr<DetailGroupedTagView> grouped;
};

TEST_F(GroupedTagViewTest, RowsPerValueEmptyValuesAndNestedGroups)
{
    set("VELLOX:/Keyword", {"red", "green", "blue"});
    set("VELLOX:/Client", {"", "Acme"});
    // Only empty values: no row at all.
    set("VELLOX:/Notes", {""});
    set("VELLOX:/Phase", {"Design"});
    set("VELLOX:/Gate", {"G2"});
    show(400);
    EXPECT_EQ(rows(),
              (QStringList{"Client\t", "Client\tAcme", "Keyword\tred", "Keyword\tgreen", "Keyword\tblue",
                           "Project", "  Phase\tDesign", "  Stage", "    Gate\tG2"}));
    EXPECT_TRUE(grouped->containsTag("VELLOX:/Gate"));
    EXPECT_FALSE(grouped->containsTag("VELLOX:/Notes"));
    // The rows of one node share the value position: the widest title among them.
    TagTreeItem* first = grouped->rootItem()->children.front().get();
    TagTreeItem* keyword = grouped->rootItem()->children[2].get();
    EXPECT_EQ(first->rightTabStop, keyword->rightTabStop);
    EXPECT_EQ(keyword->rightTabStop, std::max(first->titleWidth(), keyword->titleWidth()));
    VelLox::Test::grabToPng(grouped->view(), "GroupedTagRows");
}

// Rows are parted by the line spacing, and the list is exactly as tall as its rows: no blank strip below.
TEST_F(GroupedTagViewTest, RowsArePartedAndTheHeightEndsWithTheLastRow)
{
    set("VELLOX:/Keyword", {"red", "green", "blue"});
    show(400);
    DetailTagViewOutlineView* outline = grouped->outlineView();
    const int spacing = int(std::ceil(VelLoxStyle::detailTagLineSpacing()));
    ASSERT_GT(spacing, 0);
    const TagTreeModel* model = grouped->model();
    ASSERT_EQ(model->rowCount(), 3);
    int total = 0;
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = model->index(row, 0);
        const int text = grouped->rowHeight(TagTreeModel::itemOf(index));
        EXPECT_EQ(outline->visualRect(index).height(), text + (row == 0 ? 0 : spacing)) << row;
        total += outline->visualRect(index).height();
    }
    EXPECT_EQ(grouped->outlineHeight(), total);
    EXPECT_EQ(outline->visualRect(model->index(2, 0)).bottom() + 1, outline->height());
    EXPECT_EQ(grouped->heightConstraint(), total + 2 * DetailGroupedTagView::Margin);
}

// Narrowing the view wraps a long value onto more lines and raises the height; widening lowers it again.
TEST_F(GroupedTagViewTest, NarrowingReWrapsTheValues)
{
    set("VELLOX:/Client", {"A client name long enough to need several lines when the pane is narrow"});
    DetailGroupedTagView& view = show(600);
    const int wide = view.heightConstraint();
    view.view()->resize(180, view.view()->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.heightConstraint() > wide; }, 5000));
    EXPECT_EQ(view.heightConstraint(), view.outlineHeight() + 2 * DetailGroupedTagView::Margin);
    view.view()->resize(600, view.view()->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.heightConstraint() == wide; }, 5000));
}

// A row is chosen by a click and Copy puts its value on the pasteboard, as a value of the common view can be
// copied.
TEST_F(GroupedTagViewTest, AClickedRowsValueIsCopied)
{
    set("VELLOX:/Keyword", {"red", "green"});
    show(400);
    DetailTagViewOutlineView* outline = grouped->outlineView();
    const QModelIndex second = grouped->model()->index(1, 0);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(second).center());
    EXPECT_EQ(outline->currentIndex(), second);
    QTest::keySequence(outline, QKeySequence::Copy);
    EXPECT_EQ(fixture.test.pasteboard().items().text, "green");
}

} // namespace
} // namespace VelLox::App
