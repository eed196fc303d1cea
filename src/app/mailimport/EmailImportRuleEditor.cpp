/*
 * Shows one import rule in the controls of the manager's rule page and writes those controls back
 * into the rule's XML element. The rule is looked up anew from the rows selected in the manager's
 * tables, so those selections are state that an edit depends on. An edit begins by naming itself
 * to the manager and asking for a checkout; saving checks the input, then fills a new or emptied
 * element in memory. List choices are told apart by integer tags stored with the items, and the
 * handlers of those choices decide which controls are hidden, which in turn decides what gets
 * saved.
 */
#include "app/mailimport/EmailImportRuleEditor.h"

#include "app/mailimport/EmailImportEditor.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/EmailImportRuleTables.h"
#include "app/mailimport/FieldValueController.h"
#include "app/mailimport/NSTableViewExController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/tags/TagChoices.h"
#include "guilib/widgets/WheelScrollsPage.h"
#include "guilib/widgets/TypedDates.h"

#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>

namespace VelLox::App {

using EmailImportXml::attribute;
using EmailImportXml::hasAttribute;
using EmailImportXml::s_currentDefault;
using EmailImportXml::s_systemDefault;

namespace {

// Serves both as a list entry and as the text stored in a rule's "tag" attribute, so unlike the
// labels around it, it isn't passed through tr().
const QString s_none = QStringLiteral("(None)");
// Used for display as well as for the stored tag value. Changing it would leave dates in existing
// rules unparsable when they are shown.
const QString s_dateFormat = QStringLiteral("yyyy-MM-dd");
// Height in pixels of one condition row. The scroll area, the minimum height of its content and
// the place of each row are all computed from it.
constexpr int s_rowPitch = 30;

// Pairs items and tags by position and stops at the shorter of the two, so the tags must be given
// in the order of the list's items. An item left without a tag reads as 0 in tagOf.
void setTags(TitledPopup* popup, const std::vector<int>& tags)
{
    for (int i = 0; i < popup->count() && std::size_t(i) < tags.size(); ++i)
        popup->setItemData(i, tags[std::size_t(i)]);
}

// Keeps the conditions laid out to the area's width.
class WidthFollower : public QObject
{
public:
    WidthFollower(QObject* parent, std::function<void()> relayout) : QObject(parent), m_relayout(std::move(relayout)) {}
    // The condition rows are placed with setGeometry and belong to no layout, so a resize of their
    // container doesn't widen them by itself. Answering false lets the event go on to the
    // container.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_relayout();
        return false;
    }

private:
    std::function<void()> m_relayout;
};

} // namespace

// A child of the window, so that the window's parts find it; whoever holds it may still end it first.
EmailImportRuleEditor::EmailImportRuleEditor(EmailImportManager& manager)
    : QObject(&manager), m_manager(manager)
{
    // The tables get a reference to this editor, so its controls are made first.
    buildControls();
    m_tables = std::make_unique<EmailImportRuleTables>(manager, *this);
}

EmailImportRuleEditor::~EmailImportRuleEditor() = default;

