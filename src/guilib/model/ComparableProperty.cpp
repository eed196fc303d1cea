/*
 * Orders two objects by one tag: the receiver's definition compares the property values of both,
 * and other's own definition is never consulted.
 */
#include "guilib/model/ComparableProperty.h"

#include "davclient/client/DavObject.h"
#include "davlib/PropertyDef.h"

namespace VelLox::Gui {

int ComparableProperty::compare(const ComparableProperty& other) const
{
    const auto definition = m_prop ? m_prop->metaTagDef() : nullptr;
    if (!definition || !m_ob || !other.m_ob)
        return 0;
    try {
        const std::string name = definition->getTagName();
        const int order = definition->compare(m_ob->davObject()->getProperty(name),
                                              other.m_ob->davObject()->getProperty(name));
        // Only the sign of the definition's answer is kept: 7 would become 1 and -3 would become
        // -1.
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace VelLox::Gui
