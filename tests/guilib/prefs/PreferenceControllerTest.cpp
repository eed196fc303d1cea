/*
 * Checks PreferenceController: registered defaults, the rules each accessor applies to stored
 * values, setters, observers and reads from several threads. The controller is static and works on
 * a store handed to it with setDefaults(), so each fixture attaches its own and detaches it before
 * the store is destroyed. Most rules are tested on values that were written to an INI file and
 * read by a reopened store, since the file may change a value's type. A few settings live only in
 * the process and are put back by the tests that set them.
 */
#include "PreferenceFile.h"

#include "../bridge/LogCapture.h"

#include "common/DateTime.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/TestServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace VelLox::Gui {
namespace {

// Attaches the store in memory of the test services. The destructor detaches it while the services
// member still exists, since the controller would otherwise keep a pointer to a dead store.
class PreferenceControllerTest : public testing::Test
{
protected:
    PreferenceControllerTest() { PreferenceController::setDefaults(&services.userDefaults()); }
    ~PreferenceControllerTest() override { PreferenceController::setDefaults(nullptr); }

    VelLox::Test::TestServices services;
};

TEST_F(PreferenceControllerTest, Defaults)
{
    EXPECT_EQ(PreferenceController::searchTimeoutSeconds(), 120);
    EXPECT_EQ(PreferenceController::minColumnWidth(), 0);
    EXPECT_EQ(PreferenceController::showDates(), 0);
    EXPECT_EQ(PreferenceController::maxLinesShownInDetails(), 5);
    // 3 means never set: no clean-up until the start-up migration decides.
    EXPECT_FALSE(PreferenceController::cleanOnUpload());
    EXPECT_TRUE(PreferenceController::cleanOnCheckin());
    EXPECT_TRUE(PreferenceController::cleanOnCancelCheckout());
    EXPECT_TRUE(PreferenceController::cleanOnDisconnect());
}

// Only 2 switches a clean-up on. A plain test for non-zero would also accept 1, and 3, which
// stands for never set.
TEST_F(PreferenceControllerTest, CleanFlagsHoldOnlyForTwo)
{
    const std::vector<std::pair<QString, std::function<bool()>>> flags{
        {VelLoxKey_CleanOnUpload, &PreferenceController::cleanOnUpload},
        {VelLoxKey_CleanOnCheckin, &PreferenceController::cleanOnCheckin},
        {VelLoxKey_CleanOnCancelCheckout, &PreferenceController::cleanOnCancelCheckout},
        {VelLoxKey_CleanOnDisconnect, &PreferenceController::cleanOnDisconnect},
    };
    for (const auto& [key, flag] : flags) {
        for (int stored : {0, 1, 2, 3}) {
            services.userDefaults().setValue(key, stored);
            EXPECT_EQ(flag(), stored == 2) << key.toStdString() << " " << stored;
        }
    }
}

// Works without an attached store, because the path is held by the process and not among the
// settings. Clearing it gives an empty text.
TEST(PreferenceControllerProcess, LocalPathIsAProcessValue)
{
    PreferenceController::setLocalPath("/home/u/VelLox");
    EXPECT_EQ(PreferenceController::localPath(), "/home/u/VelLox");
    PreferenceController::setLocalPath({});
    EXPECT_EQ(PreferenceController::localPath(), "");
}

// Settings written by one run and read by the next: what the INI file makes of each kind of value.
class PreferenceAccessorTest : public testing::Test
{
protected:
    // Takes the workspace as well, because some answers depend on the applications installed.
    PreferenceAccessorTest() { PreferenceController::setDefaults(&file.store(), &services.workspace()); }
    ~PreferenceAccessorTest() override { PreferenceController::setDefaults(nullptr); }

