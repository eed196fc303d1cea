/*
 * Lets a command run against a given list of objects while its effects reach a real controller.
 * Selection queries are answered from the stored list, and the other calls are forwarded through a
 * guarded pointer. Once the target is gone, forwarded actions do nothing and queries return false,
 * 0 or null.
 */
#include "guilib/commands/ProxyGuiActionController.h"

namespace VelLox::Gui {

std::shared_ptr<ProxyGuiActionController>
ProxyGuiActionController::create(GuiActionController* controller, const QList<GuiDavObjectPtr>& davObjects)
{
    // Shared ownership from the start is what makes weak_from_this() work on the proxy, which
    // RetainedGuiAction::create relies on.
    return std::make_shared<ProxyGuiActionController>(controller, davObjects);
}

ProxyGuiActionController::ProxyGuiActionController(GuiActionController* controller,
                                                   const QList<GuiDavObjectPtr>& davObjects)
    : m_davObjects(davObjects)
{
    setController(controller);
}

void ProxyGuiActionController::setController(GuiActionController* controller)
{
    // The QPointer becomes null by itself when the target is destroyed, so a target owned by a
    // view may die before the proxy.
    m_controller = controller;
    // weak_from_this().lock() gives null, without throwing, for a target not owned by shared
    // pointers; the proxy then doesn't extend its life. Setting another controller releases the
    // one retained before.
    m_retainedController = controller ? controller->weak_from_this().lock() : nullptr;
}

void ProxyGuiActionController::showProgress(const QString& text)
{
    if (m_controller)
        m_controller->showProgress(text);
}

void ProxyGuiActionController::hideProgress()
{
    if (m_controller)
        m_controller->hideProgress();
}

bool ProxyGuiActionController::addFolderTab(const GuiDavFolderPtr& folder)
{
    // False without a target, which callers read as no tab opened.
    return m_controller && m_controller->addFolderTab(folder);
}

void ProxyGuiActionController::forceRefresh()
{
    if (m_controller)
        m_controller->forceRefresh();
}

void ProxyGuiActionController::expandFolder(const GuiDavFolderPtr& folder)
{
    if (m_controller)
        m_controller->expandFolder(folder);
}

void ProxyGuiActionController::selectDavObject(const GuiDavObjectPtr& object)
{
    if (m_controller)
        m_controller->selectDavObject(object);
}

void ProxyGuiActionController::focusSelection()
{
    if (m_controller)
        m_controller->focusSelection();
}

void ProxyGuiActionController::showDavObject(const GuiDavObjectPtr& object)
{
    if (m_controller)
        m_controller->showDavObject(object);
}

bool ProxyGuiActionController::showingSearchResults() const
{
    return m_controller && m_controller->showingSearchResults();
}

GuiDavClient* ProxyGuiActionController::davClient() const
{
    // Null also stands for no connection, so selection rules refuse their connection checks
    // without a special case for a lost target.
    return m_controller ? m_controller->davClient() : nullptr;
}

GuiDavObjectPtr ProxyGuiActionController::singleSelectedObjectOnly() const
{
    // An empty list and a list of two or more both give null; singleObjectOrContainer passes on
    // the same result, as the proxy has no container.
    return m_davObjects.size() == 1 ? m_davObjects.front() : nullptr;
}

QWidget* ProxyGuiActionController::mainWindow() const
{
    return m_controller ? m_controller->mainWindow() : nullptr;
}

ProgressMonitor* ProxyGuiActionController::progressController() const
{
    return m_controller ? m_controller->progressController() : nullptr;
}

DragTaskRunner* ProxyGuiActionController::dragTaskRunner()
{
    return m_controller ? m_controller->dragTaskRunner() : nullptr;
}

std::int32_t ProxyGuiActionController::currentAction() const
{
    // 0 is also the value for no download running.
    return m_controller ? m_controller->currentAction() : 0;
}

void ProxyGuiActionController::setCurrentAction(std::int32_t action)
{
    if (m_controller)
        m_controller->setCurrentAction(action);
}

bool ProxyGuiActionController::canCreateTab() const
{
    return m_controller && m_controller->canCreateTab();
}

void ProxyGuiActionController::onQuicklook(QObject* sender)
{
    if (m_controller)
        m_controller->onQuicklook(sender);
}

QuickLookController* ProxyGuiActionController::quickLookController() const
{
    return m_controller ? m_controller->quickLookController() : nullptr;
}

} // namespace VelLox::Gui
