/*
 * Dialog for the advanced settings of a tag or group, filled and read through setters and getters
 * that do not touch the definition objects. The caller fills the lists, then sets the values, then
 * opens the dialog with beginSheetModalForWindow. That call returns at once, and the outcome
 * arrives in the completion, 1 for OK and 0 for Cancel, after which the getters can still be used.
 * Changes to the name and to the main lists lead to updateOkButton, which enables OK only while
 * the input is acceptable.
 */
#include "app/tagdefs/MetatagUsageController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace VelLox::App {

namespace {

// Negative means unset and shows as partly checked; any positive number shows as checked.
// fromCheckState returns only -1, 0 or 1, so a state of 5 would come back as 1.
Qt::CheckState toCheckState(int state)
{
    return state < 0 ? Qt::PartiallyChecked : state == 0 ? Qt::Unchecked : Qt::Checked;
}

int fromCheckState(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::PartiallyChecked:
        return -1;
    case Qt::Unchecked:
        return 0;
    default:
        return 1;
    }
}

} // namespace

MetatagUsageController* MetatagUsageController::create(QWidget* parent)
{
    return new MetatagUsageController(parent);
}

MetatagUsageController::MetatagUsageController(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MetatagUsage"));
    setWindowTitle(tr("Advanced Settings"));

    m_realNameField = new QLineEdit(this);
    m_realNameField->setObjectName(QStringLiteral("realNameField"));
    m_realNameField->setMinimumWidth(320);
    m_tabView = new QTabWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));

    // Page "Definition": group, expression, tooltip, file, sequence.
    auto* definition = new QWidget(m_tabView);
    auto* form = new QFormLayout(definition);
    m_groupPrompt = new QLabel(tr("Group:"), definition);
    m_groupLOV = new QComboBox(definition);
    m_groupLOV->setObjectName(QStringLiteral("groupLOV"));
    m_regexPrompt = new QLabel(tr("Regular expression:"), definition);
    m_regexField = new QLineEdit(definition);
    m_regexField->setObjectName(QStringLiteral("regexField"));
    m_tooltipPrompt = new QLabel(tr("Tooltip:"), definition);
    m_tooltipField = new QPlainTextEdit(definition);
    m_tooltipField->setObjectName(QStringLiteral("tooltipField"));
    m_tooltipField->setTabChangesFocus(true);
    m_tooltipField->setFixedHeight(64);
    m_filenameLOV = new QComboBox(definition);
    m_filenameLOV->setObjectName(QStringLiteral("filenameLOV"));
    m_sequenceField = new QLineEdit(definition);
    m_sequenceField->setObjectName(QStringLiteral("sequenceField"));
    form->addRow(m_groupPrompt, m_groupLOV);
    form->addRow(m_regexPrompt, m_regexField);
    form->addRow(m_tooltipPrompt, m_tooltipField);
    form->addRow(tr("Definition file:"), m_filenameLOV);
    form->addRow(tr("Sequence:"), m_sequenceField);
    m_tabView->addTab(definition, tr("Definition"));

    // Page "Usage": the flags.
    auto* usage = new QWidget(m_tabView);
    auto* flags = new QVBoxLayout(usage);
    m_canDisplayButton = makeFlag(QStringLiteral("canDisplayButton"), tr("Shown to users"));
    m_canQueryButton = makeFlag(QStringLiteral("canQueryButton"), tr("Can be searched"));
    m_canColumnsButton = makeFlag(QStringLiteral("canColumnsButton"), tr("Can be shown as a column"));
    m_canEditDocumentButton = makeFlag(QStringLiteral("canEditDocumentButton"), tr("Editable on documents"));
    m_canEditFolderButton = makeFlag(QStringLiteral("canEditFolderButton"), tr("Editable on folders"));
    // Made without makeFlag because it has only two states: an occurrence count has no "unset" to
    // show.
    m_multipleOccurrencesButton = new QCheckBox(tr("Several values allowed"), usage);
    m_multipleOccurrencesButton->setObjectName(QStringLiteral("multipleOccurrencesButton"));
    for (QCheckBox* box : {m_canDisplayButton, m_canQueryButton, m_canColumnsButton, m_canEditDocumentButton,
                           m_canEditFolderButton, m_multipleOccurrencesButton}) {
        box->setParent(usage);
        flags->addWidget(box);
    }
    auto* extensibleRow = new QFormLayout;
    m_extensibilityLOV = new QComboBox(usage);
    m_extensibilityLOV->setObjectName(QStringLiteral("extensibilityLOV"));
    // The blank entry must stay first, since setExtensible falls back to index 0 for codes that
    // are not listed. The numbers are the codes that reading a tag stores in extensibleList.
    m_extensibilityLOV->addItem(QString(), 0);
    m_extensibilityLOV->addItem(tr("None"), 10);
    m_extensibilityLOV->addItem(tr("Must / Try"), 20);
    m_extensibilityLOV->addItem(tr("Without"), 40);
    // Shown as read; the file keeps its own value.
    m_extensibilityLOV->setEnabled(false);
    extensibleRow->addRow(tr("Extensibility:"), m_extensibilityLOV);
    flags->addLayout(extensibleRow);
    flags->addStretch();
    m_tabView->addTab(usage, tr("Usage"));

    // Page "Script": a pick list supplied by a shell script or a report.
    auto* scriptPage = new QWidget(m_tabView);
    auto* scriptForm = new QFormLayout(scriptPage);
    m_scriptTypeLOV = new QComboBox(scriptPage);
    m_scriptTypeLOV->setObjectName(QStringLiteral("scriptTypeLOV"));
    // The kind is stored as item data, and the code looks it up there, so entries can be reordered
    // or translated freely.
    m_scriptTypeLOV->addItem(tr("No script"), int(NoScript));
    m_scriptTypeLOV->addItem(tr("Shell script"), int(ShellScript));
    m_scriptTypeLOV->addItem(tr("Report"), int(Report));
    m_shellLOV = new QComboBox(scriptPage);
    m_shellLOV->setObjectName(QStringLiteral("shellLOV"));
    m_reportsLOV = new QComboBox(scriptPage);
    m_reportsLOV->setObjectName(QStringLiteral("reportsLOV"));
    m_allowAddOtherChkBox = new QCheckBox(tr("Other values may be entered"), scriptPage);
    m_allowAddOtherChkBox->setObjectName(QStringLiteral("allowAddOtherChkBox"));
    scriptForm->addRow(tr("Pick list from:"), m_scriptTypeLOV);
    scriptForm->addRow(tr("Shell script:"), m_shellLOV);
    scriptForm->addRow(tr("Report:"), m_reportsLOV);
    scriptForm->addRow(QString(), m_allowAddOtherChkBox);
    m_tabView->addTab(scriptPage, tr("Script"));

    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    auto* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_okButton, &QPushButton::clicked, this, &MetatagUsageController::onOk);
    connect(cancel, &QPushButton::clicked, this, &MetatagUsageController::onCancel);

    auto* nameRow = new QFormLayout;
    nameRow->addRow(tr("Full name:"), m_realNameField);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(m_tabView, 1);
    layout->addWidget(buttons);

    // Connected only now because updateOkButton needs m_okButton, and because filling the fixed
    // lists above would already send change signals.
    connect(m_realNameField, &QLineEdit::textChanged, this, &MetatagUsageController::updateOkButton);
    for (QComboBox* box : {m_scriptTypeLOV, m_shellLOV, m_reportsLOV, m_groupLOV, m_filenameLOV})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { changeLOV(box); });
    setTabOrder(m_realNameField, m_tabView);
    setTabOrder(m_tabView, m_okButton);
    setTabOrder(m_okButton, cancel);
}