// Takes over the controls the page already has, found by name, and inserts further ones between
// them. It counts on the page's outer layout starting with the form and ending with the button
// row, so a change to that page has to keep those two places.
void EmailImportRuleEditor::buildControls()
{
    EmailImportManagerWidgets& w = m_manager.panelWidgets();
    QWidget* page = w.leftTabView->widget(w.leftTabs.value(QStringLiteral("rule")));
    auto* outer = qobject_cast<QVBoxLayout*>(page->layout());
    auto* form = qobject_cast<QFormLayout*>(outer->itemAt(0)->layout());
    auto* buttons = qobject_cast<QHBoxLayout*>(outer->itemAt(outer->count() - 1)->layout());

    m_scope = m_manager.popup("rlIfPopUp");
    setTags(m_scope, {ScopeAlways, ScopeAny, ScopeAll});
    m_action = m_manager.popup("rlDoPopUp");
    // The tags below are given by position, so the fifth, ActionDefault, needs a fifth item. The
    // count keeps the item from being added to a list that has it already.
    if (m_action->count() < 5)
        m_action->addItem(tr("File the default way"));
    setTags(m_action, {ActionInclude, ActionExclude, ActionGoto, ActionStandard, ActionDefault});
    m_tagAction = m_manager.popup("rlTagAction");
    // Refilled from scratch so that the four items stand in the order of the four tags.
    m_tagAction->removeAllItems();
    m_tagAction->addItems({s_currentDefault, s_systemDefault, tr("Add a tag"), s_none});
    setTags(m_tagAction, {TagCurrentDefault, TagSystemDefault, TagAdd, TagNone});
    m_tag = m_manager.popup("rlTag");
    // Fetched from the form so that the prompt can be hidden and shown together with its list.
    m_tagPrompt = qobject_cast<QLabel*>(form->labelForField(m_tag));

    // The conditions, one row each, below the scope.
    m_conditionsScroll = new QScrollArea(page);
    m_conditionsScroll->setObjectName(QStringLiteral("rlConditionsScroll"));
    m_conditionsScroll->setWidgetResizable(true);
    // 3 * 30 + 14 gives 104 pixels, about what three rows need (refreshPatterns asks for 3 * 30 +
    // 10 = 100). A fourth row asks for 130, and the area scrolls.
    m_conditionsScroll->setFixedHeight(3 * s_rowPitch + 14);
    m_conditions = new QWidget;
    m_conditions->setObjectName(QStringLiteral("rlConditions"));
    m_conditionsScroll->setWidget(m_conditions);
    // Scrolling the conditions past a closed list leaves the rule as it was.
    Gui::keepWheelForScrolling(m_conditionsScroll);
    m_conditions->installEventFilter(new WidthFollower(this, [this] { refreshPatterns(); }));
    int scopeRow = 0;
    form->getWidgetPosition(m_scope, &scopeRow, nullptr);
    form->insertRow(scopeRow + 1, QString(), m_conditionsScroll);

    // The action's pages: folder and file-by, goto label, standard rule set, nothing.
    m_actionPages = new QStackedWidget(page);
    m_actionPages->setObjectName(QStringLiteral("rlActionPages"));
    // Adds an empty page under an object name. onChangeDoAction finds the page again by that name,
    // so the order in which pages are added doesn't matter.
    const auto pageForm = [this](const char* name) {
        auto* p = new QWidget(m_actionPages);
        p->setObjectName(QLatin1String(name));
        auto* f = new QFormLayout(p);
        f->setContentsMargins(0, 0, 0, 0);
        f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        m_actionPages->addWidget(p);
        return f;
    };
    // Moves a row from the page's form to another form without destroying its field. takeRow hands
    // the layout items to the caller, who has to delete them; deleting an item leaves its widget
    // alive. The old label is deleted after its text was read, because addRow makes a new label
    // from the text.
    const auto move = [form](QWidget* field, QFormLayout* to) {
        QFormLayout::TakeRowResult taken = form->takeRow(field);
        QString label;
        if (taken.labelItem) {
            if (auto* l = qobject_cast<QLabel*>(taken.labelItem->widget()))
                label = l->text();
            delete taken.labelItem->widget();
            delete taken.labelItem;
        }
        delete taken.fieldItem;
        to->addRow(label, field);
    };
    QFormLayout* folder = pageForm("folder");
    move(m_manager.field("rlPath"), folder);
    move(m_manager.popup("rlSubfolder"), folder);
    QFormLayout* gotoPage = pageForm("goto");
    m_gotoLabel = new QLineEdit;
    m_gotoLabel->setObjectName(QStringLiteral("rlGotoLabel"));
    gotoPage->addRow(tr("Go to label:"), m_gotoLabel);
    move(m_manager.popup("rlStdRuleset"), pageForm("ruleset"));
    // Has no fields: it is shown for actions that take no further input, such as ActionExclude.
    pageForm("blank");
    // Looked up only now, since inserting the conditions and moving fields out have shifted the
    // form's rows. A number taken earlier could point at another row.
    int actionRow = 0;
    form->getWidgetPosition(m_action, &actionRow, nullptr);
    form->insertRow(actionRow + 1, QString(), m_actionPages);

    // The tag value: a text, a choice or a day, whichever the tag takes.
    auto* values = new QWidget(page);
    auto* valuesLayout = new QHBoxLayout(values);
    valuesLayout->setContentsMargins(0, 0, 0, 0);
    m_tagValueField = new QLineEdit(values);
    m_tagValueField->setObjectName(QStringLiteral("rlTagValue"));
    m_tagValueChoice = new TitledPopup(values);
    m_tagValueChoice->setObjectName(QStringLiteral("rlTagValueChoice"));
    m_tagValueDate = new QDateEdit(QDate::currentDate(), values);
    m_tagValueDate->setObjectName(QStringLiteral("rlTagValueDate"));
    m_tagValueDate->setCalendarPopup(true);
    m_tagValueDate->setDisplayFormat(s_dateFormat);
    Gui::takeTypedDates(m_tagValueDate);
    for (QWidget* control : std::initializer_list<QWidget*>{m_tagValueField, m_tagValueChoice, m_tagValueDate})
        valuesLayout->addWidget(control, 1);
    int tagRow = 0;
    form->getWidgetPosition(m_tag, &tagRow, nullptr);
    m_tagValuePrompt = new QLabel(tr("Tag value:"), page);
    form->insertRow(tagRow + 1, m_tagValuePrompt, values);

    m_previous = new QPushButton(tr("Previous"), page);
    m_previous->setObjectName(QStringLiteral("rlPrevious"));
    m_next = new QPushButton(tr("Next"), page);
    m_next->setObjectName(QStringLiteral("rlNext"));
    m_edit = new QPushButton(tr("Edit"), page);
    m_edit->setObjectName(QStringLiteral("rlEdit"));
    buttons->insertWidget(0, m_previous);
    buttons->insertWidget(1, m_next);
    // With Previous at 0 and Next at 1, the button that used to come first is now at 2, so 3 puts
    // Edit right behind it.
    buttons->insertWidget(3, m_edit);
    // In a dialog, an auto-default button can be pressed by Return typed in a field. Turning that
    // off keeps Return from stepping to another rule or starting an edit.
    for (QPushButton* b : {m_previous.data(), m_next.data(), m_edit.data()})
        b->setAutoDefault(false);

    // Tab follows the page from top to bottom, whatever order the controls were made in.
    const QList<QWidget*> order = {m_scope,          m_conditionsScroll, m_action,
                                   m_manager.field("rlPath"), m_manager.popup("rlSubfolder"), m_gotoLabel,
                                   m_manager.popup("rlStdRuleset"), m_tagAction, m_tag, m_tagValueField,
                                   m_tagValueChoice, m_tagValueDate, m_manager.field("rlLabel"), m_previous,
                                   m_next, m_edit, m_manager.button("rlCancel"), m_manager.button("rlSave")};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // The activated signal comes from the user's choice and not from setCurrentIndex. Code that
    // selects an entry itself therefore has to call the matching handler afterwards, as the last
    // lines of this method do.
    connect(m_scope, &QComboBox::activated, this, [this] { onChangeIfAction(); });
    connect(m_action, &QComboBox::activated, this, [this] { onChangeDoAction(); });
    connect(m_tagAction, &QComboBox::activated, this, [this] { onChangeTagDoAction(); });
    connect(m_tag, &QComboBox::activated, this, [this] { onChangeTagAction(m_tag); });
    connect(m_manager.button("rlSave"), &QPushButton::clicked, this, [this] { onSaveRule(); });
    connect(m_manager.button("rlCancel"), &QPushButton::clicked, this, [this] { onUndoRule(); });
    connect(m_previous, &QPushButton::clicked, this, [this] { onNavigateRule(0); });
    connect(m_next, &QPushButton::clicked, this, [this] { onNavigateRule(1); });
    connect(m_edit, &QPushButton::clicked, this, [this] { onEditRule(); });
    selectTag(m_action, ActionInclude);
    onChangeDoAction();
    onChangeTagDoAction();
    onChangeIfAction();
}

