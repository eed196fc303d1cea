/*
 * Gives typed access to the user settings and carries stored settings of older versions forward.
 * Getters go through read(), which asks the store given to setDefaults() or, without one, the
 * built-in defaults; setters go through write(). setDefaults() registers the defaults, publishes
 * the store and then runs the upgrade steps in a fixed order, so call it before relying on stored
 * settings or observers. A few values live in the process alone: flags and pointers as atomics,
 * texts and the compare start under s_valuesMutex.
 */
#include "guilib/prefs/PreferenceController.h"

#include "common/DateTime.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/prefs/PreferenceValues.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace VelLox::Gui {

// These texts are the names under which settings are stored. Keep each as it is spelled,
// "AutoReconnnect" and "SeaarchesInTab" included: under a changed name the user's stored value
// would no longer be found.
const QString VelLoxKey_ActionOnStartup = QStringLiteral("ActionOnStartup");
const QString VelLoxKey_StartupConnection = QStringLiteral("StartupConnection");
const QString VelLoxKey_ActionOnSelectServer = QStringLiteral("ActionOnSelectServer");
const QString VelLoxKey_KerberosServer = QStringLiteral("KerberosServer");
const QString VelLoxKey_DisableRememberPassword = QStringLiteral("DisableRememberPassword");
const QString VelLoxKey_EnableAutoReconnect = QStringLiteral("AutoReconnnect");
const QString VelLoxKey_ClientTimeout = QStringLiteral("ClientTimeout");
const QString VelLoxKey_LockPreferences = QStringLiteral("LockPreferences");
const QString VelLoxKey_Logging = QStringLiteral("Logging");
const QString VelLoxKey_ActionOnCheckin = QStringLiteral("ActionOnCheckin");
const QString VelLoxKey_CleanOnUpload = QStringLiteral("CleanOnUpload");
const QString VelLoxKey_CleanOnCheckin = QStringLiteral("CleanOnCheckin");
const QString VelLoxKey_CleanOnCancelCheckout = QStringLiteral("CleanOnCancelCheckout");
const QString VelLoxKey_CleanOnDisconnect = QStringLiteral("CleanOnDisconnect");
const QString VelLoxKey_AskOnOverwrite = QStringLiteral("AskOnOverwrite");
const QString VelLoxKey_MonitorOption = QStringLiteral("MonitorOption");
const QString VelLoxKey_MonitorExcludes = QStringLiteral("MonitorExcludes");
const QString VelLoxKey_CleanOrphanedFilesAgeDays = QStringLiteral("cleanOrphansAgeDays");
const QString VelLoxKey_CleanOrphanedFilesFolder = QStringLiteral("cleanOrphansFolder");
const QString VelLoxKey_RunDefaultApplications = QStringLiteral("RunDefaultApplications");
const QString VelLoxKey_SupportDownload = QStringLiteral("SupportDownload");
const QString VelLoxKey_AllowDragOut = QStringLiteral("AllowDragOut");
const QString VelLoxKey_DropTimeOut = QStringLiteral("DropPromiseTimeout");
const QString VelLoxKey_OfficeSuite = QStringLiteral("OfficeSuite");
const QString VelLoxKey_DocumentComparer = QStringLiteral("DocumentComparer");
const QString VelLoxKey_Alt1Comparer = QStringLiteral("Alt1Comparer");
const QString VelLoxKey_FileType1Comparer = QStringLiteral("FileTypeComparer");
const QString VelLoxKey_ExternalComparerPath = QStringLiteral("ExternalComparerPath");
const QString VelLoxKey_MailAutomation = QStringLiteral("MailAutomation");
const QString VelLoxKey_QuicklookEmail = QStringLiteral("QuicklookEmail");
const QString VelLoxKey_SuppressAskWhenCommentOnly = QStringLiteral("SuppressAskForTagsWhenCommentOnly");
const QString VelLoxKey_MasterDocumentTemplates = QStringLiteral("MasterDocumentTemplates");
const QString VelLoxKey_DefaultDocumentNameFromMaster = QStringLiteral("DefaultDocumentNameFromMaster");
const QString VelLoxKey_FooterType = QStringLiteral("FooterType");
const QString VelLoxKey_CustomFooter = QStringLiteral("CustomFooter");
const QString VelLoxKey_FooterTextColor = QStringLiteral("FooterTextColor");
const QString VelLoxKey_AppendFooter = QStringLiteral("AppendFooter");
const QString VelLoxKey_FooterAddPageNumber = QStringLiteral("FooterAddPageNumber");
const QString VelLoxKey_ActionOnDoubleClick = QStringLiteral("ActionOnDoubleClick");
const QString VelLoxKey_ActionOnOpenLink = QStringLiteral("ActionOnOpenLink");
const QString VelLoxKey_ShowDates = QStringLiteral("ShowDates");
const QString VelLoxKey_DetailLines = QStringLiteral("DetailLinesShown");
const QString VelLoxKey_HiliteCheckedoutItems = QStringLiteral("HiliteCheckedoutItems");
const QString VelLoxKey_FavouritesInTab = QStringLiteral("FavouritesInTab");
const QString VelLoxKey_SearchesInTab = QStringLiteral("SeaarchesInTab");
const QString VelLoxKey_RecentDocumentsSize = QStringLiteral("RecentDocumentsSize");
const QString VelLoxKey_AlternateRowStyle = QStringLiteral("AlternateRowStyle");
const QString VelLoxKey_MinColumnWidth = QStringLiteral("MinColumnWidth");
const QString VelLoxKey_MaxTabCount = QStringLiteral("MaxTabCount");
const QString VelLoxKey_QuickSearch_Helper = QStringLiteral("QuickSearchHelper");
const QString VelLoxKey_SearchTimeout = QStringLiteral("SearchTimeout");
const QString VelLoxKey_SearchResultCount = QStringLiteral("SearchResultCount");
const QString VelLoxKey_QuickLookMaxFileSize = QStringLiteral("qlMaxSize");
const QString VelLoxKey_QuickLookCacheTime = QStringLiteral("qlCacheTime");
const QString VelLoxKey_ClipboardLinkOptions = QStringLiteral("ClipboardLink");
const QString VelLoxKey_PreferenceVersion = QStringLiteral("PreferenceVersion");
// From here to MailFeedback the keys have no default. The upgrade steps convert or remove them,
// and no getter reads them.
const QString VelLoxKey_ClipboardSchemes = QStringLiteral("ClipboardSchemes");
const QString VelLoxKey_ClipboardType = QStringLiteral("ClipboardType");
const QString VelLoxKey_Clipboard = QStringLiteral("Clipboard");
const QString VelLoxKey_MonitorIncludes = QStringLiteral("MonitorIncludes");
const QString VelLoxKey_MonitorForChanges = QStringLiteral("MonitorForChanges");
const QString VelLoxKey_CleanOnDraginMail = QStringLiteral("CleanOnDraginMail");
const QString VelLoxKey_MailAutomationSupported = QStringLiteral("MailAutomationSupported");
const QString VelLoxKey_MailSubject = QStringLiteral("MailSubject");
const QString VelLoxKey_MailText = QStringLiteral("MailText");
const QString VelLoxKey_MailFeedback = QStringLiteral("MailFeedback");

