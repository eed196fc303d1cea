/*
 * Both entry points rewrite the caller's text in place through one stripping step, and the state
 * returned is Acceptable each time, so input is corrected rather than refused.
 */
#include "guilib/tags/VelLoxPropertyValidator.h"

#include "common/XML.h"

#include <algorithm>

namespace VelLox::Gui {

QValidator::State VelLoxPropertyValidator::validate(QString& input, int& position) const
{
    const std::string proposed = input.toStdString();
    const std::string stripped = XML::validateStripString(proposed);
    if (stripped != proposed) {
        input = QString::fromStdString(stripped);
        // Keeps the cursor inside the shortened text: at position 5 with three characters left, it
        // moves to 3.
        position = std::min(position, int(input.size()));
    }
    return Acceptable;
}

void VelLoxPropertyValidator::fixup(QString& input) const
{
    int position = int(input.size());
    validate(input, position);
}

} // namespace VelLox::Gui
