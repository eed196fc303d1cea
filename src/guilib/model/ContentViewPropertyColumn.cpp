#include "guilib/model/ContentViewPropertyColumn.h"

#include "common/DateTime.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/ContentViewPropertyAndStatusColumn.h"

#include <fmt/format.h>

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <mutex>
#include <vector>

namespace VelLox::Gui {

namespace {

const QString DisplayNameProperty = QStringLiteral("DAV:/displayname");
constexpr int DatePropertyKind = 0;
constexpr double DefaultMinWidth = 8;
constexpr int TitleMargin = 16;

// The title's width, as a header section sized to fit it would be.
double titleWidth(const QString& title)
{
    return QFontMetrics(QApplication::font()).horizontalAdvance(title) + TitleMargin;
}

// The widest date the column may show, as a header section sized to fit it would be: a day late in each
// month and a time late in the day, so that neither the longest month name nor the widest digits are cut.
double widestDateWidth(bool raw)
{
    const QFontMetrics metrics(QApplication::font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day) {
            const std::string stored = fmt::format("2000-{:02}-{:02}T20:58:58Z", month, day);
            // Raw, a server sends either form.
            const std::vector<std::string> shown =
                raw ? std::vector<std::string>{stored, datetimeFromString(stored).toRfc1123()}
                    : std::vector<std::string>{datetimeForDisplayFromString(stored)};
            for (const std::string& text : shown)
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
        }
    return widest + TitleMargin;
}

} // namespace

std::shared_ptr<ContentViewPropertyColumn>
ContentViewPropertyColumn::createWithPropertyName(const QString& propertyName,
                                                  const std::shared_ptr<DavClient::WebDavClient>& client,
                                                  StatusImageSource* images, Settings settings)
{
    if (propertyName == DisplayNameProperty)
        return std::make_shared<ContentViewPropertyAndStatusColumn>(propertyName, client, images, settings);
    return std::make_shared<ContentViewPropertyColumn>(propertyName, client, settings);
}

ContentViewPropertyColumn::ContentViewPropertyColumn(const QString& propertyName,
                                                     const std::shared_ptr<DavClient::WebDavClient>& client,
                                                     Settings settings)
    : m_propDef(OCPropertyDef::createWithTagDef(
          client->getAllPropertyDefList().find(OCUtils::stringFromNSString(propertyName)))),
      m_propertyContext(client), m_settings(settings)
{
}

QString ContentViewPropertyColumn::columnid() const
{
    return m_propDef->keyname();
}

void ContentViewPropertyColumn::setupTableColumn(ContentViewTableColumn& column) const
{
    column.title = m_propDef->displayName();
    column.maxWidth = ContentViewTableColumn::MaxWidth;
    column.resizingMask = 3;
    column.sortPrototype = SortDescriptor{m_propDef->keyname(), true};
    switch (m_settings.minColumnWidth) {
    case 1:
        column.minWidth = titleWidth(column.title);
        break;
    case 2:
        column.minWidth =
            titleWidth(column.title) + QApplication::style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 2;
        break;
    default:
        column.minWidth = DefaultMinWidth;
    }
    // A date cut in its middle reads as another date: a fresh list shows it whole. A user who narrows it
    // chose that.
    const auto definition = m_propDef ? m_propDef->metaTagDef() : nullptr;
    if (definition && definition->getPropertyType() == DatePropertyKind)
        column.preferredWidth = widestDateWidth(m_settings.showDates != 0);
}

QVariant ContentViewPropertyColumn::dataForDavObject(const GuiDavObjectPtr& object, int role, bool) const
{
    if (role == Qt::DisplayRole)
        return textForDavObject(object);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter | Qt::AlignLeft);
    return {};
}

QString ContentViewPropertyColumn::textForDavObject(const GuiDavObjectPtr& object) const
{
    const auto definition = m_propDef ? m_propDef->metaTagDef() : nullptr;
    if (!object || !definition)
        return QString("");
    const auto davObject = object->davObject();
    std::lock_guard lock(davObject->propertyMutex());
    const std::string name = definition->getTagName();
    if (!davObject->hasProperty(name)) {
        // An object this client has just made is listed before the server's answer has named it.
        if (name == WebDAV::PropertyNames::DisplayName)
            return object->baseName();
        return QString("");
    }
    try {
        if (definition->getPropertyType() != DatePropertyKind)
            return OCUtils::stringToNSString(
                definition->getValueString(davObject->getProperty(name), m_propertyContext));
        const std::string stored = davObject->getPropertyString(name);
        return OCUtils::stringToNSString(m_settings.showDates != 0 ? stored
                                                                   : datetimeForDisplayFromString(stored));
    } catch (const std::exception&) {
        return QString("");
    }
}

} // namespace VelLox::Gui
