/*
 * Copies the titles, images and tooltips of a data source into the items that the sidebar rows
 * show. All copying happens in refresh(), which runs at construction, when the data source is
 * replaced and when a changed object concerns the section. itemCount() asks the data source
 * directly, so it can differ from the size of items() until the next refresh.
 */
#include "app/browser/SidePanelSection.h"

#include "guilib/bridge/NorvikLog.h"

namespace VelLox::App {

QString SidePanelItem::description() const
{
    return QStringLiteral("SidePanelItem: %1").arg(title);
}

SidePanelSection::SidePanelSection(std::shared_ptr<SidePanelSectionDataSource> dataSource)
    : m_dataSource(std::move(dataSource))
{
    refresh();
}

void SidePanelSection::setDataSource(std::shared_ptr<SidePanelSectionDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    refresh();
}

void SidePanelSection::refresh()
{
    if (!m_dataSource) {
        m_items.clear();
        return;
    }
    const int count = std::max(0, m_dataSource->itemCount());
    QList<std::shared_ptr<SidePanelItem>> items;
    items.reserve(count);
    for (int index = 0; index < count; ++index) {
        // Items are matched by position, not by content: going from 3 entries to 5 reuses items 0
        // to 2 and makes two new ones, and a reused item may come to describe another entry.
        auto item = index < m_items.size() ? m_items.at(index) : std::make_shared<SidePanelItem>();
        item->title = m_dataSource->titleForIndex(index);
        item->image = m_dataSource->imageForIndex(index);
        item->tooltip = m_dataSource->tooltipForIndex(index);
        items.append(item);
        NorvikLog(3, "Section={}, Item={}, title={}", description(), item->description(), item->title);
    }
    // Replaced only after the loop, which still reads the old items.
    m_items = std::move(items);
}

std::shared_ptr<SidePanelItem> SidePanelSection::itemForIndex(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QString SidePanelSection::title() const
{
    return m_dataSource ? m_dataSource->title() : QStringLiteral("?");
}

QIcon SidePanelSection::image() const
{
    return m_dataSource ? m_dataSource->image() : QIcon();
}

int SidePanelSection::itemCount() const
{
    return m_dataSource ? m_dataSource->itemCount() : 0;
}

bool SidePanelSection::containsDavObject(const Gui::GuiDavObjectPtr& object) const
{
    return m_dataSource && m_dataSource->containsDavObject(object);
}

void SidePanelSection::onDavObjectChanged(const Gui::GuiDavObjectPtr& object)
{
    if (containsDavObject(object))
        refresh();
}

QString SidePanelSection::description() const
{
    return QStringLiteral("SidePanelSection: %1").arg(title());
}

} // namespace VelLox::App
