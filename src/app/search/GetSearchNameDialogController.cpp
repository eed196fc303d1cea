/*
 * Builds and runs a dialog that takes a name and, when enabled, a choice between a private and a
 * shared scope. Callers set the validator, text and scope first, then call runModalWithWindow(),
 * which returns at once. Each text change runs the validator again and sets the OK button. OK and
 * Cancel both close the dialog and then hand the result to the stored completion, after which the
 * caller can read the name and scope back.
 */
#include "app/search/GetSearchNameDialogController.h"

#include "guilib/bridge/NorvikLog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace VelLox::App {

std::unique_ptr<GetSearchNameDialogController> GetSearchNameDialogController::create(QWidget* window)
{
    return std::make_unique<GetSearchNameDialogController>(window);
}

GetSearchNameDialogController::GetSearchNameDialogController(QWidget* window) : QDialog(window)
{
    setObjectName(QStringLiteral("getSearchNameDialog"));
    setWindowTitle(tr("Save View"));
    m_titleText = new QLabel(tr("Name:"), this);
    m_titleText->setObjectName(QStringLiteral("titleText"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setMinimumWidth(260);
    m_titleText->setBuddy(m_nameEdit);

    m_scopeView = new QWidget(this);
    m_scopeView->setObjectName(QStringLiteral("scopeView"));
    m_scopeLocalButton = new QRadioButton(tr("My Views (only you)"), m_scopeView);
    m_scopeLocalButton->setObjectName(QStringLiteral("scopeLocalButton"));
    m_scopeGlobalButton = new QRadioButton(tr("Shared Views (all users)"), m_scopeView);
    m_scopeGlobalButton->setObjectName(QStringLiteral("scopeGlobalButton"));
    auto* group = new QButtonGroup(m_scopeView);
    group->addButton(m_scopeLocalButton, 0);
    group->addButton(m_scopeGlobalButton, 1);
    // idClicked fires for user clicks only, so setScopeIsGlobal() logs nothing. The choice is not
    // stored here; scopeIsGlobal() reads it from the button.
    connect(group, &QButtonGroup::idClicked, this,
            [group](int id) { NorvikLog(3, "onScope {}: {}", id, group->button(id)->text().toStdString()); });
    auto* scopeLayout = new QVBoxLayout(m_scopeView);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->addWidget(m_scopeLocalButton);
    scopeLayout->addWidget(m_scopeGlobalButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { onOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { onCancel(); });
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(12);
    layout->addWidget(m_titleText, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_nameEdit, 0, 1);
    layout->addWidget(m_scopeView, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    setTabOrder(m_nameEdit, m_scopeLocalButton);
    setTabOrder(m_scopeLocalButton, m_scopeGlobalButton);

    NorvikLog(3, "windowDidLoad");
    // The scope starts hidden and local, so a caller that never enables it gets false from
    // scopeIsGlobal().
    setScopeEnabled(false);
    setScopeIsGlobal(false);
}

GetSearchNameDialogController::~GetSearchNameDialogController() = default;

void GetSearchNameDialogController::setValidator(Validator validator)
{
    m_validator = std::move(validator);
    // The name already in the field has to be judged by the new validator, as no text change will
    // trigger that.
    updateOkButton();
}

void GetSearchNameDialogController::setStringValue(const QString& text)
{
    m_nameEdit->setText(text);
    // QLineEdit emits textChanged only when the text differs, so the button is updated here for an
    // unchanged text too.
    updateOkButton();
}

QString GetSearchNameDialogController::stringValue() const
{
    return m_nameEdit->text();
}

void GetSearchNameDialogController::setPrompt(const QString& prompt)
{
    m_titleText->setText(prompt);
}

void GetSearchNameDialogController::setTooltip(const QString& tooltip)
{
    m_nameEdit->setToolTip(tooltip);
}

void GetSearchNameDialogController::setRange(int start, int length)
{
    // Call this after runModalWithWindow(), which selects the whole text and so replaces an
    // earlier range.
    m_nameEdit->setSelection(start, length);
}

void GetSearchNameDialogController::setScopeEnabled(bool enabled)
{
    m_scopeEnabled = enabled;
    m_scopeView->setVisible(enabled);
    // Showing or hiding the scope row changes the height the layout needs.
    adjustSize();
}

void GetSearchNameDialogController::setScopeIsGlobal(bool global)
{
    // The buttons are exclusive: checking one unchecks the other, while unchecking the checked one
    // directly has no effect. With false, the second call therefore does the switch; with true,
    // the first one does.
    m_scopeGlobalButton->setChecked(global);
    m_scopeLocalButton->setChecked(!global);
}

bool GetSearchNameDialogController::scopeIsGlobal() const
{
    return m_scopeGlobalButton->isChecked();
}

void GetSearchNameDialogController::runModalWithWindow(QWidget* window, std::function<void(int)> completion)
{
    m_completion = std::move(completion);
    updateOkButton();
    // Qt resets the window flags when setParent() is called without them, which would turn the
    // dialog into a plain child widget, so the current flags are passed along.
    if (window && window->window() != parentWidget())
        setParent(window->window(), windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
    open();
}

void GetSearchNameDialogController::onOk()
{
    NorvikLog(3, "onOK");
    // onOk() is public and can be called without the button, so a name the validator refused is
    // stopped here and the dialog stays open.
    if (!m_okButton->isEnabled())
        return;
    done(1);
    // The member is emptied before the call, so one run reports only once and the completion may
    // itself start a new run with another completion.
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(1);
}

void GetSearchNameDialogController::onCancel()
{
    NorvikLog(3, "onCancel");
    // This must be done() and not reject(), because reject() is overridden to call onCancel() and
    // would recurse without end.
    done(0);
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(0);
}

void GetSearchNameDialogController::controlTextDidChange()
{
    NorvikLog(3, "textDidChange");
    updateOkButton();
}

void GetSearchNameDialogController::updateOkButton()
{
    // Without a validator every name is accepted, the empty one included.
    m_okButton->setEnabled(!m_validator || m_validator(m_nameEdit->text()));
}

} // namespace VelLox::App
