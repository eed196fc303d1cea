/*
 * Tests how edited personal values travel: setValue() keeps them as edits, apply() writes the
 * local file and uploads it, revert() goes back to the values last in force. Readers go through
 * PreferenceController, which finds the connection and the progress sheet through a fake client.
 * The store is one object for the whole process, so each test ends with revert() to leave no edits
 * to the next.
 */
#include "guilib/prefs/MyValuesStore.h"

#include "../bridge/LogCapture.h"
#include "../transfer/TransferSuite.h"

#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/prefs/PreferencesClient.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace VelLox::Test {
namespace {

// Stands in for the application. It owns neither pointer; tests may change the connection to act
// as if another server were selected.
class FakeClient : public Gui::PreferencesClient
{
public:
    Gui::GuiDavClient* selectedConnection() const override { return connection; }
    QWidget* preferencesParentWindow() const override { return nullptr; }
    Gui::ProgressMonitor* focusedProgressController() const override { return progress; }
    void refreshCopyLinkMenus() override {}
    void validateToolbar() override {}
    Gui::GuiDavClient* connection = nullptr;
    Gui::ProgressMonitor* progress = nullptr;
};

class MyValuesStoreTest : public TransferSuite
{
protected:
    // The controller keeps a plain pointer to the client, which is a member of this fixture.
    // TearDown takes it back before the fixture is destroyed.
    void SetUp() override
    {
        TransferSuite::SetUp();
        client.connection = connection.get();
        client.progress = sheet.get();
        Gui::PreferenceController::setClientController(&client);
    }
    void TearDown() override
    {
        Gui::PreferenceController::setClientController(nullptr);
        TransferSuite::TearDown();
    }
    // Looks through the changes the server has recorded so far. It takes a new list on each call,
    // so it can be polled while the upload is under way.
    bool uploaded()
    {
        const auto sent = changes();
        return std::find(sent.begin(), sent.end(), "PUT /Home/alice/.Preferences.xml") != sent.end();
    }

    FakeClient client;
};

// Follows a value through all its stations: edit, local file, server, and reading back. The
// ampersand also checks that text is escaped in the XML and restored.
TEST_F(MyValuesStoreTest, ApplyWritesTheLocalCopyUploadsItAndReadsItBack)
{
    auto& store = Gui::MyValuesStore::instance();
    const auto file = Gui::MyValuesStore::localFile(*connection);
    ASSERT_FALSE(file.isEmpty());
    // An earlier test may have left the file, and the values must start out empty.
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
    // The local file is complete when apply() returns, but the upload runs on afterwards and has
    // to be waited for.
    EXPECT_TRUE(waitUntil([&] { return uploaded(); }));
    EXPECT_TRUE(queueIdle());
    EXPECT_EQ(Gui::PreferenceController::getMyValues(), (Gui::MyValues{{"Firm", "Acme & Sons"}}));

    // Town was never applied, so revert() drops it, while the applied Firm stays.
    store.setValue("Town", "Oslo");
    store.revert();
    EXPECT_EQ(Gui::PreferenceController::getMyValues(), (Gui::MyValues{{"Firm", "Acme & Sons"}}));
}

TEST_F(MyValuesStoreTest, FailedWriteUploadsNothingAndKeepsTheEdits)
{
    auto& store = Gui::MyValuesStore::instance();
    const auto file = Gui::MyValuesStore::localFile(*connection);
    const auto folder = QFileInfo(file).absolutePath();
    // The folder is replaced by a plain file of the same name, so neither it nor the file inside
    // can be made. The parent is created first because the blocker itself needs a place.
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
    // The queue must be idle before looking for an upload, or one still waiting in it would be
    // missed.
    EXPECT_TRUE(queueIdle());
    EXPECT_FALSE(uploaded());
    // Takes the blocker away, so that later tests can create the folder again.
    QFile::remove(folder);
    store.revert();
}

TEST_F(MyValuesStoreTest, EditsStayWhileAnotherServerIsSelected)
{
    auto& store = Gui::MyValuesStore::instance();
    QFile::remove(Gui::MyValuesStore::localFile(*connection));
    Gui::PreferenceController::getMyValues();
    store.setValue("Firm", "Unapplied");
    // This second connection is never signed in. Selecting it must neither drop the pending edit
    // nor hide it from readers.
    Gui::GuiDavClient other(services.services());
    client.connection = &other;
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Unapplied");
    // Set back before the end of the test, because the other connection is a local object and the
    // client would keep pointing to it.
    client.connection = connection.get();
    EXPECT_TRUE(store.hasEdits());
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Unapplied");
    store.revert();
    EXPECT_TRUE(Gui::PreferenceController::getMyValues().isEmpty());
}

// Stopping the upload from its progress window leaves the server without the values: they stay pending,
// and the working copy is the server's again, so Revert really goes back.
TEST_F(MyValuesStoreTest, StoppedUploadKeepsTheValuesAsEdits)
{
    auto& store = Gui::MyValuesStore::instance();
    const auto file = Gui::MyValuesStore::localFile(*connection);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString error;
    ASSERT_TRUE(Gui::PersonalValuesFile::write(file, {{"Firm", "Before"}}, &error)) << error.toStdString();
    // Kept as raw text, to see later that the file is restored character by character and not
    // merely with equal values.
    const std::string original = read(file.toStdString());
    int restored = 0;
    store.setEditsRestored([&restored] { ++restored; });
    // The file was written without the store. Anything it still holds is dropped before the values
    // are read again.
    store.revert();
    Gui::PreferenceController::getMyValues();
    store.setValue("Firm", "After");

    services.userDefaults().setValue("Logging", 3);
    LogCapture log;
    ASSERT_TRUE(store.apply(&error)) << error.toStdString();
    ASSERT_FALSE(sheet->calls.isEmpty());
    EXPECT_TRUE(sheet->calls.front().startsWith("start")) << sheet->calls.join('|').toStdString();
    EXPECT_TRUE(sheet->indeterminate());
    // From here on the store counts the values as applied, though the upload isn't finished. The
    // cancel below has to turn them into edits again.
    EXPECT_FALSE(store.hasEdits());
    sheet->pressCancel();
    EXPECT_TRUE(waitUntil([&] { return restored > 0; }));
    EXPECT_TRUE(queueIdle());
    // One more round of events, so that a second call of the callback would show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(restored, 1);
    int logged = 0;
    // Counts the result lines whatever their outcome: one result, and the next check says it is
    // "No".
    for (const auto& line : log.core())
        logged += line.text.find("Saved preferences: success=") != std::string::npos;
    EXPECT_EQ(logged, 1);
    EXPECT_TRUE(log.coreContains("Saved preferences: success=No"));
    EXPECT_TRUE(store.hasEdits());
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "After");
    EXPECT_EQ(read(file.toStdString()), original);

    store.revert();
    EXPECT_EQ(Gui::PreferenceController::getMyValues().value("Firm"), "Before");
    // The callback refers to a local variable of this test and must not stay in the shared store.
    store.setEditsRestored({});
}

} // namespace
} // namespace VelLox::Test