// Both the keys of the stored link options and the words in their lists. clipboardOptions()
// compares the words exactly, so changing one makes stored options unreadable.
const QString ClipboardKey_Format = QStringLiteral("format");
const QString ClipboardKey_FormatURL = QStringLiteral("url");
const QString ClipboardKey_FormatRTF = QStringLiteral("rtf");
const QString ClipboardKey_FormatHTML = QStringLiteral("html");
const QString ClipboardKey_AskForFormat = QStringLiteral("askFormat");
const QString ClipboardKey_Scope = QStringLiteral("scope");
const QString ClipboardKey_Scope_Local = QStringLiteral("local");
const QString ClipboardKey_Scope_Universal = QStringLiteral("universal");
const QString ClipboardKey_PathType = QStringLiteral("pathType");
const QString ClipboardKey_PathTypeID = QStringLiteral("id");
const QString ClipboardKey_PathTypePath = QStringLiteral("path");

// Used for footer type 1, and copied into the custom footer when type 2 has no text of its own.
const QString defaultFooterString =
    QStringLiteral("Output on: {DATE} at {TIME} Document ID: {ID} Version: {VERSION}");

namespace {

using PreferenceValues::toBoolean;
using PreferenceValues::toInteger;

constexpr int kDefaultLogging = 5;
constexpr int kDefaultSearchTimeoutSeconds = 120;
constexpr int kDefaultDetailLinesShown = 5;
// The stored number that means "clean"; 3 for uploads means never set (replaced at start-up).
constexpr qint64 kClean = 2;
// Differs from kClean, so an upload setting that was never set does not count as "clean".
constexpr qint64 kCleanOnUploadNeverSet = 3;
constexpr qint64 kMonitorNewFiles = 12;
constexpr qint64 kDefaultQlMaxSize = 100000000;
constexpr qint64 kDefaultQlCacheTime = 604800; // seven days
constexpr qint64 kOfficeSuiteAutomatic = 1;
constexpr qint64 kOfficeSuiteNone = 0;
constexpr qint64 kOfficeSuiteOther = 100;
// Kept apart from kOfficeSuiteNone, so that a finished look-up which found nothing is remembered
// too and not repeated.
constexpr qint64 kOfficeSuiteUnresolved = -1;
constexpr qint64 kComparerAutomatic = 1;
constexpr qint64 kComparerWord = 10;
constexpr qint64 kComparerExternal = 101;
// NSColor's light grey: two thirds white.
const QColor kLightGrey = QColor::fromRgb(0xaa, 0xaa, 0xaa);

// Plain pointers without ownership: the store and the workspace must live as long as they are set
// here. Being atomic, they can be read from other threads while setDefaults() exchanges them.
std::atomic<Platform::UserDefaults*> s_store{nullptr};
std::atomic<Platform::Workspace*> s_workspace{nullptr};
std::atomic<qint64> s_officeSuite{kOfficeSuiteUnresolved};
std::atomic<qint64> s_applyToAll{0};
std::atomic<bool> s_reportsSupported{false};
std::atomic<bool> s_showQuotaExceeded{false};

std::mutex s_valuesMutex; // the process values that are not atomic
QString s_localPath;
QString s_lastPutFile;
QVariant s_compareStart;

// Before setDefaults() has supplied a store, the built-in defaults answer, so getters work from
// the start. A key with neither a stored value nor a default yields an invalid QVariant from the
// map.
QVariant read(const QString& key)
{
    if (Platform::UserDefaults* store = s_store.load())
        return store->value(key);
    return PreferenceController::defaultPreferences().value(key);
}

qint64 readInteger(const QString& key)
{
    return toInteger(read(key));
}

bool readBoolean(const QString& key)
{
    return toBoolean(read(key));
}

QString readString(const QString& key)
{
    return PreferenceValues::toText(read(key));
}

// Without a store the value is dropped, and a following read still gives the default.
void write(const QString& key, const QVariant& value)
{
    if (Platform::UserDefaults* store = s_store.load())
        store->setValue(key, value);
}

// An exact comparison: 0, 1 and 3 all mean that nothing is cleaned.
bool isClean(const QString& key)
{
    return readInteger(key) == kClean;
}

// Folders the orphan folder may begin with.
QString specialFolder(const QString& name)
{
    // Names are compared with case, and an unknown one gives an empty text, which
    // cleanOrphanedFilesFolder() turns into an empty URL.
    if (name == QLatin1String("$HOME"))
        return QDir::homePath();
    if (name == QLatin1String("$DESKTOP"))
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (name == QLatin1String("$DOCUMENTS"))
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return {};
}

// Whether `program` names an executable file: a path as it stands, a bare name on PATH.
bool isInstalledProgram(const QString& program)
{
    if (program.isEmpty())
        return false;
    // A slash decides. "meld" is searched on PATH, while "/opt/tools/meld" must itself be the
    // file.
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    // Folders often carry the execute permission as well, hence the test for a plain file.
    return info.isFile() && info.isExecutable();
}

// Asks the workspace which application opens "document.doc". No answer, or no workspace, gives 0;
// an application other than Microsoft Word gives 100; Word itself also gives 0, because its
// release stays unknown. The suites 11 to 13 therefore come from the stored setting and not from
// here.
qint64 resolveOfficeSuite()
{
    Platform::Workspace* workspace = s_workspace.load();
    const auto application =
        workspace ? workspace->defaultApplication(QStringLiteral("document.doc")) : std::nullopt;
    if (!application) {
        NorvikLog(3, "No default for .doc files");
        return kOfficeSuiteNone;
    }
    if (!application->name.contains(QLatin1String("Microsoft Word")))
        return kOfficeSuiteOther;
    // Word's version would tell the Office release; nothing here can ask it.
    writeSystemLog(9,
                   fmt::format("error={}", QStringLiteral("the version of Microsoft Word cannot be asked")));
    return kOfficeSuiteNone;
}

// Word of Office 2008, 2011 or 2016.
bool isWordSuite(qint64 suite)
{
    // The same numbers serve as suite and as comparer, which lets docComparer() return the suite
    // unchanged.
    return suite == 11 || suite == 12 || suite == 13;
}

// Turns a stored list of words into bits. The words {"url", "html"} give 2 | 4 = 6, which replaces
// `field` rather than adding to it. Unknown words are logged and skipped; when none is known, or
// the list is empty, `field` keeps the value the caller put in.
void addClipboardFlags(const QVariantMap& stored, const QString& key,
                       const std::vector<std::pair<QString, std::uint64_t>>& names, std::uint64_t& field)
{
    std::uint64_t flags = 0;
    for (const QString& name : PreferenceValues::toStringList(stored.value(key))) {
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&name](const auto& entry) { return entry.first == name; });
        if (found == names.end()) {
            NorvikLog(7, "Unknown value for {}: {}", key, name);
            continue;
        }
        flags |= found->second;
    }
    if (flags != 0)
        field = flags;
}

