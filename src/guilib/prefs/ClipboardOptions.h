#pragma once

#include <cstdint>

namespace VelLox::Gui {

// Which links the copy-link command puts on the clipboard: link kinds, path forms, clipboard formats, and
// whether the user picks the format each time. A plain value; copies are independent.
class ClipboardOptions
{
public:
    // Bits of format().
    static constexpr std::uint64_t FormatRTF = 1;
    static constexpr std::uint64_t FormatURL = 2; // plain text
    static constexpr std::uint64_t FormatHTML = 4;
    // Bits of scope().
    static constexpr std::uint64_t ScopeLocal = 1; // the client's own "x-vellox" link
    static constexpr std::uint64_t ScopeUniversal = 2;
    // Bits of pathType().
    static constexpr std::uint64_t PathTypeID = 1;
    static constexpr std::uint64_t PathTypePath = 2;

    bool askForFormat() const { return m_askForFormat; }
    void setAskForFormat(bool ask) { m_askForFormat = ask; }
    std::uint64_t format() const { return m_format; }
    void setFormat(std::uint64_t format) { m_format = format; }
    std::uint64_t scope() const { return m_scope; }
    void setScope(std::uint64_t scope) { m_scope = scope; }
    std::uint64_t pathType() const { return m_pathType; }
    void setPathType(std::uint64_t pathType) { m_pathType = pathType; }

    friend bool operator==(const ClipboardOptions&, const ClipboardOptions&) = default;

private:
    bool m_askForFormat = false;
    std::uint64_t m_format = FormatRTF | FormatURL;
    std::uint64_t m_scope = ScopeUniversal;
    std::uint64_t m_pathType = PathTypeID;
};

} // namespace VelLox::Gui