// The third state is what lets a flag remain unset: fromCheckState turns it into -1 instead of
// forcing a yes or no.
QCheckBox* MetatagUsageController::makeFlag(const QString& name, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    box->setTristate(true);
    box->setToolTip(tr("Partly checked: not set, as for the tag's group or default"));
    return box;
}

// Shows the dialog without blocking and keeps the completion for onOk or onCancel. The completion
// is stored anew at each opening, as it is used up when the dialog closes.
void MetatagUsageController::beginSheetModalForWindow(QWidget* parent, std::function<void(int)> completion)
{
    m_completion = std::move(completion);
    // Brings the two script lists and the OK button in line before the dialog appears. Setters
    // that did not change a value sent no signal, so the state could still be that of an earlier
    // use.
    changeLOV(m_scriptTypeLOV);
    // Reparents only when the window differs. The flags have to be passed again because setParent
    // with flags replaces the window flags of the dialog.
    if (parent && parentWidget() != parent->window())
        setParent(parent->window(), windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
    m_realNameField->setFocus();
}

// Also shows the expression row again, so hideRegex has to be called after this method and not
// before.
void MetatagUsageController::showTagSettings()
{
    m_realNameField->setEnabled(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_groupPrompt, m_groupLOV, m_regexPrompt,
                                                           m_regexField, m_tooltipPrompt, m_tooltipField})
        widget->setVisible(true);
}

