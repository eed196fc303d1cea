/*
 * Declares the sidebar section that maps row numbers to the connection's subscribed items. Rows
 * are resolved on demand through the manager, and the commands work on the resolved item instead
 * of its row number, which can change meaning when the list does.
 */
#pragma once

#include "app/browser/SidePanelSectionDataSource.h"
#include "guilib/userstate/SubscribedItem.h"

#include <QObject>
#include <QPointer>

namespace VelLox::Gui {
class GuiAction;
class GuiDavClient;
class SubscriptionsManager;
} // namespace VelLox::Gui

namespace VelLox::App {

// "Subscriptions": the objects whose changes the user is e-mailed about, read live from the connection's
// manager; its menu unsubscribes or edits the subscription of the chosen entry. Main thread.
class SubscriptionsSideBarSection : public QObject, public SidePanelSectionDataSource
{
    Q_OBJECT

public:
    explicit SubscriptionsSideBarSection(Gui::GuiDavClient* client);

    // Null for an index outside the current list, and when there is no manager.
    Gui::SubscribedItemPtr itemForIndex(int index) const;

    QString title() const override { return QStringLiteral("Subscriptions"); }
    QIcon image() const override;
    int itemCount() const override;
    QString titleForIndex(int index) const override;
    QString tooltipForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index, ViewPaneController* pane) override;
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override;
    // Nothing to do: each query reads the manager's list directly.
    void reload() override {}
    void updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                           Gui::GuiActionController* controller) override;
    QString observedNotification() const override;

    void onUnsubscribe(int index);
    void onEdit(int index);

private:
    Gui::SubscriptionsManager* manager() const;
    // Decides whether the object's properties must be read first, then passes on to runCommand,
    // now or from a posted call.
    void run(const Gui::SubscribedItemPtr& item, bool unsubscribe);
    void runCommand(const Gui::SubscribedItemPtr& item, bool unsubscribe);

    // Guarded because the section does not own the connection and may outlive it.
    QPointer<Gui::GuiDavClient> m_davClient;
    // Holds the last command started, so that it is not destroyed when runCommand returns; the
    // next one replaces it.
    std::shared_ptr<Gui::GuiAction> m_running;
};

} // namespace VelLox::App
