/*
 * Lets one process per user receive the links and documents given to later ones. The listening
 * process owns a local socket in a private folder; another process forwards its arguments there as
 * one line of JSON and waits for a short confirmation. Received requests are queued and handed on
 * as signals from the event loop, and they stay queued while a modal dialog keeps the gate closed.
 */
#include "platform/SingleInstance.h"

#include "platform/ModalGate.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VelLox::Platform {

namespace {

const QString LinkScheme = QStringLiteral("x-vellox");
// A request is a few links or paths; anything longer is not ours.
constexpr qint64 MaximumRequestSize = 1 << 20;
const QByteArray Confirmation = QByteArrayLiteral("ok\n");

// The folder exists (made if needed), is ours, not a link, and only we may enter it.
bool privateFolder(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    struct stat info
    {
    };
    // lstat looks at the path itself, so a symbolic link fails the directory test even when it
    // points to a folder of ours. A folder of ours with wider rights, say 0755, is narrowed to
    // 0700.
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Compares the user id the kernel recorded for the other end, not anything the peer sends. A
// failed query counts as a different user.
bool sameUser(const QLocalSocket& socket)
{
    struct ucred credentials
    {
    };
    socklen_t size = sizeof(credentials);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

QJsonArray toJson(const QStringList& texts)
{
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

// A missing key or a value that is not an array gives an empty list, and entries that are not
// strings are skipped.
QStringList fromJson(const QJsonValue& value)
{
    QStringList texts;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& text : array)
        if (text.isString())
            texts.append(text.toString());
    return texts;
}

} // namespace

SingleInstance::Arguments SingleInstance::parseArguments(const QStringList& arguments)
{
    Arguments parsed;
    for (const QString& argument : arguments) {
        if (argument.compare(QLatin1String("noauto"), Qt::CaseInsensitive) == 0)
            parsed.noAuto = true;
        else if (QUrl(argument).scheme().compare(LinkScheme, Qt::CaseInsensitive) == 0)
            parsed.links.append(argument);
        else if (argument.startsWith(QLatin1String("file:")))
            parsed.documents.append(QUrl(argument).toLocalFile());
        else if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            parsed.documents.append(QFileInfo(argument).absoluteFilePath());
    }
    return parsed;
}

// Both ends compute this path on their own, so they meet only if their environment gives the same
// folder. The runtime folder is preferred, then the cache folder; the result is empty when neither
// can be made private. Calling it creates the folder.
QString SingleInstance::socketPath()
{
    const QString name = QStringLiteral("/VelLox");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && privateFolder(runtime + name))
        return runtime + name + QStringLiteral("/instance");
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    if (privateFolder(cache + name + QStringLiteral("/run")))
        return cache + name + QStringLiteral("/run/instance");
    return {};
}

// True only once the other process has confirmed. The timeout applies to each wait separately, so
// the whole call can take longer than timeoutMs.
bool SingleInstance::forward(const Arguments& arguments, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QJsonObject request;
    request.insert(QStringLiteral("links"), toJson(arguments.links));
    request.insert(QStringLiteral("documents"), toJson(arguments.documents));
    // Compact JSON has no raw line breaks, since those inside strings are escaped, so the newline
    // marks the end of the request.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The reply may arrive in pieces, so this waits until all 3 bytes are there.
    while (socket.bytesAvailable() < Confirmation.size())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readAll().startsWith(Confirmation);
}

SingleInstance::SingleInstance(ModalGate* gate, QObject* parent) : QObject(parent), m_gate(gate)
{
    if (m_gate)
        // Queued as well: the gate opens inside the caller of the dialog that just ended.
        connect(m_gate, &ModalGate::opened, this, &SingleInstance::deliver, Qt::QueuedConnection);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::listen()
{
    if (isListening())
        return true;
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path)) {
        // A client answering there keeps it; a socket nobody answers on is left from one that ended.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000))
            return false;
        // A leftover socket file would make the listen below fail with the address in use.
        QLocalServer::removeServer(path);
    }
    // A server that exists but no longer listens can still be here; deleting null does nothing.
    delete m_server;
    m_server = new QLocalServer(this);
    // Has to be set before listening, as the access rights are applied when the socket is created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

QString SingleInstance::serverPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void SingleInstance::onNewConnection()
{
    // One signal may stand for several connections, so all waiting ones are taken.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Data that came before the connect above may not be signalled again, so it is read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket)
{
    // Counts everything buffered, so a sender that never ends its line is cut off once past
    // 1048576 bytes.
    if (socket->bytesAvailable() > MaximumRequestSize) {
        socket->abort();
        return;
    }
    // An incomplete line stays in the buffer until more data brings the next call.
    if (!socket->canReadLine())
        return;
    const QJsonDocument request = QJsonDocument::fromJson(socket->readLine());
    if (!request.isObject()) {
        socket->abort();
        return;
    }
    Arguments arguments;
    arguments.links = fromJson(request.object().value(QStringLiteral("links")));
    arguments.documents = fromJson(request.object().value(QStringLiteral("documents")));
    // Confirms receipt, not that anything was opened, so the sender need not wait for a dialog
    // here to close.
    socket->write(Confirmation);
    socket->flush();
    m_pending.append(arguments);
    // Handled once the socket's handler has returned: a link opened here may serve events (a question, a
    // wait for the server), and the socket, deleted when the sender hangs up, would be freed under it.
    QMetaObject::invokeMethod(this, &SingleInstance::deliver, Qt::QueuedConnection);
}

// Runs after each request and each opening of the gate. With the gate closed it leaves the queue
// as it is, and the next opening calls it again.
void SingleInstance::deliver()
{
    if (m_gate && !m_gate->isOpen())
        return;
    while (!m_pending.isEmpty()) {
        // Taken off the queue before the signals: a handler that runs an event loop can bring this
        // method in again, and it must not find the same request.
        const Arguments arguments = m_pending.takeFirst();
        if (!arguments.links.isEmpty())
            Q_EMIT linksReceived(arguments.links);
        if (!arguments.documents.isEmpty())
            Q_EMIT documentsReceived(arguments.documents);
        // A handler may have opened a modal dialog: the rest waits for it.
        if (m_gate && !m_gate->isOpen())
            return;
    }
}

} // namespace VelLox::Platform
