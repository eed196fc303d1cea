/*
 * Implements the reader interface over a small tree in which each element holds its children by
 * value. Look-ups scan the direct children or attributes in order and take the first match; a
 * failed one gives an empty string or a null pointer. Lists are cursors, used as hasItems(),
 * get(), next(). A child list shares ownership of its element and an attribute list copies the
 * attributes, so both stay usable after the caller lets go of the element.
 */
#include "davclient/client/PropertyElement.h"

#include "common/StringUtil.h"
#include "common/XML.h"
#include "davclient/client/HeapSize.h"

namespace VelLox::DavClient {

namespace {

// Children of one element, all of them or those of one name; the list keeps the element alive.
class ChildList : public IStructuredReaderList
{
public:
    ChildList(std::shared_ptr<const PropertyElement> parent, std::string filter)
        : m_parent(std::move(parent)), m_filter(std::move(filter))
    {
    }

    // Also does the skipping: it moves m_index, hence mutable, to the next child that fits the
    // filter. For children a, b, a and the filter "a", a next() from the first leaves the index on
    // b, and this call moves it to the last a. next() steps by one child only, so call hasItems()
    // or get() between two next() calls.
    bool hasItems() const override
    {
        const auto& children = m_parent->children();
        while (m_index < children.size() && !m_filter.empty() && !(children[m_index].name() == m_filter))
            ++m_index;
        return m_index < children.size();
    }
    void next() override
    {
        if (m_index < m_parent->children().size())
            ++m_index;
    }
    std::shared_ptr<const IStructuredReader> get() const override
    {
        // Calling hasItems() here puts the index on a match even if the caller did not ask first;
        // past the end the result is null.
        if (!hasItems())
            return nullptr;
        return std::make_shared<PropertyElement>(m_parent->children()[m_index]);
    }

private:
    std::shared_ptr<const PropertyElement> m_parent;
    std::string m_filter;
    mutable std::size_t m_index = 0;
};

// Walks its own copy of the attributes. Past the end getName() and getValue() throw
// std::out_of_range through at(), where ChildList::get() returns null.
class AttributeList : public IAttributeList
{
public:
    explicit AttributeList(std::vector<PropertyElement::Attribute> attributes)
        : m_attributes(std::move(attributes))
    {
    }