// The way back from bits to words, in the order of the table: format 3 gives {"url", "rtf"}. Bits
// that the table does not name are left out.
QStringList clipboardNames(std::uint64_t field, const std::vector<std::pair<QString, std::uint64_t>>& names)
{
    QStringList list;
    for (const auto& [name, bit] : names) {
        if (field & bit)
            list.append(name);
    }
    return list;
}

const std::vector<std::pair<QString, std::uint64_t>>& formatNames()
{
    // Shared by reading and writing, so a word added here works both ways. The order decides the
    // order of the stored list.
    static const std::vector<std::pair<QString, std::uint64_t>> names = {
        {ClipboardKey_FormatURL, ClipboardOptions::FormatURL},
        {ClipboardKey_FormatRTF, ClipboardOptions::FormatRTF},
        {ClipboardKey_FormatHTML, ClipboardOptions::FormatHTML},
    };
    return names;
}

const std::vector<std::pair<QString, std::uint64_t>>& scopeNames()
{
    static const std::vector<std::pair<QString, std::uint64_t>> names = {
        {ClipboardKey_Scope_Local, ClipboardOptions::ScopeLocal},
        {ClipboardKey_Scope_Universal, ClipboardOptions::ScopeUniversal},
    };
    return names;
}

const std::vector<std::pair<QString, std::uint64_t>>& pathTypeNames()
{
    static const std::vector<std::pair<QString, std::uint64_t>> names = {
        {ClipboardKey_PathTypeID, ClipboardOptions::PathTypeID},
        {ClipboardKey_PathTypePath, ClipboardOptions::PathTypePath},
    };
    return names;
}

// Qt's day period in a time format, outside quoted text.
bool hasDayPeriod(const QString& format)
{
    // A quote character toggles the state, so letters of literal text do not count. "h:mm AP" has
    // a day period, while "HH:mm" and "HH 'a' mm" have none. A doubled quote toggles twice and
    // leaves the state as it was.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return true;
    }
    return false;
}

} // namespace

const QVariantMap& PreferenceController::defaultPreferences()
{
    // Serves two purposes: setDefaults() registers it with the store, and read() answers from it
    // while there is no store. Some entries also steer the upgrade steps: 3 for CleanOnUpload and
    // 0 for PreferenceVersion mark settings that still have to be carried over.
    static const QVariantMap values = {
        {VelLoxKey_ActionOnStartup, 0},
        {VelLoxKey_StartupConnection, QString()},
        {VelLoxKey_ActionOnSelectServer, 0},
        {VelLoxKey_KerberosServer, QString()},
        {VelLoxKey_DisableRememberPassword, false},
        {VelLoxKey_EnableAutoReconnect, true},
        {VelLoxKey_ClientTimeout, 0},
        {VelLoxKey_LockPreferences, false},
        {VelLoxKey_Logging, kDefaultLogging},
        {VelLoxKey_ActionOnCheckin, 0},
        {VelLoxKey_CleanOnUpload, kCleanOnUploadNeverSet},
        {VelLoxKey_CleanOnCheckin, kClean},
        {VelLoxKey_CleanOnCancelCheckout, kClean},
        {VelLoxKey_CleanOnDisconnect, kClean},
        {VelLoxKey_AskOnOverwrite, 1},
        {VelLoxKey_MonitorOption, kMonitorNewFiles},
        {VelLoxKey_MonitorExcludes, QString()},
        {VelLoxKey_CleanOrphanedFilesAgeDays, -1},
        {VelLoxKey_CleanOrphanedFilesFolder, QStringLiteral("$DESKTOP/VelLox Cleaned Files")},
        {VelLoxKey_RunDefaultApplications, true},
        {VelLoxKey_SupportDownload, false},
        {VelLoxKey_AllowDragOut, true},
        {VelLoxKey_DropTimeOut, 120},
        {VelLoxKey_OfficeSuite, kOfficeSuiteAutomatic},
        {VelLoxKey_DocumentComparer, kComparerAutomatic},
        // No alternative comparer until one is chosen: with an empty type list it would take every file,
        // pictures and archives included. Word documents still compare through the document comparer.
        {VelLoxKey_Alt1Comparer, 0},
        {VelLoxKey_FileType1Comparer, QString()},
        {VelLoxKey_ExternalComparerPath, QStringLiteral("meld")},
        {VelLoxKey_MailAutomation, QStringLiteral("Mail")},
        {VelLoxKey_QuicklookEmail, false},
        {VelLoxKey_SuppressAskWhenCommentOnly, false},
        {VelLoxKey_MasterDocumentTemplates, QStringLiteral("docx:*.dot,*.dotx,*.dotm\n"
                                                           "doc:*.dot\n"
                                                           "pptx:*.pot,*.potx,*.potm\n"
                                                           "ppt:*.pot\n"
                                                           "xlsx:*.xlt,*.xltx,*.xltm\n"
                                                           "xls:*.xlt\n"
                                                           "xlsm:*.xltm")},
        {VelLoxKey_DefaultDocumentNameFromMaster, false},
        {VelLoxKey_FooterType, 1},
        {VelLoxKey_CustomFooter, QString()},
        {VelLoxKey_FooterTextColor, kLightGrey.name(QColor::HexArgb)},
        {VelLoxKey_AppendFooter, true},
        {VelLoxKey_FooterAddPageNumber, true},
        {VelLoxKey_ActionOnDoubleClick, 1},
        {VelLoxKey_ActionOnOpenLink, 1},
        {VelLoxKey_ShowDates, 0},
        {VelLoxKey_DetailLines, kDefaultDetailLinesShown},
        {VelLoxKey_HiliteCheckedoutItems, false},
        {VelLoxKey_FavouritesInTab, false},
        {VelLoxKey_SearchesInTab, false},
        {VelLoxKey_RecentDocumentsSize, 10},
        {VelLoxKey_AlternateRowStyle, false},
        {VelLoxKey_MinColumnWidth, 0},
        {VelLoxKey_MaxTabCount, 15},
        {VelLoxKey_QuickSearch_Helper, 1},
        {VelLoxKey_SearchTimeout, kDefaultSearchTimeoutSeconds},
        {VelLoxKey_SearchResultCount, 250},
        {VelLoxKey_QuickLookMaxFileSize, kDefaultQlMaxSize},
        {VelLoxKey_QuickLookCacheTime, kDefaultQlCacheTime},
        {VelLoxKey_ClipboardLinkOptions, prefsForClipboardOptions(ClipboardOptions())},
        {VelLoxKey_PreferenceVersion, 0},
    };
    return values;
}

