/*
 * Operates the preferences window through its named child controls and checks what reaches the
 * user defaults, at which moment, and what the controls show afterwards. The fixture puts the
 * window and the static PreferenceController on the same store, so a test can read a value through
 * either. A test that writes to the store directly usually calls setupControls() next, to have the
 * controls show it. Later tests turn to layout, tab order, focus, the mouse wheel and Escape, and
 * to what closing the window does with text that was typed but not confirmed.
 */
#include "app/prefs/PreferencesWindow.h"

#include "app/TabOrder.h"

#include "app/prefs/PersonalValuesPage.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/scripts/ServerProgramRunner.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QAbstractItemView>

#include <gtest/gtest.h>

#include <cstdlib>

namespace VelLox::App {
namespace {

using Gui::ClipboardOptions;
using Gui::PreferenceController;

class PreferencesWindowTest : public ::testing::Test
{
public:
    // The defaults and the administrator flag are static state shared by all tests of the process,
    // so both are set before the window is built; every test starts as an ordinary user.
    PreferencesWindowTest()
    {
        PreferenceController::setDefaults(&m_test.userDefaults());
        PreferencesWindow::setAdminUser(false);
        m_window.emplace(m_test.services());
        m_window->resize(720, 640);
        m_window->showWindow();
    }
    ~PreferencesWindowTest() override
    {
        // The window goes first, while the store still exists. Then the static pointer is cleared,
        // because m_test and its store are destroyed right after this body and the next test must
        // not find the old address.
        m_window.reset();
        PreferencesWindow::setAdminUser(false);
        PreferenceController::setDefaults(nullptr);
    }

    // Finds a control by object name at any depth. T may be a base class such as QWidget or
    // QAbstractButton. A missing name only records a failure and returns null, so a caller that
    // uses the result at once crashes just after the name was reported.
    template <typename T> T* control(const char* name)
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Chooses the item tagged `tag` as the user does.
    void choose(const char* name, int tag)
    {
        auto* combo = control<QComboBox>(name);
        const int index = combo->findData(tag);
        // findData() gives -1 for an unknown tag. The assertion then leaves choose() only; the
        // calling test goes on.
        ASSERT_GE(index, 0) << name << " " << tag;
        combo->setCurrentIndex(index);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // it is sent by hand. It goes out even when the item was already the current one.
        Q_EMIT combo->activated(index);
    }
    QVariant stored(const QString& key) { return m_test.userDefaults().value(key); }
    // Types `text` over what a number or text field holds, as the user does, without confirming it.
    static void typeInto(QWidget* field, const QString& text)
    {
        // The text is selected first so that the first key replaces it. Anything that is not a
        // spin box has to be a QLineEdit, as the cast below is unchecked.
        field->setFocus();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
            spin->selectAll();
        else
            static_cast<QLineEdit*>(field)->selectAll();
        QTest::keyClicks(field, text);
    }

