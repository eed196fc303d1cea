/*
 * Checks how old preference files are converted when the client starts. Handing a store to
 * PreferenceController::setDefaults() stands for that start: it migrates the keys and may log a
 * line. The table-driven test then detaches the controller, reopens the file under a new path and
 * compares what was really written. Two further tests cover a start without any file and a second
 * start on a file that is already migrated. The controller's defaults are static state, so a test
 * detaches them before the store behind them is replaced.
 */
#include "PreferenceFile.h"

#include "../bridge/LogCapture.h"
#include "guilib/prefs/PreferenceController.h"
#include "qtsupport/TestServices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace VelLox::Gui {
namespace {

// One old file and what is expected of it. Only the keys listed in `stored` are compared, so a
// case says nothing about other keys the migration may write.
struct MigrationCase
{
    const char* name;
    std::string file; // the preferences file an older version left
    // What the file holds after the start: a value's text, or nullopt for a key that must be gone.
    std::vector<std::pair<QString, std::optional<QString>>> stored = {};
    // Compared through the controller after the file was reopened; nullopt skips the comparison.
    std::optional<ClipboardOptions> clipboard = std::nullopt;
    const char* logged = nullptr; // a line the migration logs
};

// Format and scope are bit masks, so a case can ask for several at once, such as URL | HTML with
// Local | Universal.
ClipboardOptions clipboard(std::uint64_t format, std::uint64_t scope, bool ask)
{
    ClipboardOptions options;
    options.setFormat(format);
    options.setScope(scope);
    options.setAskForFormat(ask);
    return options;
}

constexpr std::uint64_t RTF = ClipboardOptions::FormatRTF;
constexpr std::uint64_t URL = ClipboardOptions::FormatURL;
constexpr std::uint64_t HTML = ClipboardOptions::FormatHTML;
constexpr std::uint64_t Local = ClipboardOptions::ScopeLocal;
constexpr std::uint64_t Universal = ClipboardOptions::ScopeUniversal;

// Built on the first call. The names become parts of test names, so each must be unique and made
// of letters, digits or underscores.
const std::vector<MigrationCase>& migrationCases()
{
    // Some rules the cases pin down: a MonitorOption of 5 or -3 becomes 12, while 0 and 1 stay.
    // FooterType 10 and 11 both become 2 and differ in FooterAddPageNumber, where 11 overrides a
    // stored false; -1 becomes 1. A file without PreferenceVersion counts as older than version 1,
    // so a local link scheme also gains the universal scope, which "!x-vellox" at version 1 does
    // not. qlMaxSize is dropped at version 1 but kept at version 2.
    static const std::vector<MigrationCase> cases = {
        {"FirstStartOfAnEmptyStore",
         "",
         {{"CleanOnUpload", "0"},
          {"PreferenceVersion", "2"},
          {"ClipboardSchemes", std::nullopt},
          {"ClipboardType", std::nullopt},
          {"Clipboard", std::nullopt},
          {"MonitorOption", std::nullopt},
          {"FooterType", std::nullopt}},
         clipboard(URL, Universal, false)},
        {"UploadCleaningTakenFromTheOldCheckinAction",
         "[General]\nCleanOnUpload=3\nActionOnCheckin=2\nPreferenceVersion=2\n",
         {{"CleanOnUpload", "2"}}},
        {"UploadCleaningSetByTheUserStays",
         "[General]\nCleanOnUpload=2\nActionOnCheckin=0\nPreferenceVersion=2\n",
         {{"CleanOnUpload", "2"}}},
        {"SimpleUniversalLinkWithLocalScheme",
         "[General]\nPreferenceVersion=2\nClipboardType=1\nClipboardSchemes=\"x-vellox,universal simple\"\n",
         {{"ClipboardSchemes", std::nullopt}, {"ClipboardType", std::nullopt}},
         clipboard(URL, Local | Universal, false)},
        // Unquoted, QSettings reads the scheme list back as a list of two.
        {"UnquotedSchemeListReadAsText",
         "[General]\nPreferenceVersion=2\nClipboardType=1\nClipboardSchemes=x-vellox,universal simple\n",
         {{"ClipboardSchemes", std::nullopt}},
         clipboard(URL, Local | Universal, false)},
        {"HtmlSchemeAskingEachTime",
         "[General]\nPreferenceVersion=1\nClipboardType=99\nClipboardSchemes=!x-vellox\nClipboard=1\n",
         {{"ClipboardSchemes", std::nullopt}, {"Clipboard", std::nullopt}, {"PreferenceVersion", "2"}},
         clipboard(URL | HTML, Local, true)},
        {"EmptySchemeListBecomesUniversal",
         "[General]\nPreferenceVersion=1\nClipboardSchemes=\n",
         {{"ClipboardSchemes", std::nullopt}},
         clipboard(URL | RTF, Universal, false),
         "Unknown clipboard scheme: "},
        {"VersionZeroAddsUniversalToOldSchemes",
         "[General]\nClipboardSchemes=x-vellox\nClipboardType=1\n",
         {{"PreferenceVersion", "2"}, {"ClipboardType", std::nullopt}},
         clipboard(URL, Local | Universal, false)},
        {"FormerMonitorOptionBecomesNewFiles",
         "[General]\nPreferenceVersion=2\nMonitorOption=5\nMonitorIncludes=*.doc\nMailSubject="
         "x\nMailFeedback=1\n",
         {{"MonitorOption", "12"},
          {"MonitorIncludes", std::nullopt},
          {"MailSubject", std::nullopt},
          {"MailFeedback", std::nullopt}}},
        {"NegativeMonitorOptionBecomesNewFiles",
         "[General]\nPreferenceVersion=2\nMonitorOption=-3\n",
         {{"MonitorOption", "12"}}},
        {"MonitorOffStays", "[General]\nPreferenceVersion=2\nMonitorOption=0\n", {{"MonitorOption", "0"}}},
        {"MonitorCheckedOutOnlyStays",
         "[General]\nPreferenceVersion=2\nMonitorOption=1\n",
         {{"MonitorOption", "1"}}},
        {"CustomFooterWithoutPageNumbers",
         "[General]\nPreferenceVersion=2\nFooterType=10\nCustomFooter=\n",
         {{"FooterType", "2"}, {"FooterAddPageNumber", "false"}, {"CustomFooter", defaultFooterString}},
         std::nullopt,
         "Updated Custom Footer type from 10 to 2 with AddPageNumber:OFF"},
        {"CustomFooterWithPageNumbers",
         "[General]\nPreferenceVersion=2\nFooterType=11\nCustomFooter=Mine\nFooterAddPageNumber=false\n",
         {{"FooterType", "2"}, {"FooterAddPageNumber", "true"}, {"CustomFooter", "Mine"}}},
        {"UnknownFooterTypeBecomesStandard",
         "[General]\nPreferenceVersion=2\nFooterType=-1\n",
         {{"FooterType", "1"}, {"FooterAddPageNumber", "true"}, {"CustomFooter", std::nullopt}}},
        {"CustomFooterTypeFilledWithStandardText",
         "[General]\nPreferenceVersion=2\nFooterType=2\n",
         {{"FooterType", "2"}, {"CustomFooter", defaultFooterString}}},
        {"MailWithVersionBecomesMail",
         "[General]\nPreferenceVersion=2\nMailAutomation=Mail 3.2\n",
         {{"MailAutomation", "Mail"}}},
        {"MailboxStays",
         "[General]\nPreferenceVersion=2\nMailAutomation=mailbox\n",
         {{"MailAutomation", "mailbox"}}},
        {"OutlookWithVersionBecomesOutlook",
         "[General]\nPreferenceVersion=2\nMailAutomation=microsoft outlook 2011\n",
         {{"MailAutomation", "Microsoft Outlook"}}},
        {"FormerQuickLookLimitRemovedAtVersionOne",
         "[General]\nPreferenceVersion=1\nqlMaxSize=10000000\n",
         {{"qlMaxSize", std::nullopt}, {"PreferenceVersion", "2"}}},
        {"FormerQuickLookLimitKeptAtVersionTwo",
         "[General]\nPreferenceVersion=2\nqlMaxSize=10000000\n",
         {{"qlMaxSize", "10000000"}}},
    };
    return cases;
}

class PreferenceMigration : public testing::TestWithParam<MigrationCase>
{
protected:
    // The destructor body runs before the members are destroyed, so the controller lets go of its
    // defaults while `services` still exists, and the next test does not start with them.
    ~PreferenceMigration() override { PreferenceController::setDefaults(nullptr); }

