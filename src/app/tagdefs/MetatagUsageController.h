#pragma once

#include "guilib/tags/ValidatorCallback.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace VelLox::App {

// The advanced settings of one tag or group of the tag-definition editor: its full name, group, regular
// expression, tooltip, usage flags, multiple values, extensibility, sequence, file and scripted pick list.
// It knows nothing of the model: the editor fills it, runs it as a sheet and reads it back after OK.
// OK is enabled only while the values make sense; its tooltip says why not. Main thread.
class MetatagUsageController : public QDialog
{
    Q_OBJECT

public:
    enum ScriptKind { NoScript = 0, ShellScript = 10, Report = 20 };

    static MetatagUsageController* create(QWidget* parent = nullptr);
    explicit MetatagUsageController(QWidget* parent = nullptr);

    // Window-modal on `parent`'s window; `completion` gets 1 after OK, 0 after Cancel.
    void beginSheetModalForWindow(QWidget* parent, std::function<void(int)> completion);

    void showTagSettings();
    void showGroupSettings();
    void showRegex();
    void hideRegex();
    void setValidator(Gui::ValidatorCallback::Validator validator);

    void setRealName(const QString& name);
    QString realName() const;
    void setGroupName(const QString& name);
    QString groupName() const;
    void setTooltip(const QString& tooltip);
    QString tooltip() const;
    void setRegex(const QString& regex);
    // Empty while the field is hidden.
    QString regex() const;
    // -1 not set, 0 no, 1 yes.
    void setCanDisplay(int state);
    int canDisplay() const;
    void setCanQuery(int state);
    int canQuery() const;
    void setCanColumns(int state);
    int canColumns() const;
    void setCanEditDocument(int state);
    int canEditDocument() const;
    void setCanEditFolder(int state);
    int canEditFolder() const;
    // The value given comes back unless the box was changed: then -1 (several values) or 1.
    void setOccurrence(long occurrence);
    long occurrence() const;
    // Shown only: the file keeps its own value.
    void setExtensible(int code);
    void setSequence(const QString& sequence);
    QString sequence() const;
    void setFilename(const QString& name);
    QString filename() const;
    // "" no script, "report:<name>" a report, anything else a shell script's path.
    void setScript(const QString& script);
    QString script() const;
    void setAllowOther(bool allow);
    bool allowOther() const;

    void clearGroupNames();
    void addGroupName(const QString& name, bool enabled);
    void clearFilenames();
    void addFilename(const QString& name, bool enabled);
    void setShellList(const QStringList& names);
    void setReportsList(const QStringList& names);
    void onOk();
    void onCancel();
    void changeLOV(QObject* sender);
    void updateOkButton();

    QLineEdit* realNameField() const { return m_realNameField; }
    QPushButton* okButton() const { return m_okButton; }
    QCheckBox* multipleOccurrencesButton() const { return m_multipleOccurrencesButton; }
    QComboBox* scriptTypeLOV() const { return m_scriptTypeLOV; }
    QComboBox* filenameLOV() const { return m_filenameLOV; }
    QComboBox* groupLOV() const { return m_groupLOV; }
    QLineEdit* regexField() const { return m_regexField; }
    QTabWidget* tabView() const { return m_tabView; }

    // Adds an item that can be chosen only when `enabled`.
    static void addItem(QComboBox* box, const QString& name, bool enabled);
    // Selects the item `title`, added first when the box has none.
    static void selectTitle(QComboBox* box, const QString& title);

protected:
    // Escape and the window's close button cancel, so the completion always runs.
    void reject() override;

private:
    QCheckBox* makeFlag(const QString& name, const QString& text);

    QLineEdit* m_realNameField;
    QTabWidget* m_tabView;
    QCheckBox* m_canDisplayButton;
    QCheckBox* m_canQueryButton;
    QCheckBox* m_canColumnsButton;
    QCheckBox* m_canEditDocumentButton;
    QCheckBox* m_canEditFolderButton;
    QCheckBox* m_multipleOccurrencesButton;
    QComboBox* m_filenameLOV;
    QLineEdit* m_sequenceField;
    QLabel* m_groupPrompt;
    QComboBox* m_groupLOV;
    QLabel* m_regexPrompt;
    QLineEdit* m_regexField;
    QLabel* m_tooltipPrompt;
    QPlainTextEdit* m_tooltipField;
    QComboBox* m_scriptTypeLOV;
    QComboBox* m_shellLOV;
    QComboBox* m_reportsLOV;
    QCheckBox* m_allowAddOtherChkBox;
    QComboBox* m_extensibilityLOV;
    QPushButton* m_okButton;

    QString m_realName;
    long m_occurrence = 0;
    bool m_occurrenceShown = false;
    Gui::ValidatorCallback m_validator;
    std::function<void(int)> m_completion;
};

} // namespace VelLox::App
