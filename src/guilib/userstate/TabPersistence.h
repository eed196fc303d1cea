#pragma once

#include "guilib/history/LocationHistory.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

namespace VelLox {
class IStructuredReader;
class IStructuredWriter;
} // namespace VelLox

namespace VelLox::DavClient {
class WebDavClient;
}

namespace VelLox::Gui {

class GuiDavClient;

using LocationHistoryPtr = std::shared_ptr<LocationHistory>;

// The tabs of the previous session, kept in "tabs.xml" of the connection's data folder: read once at
// connecting (`load`, on the job queue's worker: it may ask the server whether folders still exist) and
// written when the window saves its tabs (main thread).
class TabPersistence : public QObject
{
    Q_OBJECT

public:
    // Reads nothing: `load` does.
    explicit TabPersistence(GuiDavClient& client, QObject* parent = nullptr);
    ~TabPersistence() override;

    // The histories read at connecting; never refreshed by `save`. Main thread.
    const QList<LocationHistoryPtr>& tabs() const { return m_tabs; }
    void setTabs(const QList<LocationHistoryPtr>& tabs) { m_tabs = tabs; }
    // The index in tabs() of the tab that was the active one; -1 when none was marked.
    int activeTab() const { return m_activeTab; }
    // A failure to write is logged. `active`: the index of the active tab, marked in the file.
    void save(const QList<LocationHistoryPtr>& tabs, int active = -1) const;
    QString filePath() const;
    // The histories of the file; those read before a damage in it, or none. Any thread; blocks on HEAD and
    // folder reads.
    QList<LocationHistoryPtr> load(int* active = nullptr) const;
    // On the connect task's worker: loads the histories and posts them to `tabs` on the main thread ahead of
    // the task's end, so they are there when the connection is handed out.
    void loadBeforeConnected();

    static void writeLocationHistory(const LocationHistory& history, IStructuredWriter& writer);
    static void writeLocation(const Location& location, IStructuredWriter& writer);
    static LocationHistoryPtr readLocationHistory(DavClient::WebDavClient& client,
                                                  const IStructuredReader& reader);
    static LocationPtr readLocation(DavClient::WebDavClient& client, const IStructuredReader& reader);

private:
    static QList<LocationHistoryPtr> readTabs(DavClient::WebDavClient& client, const QString& file, int* active);

    QPointer<GuiDavClient> m_davClient;
    std::shared_ptr<DavClient::WebDavClient> m_client;
    QList<LocationHistoryPtr> m_tabs;
    int m_activeTab = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace VelLox::Gui