// Gives 0 for a null popup, for one with no current item and for an item without a tag, since an
// empty QVariant converts to 0.
int EmailImportRuleEditor::tagOf(const TitledPopup* popup)
{
    return popup ? popup->currentData().toInt() : 0;
}

// When no item carries the tag, the popup keeps its current choice and the answer is false. No
// handler runs on success either, so callers follow up with the onChange method that belongs to
// the list.
bool EmailImportRuleEditor::selectTag(TitledPopup* popup, int tag)
{
    const int index = popup->findData(tag);
    if (index < 0)
        return false;
    popup->setCurrentIndex(index);
    return true;
}

QString EmailImportRuleEditor::actionPage() const
{
    return m_actionPages->currentWidget() ? m_actionPages->currentWidget()->objectName() : QString();
}

// ---- where the rules are -------------------------------------------------------------------------------

EmailImportRuleEditor::Element* EmailImportRuleEditor::ruleContainer() const
{
    // A standard rule set holds its rules directly in its own element, while an account holds them
    // in each mailbox's element. The answer is null when no entry is selected, and callers check
    // for that.
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    if (!entry)
        return nullptr;
    if (entry->connectionType() == u"stdrule")
        return entry->xmlElement();
    if (!m_manager.mailboxTVController())
        return nullptr;
    // Mailbox row m shows the row's mailbox record m-1: its element, whatever else the row element holds.
    const auto mailbox = entry->mailboxAt(m_manager.mailboxTVController()->selectedRow() - 1);
    return mailbox ? mailbox->xmlElement() : nullptr;
}

EmailImportRuleEditor::Element* EmailImportRuleEditor::selectedRule() const
{
    const Element* container = ruleContainer();
    const int row = m_manager.table("rulesTable")->currentRow();
    if (!container || row < 0)
        return nullptr;
    // Row n of the table stands for the nth child of the container, so the table must list the
    // children in document order without extra rows. The bounds check gives null when the table
    // has more rows than the container has children.
    const std::vector<Element*> rules = EmailImportXml::children(container);
    return std::size_t(row) < rules.size() ? rules[std::size_t(row)] : nullptr;
}

// ---- starting an edit ----------------------------------------------------------------------------------

void EmailImportRuleEditor::rememberMailboxSelection()
{
    // A standard rule set has no mailbox to remember, and mailbox records start at row 1. In the
    // cases passed over, the row remembered earlier stays in place.
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    if (!entry || entry->connectionType() == u"stdrule" || !m_manager.mailboxTVController())
        return;
    const int row = m_manager.mailboxTVController()->selectedRow();
    if (row > 0)
        m_manager.setPreviouslySelectedMailboxRow(row);
}

// Segment 0 adds a rule, any other segment deletes the selected one. Here the edit is merely
// announced to the manager and the checkout requested; no rule element is changed.
void EmailImportRuleEditor::onAddOrDeleteRule(int segment)
{
    // Checked before anything is disabled: nothing else enables Save-all again in the browse state, and the
    // changes made so far could no longer be saved.
    if (segment != 0 && m_manager.table("rulesTable")->selectionModel()->selectedRows().isEmpty()) {
        m_manager.panelAlert(tr("delete rule.."), tr("No rules row selected"), {tr("OK")},
                            QStringLiteral("deleteRuleAlert"));
        return;
    }
    m_manager.button("saveAllChangesButton")->setEnabled(false);
    m_edit->setEnabled(false);
    rememberMailboxSelection();
    // A new rule starts without the conditions of the rule shown before.
    if (segment == 0)
        clearRows();
    m_manager.reloadPanelsWhenUnlocked(false);
    // onSaveRule looks at this name later: "editrule" rewrites the selected rule, and another
    // name, such as "addrule", appends a new one.
    m_manager.setEdit(segment == 0 ? QStringLiteral("addrule") : QStringLiteral("removerule"));
    m_manager.checkout();
}

void EmailImportRuleEditor::onEditRule()
{
    // onEditOrView and showSelectedRule read this flag to decide between editing and viewing, so
    // it is set before the checkout is requested.
    m_manager.setEditing(true);
    rememberMailboxSelection();
    m_edit->setEnabled(false);
    m_manager.button("saveAllChangesButton")->setEnabled(false);
    m_manager.setEdit(QStringLiteral("editrule"));
    m_manager.checkout();
}

// ---- showing the editor --------------------------------------------------------------------------------

