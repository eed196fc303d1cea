#pragma once

#include "guilib/model/ComparableProperty.h"

#include <memory>

namespace VelLox::Gui {

class PropertyDefArray;

// A row object that answers a tag's key name with that tag's comparable value for one server object.
class SortableDavObject
{
public:
    SortableDavObject(GuiDavObjectPtr object, std::shared_ptr<const PropertyDefArray> properties)
        : m_ob(std::move(object)), m_props(std::move(properties))
    {
    }

    const GuiDavObjectPtr& davObject() const { return m_ob; }
    // An unknown key gives a value without definition, which compares as the same as any other.
    ComparableProperty valueForKey(const QString& keyname) const;

private:
    GuiDavObjectPtr m_ob;
    std::shared_ptr<const PropertyDefArray> m_props;
};

} // namespace VelLox::Gui
