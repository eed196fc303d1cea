#pragma once

#include "app/browser/SidePanelSectionDataSource.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// "Checked Out": the checked-out folders and documents the local file monitor reports, with counts of
// checked-out and locally changed files; its menu checks in, undoes the check-out or shows the working
// copy. Main thread.
class CheckedOutSideBarSection : public QObject, public SidePanelSectionDataSource
{
    Q_OBJECT

public:
    explicit CheckedOutSideBarSection(Gui::GuiDavClient* client);

    QString title() const override { return QStringLiteral("Checked Out"); }
    QIcon image() const override;
    int itemCount() const override { return int(m_items.size()); }
    void reload() override;
    Gui::GuiDavObjectPtr davObjectForIndex(int index) const;
    QString titleForIndex(int index) const override;
    QString tooltipForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    QWidget* viewForIndex(int index) override;
    QWidget* viewForTitle() override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index, ViewPaneController* pane) override;
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override;
    void updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                           Gui::GuiActionController* controller) override;
    QString observedNotification() const override;
    NotificationReaction notificationReaction() const override { return NotificationReaction::ReloadLocalFiles; }

    // A menu item running the command; disabled while the command does not apply.
    static QAction* addAction(const std::shared_ptr<Gui::GuiAction>& action, QMenu* menu);

private:
    Gui::LocalFileMonitor* monitor() const;

    QPointer<Gui::GuiDavClient> m_davClient;
    QList<Gui::LocalFileMonitor::CheckedOutItem> m_items;
};

// "Add to VelLox": uploads new local files, each into the server folder matching its local folder, then
// shows it there.
class CheckinNewFileAction : public Gui::GuiAction, public std::enable_shared_from_this<CheckinNewFileAction>
{
public:
    CheckinNewFileAction(std::shared_ptr<Gui::GuiActionController> controller, QStringList files);

    bool can() override { return true; }
    void invoke() override;
    QString title() override { return QStringLiteral("Add to VelLox"); }
    Gui::GuiActionController* controller() const override { return m_controller.get(); }
    const QStringList& files() const { return m_files; }
    // The server folder of a relative path: its folder part, percent-encoded, between slashes.
    static QString serverFolderPath(const QString& relativePath);

private:
    void uploaded(const QString& folderPath, const QString& fileName);
    void showAdded(const QString& folderPath, const QString& fileName);

    std::shared_ptr<Gui::GuiActionController> m_controller;
    QStringList m_files;
};

// "Awaiting First Check In": local files the monitor found in the working folder that have no server
// object yet; shown only while new files are monitored. Main thread.
class NewFilesSideBarSection : public QObject, public SidePanelSectionDataSource
{
    Q_OBJECT

public:
    NewFilesSideBarSection(Gui::GuiDavClient* client, const Platform::Services& services);

    QString title() const override { return QStringLiteral("Awaiting First Check In"); }
    QIcon image() const override;
    bool isEnabled() const override;
    int itemCount() const override { return int(m_items.size()); }
    const QStringList& items() const { return m_items; }
    void reload() override;
    QString titleForIndex(int index) const override;
    QString tooltipForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    QWidget* viewForTitle() override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int, ViewPaneController*) override { return nullptr; }
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr&, int) const override { return false; }
    bool containsDavObject(const Gui::GuiDavObjectPtr&) const override { return false; }
    void updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                           Gui::GuiActionController* controller) override;
    QString observedNotification() const override;
    NotificationReaction notificationReaction() const override { return NotificationReaction::ReloadLocalFiles; }

private:
    Gui::LocalFileMonitor* monitor() const;

    QPointer<Gui::GuiDavClient> m_davClient;
    Platform::Services m_services;
    QStringList m_items;
};

} // namespace VelLox::App
