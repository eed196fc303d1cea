/*
 * Wraps the core WebDAV client for a Qt user interface, turning its strings, objects and errors
 * into QString, GuiDavObject and notification maps. setHost creates or reuses the core client and
 * attaches a listener; what arrives there on the worker is posted through the threaded
 * notification centre to observers on the main thread. The ensure methods queue a request on the
 * core and wait for its queue to empty, serving events on the main thread and asking the user when
 * it takes long. Managers come from a process-wide factory, on demand or through
 * initDuringConnection, and setHost drops several of them. The destructor takes m_client away
 * before it serves events, so code that such events can reach has to expect a null client.
 */
#include "guilib/bridge/GuiDavClient.h"

#include "common/Kerberos.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "guilib/bridge/ExtensionAliases.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/bridge/ServingEvents.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/ModalGate.h"
#include "platform/ThreadedNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

#include <boost/asio/error.hpp>

#include <sys/utsname.h>

#include <cerrno>
#include <exception>
#include <netdb.h>
#include <optional>
#include <system_error>

namespace VelLox::Gui {

using DavClient::DavClientException;
using DavClient::DavCollection;
using DavClient::DavDocument;
using DavClient::DavObject;
using DavClient::WebDavClient;

// Keys of the map that errorUserInfo builds. The two codes are present for each error; the title,
// description and technical details depend on the kind of error, so a reader has to cope with a
// missing key.
const QString DavClientErrorKey_DAVCLIENTERRORCODE = QStringLiteral("DavClientError_DAVCLIENTERRORCODE");
const QString DavClientErrorKey_HTTPERRORCODE = QStringLiteral("DavClientError_HTTPERRORCODE");
const QString DavClientErrorKey_TITLE = QStringLiteral("DavClientError_TITLE");
const QString DavClientErrorKey_DESCRIPTION = QStringLiteral("DavClientError_DESCRIPTION");
const QString DavClientErrorKey_TECHINFO = QStringLiteral("DavClientError_TECHINFO");

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Reads the bytes as UTF-8, and invalid ones turn into replacement characters. Server text meant
// for the user's eyes goes through shown instead.
QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// Text the user reads that the server wrote: bytes that are not UTF-8 are read as ISO 8859-1, never
// replaced by question marks.
QString shown(const std::string& text)
{
    return OCUtils::stringToNSString(text);
}

// A null wrapper becomes a null core pointer, so callers can pass on what they were given without
// testing it first.
std::shared_ptr<DavObject> core(const GuiDavObjectPtr& object)
{
    return object ? object->davObject() : nullptr;
}

// The result is null both for a null object and for one that is not a collection; the caller
// cannot tell the two apart.
std::shared_ptr<DavCollection> coreFolder(const GuiDavObjectPtr& object)
{
    return std::dynamic_pointer_cast<DavCollection>(core(object));
}

std::shared_ptr<DavDocument> coreDocument(const GuiDavObjectPtr& object)
{
    return std::dynamic_pointer_cast<DavDocument>(core(object));
}

// "a.b.c" of the running kernel: the numbers in front of its release text.
QString kernelVersion()
{
    utsname name{};
    if (::uname(&name) != 0)
        return QStringLiteral("0.0.0");
    // The second and third numbers are optional and anything after them is ignored:
    // "6.8.0-45-generic" gives 6, 8 and 0, while "6.10-rc1" gives 6 and 10 and leaves the third
    // group empty. Being static, the pattern is compiled once.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(QString::fromLocal8Bit(name.release));
    if (!match.hasMatch())
        return QStringLiteral("0.0.0");
    // Fills a group that did not take part in the match with "0", so the result has three parts
    // whatever the release text: "6.10-rc1" becomes 6.10.0.
    auto part = [&](int index) {
        return match.captured(index).isEmpty() ? QStringLiteral("0") : match.captured(index);
    };
    return part(1) + u'.' + part(2) + u'.' + part(3);
}

// "errno=N" with exactly that number (not a longer one beginning with it).
bool hasErrno(const QString& text, int number)
{
    // The lookahead refuses a further digit, so a search for 11 does not match "errno=111".
    const QRegularExpression pattern(QStringLiteral("errno=%1(?!\\d)").arg(number));
    return pattern.match(text).hasMatch();
}

// Any thread: the notifications go through the threaded centre, which delivers on the main thread.
void postChange(Platform::ThreadedNotificationCenter& center, const QPointer<QObject>& connection,
                const GuiDavObjectPtr& object)
{
    // The object may be null; the log then gets an empty string instead of a call through a null
    // pointer.
    NorvikLog(3, "onDavObjectChanged: {}", object ? utf8(object->url()) : std::string());
    center.postNotification({GuiDavClient::objectChangedNotification(),
                             connection,
                             {{GuiDavClient::davObjectKey(), QVariant::fromValue(object)}}});
}

void postError(Platform::ThreadedNotificationCenter& center, const QPointer<QObject>& connection,
               const DavClientException& error)
{
    NorvikLog(3, "onUpdateError: {}, errorCode={}, httpErrorCode={}", error.what(),
              static_cast<long>(error.m_code), static_cast<long>(error.m_httpStatus));
    center.postNotification(
        {GuiDavClient::serverErrorNotification(), connection, GuiDavClient::errorUserInfo(error)});
}

} // namespace

namespace {

// Guards s_factory, which is shared by the clients of the whole process and may be replaced by
// setManagerFactory while another thread reads it.
std::mutex s_factoryMutex;
GuiDavClient::ManagerFactory s_factory;

} // namespace

// Returns a copy made under the lock. Callers therefore run the factory's functions with the lock
// released, and such a function may itself ask for the factory without deadlocking.
GuiDavClient::ManagerFactory GuiDavClient::managerFactory()
{
    std::lock_guard lock(s_factoryMutex);
    return s_factory;
}

// What the core's listener, on the worker, may reach: never the GuiDavClient itself, which the main thread
// may destroy while the listener runs (a signals2 disconnect does not wait for a running slot).
struct GuiDavClient::ListenerState
{
    // The QPointer reads as null once the owner is destroyed. The centre is borrowed, not owned,
    // and has to outlive the listener.
    QPointer<QObject> owner;
    Platform::ThreadedNotificationCenter* center = nullptr;
};

