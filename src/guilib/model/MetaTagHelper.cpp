/*
 * Turns a property definition's choices and default selection into Qt values, accepting a null
 * definition in both cases.
 */
#include "guilib/model/MetaTagHelper.h"

#include "davlib/PropertyDef.h"
#include "guilib/bridge/OCUtils.h"

namespace VelLox::Gui {

OCChoiceList MetaTagHelper::choices(const std::shared_ptr<Properties::PropertyDef>& definition,
                                    const std::shared_ptr<const Properties::IPropertyContext>& context)
{
    if (!definition)
        return std::nullopt;
    const Properties::PropertyChoiceList core = definition->getChoices(context);
    // An empty core list also becomes nullopt, so callers do not receive a list without entries.
    if (core.empty())
        return std::nullopt;
    QList<OCChoice> result;
    result.reserve(qsizetype(core.size()));
    // Choices that are no longer allowed stay in the list, in order, and carry the flag that says
    // so.
    for (const auto& choice : core)
        result.append(OCChoice(OCUtils::stringToNSString(choice.getValue()), choice.isAllowed(),
                               OCUtils::stringToNSString(choice.getRealValue())));
    return result;
}

QString MetaTagHelper::defaultValue(const std::shared_ptr<Properties::PropertyDef>& definition)
{
    return definition ? OCUtils::stringToNSString(definition->getDefaultSelection()) : QString();
}

} // namespace VelLox::Gui
