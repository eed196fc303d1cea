#pragma once

#include "guilib/browser/ContentPaneDataSource.h"

#include <QIcon>
#include <QList>
#include <QString>

class QMenu;
class QMimeData;
class QTreeView;
class QWidget;

namespace VelLox::Gui {
class GuiActionController;
} // namespace VelLox::Gui

namespace VelLox::App {

class ViewPaneController;

// One section of a tab's sidebar (folders, favourites, recent documents, ...): its entries, addressed by
// index from 0 to itemCount() - 1, and what the tab shows for each. Main thread.
class SidePanelSectionDataSource
{
public:
    // What the tab does when the notification the section observes arrives.
    enum class NotificationReaction {
        // The tab's visibility handling: every section reloads, the selection is kept where it can be.
        VisibilityChanged,
        // The section's refresh, then its row and children are reloaded.
        Refresh,
        // The sections that follow local files reload and refresh, the enabled sections are worked out
        // again and the whole sidebar is reloaded.
        ReloadLocalFiles,
    };

    virtual ~SidePanelSectionDataSource() = default;

    virtual QString title() const = 0;
    virtual QIcon image() const { return {}; }
    virtual int itemCount() const = 0;
    virtual QString titleForIndex(int index) const = 0;
    virtual QIcon imageForIndex(int) const { return {}; }
    // Optional; empty: no tooltip.
    virtual QString tooltipForIndex(int) const { return {}; }
    // What the content pane shows for the entry, with the pane as its delegate; null leaves it unchanged.
    virtual Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index,
                                                                        ViewPaneController* pane) = 0;
    // Whether the entry stands for that data source.
    virtual bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const = 0;
    // Whether a change of that server object concerns the section.
    virtual bool containsDavObject(const Gui::GuiDavObjectPtr& object) const = 0;
    // Reads the entries again from their source.
    virtual void reload() = 0;

    virtual bool isEnabled() const { return true; }
    // Entries open in a new tab and leave this one as it is.
    virtual bool opensInTab() const { return false; }
    virtual bool shouldAutoSelect() const { return true; }
    virtual bool expandedAtStart() const { return m_expandedAtStart; }
    virtual void setExpandedAtStart(bool expanded) { m_expandedAtStart = expanded; }

    // Optional row views (the tab owns what they answer); null: the sidebar's plain row.
    virtual QWidget* viewForTitle() { return nullptr; }
    virtual QWidget* viewForIndex(int) { return nullptr; }
    // Fills the sidebar's context menu for the chosen entries (ascending indexes) of this section.
    virtual void updateContextMenu(QMenu*, const QList<int>& /*indexes*/, QTreeView* /*outline*/,
                                   Gui::GuiActionController*)
    {
    }
    virtual void onClick(int, Gui::GuiActionController*) {}
    virtual void onDoubleClick(int, Gui::GuiActionController*) {}
    // Renaming in place, and the Delete key.
    virtual bool canEdit(int) const { return false; }
    virtual void renameItemAtIndex(int, const QString&) {}
    virtual bool canDelete(int) const { return false; }
    virtual void deleteItemAtIndex(int) {}
    // Hovering a drag over the entry opens it.
    virtual bool canDragIntoIndex(int) const { return false; }
    // Drops: `index` the entry (-1: the section's header), `afterIndex` below 0 for a drop onto it, else
    // the position between entries.
    virtual bool canDropOntoIndex(int /*index*/, int /*afterIndex*/, const QMimeData*) { return false; }
    virtual bool dropOntoIndex(int /*index*/, int /*afterIndex*/, const QMimeData*, Qt::DropAction)
    {
        return false;
    }

    // The notification on the default centre the tab observes for this section (empty: none), and what it
    // does then. Sections sharing a name and reaction share one observer.
    virtual QString observedNotification() const { return {}; }
    virtual NotificationReaction notificationReaction() const { return NotificationReaction::Refresh; }

private:
    bool m_expandedAtStart = false;
};

} // namespace VelLox::App
