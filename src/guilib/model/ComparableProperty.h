#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/OCPropertyDef.h"

namespace VelLox::Gui {

// A sort value: one object's value of one tag, compared by the tag's type (dates as dates, sizes as
// numbers, texts in natural order).
class ComparableProperty
{
public:
    ComparableProperty(OCPropertyDefPtr property, GuiDavObjectPtr object)
        : m_prop(std::move(property)), m_ob(std::move(object))
    {
    }
    static ComparableProperty createWithProperty(OCPropertyDefPtr property, GuiDavObjectPtr object)
    {
        return ComparableProperty(std::move(property), std::move(object));
    }

    const OCPropertyDefPtr& prop() const { return m_prop; }
    const GuiDavObjectPtr& ob() const { return m_ob; }

    // -1, 0 or 1 by the receiver's definition; 0 without one, when either side has no object, or when
    // the comparison fails.
    int compare(const ComparableProperty& other) const;

private:
    OCPropertyDefPtr m_prop;
    GuiDavObjectPtr m_ob;
};

} // namespace VelLox::Gui
