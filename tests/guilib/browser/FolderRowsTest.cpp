/*
 * Runs the folder tree model against a server emulator and checks which rows it shows while
 * listings are read, re-read, changed and sorted. A FolderTreeViewItem reads its folder through
 * the session's client, settle() waits for the answer, and populate() brings the model's rows in
 * line with the cached listing. Tests that change the server directly need a re-read before
 * populate() can show the change. Node pointers, persistent indexes and signal spies show that
 * surviving rows keep their identity. Further tests cover equality and lookup of data sources,
 * their columns, and a controller that lists nothing.
 */
#include "guilib/browser/DocumentTreeViewItem.h"
#include "guilib/browser/DummyContentPaneController.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/browser/TreeViewItemModel.h"

#include "GuiSession.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/DavCollection.h"
#include "davlib/WebDavNames.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/StatusImageCache.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// Gives its tests a folder with a.txt of four bytes, b.txt of one byte and the subfolder Sub
// holding x.txt. The expected orders by size rest on these lengths.
class FolderRowsTest : public Test::GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        upload(base + "a.txt", "aaaa");
        upload(base + "b.txt", "b");
        mkcol(base + "Sub/");
        upload(base + "Sub/x.txt", "x");
        // Drops the requests made by sign-in and the uploads, so that childReads() counts just
        // what the test itself causes.
        s_emulator->clearRequests();
    }

    // The root item of the test's folder in the model, with columns of name, size and date.
    std::shared_ptr<FolderTreeViewItem> show(ContentPaneDataSourceDelegate* displaying)
    {
        auto item = FolderTreeViewItem::create(gui.get(), folder(base), displaying);
        QList<std::shared_ptr<ContentViewColumn>> columns;
        for (const auto& name : {WebDAV::PropertyNames::DisplayName, WebDAV::PropertyNames::GetContentLength,
                                 WebDAV::PropertyNames::GetLastModified})
            columns.append(ContentViewPropertyColumn::createWithPropertyName(
                QString::fromStdString(name), gui->client(), &gui->imageCache(), {}));
        model.setColumns(columns);
        model.setRootItem(item);
        // A count of 0 in a test shows that its updates went through finer signals than a reset,
        // which would cost a view its expansion and selection.
        resets = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::modelReset);
        return item;
    }
    // Reads the base names from the objects behind the rows, so the result depends on neither the
    // columns nor the displayed text.
    QStringList names(const QModelIndex& parent = {}) const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(parent); ++row)
            list << model.davObjectForIndex(model.index(row, 0, parent))->baseName();
        return list;
    }
    // A missing name gives an invalid index. The model takes an invalid parent as its root, so
    // check the result before using it as a parent, or the search goes on at the top level.
    QModelIndex row(const QString& name, const QModelIndex& parent = {}) const
    {
        const int found = int(names(parent).indexOf(name));
        return found < 0 ? QModelIndex() : model.index(found, 0, parent);
    }
    // Columns are created from tag names, while sort descriptors and valueForKey() take the key
    // name derived here.
    QString key(const std::string& tagName)
    {
        return OCPropertyDef::keynameForTagName(QString::fromStdString(tagName));
    }
    // The folder's children read again, as the refresh after a change notification would.
    void reRead(const std::string& path)
    {
        // The cached listing is marked stale before it is requested again. Bringing the rows up to
        // date is left to the caller, through populate().
        auto changed = folder(path);
        changed->davFolder()->setNeedUpdate();
        gui->requestChildUpdate(changed);
        ASSERT_TRUE(settle());
    }

    TreeViewItemModel model;
    // Aborts the run at the first breach of the item model contract it detects. It is declared
    // after the model, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Resets after the data source was set.
    std::unique_ptr<QSignalSpy> resets;
};

