#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// What the tabs of the detail pane report to (the pane itself).
class DetailTabDelegate
{
public:
    virtual ~DetailTabDelegate() = default;
};

// One information tab of the detail pane. The pane shows `view` under a tab labelled `title`, lets the tab
// be selected only while `canEnable` answers true, and reloads every tab when the object it shows changes.
// Main thread.
class DetailTab
{
public:
    virtual ~DetailTab() = default;

    // Show this object of this connection (either may be null).
    virtual void reloadWithDavObject(const Gui::GuiDavObjectPtr& object, Gui::GuiDavClient* client) = 0;
    // The tab's content, made on the first call. The pane puts it into its own widget tree, which deletes
    // it: a tab that keeps it holds it through a QPointer.
    virtual QWidget* view() = 0;
    virtual bool canEnable() const = 0;
    // The tab's label.
    virtual QString title() const = 0;
    // Not owned; the pane outlives its tabs.
    virtual DetailTabDelegate* delegate() const = 0;
    virtual void setDelegate(DetailTabDelegate* delegate) = 0;
};

using DetailTabList = std::vector<std::unique_ptr<DetailTab>>;
// Makes the tabs of a new detail pane, reporting to `delegate`; the application installs it.
using DetailTabFactory = std::function<DetailTabList(DetailTabDelegate* delegate)>;

} // namespace VelLox::App