// Delegates with an empty host, so that m_client exists from construction on and the getters that
// use it without a test have something to call. A real server is given later through setHost.
GuiDavClient::GuiDavClient(const Platform::Services& services, QObject* parent)
    : GuiDavClient(services, {}, {}, 3984, 0, {}, {}, false, true, false, {}, parent)
{
}

GuiDavClient::GuiDavClient(const Platform::Services& services, const QString& host, const QString& name,
                           int port, int authType, const QString& login, const QString& password,
                           bool rememberPassword, bool secure, bool allowInsecure,
                           const QString& certificateFingerprint, QObject* parent)
    : QObject(parent), m_services(services), m_backgroundQueue(std::make_unique<QThreadPool>())
{
    // The pool belongs to this client alone, so the destructor can wait for this client's
    // background jobs without waiting for anyone else's.
    m_backgroundQueue->setObjectName(QStringLiteral("org.vellox.client.background"));
    // The password's place in the log line is filled with an asterisk; keep it so when changing
    // the arguments.
    NorvikLog(3, "GuiDavClient::initWithURL {},{},{},{},{}", utf8(host), port, utf8(login), "*", secure);
    setHost(host, name, port, authType, login, password, rememberPassword, secure, allowInsecure,
            certificateFingerprint);
}

GuiDavClient::~GuiDavClient()
{
    // The image cache was handed m_client when it was made, so it goes first; otherwise a
    // reference it holds could outlive the one released below.
    m_imgCache.reset();
    disconnectListener();
    // Ours must be the last reference, released where waiting for the worker cannot stall the main thread.
    // Background work still using the core client ends first: closedown releases what it reads. The queue
    // stops next: a job still running may hold a reference of its own, and were it the last, the connection
    // would end on its own worker, which cannot wait for itself.
    auto released = std::move(m_client);
    // An exception leaving a destructor ends the program, so a failure to release is logged here.
    // By now m_client is already null, and handlers run by the event serving see it that way.
    try {
        runServingEvents(
            [this, &released] {
                m_backgroundQueue->waitForDone();
                if (released)
                    released->closedown();
                // Dropped inside the work, not at the end of the destructor: left to the local
                // variable's own end, the last reference would go on the thread that destroys this
                // object.
                released.reset();
            },
            true);
    } catch (const std::exception& e) {
        NorvikLog(9, "Releasing the connection failed: {}", e.what());
    }
}

// A function-local static is built on first use, so the name is ready even for code that runs
// during static initialisation, and the returned reference stays valid afterwards.
const QString& GuiDavClient::objectChangedNotification()
{
    static const QString name = QStringLiteral("GuiDavClient_objectChanged");
    return name;
}

const QString& GuiDavClient::serverErrorNotification()
{
    static const QString name = QStringLiteral("GuiDavClient_serverError");
    return name;
}

const QString& GuiDavClient::davObjectKey()
{
    static const QString key = QStringLiteral("davObject");
    return key;
}

QString GuiDavClient::userAgent()
{
    return QStringLiteral("VelLox/%1 (Linux %2)").arg(QStringLiteral(VELLOX_VERSION), kernelVersion());
}

// Points this object at a server, both at construction and when the user connects elsewhere. An
// existing core client is kept and reconfigured, so holders of the shared pointer, such as the
// image cache, continue with the same object.
void GuiDavClient::setHost(const QString& host, const QString& name, int port, int authType,
                           const QString& login, const QString& password, bool rememberPassword, bool secure,
                           bool allowInsecure, const QString& certificateFingerprint)
{
    m_isSecure = secure;
    const auto url = makeUrlFromHost(host, port, secure);
    if (m_client) {
        // The earlier listener goes before the new settings are applied. connectListener below
        // adds a fresh one, and without this removal each change would be posted twice.
        disconnectListener();
        // A disconnect stopped the job queue for good: a login queued on it would be dropped unheard.
        if (m_disconnected)
            m_client->init();
    } else {
        m_client = WebDavClient::create(WebDavClient::KeepLocalFiles);
    }
    // Cleared only now, because the branch above needs the old value to decide whether the job
    // queue has to be started again.
    m_disconnected = false;
    m_closing = false;
    m_client->setUserAgent(utf8(userAgent()));
    m_client->setConnection(url, utf8(login), utf8(password), allowInsecure, utf8(certificateFingerprint));
    connectListener();
    m_connectionName = name;
    m_rememberPassword = rememberPassword;
    m_authType = authType;
    m_isBusy = false;
    // Managers belonging to the former connection are dropped here; initDuringConnection or a
    // later request makes new ones.
    clearAfterDisconnect();
}

QString GuiDavClient::certificateFingerprint() const
{
    return QString::fromStdString(m_client->getConnection()->getPinnedCertificate());
}

// The host text may carry a base path: "server/base" splits into host "server" and path "/base",
// and plain "server" gets the path "/". The port is narrowed to 16 bits, so it must lie between 0
// and 65535.
Net::URL GuiDavClient::makeUrlFromHost(const QString& host, int port, bool secure)
{
    const auto slash = host.indexOf(u'/');
    const QString hostName = slash < 0 ? host : host.left(slash);
    const QString basePath = slash < 0 ? QStringLiteral("/") : host.mid(slash);
    return Net::URL(secure ? "https" : "http", utf8(hostName), utf8(basePath),
                    static_cast<std::uint16_t>(port));
}

int GuiDavClient::getError(const boost::system::error_code& networkError, int httpStatus)
{
    // A 401 wins over any network error that is also set. Other statuses are not looked at: 500
    // without a network error ends as OtherError.
    if (httpStatus == 401)
        return AuthorisationRefused;
    if (!networkError)
        return OtherError;
    namespace error = boost::asio::error;
    // Error numbers mean something only within their category, so EAI_NONAME is compared after the
    // category has been checked; the same number elsewhere would be a different error.
    if (networkError == error::host_not_found || networkError == error::host_not_found_try_again ||
        (networkError.category() == error::get_addrinfo_category() && networkError.value() == EAI_NONAME))
        return HostNotFound;
    if (networkError == std::errc::timed_out || networkError == error::timed_out)
        return TimedOut;
    if (networkError == std::errc::connection_refused || networkError == error::connection_refused)
        return Refused;
    return OtherError;
}

