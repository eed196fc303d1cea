#pragma once

#include "guilib/userstate/SubscribedItem.h"
#include "platform/Services.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>

namespace VelLox::Gui {

class GuiDavClient;

// The objects the user has notification settings on, as the server lists them (LISTNOTIFICATIONS), sorted
// by title. Posts "VelLoxSubscriptionsChanged" on the main thread after changes. Main thread; the listing
// runs on a background thread.
class SubscriptionsManager : public QObject
{
    Q_OBJECT

public:
    // No request: `getFromServer` lists.
    explicit SubscriptionsManager(GuiDavClient& client, QObject* parent = nullptr);
    ~SubscriptionsManager() override;

    static QString notificationName();

    const QList<SubscribedItemPtr>& items() const { return m_mutableItems; }
    SubscribedItemPtr itemForDavObject(const GuiDavObjectPtr& object) const;
    // After the notification commands stored `settings` on the server: non-zero lists the object, zero
    // takes it out; a change of one non-zero value to another changes nothing.
    void addOrUpdate(const GuiDavObjectPtr& object, std::uint16_t settings);
    void remove(const GuiDavObjectPtr& object) { addOrUpdate(object, 0); }
    void sort();
    void notifyListeners();
    void getFromServer();
    void onDavObjectChanged();

private:
    QPointer<GuiDavClient> m_davClient;
    Platform::Services m_services;
    QList<SubscribedItemPtr> m_mutableItems;
};

} // namespace VelLox::Gui
