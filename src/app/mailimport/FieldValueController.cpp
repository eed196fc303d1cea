/*
 * Shows one condition as a row of controls: a field, a comparator, a text or day value, and
 * buttons that ask the owner in m_calledFrom to add or remove a row. The widgets are built on the
 * first view() call from the values setField stored and the process-wide field list, so both have
 * to be set before it. Choosing the date field swaps the comparators and the value control, and
 * the hidden state of the day control is the record of which mode is active. The getters read the
 * widgets, not the stored values.
 */
#include "app/mailimport/FieldValueController.h"

#include "app/mailimport/FieldValueProtocol.h"
#include "guilib/widgets/TypedDates.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace VelLox::App {

namespace {
const QString s_dayFormat = QStringLiteral("yyyy-MM-dd");

QStringList& sharedFields()
{
    static QStringList fields;
    return fields;
}
} // namespace

const QString& FieldValueController::dateSentField()
{
    static const QString field = QStringLiteral("date sent");
    return field;
}

// comparator() returns these titles as they stand, so a changed wording changes what callers
// receive and which stored comparators are matched.
const QStringList& FieldValueController::textComparators()
{
    static const QStringList titles{QStringLiteral("contains"),    QStringLiteral("does not contain"),
                                    QStringLiteral("starts with"), QStringLiteral("ends with"),
                                    QStringLiteral("equal to"),    QStringLiteral("like"),
                                    QStringLiteral("not like"),    QStringLiteral("regex"),
                                    QStringLiteral("not regex")};
    return titles;
}

const QStringList& FieldValueController::dateComparators()
{
    static const QStringList titles{QStringLiteral("before"), QStringLiteral("since")};
    return titles;
}

FieldValueController::FieldValueController(QObject* parent) : QObject(parent) {}

FieldValueController::~FieldValueController() = default;

void FieldValueController::fvcSetFields(const QStringList& fields)
{
    sharedFields() = fields;
}

const QStringList& FieldValueController::fvcFields()
{
    return sharedFields();
}

void FieldValueController::setField(const std::optional<QString>& field,
                                    const std::optional<QString>& comparator,
                                    const std::optional<QString>& value)
{
    m_originalField = field;
    m_originalComparator = comparator;
    m_originalValue = value;
}

// Kept even before the view exists; loadView ends with refresh, which applies it.
void FieldValueController::setEnabled(bool enabled)
{
    m_originalEnabled = enabled;
    refresh();
}

QWidget* FieldValueController::view()
{
    if (!m_loaded)
        loadView();
    return m_view;
}

