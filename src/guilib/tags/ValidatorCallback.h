#pragma once

#include <QtCore/QString>

#include <functional>

namespace VelLox::Gui {

// The owner's say on whether a text is acceptable. The function carries its target: an owner that may go
// first captures a QPointer and answers false once it is gone. No function accepts every text.
class ValidatorCallback
{
public:
    using Validator = std::function<bool(const QString& text)>;

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    bool hasValidator() const { return bool(m_validator); }
    bool isValid(const QString& text) const { return !m_validator || m_validator(text); }

private:
    Validator m_validator;
};

} // namespace VelLox::Gui
