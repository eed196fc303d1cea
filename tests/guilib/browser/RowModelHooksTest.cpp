/*
 * Checks the hooks of TreeViewItemModel on a fixed list of three versions of one document.
 * FixedRows serves as the root item and keeps the rows it should have apart from those it shows,
 * while RecordingOwner notes what the model passes to it in drags and drops. One test follows drag
 * and drop calls to the owner once it is set. The other follows nodes through a sort and a
 * removal, and checks that they live until the removal has been announced.
 */
#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/browser/VersionTreeViewItem.h"

#include "guilib/model/ContentViewGraphColumn.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavVersion.h"
#include "support/client/CachedTreeBuilder.h"

#include "davclient/client/DavDocument.h"

#include <QAbstractItemModelTester>
#include <QMimeData>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// A fixed list of rows under a document, as a version list shows them.
class FixedRows : public TreeViewItem
{
public:
    GuiDavObjectPtr rootDavObject() const override { return document; }
    int childCount() const override { return int(shown.size()); }
    TreeViewItemPtr childAtIndex(int index) const override { return shown.at(std::size_t(index)); }
    bool expandable() const override { return true; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override {}
    // Changes to rows reach the model here and not earlier, which lets a test alter the list first
    // and then watch the update happen.
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>&) override { shown = rows; }
    void sortUsingDescriptors(const QList<SortDescriptor>& descriptors) override
    {
        // Looks at the direction of the first descriptor and not at its key. Descending turns
        // round whatever is shown now, so a second descending sort without populate() would
        // restore the first order.
        if (!descriptors.isEmpty() && !descriptors.front().ascending)
            std::reverse(shown.begin(), shown.end());
    }
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr&) override { return nullptr; }
    std::optional<ComparableProperty> valueForKey(const QString&) const override { return std::nullopt; }

    GuiDavObjectPtr document;
    std::vector<TreeViewItemPtr> rows;
    std::vector<TreeViewItemPtr> shown;
};

// Hears what the model hands on and answers drops on versions with no.
struct RecordingOwner : TreeViewItemDragDropOwner
{
    QStringList mimeTypes() const override { return {"application/x-vellox-davobject"}; }
    QMimeData* mimeData(const QList<GuiDavObjectPtr>& objects) const override
    {
        dragged = objects;
        return new QMimeData;
    }
    bool canDropMimeData(const QMimeData*, Qt::DropAction, const GuiDavObjectPtr& destination) const override
    {
        return destination && !destination->isDocumentVersion();
    }
    bool dropMimeData(const QMimeData*, Qt::DropAction, const GuiDavObjectPtr& destination) override
    {
        dropped = destination;
        return true;
    }
    // Mutable because mimeData() is const and still has to note the objects.
    mutable QList<GuiDavObjectPtr> dragged;
    GuiDavObjectPtr dropped;
};

class RowModelHooksTest : public ::testing::Test
{
protected:
    RowModelHooksTest()
    {
        root->document = GuiDavObject::createWithObject(tree->findKnownDocument("/Contents/plan.txt"));
        const auto document = root->document->asDocument();
        // The rows go in before setRootItem(). FixedRows announces nothing, so later additions
        // would have to wait for a populate().
        for (int i = 0; i < document->versionCount(); ++i)
            root->rows.push_back(std::make_shared<VersionTreeViewItem>(nullptr, document->version(i)));
        model.setColumns({std::make_shared<ContentViewGraphColumn>()});
        model.setRootItem(root);
    }

    std::shared_ptr<DavClient::WebDavClient> tree =
        VelLox::Test::CachedTreeBuilder()
            .add({{.path = "/Contents/plan.txt", .versions = {"1", "2", "3"}}})
            .build();
    std::shared_ptr<FixedRows> root = std::make_shared<FixedRows>();
    TreeViewItemModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RowModelHooksTest, DragAndDropCallsGoToTheOwner)
{
    // Without an owner the model offers no types, no draggable rows and no data.
    EXPECT_TRUE(model.mimeTypes().isEmpty());
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_EQ(model.mimeData({model.index(0, 0)}), nullptr);

    RecordingOwner owner;
    model.setDragDropOwner(&owner);
    EXPECT_EQ(model.mimeTypes(), QStringList{"application/x-vellox-davobject"});
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    // Row 0 is passed twice, as a selection across several columns would do, and its object must
    // arrive once: three indexes give two objects. The caller owns the returned data, hence the
    // unique_ptr.
    std::unique_ptr<QMimeData> data(
        model.mimeData({model.index(0, 0), model.index(2, 0), model.index(0, 0)}));
    ASSERT_EQ(owner.dragged.size(), 2);
    EXPECT_EQ(owner.dragged.front(), root->rows.front()->rootDavObject());

    // Between rows the drop lands in the list's own object; on a row, in that row's.
    EXPECT_TRUE(model.canDropMimeData(data.get(), Qt::CopyAction, 1, 0, {}));
    // Row 1 holds a version, which this owner refuses.
    EXPECT_FALSE(model.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, model.index(1, 0)));
    EXPECT_TRUE(model.dropMimeData(data.get(), Qt::CopyAction, 1, 0, {}));
    EXPECT_EQ(owner.dropped, root->document);
}

TEST_F(RowModelHooksTest, RowsStayAliveUntilRemovedAndOrderIsALayoutChange)
{
    // A weak pointer watches the node without keeping it alive.
    const std::weak_ptr<TreeViewItem> last = root->rows.back();
    const QPersistentModelIndex first = model.index(0, 0);
    const auto firstItem = model.itemForIndex(first);
    // Reversing three rows moves row 0 to row 2, and the persistent index has to follow.
    model.sortUsingDescriptors({{"version", false}});
    EXPECT_EQ(first.row(), 2);
    EXPECT_EQ(model.itemForIndex(first), firstItem);

    // The node is gone from rows but still in shown, so it lives on. populate() drops it from
    // shown as well. The model has to hold it until rowsAboutToBeRemoved has been sent, since
    // listeners may still ask for the row, and let go of it afterwards.
    root->rows.pop_back();
    EXPECT_FALSE(last.expired());
    bool aliveWhileRemoved = false;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&] { aliveWhileRemoved = !last.expired(); });
    model.populate();
    EXPECT_TRUE(aliveWhileRemoved);
    EXPECT_TRUE(last.expired());
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.parent(model.index(0, 0)), QModelIndex());
}

} // namespace
} // namespace VelLox::Gui
