/*
 * Gives a row's value for a key by looking up the tag definition in the shared array, and sorts
 * rows by comparing such values, one descriptor after another.
 */
#include "guilib/model/SortableDavObject.h"

#include "guilib/model/PropertyDefArray.h"

#include <algorithm>

namespace VelLox::Gui {

ComparableProperty SortableDavObject::valueForKey(const QString& keyname) const
{
    return ComparableProperty(m_props ? m_props->fromKey(keyname) : nullptr, m_ob);
}

void SortableDavObject::sortUsingDescriptors(QList<SortableDavObject>& rows,
                                             const QList<SortDescriptor>& descriptors)
{
    if (descriptors.isEmpty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [&](const SortableDavObject& a, const SortableDavObject& b) {
        for (const SortDescriptor& descriptor : descriptors) {
            const int order = a.valueForKey(descriptor.key).compare(b.valueForKey(descriptor.key));
            // Descending order flips the test and not the result, so equal rows stay unswapped
            // either way.
            if (order != 0)
                return descriptor.ascending ? order < 0 : order > 0;
        }
        return false;
    });
}

} // namespace VelLox::Gui