int GuiDavClient::getError(const DavClientException& error)
{
    return getError(error.m_networkError, static_cast<int>(error.m_httpStatus));
}

// Classifies an error of which only the message text is left, giving the same results as the
// overload above. The tests run in order, so a text starting with "401 " is a refused login
// whatever else it contains.
int GuiDavClient::getError(const QString& text)
{
    if (text.startsWith(QStringLiteral("401 ")))
        return AuthorisationRefused;
    if (text.contains(QStringLiteral("cannot be found")) || text.contains(QStringLiteral("Host not found")) ||
        text.contains(QStringLiteral("Name or service not known")))
        return HostNotFound;
    // The errno constants are the platform's own: where ECONNREFUSED is 111, a text containing
    // "errno=111" fails this test and is classified as Refused by the next.
    if (hasErrno(text, ETIMEDOUT))
        return TimedOut;
    if (hasErrno(text, ECONNREFUSED))
        return Refused;
    return OtherError;
}

QVariantMap GuiDavClient::errorUserInfo(const DavClientException& error)
{
    QVariantMap info;
    // The casts give the QVariant a plain integer type, so a reader can take the value out without
    // knowing the core's enum.
    info.insert(DavClientErrorKey_DAVCLIENTERRORCODE, static_cast<qlonglong>(error.m_code));
    info.insert(DavClientErrorKey_HTTPERRORCODE, static_cast<qulonglong>(error.m_httpStatus));
    if (error.m_code == DavClient::NetworkError) {
        info.insert(DavClientErrorKey_TECHINFO, shown(error.what()));
        // Within network errors, a reset connection is told to the user as a server that takes
        // long; the others get the general connection message. Both keep the original text as
        // technical details.
        if (error.m_networkError == std::errc::connection_reset ||
            error.m_networkError == boost::asio::error::connection_reset) {
            info.insert(DavClientErrorKey_TITLE, QStringLiteral("Long operation timeout"));
            info.insert(DavClientErrorKey_DESCRIPTION,
                        QStringLiteral("The server is taking a long time to complete this operation."));
        } else {
            info.insert(DavClientErrorKey_TITLE, QStringLiteral("Connection Error"));
            info.insert(
                DavClientErrorKey_DESCRIPTION,
                QStringLiteral("There was a problem with the network connection to the VelLox server"));
        }
    } else {
        // Errors that are not network errors get no title, so whoever shows the map has to supply
        // one.
        info.insert(DavClientErrorKey_DESCRIPTION, shown(error.what()));
        // The details add the server's text only where the description does not end with it already.
        if (!error.endsWithServerMessage())
            info.insert(DavClientErrorKey_TECHINFO, shown(error.m_serverMessage));
    }
    return info;
}

void GuiDavClient::setADFSCode(const QString& code)
{
    m_client->setADFSCode(utf8(code));
}

void GuiDavClient::setTotpCode(const QString& code)
{
    // Without a connection the code is dropped silently, so it has to be set after setHost has
    // established one.
    if (auto connection = m_client->getConnection())
        connection->setTotpCode(utf8(code));
}

void GuiDavClient::resetPassword()
{
    // A remembered password stays in the core client for the next login; otherwise it is wiped,
    // and password() no longer returns what the user typed.
    if (!m_rememberPassword)
        m_client->setPassword({});
}

void GuiDavClient::disconnect()
{
    NorvikLog(3, "Disconnect {}", utf8(serverName()));
    // A second reference keeps the core client alive until the call below returns, even if an
    // event served meanwhile changes m_client.
    auto client = m_client;
    // On the main thread the disconnect runs while events are being served, so the windows go on
    // reacting; on another thread it can simply block.
    if (m_services.mainThread && m_services.mainThread->isMainThread())
        runServingEvents([&client] { client->disconnect(); }, true);
    else
        client->disconnect();
    // Tells setHost that the job queue has been stopped and that init has to run before the client
    // is used again.
    m_disconnected = true;
    resetPassword();
}

std::shared_ptr<GuiDavFolder> GuiDavClient::root() const
{
    // The cast gives null when the wrapper made for the root is not a folder, so callers should
    // test the result.
    return std::dynamic_pointer_cast<GuiDavFolder>(GuiDavObject::createWithObject(m_client->getRoot()));
}

QString GuiDavClient::serverName() const
{
    return qt(m_client->getURL().getHostName());
}

int GuiDavClient::port() const
{
    return m_client->getURL().getPort();
}

QString GuiDavClient::login() const
{
    return qt(m_client->getLogin());
}

QString GuiDavClient::password() const
{
    return qt(m_client->getPassword());
}

QString GuiDavClient::userName() const
{
    return qt(m_client->getUser());
}

QString GuiDavClient::levelsOfUsers() const
{
    const auto levels = m_client->getLevelsOfUsers();
    // An empty answer from the core is reported as "full", so callers do not get an empty string.
    return levels.empty() ? QStringLiteral("full") : qt(levels);
}

QString GuiDavClient::passwordRegex() const
{
    return qt(m_client->getPasswordRegex());
}

QString GuiDavClient::passwordRegexWarning() const
{
    return qt(m_client->getPasswordRegexWarning());
}

QString GuiDavClient::restrictions() const
{
    return qt(m_client->getRestrictions());
}

bool GuiDavClient::isAdminUser() const
{
    return m_client->isAdminUser();
}

unsigned GuiDavClient::protocolVersion() const
{
    return m_client->getServerProtocol();
}

bool GuiDavClient::supportsTOTP() const
{
    return m_client->supportsTOTP();
}

bool GuiDavClient::isConnected() const
{
    // Asked by handlers of notifications the destructor's event serving still delivers.
    return m_client && m_client->isConnected();
}

int GuiDavClient::maxShareExpiryDays() const
{
    return m_client->shareOptions().m_maxExpireDays;
}

