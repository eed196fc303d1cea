/*
 * Lets the user type a group name and enables OK only while that name may be used. Each change of
 * the text refreshes the note and then the button, both read from the field itself. The model and
 * the old group have to be handed to setup before setupControls fills the field from them.
 */
#include "app/admin/EditGroupNameController.h"

#include "app/admin/AdminChecks.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelLox::App {

EditGroupNameController::EditGroupNameController(QWidget* parent) : AdminSheet(parent)
{
    setObjectName(QStringLiteral("EditGroupNameController"));
    setWindowTitle(tr("Group Name"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setPlaceholderText(tr("Letters and digits"));
    m_nameEdit->setMinimumWidth(240);
    m_caseNote = new QLabel(this);
    m_caseNote->setObjectName(QStringLiteral("caseNote"));
    m_caseNote->setWordWrap(true);
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] {
        m_caseNote->setText(AdminChecks::lowerCaseGroupNameNote(m_nameEdit->text()));
        updateButtons();
    });
    form->addRow(tr("Group name:"), m_nameEdit);
    form->addRow(QString(), m_caseNote);
    layout->addLayout(form);
    addButtons(layout);
    setupControls();
    // Setting an empty text on an empty field emits no textChanged, so the first note is written
    // here.
    m_caseNote->setText(AdminChecks::lowerCaseGroupNameNote(m_nameEdit->text()));
}

void EditGroupNameController::setup(const GroupModelPtr& model, const GuiGroupPtr& group)
{
    m_model = model;
    m_oldGroup = group;
}

QString EditGroupNameController::name() const
{
    return m_nameEdit->text().toLower();
}

void EditGroupNameController::setupControls()
{
    m_nameEdit->setText(m_oldGroup ? m_oldGroup->name() : QString());
    m_nameEdit->setFocus();
    updateButtons();
}

bool EditGroupNameController::isValid() const
{
    const QString typed = name();
    if (typed.isEmpty() || !AdminChecks::isLowerCaseName(typed))
        return false;
    // Keeping the name is allowed although the model already contains it: with the old group
    // "staff", typing "Staff" gives "staff" and passes before the duplicate check.
    if (m_oldGroup && typed == m_oldGroup->name())
        return true;
    return !(m_model && m_model->containsGroup(typed));
}

void EditGroupNameController::updateButtons()
{
    m_okButton->setEnabled(isValid());
}

} // namespace VelLox::App
