/*
 * Builds, splits and normalises paths as edits on one string, m_path. The base class does the text
 * work and asks the flavour for its separator and wildcard through virtual calls; the flavours'
 * addPath() and addWild() only forward to it and return their own type, so calls can be chained.
 * FileName runs normalise() in its text and copy constructors, while UrlName leaves its text
 * alone. absolute() is the one step that consults the system, for the current folder.
 */
#include "common/FileName.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/System.h"

#include <ostream>

namespace VelLox {

namespace {

// NUL needs its own test because s_pathSepList holds only "/".
bool isSeparatorOrNul(char c)
{
    return c == '\0' || BaseFileName::s_pathSepList.find(c) != std::string_view::npos;
}

} // namespace

std::string BaseFileName::serializeString() const
{
    return m_path;
}

void BaseFileName::deserializeString(const std::string& text)
{
    m_path = text;
}

BaseFileName& BaseFileName::addPath(const std::string& component)
{
    if (component.empty())
        return *this;
    // Stripping first and adding afterwards gives one separator whether or not the left side ends
    // in one: "/a" and "/a/" with "b" both become "/a/b". An empty path gains no separator, so "b"
    // stays relative, and "/" keeps its own, giving "/b".
    stripTrailingSlash();
    if (!isSeparatorOrNul(component.front()))
        addSlash();
    m_path += component;
    return *this;
}

std::vector<std::string> BaseFileName::getPathParts() const
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= m_path.size()) {
        auto end = m_path.find_first_of(s_pathSepList, start);
        if (end == std::string::npos)
            end = m_path.size();
        // An empty stretch is skipped: in "/a//b" the separators at 0, 2 and 3 leave only "a" and
        // "b". After the last part, end is the size, so start passes it and the loop ends.
        if (end > start)
            parts.push_back(m_path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

BaseFileName& BaseFileName::addWild()
{
    return addPath(std::string(getWildCard()));
}

bool BaseFileName::hasTrailingSlash() const
{
    if (m_path.empty())
        return false;
    const char last = m_path.back();
    return last == '/' || last == '\0';
}

void BaseFileName::stripTrailingSlash()
{
    if (m_path.size() >= 2 && hasTrailingSlash())
        m_path.pop_back();
}

void BaseFileName::addSlash()
{
    if (!m_path.empty() && !hasTrailingSlash())
        m_path += getPathSep();
}

void BaseFileName::convertSlashes()
{
    const char sep = getPathSep();
    // The replacement is itself in the list, so the search must resume one past it or the loop
    // would never end.
    for (auto pos = m_path.find_first_of(s_pathSepList); pos != std::string::npos;
         pos = m_path.find_first_of(s_pathSepList, pos + 1))
        m_path[pos] = sep;
}

std::string BaseFileName::getPathString() const
{
    const auto pos = m_path.find_last_of(s_pathSepList);
    if (pos == std::string::npos)
        return {};
    if (pos == 0)
        return std::string(1, m_path[0]);
    return m_path.substr(0, pos);
}

std::string BaseFileName::getBaseName() const
{
    if (!hasTrailingSlash()) {
        const auto pos = m_path.find_last_of(s_pathSepList);
        return pos == std::string::npos ? m_path : m_path.substr(pos + 1);
    }
    const auto n = m_path.size();
    // Look for the separator before the trailing one; a one-character text is searched whole.
    const auto searchFrom = n >= 2 ? n - 2 : std::string::npos;
    const auto pos = m_path.find_last_of(s_pathSepList, searchFrom);
    if (pos == std::string::npos)
        return m_path.substr(0, n - 1);
    // Either two separators end the text, as in "a//", or "/" is all of it; for "/" the length
    // computed below would wrap around.
    if (pos + 2 >= n)
        return {};
    // For "/a/b/", n is 5 and the search back from index 3 finds 2, so one character from index 3
    // is taken: "b".
    return m_path.substr(pos + 1, n - pos - 2);
}

BaseFileName& BaseFileName::operator=(const BaseFileName& other)
{
    m_path = other.m_path;
    return *this;
}

bool operator==(const BaseFileName& a, const BaseFileName& b)
{
    return a.str() == b.str();
}

std::ostream& operator<<(std::ostream& out, const BaseFileName& name)
{
    return out << name.str();
}

const FileName FileName::Null;

FileName::FileName(const std::string& text) : BaseFileName(text)
{
    normalise();
}

// A null pointer gives the empty path.
FileName::FileName(const char* text) : BaseFileName(std::string(text ? text : ""))
{
    normalise();
}

// Copying normalises again, so a trailing separator left by addPath() or deserializeString() is
// missing from the copy.
FileName::FileName(const FileName& other) : BaseFileName(other)
{
    normalise();
}

FileName::FileName(const BaseFileName& other) : BaseFileName(other.str())
{
    normalise();
}

FileName FileName::createFromUtf8(const char* text)
{
    return FileName(text);
}

void FileName::normalise()
{
    stripTrailingSlash();
    convertSlashes();
}

FileName& FileName::addPath(const std::string& component)
{
    BaseFileName::addPath(component);
    return *this;
}

FileName& FileName::addWild()
{
    BaseFileName::addWild();
    return *this;
}

FileName FileName::getPath() const
{
    return FileName(getPathString());
}

FileName FileName::absolute() const
{
    if (m_path.empty())
        return System::getCurrentDirectory();
    // A leading separator already makes the path absolute. Otherwise the texts are only joined, so
    // "." and ".." stay in the result.
    if (isSeparatorOrNul(m_path.front()))
        return *this;
    FileName result = System::getCurrentDirectory();
    result.addPath(m_path);
    return result;
}

UrlName& UrlName::addPath(const std::string& component)
{
    BaseFileName::addPath(component);
    return *this;
}

UrlName& UrlName::addWild()
{
    BaseFileName::addWild();
    return *this;
}

UrlName UrlName::getPath() const
{
    return UrlName(getPathString());
}

void structuredSave(IStructuredWriter* writer, const FileName& name)
{
    writer->addString(name.str());
}

void structuredSave(IStructuredWriter& writer, const FileName& name)
{
    writer.addString(name.str());
}

bool structuredLoad(const IStructuredReader& reader, FileName* name)
{
    *name = FileName(reader.getUtf8());
    return true;
}

bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, FileName* name)
{
    return structuredLoad(*reader, name);
}

} // namespace VelLox