// Hides the rows that apply to tags only. The name is locked but still checked by updateOkButton,
// so it must be set for groups as well. With the expression field hidden, regex() returns an empty
// string.
void MetatagUsageController::showGroupSettings()
{
    m_realNameField->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_groupPrompt, m_groupLOV, m_regexPrompt,
                                                           m_regexField, m_tooltipPrompt, m_tooltipField})
        widget->setVisible(false);
}

void MetatagUsageController::showRegex()
{
    m_regexPrompt->setVisible(true);
    m_regexField->setVisible(true);
}

void MetatagUsageController::hideRegex()
{
    m_regexPrompt->setVisible(false);
    m_regexField->setVisible(false);
}

// Does not check the current name again; the next change or the opening of the dialog does that.
void MetatagUsageController::setValidator(Gui::ValidatorCallback::Validator validator)
{
    m_validator.setValidator(std::move(validator));
}

void MetatagUsageController::setRealName(const QString& name)
{
    // Stored before the field is filled, because setText triggers updateOkButton. In the other
    // order the tag's own name would be compared with the previous one and could be reported as a
    // duplicate.
    m_realName = name;
    m_realNameField->setText(name);
}

QString MetatagUsageController::realName() const
{
    return m_realNameField->text();
}

// Selects an entry by its exact text, case included, and appends it if the list lacks it. A value
// from the file, even an empty one, is therefore shown and returned unchanged instead of being
// replaced by some other entry.
void MetatagUsageController::selectTitle(QComboBox* box, const QString& title)
{
    int found = box->findText(title);
    if (found < 0) {
        box->addItem(title);
        found = box->count() - 1;
    }
    box->setCurrentIndex(found);
}

// Needs the list filled beforehand: clearGroupNames drops the selection along with the entries.
void MetatagUsageController::setGroupName(const QString& name)
{
    selectTitle(m_groupLOV, name);
}

QString MetatagUsageController::groupName() const
{
    return m_groupLOV->currentText();
}

void MetatagUsageController::setTooltip(const QString& tooltip)
{
    m_tooltipField->setPlainText(tooltip);
}

QString MetatagUsageController::tooltip() const
{
    return m_tooltipField->toPlainText();
}

void MetatagUsageController::setRegex(const QString& regex)
{
    m_regexField->setText(regex);
}

QString MetatagUsageController::regex() const
{
    // isHidden asks whether the field itself was hidden. isVisible would also be false while
    // another tab is in front or after the dialog has closed, and the expression would be lost
    // just when the completion reads it.
    return m_regexField->isHidden() ? QString() : m_regexField->text();
}

