/*
 * Writes lists of column names as FolderColumn elements in list order and reads them back. Loading
 * replaces the former content and reports success whatever it finds, so a reader without such
 * elements gives an empty list. The ordered variant also carries a number per name and works out
 * numbers for repeated names that came without one.
 */
#include "davclient/client/PropertyNameList.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "davlib/WebDavNames.h"

#include <map>

namespace VelLox::DavClient {

using WebDAV::Elements::AttrColumnName;
using WebDAV::Elements::AttrSortOrder;
using WebDAV::Elements::FolderColumn;

PropertyNameList& PropertyNameList::operator=(const PropertyNameList& other)
{
    if (this != &other)
        m_names = other.m_names;
    return *this;
}

void PropertyNameList::save(IStructuredWriter* writer) const
{
    for (const std::string& name : m_names) {
        IStructuredWriter::Tag tag(writer, FolderColumn);
        writer->addAttributeString(AttrColumnName, name);
    }
}

bool PropertyNameList::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    m_names.clear();
    for (auto list = reader->getTagList(FolderColumn); list->hasItems(); list->next())
        m_names.push_back(list->get()->getAttribute(AttrColumnName));
    return true;
}

// Order counts: (a, b) differs from (b, a). The four-iterator form also returns false for lists of
// different length.
bool operator==(const PropertyNameList& a, const PropertyNameList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void OrderedPropertyNameList::save(IStructuredWriter* writer) const
{
    for (const OrderedProperty& property : m_properties) {
        IStructuredWriter::Tag tag(writer, FolderColumn);
        writer->addAttributeString(AttrColumnName, property.m_name);
        // Order 0 is expressed by leaving the attribute out, so load() cannot tell a written 0
        // from no number.
        if (property.m_order != 0)
            writer->addAttribute<std::string, int>(AttrSortOrder, property.m_order);
    }
}

bool OrderedPropertyNameList::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    m_properties.clear();
    std::map<std::string, int> unnumbered;
    for (auto list = reader->getTagList(FolderColumn); list->hasItems(); list->next()) {
        const std::shared_ptr<const IStructuredReader> element = list->get();
        OrderedProperty property;
        element->getAttribute(AttrSortOrder, property.m_order);
        property.m_name = element->getAttribute(AttrColumnName);
        if (property.m_order == 0)
            ++unnumbered[property.m_name];
        m_properties.push_back(property);
    }
    // Runs after the whole list is read, since a repetition shows only then. Unnumbered a, b, a
    // become a=0, b=0, a=1; b occurs once and keeps its 0.
    for (const auto& [name, count] : unnumbered) {
        if (count < 2)
            continue;
        std::int32_t next = 0;
        for (OrderedProperty& property : m_properties)
            if (property.m_name == name)
                property.m_order = next++;
    }
    return true;
}

std::shared_ptr<IStructuredSerializable> OrderedPropertyNameList::getSerializer() const
{
    return std::make_shared<OrderedPropertyNameList>(*this);
}

} // namespace VelLox::DavClient
