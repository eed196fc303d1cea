/*
 * Checks the tag editing table over the connection that the suite provides. The fixture fetches
 * the tag definitions, and folder() loads a collection before the table gets it. The test then
 * follows values through the table: refresh turns the folder and the remembered answers into rows,
 * an editor's choice goes into its row, and getProperties collects the rows into a property
 * update.
 */
#include "guilib/tags/TagEditController.h"

#include "davclient/client/DavCollection.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/model/GuiDavObject.h"

#include <QtWidgets/QComboBox>

namespace VelLox::Gui {
namespace {

class TagEditServerTest : public VelLox::Test::ConnectionSuite
{
protected:
    void SetUp() override
    {
        ConnectionSuite::SetUp();
        // The base class sets up first, because this line already uses the connection.
        connection->runServingEvents([this] { connection->client()->retrieveMetaTags(); }, false);
        connection->unsetTags();
    }
    GuiDavObjectPtr folder(const std::string& path)
    {
        std::shared_ptr<DavClient::DavObject> collection = connection->client()->getCollection(path);
        connection->ensureChildUpdate(GuiDavObject::createWithObject(collection));
        connection->ensureBasicUpdate(GuiDavObject::createWithObject(collection));
        return GuiDavObject::createWithObject(collection);
    }
};

TEST_F(TagEditServerTest, RefreshOffersTheFolderTagsAfterTheComment)
{
    TagEditController table(services.services());
    table.setConnection(connection.get());
    table.forgetPreviousAnswers();
    table.refresh();
    EXPECT_TRUE(table.tagRows().isEmpty());

    table.setCollection(folder("/Home/alice/Clients/"));
    // The answer goes in before the refresh, which then gives the Priority row the value 3.
    table.previousAnswers()->insert("VELLOX:/Priority", "3");
    table.refresh();
    std::vector<std::tuple<QString, QString, bool>> rows;
    for (const TagEditRowPtr& row : table.tagRows())
        rows.emplace_back(TagEditController::propNameForRow(*row), row->tagValue(), row->isMandatory());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(std::get<1>(rows[0]), "");
    EXPECT_TRUE(table.tagRows()[0]->canbeMultiline());
    EXPECT_EQ(rows[1], std::make_tuple(QString("VELLOX:/Account"), QString("Acme Ltd"), true));
    EXPECT_EQ(rows[2], std::make_tuple(QString("VELLOX:/Signed"), QString(""), true));
    EXPECT_EQ(rows[3], std::make_tuple(QString("VELLOX:/Summary"), QString(""), false));
    EXPECT_EQ(rows[4], std::make_tuple(QString("VELLOX:/Priority"), QString("3"), false));
    EXPECT_TRUE(table.tagRows()[3]->canbeMultiline());
    // Signed is mandatory and still empty at this point.
    EXPECT_FALSE(table.areAllTagsValid());

    // A pick list whose values carry a real value stores the value it shows.
    auto* account = table.valueEditor(1)->findChild<QComboBox*>();
    ASSERT_NE(account, nullptr);
    account->setCurrentIndex(account->findText("Globex Corporation"));
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the test emits it
    // itself.
    Q_EMIT account->activated(account->currentIndex());
    EXPECT_EQ(table.tagRows()[1]->tagValue(), "Globex Corporation");
    table.addTag("VELLOX:/Reviewer", "alice", false);
    const TagEditRowPtr reviewer = table.tagRows().back();
    ASSERT_TRUE(reviewer->choices());
    auto* users = table.valueEditor(5)->findChild<QComboBox*>();
    ASSERT_NE(users, nullptr);
    EXPECT_NE(users->currentText(), "alice");
    // The box shows a text other than the stored name, so bob is looked up by item data; findData
    // returns -1 when nothing matches.
    const int bob = users->findData("bob");
    ASSERT_GE(bob, 0);
    users->setCurrentIndex(bob);
    Q_EMIT users->activated(bob);
    // Here the item's data is stored, while the Account pick list above stores the text it shows.
    EXPECT_EQ(reviewer->tagValue(), "bob");

    Properties::PropPatchProperties properties;
    table.getProperties(properties);
    EXPECT_EQ(properties.getString("VELLOX:/Account"), "Globex Corporation");
    EXPECT_EQ(properties.getString("VELLOX:/Reviewer"), "bob");
    EXPECT_EQ(properties.getString("VELLOX:/Priority"), "3");
    table.resize(620, 300);
    VelLox::Test::grabToPng(&table, "TagEditTableClientFolder");
}

} // namespace
} // namespace VelLox::Gui
