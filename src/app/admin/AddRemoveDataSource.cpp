#include "app/admin/AddRemoveDataSource.h"

namespace VelLox::App {

namespace {

constexpr int InitialSetCapacity = 20;

bool keepsTagNamesUnique(int type)
{
    return type == 2 || type == 3;
}

} // namespace

AddRemoveDataSource::AddRemoveDataSource()
{
    m_added.reserve(InitialSetCapacity);
    m_removed.reserve(InitialSetCapacity);
}

QString AddRemoveDataSource::getSrcForIndex(int index, const QString&) const
{
    return index >= 0 && index < m_excluded.size() ? m_excluded.at(index)->description() : QString();
}

QString AddRemoveDataSource::getDestForIndex(int index, const QString&) const
{
    return index >= 0 && index < m_included.size() ? m_included.at(index)->description() : QString();
}

bool AddRemoveDataSource::addElementAtIndex(int index)
{
    if (index < 0 || index >= m_excluded.size())
        return false;
    const AddRemoveElementPtr element = m_excluded.at(index);
    if (keepsTagNamesUnique(m_dataSourceType)) {
        for (const AddRemoveElementPtr& chosen : m_included)
            if (chosen->tagName() == element->tagName())
                return false;
    } else {
        m_excluded.removeAt(index);
    }
    m_included.append(element);
    m_added.insert(element.get());
    m_removed.remove(element.get());
    return true;
}

bool AddRemoveDataSource::removeElementAtIndex(int index)
{
    if (index < 0 || index >= m_included.size())
        return false;
    const AddRemoveElementPtr element = m_included.takeAt(index);
    if (!keepsTagNamesUnique(m_dataSourceType))
        m_excluded.append(element);
    m_removed.insert(element.get());
    m_added.remove(element.get());
    return true;
}

} // namespace VelLox::App
