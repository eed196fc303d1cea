// The personal values page of the preferences window against a server whose home folder for alice holds a
// ".Preferences.xml" with two "mergefields" groups: the values come down at login, the table edits them in
// memory, Apply writes the local copy (replacing only the first group) and uploads it as a new version, and
// the values are what a document made from a master document is merged with.

#include "app/shell/MainWindowSuite.h"

#include "app/admin/ChangePasswordController.h"
#include "app/admin/EmailServerConfigController.h"
#include "app/configmenus/AdminCommands.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportPasswords.h"
#include "app/prefs/PersonalValuesPage.h"
#include "app/prefs/PreferencesWindow.h"
#include "app/reports/ReportController.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/prefs/MyValuesStore.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace VelLox::App::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Gui::MyValuesStore;
using Gui::PreferenceController;

class PersonalValuesEmulatorTest : public MainWindowSuite
{
protected:
    static void SetUpTestSuite()
    {
        s_repository = std::make_unique<VelLox::Test::TempDir>();
        fs::copy(fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/repository",
                 s_repository->path(), fs::copy_options::recursive);
        std::ofstream(s_repository->path() / "tree/Home/alice/.Preferences.xml")
            << "<?xml version=\"1.0\"?>\n<preferences>\n"
               "  <group name=\"mergefields\"><item key=\"Letterhead\">Old letterhead</item>"
               "<item key=\"Signature\">Alice A.</item></group>\n"
               "  <group name=\"other\"><item key=\"Keep\">me</item></group>\n"
               "  <group name=\"mergefields\"><item key=\"Letterhead\">Second letterhead</item>"
               "<item key=\"Office\">Leeds</item></group>\n"
               "</preferences>\n";
        VelLox::Test::Emulator::Options options;
        options.repository = s_repository->path();
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        MainWindowSuite::TearDownTestSuite();
        s_repository.reset();
    }

    PersonalValuesEmulatorTest() { window(); }

    // Logs in as alice, waits for the document to come down and opens the personal values page.
    PersonalValuesPage* openPage()
    {
        login();
        const QString local = MyValuesStore::localFile(*m_window->selectedServer());
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return QFile::exists(local); }, 30s))
            << local.toStdString();
        m_window->dispatch(QStringLiteral("onPreferences"));
        PreferencesWindow* prefs = m_window->configMenus().commands().preferencesWindow();
        EXPECT_TRUE(prefs && prefs->isVisible());
        if (!prefs)
            return nullptr;
        prefs->resize(720, 640);
        prefs->showPageOf(prefs->personalValues());
        return prefs->personalValues();
    }
    static QStringList column(QTableWidget* table, int column)
    {
        QStringList out;
        for (int row = 0; row < table->rowCount(); ++row)
            out << (table->item(row, column) ? table->item(row, column)->text() : QString());
        return out;
    }
    // Appends `suffix` to the first value and waits for Apply to come on; the suite's earlier tests may
    // have applied values already, so the edit must differ from what is there. Returns the new text.
    static QString editFirstValue(PersonalValuesPage* page, const QString& suffix)
    {
        QTableWidget* table = page->table();
        const QString edited = column(table, 1).value(0) + suffix;
        table->item(0, 1)->setText(edited);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return page->applyButton()->isEnabled(); }));
        return edited;
    }
    static QString localText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList alertTexts()
    {
        QStringList out;
        for (const auto& request : m_test.alerts().requests())
            out << request.title + QLatin1Char('|') + request.message;
        return out;
    }

    static inline std::unique_ptr<VelLox::Test::TempDir> s_repository;
};

