#pragma once

#include "app/browser/SidePanelSectionDataSource.h"
#include "platform/Services.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

namespace VelLox::WebDAV {
class VelloxShare;
} // namespace VelLox::WebDAV

namespace VelLox::Gui {
class GuiDavClient;
class SharesManager;
} // namespace VelLox::Gui

namespace VelLox::App {

class SidebarNavigationViewController;

// "Shares": the user's share links from the connection's shares manager, each with a red dot when it has
// expired or its object is gone and an orange one when the object is checked out to the user; a click
// opens the share sheet on it. Whether an object exists comes from the cache; objects not cached are
// checked once per list load in the background. Main thread.
class SharesSideBarSection : public QObject, public SidePanelSectionDataSource
{
    Q_OBJECT

public:
    // The dot of a row.
    enum class Dot { None, Red, Orange };

    SharesSideBarSection(Gui::GuiDavClient* client, SidebarNavigationViewController* tab);

    bool isConnected() const;
    // Now, in UTC; tests set a fixed clock.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    static bool isExpired(const WebDAV::VelloxShare& share, const QDateTime& nowUtc);
    Dot dotForIndex(int index);

    QString title() const override { return QStringLiteral("Shares"); }
    QIcon image() const override;
    bool shouldAutoSelect() const override { return false; }
    int itemCount() const override;
    QString titleForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    QString tooltipForIndex(int index) const override;
    QWidget* viewForIndex(int index) override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int, ViewPaneController*) override { return nullptr; }
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override;
    void reload() override {}
    void onClick(int index, Gui::GuiActionController* controller) override;
    // "Edit Share..." (the sheet a click opens) and "Copy Link" for one share.
    void updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                           Gui::GuiActionController* controller) override;
    QString observedNotification() const override;

    void editShare(int index, Gui::GuiActionController* controller);
    // End code 2 deletes the entry; 4 (updated) stores the sheet's record; others keep the stored one.
    void handleShareDialogResponse(int code, const WebDAV::VelloxShare& share, int index);

private:
    Gui::SharesManager* manager() const;
    const WebDAV::VelloxShare* shareAt(int index) const;
    // The shared object when it exists: from the cache, else after the background check.
    Gui::GuiDavObjectPtr existingObject(const QString& path);
    void checkExistence(const QString& path);

    QPointer<Gui::GuiDavClient> m_davClient;
    QPointer<SidebarNavigationViewController> m_tab;
    std::function<QDateTime()> m_clock;
    // Answers of the background checks, dropped whenever the manager posts a new list.
    QHash<QString, bool> m_exists;
};

} // namespace VelLox::App
