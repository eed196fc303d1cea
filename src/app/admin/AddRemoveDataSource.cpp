/*
 * Keeps the available, chosen and search lists and moves shared objects between them, while
 * recording the net difference by object address. onAdd() and onRm() turn row numbers into objects
 * first, then check, move and record each one, and finally sort the list that grew. Subclasses
 * fill the lists, supply names and rules, and keep the search flag in step with what the chooser
 * shows, since it decides which list the rows of onAdd() refer to.
 */
#include "app/admin/AddRemoveDataSource.h"

#include <algorithm>

namespace VelLox::App {

namespace {

// Removes each entry that points to the same object. The argument must not be a reference into the
// list itself, since removal shifts the elements; callers pass their own copies.
void eraseObject(AddRemoveObjects& list, const AddRemoveObject& object)
{
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// For these types onRm() does not put the object back on the available side, and canAddObject()
// refuses a tag name that is already chosen.
bool keepsRemovedTags(int type)
{
    return type == 2 || type == 3;
}

} // namespace

AddRemoveDataSource::AddRemoveDataSource() = default;

void AddRemoveDataSource::noteAdded(const AddRemoveObject& object)
{
    // Opposite changes cancel out: removing an object and adding it back leaves both sets empty.
    if (!m_removed.erase(object.get()))
        m_added.insert(object.get());
}

void AddRemoveDataSource::noteRemoved(const AddRemoveObject& object)
{
    if (!m_added.erase(object.get()))
        m_removed.insert(object.get());
}

void AddRemoveDataSource::clearChanges()
{
    m_added.clear();
    m_removed.clear();
}

AddRemoveObjects AddRemoveDataSource::changed(const std::set<const void*>& set,
                                              const AddRemoveObjects& candidates)
{
    AddRemoveObjects found;
    // The sets hold bare addresses, so the candidates supply the owning pointers; an object
    // missing from them is not returned.
    for (const auto& object : candidates)
        if (set.count(object.get()) && std::find(found.begin(), found.end(), object) == found.end())
            found.push_back(object);
    return found;
}

void AddRemoveDataSource::sortList(AddRemoveObjects& list) const
{
    if (!m_sort)
        return;
    std::stable_sort(list.begin(), list.end(),
                     [this](const AddRemoveObject& a, const AddRemoveObject& b) { return m_sort(a) < m_sort(b); });
}

bool AddRemoveDataSource::onAdd(const AddRemoveRows& rows)
{
    if (rows.empty())
        return false;
    const bool fromSearch = m_searching;
    const AddRemoveObjects& shown = fromSearch ? searchResults() : m_excluded;
    AddRemoveObjects picked;
    // All rows are resolved before anything moves, because each erase shifts later rows. Going
    // from the highest down, rows 1 and 3 are picked as 3, then 1, and stay in that order when no
    // sort key is set.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && std::size_t(*it) < shown.size())
            picked.push_back(shown[std::size_t(*it)]);
    for (const auto& object : picked) {
        // Checked one by one, so an object added earlier in this call counts against the next.
        if (!canAddObject(object))
            continue;
        m_included.push_back(object);
        eraseObject(m_excluded, object);
        if (fromSearch)
            eraseObject(searchResults(), object);
        noteAdded(object);
    }
    sortList(m_included);
    return true;
}

bool AddRemoveDataSource::onAddObjects(const AddRemoveObjects& objects)
{
    bool all = true;
    // These objects need not come from the available list, so nothing is erased there, and they
    // are appended unsorted.
    for (const auto& object : objects) {
        if (!canAddObject(object)) {
            all = false;
            continue;
        }
        m_included.push_back(object);
        noteAdded(object);
    }
    return all;
}

bool AddRemoveDataSource::onRm(const AddRemoveRows& rows)
{
    if (rows.empty())
        return false;
    AddRemoveObjects picked;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && std::size_t(*it) < m_included.size())
            picked.push_back(m_included[std::size_t(*it)]);
    // One by one: a rule that looks at the chosen list sees the earlier removals of this call.
    for (const auto& object : picked) {
        if (!canRemoveDavObject(object))
            continue;
        eraseObject(m_included, object);
        if (!keepsRemovedTags(m_dataSourceType))
            m_excluded.push_back(object);
        noteRemoved(object);
    }
    sortList(m_excluded);
    return true;
}

bool AddRemoveDataSource::canAdd(const AddRemoveRows& rows) const
{
    return !rows.empty();
}

bool AddRemoveDataSource::canRm(const AddRemoveRows& rows) const
{
    return !rows.empty();
}

bool AddRemoveDataSource::canAddObject(const AddRemoveObject& object) const
{
    if (!keepsRemovedTags(m_dataSourceType))
        return true;
    // A subclass using these types has to override tagNameOfObject(): with the empty default, any
    // object already chosen would match and block the next.
    const QString name = tagNameOfObject(object);
    return std::none_of(m_included.begin(), m_included.end(),
                        [&](const AddRemoveObject& chosen) { return tagNameOfObject(chosen) == name; });
}

bool AddRemoveDataSource::canRemoveDavObject(const AddRemoveObject&) const
{
    return true;
}

QString AddRemoveDataSource::displayNameForObject(const AddRemoveObject&) const
{
    return {};
}

QString AddRemoveDataSource::tagNameOfObject(const AddRemoveObject&) const
{
    return {};
}

QString AddRemoveDataSource::getSrcForIndex(int row, int) const
{
    return row >= 0 && std::size_t(row) < m_excluded.size() ? displayNameForObject(m_excluded[std::size_t(row)])
                                                             : QString();
}

QString AddRemoveDataSource::getDestForIndex(int row, int) const
{
    return row >= 0 && std::size_t(row) < m_included.size() ? displayNameForObject(m_included[std::size_t(row)])
                                                             : QString();
}

QString AddRemoveDataSource::getSearchSrcForIndex(int row, int) const
{
    const auto& results = searchResults();
    return row >= 0 && std::size_t(row) < results.size() ? displayNameForObject(results[std::size_t(row)])
                                                          : QString();
}

} // namespace VelLox::App