void EmailImportRuleEditor::onEditOrView(QObject* sender)
{
    // Three tables of definitions are passed on to the manager. Any other sender, including null,
    // means that the selected rule is to be shown, for editing or viewing according to the
    // manager's state.
    auto* table = qobject_cast<QTableWidget*>(sender);
    if (table && (table->objectName() == u"schedulesTable" || table->objectName() == u"fileByDefinitionsTable" ||
                  table->objectName() == u"mailboxDefinitionsTable")) {
        // The manager starts the definition edits from a selected row.
        if (table->currentRow() >= 0)
            m_manager.onDoubleClick(table);
        return;
    }
    const bool editing = m_manager.isEditing();
    setEditable(editing);
    m_manager.button("rlSave")->setEnabled(editing);
    QPushButton* cancel = m_manager.button("rlCancel");
    // Stays usable in both modes, as Undo in an edit and as Back in a view. Both lead to
    // onUndoRule.
    cancel->setEnabled(true);
    EmailImportManagerWidgets& w = m_manager.panelWidgets();
    NSTableViewExController* accounts = m_manager.connectionTVController();
    NSTableViewExController* mailboxes = m_manager.mailboxTVController();
    QTableWidget* rules = m_manager.table("rulesTable");
    if (editing) {
        cancel->setText(tr("Undo"));
        // The three rows are read before the tables are reloaded and selected again afterwards.
        // ruleContainer and selectedRule follow these selections, so losing one would show or save
        // a different rule, or none.
        const int account = accounts ? accounts->selectedRow() : -1;
        const int mailbox = mailboxes ? mailboxes->selectedRow() : -1;
        const int rule = rules->currentRow();
        if (accounts) {
            accounts->setEnabled(false);
            accounts->reloadData();
            if (account >= 0)
                accounts->selectRow(account);
        }
        if (mailboxes) {
            mailboxes->reloadData();
            if (mailbox >= 0) {
                mailboxes->selectRow(mailbox);
                mailboxes->setEnabled(false);
            }
        }
        if (rule >= 0)
            rules->selectRow(rule);
        // Selecting the mailbox again shows it as browsed: the edit goes on.
        m_manager.setEditing(true);
        w.splitHeading->setText(tr("Edit Mailbox Folder Rule"));
    } else {
        cancel->setText(tr("Back"));
        w.splitHeading->setText(tr("View Mailbox Folder Rule"));
    }
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    const QString rowName = entry ? entry->connectionName() : QString();
    const int mailboxRow = mailboxes ? mailboxes->selectedRow() : -1;
    const auto mailbox = entry && mailboxRow > 0 ? entry->mailboxAt(mailboxRow - 1) : nullptr;
    if (!mailbox)
        w.splitHeading->setToolTip(tr("Standard Rule: %1").arg(rowName));
    else
        w.splitHeading->setToolTip(tr("Account: %1\nMailbox Folder: %2").arg(rowName, mailbox->mailboxName()));
    m_manager.selectTab(QStringLiteral("rules"));
    w.ruTopTabView->setCurrentIndex(w.ruTabs.value(QStringLiteral("mailbox")));
    m_manager.selectTab(QStringLiteral("splitview"));
    w.leftTabView->setCurrentIndex(w.leftTabs.value(QStringLiteral("rule")));
    showSelectedRule();
    setPatternsEnabled(editing);
    // Runs once control is back in the event loop. The manager is both the context and the
    // captured pointer, so the call is dropped if the manager goes first and doesn't touch this
    // editor if that has ended.
    QTimer::singleShot(0, &m_manager, [manager = &m_manager] { manager->hideRHview(); });
}

void EmailImportRuleEditor::setEditable(bool editing)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_scope, m_action, m_manager.field("rlPath"), m_manager.popup("rlSubfolder"), m_tagAction, m_tag,
             m_tagValueDate, m_tagValueChoice, m_tagValueField, m_gotoLabel, m_manager.popup("rlStdRuleset"),
             m_manager.field("rlLabel"), m_manager.button("rlChooseFolderButton")})
        if (control)
            control->setEnabled(editing);
    // Stepping and starting an edit belong to viewing, so these three go the opposite way from the
    // fields. showSelectedRule afterwards narrows Previous and Next to the ends of the list.
    m_previous->setEnabled(!editing);
    m_next->setEnabled(!editing);
    m_edit->setEnabled(!editing);
}

void EmailImportRuleEditor::startNewRule()
{
    // Viewing a rule left its controls disabled, its values shown and Previous and Next live: a new rule
    // starts from none of that.
    setEditable(true);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    m_edit->setEnabled(false);
    clearRows();
    refreshPatterns();
    setPatternsEnabled(true);
    // With the rows cleared and the scope at Always, onChangeIfAction hides the conditions and
    // adds no first row. Under another scope it would create one at once.
    selectTag(m_scope, ScopeAlways);
    onChangeIfAction();
    selectTag(m_action, ActionInclude);
    onChangeDoAction();
    m_tagValueField->clear();
    m_tagValueDate->setDate(QDate::currentDate());
    m_tag->setTitle(QString());
    m_gotoLabel->clear();
    m_manager.popup("rlStdRuleset")->setTitle(QString());
}

