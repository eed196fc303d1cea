#pragma once

#include "platform/Services.h"

#include <QWidget>

#include <map>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace VelLox::App {

class PersonalValuesPage;

// The preferences window: one page per area of settings and one for the personal merge values. Every
// control writes its setting the moment it changes; nothing waits for the window to close but the
// personal values, which need Apply. The lock ("LockPreferences") disables the controls an
// administrator may fix; only an administrator can change it. Made once by the main window and shown
// any number of times; each show reads every control again. Non-modal. Main thread.
class PreferencesWindow : public QWidget
{
    Q_OBJECT

public:
    // The settings the reset-interface button removes: every key with one of these beginnings holds a
    // saved window, split, table or toolbar layout.
    static const QStringList& interfaceLayoutPrefixes();
    // Removes every stored window frame, split position, table and toolbar layout and column choice.
    static void resetInterfaceLayouts(Platform::UserDefaults* store);
    // The fixed recipient of the test e-mail.
    static const QString& testMailAddress();

    explicit PreferencesWindow(const Platform::Services& services, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // Whether the connected user is an administrator; decides whether the lock can be changed.
    static void setAdminUser(bool admin);
    static bool isAdminUser();

    // Shows and raises the window, then reads every control again.
    void showWindow();
    void setupControls();
    // The pending-changes question before a disconnect; empty when nothing waits.
    QString warningOnDisconnect() const;

    // Actions that do more than store one value.
    void onDefault();
    void resetUserInterface();
    void cleanQlCache();
    void onTestEMail();
    void onHelp();
    // Reads the eight clipboard buttons after `clicked` changed and stores the (adjusted) options.
    void onClipboardButton(QAbstractButton* clicked);

    QTabWidget* pages() const { return m_pages; }
    // Brings the page holding `widget` to the front.
    void showPageOf(const QWidget* widget);
    PersonalValuesPage* personalValues() const { return m_personalValues; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildStartupPage();
    void buildLocalCopiesPage();
    void buildDocumentsPage();
    void buildDisplayPage();
    void setupFooterColor();
    void changeOfficeSuite();
    void changeFooterType();
    void changeClientTimeout(int minutes);
    void setupMonitorControls();
    void storeRecentDocumentsSize();
    void storeFileTypesAndFooter();
    void storeClosingFields();
    // The trusted program folders as typed, one setting entry a folder, unless they are refused (the user is
    // told why); whether they were stored.
    bool storeTrustedFolders();
    // At closing: trusted folders typed and not confirmed are stored only if the user says so.
    void askToStoreTrustedFolders();
    // Why these folders cannot be trusted (a relative path, the whole disk); empty when they can.
    static QString trustedFoldersRefusal(const QStringList& folders);
    void setValue(const QString& key, const QVariant& value);
    // The size at which no page needs to scroll sideways and no text is cut.
    QSize naturalSize() const;
    // The kept frame, else the natural size, fitted into the screen; once, before the first show.
    void placeOnFirstShow();

    Platform::Services m_services;
    QTabWidget* m_pages = nullptr;
    PersonalValuesPage* m_personalValues = nullptr;

    // Start-up, connection and logging.
    QComboBox* m_startupAction = nullptr;
    QLineEdit* m_startupName = nullptr;
    QComboBox* m_selectServerAction = nullptr;
    QLineEdit* m_kerberosServer = nullptr;
    QLineEdit* m_trustedProgramFolders = nullptr;
    QCheckBox* m_disableRememberPassword = nullptr;
    QCheckBox* m_lockPreferences = nullptr;
    QComboBox* m_logging = nullptr;
    QCheckBox* m_autoReconnect = nullptr;
    QCheckBox* m_clientTimeoutBox = nullptr;
    QSpinBox* m_clientTimeout = nullptr;
    QPushButton* m_defaultsButton = nullptr;
    QPushButton* m_resetInterfaceButton = nullptr;

    // Local copies, monitoring and transfers.
    QCheckBox* m_cleanOnUpload = nullptr;
    QCheckBox* m_cleanOnCheckin = nullptr;
    QCheckBox* m_cleanOnCancelCheckout = nullptr;
    QCheckBox* m_cleanOnDisconnect = nullptr;
    QComboBox* m_askOnOverwrite = nullptr;
    QComboBox* m_monitorOption = nullptr;
    QLabel* m_monitorLabel = nullptr;
    QLineEdit* m_monitorText = nullptr;
    QCheckBox* m_supportDownload = nullptr;
    QCheckBox* m_runDefaultApplications = nullptr;
    QCheckBox* m_allowDragOut = nullptr;
    QComboBox* m_dropTimeout = nullptr;
    QCheckBox* m_quicklookEmail = nullptr;
    QSpinBox* m_qlCacheDays = nullptr;
    QSpinBox* m_qlMaxMegabytes = nullptr;
    QPushButton* m_cleanQlCache = nullptr;

    // Documents, comparison, mail and footers.
    QComboBox* m_officeSuite = nullptr;
    QComboBox* m_wordComparer = nullptr;
    QComboBox* m_alt1Comparer = nullptr;
    QLineEdit* m_fileType1Comparer = nullptr;
    QLineEdit* m_comparerPath = nullptr;
    QComboBox* m_mailAutomation = nullptr;
    QPushButton* m_testMail = nullptr;
    QComboBox* m_footerType = nullptr;
    QLineEdit* m_customFooter = nullptr;
    QCheckBox* m_appendFooter = nullptr;
    QCheckBox* m_footerPageNumber = nullptr;
    QPushButton* m_footerColor = nullptr;
    QPlainTextEdit* m_masterTemplates = nullptr;
    QCheckBox* m_defaultNameFromMaster = nullptr;
    QCheckBox* m_suppressAskForTags = nullptr;

    // Display, navigation, search and clipboard.
    QComboBox* m_doubleClickAction = nullptr;
    QComboBox* m_openLinkAction = nullptr;
    QButtonGroup* m_showDates = nullptr;
    QSpinBox* m_detailLines = nullptr;
    QCheckBox* m_hiliteCheckedout = nullptr;
    QCheckBox* m_favouritesInTab = nullptr;
    QCheckBox* m_searchesInTab = nullptr;
    QCheckBox* m_alternateRows = nullptr;
    QSpinBox* m_recentDocuments = nullptr;
    QComboBox* m_maxTabs = nullptr;
    QButtonGroup* m_minColumnWidth = nullptr;
    QComboBox* m_quickSearchHelper = nullptr;
    QSpinBox* m_searchTimeout = nullptr;
    QComboBox* m_searchResultCount = nullptr;
    std::map<QString, QCheckBox*> m_clipboard;

    bool m_settingUp = false;
    bool m_placed = false;
};

} // namespace VelLox::App
