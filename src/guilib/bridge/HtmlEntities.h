#pragma once

#include <optional>
#include <string_view>

namespace VelLox::Gui {

// The named character entities of XHTML 1.0.
namespace HtmlEntities {

// The character of one of the 253 named entities, by its name without "&" and ";".
std::optional<char16_t> characterForName(std::u16string_view name);
// The entity name of a character of the special set (quot, amp, lt, ... euro), the one set that encoding
// uses.
std::optional<std::u16string_view> specialNameForCharacter(char16_t character);

} // namespace HtmlEntities

} // namespace VelLox::Gui