bool GuiDavClient::shareEnforcePassword() const
{
    return m_client->shareOptions().m_requirePassword;
}

QString GuiDavClient::sharePasswordRegex() const
{
    return qt(m_client->shareOptions().m_passwordRegex);
}

QString GuiDavClient::sharePasswordDescription() const
{
    return qt(m_client->shareOptions().m_passwordDescription);
}

bool GuiDavClient::serverCanShare() const
{
    return m_client->serverCanShare();
}

bool GuiDavClient::canShare() const
{
    return m_client->userCanShare();
}

bool GuiDavClient::isEmpty() const
{
    return m_client->isEmpty();
}

bool GuiDavClient::isHost(const QString& host, int port) const
{
    // The host is compared exactly, case included, and against the name alone: a text with a base
    // path, as setHost accepts it, has to be split before it is passed here.
    return port == this->port() && host == serverName();
}

bool GuiDavClient::canMakeCollection() const
{
    return m_client->canMakeCollection();
}

bool GuiDavClient::canSubscribe() const
{
    return m_client->canSubscribe();
}

bool GuiDavClient::canUnSubscribe() const
{
    return m_client->canUnSubscribe();
}

bool GuiDavClient::canAdvancedQuery() const
{
    return m_client->canAdvancedQuery();
}

bool GuiDavClient::canSimpleQuery() const
{
    return m_client->canSimpleQuery();
}

bool GuiDavClient::canGroupsAndUsers() const
{
    return m_client->canGroupsAndUsers();
}

bool GuiDavClient::canShowAdminFolders() const
{
    return m_client->canShowAdminFolders();
}

bool GuiDavClient::canChangePassword() const
{
    return m_client->canChangePassword();
}

// This and the following per-object checks hand the core pointer straight to the client. A null
// wrapper arrives there as a null pointer, and the client decides what that means.
bool GuiDavClient::canMakeCollectionOnDavObject(const GuiDavObjectPtr& object) const
{
    return m_client->canMakeCollection(core(object));
}

bool GuiDavClient::canEditCollection(const GuiDavObjectPtr& object) const
{
    return m_client->canEditCollection(core(object));
}

bool GuiDavClient::canViewHistory(const GuiDavObjectPtr& object) const
{
    return m_client->canViewHistory(core(object));
}

bool GuiDavClient::canCheckinObject(const GuiDavObjectPtr& object) const
{
    return m_client->canCheckinObject(core(object));
}

bool GuiDavClient::canCheckoutObject(const GuiDavObjectPtr& object) const
{
    return m_client->canCheckoutObject(core(object));
}

bool GuiDavClient::canUncheckoutObject(const GuiDavObjectPtr& object) const
{
    return m_client->canUncheckoutObject(core(object));
}

bool GuiDavClient::canPutDocument(const GuiDavObjectPtr& object) const
{
    return m_client->canPutDocument(core(object));
}

bool GuiDavClient::canMoveDavObject(const GuiDavObjectPtr& object) const
{
    return m_client->canMoveObject(core(object));
}

bool GuiDavClient::canCreateShareOnDavObject(const GuiDavObjectPtr& object) const
{
    return m_client->canCreateShare(core(object));
}

bool GuiDavClient::isObjectCheckedOut(const GuiDavObjectPtr& object) const
{
    return m_client->isObjectCheckedOut(core(object));
}

bool GuiDavClient::isObjectCheckedOutToUs(const GuiDavObjectPtr& object) const
{
    return m_client->isObjectCheckedOutToUs(core(object));
}

bool GuiDavClient::canGetDocument(const GuiDavObjectPtr& object) const
{
    // The null test has to come first: localPathOfDavObject answers a null object with the local
    // root, which would then be checked as if it were the document's file.
    return object && canGetDocument(object, localPathOfDavObject(object));
}

bool GuiDavClient::canGetDocument(const GuiDavObjectPtr& object, const QString& path) const
{
    if (!object || !m_client->canGetDocument(core(object)))
        return false;
    const QFileInfo file(path);
    // A document checked out to us whose local file exists is refused, since a download could
    // overwrite the user's working copy. exists() follows links and is false for a dangling one,
    // hence the separate link test.
    return !(isObjectCheckedOutToUs(object) && (file.exists() || file.isSymLink()));
}

bool GuiDavClient::canAppend(const QString& path, const GuiDavObjectPtr& target) const
{
    // The target must be a document, and the alias table has to accept the pair of local file and
    // server address. The local path is turned into a file URL so that both sides are URLs.
    return target && target->isDocument() &&
           ExtensionAliases::instance().isAliasUrl(QUrl::fromLocalFile(path), QUrl(urlOfDavObject(target)));
}

StatusImageCache& GuiDavClient::imageCache()
{
    // Made on first use and kept. setHost keeps the same core client, so the cache need not be
    // rebuilt when the server changes.
    if (!m_imgCache)
        m_imgCache = std::make_unique<StatusImageCache>(m_client, this);
    return *m_imgCache;
}

bool GuiDavClient::isValidDavObject(const GuiDavObjectPtr& object) const
{
    return m_client->isClientObject(core(object));
}

bool GuiDavClient::canRemoveDavObjects(const QList<GuiDavObjectPtr>& objects) const
{
    // An empty selection would pass the loop below without a refusal, so it is turned down
    // explicitly. Otherwise one object that cannot be removed is enough to refuse the whole list.
    if (objects.isEmpty())
        return false;
    for (const auto& object : objects)
        if (!m_client->canRemoveObject(core(object)))
            return false;
    return true;
}

bool GuiDavClient::canRenameDavObject(const GuiDavObjectPtr& object) const
{
    // For users who are not administrators the object needs a parent, and that parent must not be
    // the home header; a null object fails here too. Administrators skip this and depend on the
    // client's answer alone.
    if (!isAdminUser()) {
        const auto parent = object ? object->parent() : nullptr;
        if (!parent || parent->isHomeHeader())
            return false;
    }
    return m_client->canRenameObject(core(object));
}

bool GuiDavClient::startTask(const std::shared_ptr<IQueueableJob>& task)
{
    return m_client->addTask(task);
}

