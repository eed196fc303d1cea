#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace VelLox::Gui {

// One choice offered for a tag: the text shown, the value stored and whether it may still be taken.
class OCChoice
{
public:
    OCChoice(QString value, bool allowed, QString realValue)
        : m_value(std::move(value)), m_realValue(std::move(realValue)), m_allowed(allowed)
    {
    }

    const QString& value() const { return m_value; }
    const QString& realValue() const { return m_realValue; }
    bool allowed() const { return m_allowed; }

    bool operator==(const OCChoice& other) const = default;

private:
    QString m_value;
    QString m_realValue;
    bool m_allowed;
};

// nullopt: the definition offers no choices at all (unlike an empty list).
using OCChoiceList = std::optional<QList<OCChoice>>;

} // namespace VelLox::Gui
