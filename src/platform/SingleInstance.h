#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

class QLocalServer;
class QLocalSocket;

namespace VelLox::Platform {

class ModalGate;

// One client per user and desktop session: the first process listens on a local socket at an absolute
// path in a folder only its user may enter; a later process started with links or files hands them over
// and exits. Connections from another user are refused. Received requests are held while an
// application-modal dialog runs and delivered once it ends, always from a queued call: never inside the
// connection's handler, which a handler serving events would return into after the connection was freed.
// Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a command line asks for.
    struct Arguments
    {
        // "noauto", in any case: a window of its own, without signing in.
        bool noAuto = false;
        // x-vellox links, in the order given.
        QStringList links;
        // Everything else, as absolute paths.
        QStringList documents;
    };
    // `arguments` without the program path.
    static Arguments parseArguments(const QStringList& arguments);

    // $XDG_RUNTIME_DIR/VelLox/instance when the runtime folder is usable, else the same name in a private
    // folder of $XDG_CACHE_HOME/VelLox; the folder is made 0700. Empty when no private folder can be had.
    static QString socketPath();

    // Hands the links and documents to the running client. True once it confirmed them; false when
    // none runs (or it did not answer within `timeoutMs`).
    static bool forward(const Arguments& arguments, int timeoutMs = 5000);

    explicit SingleInstance(ModalGate* gate, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening; a socket left by a client that ended is replaced. False when another client
    // listens there, or the socket cannot be made.
    bool listen();
    bool isListening() const;
    QString serverPath() const;

Q_SIGNALS:
    // A later process's request, delivered from the event loop when no modal dialog runs.
    void linksReceived(const QStringList& links);
    void documentsReceived(const QStringList& paths);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void deliver();

    QPointer<ModalGate> m_gate;
    QLocalServer* m_server = nullptr;
    QList<Arguments> m_pending;
};

} // namespace VelLox::Platform