void EmailImportRuleEditor::showSelectedRule()
{
    const Element* container = ruleContainer();
    const Element* rule = selectedRule();
    if (!rule)
        return;
    const std::vector<Element*> rules = EmailImportXml::children(container);
    // For the third of five rules the position is 2: the heading reads "3 of 5" and both buttons
    // work in a view. For the fifth, 4 + 1 < 5 fails and Next is disabled.
    const int position = int(std::find(rules.begin(), rules.end(), rule) - rules.begin());
    // While a rule is edited, stepping away would drop the edit unseen, and the heading says it is an edit.
    const bool editing = m_manager.isEditing();
    if (!editing)
        m_manager.panelWidgets().splitHeading->setText(
            tr("View Mailbox Folder Rule (%1 of %2)").arg(position + 1).arg(rules.size()));
    m_previous->setEnabled(!editing && position > 0);
    m_next->setEnabled(!editing && position + 1 < int(rules.size()));

    clearRows();
    for (const Element* condition : EmailImportXml::children(rule))
        makeRow(attribute(condition, "field"), attribute(condition, "comparator"), attribute(condition, "value"),
                editing);
    refreshPatterns();
    // A rule without conditions is shown as Always, whatever its scope attribute says. The rows
    // have to exist by now, because onChangeIfAction adds a blank "from" row when it finds none
    // under another scope.
    selectTag(m_scope, m_rows.empty() ? ScopeAlways : attribute(rule, "scope") == u"any" ? ScopeAny : ScopeAll);
    onChangeIfAction();

    EmailImportEditor::setPathControl(m_manager.field("rlPath"), hasAttribute(rule, "velloxfolder")
                                                                     ? attribute(rule, "velloxfolder")
                                                                     : QStringLiteral("(Default)"));
    m_manager.popup("rlSubfolder")->setTitle(hasAttribute(rule, "subfolder") ? attribute(rule, "subfolder")
                                                                             : s_currentDefault);
    // After the file-by is shown: the action's page shows the folder only where this rule's file-by
    // leaves one.
    static const QHash<QString, int> actions = {{"include", ActionInclude},
                                                {"exclude", ActionExclude},
                                                {"goto", ActionGoto},
                                                {"standard", ActionStandard},
                                                {"default", ActionDefault}};
    // A missing or unknown type is shown as ActionInclude.
    selectTag(m_action, actions.value(attribute(rule, "type"), ActionInclude));
    onChangeDoAction();

    // A value shown for an earlier rule must not stay behind.
    m_tagValueField->clear();
    m_tagValueDate->setDate(QDate::currentDate());
    // Nor the tag: a rule without one shows no tag and so none of the tag value controls.
    m_tag->setTitle(QString());
    const QString tag = hasAttribute(rule, "tag") ? attribute(rule, "tag") : QStringLiteral("(Default)");
    static const QHash<QString, int> tagActions = {
        {s_currentDefault, TagCurrentDefault}, {s_systemDefault, TagSystemDefault}, {s_none, TagNone}};
    // A name other than the three fixed ones is taken for the name of a file tag and looked up
    // below. If no definition has it, the tag's title stays empty and the value controls stay
    // hidden.
    selectTag(m_tagAction, tagActions.value(tag, TagAdd));
    onChangeTagDoAction();
    if (tagOf(m_tagAction) == TagAdd) {
        for (const auto& definition : m_manager.fileTags()) {
            if (definition->tagName() != tag)
                continue;
            // The order matters: onChangeTagAction finds the definition through this title, picks
            // the control for the value and refills the choices with the default. The rule's own
            // value must come after that, or the default would replace it.
            m_tag->setTitle(definition->displayName());
            onChangeTagAction(m_tag);
            const QString value = attribute(rule, "tagvalue");
            // QDateEdit ignores an invalid date, so a value that can't be parsed leaves today's
            // date, set above, in place.
            if (definition->isDate())
                m_tagValueDate->setDate(QDate::fromString(value, s_dateFormat));
            else if (!m_tagValueChoice->isHidden())
                m_tagValueChoice->setTitle(value);
            else
                m_tagValueField->setText(value);
            break;
        }
    }
    m_gotoLabel->setText(attribute(rule, "gotolabel"));
    m_manager.popup("rlStdRuleset")->setTitle(attribute(rule, "value"));
    m_manager.field("rlLabel")->setText(attribute(rule, "label"));
}

void EmailImportRuleEditor::onNavigateRule(int segment)
{
    // Ends the editing state first, so that showSelectedRule shows the next rule as viewed, with
    // its conditions disabled and the stepping buttons live.
    m_manager.setEditing(false);
    if (segment == 0)
        onPreviousRule();
    else
        onNextRule();
}

void EmailImportRuleEditor::onPreviousRule()
{
    QTableWidget* rules = m_manager.table("rulesTable");
    // There is no bounds check here: showSelectedRule disables Previous on the first rule and Next
    // on the last. Selecting the row also moves the current row, which selectedRule reads.
    rules->selectRow(rules->currentRow() - 1);
    showSelectedRule();
}

void EmailImportRuleEditor::onNextRule()
{
    QTableWidget* rules = m_manager.table("rulesTable");
    rules->selectRow(rules->currentRow() + 1);
    showSelectedRule();
}

// Nothing has to be put back in the rule, because the controls reach its element in onSaveRule and
// not before. The reload alone drops what was typed.
void EmailImportRuleEditor::onUndoRule()
{
    m_manager.reloadPanelsWhenUnlocked(true);
}

// ---- the choices ---------------------------------------------------------------------------------------

void EmailImportRuleEditor::onChangeIfAction()
{
    const int scope = tagOf(m_scope);
    // Under Always the rows are hidden but kept, so going back to Any or All brings them up again.
    // writeRule leaves them out as long as the scope is Always.
    m_conditionsScroll->setHidden(scope == ScopeAlways);
    // Any and All need at least one condition to be accepted by refusalOfInput, so the first one
    // is offered right away.
    if (m_rows.empty() && scope != ScopeAlways) {
        makeRow(QStringLiteral("from"), QStringLiteral("equal to"), QString(), true);
        refreshPatterns();
    }
}

void EmailImportRuleEditor::onChangeDoAction()
{
    QString page = QStringLiteral("blank");
    switch (tagOf(m_action)) {
    case ActionInclude:
    case ActionDefault:
        page = QStringLiteral("folder");
        // The folder is hidden for a file-by that names its own: what one rule's file-by left must not
        // hide or show the folder of another (a hidden folder is saved empty).
        if (auto* panels = dynamic_cast<EmailImportEditor*>(m_manager.editorPanels()))
            panels->onChangeRuleSubfolder();
        break;
    case ActionGoto: page = QStringLiteral("goto"); break;
    case ActionStandard: page = QStringLiteral("ruleset"); break;
    default: break;
    }
    // Searching direct children alone keeps a nested widget that happens to have the same name
    // from being taken for a page.
    if (auto* shown = m_actionPages->findChild<QWidget*>(page, Qt::FindDirectChildrenOnly))
        m_actionPages->setCurrentWidget(shown);
}

