#pragma once

#include "common/IStructuredSerializable.h"

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

namespace VelLox {

class IStructuredReaderList;
class IAttributeList;

// Read-only view of one element of a structured document. Names are qualified: the namespace URI, "/"
// and the local name ("DAV:/href"), or the local name alone without a namespace; children are found by
// exact byte match of that form. Readers and lists keep their document alive.
//
// Implementations that override getAttribute(name) should add `using IStructuredReader::getAttribute;`
// so the typed getAttribute(name, out) stays visible through the derived class.
class IStructuredReader
{
public:
    virtual ~IStructuredReader() = default;

    // Text of the first child called `name`; empty when there is none.
    virtual std::u32string getUnicodeString(const std::string& name) const = 0;
    virtual std::string getUtf8String(const std::string& name) const = 0;
    // Value of this element's attribute `name`; empty when absent.
    virtual std::string getAttribute(const std::string& name) const = 0;
    // This element's own text.
    virtual std::u32string getUnicode() const = 0;
    virtual std::string getUtf8() const = 0;
    virtual bool hasAttribute(const std::string& name) const = 0;
    virtual bool hasTag(const std::string& name) const = 0;
    // The first child called `name`, or an empty pointer.
    virtual std::shared_ptr<const IStructuredReader> openTag(const std::string& name) const = 0;
    // All children in document order, or only those called `name`.
    virtual std::shared_ptr<IStructuredReaderList> getTagList() const = 0;
    virtual std::shared_ptr<IStructuredReaderList> getTagList(const std::string& name) const = 0;
    virtual std::shared_ptr<IAttributeList> getAttributeList() const = 0;
    virtual std::string getName() const = 0;
    virtual std::string getLocalName() const = 0;

    // Parses this element's own text into `out`.
    template <typename T> bool get(T& out) const { return parseString(getUtf8(), out); }

    // False with `out` untouched when there is no child `name`; otherwise parses the child's text.
    template <typename T> bool get(const std::string& name, T& out) const
    {
        if (!hasTag(name))
            return false;
        return parseString(getUtf8String(name), out);
    }

    // False with `out` untouched when the attribute is absent; otherwise parses its value.
    template <typename K, typename T> bool getAttribute(const K& name, T& out) const
    {
        const std::string key(name);
        if (!hasAttribute(key))
            return false;
        return parseString(getAttribute(key), out);
    }

    // The text of child `name`; false with `out` untouched when there is none.
    bool load(const std::string& name, std::string* out) const;

    // Loads `object` from child `name`: through its own load(reader) member when it has one, otherwise
    // through a free structuredLoad(reader, object) found beside its type. False, without touching the
    // object, when there is no such child.
    template <typename T> bool load(const std::string& name, T* object) const
    {
        const std::shared_ptr<const IStructuredReader> child = openTag(name);
        if (!child)
            return false;
        if constexpr (requires { object->load(child); })
            return object->load(child);
        else
            return structuredLoad(child, object);
    }

    bool deserializeElementStructuredSerializable(const std::string& name,
                                                  IStructuredDeserializable* object) const;

    // Reads one value with stream extraction in the classic locale. Always true: a text that does not
    // start with a number leaves 0 in a numeric output.
    template <typename T> static bool parseString(const std::string& text, T& out)
    {
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        // An empty or blank text never reaches the number parser, which is what stores the 0.
        if constexpr (std::is_arithmetic_v<T>)
            out = T{};
        in >> out;
        return true;
    }
    // "true", "1", "yes" or "false", "0", "no" in any case; anything else is false with `out` untouched.
    static bool parseString(const std::string& text, bool& out);
    static bool parseString(const std::string& text, std::string& out);
};

// Cursor over child readers: while (list->hasItems()) { use(list->get()); list->next(); }
class IStructuredReaderList
{
public:
    virtual ~IStructuredReaderList() = default;
    // True while the cursor stands on an item; may move the cursor forward to the next qualifying item.
    virtual bool hasItems() const = 0;
    virtual void next() = 0;
    virtual std::shared_ptr<const IStructuredReader> get() const = 0;
};

// Cursor over the attributes of one element, used like IStructuredReaderList.
class IAttributeList
{
public:
    virtual ~IAttributeList() = default;
    virtual bool hasItems() const = 0;
    virtual void next() = 0;
    virtual std::string getName() const = 0;
    virtual std::string getValue() const = 0;
};

} // namespace VelLox