qint64 PreferenceController::actionOnStartup()
{
    return readInteger(VelLoxKey_ActionOnStartup);
}

QString PreferenceController::startupConnection()
{
    return readString(VelLoxKey_StartupConnection);
}

// Makes the latest connection the start-up connection, unless the user has fixed one.
void PreferenceController::notifyNewConnect(const QString& name)
{
    // 2: the start-up connection is fixed.
    if (actionOnStartup() != 2)
        write(VelLoxKey_StartupConnection, name);
}

qint64 PreferenceController::actionOnSelectServer()
{
    return readInteger(VelLoxKey_ActionOnSelectServer);
}

QString PreferenceController::kerberosServer()
{
    return readString(VelLoxKey_KerberosServer);
}

bool PreferenceController::canRememberPassword()
{
    // The setting is stored as a prohibition, so the answer is its opposite.
    return !readBoolean(VelLoxKey_DisableRememberPassword);
}

// Reports the setting and no more: the setters here write whether or not it is on, so a caller
// that must respect the lock has to ask first.
bool PreferenceController::preferencesLocked()
{
    return readBoolean(VelLoxKey_LockPreferences);
}

bool PreferenceController::autoReconnectEnabled()
{
    return readBoolean(VelLoxKey_EnableAutoReconnect);
}

void PreferenceController::setAutoReconnectEnabled(bool enabled)
{
    write(VelLoxKey_EnableAutoReconnect, enabled);
}

qint64 PreferenceController::clientTimeoutMinutes()
{
    return readInteger(VelLoxKey_ClientTimeout);
}

int PreferenceController::logMessagesLevel()
{
    return static_cast<int>(readInteger(VelLoxKey_Logging));
}

// Once setDefaults() has run, a value never set has been replaced by the old ActionOnCheckin
// number, so this is true when that number was 2.
bool PreferenceController::cleanOnUpload()
{
    return isClean(VelLoxKey_CleanOnUpload);
}

bool PreferenceController::cleanOnCheckin()
{
    return isClean(VelLoxKey_CleanOnCheckin);
}

bool PreferenceController::cleanOnCancelCheckout()
{
    return isClean(VelLoxKey_CleanOnCancelCheckout);
}

bool PreferenceController::cleanOnDisconnect()
{
    return isClean(VelLoxKey_CleanOnDisconnect);
}

qint64 PreferenceController::askOnOverwrite()
{
    const qint64 ask = readInteger(VelLoxKey_AskOnOverwrite);
    // A stored 0 is answered as 1, so callers do not have to handle 0.
    return ask == 0 ? 1 : ask;
}

qint64 PreferenceController::monitorOption()
{
    return readInteger(VelLoxKey_MonitorOption);
}

// The exclusions are given out just in the mode in which shouldIgnoreLocalFile() applies them. In
// another mode they stay stored but are not shown.
QString PreferenceController::monitorText()
{
    if (monitorOption() != kMonitorNewFiles)
        return QString(QLatin1String(""));
    return readString(VelLoxKey_MonitorExcludes);
}

bool PreferenceController::shouldIgnoreLocalFile(const QString& fileName)
{
    // These three apply in every monitor mode. The user's patterns are added to them and cannot
    // switch them off.
    QStringList patterns = {QStringLiteral("~*"), QStringLiteral(".*"), QStringLiteral("*.tmp")};
    if (monitorOption() == kMonitorNewFiles) {
        for (const QString& entry : readString(VelLoxKey_MonitorExcludes).split(QLatin1Char(','))) {
            // Entries may have spaces around the commas, and blank ones are dropped: "*.bak,
            // ,*.log" adds "*.bak" and "*.log". An empty pattern is thus not passed on to the
            // matching.
            const QString pattern = entry.trimmed();
            if (!pattern.isEmpty())
                patterns.append(pattern);
        }
    }
    return std::any_of(patterns.begin(), patterns.end(), [&fileName](const QString& pattern) {
        return OCUtils::isStringCaseInsensitiveLikeString(fileName, pattern);
    });
}

qint64 PreferenceController::cleanOrphanedFilesAgeDays()
{
    return readInteger(VelLoxKey_CleanOrphanedFilesAgeDays);
}

// Resolves a leading folder name. The default "$DESKTOP/VelLox Cleaned Files" splits into
// "$DESKTOP" and "VelLox Cleaned Files"; the first becomes the desktop folder and the second is
// appended with a slash. An empty result means that no folder is set or that its leading name is
// unknown, so callers must check for it.
QUrl PreferenceController::cleanOrphanedFilesFolder()
{
    const QString stored = readString(VelLoxKey_CleanOrphanedFilesFolder);
    if (stored.isEmpty())
        return {};
    // Without the leading sign the text is taken as a path just as it stands.
    if (!stored.startsWith(QLatin1Char('$')))
        return QUrl::fromLocalFile(stored);
    // Doubled and trailing slashes vanish here. The text begins with "$", so there is at least one
    // component for takeFirst() to remove.
    QStringList components = stored.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = specialFolder(components.takeFirst());
    if (folder.isEmpty())
        return {};
    for (const QString& component : components)
        folder += QLatin1Char('/') + component;
    return QUrl::fromLocalFile(folder);
}

bool PreferenceController::runDefaultApplication()
{
    return readBoolean(VelLoxKey_RunDefaultApplications);
}

bool PreferenceController::canDownload()
{
    return readBoolean(VelLoxKey_SupportDownload);
}

bool PreferenceController::allowDragOut()
{
    return readBoolean(VelLoxKey_AllowDragOut);
}

int PreferenceController::dropTimeOutSeconds()
{
    return static_cast<int>(readInteger(VelLoxKey_DropTimeOut));
}

