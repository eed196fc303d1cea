#include "guilib/tags/TagEditRow.h"

#include "davlib/WebDavNames.h"
#include "guilib/tags/TagValueRange.h"

#include <QtCore/QCoreApplication>

namespace VelLox::Gui {

QString TagEditRow::placeholder() const
{
    if (m_propertyDef && m_propertyDef->isDate())
        return QStringLiteral("YYYY-MM-DD");
    if (m_propertyDef && m_propertyDef->isDecimal())
        return QStringLiteral("eg 9999.99");
    // A bounded number names its range: "eg 99" for a range of 1 to 5 invites a value it refuses.
    if (m_propertyDef && m_propertyDef->isInteger()) {
        const QString range = tagValueRange(m_propertyDef.get());
        return range.isEmpty() ? QStringLiteral("eg 99") : range;
    }
    if (!m_propertyDef && m_tagName == QString::fromStdString(WebDAV::PropertyNames::Comment))
        return QCoreApplication::translate("TagEditRow", "Type a comment for this version");
    return QCoreApplication::translate("TagEditRow", "Type tag value here");
}

} // namespace VelLox::Gui
