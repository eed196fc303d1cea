// The picker's view 8: one tag out of a list, and its value typed, chosen from its pick list or picked
// as a date.
#include "guilib/tags/TemplateMaintenancePopupController.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tags/NorvikTextField.h"
#include "guilib/tags/TagChoices.h"
#include "guilib/widgets/DatePickerWithPopup.h"

#include <QtCore/QDateTime>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::Gui {

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
// The field starts at 28. The first multi-line tag finds it below the limit of 50 in
// showPropertyChoices and raises it to 85, after which that test no longer holds.
constexpr int SingleLineHeight = 28;
constexpr int MultiLineHeight = 85;

} // namespace

// The text field, the pick list and the date picker share one form row. Only the text field starts
// visible; from then on showPropertyChoices decides which of the three is shown, and
// setValueStringValues and valueCheck read that choice back from the hidden flags.
QWidget* TemplateMaintenancePopupController::buildSetablePropertiesView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("setablePropertiesView"));
    m_setablePropertiesLOV = new QComboBox(view);
    m_setablePropertiesLOV->setObjectName(QStringLiteral("setablePropertiesLOV"));
    m_setPropertyPrompt = new QLabel(tr("Value:"), view);
    m_setPropertyPrompt->setObjectName(QStringLiteral("setPropertyPrompt"));
    m_setPropertyField = new NorvikTextField(view);
    m_setPropertyField->setObjectName(QStringLiteral("setPropertyField"));
    // A plain text editor would otherwise insert a tab character and keep the keyboard focus.
    m_setPropertyField->setTabChangesFocus(true);
    m_setPropertyField->setFixedHeight(SingleLineHeight);
    m_setPropertyField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_setableValueLOV = new QComboBox(view);
    m_setableValueLOV->setObjectName(QStringLiteral("setableValueLOV"));
    m_setableValueLOV->hide();
    m_datePropertyField = new DatePickerWithPopup(view);
    m_datePropertyField->setObjectName(QStringLiteral("datePropertyField"));
    // Goes through m_clock at each call, so a clock replaced later takes effect in the picker too.
    m_datePropertyField->setClock([this] { return m_clock(); });
    m_datePropertyField->hide();
    auto* values = new QVBoxLayout;
    values->addWidget(m_setPropertyField);
    values->addWidget(m_setableValueLOV);
    values->addWidget(m_datePropertyField);
    auto* form = new QFormLayout;
    form->addRow(tr("Tag:"), m_setablePropertiesLOV);
    form->addRow(m_setPropertyPrompt, values);
    auto* layout = new QVBoxLayout(view);
    layout->addLayout(form);
    layout->addStretch(1);
    // Connected after the widgets are set up, so none of the steps above runs a slot.
    connect(m_setablePropertiesLOV, &QComboBox::currentIndexChanged, this,
            &TemplateMaintenancePopupController::onChangeSelection);
    connect(m_setPropertyField, &QPlainTextEdit::textChanged, this,
            &TemplateMaintenancePopupController::onChangeValue);
    connect(m_setableValueLOV, &QComboBox::currentIndexChanged, this,
            &TemplateMaintenancePopupController::onChangeValue);
    connect(m_datePropertyField, &QDateEdit::dateChanged, this,
            &TemplateMaintenancePopupController::onChangeValue);
    return view;
}

void TemplateMaintenancePopupController::showSetablePropertiesViewForTags(const QList<OCPropertyDefPtr>& tags,
                                                                          bool optional)
{
    m_optional = optional;
    if (optional)
        m_setPropertyPrompt->setText(tr("Value:"));
    // m_setableTags and the combo box are emptied and filled in step, because selectedSetableTag
    // uses the combo's index to look up the tag.
    m_setableTags.clear();
    {
        const QSignalBlocker quiet(m_setablePropertiesLOV);
        m_setablePropertiesLOV->clear();
    }
    m_setPropertyField->clear();
    auto* items = qobject_cast<QStandardItemModel*>(m_setablePropertiesLOV->model());
    for (const OCPropertyDefPtr& tag : tags) {
        m_setableTags.append(tag);
        // Adding the first item to an empty combo box selects it. Unblocked, that would run
        // onChangeSelection while the list is still being filled.
        const QSignalBlocker quiet(m_setablePropertiesLOV);
        m_setablePropertiesLOV->addItem(tag->displayName());
        const int index = m_setablePropertiesLOV->count() - 1;
        const QString tip = tag->tooltip().isEmpty()
                                ? tag->tagName()
                                : tag->tagName() + QStringLiteral("\n\n") + tag->tooltip();
        m_setablePropertiesLOV->setItemData(index, tip, Qt::ToolTipRole);
        // Tags whose name isValid refuses stay listed but cannot be picked by the user.
        if (items)
            items->item(index)->setEnabled(isValid(tag->tagName()));
    }
    // The date picker starts at the current day in UTC, not local time: at 23:30 in a zone five
    // hours behind UTC it already shows the next day.
    gmtDateToField(m_clock().toUTC().date());
    {
        const QSignalBlocker quiet(m_setablePropertiesLOV);
        m_setablePropertiesLOV->setCurrentIndex(tags.isEmpty() ? -1 : 0);
    }
    // Set before onChangeSelection, which fills the value editors only in view 8. The explicit
    // call is needed because the index was set with signals blocked.
    m_showing = 8;
    onChangeSelection();
    setCustomView(m_setablePropertiesView, false);
}

void TemplateMaintenancePopupController::gmtDateToField(const QDate& date)
{
    m_datePropertyField->setDateValue(date);
}

