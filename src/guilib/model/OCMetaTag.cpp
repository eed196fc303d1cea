/*
 * Presents one core tag to the interface, passing validity, choices and defaults on to its
 * definition.
 */
#include "guilib/model/OCMetaTag.h"

#include "davlib/PropertyDef.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/MetaTagHelper.h"

namespace VelLox::Gui {

OCMetaTagPtr OCMetaTag::createWithTag(const std::shared_ptr<Properties::MetaTag>& tag)
{
    return std::make_shared<OCMetaTag>(tag);
}

// The tag must not be null. Both names are copied once here, so later changes to them in the core
// do not show, whereas the mandatory flag is read afresh on each call.
OCMetaTag::OCMetaTag(std::shared_ptr<Properties::MetaTag> tag)
    : m_metaTag(std::move(tag)), m_tagName(OCUtils::stringToNSString(m_metaTag->getTagName())),
      m_displayName(OCUtils::stringToNSString(m_metaTag->getDisplayName()))
{
}

bool OCMetaTag::isMandatory() const
{
    return m_metaTag->isMandatory();
}

void OCMetaTag::setIsMandatory(bool mandatory)
{
    // Writes through to the shared core tag, so other holders of it see the change too.
    m_metaTag->setMandatory(mandatory);
}

bool OCMetaTag::isValidString(const QString& text) const
{
    return m_metaTag->getTagDef()->isValidValue(OCUtils::stringFromNSString(text));
}

OCChoiceList
OCMetaTag::choicesWithContext(const std::shared_ptr<const Properties::IPropertyContext>& context) const
{
    return MetaTagHelper::choices(m_metaTag->getTagDef(), context);
}

QString OCMetaTag::defaultValue() const
{
    return MetaTagHelper::defaultValue(m_metaTag->getTagDef());
}

} // namespace VelLox::Gui
