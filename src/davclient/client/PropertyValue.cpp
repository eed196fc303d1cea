/*
 * Implements a value with three states told apart by m_reader alone: null, the address of a static
 * marker for a plain text in m_text, or a heap cell owned by this value that holds a shared
 * reader. Construction, copy, move and destruction keep that ownership straight, and the read
 * methods answer for a text themselves or pass the call on to the reader.
 */
#include "davclient/client/PropertyValue.h"

#include "common/StringUtil.h"
#include "davclient/client/PropertyElement.h"

#include <utility>

namespace VelLox::DavClient {

namespace {

// Just the address matters: it marks a plain text. The empty pointer behind it must not be read
// through, so isPlain() is tested before m_reader is followed.
const std::shared_ptr<const IStructuredReader>* plainMarker()
{
    static const std::shared_ptr<const IStructuredReader> s_marker;
    return &s_marker;
}

// The children and attributes of a plain text: none, as an empty document element has.
const std::shared_ptr<const PropertyElement>& emptyElement()
{
    static const auto s_empty = std::make_shared<const PropertyElement>(PropertyName());
    return s_empty;
}

} // namespace

PropertyValue::PropertyValue(std::string text) : m_text(std::move(text)), m_reader(plainMarker()) {}

// An empty pointer gives a null value, not a cell with an empty pointer inside; the read methods
// rely on this when they dereference twice.
PropertyValue::PropertyValue(std::shared_ptr<const IStructuredReader> reader)
    : m_reader(reader ? new Reader(std::move(reader)) : nullptr)
{
}

// A reader value gets a cell of its own, but both cells share one reader. Null and the marker are
// copied as they are.
PropertyValue::PropertyValue(const PropertyValue& other)
    : IStructuredReader(other), m_text(other.m_text),
      m_reader(other.isReader() ? new Reader(*other.m_reader) : other.m_reader)
{
}

// The source becomes a null value, not an empty text: it tests false and its destructor has
// nothing to delete.
PropertyValue::PropertyValue(PropertyValue&& other) noexcept
    : IStructuredReader(other), m_text(std::move(other.m_text)),
      m_reader(std::exchange(other.m_reader, nullptr))
{
}

PropertyValue& PropertyValue::operator=(const PropertyValue& other)
{
    // The copy is complete before the old content goes, so a failed allocation leaves this value
    // unchanged.
    if (this != &other)
        *this = PropertyValue(other);
    return *this;
}

PropertyValue& PropertyValue::operator=(PropertyValue&& other) noexcept
{
    if (this != &other) {
        if (isReader())
            delete m_reader;
        m_text = std::move(other.m_text);
        m_reader = std::exchange(other.m_reader, nullptr);
    }
    return *this;
}

PropertyValue::~PropertyValue()
{
    if (isReader())
        delete m_reader;
}

bool PropertyValue::isPlain() const
{
    return m_reader == plainMarker();
}

std::shared_ptr<const IStructuredReader> PropertyValue::reader(const PropertyName& name) const
{
    // A text gives a new element at each call; a held reader is shared and ignores `name`.
    if (isPlain())
        return std::make_shared<PropertyElement>(name, m_text);
    return m_reader ? *m_reader : nullptr;
}

const PropertyElement* PropertyValue::element() const
{
    return isReader() ? dynamic_cast<const PropertyElement*>(m_reader->get()) : nullptr;
}

// This and the reads below need a value that is not null, since anything but a plain text goes
// through m_reader. Test the value first.
std::u32string PropertyValue::getUnicodeString(const std::string& name) const
{
    return isPlain() ? std::u32string() : (*m_reader)->getUnicodeString(name);
}

std::string PropertyValue::getUtf8String(const std::string& name) const
{
    return isPlain() ? std::string() : (*m_reader)->getUtf8String(name);
}

std::string PropertyValue::getAttribute(const std::string& name) const
{
    return isPlain() ? std::string() : (*m_reader)->getAttribute(name);
}

std::u32string PropertyValue::getUnicode() const
{
    return isPlain() ? StringUtil::toUnicode(m_text) : (*m_reader)->getUnicode();
}

std::string PropertyValue::getUtf8() const
{
    return isPlain() ? m_text : (*m_reader)->getUtf8();
}

bool PropertyValue::hasAttribute(const std::string& name) const
{
    return !isPlain() && (*m_reader)->hasAttribute(name);
}

bool PropertyValue::hasTag(const std::string& name) const
{
    return !isPlain() && (*m_reader)->hasTag(name);
}

std::shared_ptr<const IStructuredReader> PropertyValue::openTag(const std::string& name) const
{
    return isPlain() ? nullptr : (*m_reader)->openTag(name);
}

std::shared_ptr<IStructuredReaderList> PropertyValue::getTagList() const
{
    // A text answers with the lists of a shared empty element, so callers can loop without a null
    // check.
    return isPlain() ? emptyElement()->getTagList() : (*m_reader)->getTagList();
}

std::shared_ptr<IStructuredReaderList> PropertyValue::getTagList(const std::string& name) const
{
    return isPlain() ? emptyElement()->getTagList(name) : (*m_reader)->getTagList(name);
}

std::shared_ptr<IAttributeList> PropertyValue::getAttributeList() const
{
    return isPlain() ? emptyElement()->getAttributeList() : (*m_reader)->getAttributeList();
}

std::string PropertyValue::getName() const
{
    return isPlain() ? std::string() : (*m_reader)->getName();
}

std::string PropertyValue::getLocalName() const
{
    return isPlain() ? std::string() : (*m_reader)->getLocalName();
}

} // namespace VelLox::DavClient