qint64 PreferenceController::qlMaxFileSize()
{
    // The default also steps in when the stored value is no number, not just when nothing is
    // stored.
    return PreferenceValues::toNumber(read(VelLoxKey_QuickLookMaxFileSize)).value_or(kDefaultQlMaxSize);
}

qint64 PreferenceController::qlCacheTimeSeconds()
{
    return PreferenceValues::toNumber(read(VelLoxKey_QuickLookCacheTime)).value_or(kDefaultQlCacheTime);
}

// A stored suite other than 1 (automatic) is returned directly. For automatic, the default
// application is looked up once and kept, so a later change of that application goes unnoticed
// until setDefaults() resets the value. Two threads may both do the first look-up; each then
// stores its own answer.
qint64 PreferenceController::officeSuite()
{
    const qint64 stored = readInteger(VelLoxKey_OfficeSuite);
    if (stored != kOfficeSuiteAutomatic)
        return stored;
    qint64 suite = s_officeSuite.load();
    if (suite == kOfficeSuiteUnresolved) {
        suite = resolveOfficeSuite();
        s_officeSuite.store(suite);
    }
    return suite;
}

// Chooses in order. Stored 1 (automatic) gives 101 when the external program is installed.
// Otherwise 1 and 10 both depend on the office suite: 11, 12 or 13 is returned as the comparer,
// while 0 or 100 ends as 0. Stored 10 skips the external program even when it is installed. Other
// stored numbers are returned unchanged.
qint64 PreferenceController::docComparer()
{
    const qint64 stored = readInteger(VelLoxKey_DocumentComparer);
    if (stored == kComparerAutomatic && comparisonToolInstalled())
        return kComparerExternal;
    if (stored == kComparerAutomatic || stored == kComparerWord) {
        const qint64 suite = officeSuite();
        return isWordSuite(suite) ? suite : 0;
    }
    return stored;
}

// Returned as stored, without the choice that docComparer() makes.
qint64 PreferenceController::alt1Comparer()
{
    return readInteger(VelLoxKey_Alt1Comparer);
}

QString PreferenceController::fileType1Comparer()
{
    return readString(VelLoxKey_FileType1Comparer);
}

bool PreferenceController::comparisonToolInstalled()
{
    // Looked up on each call, so installing or removing the program takes effect at once in
    // docComparer().
    return isInstalledProgram(kaleidoscopeApp());
}

// The external comparer's setting: a path, or a bare name such as the default "meld" that is
// searched on PATH.
QString PreferenceController::kaleidoscopeApp()
{
    return readString(VelLoxKey_ExternalComparerPath);
}

// Compares the whole name, ignoring case: "mail" gives 1, but "Mail 5" gives 0. That is why
// upgradeMailAutomation() cuts off what follows the name. An unknown or empty name gives 0, which
// mailAutomationSupported() takes as not supported.
qint64 PreferenceController::mailAutomation()
{
    static const std::vector<std::pair<QString, qint64>> applications = {
        {QStringLiteral("Mail"), 1},
        {QStringLiteral("Microsoft Entourage"), 2},
        {QStringLiteral("Microsoft Outlook"), 3},
        {QStringLiteral("Postbox"), 10},
    };
    const QString stored = readString(VelLoxKey_MailAutomation);
    for (const auto& [name, number] : applications) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return number;
    }
    return 0;
}

bool PreferenceController::mailAutomationSupported()
{
    // Judged by the stored name alone; whether that application is installed is not checked.
    return mailAutomation() != 0;
}

bool PreferenceController::quicklookEmail()
{
    return readBoolean(VelLoxKey_QuicklookEmail);
}

bool PreferenceController::suppressAskForTagsWhenCommentOnly()
{
    return readBoolean(VelLoxKey_SuppressAskWhenCommentOnly);
}

// Returns the setting unparsed. In the default, each line holds an extension, a colon and
// comma-separated patterns, such as "ppt:*.pot".
QString PreferenceController::masterDocumentsWhichAreTemplates()
{
    return readString(VelLoxKey_MasterDocumentTemplates);
}

bool PreferenceController::defaultDocumentNameFromMasterDocument()
{
    return readBoolean(VelLoxKey_DefaultDocumentNameFromMaster);
}

qint64 PreferenceController::footerType()
{
    return readInteger(VelLoxKey_FooterType);
}

bool PreferenceController::hasFooter()
{
    // False for type 0, the one type for which documentFooter() returns no value.
    return footerType() != 0;
}

// No value means no footer at all, whereas an empty text means a custom footer without content.
// Types other than 0 and 1 take the custom text.
std::optional<QString> PreferenceController::documentFooter()
{
    switch (footerType()) {
    case 0:
        return std::nullopt;
    case 1:
        return defaultFooterString;
    default:
        return readString(VelLoxKey_CustomFooter);
    }
}

QColor PreferenceController::footerTextColor()
{
    const QColor color = QColor::fromString(readString(VelLoxKey_FooterTextColor));
    // Text that is no colour falls back to the default grey, so callers receive a valid RGB
    // colour.
    return color.isValid() ? color.toRgb() : kLightGrey;
}

void PreferenceController::setFooterTextColor(const QColor& color)
{
    // The alpha part is written too, so transparency survives the round trip; the default grey
    // reads "#ffaaaaaa".
    write(VelLoxKey_FooterTextColor, color.toRgb().name(QColor::HexArgb));
}

bool PreferenceController::appendFooter()
{
    return readBoolean(VelLoxKey_AppendFooter);
}

bool PreferenceController::footerAddPageNumber()
{
    return readBoolean(VelLoxKey_FooterAddPageNumber);
}

qint64 PreferenceController::actionOnDoubleClick()
{
    return readInteger(VelLoxKey_ActionOnDoubleClick);
}

void PreferenceController::setActionOnDoubleClick(qint64 action)
{
    write(VelLoxKey_ActionOnDoubleClick, action);
}

qint64 PreferenceController::actionOnOpenLink()
{
    return readInteger(VelLoxKey_ActionOnOpenLink);
}

void PreferenceController::setActionOnOpenLink(qint64 action)
{
    write(VelLoxKey_ActionOnOpenLink, action);
}

qint64 PreferenceController::showDates()
{
    return readInteger(VelLoxKey_ShowDates);
}

int PreferenceController::maxLinesShownInDetails()
{
    return static_cast<int>(readInteger(VelLoxKey_DetailLines));
}

bool PreferenceController::hiliteCheckedoutItems()
{
    return readBoolean(VelLoxKey_HiliteCheckedoutItems);
}