    VelLox::Test::TestServices m_test;
    // Optional, so that the destructor can end the window before the store, and a test can drop it
    // to build its own.
    std::optional<PreferencesWindow> m_window;
};

// Works through a table: each row operates one control and names the key and value that must be in
// the store right after, with no closing of the window in between.
TEST_F(PreferencesWindowTest, EveryControlWritesItsKeyAtOnce)
{
    struct Row
    {
        const char* control;
        // Gets the fixture as an argument, so the table entries need not capture it.
        std::function<void(PreferencesWindowTest&)> act;
        QString key;
        QVariant value;
    };
    const auto click = [](const char* name) {
        // The name is captured by value because the outer lambda has returned by the time the
        // inner one runs.
        return [name](PreferencesWindowTest& t) { t.control<QAbstractButton>(name)->click(); };
    };
    const auto pick = [](const char* name, int tag) {
        return [name, tag](PreferencesWindowTest& t) { t.choose(name, tag); };
    };
    // Typed and confirmed with Return, as the user does.
    const auto spin = [](const char* name, int value) {
        return [name, value](PreferencesWindowTest& t) {
            auto* field = t.control<QSpinBox>(name);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QString::number(value));
            QTest::keyClick(field, Qt::Key_Return);
        };
    };
    const auto type = [](const char* name, const char* text) {
        return [name, text](PreferencesWindowTest& t) {
            auto* field = t.control<QLineEdit>(name);
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(text));
            QTest::keyClick(field, Qt::Key_Return);
        };
    };
    // The rows share one window and run in order, so each sees what the earlier ones left:
    // alt1Comparer comes before fileType1Comparer because the file type field is usable once an
    // alternative comparer is chosen. A click flips the box from its default, so "false" for
    // autoReconnect means it starts checked. Some values are converted on the way: 3 days are
    // stored as 3 * 86400 = 259200 seconds, and 5 megabytes as 5000000 bytes.
    const std::vector<Row> rows = {
        {"startupAction", pick("startupAction", 2), "ActionOnStartup", 2},
        {"startupConnection", type("startupConnection", "Office"), "StartupConnection", "Office"},
        {"selectServerAction", pick("selectServerAction", 1), "ActionOnSelectServer", 1},
        {"disableRememberPassword", click("disableRememberPassword"), "DisableRememberPassword", true},
        {"logging", pick("logging", 3), "Logging", 3},
        {"autoReconnect", click("autoReconnect"), "AutoReconnnect", false},
        {"cleanOnCheckin", click("cleanOnCheckin"), "CleanOnCheckin", 0},
        {"cleanOnUpload", click("cleanOnUpload"), "CleanOnUpload", 2},
        {"askOnOverwrite", pick("askOnOverwrite", 2), "AskOnOverwrite", 2},
        {"monitorOption", pick("monitorOption", 1), "MonitorOption", 1},
        {"supportDownload", click("supportDownload"), "SupportDownload", true},
        {"allowDragOut", click("allowDragOut"), "AllowDragOut", false},
        {"dropTimeout", pick("dropTimeout", 60), "DropPromiseTimeout", 60},
        {"quicklookEmail", click("quicklookEmail"), "QuicklookEmail", true},
        {"qlCacheDays", spin("qlCacheDays", 3), "qlCacheTime", 3 * 86400},
        {"qlMaxMegabytes", spin("qlMaxMegabytes", 5), "qlMaxSize", 5000000},
        {"officeSuite", pick("officeSuite", 0), "OfficeSuite", 0},
        {"documentComparer", pick("documentComparer", 0), "DocumentComparer", 0},
        {"alt1Comparer", pick("alt1Comparer", 101), "Alt1Comparer", 101},
        {"fileType1Comparer", type("fileType1Comparer", "pdf"), "FileTypeComparer", "pdf"},
        {"mailAutomation",
         [](PreferencesWindowTest& t) {
             // Chosen by position, since choose() looks items up by a number and this key holds a
             // text.
             auto* combo = t.control<QComboBox>("mailAutomation");
             combo->setCurrentIndex(0);
             Q_EMIT combo->activated(0);
         },
         "MailAutomation", "None"},
        {"defaultNameFromMaster", click("defaultNameFromMaster"), "DefaultDocumentNameFromMaster", true},
        {"suppressAskForTags", click("suppressAskForTags"), "SuppressAskForTagsWhenCommentOnly", true},
        {"doubleClickAction", pick("doubleClickAction", 12), "ActionOnDoubleClick", 12},
        {"openLinkAction", pick("openLinkAction", 11), "ActionOnOpenLink", 11},
        {"showDates1", click("showDates1"), "ShowDates", 1},
        {"detailLines", spin("detailLines", 7), "DetailLinesShown", 7},
        {"hiliteCheckedoutItems", click("hiliteCheckedoutItems"), "HiliteCheckedoutItems", true},
        {"searchesInTab", click("searchesInTab"), "SeaarchesInTab", true},
        {"alternateRowStyle", click("alternateRowStyle"), "AlternateRowStyle", true},
        {"recentDocuments",
         [](PreferencesWindowTest& t) {
             auto* field = t.control<QSpinBox>("recentDocuments");
             field->setValue(20);
             QTest::keyClick(field, Qt::Key_Return);
         },
         "RecentDocumentsSize", 20},
        {"maxTabs", pick("maxTabs", 25), "MaxTabCount", 25},
        {"minColumnWidth2", click("minColumnWidth2"), "MinColumnWidth", 2},
        {"quickSearchHelper", pick("quickSearchHelper", 0), "QuickSearchHelper", 0},
        {"searchResultCount", pick("searchResultCount", 1000), "SearchResultCount", 1000},
    };
    for (const Row& row : rows) {
        row.act(*this);
        const QVariant value = stored(row.key);
        // Compared as text, so the number 3 and a stored "3" are equal. A bool becomes "true" or
        // "false" and does not match 1 or 0, so the table has to give the right kind.
        EXPECT_EQ(value.toString(), row.value.toString()) << row.control;
    }
}

// The recents limit is stored when the number is confirmed, not per keystroke nor when the window loses
// focus: typing 15 over 10 passes through 1, which would cut the recents list to one entry.
TEST_F(PreferencesWindowTest, RecentDocumentsLimitIsStoredWhenTheNumberIsConfirmed)
{
    m_test.userDefaults().setValue(PreferenceController::recentDocumentsSizeKey(), 10);
    m_window->setupControls();
    // Collects every value the key takes, so a passing 1 would show up even if 15 replaced it at
    // once.
    QStringList seen;
    // Declared after `seen` and so destroyed before it, which cuts the connection while the list
    // still exists.
    QObject context;
    QObject::connect(&m_test.userDefaults(), &Platform::UserDefaults::changed, &context,
                     [&](const QString& key) {
                         // Closing the window may store other keys too; those do not count here.
                         if (key == PreferenceController::recentDocumentsSizeKey())
                             seen << stored(key).toString();
                     });
    auto* field = control<QSpinBox>("recentDocuments");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("15"));
    EXPECT_EQ(stored(PreferenceController::recentDocumentsSizeKey()).toInt(), 10);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(seen, QStringList{"15"});
    // Half typed, then the window loses focus: nothing is stored until the arrows step or the window closes.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1"));
    // Sent by hand with the reason Qt uses when the whole window is deactivated. A spin box emits
    // editingFinished() on losing focus, so this shows that the signal alone does not store the
    // limit.
    QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(field, &lost);
    EXPECT_EQ(seen, QStringList{"15"});
    // The step starts from the typed 1, not from the stored 15, and so stores 2.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(seen, (QStringList{"15", "2"}));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("30"));
    // The 30 was never confirmed; closing is what stores it.
    m_window->close();
    EXPECT_EQ(seen, (QStringList{"15", "2", "30"}));
}

