#include "guilib/tags/TagEditRow.h"

#include <QtCore/QCoreApplication>

namespace VelLox::Gui {

QString TagEditRow::placeholder() const
{
    if (m_propertyDef && m_propertyDef->isDate())
        return QStringLiteral("YYYY-MM-DD");
    if (m_propertyDef && m_propertyDef->isDecimal())
        return QStringLiteral("eg 9999.99");
    if (m_propertyDef && m_propertyDef->isInteger())
        return QStringLiteral("eg 99");
    return QCoreApplication::translate("TagEditRow", "Type tag value here");
}

} // namespace VelLox::Gui