// Waits while the user can go on working: input events are served too, so handlers may start new
// work or change state before this returns.
bool GuiDavClient::nonBlockingWaitAllWithWarnAfter(int seconds)
{
    return waitAllWithWarnAfter(seconds, true);
}

// Waits until the core's queue is empty, asking the user whenever patience runs out. False means
// the user chose to stop; the queued work is not cancelled by that and may still finish later.
bool GuiDavClient::waitAllWithWarnAfter(int seconds, bool userInput)
{
    constexpr int longWait = 2000;
    // Patience is counted in slices, ten for each second asked for. With a slice of 100 ms, 5
    // gives 50 slices or 5 s, 0 gives 300 or 30 s, and a negative number gives 2000 or 200 s.
    int slices = seconds < 0 ? longWait : seconds == 0 ? 300 : 10 * seconds;
    for (;;) {
        if (waitUntilEmpty(m_waitSlice * slices, userInput))
            return true;
        Platform::AlertRequest request;
        request.title = QStringLiteral("VelLox warning...");
        request.message = QStringLiteral("VelLox is taking a long time to respond\n\nContinue Waiting?");
        request.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
        // The answer is the index into the button list: 0 is "Yes", and anything else ends the
        // wait. Reordering the buttons would reverse the meaning.
        if (m_services.alerts->run(request).button != 0) {
            ++m_stoppedWaits;
            return false;
        }
        // After a "Yes" the next question comes only after the long wait, however short the first
        // one was.
        slices = longWait;
    }
}

// Meant for callers whose wait returned false. notDone completes the sentence, so it should say
// what was left undone. Without an alert service nothing is shown.
void GuiDavClient::tellStoppedWaiting(const QString& title, const QString& notDone) const
{
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.title = title;
    request.message = QObject::tr("You stopped waiting for the server: %1").arg(notDone);
    request.buttons = {QStringLiteral("OK")};
    request.objectName = QStringLiteral("stoppedWaitingAlert");
    m_services.alerts->run(request);
}

bool GuiDavClient::waitUntilEmpty(std::chrono::milliseconds patience, bool userInput)
{
    // Polled rather than waited for on a thread: a thread blocked in the queue's wait could not be left when
    // the user stops waiting.
    constexpr std::chrono::milliseconds poll{5};
    // Returns before the gate is closed and a loop is set up, so an idle queue costs nothing.
    if (isEmpty())
        return true;
    // The optional holds the gate closed until this method returns, by whichever way; with user
    // input allowed, or without a gate service, it stays empty.
    std::optional<Platform::ModalGate::Closed> closed;
    if (!userInput && m_services.modalGate)
        closed.emplace(*m_services.modalGate);
    // Excluded input events are not lost: Qt keeps them and delivers them once events are
    // processed without this flag.
    const QEventLoop::ProcessEventsFlags flags =
        userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    const QDeadlineTimer deadline(patience);
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(poll);
    // The timer is what ends the loop, as nothing else here reports that the queue has emptied. An
    // empty queue is thus noticed about 5 ms later, and so is a deadline that has passed.
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (isEmpty() || deadline.hasExpired())
            loop.quit();
    });
    ticks.start();
    // The condition is tested again after each run, because the loop can also end for other
    // reasons. In the quitting case the running timer supplies the event that wakes processEvents,
    // so the deadline is still noticed.
    while (!isEmpty() && !deadline.hasExpired()) {
        // Once the application is quitting a new loop ends at once; events are then served batch by batch.
        if (loop.exec(flags) < 0)
            QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    // Asks the queue again instead of reporting the deadline: work that finished at the last
    // moment counts as done.
    return isEmpty();
}

// Queues the request, then waits for the entire queue, so other pending work lengthens the wait.
// False means the user stopped waiting and the object may not be up to date. The three methods
// below follow the same pattern.
bool GuiDavClient::ensureBasicUpdate(const GuiDavObjectPtr& object)
{
    m_client->requestBasicUpdate(core(object));
    return waitAllExcludingUserInput();
}

bool GuiDavClient::ensureChildUpdate(const GuiDavObjectPtr& folder)
{
    m_client->requestChildUpdate(coreFolder(folder));
    return waitAllExcludingUserInput();
}

bool GuiDavClient::ensureForcedChildUpdate(const GuiDavObjectPtr& folder)
{
    m_client->forceChildUpdate(coreFolder(folder));
    return waitAllExcludingUserInput();
}

bool GuiDavClient::forceChildUpdateWithIsHierarchyCheckedoutToMe(const GuiDavObjectPtr& folder)
{
    m_client->forceChildUpdateWithIsHierarchyCheckedoutToMe(coreFolder(folder));
    return waitAllExcludingUserInput();
}

bool GuiDavClient::waitAllExcludingUserInput()
{
    // Off the main thread there are no events to serve and no one to ask.
    if (!m_services.mainThread || !m_services.mainThread->isMainThread()) {
        // This plain wait has no time limit and cannot be given up, so off the main thread the
        // result is true whenever it returns.
        m_client->waitAll();
        return true;
    }
    // Zero seconds selects the 300-slice patience; input stays excluded, so the user cannot change
    // what the caller is working on while it waits.
    return waitAllWithWarnAfter(0, false);
}

// The update requests come from views and queued model work, which the destructor's event serving can
// still deliver after the connection was released.
void GuiDavClient::requestBasicUpdate(const GuiDavObjectPtr& object)
{
    if (!m_client)
        return;
    m_client->requestBasicUpdate(core(object));
}

void GuiDavClient::requestFullUpdate(const GuiDavObjectPtr& object)
{
    if (!m_client)
        return;
    m_client->requestFullUpdate(core(object));
}

bool GuiDavClient::requestChildUpdate(const GuiDavObjectPtr& folder)
{
    // False is also the answer when the connection is already gone, so a caller must not wait for
    // a listing after it.
    if (!m_client)
        return false;
    return m_client->requestChildUpdate(coreFolder(folder));
}

void GuiDavClient::requestVersionsUpdate(const GuiDavObjectPtr& document)
{
    if (!m_client)
        return;
    m_client->requestVersionsUpdate(coreDocument(document));
}