// Every number and text field of every page: typing stores nothing (typing 120 would pass through the
// settings 1 and 12); Return stores it; what is typed and not confirmed is stored when the window closes.
TEST_F(PreferencesWindowTest, NoFieldStoresPerKeystrokeOnlyReturnOrClosing)
{
    // The box and the comparer come first so that the fields that depend on them are enabled and
    // take part.
    control<QCheckBox>("clientTimeoutBox")->click();
    choose("alt1Comparer", 101);
    // Done before the counter is connected, so that nothing stored during the preparation is
    // counted.
    m_window->setupControls();
    int changes = 0;
    QObject context;
    QObject::connect(&m_test.userDefaults(), &Platform::UserDefaults::changed, &context, [&] { ++changes; });
    QList<QWidget*> fields;
    for (auto* field : m_window->findChildren<QAbstractSpinBox*>())
        fields << field;
    // A spin box has a QLineEdit of its own inside. Those are left out by their parent, or each
    // number field would be tested twice.
    for (auto* field : m_window->findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(field->parentWidget()) && field->isEnabled() && !field->isReadOnly())
            fields << field;
    // A lower bound, so that the loop cannot pass by finding hardly any fields.
    ASSERT_GE(fields.size(), 9);
    for (QWidget* field : fields) {
        // Spin boxes were collected without a look at their state, and confirming one field may
        // disable another, so the state is checked when the field's turn comes.
        if (!field->isEnabled())
            continue;
        SCOPED_TRACE(field->objectName().toStdString());
        // Counted for each field separately; what Return stored for the previous one must not help
        // this one.
        changes = 0;
        // A trusted folder is a full path; "12" would be refused.
        typeInto(field, field->objectName() == "trustedProgramFolders" ? QStringLiteral("/opt/12")
                                                                       : QStringLiteral("12"));
        EXPECT_EQ(changes, 0) << "stored per keystroke";
        QTest::keyClick(field, Qt::Key_Return);
        // A text such as the Kerberos server counts only when the window closes.
        if (qobject_cast<QAbstractSpinBox*>(field))
            EXPECT_GT(changes, 0) << "Return stored nothing";
    }
    // One number and one text are left unconfirmed, to show that closing stores both kinds.
    auto* detailLines = control<QSpinBox>("detailLines");
    typeInto(detailLines, QStringLiteral("9"));
    typeInto(control<QLineEdit>("fileType1Comparer"), QStringLiteral("odt"));
    m_window->close();
    EXPECT_EQ(stored(Gui::VelLoxKey_DetailLines).toInt(), 9);
    EXPECT_EQ(stored(Gui::VelLoxKey_FileType1Comparer).toString(), "odt");
}

