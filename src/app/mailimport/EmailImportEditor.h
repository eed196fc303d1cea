#pragma once

#include "app/mailimport/EmailImportManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDateEdit;
class QLineEdit;

namespace VelLox::App {

class EmailImportRuleEditor;
class ReportController;

// The account, template, mailbox, rule-set, defaults and schedule panels of the e-mail import window. Edits
// the elements the manager holds, in memory; the manager checks documents out and saves them. Main thread.
class EmailImportEditor : public QObject, public EmailImportEditorPanels
{
    Q_OBJECT

public:
    using Element = EmailImportXml::Element;

    explicit EmailImportEditor(EmailImportManager& manager);
    ~EmailImportEditor() override;

    // The manager's handlers.
    void onAddConnection() override;
    void onRemoveTemplate() override;
    void onRemoveRuleSetOrMailbox() override;
    void onEditOrView(QObject* sender) override;
    void onChangeSchedule(TitledPopup* popup) override;
    void onChangeTemplate(TitledPopup* popup) override;
    void onChangeNewMailboxSubfolder() override;
    void onctOauthTemplateChanged(TitledPopup* popup) override;
    void onChangeIfAction() override;
    void onChangeDoAction() override;
    void onChangeTagAction() override;
    void startNewRule() override;
    void nextAddConnection2() override;

    // Accounts.
    void onTestAddConnection();
    void onNextAddConnection();
    // A new "server" element from the add-account panel, in a document of its own.
    std::pair<EmailImportXml::Document, Element*> buildAccountElement();
    void onEditConnection();
    void onCancelEditConnection();
    void onConfirmEditConnection();
    void onTestConnection();
    void onToggleConnectionEnabled();
    void onChangeeaeOauth(TitledPopup* popup);
    bool isPortConsistent(const QString& port, const QString& type, const QString& security);
    void Connection_browseForGmailJSON();
    void Template_browseForGmailJSON();
    void addConnection_browseForGmailJSON();
    void addTemplate_browseForGmailJSON();
    enum class KeyFileResult { Parsed, Failed, Cancelled };
    KeyFileResult selectAndParseGoogleJSONDialog(QString& cert, QString& serviceAccount, QString& errorMessage);
    static bool parseGoogleJSON(const QString& text, QString& cert, QString& serviceAccount, QString& errorMessage);

    // Templates.
    void onEditTemplate();
    void onCancelEditTemplate();
    void onConfirmEditTemplate();
    void onConfirmAddTemplate();

    // Mailboxes, known mailboxes and rule sets.
    void onAddMailbox();
    void onChangeNewMailbox();
    void onToggleSinceDate();
    void onConfirmAddMailbox();
    void onChangeRuleSubfolder();
    void onChooseNewMailboxFolder();
    void onChooseRuleFolder();
    void onConfirmOutlineFolder();
    void onCancelOutlineFolder();
    void onAddChildFolder();
    void didWeAddAFolder();
    static void setPathControl(QLineEdit* control, const QString& folder);
    // The components of a path control, each followed by "/".
    static QString pathOfControl(const QLineEdit* control);
    void onConfirmAddRuleSet();
    void onEditRuleSetOrMailbox();
    void onResetMailbox();
    void onAddOrDeleteKnownMailbox(int segment);
    bool isSubfolderDefinedInMailbox(const QString& fileBy, const QString& mailbox);

    // Defaults and schedules.
    void onShowSettings();
    void onEditDefaults();
    void onUndoEditDefaults();
    void onConfirmEditDefaults();
    void onChangeUseSystemDefaults();
    void onToggleDedupes();
    void onChangeAttachments();
    void onAddOrDeleteSchedule(int segment);
    void onAddOrDeleteScheduleDetails(int segment);

    // Process-wide state of the folder chooser; a reset for tests.
    static void resetProcessWideState();
    ReportController* settingsReport() const;
    // The tag value controls of the add-mailbox panel.
    QLineEdit* tagValueField() const { return m_tagValueField; }
    TitledPopup* tagValueList() const { return m_tagValueList; }
    QDateEdit* tagValueDate() const { return m_tagValueDate; }

private:
    void connectControls();
    void showFolderChooser(bool shown);
    // The sign-in rows of the panel whose controls start with `prefix` that the kind uses.
    void showSignInRows(const char* prefix, const QString& kind, bool withPassword);
    // The account test with the server and sign-in values of the panel whose controls start with `prefix`.
    bool testPanel(const char* prefix, const QString& user, const QString& password, const QString& cert);
    void addOrDeleteRow(int segment, const char* tableName, const QString& title, const QString& noSelection,
                        const QString& addEdit, const QString& removeEdit,
                        const std::function<QString(int)>& refusal = {});
    void addTagValueControls();
    void hideTagValue();
    QString protectedCert(const char* fieldName, const Element* element) const;
    QString passwordOfField(const char* fieldName) const;
    void refillTemplateChoices();
    void fillFromTemplate(const Element* tmpl);
    void setTemplateEditable(bool editable);
    void applyKeyFile(const char* certField, const char* serviceField);
    Element* defaultsRoot() const;
    QString mailboxTagValue() const;
    QString tagInternalName(const QString& shown) const;

    EmailImportManager& m_manager;
    std::unique_ptr<EmailImportRuleEditor> m_ruleEditor;
    QPointer<ReportController> m_settingsReport;
    QLineEdit* m_tagValueField = nullptr;
    TitledPopup* m_tagValueList = nullptr;
    QDateEdit* m_tagValueDate = nullptr;
    QString m_previousPattern;
};

} // namespace VelLox::App