void GuiDavClient::forceBasicUpdate(const GuiDavObjectPtr& object)
{
    if (!m_client)
        return;
    m_client->forceBasicUpdate(core(object));
}

void GuiDavClient::forceFullUpdate(const GuiDavObjectPtr& object)
{
    if (!m_client)
        return;
    // A folder gets its listing refreshed as well as its own properties; for anything else
    // coreFolder is null and only the object itself is updated.
    if (auto folder = coreFolder(object))
        m_client->forceChildUpdate(folder);
    m_client->forceFullUpdate(core(object));
}

void GuiDavClient::forceChildUpdate(const GuiDavObjectPtr& folder)
{
    if (!m_client)
        return;
    m_client->forceChildUpdate(coreFolder(folder));
}

void GuiDavClient::forceVersionsUpdate(const GuiDavObjectPtr& document)
{
    m_client->forceVersionsUpdate(coreDocument(document));
}

void GuiDavClient::endTask()
{
    m_client->cancelAllTasks();
}

void GuiDavClient::abandonListings()
{
    // Narrower than endTask: this gives up pending updates through the refresh manager, while
    // endTask cancels all of the client's tasks. Without a refresh manager there is nothing to do.
    if (const auto refresh = m_client->getRefreshManager())
        refresh->abandonUpdates();
}

QUrl GuiDavClient::localPath() const
{
    // The closing slash marks a directory: resolving "a.txt" against the URL then adds the name,
    // where without the slash it would replace the last folder.
    return QUrl::fromLocalFile(qt(m_client->getLocalPath().str()) + u'/');
}

QString GuiDavClient::localPathOfDavObject(const GuiDavObjectPtr& object) const
{
    // A null object stands for the local root, so the result alone does not show that an object
    // was missing.
    return qt(object ? m_client->getLocalPath(core(object)).str() : m_client->getLocalPath().str());
}

