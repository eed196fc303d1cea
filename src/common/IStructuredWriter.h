#pragma once

#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace VelLox {

class IStructuredSerializable;

// Builds a tree of elements: the first startTag opens the root, every startTag opens a child of the
// current element, endTag returns to its parent. Names are qualified as for IStructuredReader.
class IStructuredWriter
{
public:
    virtual ~IStructuredWriter() = default;

    virtual void startTag(const std::string& name) = 0;
    virtual void endTag() = 0;
    virtual void addAttributeString(const std::string& name, const std::string& value) = 0;
    virtual void addString(const std::string& text) = 0;
    virtual void addStringView(std::string_view text) = 0;
    virtual void addXML(const std::string& xml) = 0;

    // An element holding `text`; nothing at all when the text is empty.
    void save(const std::string& name, const std::string& text);

    // Writes the value as text: integers in decimal, bool as "1" or "0", other types by operator<<.
    template <typename T> void add(const T& value) { addString(formatValue(value)); }

    template <typename K, typename T> void addAttribute(const K& name, const T& value)
    {
        addAttributeString(std::string(name), formatValue(value));
    }

    // Element `name` holding what the object saves; nothing when `object` is null.
    void serializeElementStructuredSerializable(const std::string& name,
                                                const IStructuredSerializable* object);

    template <typename T> static std::string formatValue(const T& value)
    {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value;
        return out.str();
    }

    // Opens an element for its lifetime, so it is closed on every way out of the scope. An error from
    // closing is swallowed: a destructor must not throw.
    class Tag
    {
    public:
        Tag(IStructuredWriter* writer, const std::string& name);
        Tag(IStructuredWriter& writer, const std::string& name) : Tag(&writer, name) {}
        ~Tag();
        Tag(const Tag&) = delete;
        Tag& operator=(const Tag&) = delete;

    private:
        IStructuredWriter* m_writer;
    };
};

} // namespace VelLox
