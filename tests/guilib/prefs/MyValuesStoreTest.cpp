#include "guilib/prefs/MyValuesStore.h"

#include "../transfer/TransferSuite.h"

#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/prefs/PreferencesClient.h"

#include <QDir>

#include <algorithm>

namespace VelLox::Test {
namespace {

class FakeClient : public Gui::PreferencesClient
{
public:
    Gui::GuiDavClient* selectedConnection() const override { return connection; }
    QWidget* preferencesParentWindow() const override { return nullptr; }
    void refreshCopyLinkMenus() override {}
    void validateToolbar() override {}
    Gui::GuiDavClient* connection = nullptr;
};

class MyValuesStoreTest : public TransferSuite
{
protected:
    void SetUp() override
    {
        TransferSuite::SetUp();
        client.connection = connection.get();
        Gui::PreferenceController::setClientController(&client);
    }
    void TearDown() override
    {
        Gui::PreferenceController::setClientController(nullptr);
        TransferSuite::TearDown();
    }
    bool uploaded()
    {
        const auto sent = changes();
        return std::find(sent.begin(), sent.end(), "PUT /Home/alice/.Preferences.xml") != sent.end();
    }

    FakeClient client;
};

TEST_F(MyValuesStoreTest, ApplyWritesTheLocalCopyUploadsItAndReadsItBack)
{
    auto& store = Gui::MyValuesStore::instance();
    const auto file = Gui::MyValuesStore::localFile(*connection);
    ASSERT_FALSE(file.isEmpty());
    QFile::remove(file);
    EXPECT_TRUE(Gui::PreferenceController::getMyValues().isEmpty());
    store.setValue("Firm", "Acme & Sons");
    EXPECT_TRUE(store.hasEdits());
    // Edits are what every reader sees until they are applied or reverted.
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Acme & Sons");

    QString error;
    ASSERT_TRUE(store.apply(&error)) << error.toStdString();
    EXPECT_FALSE(store.hasEdits());
    EXPECT_EQ(Gui::PersonalValuesFile::read(file), (Gui::MyValues{{"Firm", "Acme & Sons"}}));
    EXPECT_TRUE(waitUntil([&] { return uploaded(); }));
    EXPECT_TRUE(queueIdle());
    EXPECT_EQ(Gui::PreferenceController::getMyValues(), (Gui::MyValues{{"Firm", "Acme & Sons"}}));

    store.setValue("Town", "Oslo");
    store.revert();
    EXPECT_EQ(Gui::PreferenceController::getMyValues(), (Gui::MyValues{{"Firm", "Acme & Sons"}}));
}

TEST_F(MyValuesStoreTest, FailedWriteUploadsNothingAndKeepsTheEdits)
{
    auto& store = Gui::MyValuesStore::instance();
    const auto file = Gui::MyValuesStore::localFile(*connection);
    const auto folder = QFileInfo(file).absolutePath();
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Gui::PreferenceController::getMyValues();
    store.setValue("Firm", "Kept");
    QString error;
    EXPECT_FALSE(store.apply(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(store.hasEdits());
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Kept");
    EXPECT_TRUE(queueIdle());
    EXPECT_FALSE(uploaded());
    QFile::remove(folder);
    store.revert();
}

TEST_F(MyValuesStoreTest, EditsStayWhileAnotherServerIsSelected)
{
    auto& store = Gui::MyValuesStore::instance();
    QFile::remove(Gui::MyValuesStore::localFile(*connection));
    Gui::PreferenceController::getMyValues();
    store.setValue("Firm", "Unapplied");
    Gui::GuiDavClient other(services.services());
    client.connection = &other;
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Unapplied");
    client.connection = connection.get();
    EXPECT_TRUE(store.hasEdits());
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Unapplied");
    store.revert();
    EXPECT_TRUE(Gui::PreferenceController::getMyValues().isEmpty());
}

} // namespace
} // namespace VelLox::Test
