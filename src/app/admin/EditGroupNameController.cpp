#include "app/admin/EditGroupNameController.h"

#include "app/admin/AdminChecks.h"
#include "guilib/transfer/SheetLoop.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelLox::App {

EditGroupNameController::EditGroupNameController(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditGroupNameController"));
    setWindowTitle(tr("Group Name"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setPlaceholderText(tr("Letters and digits"));
    m_nameEdit->setMinimumWidth(240);
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    form->addRow(tr("Group name:"), m_nameEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_okButton, &QPushButton::clicked, this, [this] { onOK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    layout->addWidget(buttons);
    setupControls();
}

void EditGroupNameController::setup(const GroupModelPtr& model, const GuiGroupPtr& group)
{
    m_model = model;
    m_oldGroup = group;
}

bool EditGroupNameController::runModal(QWidget* parent, Platform::ModalGate* gate)
{
    setupControls();
    return Gui::runSheetModally(*this, parent ? parent->window() : nullptr, gate) == 1;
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
    if (m_oldGroup && typed == m_oldGroup->name())
        return true;
    return !(m_model && m_model->containsGroup(typed));
}

void EditGroupNameController::updateButtons()
{
    m_okButton->setEnabled(isValid());
}

} // namespace VelLox::App
