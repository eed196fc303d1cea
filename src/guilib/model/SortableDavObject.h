#pragma once

#include "guilib/model/ComparableProperty.h"
#include "guilib/model/SortDescriptor.h"

#include <QList>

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
    const std::shared_ptr<const PropertyDefArray>& props() const { return m_props; }
    // An unknown key gives a value without definition, which compares as the same as any other.
    ComparableProperty valueForKey(const QString& keyname) const;

    // Sorts in place: the first descriptor whose values tell two rows apart decides; rows that no
    // descriptor tells apart keep their order.
    static void sortUsingDescriptors(QList<SortableDavObject>& rows,
                                     const QList<SortDescriptor>& descriptors);

private:
    GuiDavObjectPtr m_ob;
    std::shared_ptr<const PropertyDefArray> m_props;
};

} // namespace VelLox::Gui