bool PreferenceController::favouritesInTab()
{
    return readBoolean(VelLoxKey_FavouritesInTab);
}

void PreferenceController::setFavouritesInTab(bool inTab)
{
    write(VelLoxKey_FavouritesInTab, inTab);
}

bool PreferenceController::searchesInTab()
{
    return readBoolean(VelLoxKey_SearchesInTab);
}

void PreferenceController::setSearchesInTab(bool inTab)
{
    write(VelLoxKey_SearchesInTab, inTab);
}

qint64 PreferenceController::maxTabCount()
{
    return readInteger(VelLoxKey_MaxTabCount);
}

void PreferenceController::setMaxTabCount(qint64 count)
{
    write(VelLoxKey_MaxTabCount, count);
}

qint64 PreferenceController::recentDocumentsSize()
{
    return readInteger(VelLoxKey_RecentDocumentsSize);
}

void PreferenceController::setRecentDocumentsSize(qint64 size)
{
    write(VelLoxKey_RecentDocumentsSize, size);
}

bool PreferenceController::alternateRowStyle()
{
    return readBoolean(VelLoxKey_AlternateRowStyle);
}

void PreferenceController::setAlternateRowStyle(bool alternate)
{
    write(VelLoxKey_AlternateRowStyle, alternate);
}

qint64 PreferenceController::minColumnWidth()
{
    return readInteger(VelLoxKey_MinColumnWidth);
}

void PreferenceController::setMinColumnWidth(qint64 width)
{
    write(VelLoxKey_MinColumnWidth, width);
}

qint64 PreferenceController::qsHelper()
{
    return readInteger(VelLoxKey_QuickSearch_Helper);
}

int PreferenceController::searchResultCount()
{
    return static_cast<int>(readInteger(VelLoxKey_SearchResultCount));
}

int PreferenceController::searchTimeoutSeconds()
{
    return static_cast<int>(readInteger(VelLoxKey_SearchTimeout));
}

void PreferenceController::setSearchTimeout(int seconds)
{
    write(VelLoxKey_SearchTimeout, seconds);
}

int PreferenceController::defaultSearchTimeout()
{
    // The built-in number and not the user's setting, for which searchTimeoutSeconds() is there.
    return kDefaultSearchTimeoutSeconds;
}

// Starts from the built-in options and replaces each field for which the stored map has at least
// one known word. A map with format {"html"} and nothing else gives format 4, does not ask, and
// keeps the universal scope and the ID path type.
ClipboardOptions PreferenceController::clipboardOptions()
{
    ClipboardOptions options;
    const QVariant value = read(VelLoxKey_ClipboardLinkOptions);
    if (!value.isValid())
        return options;
    const QVariantMap stored = value.toMap();
    // Unlike the three lists, this has no fallback to the built-in option: it is converted from
    // whatever the map gives for the key.
    options.setAskForFormat(toBoolean(stored.value(ClipboardKey_AskForFormat)));
    std::uint64_t format = options.format();
    std::uint64_t scope = options.scope();
    std::uint64_t pathType = options.pathType();
    addClipboardFlags(stored, ClipboardKey_Format, formatNames(), format);
    addClipboardFlags(stored, ClipboardKey_Scope, scopeNames(), scope);
    addClipboardFlags(stored, ClipboardKey_PathType, pathTypeNames(), pathType);
    options.setFormat(format);
    options.setScope(scope);
    options.setPathType(pathType);
    return options;
}

void PreferenceController::setClipboardOptions(const ClipboardOptions& options)
{
    write(VelLoxKey_ClipboardLinkOptions, prefsForClipboardOptions(options));
}

// Must stay the inverse of clipboardOptions(). The built-in options become format {"url", "rtf"},
// askFormat false, scope {"universal"} and pathType {"id"}. defaultPreferences() calls this while
// building its map, so it must not read a setting itself.
QVariantMap PreferenceController::prefsForClipboardOptions(const ClipboardOptions& options)
{
    return {
        {ClipboardKey_Format, clipboardNames(options.format(), formatNames())},
        {ClipboardKey_AskForFormat, options.askForFormat()},
        {ClipboardKey_Scope, clipboardNames(options.scope(), scopeNames())},
        {ClipboardKey_PathType, clipboardNames(options.pathType(), pathTypeNames())},
    };
}

QStringList PreferenceController::standardColumns()
{
    // Property names with their namespace in front: "DAV:", a slash and the local name.
    return {QStringLiteral("DAV:/displayname"), QStringLiteral("DAV:/getcontentlength"),
            QStringLiteral("DAV:/getlastmodified"), QStringLiteral("DAV:/checked-in-user"),
            QStringLiteral("DAV:/comment")};
}

// This and the key functions after it hand out stored names, so that callers can pass them to
// observeKey() without knowing the texts.
QString PreferenceController::alternateRowStyleKey()
{
    return VelLoxKey_AlternateRowStyle;
}

QString PreferenceController::recentDocumentsSizeKey()
{
    return VelLoxKey_RecentDocumentsSize;
}

QString PreferenceController::minColumnWidthKey()
{
    return VelLoxKey_MinColumnWidth;
}

QString PreferenceController::monitorOptionKey()
{
    return VelLoxKey_MonitorOption;
}

QString PreferenceController::monitorExclusionsKey()
{
    return VelLoxKey_MonitorExcludes;
}

QString PreferenceController::autoReconnectEnabledKey()
{
    return VelLoxKey_EnableAutoReconnect;
}

QString PreferenceController::clipboardLinkOptionsKey()
{
    return VelLoxKey_ClipboardLinkOptions;
}

// Gives the name of the AllowDragOut setting, so it can be used like the other keys.
QString PreferenceController::notificationDragOut()
{
    return VelLoxKey_AllowDragOut;
}

// Calls `onChange` when the setting named `key` changes. The connection ends with `context`, so
// that object should not outlive what the callback uses. It is bound to the store set at the time
// of the call and does not move to a store set later.
QMetaObject::Connection PreferenceController::observeKey(const QString& key, const QObject* context,
                                                         std::function<void()> onChange)
{
    Platform::UserDefaults* store = s_store.load();
    // Nothing can be observed before setDefaults(); the returned connection is then invalid and
    // tests as false.
    if (!store)
        return {};
    return QObject::connect(store, &Platform::UserDefaults::changed, context,
                            [key, onChange = std::move(onChange)](const QString& changed) {
                                // The signal reports changes of other settings too, hence the
                                // comparison.
                                if (changed == key)
                                    onChange();
                            });
}

