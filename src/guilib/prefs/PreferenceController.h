#pragma once

#include "guilib/prefs/ClipboardOptions.h"
#include "guilib/prefs/PersonalValuesFile.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

namespace VelLox::Platform {
class UserDefaults;
class Workspace;
} // namespace VelLox::Platform

namespace VelLox::Gui {

class PreferencesClient;

// The keys of the user's settings. Only the accessors below and the preferences window use them; other code
// asks the accessors, or the key-name accessors to observe a key.
extern const QString VelLoxKey_ActionOnStartup;
extern const QString VelLoxKey_StartupConnection;
extern const QString VelLoxKey_ActionOnSelectServer;
extern const QString VelLoxKey_KerberosServer;
extern const QString VelLoxKey_DisableRememberPassword;
extern const QString VelLoxKey_EnableAutoReconnect;
extern const QString VelLoxKey_ClientTimeout;
extern const QString VelLoxKey_LockPreferences;
extern const QString VelLoxKey_Logging;
extern const QString VelLoxKey_ActionOnCheckin;
extern const QString VelLoxKey_CleanOnUpload;
extern const QString VelLoxKey_CleanOnCheckin;
extern const QString VelLoxKey_CleanOnCancelCheckout;
extern const QString VelLoxKey_CleanOnDisconnect;
extern const QString VelLoxKey_AskOnOverwrite;
extern const QString VelLoxKey_MonitorOption;
extern const QString VelLoxKey_MonitorExcludes;
extern const QString VelLoxKey_CleanOrphanedFilesAgeDays;
extern const QString VelLoxKey_CleanOrphanedFilesFolder;
extern const QString VelLoxKey_RunDefaultApplications;
extern const QString VelLoxKey_SupportDownload;
extern const QString VelLoxKey_AllowDragOut;
extern const QString VelLoxKey_DropTimeOut;
extern const QString VelLoxKey_OfficeSuite;
extern const QString VelLoxKey_DocumentComparer;
extern const QString VelLoxKey_Alt1Comparer;
extern const QString VelLoxKey_FileType1Comparer;
extern const QString VelLoxKey_ExternalComparerPath;
extern const QString VelLoxKey_MailAutomation;
extern const QString VelLoxKey_QuicklookEmail;
extern const QString VelLoxKey_SuppressAskWhenCommentOnly;
extern const QString VelLoxKey_MasterDocumentTemplates;
extern const QString VelLoxKey_DefaultDocumentNameFromMaster;
extern const QString VelLoxKey_FooterType;
extern const QString VelLoxKey_CustomFooter;
extern const QString VelLoxKey_FooterTextColor;
extern const QString VelLoxKey_AppendFooter;
extern const QString VelLoxKey_FooterAddPageNumber;
extern const QString VelLoxKey_ActionOnDoubleClick;
extern const QString VelLoxKey_ActionOnOpenLink;
extern const QString VelLoxKey_ShowDates;
extern const QString VelLoxKey_DetailLines;
extern const QString VelLoxKey_HiliteCheckedoutItems;
extern const QString VelLoxKey_FavouritesInTab;
extern const QString VelLoxKey_SearchesInTab;
extern const QString VelLoxKey_RecentDocumentsSize;
extern const QString VelLoxKey_AlternateRowStyle;
extern const QString VelLoxKey_MinColumnWidth;
extern const QString VelLoxKey_MaxTabCount;
extern const QString VelLoxKey_QuickSearch_Helper;
extern const QString VelLoxKey_SearchTimeout;
extern const QString VelLoxKey_SearchResultCount;
extern const QString VelLoxKey_QuickLookMaxFileSize;
extern const QString VelLoxKey_QuickLookCacheTime;
extern const QString VelLoxKey_ClipboardLinkOptions;
extern const QString VelLoxKey_PreferenceVersion;
// Keys of older versions that only the start-up migrations read or remove.
extern const QString VelLoxKey_ClipboardSchemes;
extern const QString VelLoxKey_ClipboardType;
extern const QString VelLoxKey_Clipboard;
extern const QString VelLoxKey_MonitorIncludes;
extern const QString VelLoxKey_MonitorForChanges;
extern const QString VelLoxKey_CleanOnDraginMail;
extern const QString VelLoxKey_MailAutomationSupported;
extern const QString VelLoxKey_MailSubject;
extern const QString VelLoxKey_MailText;
extern const QString VelLoxKey_MailFeedback;

// The stored form of ClipboardOptions under "ClipboardLink": a dictionary of these keys.
extern const QString ClipboardKey_Format;
extern const QString ClipboardKey_FormatURL;
extern const QString ClipboardKey_FormatRTF;
extern const QString ClipboardKey_FormatHTML;
extern const QString ClipboardKey_AskForFormat;
extern const QString ClipboardKey_Scope;
extern const QString ClipboardKey_Scope_Local;
extern const QString ClipboardKey_Scope_Universal;
extern const QString ClipboardKey_PathType;
extern const QString ClipboardKey_PathTypeID;
extern const QString ClipboardKey_PathTypePath;

// The standard footer text, with its placeholders.
extern const QString defaultFooterString;

// The user's settings, read through class methods at the moment they are asked. Readers and writers of
// settings may run on any thread; the process values are safe on any thread too. Observers of a key are
// called on the main thread.
class PreferenceController
{
public:
    // Registers the defaults in `store`, makes it the store every accessor reads and brings settings of
    // older versions into the current form; a second call changes nothing stored. `workspace` answers the
    // default application of documents (main thread); the automatic office suite is resolved afresh after
    // each call. Both must outlive every reader. A null store: accessors answer the defaults.
    static void setDefaults(Platform::UserDefaults* store, Platform::Workspace* workspace = nullptr);
    // The registered defaults: what the preferences window reverts to.
    static const QVariantMap& defaultPreferences();

