#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace VelLox::Gui {

class GuiDavClient;

// Finds the server object of a share in the background: by its ID, else by its path. The handler runs on
// the main thread once, unless the locator is gone by then. Main thread.
class DavObjectLocator : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(DavObjectLocator*)>;

    // Starts the look-up at once.
    DavObjectLocator(GuiDavClient* davClient, const QString& velloxid, const QString& url, Handler onComplete,
                     QObject* parent = nullptr);

    GuiDavClient* davClient() const;
    const QString& velloxid() const { return m_velloxid; }
    const QString& davUrl() const { return m_davUrl; }
    // Null until found.
    GuiDavObjectPtr davObject() const { return m_davObject; }
    bool exists() const { return m_exists; }
    bool busy() const { return m_busy; }

private:
    void finish(GuiDavObjectPtr object);

    QPointer<GuiDavClient> m_davClient;
    QString m_velloxid;
    QString m_davUrl;
    Handler m_handler;
    GuiDavObjectPtr m_davObject;
    bool m_exists = false;
    bool m_busy = false;
};

} // namespace VelLox::Gui
