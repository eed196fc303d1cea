#pragma once

#include "common/IStringSerializable.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VelLox {

class IStructuredReader;
class IStructuredWriter;

// A path held as UTF-8 text. The flavours decide how text is normalised on construction and which
// separator and wildcard they use; everything else works on the text alone.
class BaseFileName : public IStringSerializable
{
public:
    // Characters that count as separators when a path is split or searched.
    static constexpr std::string_view s_pathSepList = "/";
    static constexpr std::string_view s_unixWildCard = "*";

    ~BaseFileName() override = default;

    std::string serializeString() const override;
    // Takes the text as it stands, without the flavour's normalisation.
    void deserializeString(const std::string& text) override;

    // Appends one component with a single separator between; an empty component changes nothing.
    virtual BaseFileName& addPath(const std::string& component);
    // The non-empty components in order.
    virtual std::vector<std::string> getPathParts() const;
    virtual BaseFileName& addWild();
    virtual char getPathSep() const = 0;
    virtual std::string_view getWildCard() const = 0;

    const std::string& str() const { return m_path; }
    std::string toUtf8() const { return m_path; }
    bool empty() const { return m_path.empty(); }
    // A trailing NUL counts as a separator as well.
    bool hasTrailingSlash() const;
    // Removes one trailing separator, but never from a path of a single character ("/" stays "/").
    void stripTrailingSlash();
    void addSlash();
    void convertSlashes();
    // The text before the last separator: "/" when that is the first character, empty when there is none.
    std::string getPathString() const;
    // The last component, without a trailing separator.
    std::string getBaseName() const;

    BaseFileName& operator=(const BaseFileName& other);

protected:
    BaseFileName() = default;
    explicit BaseFileName(std::string text) : m_path(std::move(text)) {}
    BaseFileName(const BaseFileName& other) = default;

    std::string m_path;
};

bool operator==(const BaseFileName& a, const BaseFileName& b);
std::ostream& operator<<(std::ostream& out, const BaseFileName& name);

// A file or folder on the local disk. Every constructor drops one trailing separator.
class FileName : public BaseFileName
{
public:
    // No file at all.
    static const FileName Null;

    FileName() = default;
    FileName(const std::string& text);
    FileName(const char* text);
    FileName(const FileName& other);
    FileName(const BaseFileName& other);
    FileName& operator=(const FileName& other) = default;

    static FileName createFromUtf8(const char* text);

    FileName& addPath(const std::string& component) override;
    FileName& addWild() override;
    char getPathSep() const override { return '/'; }
    std::string_view getWildCard() const override { return s_unixWildCard; }

    // The parent folder.
    FileName getPath() const;
    // Relative paths (and the empty path) are taken from the current working folder.
    FileName absolute() const;

private:
    void normalise();
};

// A path on the server. Its text is kept exactly as given, trailing separator included.
class UrlName : public BaseFileName
{
public:
    UrlName() = default;
    UrlName(const std::string& text) : BaseFileName(text) {}
    UrlName(const char* text) : BaseFileName(std::string(text)) {}
    UrlName(const UrlName& other) = default;
    UrlName& operator=(const UrlName& other) = default;

    UrlName& addPath(const std::string& component) override;
    UrlName& addWild() override;
    char getPathSep() const override { return '/'; }
    std::string_view getWildCard() const override { return s_unixWildCard; }

    UrlName getPath() const;
};

// The path text is the element's text; loading normalises it as a FileName does and always succeeds.
void structuredSave(IStructuredWriter* writer, const FileName& name);
void structuredSave(IStructuredWriter& writer, const FileName& name);
bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, FileName* name);
bool structuredLoad(const IStructuredReader& reader, FileName* name);

} // namespace VelLox
