#pragma once

#include "guilib/model/OCChoice.h"

#include <memory>

namespace VelLox::Properties {
class IPropertyContext;
class PropertyDef;
} // namespace VelLox::Properties

namespace VelLox::Gui {

// The core's choices and default values as interface objects.
class MetaTagHelper
{
public:
    // nullopt when the definition has no choices.
    static OCChoiceList choices(const std::shared_ptr<Properties::PropertyDef>& definition,
                                const std::shared_ptr<const Properties::IPropertyContext>& context);
    static QString defaultValue(const std::shared_ptr<Properties::PropertyDef>& definition);
};

} // namespace VelLox::Gui
