/*
 * Loads and stores the map of column widths and window size, and turns its size entry into a QSize
 * and back into text. A caller reads the map, changes it through updateWidths or with a new size
 * text, and hands it to write. Nothing is kept between calls, so a change that is not written is
 * lost.
 */
#include "app/reports/ReportColumnWidths.h"

#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace VelLox::App::ReportColumnWidths {

QVariantMap read(const Platform::UserDefaults* defaults)
{
    if (!defaults)
        return {};
    const QVariant stored = defaults->value(s_key);
    // A stored map is taken as it is. Anything else is parsed as JSON, and text that holds no JSON
    // object gives an empty map.
    if (stored.typeId() == QMetaType::QVariantMap)
        return stored.toMap();
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object().toVariantMap();
}

void write(Platform::UserDefaults* defaults, const QVariantMap& widths)
{
    if (defaults)
        defaults->setValue(
            s_key, QString::fromUtf8(
                       QJsonDocument(QJsonObject::fromVariantMap(widths)).toJson(QJsonDocument::Compact)));
}

std::optional<QSize> sizeEntry(const QVariantMap& widths)
{
    // Anchored at both ends: "1000,800" matches, while "-5,800" and "10000,800" do not.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,4}),([0-9]{1,4})$"));
    if (!widths.contains(s_sizeKey))
        return std::nullopt;
    const auto match = pattern.match(widths.value(s_sizeKey).toString());
    if (!match.hasMatch())
        return std::nullopt;
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1,%2").arg(size.width()).arg(size.height());
}

bool updateWidths(QVariantMap& widths, const std::vector<ShownColumn>& columns)
{
    bool changed = false;
    for (const auto& column : columns) {
        if (!column.identifier.startsWith(QLatin1Char('F')) || column.heading.isEmpty() ||
            column.heading.startsWith(QLatin1Char('_')) || column.width <= 0)
            continue;
        // -1 cannot equal a width that passed the test above, so a heading not yet stored counts
        // as a change.
        const int stored = widths.contains(column.heading) ? widths.value(column.heading).toInt() : -1;
        if (stored != column.width) {
            widths.insert(column.heading, column.width);
            changed = true;
        }
    }
    return changed;
}

} // namespace VelLox::App::ReportColumnWidths