TEST_F(PreferencesWindowTest, LockDisablesWhatAnAdministratorFixesIncludingTheInactivityMinutes)
{
    // Lock and timeout are written straight to the store, as if set earlier, and reach the
    // controls through setupControls(). With 15 minutes stored, only the lock can be what disables
    // the minutes field.
    m_test.userDefaults().setValue(Gui::VelLoxKey_LockPreferences, true);
    m_test.userDefaults().setValue(Gui::VelLoxKey_ClientTimeout, 15);
    m_window->setupControls();
    auto* lock = control<QCheckBox>("lockPreferences");
    EXPECT_TRUE(lock->isChecked());
    // Without administrator rights the lock box shows the lock but cannot lift it.
    EXPECT_FALSE(lock->isEnabled());
    for (const char* name : {"startupAction", "logging", "cleanOnCheckin", "monitorOption", "restoreDefaults",
                             "clientTimeoutBox", "clientTimeout", "qlCacheDays", "suppressAskForTags"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
    // These stay usable under the lock: it covers a chosen set of controls, not whole pages.
    for (const char* name :
         {"quicklookEmail", "officeSuite", "detailLines", "autoReconnect", "searchTimeout"})
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
    for (int page = 0; page < 4; ++page) {
        m_window->pages()->setCurrentIndex(page);
        VelLox::Test::grabToPng(m_window.operator->(), QStringLiteral("preferences-locked-%1").arg(page));
    }

    // An administrator lifts the lock; every control is set up again at once.
    PreferencesWindow::setAdminUser(true);
    // The administrator flag is static and not tied to this window, so the controls are set up
    // again before the lock box is expected to be enabled.
    m_window->setupControls();
    ASSERT_TRUE(lock->isEnabled());
    lock->click();
    EXPECT_FALSE(stored(Gui::VelLoxKey_LockPreferences).toBool());
    // Enabled by the click itself; the test does not call setupControls() again. The 15 minutes
    // are still stored, so the field has a timeout to show.
    EXPECT_TRUE(control<QWidget>("clientTimeout")->isEnabled());
    EXPECT_TRUE(control<QWidget>("restoreDefaults")->isEnabled());
    for (int page = 0; page < 5; ++page) {
        m_window->pages()->setCurrentIndex(page);
        VelLox::Test::grabToPng(m_window.operator->(), QStringLiteral("preferences-%1").arg(page));
    }
}

TEST_F(PreferencesWindowTest, InactivityExclusionsFooterAndSearchTimeout)
{
    auto* box = control<QCheckBox>("clientTimeoutBox");
    box->click();
    // Checking the box starts the timeout at one minute.
    EXPECT_EQ(stored(Gui::VelLoxKey_ClientTimeout).toInt(), 1);
    auto* minutes = control<QSpinBox>("clientTimeout");
    minutes->setFocus();
    minutes->selectAll();
    QTest::keyClicks(minutes, "0");
    QTest::keyClick(minutes, Qt::Key_Return);
    // Zero means no timeout, so confirming it clears the box as well.
    EXPECT_EQ(stored(Gui::VelLoxKey_ClientTimeout).toInt(), 0);
    EXPECT_FALSE(box->isChecked());

    choose("monitorOption", 1);
    // isHidden() tells whether the field itself was hidden. isVisible() would also be false just
    // because another page is in front.
    EXPECT_TRUE(control<QLineEdit>("monitorText")->isHidden());
    // Written behind the window's back: choosing option 12 must both show the field and load its
    // text from the store.
    m_test.userDefaults().setValue(Gui::VelLoxKey_MonitorExcludes, "*.bak");
    choose("monitorOption", 12);
    EXPECT_FALSE(control<QLineEdit>("monitorText")->isHidden());
    EXPECT_EQ(control<QLineEdit>("monitorText")->text(), "*.bak");

    // The suite is chosen first because the footer depends on it; with suite 0 the footer choice
    // is disabled, as checked below.
    choose("officeSuite", 13);
    choose("footerType", 2);
    // Choosing the custom footer with none stored yet fills in the default text, in the field and
    // in the store alike.
    EXPECT_EQ(control<QLineEdit>("customFooter")->text(), Gui::defaultFooterString);
    EXPECT_EQ(stored(Gui::VelLoxKey_CustomFooter).toString(), Gui::defaultFooterString);
    choose("officeSuite", 0);
    EXPECT_FALSE(control<QComboBox>("footerType")->isEnabled());

    // Typing alone stores nothing; the value goes when editing ends.
    m_window->pages()->setCurrentIndex(3);
    auto* timeout = control<QSpinBox>("searchTimeout");
    timeout->setFocus();
    timeout->selectAll();
    QTest::keyClicks(timeout, "300");
    // 120 seconds is what applies while nothing is stored, and it still applies after 300 has been
    // typed.
    EXPECT_EQ(PreferenceController::searchTimeoutSeconds(), 120);
    QTest::keyClick(timeout, Qt::Key_Return);
    EXPECT_EQ(PreferenceController::searchTimeoutSeconds(), 300);
}

// Format, scope and path type are three sets that each keep at least one member. Clearing the last
// one brings in a substitute: RTF alone gives URL, HTML alone gives RTF, URL alone gives HTML,
// Path and ID replace each other, and Local falls back to Universal. Each case lists all three
// sets, so a click that disturbs another set fails too.
TEST_F(PreferencesWindowTest, ClipboardButtonsNeverLeaveASetEmpty)
{
    struct Case
    {
        ClipboardOptions start;
        const char* clicked;
        // Bit masks, so several formats can be joined with "|".
        std::uint64_t format, scope, pathType;
    };
    ClipboardOptions rtfOnly;
    rtfOnly.setFormat(ClipboardOptions::FormatRTF);
    ClipboardOptions htmlOnly;
    htmlOnly.setFormat(ClipboardOptions::FormatHTML);
    ClipboardOptions urlOnly;
    urlOnly.setFormat(ClipboardOptions::FormatURL);
    ClipboardOptions pathOnly;
    pathOnly.setPathType(ClipboardOptions::PathTypePath);
    ClipboardOptions localOnly;
    localOnly.setScope(ClipboardOptions::ScopeLocal);
    // A default ClipboardOptions has RTF and URL, Universal and ID, which is why cases that change
    // one set expect these in the others. The last case is the plain one: HTML is added to two
    // formats and nothing has to step in.
    const Case cases[] = {
        {rtfOnly, "clipboardRTF", ClipboardOptions::FormatURL, ClipboardOptions::ScopeUniversal,
         ClipboardOptions::PathTypeID},
        {htmlOnly, "clipboardHTML", ClipboardOptions::FormatRTF, ClipboardOptions::ScopeUniversal,
         ClipboardOptions::PathTypeID},
        {urlOnly, "clipboardSimple", ClipboardOptions::FormatHTML, ClipboardOptions::ScopeUniversal,
         ClipboardOptions::PathTypeID},
        {pathOnly, "clipboardPath", ClipboardOptions::FormatRTF | ClipboardOptions::FormatURL,
         ClipboardOptions::ScopeUniversal, ClipboardOptions::PathTypeID},
        {ClipboardOptions(), "clipboardID", ClipboardOptions::FormatRTF | ClipboardOptions::FormatURL,
         ClipboardOptions::ScopeUniversal, ClipboardOptions::PathTypePath},
        {localOnly, "clipboardLocal", ClipboardOptions::FormatRTF | ClipboardOptions::FormatURL,
         ClipboardOptions::ScopeUniversal, ClipboardOptions::PathTypeID},
        {ClipboardOptions(), "clipboardHTML",
         ClipboardOptions::FormatRTF | ClipboardOptions::FormatURL | ClipboardOptions::FormatHTML,
         ClipboardOptions::ScopeUniversal, ClipboardOptions::PathTypeID},
    };
    for (const Case& c : cases) {
        PreferenceController::setClipboardOptions(c.start);
        // The options were set through the controller, so the boxes are refreshed first; otherwise
        // the click would toggle the state left by the previous case.
        m_window->setupControls();
        control<QCheckBox>(c.clicked)->click();
        // This local hides the fixture's stored() for the rest of the loop body.
        const ClipboardOptions stored = PreferenceController::clipboardOptions();
        EXPECT_EQ(stored.format(), c.format) << c.clicked;
        EXPECT_EQ(stored.scope(), c.scope) << c.clicked;
        EXPECT_EQ(stored.pathType(), c.pathType) << c.clicked;
        // The clicked box has to show the result. It ends unchecked in every case but the last,
        // where HTML was added: for the case starting with HTML alone, the expected format is RTF,
        // so the HTML bit is missing and the expression is false.
        EXPECT_EQ(
            control<QCheckBox>(c.clicked)->isChecked(),
            (std::string(c.clicked) == "clipboardHTML" && c.format & ClipboardOptions::FormatHTML) ||
                (std::string(c.clicked) == "clipboardPath" && c.pathType & ClipboardOptions::PathTypePath) ||
                (std::string(c.clicked) == "clipboardLocal" && c.scope & ClipboardOptions::ScopeLocal))
            << c.clicked;
    }
}

TEST_F(PreferencesWindowTest, RestoreDefaultsAndResetInterface)
{
    auto& store = m_test.userDefaults();
    store.setValue(Gui::VelLoxKey_Logging, 9);
    store.setValue(Gui::VelLoxKey_MaxTabCount, 25);
    // One key for each kind of remembered layout: window frame, split view, table columns, toolbar
    // and the columns of a folder's view.
    const QStringList layouts = {"NSWindow Frame main", "NSSplitView Subview Frames tab",
                                 "NSTableView Columns x", "NSToolbar Configuration clientToolBar.1",
                                 "ContentViewColumns:/Contents"};
    for (const QString& key : layouts)
        store.setValue(key, "x");
    // A key that is neither a layout nor a preference of the window, to show that the reset picks
    // its keys and does not empty the store.
    store.setValue("KeepMe", "x");

    control<QPushButton>("resetUserInterface")->click();
    for (const QString& key : layouts)
        EXPECT_FALSE(store.hasStoredValue(key)) << key.toStdString();
    EXPECT_TRUE(store.hasStoredValue("KeepMe"));
    EXPECT_EQ(store.value(Gui::VelLoxKey_Logging).toInt(), 9);

    control<QPushButton>("restoreDefaults")->click();
    // Restoring removes the stored values instead of writing the defaults over them. The combo box
    // then shows 5, the default logging level, in place of the stored 9.
    EXPECT_FALSE(store.hasStoredValue(Gui::VelLoxKey_Logging));
    EXPECT_FALSE(store.hasStoredValue(Gui::VelLoxKey_MaxTabCount));
    EXPECT_EQ(control<QComboBox>("logging")->currentData().toInt(), 5);
}

TEST_F(PreferencesWindowTest, PersonalValuesNeedAConnection)
{
    PersonalValuesPage* page = m_window->personalValues();
    EXPECT_FALSE(page->table()->isEnabled());
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->applyButton()->isEnabled());
    EXPECT_TRUE(m_window->warningOnDisconnect().isEmpty());
    EXPECT_EQ(PersonalValuesPage::rowHeightForValue("one line", 5), 18);
    EXPECT_EQ(PersonalValuesPage::rowHeightForValue("a\nb\nc", 5), 52);
    EXPECT_EQ(PersonalValuesPage::rowHeightForValue(QString(400, 'x'), 5), 86);
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

using Test::tabChain;

// Follows the Tab chain of each page and compares neighbours by their place on the page, then
// checks that Escape closes the window and stores a text field that was not confirmed.
TEST_F(PreferencesWindowTest, TabGoesThroughEachPageTopToBottomAndEscapeClosesStoringTheFields)
{
    QTabWidget* pages = m_window->pages();
    // With an alternative comparer its file types field is reached too.
    choose("alt1Comparer", 101);
    ASSERT_TRUE(control<QLineEdit>("fileType1Comparer")->isEnabled());
    for (int index = 0; index < pages->count(); ++index) {
        // The page has to be in front, as Tab reaches only visible widgets.
        pages->setCurrentIndex(index);
        QWidget* page = pages->widget(index);
        const QList<QWidget*> chain = tabChain(page);
        // Without a connection the personal values offer nothing to reach.
        if (!page->isAncestorOf(m_window->personalValues()))
            EXPECT_GE(chain.size(), 3) << index;
        for (int i = 1; i < chain.size(); ++i) {
            // Positions are taken at half height in page coordinates, so controls of different
            // heights on one row compare well. Up to 6 pixels apart is the same row: centres at
            // 100 and 104 need the second further right, while 100 and 110 count as two rows and
            // are in order, and 110 followed by 100 fails.
            const QPoint before = chain[i - 1]->mapTo(page, QPoint(0, chain[i - 1]->height() / 2));
            const QPoint after = chain[i]->mapTo(page, QPoint(0, chain[i]->height() / 2));
            // The next control is on a lower row, or on the same row further right.
            const bool sameRow = std::abs(after.y() - before.y()) <= 6;
            EXPECT_TRUE(sameRow ? after.x() > before.x() : after.y() > before.y())
                << "page " << index << ": " << chain[i - 1]->objectName().toStdString() << " then "
                << chain[i]->objectName().toStdString();
        }
    }

    pages->setCurrentIndex(0);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.operator->()));
    auto* kerberos = control<QLineEdit>("kerberosServer");
    kerberos->setFocus();
    // setText() does not count as editing by the user, so Escape, which closes the window, is what
    // brings the text into the store.
    kerberos->setText(QStringLiteral("kdc.example.org"));
    QTest::keyClick(kerberos, Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(stored(QStringLiteral("KerberosServer")).toString(), QStringLiteral("kdc.example.org"));
}

// On a screen smaller than a page (800 by 500 points: a small screen at 200 %) the window still fits and the
// page scrolls: no label, box or button is narrower or lower than its text needs.
TEST_F(PreferencesWindowTest, PagesScrollOnASmallScreenInsteadOfCuttingTheirTexts)
{
    const QSize screen(800, 500);
    // The smallest size the layout allows; if it exceeded the screen, no resizing could make the
    // window fit.
    const QSize least = m_window->minimumSizeHint();
    EXPECT_LE(least.width(), screen.width());
    EXPECT_LE(least.height(), screen.height());
    // Leaves 760 by 440, with some room for a window frame and a panel.
    m_window->resize(screen.width() - 40, screen.height() - 60);
    QTabWidget* pages = m_window->pages();
    bool scrolled = false;
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        // Lets the layout of the page just shown take effect before anything is measured.
        QApplication::processEvents();
        auto* area = qobject_cast<QScrollArea*>(pages->widget(index));
        ASSERT_TRUE(area) << index;
        // Remembers whether any page scrolled. If none did, the window was not small enough to put
        // the texts under pressure.
        scrolled = scrolled || area->verticalScrollBar()->isVisible();
        for (QWidget* shown : area->widget()->findChildren<QWidget*>()) {
            // isVisibleTo() leaves out widgets hidden within the page but keeps those merely
            // scrolled out of view, which have to be whole too.
            if (!shown->isVisibleTo(area) ||
                !(qobject_cast<QLabel*>(shown) || qobject_cast<QAbstractButton*>(shown)))
                continue;
            const QSize needs = shown->minimumSizeHint();
            EXPECT_GE(shown->width(), needs.width()) << index << " " << shown->objectName().toStdString();
            EXPECT_GE(shown->height(), needs.height()) << index << " " << shown->objectName().toStdString();
        }
        VelLox::Test::grabToPng(m_window.operator->(), QStringLiteral("preferences-small-%1").arg(index));
    }
    EXPECT_TRUE(scrolled) << "no page is taller than the screen";
}