    // Stores the values, then starts afresh from the file.
    void storeAndRestart(const std::vector<std::pair<QString, QVariant>>& values)
    {
        // The controller is detached while the values are written and the store is exchanged,
        // because reopen() puts another store in place of the one it points to. Attaching it again
        // runs the start-up on what the file holds, including the filling in of missing texts.
        PreferenceController::setDefaults(nullptr);
        for (const auto& [key, value] : values)
            file.store().setValue(key, value);
        PreferenceController::setDefaults(&file.reopen(), &services.workspace());
    }

    VelLox::Test::TestServices services;
    // Declared after the services, whose main thread it uses, and therefore destroyed before them.
    VelLox::Test::PreferenceFile file{services.mainThread()};
};

// One row: what the file holds, the accessor to call and its answer. The accessor returns a
// QVariant so that numbers, booleans and texts fit into one table.
struct AccessorCase
{
    const char* name;
    std::vector<std::pair<QString, QVariant>> stored;
    std::function<QVariant()> accessor;
    QVariant expected;
};

TEST_F(PreferenceAccessorTest, RulesOnValuesReadBackFromTheFile)
{
    using P = PreferenceController;
    // Several rows hold rules that the accessor's name doesn't tell: 0 for AskOnOverwrite reads as
    // 1, mail programs are recognised in any case of letters, the exclude patterns are shown with
    // MonitorOption 12 but not with 1, and FooterType 1 ignores a custom text. The size 5000000000
    // is above 4294967295, the largest 32-bit number, so a narrower type on the way would change
    // it.
    const std::vector<AccessorCase> cases = {
        {"clean only for 2", {{"CleanOnCheckin", 1}}, [] { return P::cleanOnCheckin(); }, false},
        {"ask on overwrite 0 reads 1", {{"AskOnOverwrite", 0}}, [] { return P::askOnOverwrite(); }, 1},
        {"ask on overwrite 3", {{"AskOnOverwrite", 3}}, [] { return P::askOnOverwrite(); }, 3},
        {"boolean read as integer", {{"ActionOnStartup", true}}, [] { return P::actionOnStartup(); }, 1},
        {"boolean false survives",
         {{"AutoReconnnect", false}},
         [] { return P::autoReconnectEnabled(); },
         false},
        {"remember password negated",
         {{"DisableRememberPassword", true}},
         [] { return P::canRememberPassword(); },
         false},
        {"64-bit size",
         {{"qlMaxSize", Q_INT64_C(5000000000)}},
         [] { return P::qlMaxFileSize(); },
         Q_INT64_C(5000000000)},
        {"zero size is not absence", {{"qlMaxSize", 0}}, [] { return P::qlMaxFileSize(); }, 0},
        {"cache time", {{"qlCacheTime", 60}}, [] { return P::qlCacheTimeSeconds(); }, 60},
        {"mail none", {{"MailAutomation", "None"}}, [] { return P::mailAutomation(); }, 0},
        {"mail in capitals", {{"MailAutomation", "POSTBOX"}}, [] { return P::mailAutomation(); }, 10},
        {"mail outlook", {{"MailAutomation", "microsoft outlook"}}, [] { return P::mailAutomation(); }, 3},
        {"mail unsupported",
         {{"MailAutomation", "None"}},
         [] { return P::mailAutomationSupported(); },
         false},
        {"excludes only with new files",
         {{"MonitorOption", 1}, {"MonitorExcludes", "*.bak"}},
         [] { return P::monitorText(); },
         ""},
        {"excludes with new files",
         {{"MonitorOption", 12}, {"MonitorExcludes", "*.bak, *.o"}},
         [] { return P::monitorText(); },
         "*.bak, *.o"},
        {"no footer", {{"FooterType", 0}}, [] { return P::documentFooter().has_value(); }, false},
        {"standard footer",
         {{"FooterType", 1}, {"CustomFooter", "Mine"}},
         [] { return P::documentFooter().value_or("none"); },
         defaultFooterString},
        {"has footer", {{"FooterType", 2}}, [] { return P::hasFooter(); }, true},
        {"search timeout", {{"SearchTimeout", 30}}, [] { return P::searchTimeoutSeconds(); }, 30},
        {"misspelt searches key", {{"SeaarchesInTab", true}}, [] { return P::searchesInTab(); }, true},
        {"detail lines", {{"DetailLinesShown", 9}}, [] { return P::maxLinesShownInDetails(); }, 9},
        {"office suite chosen", {{"OfficeSuite", 12}}, [] { return P::officeSuite(); }, 12},
        {"comparer chosen", {{"DocumentComparer", 7}}, [] { return P::docComparer(); }, 7},
        {"orphans age", {{"cleanOrphansAgeDays", 30}}, [] { return P::cleanOrphanedFilesAgeDays(); }, 30},
    };
    for (const AccessorCase& c : cases) {
        storeAndRestart(c.stored);
        // Compared as text, which keeps types apart: a boolean gives "true", the number 1 gives
        // "1". The row with ActionOnStartup thus fails if the accessor hands the boolean on.
        EXPECT_EQ(c.accessor().toString(), c.expected.toString()) << c.name;
        // Removes the keys of this row with the controller detached, so that the next row starts
        // from the defaults again and not from leftovers.
        PreferenceController::setDefaults(nullptr);
        for (const auto& [key, value] : c.stored)
            file.store().remove(key);
        PreferenceController::setDefaults(&file.store(), &services.workspace());
    }
}

// The start-up fills an empty custom text in; one emptied later stays empty.
TEST_F(PreferenceAccessorTest, EmptyCustomFooterIsNotTheStandardText)
{
    storeAndRestart({{"FooterType", 2}, {"CustomFooter", ""}});
    EXPECT_EQ(PreferenceController::documentFooter(), defaultFooterString);
    // Emptied before a restart, the text is filled in again by the start-up. That is why it is
    // emptied once more after the restart, and only this second time counts for the check.
    file.store().setValue("CustomFooter", "");
    storeAndRestart({});
    file.store().setValue("CustomFooter", "");
    EXPECT_EQ(PreferenceController::documentFooter(), QString(""));
}

// Nothing is stored here, so each answer is the registered default, after the accessor's own rule.
// canRememberPassword() is true, for instance, because its key stores the opposite.
TEST_F(PreferenceAccessorTest, RegisteredDefaults)
{
    using P = PreferenceController;
    EXPECT_EQ(P::actionOnStartup(), 0);
    EXPECT_TRUE(P::canRememberPassword());
    EXPECT_TRUE(P::autoReconnectEnabled());
    EXPECT_EQ(P::logMessagesLevel(), 5);
    EXPECT_EQ(P::askOnOverwrite(), 1);
    EXPECT_EQ(P::monitorOption(), 12);
    EXPECT_EQ(P::cleanOrphanedFilesAgeDays(), -1);
    EXPECT_TRUE(P::runDefaultApplication());
    EXPECT_FALSE(P::canDownload());
    EXPECT_TRUE(P::allowDragOut());
    EXPECT_EQ(P::dropTimeOutSeconds(), 120);
    EXPECT_EQ(P::qlMaxFileSize(), 100000000);
    // Seven days: 7 * 86400 seconds.
    EXPECT_EQ(P::qlCacheTimeSeconds(), 604800);
    EXPECT_EQ(P::kaleidoscopeApp(), "meld");
    EXPECT_EQ(P::mailAutomation(), 1);
    EXPECT_EQ(P::footerType(), 1);
    EXPECT_TRUE(P::appendFooter());
    EXPECT_TRUE(P::footerAddPageNumber());
    EXPECT_EQ(P::footerTextColor(), QColor(0xaa, 0xaa, 0xaa));
    EXPECT_EQ(P::actionOnDoubleClick(), 1);
    EXPECT_EQ(P::actionOnOpenLink(), 1);
    EXPECT_EQ(P::recentDocumentsSize(), 10);
    EXPECT_EQ(P::maxTabCount(), 15);
    EXPECT_EQ(P::qsHelper(), 1);
    EXPECT_EQ(P::searchResultCount(), 250);
    EXPECT_EQ(P::defaultSearchTimeout(), 120);
    EXPECT_EQ(P::standardColumns(),
              QStringList({"DAV:/displayname", "DAV:/getcontentlength", "DAV:/getlastmodified",
                           "DAV:/checked-in-user", "DAV:/comment"}));
    // Guards the whole table: a default added or dropped changes the number even if no line above
    // asks for it.
    EXPECT_EQ(P::defaultPreferences().size(), 56);
}

// The text has the alpha value first: 80 is 128, then 0a, 14 and 1e are 10, 20 and 30. The form
// without alpha would lose the transparency. A text that isn't a colour falls back to the default
// grey.
TEST_F(PreferenceAccessorTest, FooterColourRoundTripsAsText)
{
    PreferenceController::setFooterTextColor(QColor(10, 20, 30, 128));
    storeAndRestart({});
    EXPECT_EQ(file.store().value("FooterTextColor").toString(), "#800a141e");
    EXPECT_EQ(PreferenceController::footerTextColor(), QColor(10, 20, 30, 128));
    storeAndRestart({{"FooterTextColor", "not a colour"}});
    EXPECT_EQ(PreferenceController::footerTextColor(), QColor(0xaa, 0xaa, 0xaa));
}

TEST_F(PreferenceAccessorTest, ClipboardOptionsRoundTripThroughTheFile)
{
    // Three kinds of value: the defaults, every field filled with several bits at once, and a mix
    // in which the scope stays at its default.
    const std::vector<ClipboardOptions> values = [] {
        ClipboardOptions all;
        all.setFormat(7);
        all.setScope(3);
        all.setPathType(3);
        all.setAskForFormat(true);
        ClipboardOptions htmlByPath;
        htmlByPath.setFormat(ClipboardOptions::FormatHTML);
        htmlByPath.setPathType(ClipboardOptions::PathTypePath);
        return std::vector<ClipboardOptions>{ClipboardOptions(), all, htmlByPath};
    }();
    for (const ClipboardOptions& options : values) {
        PreferenceController::setClipboardOptions(options);
        storeAndRestart({});
        EXPECT_EQ(PreferenceController::clipboardOptions(), options)
            << options.format() << " " << options.scope() << " " << options.pathType();
    }

    // Empty sets are stored as empty lists and read back as the defaults of each field.
    ClipboardOptions none;
    none.setFormat(0);
    none.setScope(0);
    none.setPathType(0);
    // Looks at the map before it goes to the file, where the empty list is still visible as such.
    const QVariantMap stored = PreferenceController::prefsForClipboardOptions(none);
    EXPECT_EQ(stored.value("format").toStringList(), QStringList());
    EXPECT_EQ(stored.value("askFormat").toBool(), false);
    PreferenceController::setClipboardOptions(none);
    storeAndRestart({});
    EXPECT_EQ(PreferenceController::clipboardOptions(), ClipboardOptions());
}

TEST_F(PreferenceAccessorTest, ClipboardDictionaryUnknownAndMissingEntries)
{
    // The capture starts before the restart, so the message is caught whether the entry is judged
    // at the start or on reading.
    VelLox::Test::LogCapture log;
    // The scope is a single text here instead of a list and still counts as one entry. The unknown
    // "gif" is logged and skipped without spoiling "html", and the two missing entries take their
    // defaults.
    storeAndRestart(
        {{"ClipboardLink", QVariantMap{{"format", QStringList{"html", "gif"}}, {"scope", "local"}}}});
    const ClipboardOptions options = PreferenceController::clipboardOptions();
    EXPECT_EQ(options.format(), ClipboardOptions::FormatHTML);
    EXPECT_EQ(options.scope(), ClipboardOptions::ScopeLocal);
    EXPECT_EQ(options.pathType(), ClipboardOptions::PathTypeID);
    EXPECT_FALSE(options.askForFormat());
    EXPECT_TRUE(log.coreContains("Unknown value for format: gif"));
}

TEST_F(PreferenceAccessorTest, IgnoredLocalFiles)
{
    struct Case
    {
        QString name;
        qint64 option;
        bool ignored;
    };
    // The stored text has blanks around a pattern and an empty piece between two commas. What
    // remains is "*.bak" and "build?".
    storeAndRestart({{"MonitorExcludes", " *.bak ,, build?"}});
    // Lock files, .DS_Store and names ending in .tmp are ignored with any of the options tried.
    // The user's patterns work only with option 12: old.BAK is ignored there in spite of its
    // capitals, old.bak with option 1 isn't. The question mark stands for exactly one character,
    // so build1 matches and build12 doesn't, and a.tmp.txt stays because .tmp isn't its end.
    const std::vector<Case> cases = {
        {"~$report.docx", 0, true}, {".DS_Store", 1, true}, {"DATA.TMP", 0, true},
        {"report.docx", 12, false}, {"old.BAK", 12, true},  {"old.bak", 1, false},
        {"build1", 12, true},       {"build12", 12, false}, {"a.tmp.txt", 12, false},
    };
    for (const Case& c : cases) {
        // Changed without a restart: the option is looked up again for each question.
        file.store().setValue("MonitorOption", c.option);
        EXPECT_EQ(PreferenceController::shouldIgnoreLocalFile(c.name), c.ignored)
            << c.name.toStdString() << " " << c.option;
    }
}

// A known name after the dollar sign is replaced by its folder and the rest of the path is kept.
// An unknown one, like $TMP, gives no folder at all instead of a literal path with a dollar sign
// in it.
TEST_F(PreferenceAccessorTest, OrphanFolder)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::vector<std::pair<QString, QString>> cases = {
        {"$DESKTOP", desktop},
        {"$DESKTOP/VelLox Cleaned Files", desktop + "/VelLox Cleaned Files"},
        {"$HOME/a/b", QDir::homePath() + "/a/b"},
        {"$DOCUMENTS/old", documents + "/old"},
        {"$TMP/old", ""},
        {"/srv/orphans", "/srv/orphans"},
        {"", ""},
    };
    for (const auto& [stored, folder] : cases) {
        storeAndRestart({{"cleanOrphansFolder", stored}});
        EXPECT_EQ(PreferenceController::cleanOrphanedFilesFolder().toLocalFile(), folder)
            << stored.toStdString();
    }
    // A missing key isn't the same as a stored empty text: it brings the default folder back,
    // whereas the empty text in the table means none.
    file.store().remove("cleanOrphansFolder");
    EXPECT_EQ(PreferenceController::cleanOrphanedFilesFolder().toLocalFile(),
              desktop + "/VelLox Cleaned Files");
}