void MetatagUsageController::setCanDisplay(int state)
{
    m_canDisplayButton->setCheckState(toCheckState(state));
}
int MetatagUsageController::canDisplay() const
{
    return fromCheckState(m_canDisplayButton);
}
void MetatagUsageController::setCanQuery(int state)
{
    m_canQueryButton->setCheckState(toCheckState(state));
}
int MetatagUsageController::canQuery() const
{
    return fromCheckState(m_canQueryButton);
}
void MetatagUsageController::setCanColumns(int state)
{
    m_canColumnsButton->setCheckState(toCheckState(state));
}
int MetatagUsageController::canColumns() const
{
    return fromCheckState(m_canColumnsButton);
}
void MetatagUsageController::setCanEditDocument(int state)
{
    m_canEditDocumentButton->setCheckState(toCheckState(state));
}
int MetatagUsageController::canEditDocument() const
{
    return fromCheckState(m_canEditDocumentButton);
}
void MetatagUsageController::setCanEditFolder(int state)
{
    m_canEditFolderButton->setCheckState(toCheckState(state));
}
int MetatagUsageController::canEditFolder() const
{
    return fromCheckState(m_canEditFolderButton);
}

// Remembers the exact count beside the check box, which can only show one value or several. Counts
// 0 and 1 show as unchecked, 5 and -1 as checked.
void MetatagUsageController::setOccurrence(long occurrence)
{
    m_occurrence = occurrence;
    // Read as unsigned: a negative count (no limit) shows as several values.
    m_occurrenceShown = static_cast<unsigned long>(occurrence) > 1;
    m_multipleOccurrencesButton->setChecked(m_occurrenceShown);
}

// Returns the original count unless the box now differs from what was first shown. A count of 5
// stays 5 if left alone and becomes 1 when unchecked; a count of 0 stays 0 and becomes -1 when
// checked.
long MetatagUsageController::occurrence() const
{
    const bool on = m_multipleOccurrencesButton->isChecked();
    if (on == m_occurrenceShown)
        return m_occurrence;
    return on ? -1 : 1;
}

// A code without an entry shows as the blank first one. The list is disabled, so this is the only
// way its selection changes after construction.
void MetatagUsageController::setExtensible(int code)
{
    const int found = m_extensibilityLOV->findData(code);
    m_extensibilityLOV->setCurrentIndex(found < 0 ? 0 : found);
}

void MetatagUsageController::setSequence(const QString& sequence)
{
    m_sequenceField->setText(sequence);
}

QString MetatagUsageController::sequence() const
{
    return m_sequenceField->text();
}

void MetatagUsageController::setFilename(const QString& name)
{
    selectTitle(m_filenameLOV, name);
}

QString MetatagUsageController::filename() const
{
    return m_filenameLOV->currentText();
}

// Splits the stored text into a kind and a name: "report:Sales" selects Report and the title
// "Sales", any other text is taken whole as a shell script, and empty text means no script.
// script() puts the parts together again.
void MetatagUsageController::setScript(const QString& script)
{
    static const QString reportPrefix = QStringLiteral("report:");
    if (script.isEmpty()) {
        m_scriptTypeLOV->setCurrentIndex(m_scriptTypeLOV->findData(int(NoScript)));
    } else if (script.startsWith(reportPrefix)) {
        m_scriptTypeLOV->setCurrentIndex(m_scriptTypeLOV->findData(int(Report)));
        selectTitle(m_reportsLOV, script.mid(reportPrefix.size()));
    } else {
        m_scriptTypeLOV->setCurrentIndex(m_scriptTypeLOV->findData(int(ShellScript)));
        selectTitle(m_shellLOV, script);
    }
}

// Only the list that belongs to the chosen kind is read, so a leftover choice in the other one has
// no effect. A report without a name would give a bare "report:", which updateOkButton prevents by
// disabling OK.
QString MetatagUsageController::script() const
{
    switch (m_scriptTypeLOV->currentData().toInt()) {
    case NoScript:
        return QString();
    case ShellScript:
        return m_shellLOV->currentText();
    case Report:
        return QStringLiteral("report:%1").arg(m_reportsLOV->currentText());
    default:
        return QString();
    }
}

