#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QPointer>

namespace VelLox::Gui {

class GuiDavClient;
class ProgressMonitor;

// The runner of drag-out transfers that controllers hand out: it records the objects a drag session
// promises and which connection downloads them. The writing of promised files is added with drag and drop.
class DragTaskRunner
{
public:
    // `monitor` shows the downloads of promised files; not owned.
    explicit DragTaskRunner(ProgressMonitor* monitor) : m_monitor(monitor) {}
    virtual ~DragTaskRunner() = default;

    ProgressMonitor* monitor() const { return m_monitor; }
    GuiDavClient* davClient() const;
    void setDavClient(GuiDavClient* client);
    // Records an object about to be dragged; the first after an ended session starts a new one.
    void noteExpectedTask(const GuiDavObjectPtr& object);
    void setSessionEnded(bool ended) { m_sessionEnded = ended; }
    bool sessionEnded() const { return m_sessionEnded; }
    const QList<GuiDavObjectPtr>& expectedTasks() const { return m_expected; }

private:
    ProgressMonitor* m_monitor;
    QPointer<GuiDavClient> m_davClient;
    QList<GuiDavObjectPtr> m_expected;
    bool m_sessionEnded = false;
};

} // namespace VelLox::Gui