// The folders from which programs the server names by an absolute or "~/" path may run: typed, separated
// by ":", kept one entry a folder, and fixed by the lock.
TEST_F(PreferencesWindowTest, TrustedProgramFoldersAreTypedAndLocked)
{
    auto* field = control<QLineEdit>("trustedProgramFolders");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("/opt/tools: ~/bin:"));
    QTest::keyClick(field, Qt::Key_Return);
    // The input is split at ":", the space before "~/bin" is trimmed, and the empty piece after
    // the last ":" is dropped, which leaves two entries.
    EXPECT_EQ(stored(Gui::ServerProgramRunner::TrustedFoldersKey).toStringList(),
              (QStringList{"/opt/tools", "~/bin"}));
    m_test.userDefaults().setValue(Gui::VelLoxKey_LockPreferences, true);
    m_window->setupControls();
    // Read back, the entries are joined with ":" and no space, so the text differs from what was
    // typed.
    EXPECT_EQ(field->text(), "/opt/tools:~/bin");
    EXPECT_FALSE(field->isEnabled());
}

// A number typed and not yet confirmed stays in its field while the controls are read back (another option
// clicked, the window chosen again, Lock), and closing stores what the user typed, not the stored number the
// field was reset to.
TEST_F(PreferencesWindowTest, ReadingTheControlsBackKeepsWhatIsBeingTyped)
{
    // Three events that make the window read its controls from the store again while other fields
    // hold unconfirmed input.
    const std::function<void()> readBacks[] = {
        [this] { control<QAbstractButton>("clipboardRTF")->click(); },
        [this] { m_window->showWindow(); },
        [this] {
            auto* path = control<QLineEdit>("externalComparerPath");
            path->setText(QStringLiteral("/usr/bin/meld"));
            // setText() does not emit this signal, so it is sent by hand as if the user had
            // finished editing.
            Q_EMIT path->editingFinished();
        },
    };
    for (const auto& readBack : readBacks) {
        auto* timeout = control<QSpinBox>("searchTimeout");
        auto* recents = control<QSpinBox>("recentDocuments");
        auto* startup = control<QLineEdit>("startupConnection");
        // Read anew in each pass because the previous pass stored its own number. Starting from
        // 120, the passes type 127, 134 and 141, so the typed number always differs from the
        // stored one.
        const int storedTimeout = PreferenceController::searchTimeoutSeconds();
        typeInto(timeout, QString::number(storedTimeout + 7));
        typeInto(recents, QStringLiteral("3"));
        typeInto(startup, QStringLiteral("Office"));
        readBack();
        EXPECT_EQ(timeout->value(), storedTimeout + 7);
        EXPECT_EQ(recents->value(), 3);
        EXPECT_EQ(startup->text(), "Office");
        // Keeping the text in the field must not have stored it; that waits for the close below.
        EXPECT_EQ(PreferenceController::searchTimeoutSeconds(), storedTimeout) << "stored before it was confirmed";
        m_window->close();
        EXPECT_EQ(PreferenceController::searchTimeoutSeconds(), storedTimeout + 7);
        EXPECT_EQ(PreferenceController::recentDocumentsSize(), 3);
        EXPECT_EQ(stored(Gui::VelLoxKey_StartupConnection).toString(), "Office");
        // Opened again for the next pass, and after the last one for the check of Restore
        // Defaults.
        m_window->showWindow();
    }
    // Restore Defaults replaces what was typed too.
    auto* timeout = control<QSpinBox>("searchTimeout");
    typeInto(timeout, QStringLiteral("99"));
    control<QAbstractButton>("restoreDefaults")->click();
    // Restoring must also forget that 99 was pending, or the close below would store it.
    EXPECT_NE(timeout->value(), 99);
    m_window->close();
    EXPECT_NE(PreferenceController::searchTimeoutSeconds(), 99);
}