void EmailImportRuleEditor::setTagValueVisible(bool visible)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_tag, m_tagPrompt, m_tagValuePrompt, m_tagValueChoice,
                                                            m_tagValueField, m_tagValueDate})
        if (control)
            control->setVisible(visible);
}

void EmailImportRuleEditor::onChangeTagDoAction()
{
    const bool adding = tagOf(m_tagAction) == TagAdd;
    // Showing turns on the text, choice and date controls together; onChangeTagAction then hides
    // them all and shows the one that fits. The other order would leave all three visible.
    setTagValueVisible(adding);
    if (adding)
        onChangeTagAction(m_tag);
}

void EmailImportRuleEditor::onChangeTagAction()
{
    onChangeTagAction(nullptr);
}

// Hides every value control of both panels, then shows the one kind the tag takes: a date, a list
// when the tag has choices, otherwise a text. With a null tag, or a title that matches no
// definition, all stay hidden, and tagValueOfInput then finds no value.
void EmailImportRuleEditor::onChangeTagAction(TitledPopup* tag)
{
    // The add-mailbox panel shows its tag value with the same kinds of control.
    auto* mailboxPrompt = m_manager.control<QLabel>("amfTagPrompt");
    auto* mailboxChoice = m_manager.popup("amfTagValueList");
    auto* mailboxField = m_manager.field("amfTagValue");
    auto* mailboxDate = m_manager.control<QDateEdit>("amfTagValueDate");
    for (QWidget* control : std::initializer_list<QWidget*>{mailboxPrompt, mailboxChoice, mailboxField, mailboxDate,
                                                            m_tagValueChoice, m_tagValueField, m_tagValueDate})
        if (control)
            control->hide();
    if (!tag)
        return;
    const auto definition = getTagForName(tag->title());
    if (!definition)
        return;
    if (mailboxPrompt)
        mailboxPrompt->show();
    const auto show = [](QWidget* a, QWidget* b) {
        for (QWidget* control : {a, b})
            if (control)
                control->show();
    };
    if (definition->isDate()) {
        show(mailboxDate, m_tagValueDate);
        return;
    }
    const Gui::OCChoiceList choices = Gui::TagChoices::choicesFor(*definition, EmailImportDefaults::getConnection());
    // Null and an empty list are treated alike: with nothing to choose from, the value is typed as
    // text.
    if (!choices || choices->isEmpty()) {
        show(mailboxField, m_tagValueField);
        return;
    }
    show(mailboxChoice, m_tagValueChoice);
    for (TitledPopup* list : {mailboxChoice, m_tagValueChoice.data()}) {
        if (!list)
            continue;
        list->removeAllItems();
        for (const Gui::OCChoice& choice : *choices)
            list->addItem(choice.value());
        // Replaces whatever was chosen before with the tag's default, so a caller with a stored
        // value sets it after this call.
        list->setTitle(definition->defaultValue());
    }
}

// Goes by the name shown to the user, while rules store tagName. If two definitions share a
// display name, the first one wins; null means no match.
std::shared_ptr<Gui::OCPropertyDef> EmailImportRuleEditor::getTagForName(const QString& displayName) const
{
    for (const auto& definition : m_manager.fileTags())
        if (definition->displayName() == displayName)
            return definition;
    return nullptr;
}

// ---- condition rows ------------------------------------------------------------------------------------

QString EmailImportRuleEditor::getExpressionFromXML(const Element* rule, int maxLines)
{
    const QString joining = attribute(rule, "scope") == u"all" ? QStringLiteral("AND") : QStringLiteral("OR");
    const std::vector<Element*> conditions = EmailImportXml::children(rule);
    if (conditions.empty())
        return {};
    // One condition without a field or a value is enough for the whole rule to read "*ALL*", even
    // if the others are complete.
    for (const Element* condition : conditions)
        if (attribute(condition, "field").isEmpty() || attribute(condition, "value").isEmpty())
            return QStringLiteral("*ALL*");
    const auto line = [](const Element* condition) {
        QString comparator = attribute(condition, "comparator");
        if (comparator.isEmpty())
            comparator = QStringLiteral("default matches");
        // The three-argument form of arg fills all places in one pass, so a value that contains
        // text like "%1" is left as it is.
        return QStringLiteral("%1 %2 \"%3\"").arg(attribute(condition, "field"), comparator, attribute(condition, "value"));
    };
    const int count = int(conditions.size());
    // The last line is given up for the ellipsis when the conditions don't fit. With maxLines 3,
    // three conditions are shown in full, while five give two conditions and a third line "AND..."
    // or "OR...".
    const int shown = count <= maxLines ? count : maxLines - 1;
    QString text = line(conditions[0]);
    for (int i = 1; i < shown; ++i)
        text += u'\n' + joining + u' ' + line(conditions[std::size_t(i)]);
    if (count > maxLines)
        text += u'\n' + joining + QStringLiteral("...");
    return text;
}

QStringList EmailImportRuleEditor::placeholdersOf(const QString& mailboxName)
{
    QStringList out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = mailboxName.indexOf(u'{', from);
        const qsizetype close = open < 0 ? -1 : mailboxName.indexOf(u'}', open);
        if (close < 0)
            return out;
        // Braces are kept. In "Clients/{name}/{year}" the first pair is at 8 and 13, so mid(8, 6)
        // gives "{name}" and the search goes on at 14. An opening brace that is not closed ends
        // the search.
        out << mailboxName.mid(open, close - open + 1);
        from = close + 1;
    }
}