QMetaObject::Connection PreferenceController::registerClipboardChangeObserver(const QObject* context,
                                                                              std::function<void()> onChange)
{
    return observeKey(VelLoxKey_ClipboardLinkOptions, context, std::move(onChange));
}

void PreferenceController::unregisterClipboardChangeObserver(const QMetaObject::Connection& observer)
{
    // Takes the handle that registerClipboardChangeObserver() returned. An invalid one, from a
    // registration without a store, has no effect.
    QObject::disconnect(observer);
}

// Derives the display formats from the locale's short formats. With "M/d/yy" and "h:mm AP", the
// month comes first and a day period is found, giving "%B %e, %Y %I:%M %p". With "dd.MM.yy" and
// "HH:mm" the result is "%e %B %Y %H:%M". Call it again after the locale has changed, since
// nothing here watches for that.
void PreferenceController::refreshDateFormat()
{
    const QLocale locale;
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const bool twelveHour = hasDayPeriod(locale.timeFormat(QLocale::ShortFormat));
    if (pattern.startsWith(QLatin1Char('M'))) {
        datetimeFormatForDisplay(twelveHour ? "%B %e, %Y %I:%M %p" : "%B %e, %Y %H:%M");
        dateFormatForDisplay("%B %e, %Y");
    } else {
        datetimeFormatForDisplay(twelveHour ? "%e %B, %Y %I:%M %p" : "%e %B %Y %H:%M");
    }
}

qint64 PreferenceController::applyToAllSetting()
{
    // Kept for the running process and not stored, so it is 0 again after a restart.
    return s_applyToAll.load();
}

void PreferenceController::setApplyToAllSetting(qint64 answer)
{
    s_applyToAll.store(answer);
}

QString PreferenceController::localPath()
{
    // The text is copied while the lock is held, because another thread may be assigning it in
    // setLocalPath().
    std::lock_guard lock(s_valuesMutex);
    return s_localPath;
}

void PreferenceController::setLocalPath(const QString& path)
{
    std::lock_guard lock(s_valuesMutex);
    s_localPath = path;
}

QString PreferenceController::lastPutFile()
{
    std::lock_guard lock(s_valuesMutex);
    return s_lastPutFile;
}

void PreferenceController::setLastPutFile(const QString& path)
{
    std::lock_guard lock(s_valuesMutex);
    s_lastPutFile = path;
}

QVariant PreferenceController::compareStart()
{
    std::lock_guard lock(s_valuesMutex);
    return s_compareStart;
}

void PreferenceController::setCompareStart(const QVariant& start)
{
    std::lock_guard lock(s_valuesMutex);
    s_compareStart = start;
}

bool PreferenceController::areReportsSupported()
{
    return s_reportsSupported.load();
}

void PreferenceController::setReportsSupported(bool supported)
{
    s_reportsSupported.store(supported);
}

bool PreferenceController::showQuotaExceeded()
{
    return s_showQuotaExceeded.load();
}

void PreferenceController::setShowQuotaExceeded(bool showing)
{
    s_showQuotaExceeded.store(showing);
}

// Call this at start-up, before other threads rely on stored settings, because the upgrade steps
// run after the store has become visible to readers. Calling it again with the same store is
// harmless to upgraded settings, since the steps test their conditions anew. A null store takes
// the getters back to the built-in defaults and skips the upgrades.
void PreferenceController::setDefaults(Platform::UserDefaults* store, Platform::Workspace* workspace)
{
    s_workspace.store(workspace);
    // The remembered suite came from the former workspace, so it must be looked up again.
    s_officeSuite.store(kOfficeSuiteUnresolved);
    if (!store) {
        s_store.store(nullptr);
        return;
    }
    // Comes before the store is published, so that readers do not meet a store without defaults.
    // The upgrade steps below also depend on it: the 3 that marks CleanOnUpload as never set is
    // itself a registered default.
    store->registerDefaults(defaultPreferences());
    s_store.store(store);

    // Settings of older versions, in this order; each step changes nothing once its condition is gone.
    if (toInteger(store->value(VelLoxKey_CleanOnUpload)) == kCleanOnUploadNeverSet)
        store->setValue(VelLoxKey_CleanOnUpload, toInteger(store->value(VelLoxKey_ActionOnCheckin)));

    // Prepares the old clipboard settings for upgradeClipboardOptions(). "x-vellox" becomes
    // "universal,x-vellox", and an empty text becomes "universal". With nothing stored before, the
    // result is a type of 2 and the scheme "universal", which that step turns into plain-text
    // links with universal scope.
    if (toInteger(store->value(VelLoxKey_PreferenceVersion)) < 1) {
        const QString schemes = PreferenceValues::toText(store->value(VelLoxKey_ClipboardSchemes));
        // Looks for the word anywhere in the text, so a marked entry such as "!universal" counts
        // as present.
        if (!schemes.contains(ClipboardKey_Scope_Universal)) {
            store->setValue(VelLoxKey_ClipboardSchemes,
                            schemes.isEmpty() ? ClipboardKey_Scope_Universal
                                              : ClipboardKey_Scope_Universal + QLatin1Char(',') + schemes);
        }
        store->setValue(VelLoxKey_ClipboardType, 2);
        store->setValue(VelLoxKey_PreferenceVersion, 1);
    }

    // Follows the step above in the same run: settings at version 0 have just become version 1,
    // pass through here as well and end at 2.
    if (toInteger(store->value(VelLoxKey_PreferenceVersion)) <= 1) {
        // 10000000 was the default of older versions.
        constexpr qint64 kFormerQlMaxSize = 10000000;
        // The old default is removed rather than overwritten, so the registered default of
        // 100000000 applies from now on. Another size that the user chose stays.
        if (PreferenceValues::toNumber(store->value(VelLoxKey_QuickLookMaxFileSize))
                .value_or(kDefaultQlMaxSize) == kFormerQlMaxSize)
            store->remove(VelLoxKey_QuickLookMaxFileSize);
        store->setValue(VelLoxKey_PreferenceVersion, 2);
    }

    // These four carry no version number and run at each start, each with its own test. The
    // clipboard step must come after the version steps, because it uses up the old settings that
    // they adjust.
    upgradeMailAutomation(*store);
    upgradeFileMonitorOptions(*store);
    upgradeFooterOptions(*store);
    upgradeClipboardOptions(*store);
}