// A wheel turned while the page scrolls past a number field or a closed pick list scrolls the page and
// changes nothing; once the field has the keyboard focus the wheel steps it.
TEST_F(PreferencesWindowTest, AWheelOverAFieldWithoutFocusScrollsThePage)
{
    // Values away from the ends of their ranges, so that one step of the wheel has somewhere to go
    // in each control.
    m_test.userDefaults().setValue(PreferenceController::recentDocumentsSizeKey(), 10);
    m_test.userDefaults().setValue(Gui::VelLoxKey_MonitorOption, 12);
    m_test.userDefaults().setValue(Gui::VelLoxKey_ClientTimeout, 15);
    m_window->setupControls();
    // Made small on purpose, so that the pages holding these fields have to scroll.
    m_window->resize(520, 260);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.operator->()));
    const auto wheel = [](QWidget* field) {
        // One notch of a wheel turned away from the user, which is an angle of 120 in Qt. If the
        // field ignores the event, QApplication passes it on to its parents, and so it reaches the
        // scroll area.
        QWheelEvent event(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(field, &event);
    };
    struct Row
    {
        const char* name;
        QString key;
    };
    const Row rows[] = {{"recentDocuments", PreferenceController::recentDocumentsSizeKey()},
                        {"monitorOption", Gui::VelLoxKey_MonitorOption},
                        {"clientTimeout", Gui::VelLoxKey_ClientTimeout}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* field = control<QWidget>(row.name);
        m_window->showPageOf(field);
        QApplication::processEvents();
        auto* area = qobject_cast<QScrollArea*>(m_window->pages()->currentWidget());
        ASSERT_TRUE(area);
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the page does not scroll";
        // Scrolled to the bottom first, since the notch goes upwards and would move nothing at the
        // top.
        bar->setValue(bar->maximum());
        // Puts the focus on a control outside the test, so that the field cannot have it left over
        // from before.
        control<QWidget>("closeButton")->setFocus();
        const QVariant before = stored(row.key);
        // Strong focus covers Tab and click. With Qt::WheelFocus the wheel would first give the
        // field the focus and then step it.
        EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus) << "a wheel would hand it the focus";
        wheel(field);
        EXPECT_EQ(stored(row.key), before);
        EXPECT_LT(bar->value(), bar->maximum()) << "the page did not scroll";
        // Clicked into, the field takes the wheel.
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        wheel(field);
        // A step by the wheel is stored at once, without Return.
        EXPECT_NE(stored(row.key), before) << "a focused field ignores the wheel";
    }
}

