#pragma once

#include "app/browser/SidePanelSectionDataSource.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>

namespace VelLox::App {

// One entry row of the sidebar. Kept across refreshes so the outline keeps its selection.
class SidePanelItem
{
public:
    QIcon image;
    QString title;
    QString tooltip;

    QString description() const;
};

// A sidebar section: the header row around its data source, and one item per entry.
class SidePanelSection
{
public:
    explicit SidePanelSection(std::shared_ptr<SidePanelSectionDataSource> dataSource);

    const std::shared_ptr<SidePanelSectionDataSource>& dataSource() const { return m_dataSource; }
    void setDataSource(std::shared_ptr<SidePanelSectionDataSource> dataSource);
    const QList<std::shared_ptr<SidePanelItem>>& items() const { return m_items; }

    // Rebuilds the items from the data source; the first ones keep their identity.
    void refresh();
    // Null past the end.
    std::shared_ptr<SidePanelItem> itemForIndex(int index) const;
    // "?" without a data source.
    QString title() const;
    QIcon image() const;
    int itemCount() const;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const;
    // Refreshes when the object concerns the section.
    void onDavObjectChanged(const Gui::GuiDavObjectPtr& object);
    QString description() const;

private:
    std::shared_ptr<SidePanelSectionDataSource> m_dataSource;
    QList<std::shared_ptr<SidePanelItem>> m_items;
};

using SidePanelSectionPtr = std::shared_ptr<SidePanelSection>;

} // namespace VelLox::App
