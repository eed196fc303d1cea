/*
 * Turns a definition document into property types and tag definitions, and converts the tag lists
 * kept in properties to and from their structured form. A parse registers named types first and
 * then builds groups and tags that refer to them, throwing MetaTagException on missing attributes,
 * unusable names or bad nested types. Reading a tag list looks each stored name up in definitions
 * parsed earlier, and the serializer writes the same list and item elements that this reading
 * expects.
 */
#include "davlib/MetaTagParser.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/XML.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davlib/WebDavNames.h"

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <map>
#include <string_view>

namespace VelLox::Properties {

namespace {
// A literal, not the string object: names are also built by other files' static initialisers.
constexpr const char* s_metaTagNamespace = "VELLOX:MetaTags";
} // namespace

const std::string NAMESPACE_MetaTag = s_metaTagNamespace;

std::string makeMTname(const std::string& localName)
{
    return XML::makeName(localName, s_metaTagNamespace);
}

// ParseState fills its creator map from these strings at run time, so a parse must not start in
// another file's static initialiser, which may run before they are built.
const std::string TAG_PickList = makeMTname("picklist");
const std::string TAG_Typedef = makeMTname("typedef");
const std::string TAG_Group = makeMTname("group");
const std::string TAG_MetaTag = makeMTname("metatag");
const std::string TAG_Value = makeMTname("value");
const std::string TAG_type = makeMTname("type");
const std::string TAG_string = makeMTname("string");
const std::string TAG_integer = makeMTname("integer");
const std::string TAG_decimal = makeMTname("decimal");
const std::string TAG_date = makeMTname("date");
const std::string TAG_filesize = makeMTname("filesize");
const std::string TAG_username = makeMTname("username");
// Has the same value as TAG_Group. Position tells the two apart: directly below the root the
// element defines a group, inside a type holder it names the group type.
const std::string TAG_group = makeMTname("group");
const std::string TAG_content = makeMTname("content");
const std::string TAG_templateName = makeMTname("template");

const std::string ATTR_name = "name";
const std::string ATTR_default = "default";
const std::string ATTR_realvalue = "realvalue";
const std::string ATTR_allowed = "allow";
const std::string ATTR_icon = "icon";
const std::string ATTR_group = "group";
const std::string ATTR_displayname = "displayname";
const std::string ATTR_viewable = "viewable";
const std::string ATTR_editable = "editable";
const std::string ATTR_foldermetatag = "foldermetatag";
const std::string ATTR_queryable = "queryable";
const std::string ATTR_displaycolumn = "displaycolumn";
const std::string ATTR_parentgroups = "parentgroups";
const std::string ATTR_tooltip = "tooltip";
const std::string ATTR_sequence = "sequence";
const std::string ATTR_tag = "tag";
const std::string ATTR_type = "type";
const std::string ATTR_occurrence = "occurrence";
const std::string ATTR_numberoflines = "numberoflines";
const std::string ATTR_extensible = "extensible";
const std::string ATTR_script = "script";
const std::string ATTR_allowother = "allowother";
const std::string ATTR_regex = "regex";
const std::string ATTR_min = "min";
const std::string ATTR_max = "max";
const std::string ATTR_res = "res";

MetaTagException::MetaTagException(const std::string& detail) : Exception("MetaTag Parser: " + detail) {}

namespace {

using Reader = std::shared_ptr<const IStructuredReader>;

const std::string s_textEmailTag = "VELLOX:/text-email";

// The by-value fallback doubles as the output: the reader may overwrite it, and whatever it then
// holds is returned. T follows from the fallback's type, so passing true reads a boolean, 0 an int
// and a float limit a float.
template <typename T> T attributeOr(const Reader& reader, const std::string& name, T fallback)
{
    reader->getAttribute(name, fallback);
    return fallback;
}

// Flags of tag elements: "1" to "5" mean yes and "6" to "9" no, as older editors wrote them.
bool lenientBoolean(const Reader& reader, const std::string& name, bool fallback)
{
    const std::string text = reader->getAttribute(name);
    if (text.empty())
        return fallback;
    // Only a single digit from 1 to 9 is decided here: "5" gives true and "6" gives false. Texts
    // such as "0", "10" or "true" go on to parseString, which works on the fallback value.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '9')
        return text[0] <= '5';
    IStructuredReader::parseString(text, fallback);
    return fallback;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Names the round trip below always accepts, told without building a document for each: after the last
// slash an ASCII name (no prefix, not beginning with "xml"), before it printable ASCII that needs no
// escaping and is no reserved namespace. Every tag of a definition file is checked, so the round trip
// (a parser made per name) is kept for the rest.
bool isPlainTagName(std::string_view name)
{
    // Splits at the last slash: "VELLOX:MetaTags/group" gives the namespace "VELLOX:MetaTags" and
    // the local name "group". Without a slash the whole name is local, and the empty namespace
    // passes the checks below. A false result means undecided, not invalid, since validTagName
    // then tries the round trip.
    const auto slash = name.rfind('/');
    const std::string_view local = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view space = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
    if (local.empty() || !(isAsciiLetter(local[0]) || local[0] == '_'))
        return false;
    // Setting bit 0x20 folds ASCII capitals to small letters ('X' is 0x58 and becomes 0x78), so
    // "XmlTag" is left to the round trip just as "xmltag" is.
    if (local.size() >= 3 && (local[0] | 0x20) == 'x' && (local[1] | 0x20) == 'm' && (local[2] | 0x20) == 'l')
        return false;
    for (const char c : local) {
        if (!(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    }
    // The reserved xml and xmlns namespaces lie under this prefix, so names from there are left to
    // the round trip.
    if (space.starts_with("http://www.w3.org/"))
        return false;
    for (const char c : space) {
        // The bounds shut out blanks, control characters and DEL. Bytes of non-ASCII characters
        // fail as well: they are negative where char is signed and above 0x7e where it is not.
        if (c < 0x21 || c > 0x7e || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'')
            return false;
    }
    return true;
}

bool validTagName(const std::string& name)
{
    if (isPlainTagName(name))
        return true;
    // The XML library itself is the judge here: an element with this name is written out and the
    // text parsed again. The name counts as valid only if neither step throws and the parser
    // delivers a root reader.
    bool valid = true;
    try {
        XML_Writer writer(XML::UTF8);
        writer.startTag(name);
        writer.endTag();
        XML_Reader reader;
        reader.fromStringUtf8(writer.toStringUtf8());
        valid = static_cast<bool>(reader.getReader());
    } catch (...) {
        // The DOM raises its own exception types for bad names; any failure means the name is unusable.
        valid = false;
    }
    return valid;
}

// The exception is not caught in the parser, so one bad name ends the whole parse and no partial
// list is returned.
void checkTag(const std::string& name)
{
    if (!validTagName(name))
        throw MetaTagException("Tag '" + name +
                               "' is not a valid XML tag.  See https://www.w3.org/TR/xml/#NT-Name");
}

std::string requiredAttribute(const Reader& reader, const std::string& name, const char* message)
{
    // Tests for presence only: an attribute that is there but empty passes and yields an empty
    // string. The message is a prefix to which the attribute's name is added.
    if (!reader->hasAttribute(name))
        throw MetaTagException(message + name);
    return reader->getAttribute(name);
}

// Working state of one parse: the types registered by name, the factories for nested type elements
// and the definitions found so far. Use one object per document, because definitions are only
// appended and a second parse would also return those of the first.
class ParseState
{
public:
    ParseState()
    {
        // Registered before any document content, and the first registration wins, so a document
        // cannot replace a type such as "builtin:string". Tags that name a built-in share its one
        // instance, whereas the creators below make a new type on each call.
        const std::pair<const char*, PropertyTypePtr> builtins[] = {
            {"builtin:string", StringPropertyType::create()},
            {"builtin:integer", IntegerPropertyType::create()},
            {"builtin:decimal", DecimalPropertyType::create()},
            {"builtin:date", DatePropertyType::create()},
            {"builtin:filesize", FileSizePropertyType::create()},
            {"builtin:username", UserNamePropertyType::create()},
            {"builtin:group", GroupPseudoPropertyType::create()},
            {"builtin:content", ContentSearchPropertyType::create()},
            {"builtin:template", TemplateNamePropertyType::create()},
        };
        for (const auto& [name, type] : builtins)
            registerType(name, type);

        m_creators[TAG_string] = [](const Reader& e) {
            return StringPropertyType::create(e->getAttribute(ATTR_regex));
        };
        m_creators[TAG_integer] = [](const Reader& e) {
            // A missing bound leaves that side open over the whole int range: min="1" alone
            // accepts 1 up to 2147483647.
            return IntegerPropertyType::create(attributeOr(e, ATTR_min, std::numeric_limits<int>::min()),
                                               attributeOr(e, ATTR_max, std::numeric_limits<int>::max()));
        };
        // The lowest float is the default minimum, so zero and negative values are accepted like the
        // built-in decimal type does.
        m_creators[TAG_decimal] = [](const Reader& e) {
            // For floats, min() is the smallest positive normal value, about 1.18e-38, and not the
            // most negative one. It suits the resolution default, while the lower bound needs
            // lowest(), about -3.4e38.
            return DecimalPropertyType::create(attributeOr(e, ATTR_min, std::numeric_limits<float>::lowest()),
                                               attributeOr(e, ATTR_max, std::numeric_limits<float>::max()),
                                               attributeOr(e, ATTR_res, std::numeric_limits<float>::min()));
        };
        m_creators[TAG_date] = [](const Reader&) { return DatePropertyType::create(); };
        m_creators[TAG_filesize] = [](const Reader&) { return FileSizePropertyType::create(); };
        m_creators[TAG_username] = [](const Reader&) { return UserNamePropertyType::create(); };
        m_creators[TAG_group] = [](const Reader&) { return GroupPseudoPropertyType::create(); };
        m_creators[TAG_content] = [](const Reader&) { return ContentSearchPropertyType::create(); };
        m_creators[TAG_templateName] = [](const Reader&) { return TemplateNamePropertyType::create(); };
    }

    PropertyDefList parse(const Reader& root)
    {
        // The order of the passes matters. Types must be registered before readMetaTag looks them
        // up, wherever they stand in the document. If a pick list and a typedef share a name, the
        // pick list is kept because its pass comes first. Groups also precede tags in the result,
        // whatever their order in the document.
        forEachChild(root, TAG_PickList, [this](const Reader& e) { readPickList(e); });
        forEachChild(root, TAG_Typedef, [this](const Reader& e) { readTypedef(e); });
        forEachChild(root, TAG_Group, [this](const Reader& e) { readGroup(e); });
        forEachChild(root, TAG_MetaTag, [this](const Reader& e) { readMetaTag(e); });
        return m_definitions;
    }

private:
    // Calls the handler directly for each element of that name, so handlers may capture the
    // caller's locals by reference. An exception from a handler ends the loop and reaches the
    // caller.
    static void forEachChild(const Reader& root, const std::string& name,
                             const std::function<void(const Reader&)>& handle)
    {
        for (auto list = root->getTagList(name); list->hasItems(); list->next())
            handle(list->get());
    }

    // The first registration of a name wins; later ones are dropped silently.
    void registerType(const std::string& name, const PropertyTypePtr& type) { m_types.emplace(name, type); }

    // Builds the type described by the single child element of the holder. Only elements with an
    // entry in m_creators are accepted, so a pick list cannot be nested here and has to be
    // registered by name and referred to through the type attribute.
    PropertyTypePtr inlineType(const Reader& holder) const
    {
        Reader child;
        int count = 0;
        // Goes on past the first child just to count, so that a second one is reported rather than
        // ignored.
        for (auto list = holder->getTagList(); list->hasItems(); list->next()) {
            if (count++ == 0)
                child = list->get();
        }
        if (count == 0)
            throw MetaTagException("Missing type for MetaTag: " + holder->getName());
        if (count > 1)
            throw MetaTagException("More than one nested type in MetaTag: " + holder->getName());
        const std::string childName = child->getName();
        // Checked before the lookup, so an unusable name is reported as such and not as an unknown
        // type.
        checkTag(childName);
        const auto creator = m_creators.find(childName);
        if (creator == m_creators.end())
            throw MetaTagException("Unknown type '" + childName + "' in MetaTag: " + holder->getName());
        return creator->second(child);
    }

    void readPickList(const Reader& element)
    {
        const std::string name = requiredAttribute(element, ATTR_name, "Missing attribute: ");
        const std::shared_ptr<PickListType> pickList = PickListType::createSingle();
        if (element->hasAttribute(ATTR_default))
            pickList->setDefaultSelection(element->getAttribute(ATTR_default));
        // The type element is optional, but if present it must hold exactly one nested type, or
        // inlineType throws.
        if (const Reader typeElement = element->openTag(TAG_type))
            pickList->setItemType(inlineType(typeElement));
        forEachChild(element, TAG_Value, [&pickList](const Reader& value) {
            // A value without the allow attribute counts as allowed.
            pickList->addValue(value->getAttribute(ATTR_realvalue), value->getUtf8(),
                               value->getAttribute(ATTR_icon), attributeOr(value, ATTR_allowed, true));
        });
        registerType(name, pickList);
    }

    void readTypedef(const Reader& element)
    {
        const std::string name = requiredAttribute(element, ATTR_name, "Missing Attribute on typedef: ");
        // The typedef element is itself the holder, so it needs exactly one child. That child is
        // built by a creator and not looked up in m_types, so one typedef cannot refer to another
        // by name.
        registerType(name, inlineType(element));
    }

    void readGroup(const Reader& element)
    {
        const std::string tag = requiredAttribute(element, ATTR_group, "Missing Attribute on MetaTag: ");
        checkTag(tag);
        const std::string displayName =
            requiredAttribute(element, ATTR_displayname, "Missing Attribute on MetaTag: ");
        // The defaults form a chain, so these reads must keep their order: editable, queryable and
        // displaycolumn fall back to viewable, and foldermetatag falls back to editable. With only
        // viewable="false" all five are false; with only editable="false" just editable and
        // foldermetatag are.
        const bool viewable = attributeOr(element, ATTR_viewable, true);
        const bool editable = attributeOr(element, ATTR_editable, viewable);
        const bool folderTag = attributeOr(element, ATTR_foldermetatag, editable);
        const bool queryable = attributeOr(element, ATTR_queryable, viewable);
        const bool column = attributeOr(element, ATTR_displaycolumn, viewable);
        // The lookup of "builtin:group" cannot fail, since the constructor registered it. Without
        // a sequence attribute the display name is used in its place. The closing constants stand
        // where readMetaTag passes occurrence, number of lines, extensible, script and allowother,
        // which are not read for groups.
        m_definitions.push_back(std::make_shared<PropertyDef>(
            tag, displayName, m_types.at("builtin:group"), editable, viewable, queryable, column, folderTag,
            element->getAttribute(ATTR_parentgroups), element->getAttribute(ATTR_tooltip),
            attributeOr(element, ATTR_sequence, displayName), 0, 0, 0, std::string(), false));
    }

    void readMetaTag(const Reader& element)
    {
        const std::string tag = requiredAttribute(element, ATTR_tag, "Missing Attribute on MetaTag: ");
        checkTag(tag);
        const std::string displayName =
            requiredAttribute(element, ATTR_displayname, "Missing Attribute on MetaTag: ");
        PropertyTypePtr type;
        // A type attribute takes precedence, and nested type elements are then not looked at.
        // Without it the tag must contain exactly one.
        if (element->hasAttribute(ATTR_type)) {
            const std::string typeName = element->getAttribute(ATTR_type);
            const auto found = m_types.find(typeName);
            if (found != m_types.end())
                type = found->second;
            else {
                // An unknown type name does not stop the parse, unlike an unknown nested type
                // element, which throws: the tag stays in the result as plain text.
                LogServerFmtError("Tag \"{}\" has unknown property type \"{}\", treating as string",
                                  displayName, typeName);
                type = StringPropertyType::create();
            }
        } else
            type = inlineType(element);

        // Same chain of defaults as for groups, but read leniently: viewable="7" means no and
        // switches off the four flags below unless they are given themselves.
        const bool viewable = lenientBoolean(element, ATTR_viewable, true);
        const bool editable = lenientBoolean(element, ATTR_editable, viewable);
        const bool folderTag = lenientBoolean(element, ATTR_foldermetatag, editable);
        const bool queryable = lenientBoolean(element, ATTR_queryable, viewable);
        const bool column = lenientBoolean(element, ATTR_displaycolumn, viewable);
        int numberOfLines = attributeOr(element, ATTR_numberoflines, 0);
        // For these two tags a missing attribute and an explicit 0 both become -1, while a given
        // count such as 3 is kept. Other tags keep their 0.
        if ((tag == WebDAV::PropertyNames::Comment || tag == s_textEmailTag) && numberOfLines == 0)
            numberOfLines = -1;
        m_definitions.push_back(std::make_shared<PropertyDef>(
            tag, displayName, type, editable, viewable, queryable, column, folderTag,
            element->getAttribute(ATTR_parentgroups), element->getAttribute(ATTR_tooltip),
            attributeOr(element, ATTR_sequence, displayName), attributeOr(element, ATTR_occurrence, 0),
            numberOfLines, attributeOr(element, ATTR_extensible, 0), element->getAttribute(ATTR_script),
            lenientBoolean(element, ATTR_allowother, false)));
    }

    // Keyed by the name that a tag's type attribute uses; emplace keeps the first entry for a
    // name.
    std::map<std::string, PropertyTypePtr> m_types;
    // Keyed by the qualified element name of a nested type, a separate set of names from m_types.
    std::map<std::string, std::function<PropertyTypePtr(const Reader&)>> m_creators;
    PropertyDefList m_definitions;
};

} // namespace

PropertyDefList MetaTagParser::parse(const std::shared_ptr<const IStructuredReader>& root)
{
    // A fresh state per call keeps types and definitions of one document out of the next.
    ParseState state;
    return state.parse(root);
}

bool MetaTagParser::isValidTagName(const std::string& name)
{
    // Applies the same test as the parse does, but answers with false where checkTag would throw.
    return validTagName(name);
}

// A null property and one without a list element both give an empty result, so callers cannot tell
// these cases from an empty list.
MetaTagList MetaTagParser::readMetaTagProperty(const std::shared_ptr<const IStructuredReader>& property,
                                               const PropertyDefList& definitions)
{
    MetaTagList tags;
    if (!property)
        return tags;
    const Reader list = property->openTag(WebDAV::MetaTag::MetaTagList);
    if (!list)
        return tags;
    for (auto items = list->getTagList(WebDAV::MetaTag::MetaTag); items->hasItems(); items->next()) {
        const Reader item = items->get();
        const PropertyDefPtr definition = definitions.find(item->getAttribute(WebDAV::MetaTag::TagAttribute));
        // Names without a definition are skipped silently. Saving the returned list therefore
        // leaves them out.
        if (!definition)
            continue;
        // A missing mandatory attribute means the tag is optional.
        tags.push_back(std::make_shared<MetaTag>(
            definition, attributeOr(item, WebDAV::MetaTag::MandatoryAttribute, false)));
    }
    return tags;
}

// Writes one list element with one item per tag, in list order, in the form readMetaTagProperty
// reads. The mandatory flag is written even when false. Entries are dereferenced without a test,
// so the list must not hold null pointers.
void MetaTagListSerializer::save(IStructuredWriter* writer) const
{
    IStructuredWriter::Tag list(writer, WebDAV::MetaTag::MetaTagList);
    for (const std::shared_ptr<MetaTag>& tag : m_list) {
        IStructuredWriter::Tag item(writer, WebDAV::MetaTag::MetaTag);
        writer->addAttribute(WebDAV::MetaTag::TagAttribute, tag->getTagName());
        writer->addAttribute(WebDAV::MetaTag::MandatoryAttribute, tag->isMandatory());
    }
}

std::shared_ptr<const IStructuredSerializable> MetaTagList::serializable() const
{
    return std::make_shared<MetaTagListSerializer>(*this);
}

} // namespace VelLox::Properties
