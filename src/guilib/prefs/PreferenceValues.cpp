/*
 * Converts setting values to plain types: toBoolean relies on toInteger and that on toNumber, so
 * one set of parsing rules serves all three, while toText and toStringList work on the variant
 * directly.
 */
#include "guilib/prefs/PreferenceValues.h"

#include <QStringList>

namespace VelLox::Gui::PreferenceValues {

namespace {

std::optional<qint64> textNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return 1;
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok);
    if (ok)
        return number;
    // Reached by text such as "2.7", which toLongLong rejects; the cast drops the fraction and
    // gives 2.
    const double real = trimmed.toDouble(&ok);
    if (ok)
        return static_cast<qint64>(real);
    return std::nullopt;
}

} // namespace

std::optional<qint64> toNumber(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    // Text takes its own path because QVariant's conversion to a number does not accept "yes" or
    // "true".
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return textNumber(value.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        return number;
    return std::nullopt;
}

qint64 toInteger(const QVariant& value)
{
    // Absent and unreadable values merge with a stored 0 here; toNumber keeps them apart.
    return toNumber(value).value_or(0);
}

bool toBoolean(const QVariant& value)
{
    return toInteger(value) != 0;
}

QString toText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QStringList toStringList(const QVariant& value)
{
    if (!value.isValid())
        return {};
    // An empty but valid text becomes a list holding one empty string.
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    return value.toStringList();
}

} // namespace VelLox::Gui::PreferenceValues
