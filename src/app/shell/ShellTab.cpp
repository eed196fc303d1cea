/*
 * Sits between one content pane and the window: calls go down to the pane, and the pane's requests
 * come back through the delegate interface. Selection, toolbar and progress requests pass only
 * while the tab is active, since the window shows those for one tab at a time; the others need
 * just a delegate. Folder visits go through showFolder, which records them in the tab's history,
 * while Back, Forward and restored histories go through showLocation, which suppresses that
 * recording.
 */
#include "app/shell/ShellTab.h"

#include "app/browser/ViewPaneController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/history/Location.h"
#include "guilib/model/GuiDavFolder.h"

namespace VelLox::App {

using Gui::ContentPaneDataSourcePtr;
using Gui::GuiDavFolderPtr;
using Gui::GuiDavObjectPtr;

ShellTab::ShellTab(const Platform::Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_pane(std::make_unique<ViewPaneController>())
{
    m_pane->setDelegate(this);
}

// Members are destroyed after this body, so the pane is detached first and cannot call back into a
// half-destroyed tab.
ShellTab::~ShellTab()
{
    m_pane->setDelegate(nullptr);
}

void ShellTab::setDavClient(Gui::GuiDavClient* client)
{
    m_davClient = client;
    m_pane->setDavClient(client);
}

QWidget* ShellTab::view()
{
    return m_pane->view();
}

// Activation replays the last status the tab received while inactive or active. The tooltip is not
// stored, so an empty one goes with it, and an empty status is not replayed.
void ShellTab::setIsActive(bool active)
{
    m_isActive = active;
    m_pane->setIsActive(active);
    if (active && m_delegate && !m_statusMessage.isEmpty())
        m_delegate->showProgressStatus(m_statusMessage, QString());
}

void ShellTab::setIsClosed(bool closed)
{
    m_isClosed = closed;
    if (closed) {
        m_isActive = false;
        m_pane->setIsActive(false);
        // With no delegate, later requests from the pane end at the null checks below and return
        // null, false or 0. Passing false to this method does not bring the delegate back.
        m_delegate = nullptr;
    }
}

void ShellTab::showDataSource(const ContentPaneDataSourcePtr& dataSource)
{
    m_pane->setDataSource(dataSource);
}

ContentPaneDataSourcePtr ShellTab::dataSource() const
{
    return m_pane->dataSource();
}

// Without a folder or a client nothing changes, neither the pane nor the history. An action needs
// an object to act on, so it is ignored when the object is null.
void ShellTab::showFolder(const GuiDavFolderPtr& folder, const GuiDavObjectPtr& object, int action)
{
    if (!folder || !m_davClient)
        return;
    if (!m_navigating)
        m_locationHistory.pushLocation(Gui::Location::locationWithFolder(folder));
    // The new data source must be in place before the selection and the action, as both refer to
    // the folder it lists.
    m_pane->setDataSource(Gui::FolderTreeViewItem::create(m_davClient, folder, m_pane.get()));
    if (object) {
        m_pane->selectDavObject(object);
        if (action != 0)
            m_pane->performAction(action, object);
    }
}

void ShellTab::clearSelection()
{
    m_pane->clearSelection();
}

Gui::GuiActionController* ShellTab::actionController() const
{
    return m_pane.get();
}

void ShellTab::setLocationHistory(const Gui::LocationHistory& history)
{
    m_locationHistory = history;
    showLocation(m_locationHistory.currentLocation());
}

void ShellTab::gotoLocation(const Gui::LocationPtr& location)
{
    if (location)
        showLocation(location);
}

void ShellTab::showLocation(const Gui::LocationPtr& location)
{
    if (!location)
        return;
    // Keeps showFolder from pushing. Going back from folder B to folder A would otherwise record A
    // as a new visit instead of a move within the history.
    m_navigating = true;
    m_locationHistory.setCurrentLocation(location);
    showFolder(location->folder(), nullptr, 0);
    m_navigating = false;
}

void ShellTab::onBack()
{
    // A null result from the history leaves the pane as it is, because showLocation returns at
    // once.
    showLocation(m_locationHistory.goBack());
}

void ShellTab::onForward()
{
    showLocation(m_locationHistory.goForward());
}

bool ShellTab::isObjectDisplayable(const GuiDavObjectPtr& object)
{
    return object != nullptr;
}

void ShellTab::onQuicklook(QObject* sender)
{
    if (m_delegate)
        m_delegate->onQuicklook(sender);
}

Gui::QuickLookController* ShellTab::quickLookController() const
{
    return m_delegate ? m_delegate->quickLookController() : nullptr;
}

void ShellTab::onSelectContentObjects(const QList<GuiDavObjectPtr>& objects)
{
    if (m_delegate && m_isActive)
        m_delegate->onSelectContentObjects(objects);
}

bool ShellTab::addServerTab()
{
    // The window returns the new tab or null; the pane only learns whether one was made.
    return m_delegate && m_delegate->addServerTab();
}

bool ShellTab::addTabWithDataSource(const ContentPaneDataSourcePtr& dataSource)
{
    return m_delegate && m_delegate->addTabWithDataSource(dataSource);
}

bool ShellTab::addFolderTab(const GuiDavFolderPtr& folder)
{
    return m_delegate && m_delegate->addFolderTab(folder);
}

void ShellTab::updateContextMenu(QMenu* menu, Gui::GuiActionController* controller)
{
    if (m_delegate)
        m_delegate->updateContextMenu(menu, controller);
}

Gui::ProgressMonitor* ShellTab::progressController() const
{
    return m_delegate ? m_delegate->progressController() : nullptr;
}

void ShellTab::validateToolbar()
{
    if (m_delegate && m_isActive)
        m_delegate->validateToolbar();
}

void ShellTab::showProgress(const QString& text)
{
    if (m_delegate && m_isActive)
        m_delegate->showProgress(text);
}

void ShellTab::showProgressStatus(const QString& status, const QString& tooltip)
{
    // An inactive tab keeps its status until it is shown.
    m_statusMessage = status;
    if (m_delegate && m_isActive)
        m_delegate->showProgressStatus(status, tooltip);
}

void ShellTab::hideProgress()
{
    if (m_delegate && m_isActive)
        m_delegate->hideProgress();
}

void ShellTab::setQuickSearchText(const QString& text)
{
    if (m_delegate)
        m_delegate->setQuickSearchText(text);
}

// Reported for inactive tabs too, so the window also hears when a background tab has nothing left
// to show.
void ShellTab::viewPaneDataSourceDidChange(QObject*, const ContentPaneDataSourcePtr& dataSource)
{
    if (m_delegate)
        m_delegate->sidebarDataSourceChanged(this, dataSource);
}

void ShellTab::viewPaneTitleDidChange(QObject*, const QString& title)
{
    // A repeated title is dropped, so titleChanged fires only on a real change. The active state
    // plays no part, since the tab bar shows the titles of background tabs too.
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged(title);
}

std::int32_t ShellTab::currentAction() const
{
    // Without a delegate the answer is 0, the value for no running action.
    return m_delegate ? m_delegate->currentAction() : 0;
}

void ShellTab::setCurrentAction(std::int32_t action)
{
    if (m_delegate)
        m_delegate->setCurrentAction(action);
}

bool ShellTab::canCreateTab() const
{
    return m_delegate && m_delegate->canCreateTab();
}

QWidget* ShellTab::mainWindow() const
{
    return m_delegate ? m_delegate->mainWindow() : nullptr;
}

} // namespace VelLox::App