TEST_F(FolderRowsTest, FolderNeverReadHasNoRowsUntilItsRefreshLands)
{
    // show() alone starts the read. Until it lands the listing is nullopt, meaning not read yet,
    // which is different from a folder read and found empty.
    const auto item = show(&delegate);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_FALSE(item->davTreeItems().has_value());
    EXPECT_TRUE(item->isRefreshing());
    ASSERT_TRUE(settle());
    EXPECT_EQ(childReads(base), 1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.populate();
    EXPECT_EQ(names(), QStringList({"Sub", "a.txt", "b.txt"}));
    EXPECT_EQ(inserted.count(), 1);
    // The listing is current now, so this request starts no refresh.
    item->requestClientUpdate();
    EXPECT_FALSE(item->isRefreshing());
    EXPECT_EQ(resets->count(), 0);
}

TEST_F(FolderRowsTest, ForceRefreshKeepsTheRowsUntilTheRefreshLands)
{
    const auto item = show(&delegate);
    ASSERT_TRUE(settle());
    model.populate();
    // Row 1 is a.txt. The pointer is kept to see whether the same node, and not just an equal one,
    // survives the refresh.
    const auto before = item->childAtIndex(1);
    upload(base + "c.txt", "c");
    // Keeps the refresh under way while populate() runs. With a quick answer the new listing could
    // land first, and the check of the old rows would show nothing.
    s_emulator->addFault(fault("stall", "PROPFIND", target(base), 200, 1.0));
    item->forceRefresh();
    model.populate();
    EXPECT_EQ(names(), QStringList({"Sub", "a.txt", "b.txt"}));
    EXPECT_EQ(item->childAtIndex(1), before);

    ASSERT_TRUE(settle());
    model.populate();
    EXPECT_EQ(names(), QStringList({"Sub", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(item->childAtIndex(1), before);
}

// A folder read before and marked stale since, as an add marks the folder it adds to, lists what the
// cache holds now: the rows it had, and a document this client has just put there, named and sorted by
// its name before the server has named it. The re-read then keeps that row and its object.
TEST_F(FolderRowsTest, StaleFolderListsWhatThisClientAddedUntilTheReReadLands)
{
    const auto item = show(&delegate);
    ASSERT_TRUE(settle());
    model.populate();
    // Sorting by name puts Sub after the documents, so row 1 is b.txt from here on.
    model.sortUsingDescriptors({{key(WebDAV::PropertyNames::DisplayName), true}});
    ASSERT_EQ(names(), QStringList({"a.txt", "b.txt", "Sub"}));
    const auto before = item->childAtIndex(1);
    upload(base + "c.txt", "c");
    const auto cached = folder(base)->davFolder();
    // The upload goes straight to the server, unseen by the client. createDocument() makes the
    // matching entry in the client's cache, which populate() lists below before any re-read has
    // been waited for.
    const auto added = cached->createDocument("c.txt");
    cached->setNeedUpdate(DavClient::Recursive);
    model.populate();
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt", "Sub"}));
    EXPECT_EQ(item->childAtIndex(1), before);
    // A persistent index follows its row through the re-read; a plain one must not be used once
    // the model has changed.
    const QPersistentModelIndex c = row("c.txt");
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(model.data(c).toString(), "c.txt") << "no name before the server's answer";
    const auto cItem = model.itemForIndex(c);

    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    model.populate();
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt", "Sub"}));
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(model.itemForIndex(c), cItem);
    EXPECT_EQ(model.davObjectForIndex(c)->davObject(), added);
    EXPECT_EQ(model.data(c).toString(), "c.txt");
}

TEST_F(FolderRowsTest, ExpandedSubFolderKeepsNodeExpansionAndSelectionAcrossARebuild)
{
    const auto item = show(&delegate);
    ASSERT_TRUE(settle());
    model.populate();
    QTreeView view;
    view.setModel(&model);
    const QPersistentModelIndex sub = row("Sub");
    ASSERT_TRUE(sub.isValid());
    const auto subItem = model.itemForIndex(sub);
    view.expand(sub);
    // A view lays out, and so fetches the expanded folder's rows, on the event loop.
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle());
    model.populate(sub);
    ASSERT_EQ(names(sub), QStringList{"x.txt"});
    const QPersistentModelIndex x = row("x.txt", sub);
    view.selectionModel()->select(x, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto aItem = model.itemForIndex(row("a.txt"));

    // These changes go straight to the server, and the client learns of them through the re-read.
    // Rows Sub, a.txt, b.txt become Sub, c.txt, z.txt. The old a.txt and b.txt lie next to each
    // other at rows 1 and 2, so a single removal signal covers both.
    upload(base + "c.txt", "c");
    DavClient::ClientDELETE::send(connection, url(base + "b.txt"));
    DavClient::ClientMOVE::send(connection, url(base + "a.txt"), url(base + "z.txt"));
    reRead(base);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.populate();

    EXPECT_EQ(names(), QStringList({"Sub", "c.txt", "z.txt"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets->count(), 0);
    ASSERT_TRUE(sub.isValid());
    EXPECT_EQ(model.itemForIndex(sub), subItem);
    EXPECT_TRUE(view.isExpanded(sub));
    ASSERT_TRUE(x.isValid());
    EXPECT_TRUE(view.selectionModel()->isSelected(x));
    EXPECT_EQ(model.davObjectForIndex(x)->baseName(), "x.txt");
    // The renamed document is another object: its row is new, and the node of the old one was released.
    EXPECT_NE(model.itemForIndex(row("z.txt")), aItem);
    EXPECT_EQ(model.indexForItem(aItem.get()), QModelIndex());
    // A count of 1 means that aItem here is the last owner, so neither the model nor the folder
    // item still holds the node.
    EXPECT_EQ(aItem.use_count(), 1);
    EXPECT_EQ(model.indexForDavObject(model.davObjectForIndex(x)), QModelIndex(x));
}

TEST_F(FolderRowsTest, SortsAreLayoutChangesThatKeepTheNodes)
{
    // Uploaded before show(), so the first listing already has it. Its ten bytes put it ahead of
    // a.txt with four and b.txt with one when sizes run downwards.
    upload(base + "c.txt", "cccccccccc");
    const auto item = show(&delegate);
    ASSERT_TRUE(settle());
    model.populate();
    const QPersistentModelIndex a = row("a.txt");
    const auto aItem = model.itemForIndex(a);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);

    struct Case
    {
        std::string tag;
        bool ascending;
        QStringList order;
    };
    // Each order differs from the one before it, starting from Sub, a.txt, b.txt, c.txt, so each
    // sort really moves rows.
    const Case cases[] = {
        {WebDAV::PropertyNames::DisplayName, false, {"Sub", "c.txt", "b.txt", "a.txt"}},
        {WebDAV::PropertyNames::DisplayName, true, {"a.txt", "b.txt", "c.txt", "Sub"}},
        {WebDAV::PropertyNames::GetContentLength, false, {"c.txt", "a.txt", "b.txt", "Sub"}},
    };
    for (const Case& c : cases) {
        model.sortUsingDescriptors({{key(c.tag), c.ascending}});
        EXPECT_EQ(names(), c.order) << c.tag;
        EXPECT_EQ(model.itemForIndex(a), aItem);
    }
    EXPECT_EQ(layouts.count(), 3);
    // A rebuild keeps the order in force.
    reRead(base);
    model.populate();
    EXPECT_EQ(names(), QStringList({"c.txt", "a.txt", "b.txt", "Sub"}));
    // Header clicks sort by the column's prototype.
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt", "Sub"}));
    EXPECT_EQ(resets->count(), 0);
}

TEST_F(FolderRowsTest, WithoutADelegateOrWhereItSaysNoThereAreNoRows)
{
    // The folder is read and its listing known, yet with no delegate to call an object displayable
    // no rows are made.
    const auto lonely = FolderTreeViewItem::create(gui.get(), folder(base), nullptr);
    lonely->requestClientUpdate();
    ASSERT_TRUE(settle());
    lonely->populateChildrenWithSortDescriptors({});
    EXPECT_TRUE(lonely->davTreeItems().has_value());
    EXPECT_EQ(lonely->childCount(), 0);

    // The names are set before populate(), where the delegate's answers take effect. The read
    // above has already cached the listing, so no settle() is needed in between.
    delegate.hidden = {"Sub", "b.txt"};
    show(&delegate);
    model.populate();
    EXPECT_EQ(names(), QStringList{"a.txt"});
}

TEST_F(FolderRowsTest, DataSourceIdentityNavigationAndLookup)
{
    const auto item = show(&delegate);
    ASSERT_TRUE(settle());
    model.populate();
    const auto document = object(base + "a.txt");

    const auto same = FolderTreeViewItem::create(gui.get(), folder(base), &delegate);
    // A selected object takes part in equality. With one set, isDavObject() answers for that
    // object and no longer for the folder.
    const auto opening = FolderTreeViewItem::create(gui.get(), folder(base), &delegate);
    opening->setSelectedObject(document);
    EXPECT_TRUE(item->isEqual(*same));
    EXPECT_EQ(item->hash(), same->hash());
    EXPECT_FALSE(item->isEqual(*opening));
    EXPECT_TRUE(opening->isDavObject(document));
    EXPECT_FALSE(opening->isDavObject(folder(base)));
    EXPECT_TRUE(item->isDavObject(folder(base)));
    EXPECT_FALSE(item->isDavObject(document));

    // The path ends in a slash, so its last section is empty and the folder's name is the one
    // before it: /Contents/T/ gives T.
    EXPECT_EQ(item->title(), QString::fromStdString(base).section('/', -2, -2));
    EXPECT_EQ(item->tooltip(), QString::fromStdString(base));
    // The parent source takes over the delegate. At the server root there is no parent, and the
    // result is null.
    const auto parent = std::dynamic_pointer_cast<FolderTreeViewItem>(item->parentDataSource());
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->davFolder()->path(), "/Contents/");
    EXPECT_EQ(parent->delegate(), &delegate);
    EXPECT_EQ(FolderTreeViewItem::create(gui.get(), folder("/"), &delegate)->parentDataSource(), nullptr);
    EXPECT_EQ(item->dataSourceForFolder(nullptr), nullptr);

    // A child gives its row's node, the folder itself gives the item, and an object from elsewhere
    // gives nullptr.
    EXPECT_EQ(item->findDavObject(document), model.itemForIndex(row("a.txt")));
    EXPECT_EQ(item->findDavObject(folder(base)), item);
    EXPECT_EQ(item->findDavObject(object("/Contents/Projects/plan.txt")), nullptr);
    // Every key is answered, an unknown one with a value of no definition.
    EXPECT_EQ(item->valueForKey("no such key")->prop(), nullptr);
    EXPECT_NE(item->valueForKey(key(WebDAV::PropertyNames::DisplayName))->prop(), nullptr);
}

// The column objects of a folder: its configured view columns, after the e-mail status column where the
// server does not list notifications itself.
QStringList columnIds(GuiDavClient& gui, const GuiDavFolderPtr& folder, qsizetype& viewColumns)
{
    // Hands back the number of columns configured for the folder, so that callers can tell an
    // added column from the configured ones.
    viewColumns = qsizetype(gui.client()->getViewColumns(folder->davFolder()).size());
    QStringList ids;
    for (const auto& column : FolderTreeViewItem::create(&gui, folder, nullptr)->columnData())
        ids << column->columnid();
    return ids;
}

TEST_F(FolderRowsTest, ColumnDataWhereTheServerListsNotifications)
{
    qsizetype viewColumns = 0;
    const QStringList ids = columnIds(*gui, folder("/Contents/Projects/"), viewColumns);
    EXPECT_EQ(ids.size(), viewColumns);
    EXPECT_FALSE(ids.contains("_vellox_email_status"));
}

class ColumnDataWithoutNotificationsTest : public Test::GuiSession
{
protected:
    // Runs once before the first SetUp(), so the client signs in to an emulator that lacks the
    // verb from the start.
    static void SetUpTestSuite() { startEmulatorWithout("LISTNOTIFICATIONS"); }
};

TEST_F(ColumnDataWithoutNotificationsTest, EmailStatusColumnComesFirst)
{
    ASSERT_FALSE(gui->client()->isVerbAllowed("LISTNOTIFICATIONS"));
    qsizetype viewColumns = 0;
    const QStringList ids = columnIds(*gui, folder("/Contents/Projects/"), viewColumns);
    // The status column is added to the configured ones and does not take the place of any.
    ASSERT_EQ(ids.size(), viewColumns + 1);
    EXPECT_EQ(ids.front(), "_vellox_email_status");
    EXPECT_EQ(ids.count("_vellox_email_status"), 1);
}

TEST(DummyContentPaneController, ListsNothingAndKeepsItsFields)
{
    const auto dummy = DummyContentPaneController::create();
    TreeViewItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setColumns(dummy->columnData());
    model.setRootItem(dummy->treeViewItem());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    // The controller is its own tree item. The cast names the base, so both sides point to the
    // same subobject.
    EXPECT_EQ(dummy->treeViewItem().get(), static_cast<TreeViewItem*>(dummy.get()));
    EXPECT_EQ(dummy->title(), "");
    // A null QString also equals an empty literal, so the line above would accept one.
    EXPECT_FALSE(dummy->title().isNull());
    EXPECT_EQ(dummy->rootDavObject(), nullptr);
    EXPECT_EQ(dummy->parentDataSource(), nullptr);
    EXPECT_EQ(dummy->asLocation(), nullptr);
    EXPECT_FALSE(dummy->valueForKey("displayName").has_value());
    EXPECT_FALSE(dummy->isDavObject(nullptr));
    EXPECT_FALSE(dummy->panelView());
    EXPECT_FALSE(dummy->statusMessage().has_value());
    dummy->setAction(11);
    EXPECT_EQ(dummy->action(), 11);
    {
        // The delegate dies at the end of this block while the controller lives on, which must
        // then report none instead of a dangling pointer.
        Gui::Test::DisplayingDelegate delegate;
        dummy->setDelegate(&delegate);
        EXPECT_EQ(dummy->delegate(), &delegate);
    }
    EXPECT_EQ(dummy->delegate(), nullptr);
}

} // namespace
} // namespace VelLox::Gui
