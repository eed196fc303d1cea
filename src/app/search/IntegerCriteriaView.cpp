/*
 * Implements the criteria editors for whole numbers, decimals and file sizes on a shared base that
 * owns the operator control and the text field. Each concrete constructor calls build(), which
 * fills the operators through a virtual method, places the field and loads stored data. Edits send
 * change notifications. The text is kept as typed, and whether it is a number is decided only in
 * isValid() or stringValue(), so criteriaData() also works on unfinished input.
 */
#include "app/search/IntegerCriteriaView.h"

#include "app/search/ControlBuilder.h"
#include "app/search/CriteriaNumbers.h"
#include "app/search/SearchChangeNotification.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/bridge/OCUtils.h"

#include <QComboBox>
#include <QLineEdit>

namespace VelLox::App {

// The entry with unit 0 ends the table for the loop in FileSizeCriteriaView. The products are
// computed as int: 1024 * 1024 * 1024 is 1073741824 and still fits, but one more factor of 1024
// would need a 64-bit operand.
const FileSizeItemData::FileSizeItemRawData FileSizeItemData::fileSizeItems[] = {
    {"bytes", 1}, {"KB", 1024}, {"MB", 1024 * 1024}, {"GB", 1024 * 1024 * 1024}, {"", 0}};

ComparableNumberView::ComparableNumberView(QWidget* view, Platform::NotificationCenter* center)
    : m_view(view), m_center(center), m_compareControl(view, center)
{
}

ComparableNumberView::~ComparableNumberView()
{
    removeControls();
}

// Calls the virtual addCompareControls(), which during construction resolves to the class whose
// constructor is running. Called from a base constructor it would fill the wrong operators, which
// is why the protected DecimalCriteriaView constructor leaves it out.
void ComparableNumberView::build(const std::shared_ptr<DavClient::SearchCriteriaData>& criteria)
{
    addCompareControls();
    m_valueEdit = ControlBuilder::makeTextField();
    m_valueEdit->setObjectName(QStringLiteral("valueEdit"));
    // This is the base constant, 80, even for a FileSizeCriteriaView, which sets its own width
    // afterwards.
    m_valueEdit->setFixedWidth(FieldWidth);
    SearchCriteriaDataView::place(m_view, m_valueEdit);
    if (criteria) {
        m_valueEdit->setText(Gui::OCUtils::stringToNSString(criteria->getValue()));
        m_compareControl.selectCompareCondition(criteria->getCondition());
    }
    // Connected last, so loading the stored text sends no notification.
    connect(m_valueEdit, &QLineEdit::textChanged, this, [this] { onValueEdit(); });
}

void ComparableNumberView::addCompareControls()
{
    m_compareControl.addIntItems();
}

int ComparableNumberView::valueWidth() const
{
    // setFixedWidth() sets the minimum and maximum alike, so the maximum gives the assigned width
    // even before any layout has run.
    return m_valueEdit ? m_valueEdit->maximumWidth() : 0;
}

void ComparableNumberView::setValueWidth(int width)
{
    if (m_valueEdit)
        m_valueEdit->setFixedWidth(width);
}

void ComparableNumberView::onValueEdit()
{
    SearchChangeNotification::send(m_center, m_valueEdit);
}

std::shared_ptr<DavClient::SearchCondition> ComparableNumberView::selectedCondition() const
{
    // Null while no operator is selected; the criteriaData() methods pass that on.
    const auto condition = m_compareControl.condition();
    return condition ? condition->condition() : nullptr;
}

QString ComparableNumberView::text() const
{
    return m_valueEdit ? m_valueEdit->text() : QString();
}

void ComparableNumberView::removeControls()
{
    // The QPointer is null after this, so a second removal deletes nothing and text() returns an
    // empty string.
    delete m_valueEdit.data();
    m_compareControl.removeFromSuperview();
}

IntegerCriteriaView::IntegerCriteriaView(QWidget* view,
                                         const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                         Platform::NotificationCenter* center)
    : ComparableNumberView(view, center)
{
    build(criteria);
}

std::shared_ptr<DavClient::SearchCriteriaData> IntegerCriteriaView::criteriaData() const
{
    return DavClient::IntegerSearchCriteriaData::create(selectedCondition(), text().toStdString());
}

bool IntegerCriteriaView::isValid() const
{
    return CriteriaNumbers::isInt32(text());
}

DecimalCriteriaView::DecimalCriteriaView(QWidget* view,
                                         const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                         Platform::NotificationCenter* center)
    : ComparableNumberView(view, center)
{
    build(criteria);
}

DecimalCriteriaView::DecimalCriteriaView(QWidget* view, Platform::NotificationCenter* center)
    : ComparableNumberView(view, center)
{
}

void DecimalCriteriaView::addCompareControls()
{
    compareControl().addFloatItems();
}

std::shared_ptr<DavClient::SearchCriteriaData> DecimalCriteriaView::criteriaData() const
{
    return DavClient::DecimalSearchCriteriaData::create(selectedCondition(), text().toStdString());
}

bool DecimalCriteriaView::isValid() const
{
    return CriteriaNumbers::decimal(text()).has_value();
}

FileSizeCriteriaView::FileSizeCriteriaView(QWidget* view,
                                           const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                           Platform::NotificationCenter* center)
    : DecimalCriteriaView(view, center)
{
    // Comes before the popup is made so that the number field is placed ahead of the unit.
    build(criteria);
    m_sizePopup = ControlBuilder::makePopup();
    m_sizePopup->setObjectName(QStringLiteral("sizePopup"));
    // m_units and the popup are filled in step, so a popup index is also an index into m_units;
    // selectUnits() and selectedUnit() depend on it.
    for (const auto* item = FileSizeItemData::fileSizeItems; item->unit != 0; ++item) {
        m_units.emplace_back(*item);
        m_sizePopup->addItem(m_units.back().description());
    }
    m_sizePopup->setCurrentIndex(0);
    m_sizePopup->setFixedWidth(UnitWidth);
    SearchCriteriaDataView::place(m_view, m_sizePopup);
    setValueWidth(FieldWidth);
    connect(m_sizePopup, &QComboBox::activated, this, [this] { onPopupUnit(); });
    // The cast gives null for missing criteria and for criteria of another type; the unit then
    // stays at bytes, the first entry.
    if (const auto* sized = dynamic_cast<const DavClient::FileSizeSearchCriteriaData*>(criteria.get()))
        selectUnits(sized->getUnits());
}

void FileSizeCriteriaView::addCompareControls()
{
    compareControl().addFileSizeItems();
}

void FileSizeCriteriaView::removeFromSuperview()
{
    delete m_sizePopup.data();
    removeControls();
}

// A unit that is not in the table leaves the selection as it was. For example, 1024 selects index
// 1, KB.
void FileSizeCriteriaView::selectUnits(std::int64_t unit)
{
    for (size_t i = 0; i < m_units.size(); ++i)
        if (m_units[i].unit() == unit) {
            m_sizePopup->setCurrentIndex(int(i));
            return;
        }
}

std::int64_t FileSizeCriteriaView::selectedUnit() const
{
    const int index = m_sizePopup ? m_sizePopup->currentIndex() : -1;
    // After the popup is removed the index is -1 and the unit falls back to 1, so the number
    // counts as plain bytes.
    return index >= 0 && size_t(index) < m_units.size() ? m_units[size_t(index)].unit() : 1;
}

void FileSizeCriteriaView::onPopupUnit()
{
    SearchChangeNotification::send(m_center, m_sizePopup);
}

std::shared_ptr<DavClient::SearchCriteriaData> FileSizeCriteriaView::criteriaData() const
{
    // Number and unit are stored apart, so the editor can show them again as entered; only
    // stringValue() multiplies them.
    return DavClient::FileSizeSearchCriteriaData::create(selectedCondition(), text().toStdString(),
                                                         selectedUnit());
}

std::optional<QString> FileSizeCriteriaView::stringValue() const
{
    // "1.5" with MB gives 1.5 * 1048576 = "1572864", while "1.5" with bytes is cut to "1".
    const auto bytes = CriteriaNumbers::byteCount(text(), selectedUnit());
    if (!bytes)
        return std::nullopt;
    return QString::number(*bytes);
}

} // namespace VelLox::App