// With nothing selected the index is -1, and QList::value answers an out-of-range index with a
// null pointer, so callers must check the result.
OCPropertyDefPtr TemplateMaintenancePopupController::selectedSetableTag() const
{
    return m_setableTags.value(m_setablePropertiesLOV->currentIndex());
}

// Without a connection only the tags offered in this view can be found, and an unknown name gives
// null.
OCPropertyDefPtr TemplateMaintenancePopupController::findDefinition(const QString& tagName) const
{
    if (!m_connection) {
        for (const OCPropertyDefPtr& tag : m_setableTags) {
            if (tag->tagName() == tagName)
                return tag;
        }
        return nullptr;
    }
    return TagChoices::findTag(m_connection, tagName);
}

void TemplateMaintenancePopupController::onChangeSelection()
{
    if (m_showing == 8) {
        if (const OCPropertyDefPtr tag = selectedSetableTag())
            showPropertyChoices(tag->tagName());
    }
    updateOkButton();
}

// Picks the editor for the tag: the pick list if there are choices, the date picker for a date tag
// while the text field is empty, and the text field otherwise. The definition and choices are kept
// in members for setValueStringValues and valueCheck.
void TemplateMaintenancePopupController::showPropertyChoices(const QString& tagName)
{
    bool list = false;
    bool date = false;
    m_valueDefinition = findDefinition(tagName);
    m_valueChoices.reset();
    if (m_valueDefinition) {
        // Read once here: a scripted definition runs a program each time it is asked.
        m_valueChoices = TagChoices::choicesFor(*m_valueDefinition, m_connection);
        if (!m_valueChoices || m_valueChoices->isEmpty()) {
            // Text already typed keeps the text field in use, even for a date tag, so it stays
            // visible when the tag changes.
            if (m_setPropertyField->toPlainText().isEmpty()) {
                date = m_valueDefinition->isDate();
                m_setPropertyField->setPlaceholderText(date ? QStringLiteral("YYYY-MM-DD") : QString());
            }
            if (m_valueDefinition->isMultiLine() && m_setPropertyField->height() < 50)
                m_setPropertyField->setFixedHeight(MultiLineHeight);
        } else {
            // Clearing and filling would otherwise fire onChangeValue on a half-built list.
            // onChangeSelection refreshes the OK button once this method returns.
            const QSignalBlocker quiet(m_setableValueLOV);
            m_setableValueLOV->clear();
            auto* items = qobject_cast<QStandardItemModel*>(m_setableValueLOV->model());
            for (const OCChoice& choice : *m_valueChoices) {
                m_setableValueLOV->addItem(choice.value());
                if (items)
                    items->item(m_setableValueLOV->count() - 1)->setEnabled(choice.allowed());
            }
            // A default that names no choice shows as a first item that cannot be chosen again.
            const QString selection = m_valueDefinition->defaultValue();
            // With choices Red and Green and the default Blue, findText gives -1, so the list
            // becomes Blue, Red, Green with Blue current but disabled. valueCheck then refuses it
            // until a real choice is made.
            int index = m_setableValueLOV->findText(selection, Qt::MatchExactly);
            if (index < 0) {
                m_setableValueLOV->insertItem(0, selection);
                if (items)
                    items->item(0)->setEnabled(false);
                index = 0;
            }
            m_setableValueLOV->setCurrentIndex(index);
            list = true;
        }
    }
    // `list` and `date` are set in opposite branches, so exactly one of the three editors is left
    // visible.
    m_setPropertyField->setVisible(!list && !date);
    m_setableValueLOV->setVisible(list);
    m_datePropertyField->setVisible(date);
}

void TemplateMaintenancePopupController::setValueStringValues()
{
    const OCPropertyDefPtr tag = selectedSetableTag();
    m_stringValue1 = tag ? tag->tagName() : QString();
    // isHidden() reflects the choice made in showPropertyChoices even while the whole view is off
    // screen, when isVisible() would be false for all three editors.
    if (!m_setableValueLOV->isHidden())
        m_stringValue2 = TagChoices::storedValue(m_valueDefinition.get(), m_valueChoices,
                                                 m_setableValueLOV->currentText());
    else if (!m_datePropertyField->isHidden())
        m_stringValue2 = m_datePropertyField->dateValue().toString(DateFormat);
    else
        m_stringValue2 = m_setPropertyField->toPlainText();
}

// Judges the editor in use and falls back to `base` where it has no rule of its own: no tag, no
// definition, or the date picker.
TemplateMaintenancePopupController::OkState::ValueCheck
TemplateMaintenancePopupController::valueCheck(bool base) const
{
    using Check = OkState::ValueCheck;
    const auto from = [](bool value) { return value ? Check::Acceptable : Check::NotAcceptable; };
    const OCPropertyDefPtr tag = selectedSetableTag();
    if (!tag || !m_valueDefinition)
        return from(base);
    // A hidden text field means the pick list or the date picker is in use; having no choices
    // singles out the date picker.
    if (m_setPropertyField->isHidden()) {
        if (!m_valueChoices || m_valueChoices->isEmpty())
            return from(base);
        // Matched against the choices, not just the combo's text, so an inserted default and a
        // choice that is not allowed are both refused.
        const QString title = m_setableValueLOV->currentText();
        return from(std::any_of(m_valueChoices->begin(), m_valueChoices->end(), [&](const OCChoice& choice) {
            return choice.allowed() && choice.value() == title;
        }));
    }
    const QString text = m_setPropertyField->toPlainText();
    // Emptiness is decided by m_optional alone; isValidString sees only text that was actually
    // entered.
    if (text.isEmpty())
        return from(m_optional);
    return from(m_valueDefinition->isValidString(text));
}

} // namespace VelLox::Gui