// PATH holds only a folder of the test's own, with or without a stub "meld".
class ComparerPath
{
public:
    // Replaces PATH completely, so that a comparer installed on the machine can't change the
    // result. The stub has to be made executable, since a program without that right doesn't count
    // as found.
    explicit ComparerPath(bool withMeld) : m_oldPath(qgetenv("PATH"))
    {
        if (withMeld) {
            const auto meld = m_folder.path() / "meld";
            std::ofstream(meld) << "#!/bin/sh\nexit 0\n";
            std::filesystem::permissions(meld, std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(m_folder.path().string()));
    }
    // PATH is restored before the temporary folder goes, because members are destroyed after this
    // body has run.
    ~ComparerPath() { qputenv("PATH", m_oldPath); }
    const std::filesystem::path& folder() const { return m_folder.path(); }

private:
    VelLox::Test::TempDir m_folder;
    QByteArray m_oldPath;
};

// Runs the automatic choice for combinations of installed programs. The comparer setting 1 leaves
// the choice to the controller, which takes meld if PATH has it and otherwise answers 0. A fixed
// choice is treated differently: Word chosen without Word gives 0 although meld is there, and the
// external tool stays 101 even if none is found.
TEST_F(PreferenceAccessorTest, AutomaticOfficeSuiteAndComparer)
{
    struct Case
    {
        const char* name;
        std::optional<QString> docApplication; // the default application of .doc files
        bool meldInstalled;
        qint64 comparerSetting;
        qint64 officeSuite;
        qint64 comparer;
    };
    const std::vector<Case> cases = {
        {"nothing installed", std::nullopt, false, 1, 0, 0},
        {"meld only", std::nullopt, true, 1, 0, 101},
        {"word cannot be asked", "Microsoft Word", false, 1, 0, 0},
        {"another word processor", "LibreOffice Writer", false, 1, 100, 0},
        {"another word processor and meld", "LibreOffice Writer", true, 1, 100, 101},
        {"word chosen without word", "LibreOffice Writer", true, 10, 100, 0},
        {"external tool chosen", std::nullopt, false, 101, 0, 101},
    };
    for (const Case& c : cases) {
        ComparerPath path(c.meldInstalled);
        // The workspace is shared by all rows, so the program of the row before has to go.
        services.workspace().applications.clear();
        if (c.docApplication)
            services.workspace().applications.append(
                {"app.desktop", *c.docApplication, "app %f", "/x/app.desktop"});
        // The restart also makes the controller forget the office suite found for the previous
        // row. Without that, the first answer would hold for all rows.
        storeAndRestart({{"DocumentComparer", c.comparerSetting}});
        // Started after the restart, so that only messages from the two accessors are counted.
        VelLox::Test::LogCapture log;
        EXPECT_EQ(PreferenceController::officeSuite(), c.officeSuite) << c.name;
        EXPECT_EQ(PreferenceController::docComparer(), c.comparer) << c.name;
        // Word is only told to the system log, once: its answer is kept.
        const auto systemLog = log.systemLog();
        const bool word = c.docApplication && c.docApplication->contains("Microsoft Word");
        ASSERT_EQ(systemLog.size(), word ? 1u : 0u) << c.name;
        if (word) {
            // rfind with position 0 can match only at the beginning, so this asks whether the text
            // starts with "error=".
            EXPECT_EQ(systemLog[0].text.rfind("error=", 0), 0u) << systemLog[0].text;
        }
    }
}

TEST_F(PreferenceAccessorTest, ComparerNamedByPath)
{
    // With an empty folder as PATH, meld can't answer in place of the named program.
    ComparerPath path(false);
    const std::string program = (path.folder() / "compare-tool").string();
    storeAndRestart({{"ExternalComparerPath", QString::fromStdString(program)}});
    // The program is looked at on each call: it is missing first, then a plain file, then
    // executable, and only the last counts. No restart lies between the three answers, unlike with
    // the office suite, whose answer is kept.
    EXPECT_EQ(PreferenceController::docComparer(), 0);
    std::ofstream(program) << "#!/bin/sh\n";
    EXPECT_EQ(PreferenceController::docComparer(), 0) << "not executable";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EXPECT_EQ(PreferenceController::docComparer(), 101);
}

TEST_F(PreferenceAccessorTest, AutomaticOfficeSuiteIsResolvedOncePerProcess)
{
    EXPECT_EQ(PreferenceController::officeSuite(), 0);
    // Appears after the first answer and is therefore not noticed. Asking the system each time
    // would give another result here.
    services.workspace().applications.append({"writer.desktop", "Writer", "writer %f", "/x/writer.desktop"});
    EXPECT_EQ(PreferenceController::officeSuite(), 0);
    EXPECT_EQ(services.workspace().calls, QStringList()); // asked through defaultApplication only
}

TEST_F(PreferenceAccessorTest, NewConnectionBecomesTheStartupConnectionUnlessFixed)
{
    PreferenceController::notifyNewConnect("alpha");
    EXPECT_EQ(PreferenceController::startupConnection(), "alpha");
    // alpha was stored by the notification and survives the restart. With this action the
    // connection is fixed, so beta doesn't replace it.
    storeAndRestart({{"ActionOnStartup", 2}});
    PreferenceController::notifyNewConnect("beta");
    EXPECT_EQ(PreferenceController::startupConnection(), "alpha");
}

// The values go through the file before they are read. Where the registered defaults are known,
// the values differ from them, as 25 tabs against 15, so a setter that wrote under another key
// than its reader uses would be noticed.
TEST_F(PreferenceAccessorTest, SettersWriteWhatTheReadersRead)
{
    using P = PreferenceController;
    P::setAutoReconnectEnabled(false);
    P::setActionOnDoubleClick(12);
    P::setActionOnOpenLink(11);
    P::setFavouritesInTab(true);
    P::setSearchesInTab(true);
    P::setMaxTabCount(25);
    P::setRecentDocumentsSize(20);
    P::setAlternateRowStyle(true);
    P::setMinColumnWidth(2);
    P::setSearchTimeout(300);
    storeAndRestart({});
    EXPECT_FALSE(P::autoReconnectEnabled());
    EXPECT_EQ(P::actionOnDoubleClick(), 12);
    EXPECT_EQ(P::actionOnOpenLink(), 11);
    EXPECT_TRUE(P::favouritesInTab());
    EXPECT_TRUE(P::searchesInTab());
    EXPECT_EQ(P::maxTabCount(), 25);
    EXPECT_EQ(P::recentDocumentsSize(), 20);
    EXPECT_TRUE(P::alternateRowStyle());
    EXPECT_EQ(P::minColumnWidth(), 2);
    EXPECT_EQ(P::searchTimeoutSeconds(), 300);
    // The odd spelling belongs to the file format. Correcting a key would make settings that are
    // already stored unreadable.
    EXPECT_TRUE(file.store().hasStoredValue("SeaarchesInTab"));
    EXPECT_TRUE(file.store().hasStoredValue("AutoReconnnect"));
}

TEST_F(PreferenceAccessorTest, ObserversAreCalledOnTheMainThreadForWritesOnAWorker)
{
    QObject context;
    // Written by the callback on the main thread and read there too, so it needs no lock.
    std::vector<bool> onMainThread;
    int others = 0;
    const auto clipboard = PreferenceController::registerClipboardChangeObserver(
        &context, [&] { onMainThread.push_back(QThread::currentThread() == qApp->thread()); });
    PreferenceController::observeKey(PreferenceController::recentDocumentsSizeKey(), &context,
                                     [&] { ++others; });

    // Makes one write that the clipboard observer is waiting for and one, the column width, that
    // concerns neither observer.
    std::thread worker([] {
        PreferenceController::setClipboardOptions(ClipboardOptions());
        PreferenceController::setMinColumnWidth(1);
    });
    worker.join();
    // The call from the worker arrives through the event loop of the main thread, so joining the
    // worker isn't enough; the wait keeps the loop running.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !onMainThread.empty(); }));
    // One entry that is true: called once, on the main thread, and not for the column width.
    EXPECT_EQ(onMainThread, std::vector<bool>{true});
    EXPECT_EQ(others, 0);

    PreferenceController::unregisterClipboardChangeObserver(clipboard);
    PreferenceController::setClipboardOptions(ClipboardOptions());
    // A write on the main thread reaches its observer at once, with no event loop in between. The
    // clipboard observer, unregistered just before, stays at its one call.
    PreferenceController::setRecentDocumentsSize(5);
    EXPECT_EQ(onMainThread.size(), 1u);
    EXPECT_EQ(others, 1);
}

// Three threads read without pause while the main thread writes a hundred times, so that missing
// locking has a chance to show.
TEST_F(PreferenceAccessorTest, ReadersOnWorkersWhileTheMainThreadWrites)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&stop] {
            while (!stop) {
                const qint64 size = PreferenceController::recentDocumentsSize();
                // Either the default 10, before the first write, or one of the written values 100
                // to 199. Anything else would be a value that nobody stored, such as a gap during
                // a change.
                EXPECT_TRUE(size == 10 || (size >= 100 && size < 200));
                // Its result doesn't matter; it reads a value made of several entries alongside
                // the writes.
                PreferenceController::clipboardOptions();
            }
        });
    }
    for (int i = 0; i < 100; ++i)
        PreferenceController::setRecentDocumentsSize(100 + i);
    // Has to be set before joining, because the readers end only when they see it.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(PreferenceController::recentDocumentsSize(), 199);
}