// Cuts a suffix off the application name so that mailAutomation() recognises it: "Microsoft
// Outlook 2011" becomes "Microsoft Outlook". The space that ends each prefix leaves the exact
// names "Mail" and "Microsoft Outlook" alone, so a second run changes nothing.
void PreferenceController::upgradeMailAutomation(Platform::UserDefaults& store)
{
    const QString name = PreferenceValues::toText(store.value(VelLoxKey_MailAutomation)).toLower();
    if (name.startsWith(QLatin1String("mail ")))
        store.setValue(VelLoxKey_MailAutomation, QStringLiteral("Mail"));
    else if (name.startsWith(QLatin1String("microsoft outlook ")))
        store.setValue(VelLoxKey_MailAutomation, QStringLiteral("Microsoft Outlook"));
}

void PreferenceController::upgradeFileMonitorOptions(Platform::UserDefaults& store)
{
    const auto option = static_cast<std::int32_t>(toInteger(store.value(VelLoxKey_MonitorOption)));
    // The modes 0, 1 and 12 stay, and another number becomes 12. The comparison uses the low 32
    // bits of the stored number.
    if (option != 0 && option != 1 && option != kMonitorNewFiles)
        store.setValue(VelLoxKey_MonitorOption, kMonitorNewFiles);
    // Removed without being read: nothing of these settings is carried over.
    for (const QString* key : {&VelLoxKey_MonitorIncludes, &VelLoxKey_MonitorForChanges,
                               &VelLoxKey_CleanOnDraginMail, &VelLoxKey_MailAutomationSupported,
                               &VelLoxKey_MailSubject, &VelLoxKey_MailText, &VelLoxKey_MailFeedback})
        store.remove(*key);
}

// Brings the footer type into the range 0 to 2. Type 10 becomes 2 without page numbers, 11 becomes
// 2 with them, and another number outside the range becomes 1 with them. So 7 ends as 1, while 0,
// 1 and 2 stay.
void PreferenceController::upgradeFooterOptions(Platform::UserDefaults& store)
{
    const qint64 type = toInteger(store.value(VelLoxKey_FooterType));
    qint64 newType = type;
    bool addPageNumber = true;
    if (type == 10) {
        newType = 2;
        addPageNumber = false;
    } else if (type == 11) {
        // Page numbers stay on from the initial value, which is the whole difference from type 10.
        newType = 2;
    } else if (static_cast<quint64>(type) > 2) {
        // The unsigned cast turns a negative number into a very large one, so -1 is caught by the
        // same test.
        newType = 1;
    }
    // The page number setting is touched just when the type changes; otherwise each start would
    // overwrite the user's choice.
    if (newType != type) {
        store.setValue(VelLoxKey_FooterType, newType);
        store.setValue(VelLoxKey_FooterAddPageNumber, addPageNumber);
        NorvikLog(7, "Updated Custom Footer type from {} to {} with AddPageNumber:{}", type, newType,
                  addPageNumber ? "ON" : "OFF");
    }
    // Tests the new type, so a footer converted from 10 or 11 is covered too. Without this text,
    // documentFooter() would return an empty footer for type 2.
    if (newType == 2 && PreferenceValues::toText(store.value(VelLoxKey_CustomFooter)).isEmpty()) {
        store.setValue(VelLoxKey_CustomFooter, defaultFooterString);
        NorvikLog(7, "Updated Custom Footer header ro default: {}", defaultFooterString);
    }
}

// Translates the old pair, a type number and a comma-separated list of schemes, into the link
// options that clipboardOptions() reads. For type 2 and "!universal,x-vellox simple", the first
// entry makes the format (2 | 4) & ~1 = 6, and the second makes it (6 | 2) & ~(1 | 4) = 2. The
// scope collects 2 | 1 = 3, and the path type keeps its default.
void PreferenceController::upgradeClipboardOptions(Platform::UserDefaults& store)
{
    // Asks for a value the user's settings really hold. Removing the key at the end makes this
    // step run once.
    if (!store.hasStoredValue(VelLoxKey_ClipboardSchemes))
        return;
    constexpr qint64 kAskEachTime = 99;
    ClipboardOptions options;
    // Begins with no scope, so that just the schemes named in the list are switched on; the
    // built-in universal scope would otherwise be added to a list without it.
    options.setScope(0);
    const qint64 type = toInteger(store.value(VelLoxKey_ClipboardType));
    if (type == 1 || type == 2) {
        // The old types 1 and 2 have the same numbers as FormatRTF and FormatURL, so they can be
        // used as bits directly.
        options.setFormat(static_cast<std::uint64_t>(type));
    } else {
        // Other types allow both formats, 1 | 2 = 3, and type 99 also has the user asked each
        // time.
        options.setFormat(ClipboardOptions::FormatRTF | ClipboardOptions::FormatURL);
        options.setAskForFormat(type == kAskEachTime);
    }
    for (QString scheme :
         PreferenceValues::toText(store.value(VelLoxKey_ClipboardSchemes)).split(QLatin1Char(','))) {
        // Starts from the format left by the entry before, as there is one format for all schemes.
        // Markers therefore act in list order, and a later one can undo an earlier one.
        std::uint64_t format = options.format();
        if (scheme.startsWith(QLatin1Char('!'))) {
            // The mark adds HTML and takes RTF away; plain text stays if it was set.
            format = (format | ClipboardOptions::FormatHTML) & ~ClipboardOptions::FormatRTF;
            scheme.remove(0, 1);
        }
        scheme = scheme.trimmed();
        if (scheme.endsWith(QLatin1String(" simple"))) {
            // The suffix leaves plain text alone, even after a "!" on the same entry. The suffix
            // is then cut off so that the scheme name can be compared.
            format = (format | ClipboardOptions::FormatURL) &
                     ~(ClipboardOptions::FormatRTF | ClipboardOptions::FormatHTML);
            scheme = scheme.left(scheme.indexOf(QLatin1Char(' ')));
        }
        scheme = scheme.trimmed();
        options.setFormat(format);
        if (scheme == QLatin1String("universal"))
            options.setScope(options.scope() | ClipboardOptions::ScopeUniversal);
        else if (scheme == QLatin1String("x-vellox"))
            options.setScope(options.scope() | ClipboardOptions::ScopeLocal);
        else
            NorvikLog(7, "Unknown clipboard scheme: {}", scheme);
    }
    // Reached with no scope when no entry was recognised; without this the stored list of scopes
    // would be empty.
    if (options.scope() == 0)
        options.setScope(ClipboardOptions::ScopeUniversal);
    // The new setting is written before the old ones are removed. If the run ends in between, the
    // old scheme list is still there and the next start repeats the step.
    store.setValue(VelLoxKey_ClipboardLinkOptions, prefsForClipboardOptions(options));
    store.remove(VelLoxKey_ClipboardType);
    store.remove(VelLoxKey_ClipboardSchemes);
    store.remove(VelLoxKey_Clipboard);
}

} // namespace VelLox::Gui
