#pragma once

#include <string>
#include <string_view>

namespace VelLox {

// Unicode simple case folding of each code point, as the interface compares names without case: "Äpfel" and
// "äpfel" fold alike. Bytes that are not valid UTF-8 are kept, ASCII letters among them lowered. Never
// throws.
std::string foldCase(std::string_view utf8);

// Two names that are namesakes on a server that ignores case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

} // namespace VelLox
