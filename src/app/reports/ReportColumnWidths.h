#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <tuple>
#include <vector>

namespace VelLox::Platform {
class UserDefaults;
}

namespace VelLox::App {

// The user default "ReportColumnWidths": column heading to width, and "*" to the report window's size,
// shared by all reports. Kept as one JSON text so that headings with "/", "=" or any letter come back as
// they were written.
namespace ReportColumnWidths {

inline const QString s_key = QStringLiteral("ReportColumnWidths");
inline const QString s_sizeKey = QStringLiteral("*");
inline constexpr QSize s_defaultSize{1000, 800};

QVariantMap read(const Platform::UserDefaults* defaults);
void write(Platform::UserDefaults* defaults, const QVariantMap& widths);
// The "*" entry read as "%i,%i" of one to four digits each; nothing when it does not match.
std::optional<QSize> sizeEntry(const QVariantMap& widths);
QString sizeText(const QSize& size);

struct ShownColumn
{
    QString identifier;
    QString heading;
    int width = 0;
};
// Stores the widths of the answer's columns that differ from the stored ones: only columns "F..." with
// a heading that does not begin with "_", and never a zero width (a hidden column would otherwise set
// another report's visible column of that heading to nothing). True when something changed.
bool updateWidths(QVariantMap& widths, const std::vector<ShownColumn>& columns);

} // namespace ReportColumnWidths
} // namespace VelLox::App
