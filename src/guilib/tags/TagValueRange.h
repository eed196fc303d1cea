#pragma once

#include "guilib/model/OCPropertyDef.h"

#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"

#include <QtCore/QString>

#include <limits>
#include <memory>

namespace VelLox::Gui {

// The range a whole-number tag's definition allows, as a person reads it ("1 to 5", "at least 0"); empty
// for an unbounded number or another type.
inline QString tagValueRange(const OCPropertyDef* definition)
{
    const auto core = definition ? definition->metaTagDef() : nullptr;
    const auto type = core ? std::dynamic_pointer_cast<const Properties::IntegerPropertyType>(core->getType())
                           : nullptr;
    if (!type)
        return {};
    const bool low = type->getMin() != std::numeric_limits<std::int32_t>::min();
    const bool high = type->getMax() != std::numeric_limits<std::int32_t>::max();
    if (low && high)
        return QStringLiteral("%1 to %2").arg(type->getMin()).arg(type->getMax());
    if (low)
        return QStringLiteral("at least %1").arg(type->getMin());
    if (high)
        return QStringLiteral("at most %1").arg(type->getMax());
    return {};
}

} // namespace VelLox::Gui
