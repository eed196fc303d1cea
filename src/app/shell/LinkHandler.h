#pragma once

#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class LinkWindow;

// x-vellox links and open-document requests handed to the client: links are queued, the server they
// name is selected (asking before an open connection is changed), and once signed in with an idle job
// queue each queued link opens in the selected tab. Documents are only reported. Main thread.
//
// Link format: "x-vellox://<server>/<server path>", or "x-vellox://<server>/?id=<object ID>".
class LinkHandler : public QObject
{
    Q_OBJECT

public:
    // One item of a request as the desktop hands it over: a type ("TEXT" for a link, "list" holding
    // "bmrk" items for documents) and its text, or its sub-items.
    struct EventItem
    {
        QString type;
        QString value;
        QList<EventItem> items;
    };

    static constexpr int JobQueueWaitSeconds = 5;

    // Needs `alerts` and `mainThread` of the services. `window` outlives the handler.
    LinkHandler(const Platform::Services& services, LinkWindow& window, QObject* parent = nullptr);

    // What the main window calls for links and documents another process (or its own command line)
    // handed over.
    void openLinks(const QStringList& links);
    void openDocuments(const QStringList& paths);

    void handleGetURLEvent(const QList<EventItem>& items);
    void handleOpenDocumentsEvent(const QList<EventItem>& items);
    // Opens the queued links; the main window calls it after a login and when a command ends.
    void processGURLrequests();

    const QStringList& pendingGetURLs() const { return m_pendingGetURLs; }
    QStringList& pendingGetURLs() { return m_pendingGetURLs; }
    // A cancelled login drops the queued links.
    void clearPendingGetURLs() { m_pendingGetURLs.clear(); }

    // The server a link names; none when the text is no link.
    static std::optional<QString> decodeServerFromGURL(const QString& link);

private:
    // Whether two names (a link's host, a connection name, a server name) lead to the same saved server.
    bool namesSameServer(const QString& first, const QString& second) const;
    void showMessage(const QString& message);
    void openIdentifier(Gui::GuiDavClient& client, const QString& id);
    void showObject(Gui::GuiDavClient& client, const Gui::GuiDavObjectPtr& object);

    Platform::Services m_services;
    LinkWindow& m_window;
    QStringList m_pendingGetURLs;
    bool m_processing = false;
};

} // namespace VelLox::App
