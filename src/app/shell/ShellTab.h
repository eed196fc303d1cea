#pragma once

#include "guilib/browser/ContentPaneDataSource.h"
#include "guilib/browser/ViewPaneDelegate.h"
#include "guilib/history/LocationHistory.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QMenu;
class QWidget;

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
class ProgressMonitor;
class QuickLookController;
} // namespace VelLox::Gui

namespace VelLox::App {

class ShellTab;
class ViewPaneController;

// What a tab asks of the window that holds it. Main thread.
class ShellTabDelegate
{
public:
    virtual ~ShellTabDelegate() = default;

    virtual void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) = 0;
    virtual void updateContextMenu(QMenu* menu, Gui::GuiActionController* controller) = 0;
    virtual void validateToolbar() = 0;
    virtual void onQuicklook(QObject* sender) = 0;
    virtual Gui::QuickLookController* quickLookController() const = 0;
    // New tabs, selected once made; null when no tab may be opened (the user has then been told).
    virtual ShellTab* addServerTab() = 0;
    virtual ShellTab* addFolderTab(const Gui::GuiDavFolderPtr& folder) = 0;
    virtual ShellTab* addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) = 0;
    virtual bool canCreateTab() const = 0;
    virtual Gui::ProgressMonitor* progressController() const = 0;
    virtual void showProgress(const QString& text) = 0;
    virtual void showProgressStatus(const QString& status, const QString& tooltip) = 0;
    virtual void hideProgress() = 0;
    // The tab shows this data source now; null: the tab has nothing left to show.
    virtual void sidebarDataSourceChanged(ShellTab* tab, const Gui::ContentPaneDataSourcePtr& dataSource) = 0;
    virtual void setQuickSearchText(const QString& text) = 0;
    virtual std::int32_t currentAction() const = 0;
    virtual void setCurrentAction(std::int32_t action) = 0;
    virtual QWidget* mainWindow() const = 0;
};

// One tab of the main window: its content pane with the tab's Back/Forward history. The window's tab
// bar follows its title through `titleChanged`. Main thread.
class ShellTab : public QObject, public Gui::ViewPaneDelegate
{
    Q_OBJECT

public:
    explicit ShellTab(const Platform::Services& services, QObject* parent = nullptr);
    ~ShellTab() override;

    void setDelegate(ShellTabDelegate* delegate) { m_delegate = delegate; }
    void setDavClient(Gui::GuiDavClient* client);
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    // The caller puts it into its tab widget, which then owns it.
    QWidget* view();
    QString title() const { return m_title; }

    void setIsActive(bool active);
    bool isActive() const { return m_isActive; }
    // Once closed, the tab lets go of its connection; it is not used again.
    void setIsClosed(bool closed);
    bool isClosed() const { return m_isClosed; }

    void showDataSource(const Gui::ContentPaneDataSourcePtr& dataSource);
    Gui::ContentPaneDataSourcePtr dataSource() const;
    // `object`: selected once listed; `action`: a double-click action performed on it then (0: none).
    void showFolder(const Gui::GuiDavFolderPtr& folder, const Gui::GuiDavObjectPtr& object, int action);
    void clearSelection();
    ViewPaneController* contentViewController() const { return m_pane.get(); }
    Gui::GuiActionController* actionController() const;
    QString statusMessage() const { return m_statusMessage; }

    const Gui::LocationHistory& locationHistory() const { return m_locationHistory; }
    // Replaces the history and shows its current location (restored tabs).
    void setLocationHistory(const Gui::LocationHistory& history);
    void gotoLocation(const Gui::LocationPtr& location);
    void onBack() override;
    void onForward();
    bool canGoBack() const { return m_locationHistory.canGoBack(); }
    bool canGoForward() const { return m_locationHistory.canGoForward(); }

    // The content pane's requests.
    bool isObjectDisplayable(const Gui::GuiDavObjectPtr& object) override;
    void onQuicklook(QObject* sender) override;
    Gui::QuickLookController* quickLookController() const override;
    void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) override;
    bool addServerTab() override;
    bool addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) override;
    bool addFolderTab(const Gui::GuiDavFolderPtr& folder) override;
    void updateContextMenu(QMenu* menu, Gui::GuiActionController* controller) override;
    Gui::ProgressMonitor* progressController() const override;
    void validateToolbar() override;
    void showProgress(const QString& text) override;
    void showProgressStatus(const QString& status, const QString& tooltip) override;
    void hideProgress() override;
    void setQuickSearchText(const QString& text) override;
    void viewPaneDataSourceDidChange(QObject* pane, const Gui::ContentPaneDataSourcePtr& dataSource) override;
    void viewPaneTitleDidChange(QObject* pane, const QString& title) override;
    std::int32_t currentAction() const override;
    void setCurrentAction(std::int32_t action) override;
    bool canCreateTab() const override;
    QWidget* mainWindow() const override;

Q_SIGNALS:
    void titleChanged(const QString& title);

private:
    void showLocation(const Gui::LocationPtr& location);

    Platform::Services m_services;
    ShellTabDelegate* m_delegate = nullptr;
    Gui::GuiDavClient* m_davClient = nullptr;
    std::unique_ptr<ViewPaneController> m_pane;
    Gui::LocationHistory m_locationHistory;
    QString m_title;
    QString m_statusMessage;
    bool m_isActive = false;
    bool m_isClosed = false;
    // While a location of the history is being shown, it is not pushed again.
    bool m_navigating = false;
};

} // namespace VelLox::App
