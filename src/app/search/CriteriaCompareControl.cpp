/*
 * Keeps a pop-up of operator names in step with a list of search conditions, so that the pop-up's
 * index is also the index into the list. Items are only ever appended, through one method that
 * extends both sides together. Reading the choice goes from index to condition, and setting it
 * goes from a condition's tag back to the index. A choice by the user is announced first to the
 * notification center and then to the delegate. The pop-up can disappear before this object does,
 * so the methods check for it.
 */
#include "app/search/CriteriaCompareControl.h"

#include "app/search/ControlBuilder.h"
#include "app/search/SearchChangeNotification.h"
#include "app/search/SearchCriteriaDataView.h"
#include "davclient/search/SearchCondition.h"

#include <QComboBox>
#include <QCoreApplication>

namespace VelLox::App {

int OCSearchCondition::parameterCount() const
{
    return m_condition ? m_condition->getParameterCount() : 0;
}

CriteriaCompareControl::CriteriaCompareControl(QWidget* view, Platform::NotificationCenter* center)
    : m_center(center)
{
    m_popup = ControlBuilder::makePopup();
    m_popup->setObjectName(QStringLiteral("comparePopup"));
    m_popup->setFixedWidth(Width);
    // Without a view the pop-up has no parent, and only this object's destructor will delete it.
    if (view)
        SearchCriteriaDataView::place(view, m_popup);
    // `activated` fires for a user's choice only, so selecting an item from code sends no change
    // notification and doesn't call the delegate.
    connect(m_popup, &QComboBox::activated, this, [this] { onPopupCompare(); });
}

CriteriaCompareControl::~CriteriaCompareControl()
{
    removeFromSuperview();
}

void CriteriaCompareControl::addCompareItem(const QString& title,
                                            const std::shared_ptr<DavClient::SearchCondition>& condition)
{
    // Returning before either side grows keeps items and conditions at equal counts once the
    // pop-up is gone.
    if (!m_popup)
        return;
    m_popup->addItem(title);
    m_conditions.push_back(OCSearchCondition::createWithCondition(condition));
}

void CriteriaCompareControl::addTagged(const char* title, const std::string& tag)
{
    // The title arrives as the untranslated source text and is looked up here, at run time. The
    // context must be the same as in the QT_TRANSLATE_NOOP marks of the callers, or the lookup
    // finds no translation and the English text is shown.
    addCompareItem(QCoreApplication::translate("CriteriaCompareControl", title),
                   DavClient::SearchConditionFactory::create(tag));
}

// Like the other sets, this one is added after whatever the pop-up already holds; nothing is
// cleared first.
void CriteriaCompareControl::addStringItems()
{
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Contains"), "contains");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Begins With"), "startswith");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Ends With"), "endswith");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Is"), "equals");
}

void CriteriaCompareControl::addIntItems()
{
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Equals"), "int-equals");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Greater than or equal"), "int-greater-equal");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Less than or equal"), "int-less-equal");
}

void CriteriaCompareControl::addFloatItems()
{
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Equals"), "float-equals");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Greater than or equal"), "float-greater-equal");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Less than or equal"), "float-less-equal");
}

void CriteriaCompareControl::addFileSizeItems()
{
    // These tags belong to the float family, so a value goes with them as a decimal condition; the
    // first is also used by the float set.
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Greater than or equal"), "float-greater-equal");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Less than"), "float-less");
}

void CriteriaCompareControl::addDateItems()
{
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Exactly"), "date-equals");
    // The server counts the day itself in (less or greater than or equal): the names say so.
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "On or Before"), "date-on-before");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "On or After"), "date-on-after");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "This Week"), "date-this-week");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Last Week"), "date-last-week");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "This Month"), "date-this-month");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Last Month"), "date-last-month");
}

void CriteriaCompareControl::addContentItems()
{
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "All Words"), "content-all");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Any Word"), "content-any");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Phrase"), "content-phrase");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Advanced"), "content-advanced");
    addTagged(QT_TRANSLATE_NOOP("CriteriaCompareControl", "Quick Search"), "quicksearch");
}

void CriteriaCompareControl::selectCompareCondition(
    const std::shared_ptr<DavClient::SearchCondition>& condition)
{
    if (!condition || !m_popup)
        return;
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        const auto& item = m_conditions[i]->condition();
        // Tags are compared rather than pointers, so a condition object obtained elsewhere still
        // finds its item. With "equals" in a pop-up holding only the text set, the loop stops at
        // index 3, "Is".
        if (item && item->getTag() == condition->getTag()) {
            m_popup->setCurrentIndex(int(i));
            // The tooltip is set here as well because `onPopupCompare` doesn't run for a selection
            // made from code.
            m_popup->setToolTip(m_popup->itemText(int(i)));
            return;
        }
    }
}

std::shared_ptr<OCSearchCondition> CriteriaCompareControl::condition() const
{
    if (!m_popup)
        return nullptr;
    const int index = m_popup->currentIndex();
    // An empty pop-up has index -1, which the first test turns into null before the list is read.
    return index >= 0 && size_t(index) < m_conditions.size() ? m_conditions[size_t(index)] : nullptr;
}

void CriteriaCompareControl::setEnabled(bool enabled)
{
    if (m_popup)
        m_popup->setEnabled(enabled);
}

QRect CriteriaCompareControl::frame() const
{
    return m_popup ? m_popup->geometry() : QRect();
}

void CriteriaCompareControl::removeFromSuperview()
{
    // Deleting the widget also takes it out of its parent and clears the QPointer, so a second
    // call, or one after the parent has deleted the pop-up, deletes null and does nothing. The
    // conditions stay in the list, but `condition` returns null from then on.
    delete m_popup.data();
}

void CriteriaCompareControl::onPopupCompare()
{
    SearchChangeNotification::send(m_center, m_popup);
    if (m_delegate)
        m_delegate->onCriteriaCompareChange(this);
    // Checked again because a listener or the delegate may have removed the pop-up during the
    // calls above.
    if (m_popup)
        m_popup->setToolTip(m_popup->currentText());
}

} // namespace VelLox::App