QString GuiDavClient::localFolderOfDavObject(const GuiDavObjectPtr& object) const
{
    const auto path = localPathOfDavObject(object);
    // A closing slash belongs to the folder's own name, so the search starts one character before
    // it: "/home/u/docs/" and "/home/u/a.txt" both give "/home/u". A slash at position 0, or none
    // at all, gives "/".
    const auto slash = path.lastIndexOf(u'/', path.endsWith(u'/') ? -2 : -1);
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString GuiDavClient::cachePathOfDavObject(const GuiDavObjectPtr& object) const
{
    try {
        // The core may throw when it has no path to offer. Callers get an empty string instead,
        // which existingPathOfDavObject skips.
        return qt(m_client->getCachePath(core(object)).str());
    } catch (const std::exception& e) {
        NorvikLog(7, "No preview-cache path: {}", e.what());
        return {};
    }
}

QString GuiDavClient::viewPathOfDavObject(const GuiDavObjectPtr& object) const
{
    // Chooses where a viewer should look, without checking that the file is there; use
    // existingPathOfDavObject for that. A null object gives the local root.
    return object && object->isDocumentVersion() ? cachePathOfDavObject(object) : localPathOfDavObject(object);
}

QString GuiDavClient::existingPathOfDavObject(const GuiDavObjectPtr& object) const
{
    // A version has its document's name and folder, so its "working copy" path is the document's file:
    // another content than the version's.
    const bool version = object && object->isDocumentVersion();
    // The working copy comes before the cached one, so local edits are preferred. A version's
    // first entry is left empty and skipped, and a folder does not count because isFile demands a
    // regular file.
    for (const auto& path :
         {version ? QString() : localPathOfDavObject(object), cachePathOfDavObject(object)})
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    return {};
}

QString GuiDavClient::urlOfDavObject(const GuiDavObjectPtr& object) const
{
    return qt(m_client->getUrl(core(object)).toString());
}

QString GuiDavClient::urlOfDavObject(const GuiDavObjectPtr& object, const QString& scheme) const
{
    const auto url = m_client->getUrl(core(object));
    // The host appears twice, the second time inside the path: host "srv" and path "/a/b" give the
    // path "/x-vellox/srv/a/b" on that same host.
    if (scheme == QStringLiteral("universal"))
        return qt(url.getProtocol() + "://" + url.getHostName() + "/x-vellox/" + url.getHostName() +
                  url.getPath());
    // The characters a URL host allows stay as they are.
    const auto name = QString::fromLatin1(QUrl::toPercentEncoding(m_connectionName, "!$&'()*+,;=:[]"));
    // The connection name stands where a host would, percent-encoded, so "My Server" becomes
    // "My%20Server". Both values go in through one arg call: replaced one after another, a "%20"
    // already inserted could be taken for a place marker.
    return QStringLiteral("%1://%2").arg(scheme, name + qt(url.getPath()));
}

QString GuiDavClient::velloxUrlOfDavObject(const GuiDavObjectPtr& object) const
{
    return urlOfDavObject(object, QStringLiteral("x-vellox"));
}

// Turns a text into an address on the connected server, or nothing if it belongs elsewhere or
// cannot be parsed. The object lookups below rely on this, so an address of another server does
// not reach the core client.
std::optional<Net::URL> GuiDavClient::serverUrlOf(const QString& text) const
{
    try {
        Net::URL url(utf8(text));
        const auto server = m_client->getURL();
        // A bare path such as "/docs/a.txt" has no host and is completed with the server's
        // protocol, host and port.
        if (url.getHostName().empty())
            return Net::URL(server.getProtocol(), server.getHostName(), url.getUrlPath(), server.getPort());
        // Host and port must both match; the scheme is not compared.
        if (url.getHostName() != server.getHostName() || url.getPort() != server.getPort())
            return std::nullopt;
        return url;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

GuiDavObjectPtr GuiDavClient::davObjectFromUrl(const QString& text) const
{
    const auto url = serverUrlOf(text);
    std::shared_ptr<DavObject> object;
    // The closing slash decides the kind: "/docs/" is looked up as a collection, "/docs" as a
    // document. Leaving it off a folder's address therefore asks for the wrong kind of object.
    if (url && text.endsWith(u'/')) {
        object = m_client->getCollection(*url);
    } else if (url) {
        auto document = m_client->getDocument(*url);
        // "/docs/a.txt?version=2" first finds the document and then its version 2. If the document
        // is not found, the version is not asked for and the result is null.
        if (document && url->hasParameter("version"))
            object = document->getVersion(DavClient::VersionID(url->getParameter("version")));
        else
            object = document;
    }
    if (!object) {
        NorvikLog(7, "unexpected url: {}", utf8(text));
        return nullptr;
    }
    return GuiDavObject::createWithObject(object);
}

bool GuiDavClient::davUrlMissing(const QString& text) const
{
    const auto url = serverUrlOf(text);
    // An address that is not on this server counts as missing without a request being sent.
    if (!url)
        return true;
    bool exists = false;
    auto client = m_client;
    // The work writes to exists and reads url by reference, so the call must not return before the
    // work has ended. User input is excluded meanwhile.
    runServingEvents([&exists, client, &url] { exists = client->davUrlExists(UrlName(url->getPath())); }, false);
    return !exists;
}

GuiDavObjectPtr GuiDavClient::davObjectFromUrlIfExists(const QString& text) const
{
    // A failed check, for instance through a broken connection, is treated like a missing object:
    // null here does not prove that the server lacks it. Callers who need the difference should
    // use davUrlMissing, which lets the exception through.
    try {
        if (davUrlMissing(text))
            return nullptr;
    } catch (const std::exception& e) {
        NorvikLog(7, "Checking {} failed: {}", utf8(text), e.what());
        return nullptr;
    }
    return davObjectFromUrl(text);
}

PropertyDefArray GuiDavClient::allMetaTags()
{
    // Built from the definitions known at the first call and then kept, so it should not be asked
    // for before the server's definitions have arrived.
    if (!m_allTags)
        m_allTags = PropertyDefArray::createWithPropertyDefList(m_client->getAllPropertyDefList());
    return *m_allTags;
}

PropertyDefArray GuiDavClient::propertyDefs()
{
    const auto definitions = m_client->getAllPropertyDefList();
    // The array is rebuilt when the number of definitions differs: 12 kept and 13 reported makes a
    // new one, while an equal count returns the array already there.
    if (!m_propertyDefs || m_propertyDefs->count() != static_cast<int>(definitions.size()))
        m_propertyDefs = PropertyDefArray::createWithPropertyDefList(definitions);
    return *m_propertyDefs;
}

PropertyDefArray GuiDavClient::searchableProperties() const
{
    return PropertyDefArray::createWithPropertyDefList(m_client->getSearchableProperties());
}

MetaTagArray GuiDavClient::documentMetaTags(const GuiDavObjectPtr& folder) const
{
    const auto collection = coreFolder(folder);
    // An object that is null or not a folder gives an empty array, without asking the client.
    return MetaTagArray::createWithMetaTagList(collection ? m_client->getFileMetaTags(collection)
                                                          : Properties::MetaTagList());
}

std::shared_ptr<GuiDavFolder> GuiDavClient::contentsFolder() const
{
    auto folder = m_client->getCollection(Extension::getContentsFolderUrl());
    if (!folder)
        NorvikLog(9, "Unable to get Contents Folder");
    return std::dynamic_pointer_cast<GuiDavFolder>(GuiDavObject::createWithObject(folder));
}

std::shared_ptr<DavCollection> GuiDavClient::homeDavFolder() const
{
    // The user name and a closing slash are added to the common home address, the slash because
    // this is a collection: for a base of "/x/" and user "ann" the result is "/x/ann/".
    // trashFolder builds its address the same way.
    return m_client->getCollection(UrlName(Extension::getHomeFolderUrl().str() + m_client->getUser() + "/"));
}

std::shared_ptr<GuiDavFolder> GuiDavClient::homeFolder() const
{
    auto folder = homeDavFolder();
    if (!folder)
        NorvikLog(9, "Unable to get User's Home Folder");
    return std::dynamic_pointer_cast<GuiDavFolder>(GuiDavObject::createWithObject(folder));
}

std::shared_ptr<GuiDavFolder> GuiDavClient::trashFolder() const
{
    auto folder =
        m_client->getCollection(UrlName(Extension::getTrashFolderUrl().str() + m_client->getUser() + "/"));
    if (!folder)
        NorvikLog(9, "Unable to get user's Trash Folder");
    return std::dynamic_pointer_cast<GuiDavFolder>(GuiDavObject::createWithObject(folder));
}

bool GuiDavClient::shouldCleanAfterUpload() const
{
    // The server's setting, when it says yes or no, overrides the user's preference; any other
    // value leaves the choice to the preference.
    switch (m_client->getCleanOnUploadSetting()) {
    case WebDAV::CleanOnUpload_Yes:
        return true;
    case WebDAV::CleanOnUpload_No:
        return false;
    default:
        return PreferenceController::cleanOnUpload();
    }
}

// Unlike the upload case, this check and the two below follow the user's preference alone.
bool GuiDavClient::shouldCleanAfterCheckIn() const
{
    return PreferenceController::cleanOnCheckin();
}

bool GuiDavClient::shouldCleanAfterCancelCheckout() const
{
    return PreferenceController::cleanOnCancelCheckout();
}

bool GuiDavClient::shouldCleanOnDisconnect() const
{
    return PreferenceController::cleanOnDisconnect();
}

// Affects only what is made from now on: managers already in their slots stay as the former
// factory made them.
void GuiDavClient::setManagerFactory(ManagerFactory factory)
{
    std::lock_guard lock(s_factoryMutex);
    s_factory = std::move(factory);
}

QObject* GuiDavClient::makeManager(Manager which)
{
    // Each kind of manager has one slot, filled at most once until it is cleared. If the factory
    // cannot make it, the slot stays empty, the result is null and the next call tries again. at()
    // throws for a value outside the array.
    auto& slot = m_managers.at(static_cast<std::size_t>(which));
    if (!slot) {
        if (const auto factory = managerFactory(); factory.make)
            slot = factory.make(*this, which);
    }
    return slot.get();
}

void GuiDavClient::initDuringConnection()
{
    // QObjects with timers belong to the main thread: this worker has no event loop to run them.
    m_services.mainThread->runBlocking([this] {
        for (std::size_t index = 0; index < s_managerCount; ++index) {
            const auto which = static_cast<Manager>(index);
            // favourites() calls runBlocking again although this already runs on the main thread,
            // so runBlocking has to execute such nested work directly instead of queueing it and
            // waiting.
            if (which == Manager::Favourites)
                favourites();
            else
                makeManager(which);
        }
    });
    // Runs back on the calling thread, once runBlocking has returned and the managers exist. Slots
    // the factory left empty are skipped.
    const auto factory = managerFactory();
    if (!factory.queueInitialWork)
        return;
    for (std::size_t index = 0; index < s_managerCount; ++index)
        if (auto* made = m_managers.at(index).get())
            factory.queueInitialWork(*this, static_cast<Manager>(index), *made);
}

QObject* GuiDavClient::favourites()
{
    // Made only on the main thread, which orders the first uses: a lock held here while waiting for the
    // main thread would stall a main thread asking at the same time.
    QObject* made = nullptr;
    m_services.mainThread->runBlocking([this, &made] { made = makeManager(Manager::Favourites); });
    return made;
}

QObject* GuiDavClient::manager(Manager which) const
{
    // Only looks, never makes: null means the manager has not been made yet or was cleared by
    // setHost.
    return m_managers.at(static_cast<std::size_t>(which)).get();
}

void GuiDavClient::clearAfterDisconnect()
{
    // Just the slots named here are emptied; a new kind tied to one connection has to be added to
    // this list. Pointers obtained earlier from manager() may dangle afterwards, so fetch them
    // again after setHost.
    for (auto which : {Manager::LocalFileMonitor, Manager::Shares, Manager::Recents, Manager::Favourites,
                       Manager::Subscriptions, Manager::TabPersistence})
        m_managers.at(static_cast<std::size_t>(which)).reset();
}

QObject* GuiDavClient::scriptController()
{
    // Made on first use and not touched by clearAfterDisconnect, so the same controller lives on
    // across a change of server.
    if (!m_scriptController) {
        if (const auto factory = managerFactory(); factory.makeScriptController)
            m_scriptController = factory.makeScriptController(*this);
    }
    return m_scriptController.get();
}

void GuiDavClient::runInBackground(std::function<void()> work)
{
    // The work runs on a pool thread, where an escaping exception would end the program, so it is
    // logged and the caller hears nothing of it. The destructor waits for this pool after emptying
    // m_client, so work that needs the core client should hold its own reference.
    m_backgroundQueue->start([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            NorvikLog(9, "Background work failed: {}", e.what());
        }
    });
}

QString GuiDavClient::getLastPrincipal()
{
    return qt(Kerberos::getLastPrincipal());
}

QString GuiDavClient::kerberosTGT(bool force, const QString& principal) const
{
    // The principal has to be set first, because getTGT is given only the force flag and the
    // server's name.
    Kerberos::setPrincipal(utf8(principal));
    return qt(Kerberos::getTGT(force, utf8(serverName())));
}

// Observers are added under the notification's name with a null sender; the matching unregister
// method passes the same name and sender, and the two must stay in step.
void GuiDavClient::registerForObjectChange(QObject* observer, Handler handler)
{
    m_services.threadedNotificationCenter->addObserver(observer, std::move(handler),
                                                       objectChangedNotification(), nullptr);
}

void GuiDavClient::unregisterForObjectChange(QObject* observer)
{
    m_services.threadedNotificationCenter->removeObserver(observer, objectChangedNotification(), nullptr);
}

void GuiDavClient::registerForErrorNotification(QObject* observer, Handler handler)
{
    m_services.threadedNotificationCenter->addObserver(observer, std::move(handler),
                                                       serverErrorNotification(), nullptr);
}

void GuiDavClient::unregisterForErrorNotification(QObject* observer)
{
    m_services.threadedNotificationCenter->removeObserver(observer, serverErrorNotification(), nullptr);
}

// Lets code on this side announce a change in the same form as the core's listener does, so
// observers need not tell the two sources apart.
void GuiDavClient::onDavObjectChanged(const GuiDavObjectPtr& object)
{
    postChange(*m_services.threadedNotificationCenter, this, object);
}

void GuiDavClient::onUpdateError(const DavClientException& error)
{
    postError(*m_services.threadedNotificationCenter, this, error);
}

void GuiDavClient::connectListener()
{
    // Each connection gets a fresh state. The listener holds it weakly, so once disconnectListener
    // drops it, a late call finds nothing to post to.
    m_listenerState =
        std::make_shared<ListenerState>(ListenerState{this, m_services.threadedNotificationCenter});
    std::weak_ptr<ListenerState> weak = m_listenerState;
    m_objectChangeListenerID = m_client->addListener(
        [weak](const std::shared_ptr<DavObject>& object, const DavClientException& error) {
            // On the worker: wrap or copy, then post; nothing may escape into the queue.
            try {
                // The lock keeps the state alive until the notification is posted, even if the
                // main thread drops its own reference meanwhile.
                auto state = weak.lock();
                if (!state || !state->center)
                    return;
                // The core reports both outcomes through one callback: a non-null object is a
                // change, a null one means that the error argument counts.
                if (object)
                    postChange(*state->center, state->owner, GuiDavObject::createWithObject(object));
                else
                    postError(*state->center, state->owner, error);
            } catch (const std::exception& e) {
                NorvikLog(9, "A change notification was lost: {}", e.what());
            }
        });
}

void GuiDavClient::disconnectListener()
{
    // The connection is empty before the first connectListener, so there may be nothing to remove.
    if (m_client && m_objectChangeListenerID.connected())
        m_client->removeListener(m_objectChangeListenerID);
    m_objectChangeListenerID = {};
    // Dropped after the removal: a call that was already on its way then fails to lock the state
    // and returns, unless it had locked it before.
    m_listenerState.reset();
}

void GuiDavClient::runServingEvents(const std::function<void()>& work, bool userInput) const
{
    // The namespace must be written out: the bare name would find this member first and hide the
    // free function that does the work.
    Gui::runServingEvents(m_services, work, userInput);
}

} // namespace VelLox::Gui
