#pragma once

#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportXml.h"
#include "app/mailimport/FieldValueProtocol.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTableWidget;
class QWidget;

namespace VelLox::Gui {
class OCPropertyDef;
}

namespace VelLox::App {

class EmailImportManager;
class EmailImportRuleTables;
class FieldValueController;

// The rule editor of the e-mail import window: shows the selected rule of a mailbox or standard rule set,
// steps through them, starts adding, editing and deleting rules (each through the check-out of the
// document holding it) and writes the edited rule into the in-memory XML. It adds its controls to the
// window's "rule" page and owns the condition rows. Also holds the rule and definition tables' behaviour.
// Main thread.
class EmailImportRuleEditor : public QObject, public FieldValueProtocol
{
    Q_OBJECT

public:
    using Element = EmailImportXml::Element;

    // Tags of the editor's choices (item data).
    enum ScopeTag { ScopeAlways = 0, ScopeAny = 10, ScopeAll = 99 };
    enum ActionTag { ActionInclude = 10, ActionExclude = 100, ActionGoto = 200, ActionStandard = 300, ActionDefault = 400 };
    enum TagActionTag { TagCurrentDefault = 10, TagSystemDefault = 15, TagAdd = 20, TagNone = 30 };

    explicit EmailImportRuleEditor(EmailImportManager& manager);
    ~EmailImportRuleEditor() override;

    // Called by the manager through its editor panels.
    void onEditOrView(QObject* sender);
    void onChangeIfAction();
    void onChangeDoAction();
    // The rule editor's tag choice.
    void onChangeTagAction();
    // `tag` may be null: only hides the value controls.
    void onChangeTagAction(TitledPopup* tag);

    // Controls of the editor.
    void onAddOrDeleteRule(int segment);
    void onEditRule();
    void onUndoRule();
    void onSaveRule();
    void onNavigateRule(int segment);
    void onPreviousRule();
    void onNextRule();
    void onChangeTagDoAction();
    // Enables the rule's controls for an edit, or the navigation for viewing.
    void setEditable(bool editing);
    // The editor as "addrule" shows it: every control editable and empty of the rule viewed before.
    void startNewRule();
    void showSelectedRule();

    // Condition rows.
    bool canRemoveFVC(FieldValueController* row) override;
    void removeFVC(FieldValueController* row) override;
    void addFVC() override;
    void setFieldsForFVC(FieldValueController* row);
    // The fields offered to the rows of the selected row's mailbox or rule set.
    QStringList fieldsForRows() const;
    void setPatternsEnabled(bool enabled);
    void refreshPatterns();
    const std::vector<FieldValueController*>& conditionRows() const { return m_rows; }

    // The condition text of a rule: at most `maxLines` lines.
    static QString getExpressionFromXML(const Element* rule, int maxLines);
    // The placeholders ("{...}") of a mailbox name, in order.
    static QStringList placeholdersOf(const QString& mailboxName);
    // The file tag of that display name, or nothing.
    std::shared_ptr<Gui::OCPropertyDef> getTagForName(const QString& displayName) const;

    // The element holding the rules of the selected navigator row and mailbox; null when there is none.
    Element* ruleContainer() const;
    // The rule of the selected rules-table row, null when none.
    Element* selectedRule() const;

    EmailImportRuleTables& tables() { return *m_tables; }

    // Controls, for the window's other parts and tests.
    QWidget* conditionsArea() const { return m_conditions; }
    QScrollArea* conditionsScroll() const { return m_conditionsScroll; }
    QStackedWidget* actionPages() const { return m_actionPages; }
    QString actionPage() const;
    TitledPopup* scopeChoice() const { return m_scope; }
    TitledPopup* actionChoice() const { return m_action; }
    TitledPopup* tagActionChoice() const { return m_tagAction; }
    TitledPopup* tagChoice() const { return m_tag; }
    TitledPopup* tagValueChoice() const { return m_tagValueChoice; }
    QLineEdit* tagValueField() const { return m_tagValueField; }
    QDateEdit* tagValueDate() const { return m_tagValueDate; }
    QLineEdit* gotoLabelField() const { return m_gotoLabel; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* editButton() const { return m_edit; }
    static int tagOf(const TitledPopup* popup);
    static bool selectTag(TitledPopup* popup, int tag);

private:
    void buildControls();
    void clearRows();
    FieldValueController* makeRow(const QString& field, const QString& comparator, const QString& value,
                                  bool enabled);
    void rememberMailboxSelection();
    void setTagValueVisible(bool visible);
    // The first message that refuses the editor's input, or the empty text.
    QString refusalOfInput() const;
    void writeRule(Element* rule);
    QString tagValueOfInput() const;

    EmailImportManager& m_manager;
    std::unique_ptr<EmailImportRuleTables> m_tables;
    std::vector<FieldValueController*> m_rows;
    QPointer<QScrollArea> m_conditionsScroll;
    QPointer<QWidget> m_conditions;
    QPointer<QStackedWidget> m_actionPages;
    QPointer<TitledPopup> m_scope;
    QPointer<TitledPopup> m_action;
    QPointer<TitledPopup> m_tagAction;
    QPointer<TitledPopup> m_tag;
    QPointer<QLabel> m_tagPrompt;
    QPointer<QLabel> m_tagValuePrompt;
    QPointer<TitledPopup> m_tagValueChoice;
    QPointer<QLineEdit> m_tagValueField;
    QPointer<QDateEdit> m_tagValueDate;
    QPointer<QLineEdit> m_gotoLabel;
    QPointer<QPushButton> m_previous;
    QPointer<QPushButton> m_next;
    QPointer<QPushButton> m_edit;
};

} // namespace VelLox::App