// Order and clock follow the locale, but the month stays in English, as the German row shows.
// Locale and formats hold for the whole process and are put back at the end.
TEST(PreferenceDateFormat, FollowsTheLocale)
{
    struct Case
    {
        const char* locale;
        const char* shown; // 14 March 2024, 15:07
    };
    const std::vector<Case> cases = {
        {"en_US", "March 14, 2024 3:07 PM"},
        {"en_GB", "14 March 2024 15:07"},
        {"de_DE", "14 March 2024 15:07"},
    };
    const QLocale previous;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        // The formats are kept, so a change of the locale shows only after this call.
        PreferenceController::refreshDateFormat();
        std::tm local{};
        // std::tm counts years from 1900 and months from 0: 124 is 2024 and 2 is March. With
        // tm_isdst at -1, mktime finds out itself whether summer time applies.
        local.tm_year = 124;
        local.tm_mon = 2;
        local.tm_mday = 14;
        local.tm_hour = 15;
        local.tm_min = 7;
        local.tm_isdst = -1;
        // The local time goes to GMT for the header form and back to local time for display, so
        // the expected text holds in every time zone.
        const std::string text = VelLox::datetimeForDisplayFromString(
            VelLox::DateTime(static_cast<std::int64_t>(std::mktime(&local))).toRfc1123());
        EXPECT_EQ(text, c.shown) << c.locale;
    }
    // Later tests of this process see the core's own start formats again.
    QLocale::setDefault(previous);
    VelLox::dateFormatForDisplay("%e %b %Y");
    VelLox::datetimeFormatForDisplay("%e %b %Y %H:%M");
}