void FieldValueController::loadView()
{
    m_loaded = true;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("FieldValue"));
    auto* row = new QHBoxLayout(m_view);
    row->setContentsMargins(0, 0, 0, 0);
    m_fvcField = new QComboBox(m_view);
    m_fvcField->setObjectName(QStringLiteral("fvcField"));
    m_fvcComparator = new QComboBox(m_view);
    m_fvcComparator->setObjectName(QStringLiteral("fvcComparator"));
    m_fvcComparator->addItems(textComparators());
    m_fvcMatchesValue = new QLineEdit(m_view);
    m_fvcMatchesValue->setObjectName(QStringLiteral("fvcMatchesValue"));
    // A day, not an instant: the stored text names a calendar day, read and written without a time zone.
    m_fvcMatchesDate = new QDateEdit(m_view);
    m_fvcMatchesDate->setObjectName(QStringLiteral("fvcMatchesDate"));
    m_fvcMatchesDate->setDisplayFormat(s_dayFormat);
    Gui::takeTypedDates(m_fvcMatchesDate);
    m_fvcMatchesDate->setCalendarPopup(true);
    m_fvcMatchesDate->setDate(QDate::currentDate());
    m_fvcMatchesDate->hide();
    m_addButton = new QPushButton(QStringLiteral("+"), m_view);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setToolTip(tr("Add a condition"));
    m_removeButton = new QPushButton(QStringLiteral("−"), m_view);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setToolTip(tr("Remove this condition"));
    for (QPushButton* button : {m_addButton.data(), m_removeButton.data()})
        button->setFixedWidth(button->sizeHint().height());
    row->addWidget(m_fvcField);
    row->addWidget(m_fvcComparator);
    row->addWidget(m_fvcMatchesValue, 1);
    row->addWidget(m_fvcMatchesDate, 1);
    row->addWidget(m_addButton);
    row->addWidget(m_removeButton);

    m_fvcField->addItems(sharedFields());
    if (m_originalField)
        selectOrAdd(m_fvcField, *m_originalField);
    // Run by hand, since activated is sent only for a user's choice. It must come before the
    // comparator is selected, because a switch to date mode empties and refills that list.
    onChangeField();
    if (m_originalComparator)
        selectOrAdd(m_fvcComparator, *m_originalComparator);
    if (m_originalValue) {
        if (isDateMode()) {
            // Only the first ten characters are parsed, so "2024-03-05 10:30" gives 2024-03-05. A
            // text that is no valid day leaves today's date in place.
            const QDate day = QDate::fromString(m_originalValue->left(s_dayFormat.size()), s_dayFormat);
            if (day.isValid())
                m_fvcMatchesDate->setDate(day);
        }
        // Filled in date mode too, so the stored text appears if the user changes to a text field.
        m_fvcMatchesValue->setText(*m_originalValue);
    }
    connect(m_fvcField, &QComboBox::activated, this, [this] { onChangeField(); });
    connect(m_addButton, &QPushButton::clicked, this, [this] { onAddPattern(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { onRemovePattern(); });
    refresh();
}

// A title not in the list is appended and selected, so a stored condition keeps its wording: an
// unknown comparator in text mode lands at index 9, after the nine standard ones.
void FieldValueController::selectOrAdd(QComboBox* box, const QString& title)
{
    int at = box->findText(title, Qt::MatchExactly);
    if (at < 0) {
        box->addItem(title);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
}

void FieldValueController::setComparators(const QStringList& titles)
{
    m_fvcComparator->clear();
    m_fvcComparator->addItems(titles);
    m_fvcComparator->setCurrentIndex(0);
}

bool FieldValueController::isDateMode() const
{
    // isHidden tells whether the control itself was hidden. isVisible would also be false while
    // the window is not yet shown, and a date condition would then be taken for text.
    return m_fvcMatchesDate && !m_fvcMatchesDate->isHidden();
}

void FieldValueController::onChangeField()
{
    if (!m_fvcField)
        return;
    const bool date = m_fvcField->currentText() == dateSentField();
    // Nothing is rebuilt while the mode stays the same, so going from one text field to another
    // keeps the comparator and the typed value.
    if (date == isDateMode())
        return;
    setComparators(date ? dateComparators() : textComparators());
    m_fvcMatchesValue->setHidden(date);
    m_fvcMatchesDate->setHidden(!date);
}

void FieldValueController::onAddPattern()
{
    if (m_calledFrom)
        m_calledFrom->addFVC();
}

void FieldValueController::onRemovePattern()
{
    if (m_calledFrom)
        m_calledFrom->removeFVC(this);
}

void FieldValueController::refresh()
{
    if (!m_loaded)
        return;
    for (QWidget* control : std::initializer_list<QWidget*>{m_fvcField, m_fvcComparator, m_fvcMatchesValue,
                                                            m_fvcMatchesDate, m_addButton})
        control->setEnabled(m_originalEnabled);
    // Removal also needs an owner that agrees, so refresh has to run again when the owner's answer
    // may have changed.
    m_removeButton->setEnabled(m_originalEnabled && m_calledFrom && m_calledFrom->canRemoveFVC(this));
}

QString FieldValueController::field() const
{
    return m_fvcField ? m_fvcField->currentText() : QString();
}

QString FieldValueController::comparator() const
{
    return m_fvcComparator ? m_fvcComparator->currentText() : QString();
}

// A day is written as yyyy-MM-dd, the form loadView parses, so it can be read back unchanged; a
// time of day in the original text is dropped.
QString FieldValueController::value() const
{
    if (isDateMode())
        return m_fvcMatchesDate->date().toString(s_dayFormat);
    return m_fvcMatchesValue ? m_fvcMatchesValue->text() : QString();
}

} // namespace VelLox::App