TEST_F(PersonalValuesEmulatorTest, ValuesComeDownAtLoginAndApplyUploadsTheEdits)
{
    PersonalValuesPage* page = openPage();
    ASSERT_TRUE(page);
    QTableWidget* table = page->table();
    EXPECT_TRUE(table->isEnabled());
    EXPECT_TRUE(page->addButton()->isEnabled());
    // Both groups are read; the later one wins on the shared key.
    EXPECT_EQ(column(table, 0), (QStringList{"Letterhead", "Office", "Signature"}));
    EXPECT_EQ(column(table, 1), (QStringList{"Second letterhead", "Leeds", "Alice A."}));
    EXPECT_FALSE(page->applyButton()->isEnabled());
    EXPECT_FALSE(
        VelLox::Test::grabToPng(page->window(), QStringLiteral("preferences-personal-values")).isEmpty());

    // An edit stays in memory: it is what masters are merged with, and a disconnect would ask first.
    table->item(0, 1)->setText(QStringLiteral("York letterhead"));
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return column(table, 1).value(0) == QLatin1String("York letterhead"); }));
    EXPECT_TRUE(page->applyButton()->isEnabled());
    EXPECT_TRUE(page->revertButton()->isEnabled());
    EXPECT_EQ(PreferenceController::getMyValues().value(QStringLiteral("Letterhead")),
              QStringLiteral("York letterhead"));
    EXPECT_EQ(page->warningOnDisconnect(),
              QStringLiteral("The following preference changes are pending:\n * MyValues"));

    // Renaming to two characters is refused and the old name comes back.
    m_test.alerts().answer({0, false, {}});
    table->item(2, 0)->setText(QStringLiteral("Si"));
    EXPECT_TRUE(alertTexts().contains(QStringLiteral("VelLox|key too short!")))
        << alertTexts().join('\n').toStdString();
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return column(table, 0).value(2) == QLatin1String("Signature"); }));

    // Removing without a selection says so; with one, the value goes.
    table->clearSelection();
    m_test.alerts().answer({0, false, {}});
    page->removeButton()->click();
    EXPECT_TRUE(alertTexts().contains(QStringLiteral("VelLox|You must select a row first")));
    table->selectRow(1);
    page->removeButton()->click();
    EXPECT_EQ(column(table, 0), (QStringList{"Letterhead", "Signature"}));

    s_emulator->clearRequests();
    page->applyButton()->click();
    // Apply and Revert are off at once, while the upload still runs.
    EXPECT_FALSE(page->applyButton()->isEnabled());
    EXPECT_FALSE(page->revertButton()->isEnabled());
    EXPECT_TRUE(page->warningOnDisconnect().isEmpty());

    // Only the first group was replaced, by one appended last: the second group's "Office" comes back on
    // reading, while the applied letterhead wins over the second group's.
    const QString local = MyValuesStore::localFile(*m_window->selectedServer());
    const QString written = localText(local);
    EXPECT_FALSE(written.contains(QStringLiteral("Old letterhead"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("<group name=\"other\">"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("<item key=\"Office\">Leeds</item>")))
        << written.toStdString();
    EXPECT_EQ(column(table, 0), (QStringList{"Letterhead", "Office", "Signature"}));
    EXPECT_EQ(column(table, 1), (QStringList{"York letterhead", "Leeds", "Alice A."}));

    // The upload reaches the server as a new version of the document in the home folder.
    const fs::path onServer = s_emulator->repository() / "tree/Home/alice/.Preferences.xml";
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            std::ifstream in(onServer);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("York letterhead") != std::string::npos;
        },
        30s));
    bool sentToTheDocument = false;
    for (const auto& request : s_emulator->requests())
        if (request.target.find(".Preferences.xml") != std::string::npos && request.method != "GET" &&
            request.method != "PROPFIND" && request.method != "HEAD")
            sentToTheDocument = true;
    EXPECT_TRUE(sentToTheDocument);
}

