#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace VelLox::Gui {

// The colour names that tag values and report tables use: the two colour lists "Apple" and "Crayons" with
// their own RGB values (they are not Qt's SVG colour names, whose values differ). Main thread or any.
class NamedColours
{
public:
    // The first word of the text (split at spaces; "_" becomes a space, parentheses are dropped, each word
    // capitalised) that names a colour of "Apple", then of "Crayons".
    static std::optional<QColor> colourWithName(const QString& text);
    // One list's colour for an exact, capitalised name.
    static std::optional<QColor> colourInList(const QString& list, const QString& name);
};

} // namespace VelLox::Gui
