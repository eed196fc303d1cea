/*
 * Converts a tag list between the core's form and interface objects, keeping its order, and
 * searches it by tag name. The searches are linear and go through tagForName, so among duplicate
 * names the first one answers.
 */
#include "guilib/model/MetaTagArray.h"

#include "davlib/PropertyDef.h"

#include <algorithm>

namespace VelLox::Gui {

MetaTagArray MetaTagArray::createWithMetaTagList(const Properties::MetaTagList& tags)
{
    MetaTagArray result;
    for (const auto& tag : tags)
        result.add(OCMetaTag::createWithTag(tag));
    return result;
}

OCMetaTagPtr MetaTagArray::tagForName(const QString& tagName) const
{
    const int index = int(std::find_if(m_items.begin(), m_items.end(),
                                       [&](const OCMetaTagPtr& tag) { return tag->tagName() == tagName; }) -
                          m_items.begin());
    // With no match, find_if returns the end, so the index equals count() and null is returned.
    return index < count() ? m_items[index] : nullptr;
}

int MetaTagArray::indexOfMetaTag(const OCMetaTag& tag) const
{
    // Matches by name, so a different tag object with the same name still finds the stored one's
    // position.
    const auto found = tagForName(tag.tagName());
    return found ? int(m_items.indexOf(found)) : -1;
}

bool MetaTagArray::hasMandatory() const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const OCMetaTagPtr& tag) { return tag->isMandatory(); });
}

Properties::MetaTagList MetaTagArray::makeMetaTagList() const
{
    Properties::MetaTagList result;
    for (const auto& tag : m_items)
        result.push_back(tag->metaTag());
    return result;
}

Properties::MetaTagList makeMetaTagList(const MetaTagArray* tags)
{
    return tags ? tags->makeMetaTagList() : Properties::MetaTagList();
}

} // namespace VelLox::Gui