    bool hasItems() const override { return m_index < m_attributes.size(); }
    void next() override { ++m_index; }
    std::string getName() const override
    {
        const auto& attribute = m_attributes.at(m_index);
        return XML::makeName(attribute.qualifiedName, attribute.namespaceUri);
    }
    std::string getValue() const override { return m_attributes.at(m_index).value; }

private:
    std::vector<PropertyElement::Attribute> m_attributes;
    std::size_t m_index = 0;
};

// The part after the last slash, so "a/b/c" gives "c"; a name without a slash comes back whole.
// The result points into the argument and must not outlive it.
std::string_view localPart(std::string_view name)
{
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

PropertyElement::PropertyElement(PropertyName name, std::string text) : m_name(name), m_text(std::move(text))
{
}

bool PropertyElement::operator==(const PropertyElement& other) const
{
    return m_name == other.m_name && m_text == other.m_text && m_attributes == other.m_attributes &&
           m_children == other.m_children;
}

// Copies the whole subtree. The copy starts without a shared owner, so shared() copies again until
// a shared pointer holds it.
PropertyElement::PropertyElement(const PropertyElement& other)
    : IStructuredReader(other), enable_shared_from_this(), m_name(other.m_name), m_text(other.m_text),
      m_attributes(other.m_attributes), m_children(other.m_children)
{
}

PropertyElement& PropertyElement::operator=(const PropertyElement& other)
{
    m_name = other.m_name;
    m_text = other.m_text;
    m_attributes = other.m_attributes;
    m_children = other.m_children;
    return *this;
}

// Must stay noexcept: a growing vector moves its elements only then and would otherwise copy every
// child with its subtree.
PropertyElement::PropertyElement(PropertyElement&& other) noexcept
    : m_name(other.m_name), m_text(std::move(other.m_text)), m_attributes(std::move(other.m_attributes)),
      m_children(std::move(other.m_children))
{
}

PropertyElement::~PropertyElement() = default;

std::size_t PropertyElement::heapSize() const
{
    // Uses capacity, not size, since reserved slots take memory too: 3 children in a block for 4
    // count as 4 slots. The children themselves lie in that block, so the loop below adds only
    // what each one holds beyond it.
    std::size_t size = heapBlock(m_text) + heapBlock(m_attributes.capacity() * sizeof(Attribute)) +
                       heapBlock(m_children.capacity() * sizeof(PropertyElement));
    for (const Attribute& attribute : m_attributes)
        size += heapBlock(attribute.qualifiedName) + heapBlock(attribute.namespaceUri) +
                heapBlock(attribute.value);
    for (const PropertyElement& child : m_children)
        size += child.heapSize();
    return size;
}

PropertyElement& PropertyElement::addChild(PropertyName name)
{
    return m_children.emplace_back(name);
}

// Looks at direct children only. The pointer leads into m_children and is good until that vector
// changes.
const PropertyElement* PropertyElement::findChild(const std::string& name) const
{
    for (const PropertyElement& child : m_children)
        if (child.m_name == name)
            return &child;
    return nullptr;
}

std::shared_ptr<const PropertyElement> PropertyElement::shared() const
{
    // An element inside its parent's m_children has no shared owner, so lock() gives null and a
    // copy is made; shared_from_this() would throw there.
    if (auto self = weak_from_this().lock())
        return self;
    return std::make_shared<PropertyElement>(*this);
}

std::u32string PropertyElement::getUnicodeString(const std::string& name) const
{
    return StringUtil::toUnicode(getUtf8String(name));
}

// A missing child and a child without text both give an empty string; hasTag() tells them apart.
// Text of deeper elements is not included.
std::string PropertyElement::getUtf8String(const std::string& name) const
{
    const PropertyElement* child = findChild(name);
    return child ? child->m_text : std::string();
}

std::string PropertyElement::getAttribute(const std::string& name) const
{
    // Compared with the name as written, as the document readers do.
    const std::string_view wanted = localPart(name);
    // An attribute written as "x:name" is found by "x:name" or by a name ending in "/x:name", but
    // not by "name" alone.
    for (const Attribute& attribute : m_attributes)
        if (attribute.qualifiedName == wanted)
            return attribute.value;
    return {};
}

std::u32string PropertyElement::getUnicode() const
{
    return StringUtil::toUnicode(m_text);
}

std::string PropertyElement::getUtf8() const
{
    return m_text;
}

bool PropertyElement::hasAttribute(const std::string& name) const
{
    // An attribute with an empty value counts as absent here.
    return !getAttribute(name).empty();
}

bool PropertyElement::hasTag(const std::string& name) const
{
    return findChild(name) != nullptr;
}

std::shared_ptr<const IStructuredReader> PropertyElement::openTag(const std::string& name) const
{
    const PropertyElement* child = findChild(name);
    return child ? std::make_shared<PropertyElement>(*child) : nullptr;
}

std::shared_ptr<IStructuredReaderList> PropertyElement::getTagList() const
{
    // The empty filter stands for all children, so the overload below also lists them all when
    // given an empty name.
    return std::make_shared<ChildList>(shared(), std::string());
}

std::shared_ptr<IStructuredReaderList> PropertyElement::getTagList(const std::string& name) const
{
    return std::make_shared<ChildList>(shared(), name);
}

std::shared_ptr<IAttributeList> PropertyElement::getAttributeList() const
{
    return std::make_shared<AttributeList>(m_attributes);
}

std::string PropertyElement::getName() const
{
    return m_name;
}

std::string PropertyElement::getLocalName() const
{
    return std::string(localPart(m_name.str()));
}

} // namespace VelLox::DavClient