// "Trusted program folders" counts only once confirmed: leaving the field stores nothing (a half-typed "/"
// would trust every program), the whole disk and relative paths are refused with the reason, and typing
// not confirmed with Return is asked about when the window closes.
TEST_F(PreferencesWindowTest, TrustedProgramFoldersStoreOnlyWhatTheUserConfirmed)
{
    const QString key = Gui::ServerProgramRunner::TrustedFoldersKey;
    auto* field = control<QLineEdit>("trustedProgramFolders");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("/"));
    control<QLineEdit>("kerberosServer")->setFocus();
    // Sent as well as moving the focus, because the window was not activated here and a real focus
    // event may not come.
    QFocusEvent lost(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &lost);
    EXPECT_TRUE(stored(key).toStringList().isEmpty()) << "stored on focus loss";

    const char* refused[] = {"/", "/opt/tools://", "/opt/..", "bin"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // The answer has to be queued before Return, because the alert asks for it while the key
        // is being handled.
        m_test.alerts().answer({});
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_FALSE(m_test.alerts().requests().empty());
        EXPECT_EQ(m_test.alerts().requests().back().objectName, "trustedFoldersRefusedAlert");
        EXPECT_TRUE(stored(key).toStringList().isEmpty());
    }

    // Closing with an unconfirmed path asks; "Don't Trust" stores nothing and shows what is stored.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("/opt/tools"));
    // Answer 0 declines, answer 1 further down trusts the folder; the two halves differ in nothing
    // else that matters.
    m_test.alerts().answer({0});
    m_window->close();
    EXPECT_EQ(m_test.alerts().requests().back().objectName, "trustedFoldersQuestion");
    EXPECT_TRUE(m_test.alerts().requests().back().message.contains("/opt/tools"));
    EXPECT_TRUE(stored(key).toStringList().isEmpty());
    m_window->showWindow();
    // The declined text is gone on reopening, so the next typing starts in an empty field without
    // selecting first.
    EXPECT_EQ(field->text(), QString());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("/opt/tools"));
    m_test.alerts().answer({1});
    m_window->close();
    EXPECT_EQ(stored(key).toStringList(), QStringList{"/opt/tools"});
    EXPECT_TRUE(m_test.alerts().allAnswered());
}

