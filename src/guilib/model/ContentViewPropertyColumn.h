#pragma once

#include "guilib/model/ContentViewColumn.h"
#include "guilib/model/OCPropertyDef.h"

namespace VelLox::DavClient {
class WebDavClient;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class StatusImageSource;

// A column of one property's values.
class ContentViewPropertyColumn : public ContentViewColumn
{
public:
    struct Settings
    {
        // The MinColumnWidth preference: 1 the title's width, 2 that and a sort indicator, else 8.
        int minColumnWidth = 0;
        // The ShowDates preference: not 0 shows dates as stored.
        int showDates = 0;
    };

    // The display name gets a ContentViewPropertyAndStatusColumn, which shows the status image too.
    static std::shared_ptr<ContentViewPropertyColumn>
    createWithPropertyName(const QString& propertyName,
                           const std::shared_ptr<DavClient::WebDavClient>& client, StatusImageSource* images,
                           Settings settings);
    ContentViewPropertyColumn(const QString& propertyName,
                              const std::shared_ptr<DavClient::WebDavClient>& client, Settings settings);

    const OCPropertyDefPtr& propDef() const { return m_propDef; }
    QString columnid() const override;
    void setupTableColumn(ContentViewTableColumn& column) const override;
    QVariant dataForDavObject(const GuiDavObjectPtr& object, int role, bool selected) const override;
    QString stringForDavObject(const GuiDavObjectPtr& object) const override
    {
        return textForDavObject(object);
    }
    QString textForDavObject(const GuiDavObjectPtr& object) const;

private:
    OCPropertyDefPtr m_propDef;
    std::shared_ptr<const Properties::IPropertyContext> m_propertyContext;
    Settings m_settings;
};

} // namespace VelLox::Gui