void MetatagUsageController::setAllowOther(bool allow)
{
    m_allowAddOtherChkBox->setChecked(allow);
}

bool MetatagUsageController::allowOther() const
{
    return m_allowAddOtherChkBox->checkState() == Qt::Checked;
}

// Disabled entries stay in the list but cannot be picked by the user; selectTitle can still select
// one, so a current value is shown even if it may not be chosen anew. The cast works with the
// standard model that a QComboBox has by default.
void MetatagUsageController::addItem(QComboBox* box, const QString& name, bool enabled)
{
    box->addItem(name);
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model()))
        model->item(box->count() - 1)->setEnabled(enabled);
}

void MetatagUsageController::clearGroupNames()
{
    m_groupLOV->clear();
}

void MetatagUsageController::addGroupName(const QString& name, bool enabled)
{
    addItem(m_groupLOV, name, enabled);
}

void MetatagUsageController::clearFilenames()
{
    m_filenameLOV->clear();
}

void MetatagUsageController::addFilename(const QString& name, bool enabled)
{
    addItem(m_filenameLOV, name, enabled);
}

// The blank first entry stands for "nothing chosen yet" and is what updateOkButton tests for.
// Clearing loses the selection, so call this before setScript.
void MetatagUsageController::setShellList(const QStringList& names)
{
    m_shellLOV->clear();
    m_shellLOV->addItem(QString());
    m_shellLOV->addItems(names);
}

// Same pattern as setShellList, with the blank entry first and the call due before setScript.
void MetatagUsageController::setReportsList(const QStringList& names)
{
    m_reportsLOV->clear();
    m_reportsLOV->addItem(QString());
    m_reportsLOV->addItems(names);
}

// The dialog is closed before the completion runs, so the caller can open something else from it.
// The completion is taken out of the member first: it runs at most once, and a new one stored by a
// reopening from within is not wiped afterwards.
void MetatagUsageController::onOk()
{
    done(1);
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(1);
}

void MetatagUsageController::onCancel()
{
    done(0);
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(0);
}

// QDialog calls this for Escape and for closing the window. Sending both through onCancel makes
// sure the completion runs there too; done() does not call reject(), so there is no loop.
void MetatagUsageController::reject()
{
    onCancel();
}

// Enables only the list that fits the chosen script kind; with no script both are disabled.
// Changes in the other lists skip that part and go straight to the check of the whole input.
void MetatagUsageController::changeLOV(QObject* sender)
{
    if (sender == m_scriptTypeLOV) {
        const int kind = m_scriptTypeLOV->currentData().toInt();
        m_shellLOV->setEnabled(kind == ShellScript);
        m_reportsLOV->setEnabled(kind == Report);
    }
    updateOkButton();
}

// Finds the first problem in a fixed order, disables OK and gives the reason as its tooltip; with
// no problem both are reset. The validator is asked only if the name differs from the original by
// more than case, so with original "Author" the name "AUTHOR" is not reported as a duplicate of
// itself. "Author(s)" fails because of the brackets.
void MetatagUsageController::updateOkButton()
{
    static const QRegularExpression forbidden(QStringLiteral("[<>&()]"));
    const QString name = m_realNameField->text();
    QString problem;
    if (name.compare(m_realName, Qt::CaseInsensitive) != 0 && m_validator.hasValidator() &&
        !m_validator.isValid(name))
        problem = tr("Duplicate tag name");
    else if (name.isEmpty())
        problem = tr("Missing Tag Name");
    else if (name.contains(forbidden))
        problem = tr("Invalid characters in Tag Name");
    else if (m_scriptTypeLOV->currentData().toInt() == ShellScript && m_shellLOV->currentText().isEmpty())
        problem = tr("Please pick a shell script");
    else if (m_scriptTypeLOV->currentData().toInt() == Report && m_reportsLOV->currentText().isEmpty())
        problem = tr("Please pick a report");
    m_okButton->setEnabled(problem.isEmpty());
    m_okButton->setToolTip(problem);
}

} // namespace VelLox::App
