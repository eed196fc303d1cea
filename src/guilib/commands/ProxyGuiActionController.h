#pragma once

#include "guilib/commands/GuiActionController.h"

#include <QPointer>

namespace VelLox::Gui {

// A fixed object list in place of another controller's selection (sidebar menus, a download's own
// objects); everything but the selection is passed on to that controller. Owned by shared pointers
// (create), so a RetainedGuiAction can keep it alive for as long as a menu item lives.
class ProxyGuiActionController : public GuiActionController
{
    Q_OBJECT

public:
    static std::shared_ptr<ProxyGuiActionController> create(GuiActionController* controller,
                                                            const QList<GuiDavObjectPtr>& davObjects);
    ProxyGuiActionController(GuiActionController* controller, const QList<GuiDavObjectPtr>& davObjects);

    const QList<GuiDavObjectPtr>& davObjects() const { return m_davObjects; }
    void setDavObjects(const QList<GuiDavObjectPtr>& objects) { m_davObjects = objects; }
    GuiActionController* controller() const { return m_controller.data(); }
    // Kept alive too when it is itself owned by shared pointers.
    void setController(GuiActionController* controller);

    void showProgress(const QString& text) override;
    void hideProgress() override;
    bool addFolderTab(const GuiDavFolderPtr& folder) override;
    void forceRefresh() override;
    void expandFolder(const GuiDavFolderPtr& folder) override;
    void selectDavObject(const GuiDavObjectPtr& object) override;
    void focusSelection() override;
    void showDavObject(const GuiDavObjectPtr& object) override;
    bool showingSearchResults() const override;
    GuiDavClient* davClient() const override;
    GuiDavObjectPtr singleSelectedObjectOnly() const override;
    GuiDavObjectPtr singleObjectOrContainer() const override { return singleSelectedObjectOnly(); }
    GuiDavObjectPtr container() const override { return nullptr; }
    GuiDavFolderPtr singleCollection() const override { return nullptr; }
    GuiDavFolderPtr singleCollectionOrContainer() const override { return nullptr; }
    QList<GuiDavObjectPtr> selectedObjects() const override { return m_davObjects; }
    QWidget* mainWindow() const override;
    ProgressMonitor* progressController() const override;
    DragTaskRunner* dragTaskRunner() override;
    std::int32_t currentAction() const override;
    void setCurrentAction(std::int32_t action) override;
    bool canCreateTab() const override;
    void onQuicklook(QObject* sender) override;
    QuickLookController* quickLookController() const override;

private:
    QList<GuiDavObjectPtr> m_davObjects;
    QPointer<GuiActionController> m_controller;
    std::shared_ptr<GuiActionController> m_retainedController;
};

} // namespace VelLox::Gui