    // Start-up, connection, locking and logging.
    static qint64 actionOnStartup();
    static QString startupConnection();
    // The user starts a connection: it becomes the start-up connection unless that is fixed (2).
    static void notifyNewConnect(const QString& name);
    static qint64 actionOnSelectServer();
    static QString kerberosServer();
    static bool canRememberPassword();
    static bool preferencesLocked();
    static bool autoReconnectEnabled();
    static void setAutoReconnectEnabled(bool enabled);
    // Minutes without input before the window locks; 0 never.
    static qint64 clientTimeoutMinutes();
    // The lowest interface log level that is written.
    static int logMessagesLevel();

    // Local files, transfers and monitoring.
    // Delete the local copy after that step: each holds exactly when its stored number is 2.
    static bool cleanOnUpload();
    static bool cleanOnCheckin();
    static bool cleanOnCancelCheckout();
    static bool cleanOnDisconnect();
    // 1: ask before replacing a changed local copy (a stored 0 reads as 1).
    static qint64 askOnOverwrite();
    // The local file monitor: 0 off, 1 checked-out files, 12 also new files.
    static qint64 monitorOption();
    // The user's exclusion patterns while the monitor watches new files, else "".
    static QString monitorText();
    // Office lock files, hidden files, temporary files and the user's patterns.
    static bool shouldIgnoreLocalFile(const QString& fileName);
    static qint64 cleanOrphanedFilesAgeDays();
    // The folder orphaned files go to ("$HOME", "$DESKTOP", "$DOCUMENTS" expanded); empty when none.
    static QUrl cleanOrphanedFilesFolder();
    static bool runDefaultApplication();
    static bool canDownload();
    static bool allowDragOut();
    static int dropTimeOutSeconds();
    static qint64 qlMaxFileSize();
    static qint64 qlCacheTimeSeconds();

    // Documents, comparison, mail and footers.
    // 0 none, 11/12/13 Word of Office 2008/2011/2016, 100 another word processor. Main thread.
    static qint64 officeSuite();
    // 0 none, 11/12/13 Word, 101 the external comparison tool, or the stored choice. Main thread.
    static qint64 docComparer();
    static qint64 alt1Comparer();
    static QString fileType1Comparer();
    // The external comparison program: a path, or a name looked up on PATH.
    static QString kaleidoscopeApp();
    // The comparison tool `kaleidoscopeApp` names is installed (on PATH, or an executable file).
    static bool comparisonToolInstalled();
    // 1 Mail, 2 Microsoft Entourage, 3 Microsoft Outlook, 10 Postbox, 0 none.
    static qint64 mailAutomation();
    static bool mailAutomationSupported();
    static bool quicklookEmail();
    static bool suppressAskForTagsWhenCommentOnly();
    static QString masterDocumentsWhichAreTemplates();
    static bool defaultDocumentNameFromMasterDocument();
    // 0 none, 1 the standard text, 2 the custom text.
    static qint64 footerType();
    static bool hasFooter();
    // No footer: nullopt; the custom text may be empty.
    static std::optional<QString> documentFooter();
    static QColor footerTextColor();
    static void setFooterTextColor(const QColor& color);
    static bool appendFooter();
    static bool footerAddPageNumber();

