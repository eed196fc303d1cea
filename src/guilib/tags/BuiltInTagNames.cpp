#include "guilib/tags/BuiltInTagNames.h"

#include "davlib/WebDavNames.h"
#include "guilib/bridge/OCUtils.h"

#include <QCoreApplication>

#include <string>
#include <utility>
#include <vector>

namespace VelLox::Gui::BuiltInTagNames {

namespace Names = WebDAV::PropertyNames;

QString title(const QString& tagName)
{
    static const std::vector<std::pair<std::string, const char*>> titles = {
        {Names::DisplayName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Name")},
        {Names::DocumentID, QT_TRANSLATE_NOOP("BuiltInTagNames", "Document ID")},
        {Names::Comment, QT_TRANSLATE_NOOP("BuiltInTagNames", "Comment")},
        {Names::FileCreated, QT_TRANSLATE_NOOP("BuiltInTagNames", "File Created")},
        {Names::FileModified, QT_TRANSLATE_NOOP("BuiltInTagNames", "File Modified")},
        {Names::GetContentLength, QT_TRANSLATE_NOOP("BuiltInTagNames", "Size")},
    };
    for (const auto& [property, text] : titles)
        if (tagName == OCUtils::stringToNSString(property))
            return QCoreApplication::translate("BuiltInTagNames", text);
    return {};
}

QString titleOrName(const QString& tagName)
{
    const QString shown = title(tagName);
    return shown.isNull() ? tagName : shown;
}

} // namespace VelLox::Gui::BuiltInTagNames
