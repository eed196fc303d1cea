#pragma once

#include "common/Exception.h"
#include "common/IStructuredSerializable.h"
#include "davlib/PropertyDef.h"

#include <memory>
#include <string>

namespace VelLox {
class IStructuredReader;
}

namespace VelLox::Properties {

// The namespace of the elements of tag-definition files, shared with the editor that writes them.
extern const std::string NAMESPACE_MetaTag;

// The namespace URI, "/" and the local name.
std::string makeMTname(const std::string& localName);

extern const std::string TAG_PickList;
extern const std::string TAG_Typedef;
extern const std::string TAG_Group;
extern const std::string TAG_MetaTag;
extern const std::string TAG_Value;
extern const std::string TAG_type;
extern const std::string TAG_string;
extern const std::string TAG_integer;
extern const std::string TAG_decimal;
extern const std::string TAG_date;
extern const std::string TAG_filesize;
extern const std::string TAG_username;
extern const std::string TAG_group;
extern const std::string TAG_content;
extern const std::string TAG_templateName;

extern const std::string ATTR_name;
extern const std::string ATTR_default;
extern const std::string ATTR_realvalue;
extern const std::string ATTR_allowed;
extern const std::string ATTR_icon;
extern const std::string ATTR_group;
extern const std::string ATTR_displayname;
extern const std::string ATTR_viewable;
extern const std::string ATTR_editable;
extern const std::string ATTR_foldermetatag;
extern const std::string ATTR_queryable;
extern const std::string ATTR_displaycolumn;
extern const std::string ATTR_parentgroups;
extern const std::string ATTR_tooltip;
extern const std::string ATTR_sequence;
extern const std::string ATTR_tag;
extern const std::string ATTR_type;
extern const std::string ATTR_occurrence;
extern const std::string ATTR_numberoflines;
extern const std::string ATTR_extensible;
extern const std::string ATTR_script;
extern const std::string ATTR_allowother;
extern const std::string ATTR_regex;
extern const std::string ATTR_min;
extern const std::string ATTR_max;
extern const std::string ATTR_res;

// "MetaTag Parser: " and the detail.
class MetaTagException : public Exception
{
public:
    explicit MetaTagException(const std::string& detail);
};

class MetaTagUnknownTypeException : public MetaTagException
{
public:
    using MetaTagException::MetaTagException;
};

class MetaTagParser
{
public:
    // Groups first, then tags, each in file order. Throws MetaTagException on the first error.
    static PropertyDefList parse(const std::shared_ptr<const IStructuredReader>& root);
    // The tags of a folder's tag list property (which may be empty); names without a definition are skipped.
    // Whether every client accepts `name` as the name of a tag or group (it must make an XML element
    // name), so an editor can refuse one before it reaches a file.
    static bool isValidTagName(const std::string& name);
    static MetaTagList readMetaTagProperty(const std::shared_ptr<const IStructuredReader>& property,
                                           const PropertyDefList& definitions);
};

// Writes a folder tag list element; refers to the list, which must outlive it unchanged.
class MetaTagListSerializer : public IStructuredSerializable
{
public:
    explicit MetaTagListSerializer(const MetaTagList& list) : m_list(list) {}
    void save(IStructuredWriter* writer) const override;

private:
    const MetaTagList& m_list;
};

} // namespace VelLox::Properties