// These values live in the controller itself and not in the store, so they work with none
// attached.
TEST(PreferenceControllerProcess, ValuesOfThisProcess)
{
    PreferenceController::setApplyToAllSetting(1001);
    PreferenceController::setLastPutFile("/tmp/a.txt");
    PreferenceController::setCompareStart(QString());
    PreferenceController::setReportsSupported(true);
    PreferenceController::setShowQuotaExceeded(true);
    EXPECT_EQ(PreferenceController::applyToAllSetting(), 1001);
    EXPECT_EQ(PreferenceController::lastPutFile(), "/tmp/a.txt");
    // An empty text is a value of its own here, distinct from a QVariant that holds nothing.
    EXPECT_EQ(PreferenceController::compareStart(), QVariant(QString()));
    EXPECT_TRUE(PreferenceController::areReportsSupported());
    EXPECT_TRUE(PreferenceController::showQuotaExceeded());
    // Puts the values back, since they would last for the rest of the process and reach other
    // tests.
    PreferenceController::setApplyToAllSetting(0);
    PreferenceController::setLastPutFile({});
    PreferenceController::setCompareStart({});
    PreferenceController::setReportsSupported(false);
    PreferenceController::setShowQuotaExceeded(false);
}

} // namespace
} // namespace VelLox::Gui
