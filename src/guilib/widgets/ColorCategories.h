#pragma once

#include <QColor>
#include <QString>

namespace VelLox::Gui {

// Status colours, opaque, made anew on every call.
QColor vl_shareExpiredColor();
QColor vl_checkedInStatusColor();
QColor vl_checkedOutStatusColor();
QColor vl_connectedStatusColor();
QColor vl_disconnectedStatusColor();

// "{r, g, b}" with each component × 65536, truncated and kept at most 65535 (1.0 gives 65535).
QString RGBString(const QColor& colour);

} // namespace VelLox::Gui