// Apply shows its upload in the main window's progress window; Cancel there stops it with the values still
// pending, and the next Apply sends them with the comment the server's version history shows.
TEST_F(PersonalValuesEmulatorTest, ApplyShowsTheUploadAndCancelKeepsTheValuesPending)
{
    PersonalValuesPage* page = openPage();
    ASSERT_TRUE(page);
    QTableWidget* table = page->table();
    const QString edited = editFirstValue(page, QStringLiteral(", cancelled"));

    VelLox::Test::Emulator::Fault held;
    held.action = "hold";
    held.method = "PUT";
    held.path = "/Home/alice/.Preferences.xml";
    s_emulator->addFault(held);
    m_test.userDefaults().setValue(QStringLiteral("Logging"), 3);
    VelLox::Test::LogCapture log;
    const auto savedLines = [&log] {
        QStringList lines;
        for (const auto& line : log.core())
            if (line.text.find("Saved preferences: success=") != std::string::npos)
                lines << QString::fromStdString(line.text);
        return lines;
    };
    page->applyButton()->click();
    QWidget* sheet = m_window->progressWindow().window();
    ASSERT_TRUE(VelLox::Test::waitUntil([sheet] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->parentWidget(), &*m_window);
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_TRUE(cancel && cancel->isVisible() && cancel->isEnabled());
    EXPECT_FALSE(page->applyButton()->isEnabled());
    cancel->click();
    s_emulator->releaseHeld();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !savedLines().isEmpty(); }, 30s));
    EXPECT_TRUE(VelLox::Test::waitUntil([sheet] { return !sheet->isVisible(); }));
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(savedLines().size(), 1) << savedLines().join('\n').toStdString();
    EXPECT_TRUE(savedLines().value(0).endsWith(QStringLiteral("success=No")))
        << savedLines().join('\n').toStdString();
    EXPECT_TRUE(page->applyButton()->isEnabled());
    EXPECT_TRUE(page->revertButton()->isEnabled());
    EXPECT_FALSE(page->warningOnDisconnect().isEmpty());
    EXPECT_EQ(column(table, 1).value(0), edited);

    s_emulator->clearFaults();
    s_emulator->clearRequests();
    page->applyButton()->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return savedLines().size() == 2; }, 30s));
    EXPECT_TRUE(savedLines().value(1).endsWith(QStringLiteral("success=Yes")))
        << savedLines().join('\n').toStdString();
    EXPECT_FALSE(page->applyButton()->isEnabled());
    bool commented = false;
    std::string seen;
    for (const auto& request : s_emulator->requests()) {
        if (request.target.find(".Preferences.xml") == std::string::npos)
            continue;
        seen += request.method + " " + request.target + "\n";
        if (request.method == "PROPPATCH" && request.body.find("Created in Preferences") != std::string::npos)
            commented = true;
    }
    EXPECT_TRUE(commented) << seen;
}

// Apply on the personal values page uploads them and nothing else: a field typed on another page and not
// yet stored (the Kerberos server, kept when the window closes) keeps what was typed, and the preferences
// window stays the one in front.
TEST_F(PersonalValuesEmulatorTest, ApplyKeepsWhatIsTypedOnTheOtherPagesAndTheWindowInFront)
{
    PersonalValuesPage* page = openPage();
    ASSERT_TRUE(page);
    PreferencesWindow* prefs = m_window->configMenus().commands().preferencesWindow();
    auto* kerberos = prefs->findChild<QLineEdit*>(QStringLiteral("kerberosServer"));
    ASSERT_TRUE(kerberos);
    prefs->showPageOf(kerberos);
    prefs->activateWindow();
    kerberos->setFocus();
    kerberos->selectAll();
    QTest::keyClicks(kerberos, QStringLiteral("kdc.example.org"));
    prefs->showPageOf(page);
    editFirstValue(page, QStringLiteral(", applied"));
    m_test.userDefaults().setValue(QStringLiteral("Logging"), 3);
    VelLox::Test::LogCapture log;
    const auto saved = [&log] {
        for (const auto& line : log.core())
            if (line.text.find("Saved preferences: success=Yes") != std::string::npos)
                return true;
        return false;
    };
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(VelLox::Test::waitUntil(saved, 30s));
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(kerberos->text(), "kdc.example.org") << "Apply on another page undid the typed Kerberos server";
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return QApplication::activeWindow() == prefs; }))
        << "the preferences went behind the main window";
    // Brought forward again from the menu, it still holds what was typed.
    m_window->dispatch(QStringLiteral("onPreferences"));
    EXPECT_EQ(kerberos->text(), "kdc.example.org") << "bringing the window forward undid the typed Kerberos server";
    prefs->close();
    EXPECT_EQ(PreferenceController::kerberosServer(), "kdc.example.org");
}

