#pragma once

#include "davlib/VelloxShare.h"
#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <vector>

namespace VelLox::Platform {
struct Notification;
}

namespace VelLox::Gui {

class GuiDavClient;

// The share links the user made, as LISTSHARES lists them, sorted by title without regard to case. Posts
// "VelLoxSharesUpdated" after every fetch (also a failed one) and every edit. Main thread; the fetch runs
// on a background thread.
class SharesManager : public QObject
{
    Q_OBJECT

public:
    // Observes the share sheet's "velloxSharesChanged"; no request: `startRetrieve` fetches.
    explicit SharesManager(GuiDavClient& client, QObject* parent = nullptr);
    ~SharesManager() override;

    static QString notificationName();
    // The share sheet's notification. The number it sends (1 for a new share) travels in the user info
    // under "object": a notification's object is a QObject here.
    static QString shareSheetNotificationName();

    // The list itself, valid until it next changes.
    const std::vector<WebDAV::VelloxShare>* items() const { return &m_shareList; }
    // Positions lie within the list (the sidebar's rows).
    void deleteShare(std::int64_t position);
    void updateShare(std::int64_t position, const WebDAV::VelloxShare* share);
    void onShareAdded(const Platform::Notification& notification);
    void startRetrieve();
    void sortShares();

private:
    void notify();

    QPointer<GuiDavClient> m_davClient;
    Platform::Services m_services;
    std::vector<WebDAV::VelloxShare> m_shareList;
};

} // namespace VelLox::Gui