    // Display, navigation, search and clipboard.
    static qint64 actionOnDoubleClick();
    static void setActionOnDoubleClick(qint64 action);
    static qint64 actionOnOpenLink();
    static void setActionOnOpenLink(qint64 action);
    // 0: date-times in the display format; otherwise as stored.
    static qint64 showDates();
    // Most lines shown for one value in detail and tag tables.
    static int maxLinesShownInDetails();
    static bool hiliteCheckedoutItems();
    static bool favouritesInTab();
    static void setFavouritesInTab(bool inTab);
    static bool searchesInTab();
    static void setSearchesInTab(bool inTab);
    static qint64 maxTabCount();
    static void setMaxTabCount(qint64 count);
    static qint64 recentDocumentsSize();
    static void setRecentDocumentsSize(qint64 size);
    static bool alternateRowStyle();
    static void setAlternateRowStyle(bool alternate);
    // What sets the smallest width of content columns: 0 the data, 1 the header title, 2 title and sort
    // indicator.
    static qint64 minColumnWidth();
    static void setMinColumnWidth(qint64 width);
    static qint64 qsHelper();
    static int searchResultCount();
    // How long a search may wait for the server's reply, in seconds.
    static int searchTimeoutSeconds();
    static void setSearchTimeout(int seconds);
    static int defaultSearchTimeout();
    static ClipboardOptions clipboardOptions();
    static void setClipboardOptions(const ClipboardOptions& options);
    // The stored form of `options`: every key present, an empty set as an empty list.
    static QVariantMap prefsForClipboardOptions(const ClipboardOptions& options);
    static QStringList standardColumns();

    // Key names for observers.
    static QString alternateRowStyleKey();
    static QString recentDocumentsSizeKey();
    static QString minColumnWidthKey();
    static QString monitorOptionKey();
    static QString monitorExclusionsKey();
    static QString autoReconnectEnabledKey();
    static QString clipboardLinkOptionsKey();
    // The notification name of a change of "AllowDragOut" made in the preferences window.
    static QString notificationDragOut();
    // Calls `onChange` on the main thread after each change of `key`, until `context` goes or the
    // connection is broken. Null when there is no store.
    static QMetaObject::Connection observeKey(const QString& key, const QObject* context,
                                              std::function<void()> onChange);
    static QMetaObject::Connection registerClipboardChangeObserver(const QObject* context,
                                                                   std::function<void()> onChange);
    static void unregisterClipboardChangeObserver(const QMetaObject::Connection& observer);

    // The core's date display formats from the user's locale (QLocale's default). Main thread.
    static void refreshDateFormat();

    // Values of this process, not settings. Any thread.
    // The answer given with "apply to all" to a question asked once for many objects.
    static qint64 applyToAllSetting();
    static void setApplyToAllSetting(qint64 answer);
    // The connected server's local working folder.
    static QString localPath();
    static void setLocalPath(const QString& path);
    static QString lastPutFile();
    static void setLastPutFile(const QString& path);
    // The first document picked by a two-step compare.
    static QVariant compareStart();
    static void setCompareStart(const QVariant& start);
    static bool areReportsSupported();
    static void setReportsSupported(bool supported);
    // Whether the quota message is on screen.
    static bool showQuotaExceeded();
    static void setShowQuotaExceeded(bool showing);

    // The main window the personal merge values ask for the connection; forgets the values loaded, so the
    // next read goes to the file. Called when the window is made and at every disconnect. Main thread.
    static void setClientController(PreferencesClient* client);
    static PreferencesClient* clientController();
    // The personal merge values of the selected connection, with edits not yet applied; read from the
    // local copy of the user's ".Preferences.xml" on first use after a login; empty when not connected.
    static MyValues getMyValues();

private:
    static void upgradeMailAutomation(Platform::UserDefaults& store);
    static void upgradeFileMonitorOptions(Platform::UserDefaults& store);
    static void upgradeFooterOptions(Platform::UserDefaults& store);
    static void upgradeClipboardOptions(Platform::UserDefaults& store);
};

} // namespace VelLox::Gui
