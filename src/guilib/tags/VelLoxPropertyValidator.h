#pragma once

#include <QtGui/QValidator>

namespace VelLox::Gui {

// Keeps every character that XML 1.0 does not allow out of a text field: typed or pasted text is replaced
// by what is left of it once those characters are stripped (tab, line feed and carriage return stay).
class VelLoxPropertyValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};

} // namespace VelLox::Gui
