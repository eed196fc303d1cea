#include "guilib/browser/DragTaskRunner.h"

#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

GuiDavClient* DragTaskRunner::davClient() const
{
    return m_davClient.data();
}

void DragTaskRunner::setDavClient(GuiDavClient* client)
{
    m_davClient = client;
}

void DragTaskRunner::noteExpectedTask(const GuiDavObjectPtr& object)
{
    if (m_sessionEnded) {
        m_expected.clear();
        m_sessionEnded = false;
    }
    m_expected.append(object);
}

} // namespace VelLox::Gui
