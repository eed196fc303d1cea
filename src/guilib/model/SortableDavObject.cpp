#include "guilib/model/SortableDavObject.h"

#include "guilib/model/PropertyDefArray.h"

namespace VelLox::Gui {

ComparableProperty SortableDavObject::valueForKey(const QString& keyname) const
{
    return ComparableProperty(m_props ? m_props->fromKey(keyname) : nullptr, m_ob);
}

} // namespace VelLox::Gui
