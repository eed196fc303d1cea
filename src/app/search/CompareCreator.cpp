/*
 * Turns the type dispatch of a pick list's item type into one set of operators on the control it
 * was given.
 */
#include "app/search/CompareCreator.h"

#include "app/search/CriteriaCompareControl.h"
#include "davclient/search/SearchCondition.h"

namespace VelLox::App {

void CompareCreator::addStringItems()
{
    m_control.addStringItems();
    // Adding to an empty pop-up leaves its first item, "Contains", current, so the selection must
    // follow the adding.
    m_control.selectCompareCondition(
        DavClient::SearchConditionFactory::create(DavClient::ConditionStringEquals::Tag));
}

void CompareCreator::process(const Properties::IntegerPropertyType*)
{
    m_control.addIntItems();
}

void CompareCreator::process(const Properties::DecimalPropertyType*)
{
    m_control.addFloatItems();
}

void CompareCreator::process(const Properties::FileSizePropertyType*)
{
    m_control.addIntItems();
}

void CompareCreator::process(const Properties::PickListType* type)
{
    // Dispatching comes back into this object's own `process` overloads.
    if (const auto item = type->getItemType())
        item->dispatch(this);
    else
        addStringItems();
}

} // namespace VelLox::App