// A quit with personal values not yet applied asks first; keeping the connection brings the closed
// preferences window back with the edit still in it, so the user can apply it.
TEST_F(PersonalValuesEmulatorTest, CancelShutdownBringsThePendingValuesForward)
{
    PersonalValuesPage* page = openPage();
    ASSERT_TRUE(page);
    QTableWidget* table = page->table();
    const QString edited = editFirstValue(page, QStringLiteral(", draft"));
    PreferencesWindow* prefs = m_window->configMenus().commands().preferencesWindow();
    ASSERT_TRUE(prefs);
    prefs->close();
    ASSERT_FALSE(prefs->isVisible());

    m_test.alerts().answer({0, false, {}});
    EXPECT_FALSE(m_window->shutdown());
    EXPECT_EQ(m_test.alerts().requests().back().buttons, QStringList({"Cancel Shutdown", "Ignore Changes"}));
    EXPECT_TRUE(m_window->isConnected());
    EXPECT_TRUE(prefs->isVisible()) << "the window with the pending values stayed closed";
    EXPECT_EQ(column(table, 1).value(0), edited);
    EXPECT_TRUE(page->applyButton()->isEnabled());
}

TEST_F(PersonalValuesEmulatorTest, AddingOffersTheMergeTagsAndRevertDropsTheEdits)
{
    PersonalValuesPage* page = openPage();
    ASSERT_TRUE(page);
    // The suite's first test may have applied values to the server's document already.
    const QStringList before = column(page->table(), 1);
    const QString letterhead = PreferenceController::getMyValues().value(QStringLiteral("Letterhead"));
    ASSERT_FALSE(before.isEmpty());
    page->addButton()->click();
    QWidget* picker = nullptr;
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        picker = page->window()->findChild<QWidget*>(QStringLiteral("addMyValuePicker"));
        return picker && picker->isVisible();
    }));
    // Named as the page names the values, not by the internal name of the preference.
    EXPECT_EQ(picker->windowTitle(), "Add Personal Value...");
    auto* tags = picker->findChild<QComboBox*>(QStringLiteral("setablePropertiesLOV"));
    ASSERT_TRUE(tags);
    // Only the "MERGE:/" tags of the server are offered.
    ASSERT_EQ(tags->count(), 1);
    EXPECT_EQ(tags->itemText(0), QStringLiteral("Letterhead"));
    auto* value = picker->findChild<QPlainTextEdit*>(QStringLiteral("setPropertyField"));
    ASSERT_TRUE(value);
    value->setPlainText(QStringLiteral("Blue paper"));
    EXPECT_FALSE(VelLox::Test::grabToPng(picker, QStringLiteral("preferences-add-personal-value")).isEmpty());
    auto* ok = picker->findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_TRUE(ok && ok->isEnabled());
    ok->click();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return column(page->table(), 1).value(0) == QLatin1String("Blue paper"); }));
    EXPECT_TRUE(page->applyButton()->isEnabled());

    page->revertButton()->click();
    EXPECT_FALSE(page->applyButton()->isEnabled());
    EXPECT_EQ(column(page->table(), 1), before);
    EXPECT_EQ(PreferenceController::getMyValues().value(QStringLiteral("Letterhead")), letterhead);
}

// A server without "MERGE:/" tags has nothing to add: the page says so and opens no picker.
TEST_F(PersonalValuesEmulatorTest, AddingWithoutMergeTagsSaysSoAndOpensNoPicker)
{
    PersonalValuesPage* page = openPage();
    ASSERT_TRUE(page);
    Gui::GuiDavClient* server = m_window->selectedServer().get();
    server->client()->setMetaTagDefList(Properties::PropertyDefList());
    server->unsetTags();
    m_test.alerts().answer({0, false, {}});
    page->addButton()->click();
    EXPECT_TRUE(alertTexts().contains(QStringLiteral("VelLox|There are no tags available for MERGE")))
        << alertTexts().join('\n').toStdString();
    QWidget* picker = page->window()->findChild<QWidget*>(QStringLiteral("addMyValuePicker"));
    EXPECT_TRUE(!picker || !picker->isVisible());
    EXPECT_FALSE(page->applyButton()->isEnabled());
}

} // namespace
} // namespace VelLox::App::Test
