/*
 * Checks a list with one row for each version of a document. The tests change the client document
 * directly and then call populateChildrenWithSortDescriptors, because rows follow the document
 * only when the list is populated again. Rows are judged by version names and by object addresses,
 * so that a refresh is seen to keep the rows it already had.
 */
#include "app/history/DocumentContentPaneDataSource.h"

#include "common/Exception.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davlib/WebDavNames.h"
#include "guilib/browser/VersionTreeViewItem.h"
#include "guilib/model/GuiDavVersion.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

class DocumentContentPaneDataSourceTest : public ::testing::Test
{
protected:
    // Members are initialised in the order written and each builds on earlier ones, so the order
    // must stay. The source is built over the same client document that core points to, which is
    // how a change to core shows up at the next population.
    std::shared_ptr<DavClient::WebDavClient> tree =
        VelLox::Test::CachedTreeBuilder()
            .add({{.path = "/Contents/plan.txt", .versions = {"1", "2", "3"}},
                  {.path = "/Contents/other.txt", .versions = {"1"}}})
            .build();
    std::shared_ptr<DavClient::DavDocument> core = tree->findKnownDocument("/Contents/plan.txt");
    GuiDavDocumentPtr document = GuiDavDocument::createWithDocument(core);
    std::shared_ptr<DocumentContentPaneDataSource> source =
        std::make_shared<DocumentContentPaneDataSource>(nullptr, document, nullptr);

    std::shared_ptr<DavClient::DavDocumentVersion> addVersion(const std::string& name)
    {
        // Touches only the client document, not the source, so the worker thread below can call it
        // while the list is rebuilt.
        auto version = core->addVersion(DavClient::VersionID(name),
                                        Net::URL(core->getUrl().toString() + "?version=" + name));
        version->setProperty(WebDAV::PropertyNames::VersionName, DavClient::StringPropertyValue::create(name));
        return version;
    }
    QList<const void*> rowIdentities() const
    {
        // Addresses are only compared, never followed, since the row behind one may be gone after
        // a refresh.
        QList<const void*> rows;
        for (int i = 0; i < source->childCount(); ++i)
            rows << source->childAtIndex(i).get();
        return rows;
    }
    QStringList rowVersions() const
    {
        QStringList rows;
        for (int i = 0; i < source->childCount(); ++i)
            rows << source->childAtIndex(i)->rootDavObject()->asVersion()->versionID();
        return rows;
    }
};

TEST_F(DocumentContentPaneDataSourceTest, ListsNothingBeforeTheFirstPopulation)
{
    EXPECT_EQ(source->childCount(), 0);
    EXPECT_EQ(source->childAtIndex(0), nullptr);
    source->sortUsingDescriptors({{"version", false}});
    EXPECT_FALSE(source->davTreeItems().has_value());
    EXPECT_EQ(source->title(), "plan.txt");
    EXPECT_EQ(source->rootDavObject(), document);
    EXPECT_FALSE(source->expandable());
    EXPECT_EQ(source->parentDataSource(), nullptr);
    EXPECT_THROW(source->asLocation(), VelLox::Exception);
}

TEST_F(DocumentContentPaneDataSourceTest, RowsKeepTheirIdentityAcrossRefreshes)
{
    source->populateChildrenWithSortDescriptors({});
    EXPECT_EQ(rowVersions(), QStringList({"1", "2", "3"}));
    const QList<const void*> before = rowIdentities();

    // A refresh that adds a version keeps the three rows and adds one.
    addVersion("4");
    source->populateChildrenWithSortDescriptors({});
    EXPECT_EQ(rowVersions(), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(rowIdentities().mid(0, 3), before);

    // A version gone from the cache takes its row with it; the others stay.
    core->removeChild(core->getVersion(DavClient::VersionID("2")));
    source->populateChildrenWithSortDescriptors({});
    EXPECT_EQ(rowVersions(), QStringList({"1", "3", "4"}));
    EXPECT_EQ(rowIdentities().at(0), before.at(0));
    // With version 2 gone, the row of version 3 moves from index 2 to index 1 but stays the same
    // object.
    EXPECT_EQ(rowIdentities().at(1), before.at(2));
}

TEST_F(DocumentContentPaneDataSourceTest, FindsTheDocumentAndItsVersionsOnly)
{
    EXPECT_EQ(source->findDavObject(document), source);
    // A wrapper made here, not one taken from a row, so the search must match the version it
    // stands for and not the pointer.
    const GuiDavObjectPtr second = GuiDavVersion::createWithVersion(core->getVersion(DavClient::VersionID("2")));
    EXPECT_EQ(source->findDavObject(second), nullptr); // no rows yet
    source->populateChildrenWithSortDescriptors({});
    const TreeViewItemPtr row = source->findDavObject(second);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->rootDavObject()->isDavObject(second.get()));
    const auto other = GuiDavDocument::createWithDocument(tree->findKnownDocument("/Contents/other.txt"));
    EXPECT_EQ(source->findDavObject(other), nullptr);
    // The other document also has a version named 1, so a match by version name alone would find a
    // wrong row here.
    EXPECT_EQ(source->findDavObject(other->version(0)), nullptr);
}

TEST_F(DocumentContentPaneDataSourceTest, AVersionIsMatchedAgainstTheStoredSelection)
{
    const GuiDavObjectPtr first = document->version(0);
    const GuiDavObjectPtr second = document->version(1);
    EXPECT_TRUE(source->isDavObject(document));
    EXPECT_FALSE(source->isDavObject(first));
    // Before a selection is stored the document matches and the version does not; afterwards a
    // version matches only if it is the stored one.
    source->setSelectedObject(second);
    EXPECT_FALSE(source->isDavObject(first));
    EXPECT_TRUE(source->isDavObject(document->version(1)));
}

// Runs under ThreadSanitizer: the job-queue worker adds versions while the list is rebuilt.
TEST_F(DocumentContentPaneDataSourceTest, WorkerAddsVersionsWhileTheListIsRebuilt)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        // Names 10 to 59 make 50 new versions and clash with none of the first three, hence 3 + 50
        // = 53 rows at the end.
        for (int i = 10; i < 60; ++i)
            addVersion(std::to_string(i));
        done = true;
    });
    while (!done)
        source->populateChildrenWithSortDescriptors({});
    worker.join();
    // The last pass in the loop may have begun before the final version was added, so one more
    // runs after the join.
    source->populateChildrenWithSortDescriptors({});
    EXPECT_EQ(source->childCount(), 53);
}

} // namespace
} // namespace VelLox::App