// Escape in an open drop-down closes the list, not the window; a second Escape closes the window. Units agree
// with their numbers.
TEST_F(PreferencesWindowTest, EscapeInAnOpenDropDownClosesOnlyTheList)
{
    m_window->activateWindow();
    // Focus and popups depend on an active window, so the test stops here if it cannot get one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.operator->()));
    auto* combo = control<QComboBox>("logging");
    m_window->showPageOf(combo);
    combo->setFocus();
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 5000));
    // Goes to the list's own view, which has the keyboard while it is open; the second Escape goes
    // to the closed combo box.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); }, 5000));
    EXPECT_TRUE(m_window->isVisible()) << "one Escape in the list closed the window";
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());

    m_window->showWindow();
    control<QCheckBox>("clientTimeoutBox")->click();
    // The unit is part of the spin box text and has to change with the number: 1 takes the
    // singular, and the step to 2 the plural.
    EXPECT_EQ(control<QSpinBox>("clientTimeout")->text(), "1 minute");
    control<QSpinBox>("clientTimeout")->stepBy(1);
    EXPECT_EQ(control<QSpinBox>("clientTimeout")->text(), "2 minutes");
    control<QSpinBox>("qlCacheDays")->setValue(1);
    EXPECT_EQ(control<QSpinBox>("qlCacheDays")->text(), "1 day");
}

// A window opened afresh is as large as its pages (every check box and label whole, no page scrolling
// sideways), stays above the window it belongs to, and comes back at the size the user gave it.
TEST_F(PreferencesWindowTest, OpensAtTheSizeOfItsPagesAndKeepsTheSizeGiven)
{
    // The fixture's window was given 720 by 640 and so says nothing about the size a window
    // chooses for itself.
    m_window.reset();
    QWidget owner;
    owner.resize(1000, 640);
    owner.show();
    // Declared after its owner so that it is destroyed first. A QWidget deletes the children it
    // still has, and this one lives inside the optional, not on the heap.
    std::optional<PreferencesWindow> fresh;
    fresh.emplace(m_test.services(), &owner);
    fresh->showWindow();
    QApplication::processEvents();
    EXPECT_EQ(fresh->windowType(), Qt::Dialog);
    // The native window exists only once the widget has been shown, and the tie to the owner is
    // read from it.
    ASSERT_TRUE(fresh->windowHandle());
    EXPECT_EQ(fresh->windowHandle()->transientParent(), owner.windowHandle()) << "not kept above its owner";
    QTabWidget* pages = fresh->pages();
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        QApplication::processEvents();
        auto* area = qobject_cast<QScrollArea*>(pages->widget(index));
        ASSERT_TRUE(area);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "page " << index << " scrolls sideways";
        for (QWidget* shown : area->widget()->findChildren<QWidget*>()) {
            if (!shown->isVisibleTo(area) || !qobject_cast<QAbstractButton*>(shown))
                continue;
            // Measured against sizeHint(), the width at which a button shows its whole text, not
            // against the smaller minimum.
            EXPECT_GE(shown->width(), shown->sizeHint().width())
                << index << " " << shown->objectName().toStdString() << " is cut";
        }
    }
    VelLox::Test::grabToPng(fresh.operator->(), QStringLiteral("preferences-first-open"));
    // Another size (the test screen leaves no room for a larger one) comes back as it was left.
    const QSize given = fresh->size() - QSize(40, 30);
    fresh->resize(given);
    QApplication::processEvents();
    fresh->close();
    // emplace() destroys the closed window before building the next, so the size can only come
    // back from where it was saved, not from the old object.
    fresh.emplace(m_test.services(), &owner);
    fresh->showWindow();
    QApplication::processEvents();
    EXPECT_EQ(fresh->size(), given);
    fresh.reset();
}

} // namespace
} // namespace VelLox::App