    VelLox::Test::TestServices services;
};

// Order matters here: capture the log, open the file, migrate, detach, reopen, compare.
TEST_P(PreferenceMigration, FileAfterStart)
{
    const MigrationCase& c = GetParam();
    // Made before setDefaults(), which is where the migration logs its line.
    VelLox::Test::LogCapture log;
    VelLox::Test::PreferenceFile file(services.mainThread(), c.file);
    PreferenceController::setDefaults(&file.store());
    if (c.logged) {
        EXPECT_TRUE(log.coreContains(c.logged));
    }

    // reopen() destroys the store the controller was given, so the controller has to let go of it
    // first.
    PreferenceController::setDefaults(nullptr);
    Platform::IniUserDefaults& reread = file.reopen();
    for (const auto& [key, text] : c.stored) {
        if (text) {
            EXPECT_EQ(reread.value(key).toString(), *text) << key.toStdString();
        } else {
            // Asks for the key itself, since comparing texts would not tell a missing key from an
            // empty value.
            EXPECT_FALSE(reread.hasStoredValue(key)) << key.toStdString();
        }
    }
    if (c.clipboard) {
        // The options are read from the reopened file, which shows that the converted clipboard
        // setting was saved and not just held in memory by the first start.
        PreferenceController::setDefaults(&reread);
        EXPECT_EQ(PreferenceController::clipboardOptions(), *c.clipboard);
    }
}

// Names each instance after its case, for example
// Cases/PreferenceMigration.FileAfterStart/MonitorOffStays, so a failure points at the table
// entry.
INSTANTIATE_TEST_SUITE_P(Cases, PreferenceMigration, testing::ValuesIn(migrationCases()),
                         [](const testing::TestParamInfo<MigrationCase>& info) { return info.param.name; });

TEST(PreferenceMigrationFile, FirstStartLeavesOtherKeysAtTheirDefaults)
{
    VelLox::Test::TestServices services;
    VelLox::Test::PreferenceFile file(services.mainThread());
    PreferenceController::setDefaults(&file.store());
    PreferenceController::setDefaults(nullptr);
    // The second start reads the copy, so the getters below see what the first start left on disk.
    PreferenceController::setDefaults(&file.reopen());
    EXPECT_EQ(PreferenceController::monitorOption(), 12);
    EXPECT_EQ(PreferenceController::footerType(), 1);
    EXPECT_TRUE(PreferenceController::footerAddPageNumber());
    EXPECT_EQ(PreferenceController::mailAutomation(), 1);
    EXPECT_EQ(PreferenceController::qlMaxFileSize(), 100000000);
    EXPECT_TRUE(PreferenceController::autoReconnectEnabled());
    // With just these three keys in the file, the monitor, footer, mail and size values above must
    // be defaults and not stored values.
    EXPECT_EQ(file.store().keys(""), QStringList({"CleanOnUpload", "ClipboardLink", "PreferenceVersion"}));
    PreferenceController::setDefaults(nullptr);
}

TEST(PreferenceMigrationFile, SecondStartLeavesTheFileUnchanged)
{
    VelLox::Test::TestServices services;
    // There is no PreferenceVersion here, and several keys need converting, so the first start has
    // real work in each of these areas.
    VelLox::Test::PreferenceFile file(
        services.mainThread(),
        "[General]\nClipboardSchemes=\"x-vellox,universal\"\nFooterType=10\nMonitorOption=4\n"
        "MailAutomation=Mail 2\nCleanOnUpload=3\n");
    PreferenceController::setDefaults(&file.store());
    PreferenceController::setDefaults(nullptr);
    // text() also reopens the store, so the spy and the second start below work on a new store
    // that was read from the migrated file.
    const std::string first = file.text();
    EXPECT_NE(first.find("ClipboardLink"), std::string::npos);

    // Attached before the second start, to catch a write even if it puts back the same value and
    // would not show in the text.
    QSignalSpy changes(&file.store(), &Platform::UserDefaults::changed);
    PreferenceController::setDefaults(&file.store());
    PreferenceController::setDefaults(nullptr);
    // Read before text() is called again, because that call destroys the store the spy watches.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(file.text(), first);
}

} // namespace
} // namespace VelLox::Gui