QStringList EmailImportRuleEditor::fieldsForRows() const
{
    // For an account, the placeholders of the selected mailbox's name come first, followed by the
    // default fields that are not placeholders. A standard rule set isn't tied to one mailbox, so
    // it gets all the default fields, placeholders included.
    QStringList fields;
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    const bool ruleSet = entry && entry->connectionType() == u"stdrule";
    if (entry && !ruleSet && m_manager.mailboxTVController())
        if (const auto mailbox = entry->mailboxAt(m_manager.mailboxTVController()->selectedRow() - 1))
            fields = placeholdersOf(mailbox->mailboxName());
    if (m_manager.defaults())
        for (const QString& field : m_manager.defaults()->fields())
            if (ruleSet || !field.startsWith(u'{'))
                fields << field;
    return fields;
}

void EmailImportRuleEditor::setFieldsForFVC(FieldValueController*)
{
    // The list is set on the class and not on the row passed in. makeRow therefore sets it anew
    // before it fills each row.
    FieldValueController::fvcSetFields(fieldsForRows());
}

FieldValueController* EmailImportRuleEditor::makeRow(const QString& field, const QString& comparator,
                                                     const QString& value, bool enabled)
{
    // Adds the row at the end of m_rows but gives it no position. Callers run refreshPatterns
    // afterwards, which places the view and shows it.
    auto* row = new FieldValueController(this);
    setFieldsForFVC(row);
    row->setCalledFrom(this);
    row->setField(field, comparator, value);
    row->view()->setParent(m_conditions);
    row->setEnabled(enabled);
    m_rows.push_back(row);
    return row;
}

void EmailImportRuleEditor::clearRows()
{
    for (FieldValueController* row : m_rows) {
        // The view's parent is the conditions widget, so it wouldn't go with its controller and is
        // deleted separately. Hiding it at once keeps it from showing beneath the new rows until
        // the deferred deletion happens.
        if (QWidget* view = row->view()) {
            view->hide();
            view->deleteLater();
        }
        row->deleteLater();
    }
    m_rows.clear();
}

bool EmailImportRuleEditor::canRemoveFVC(FieldValueController*)
{
    // The last condition can't be removed, since Any and All are not accepted without one.
    // Choosing Always is the way to have none.
    return m_rows.size() > 1;
}

void EmailImportRuleEditor::removeFVC(FieldValueController* row)
{
    const auto at = std::find(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end())
        return;
    m_rows.erase(at);
    // The row's own button asked: it goes once its handler has returned.
    if (QWidget* view = row->view()) {
        view->hide();
        view->deleteLater();
    }
    row->deleteLater();
    setPatternsEnabled(true);
    // The rows below move up to close the gap.
    refreshPatterns();
}

void EmailImportRuleEditor::addFVC()
{
    // As the first row: a row without a field and a comparator could be saved blank.
    makeRow(QStringLiteral("from"), QStringLiteral("equal to"), QString(), true);
    setPatternsEnabled(true);
    refreshPatterns();
}

void EmailImportRuleEditor::setPatternsEnabled(bool enabled)
{
    for (FieldValueController* row : m_rows)
        row->setEnabled(enabled);
}

void EmailImportRuleEditor::refreshPatterns()
{
    if (!m_conditions)
        return;
    // One row needs 40 pixels, so the viewport's height wins and the content fills the area. Five
    // rows need 160, more than the area has, which makes it scroll.
    const int height = std::max(m_conditionsScroll->viewport()->height(), s_rowPitch * int(m_rows.size()) + 10);
    m_conditions->setMinimumHeight(height);
    const int width = m_conditions->width();
    int top = 0;
    for (FieldValueController* row : m_rows) {
        QWidget* view = row->view();
        view->setParent(m_conditions);
        view->setGeometry(0, top, width, s_rowPitch);
        // A widget is hidden when it gets a new parent, as in makeRow, and stays so until it is
        // shown explicitly.
        view->show();
        row->refresh();
        top += s_rowPitch;
    }
}

// ---- saving --------------------------------------------------------------------------------------------

QString EmailImportRuleEditor::refusalOfInput() const
{
    // An empty text means the input is accepted. The checks of the action come last, so their
    // message replaces one about the conditions when both apply.
    QString message;
    // Under Always the hidden rows aren't checked, because writeRule doesn't save them.
    if (tagOf(m_scope) != ScopeAlways) {
        if (m_rows.empty())
            message = tr("No Criteria for ANY/ALL... set it to ALWAYS if that's what you mean!");
        else if (std::any_of(m_rows.begin(), m_rows.end(), [](auto* row) { return row->value().isEmpty(); }))
            message = tr("One or more criteria is incomplete");
    }
    switch (tagOf(m_action)) {
    case ActionGoto:
        if (m_gotoLabel->text().isEmpty())
            message = tr("Missing Goto Label");
        break;
    case ActionStandard:
        if (m_manager.popup("rlStdRuleset")->title().isEmpty())
            message = tr("Missing Standard Set");
        break;
    case ActionInclude:
    case ActionExclude:
    case ActionDefault: break;
    // Reached when the action's tag is none of the five, for example the 0 that tagOf gives when
    // nothing is chosen.
    default: message = tr("Logic Error... unhandled DoTabView");
    }
    return message;
}

QString EmailImportRuleEditor::tagValueOfInput() const
{
    // isHidden tells whether the control itself was hidden, not whether it is on screen, so this
    // also works while the page isn't showing. onChangeTagAction leaves at most one of the three
    // unhidden; with none, the value is empty.
    QString value;
    if (!m_tagValueField->isHidden())
        value = m_tagValueField->text();
    if (!m_tagValueDate->isHidden())
        value = m_tagValueDate->date().toString(s_dateFormat);
    if (!m_tagValueChoice->isHidden())
        value = m_tagValueChoice->title();
    return value;
}

void EmailImportRuleEditor::writeRule(Element* rule)
{
    // Expects a selected entry with a document, and a rule without attributes or children: what
    // isn't written here is meant to be absent, and conditions are appended. onSaveRule sees to
    // both.
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    XML_Document& document = *entry->xmlDocument();
    const auto set = [&](const char* name, const QString& value) { document.setAttribute(rule, name, value.toStdString()); };
    const int action = tagOf(m_action);
    static const QHash<int, QString> types = {{ActionInclude, "include"}, {ActionExclude, "exclude"},
                                              {ActionGoto, "goto"},       {ActionStandard, "standard"},
                                              {ActionDefault, "default"}};
    set("type", types.value(action));
    if (action == ActionGoto)
        set("gotolabel", m_gotoLabel->text());
    else if (action == ActionStandard)
        set("value", m_manager.popup("rlStdRuleset")->title());
    const int scope = tagOf(m_scope);
    set("scope", scope == ScopeAny ? QStringLiteral("any") : scope == ScopeAll ? QStringLiteral("all") : QString());
    // Rows left over from an earlier Any or All are still in m_rows under Always, and must not be
    // written.
    if (scope != ScopeAlways)
        for (const FieldValueController* row : m_rows)
            EmailImportXml::appendElement(document, rule, "pattern",
                                          {{"field", row->field()}, {"comparator", row->comparator()}, {"value", row->value()}});
    const bool filing = action == ActionInclude || action == ActionDefault;
    QLineEdit* path = m_manager.field("rlPath");
    // Asks whether the field itself was hidden because the file-by names its own folder. Standing
    // on an action page that isn't current doesn't count as hidden here.
    if (path->isHidden()) {
        set("velloxfolder", QString());
    } else if (filing) {
        set("velloxfolder", EmailImportEditor::pathOfControl(path));
    }
    if (filing)
        set("subfolder", m_manager.popup("rlSubfolder")->title());
    const QString value = tagValueOfInput();
    // The value decides: with one, the tag's stored name and the value are written. An empty value
    // counts as no tag, so "Add a tag" with nothing entered is saved as "(None)".
    if (!value.isEmpty()) {
        if (const auto definition = getTagForName(m_tag->title()))
            set("tag", definition->tagName());
        set("tagvalue", value);
    } else {
        const int tagAction = tagOf(m_tagAction);
        set("tag", tagAction == TagSystemDefault ? s_systemDefault : tagAction == TagCurrentDefault ? s_currentDefault : s_none);
    }
    // An empty label leaves the attribute out altogether.
    if (!m_manager.field("rlLabel")->text().isEmpty())
        set("label", m_manager.field("rlLabel")->text());
}

void EmailImportRuleEditor::onSaveRule()
{
    const QString refusal = refusalOfInput();
    // Brings the folder field's visibility in line with the current file-by before writeRule looks
    // at it, since a hidden folder is saved empty.
    if (tagOf(m_action) == ActionInclude)
        onChangeDoAction();
    if (!refusal.isEmpty()) {
        m_manager.panelAlert(tr("Unable to Save..."), refusal, {tr("OK")}, QStringLiteral("ruleSaveRefusedAlert"));
        return;
    }
    Element* container = ruleContainer();
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    if (!container || !entry || !entry->xmlDocument())
        return;
    const int action = tagOf(m_action);
    if (action == ActionInclude || action == ActionDefault) {
        // The mailbox panel's own check, which alerts when the mailbox cannot fill a placeholder.
        QString fileBy = m_manager.popup("rlSubfolder")->title();
        // The list shows the key of a file-by definition, while the placeholders to check are in
        // its value. Without a matching definition the shown text itself is checked.
        if (m_manager.defaults())
            if (const Element* definition = EmailImportXml::elementWithKey(m_manager.defaults()->subfolders(), fileBy))
                fileBy = attribute(definition, "value");
        auto* panels = dynamic_cast<EmailImportEditor*>(m_manager.editorPanels());
        if (panels && !panels->isSubfolderDefinedInMailbox(fileBy, attribute(container, "key")))
            return;
    }
    Element* rule = nullptr;
    if (m_manager.edit() == u"editrule") {
        // The element is emptied and filled again instead of being replaced, so it keeps its place
        // among the rules, and pointers to it stay valid.
        rule = selectedRule();
        if (!rule)
            return;
        XML_Document& document = *entry->xmlDocument();
        const xercesc::DOMNamedNodeMap* attributes = rule->getAttributes();
        // The attribute map is live: removing entries while walking it by index would shift the
        // rest and skip some. The names are therefore collected first.
        std::vector<std::string> names;
        for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i)
            names.push_back(XML_Document::qualifiedName(attributes->item(i)));
        for (const std::string& name : names)
            document.removeAttribute(rule, name);
        // removeChild passes ownership of the node to the caller, and release frees it. The old
        // conditions have to go, because writeRule appends the current ones.
        while (xercesc::DOMNode* child = rule->getFirstChild())
            rule->removeChild(child)->release();
    } else {
        rule = EmailImportXml::appendElement(*entry->xmlDocument(), container, "rule", {});
        // A standard rule set also lists its rules in details(), so a new element is entered there
        // too. An edited rule keeps its element and needs no new entry.
        if (entry->connectionType() == u"stdrule")
            entry->details().emplace_back(rule);
    }
    writeRule(rule);
    // The rule lives in memory only: Save-all is what keeps it.
    if (!m_manager.isReadOnly())
        m_manager.button("saveAllChangesButton")->setEnabled(true);
    // Cleared before the reload, so that the panels are not shown as if the edit were still going
    // on.
    m_manager.setEditing(false);
    m_manager.reloadPanelsWhenUnlocked(true);
}

} // namespace VelLox::App
