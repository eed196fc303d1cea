/*
 * Connects a test to a WebDAV emulator and helps it prepare objects on the server, read them
 * through the client, run tasks and check what was sent. SetUp signs a client in or opens a bare
 * connection, and can make a folder for the test; TearDown waits for the client's work and closes
 * it. The emulator's request log is shared state: SetUp and several preparing helpers empty it, so
 * the log queries see what came afterwards. Helpers that read through `client` need a sign-in mode
 * other than SignIn::Connection, for which SetUp sets just `connection`.
 */
#include "support/client/ServerSession.h"

#include "support/client/CachedTreeBuilder.h"

#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/RefreshManager.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"

#include <cryptopp/filters.h>

#include <mutex>

#include <sys/stat.h>

namespace VelLox::Test {

using DavClient::WebDavClient;

namespace {

// The emulator serves HTTPS with a self-signed certificate when a suite asks for TLS.
constexpr bool s_insecure = true;

} // namespace

ServerSession::~ServerSession() = default;

void ServerSession::SetUp()
{
    ASSERT_TRUE(s_emulator);
    // Comes before signing in, so that faults left from an earlier test cannot hit the requests of
    // this setup.
    s_emulator->clearFaults();
    if (m_options.signIn == SignIn::Connection) {
        connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(url(""), "alice", "alice", s_insecure);
        // Signs in first, as the client's login does: no request under test is the first.
        DavClient::ClientHEAD::send(connection, url(""));
    } else {
        client = signIn("alice");
    }
    if (m_options.ownFolder) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterized tests have slashes in their names, which would mean nested folders in the
        // path. Suite "Rights/Tree" with test "Reads/0" gives the base
        // "/Contents/Rights.Tree.Reads.0/".
        for (char& c : name)
            if (c == '/')
                c = '.';
        base = "/Contents/" + name + "/";
        mkcol(base);
    }
    // Drops the sign-in and the folder's creation from the log, so a test can compare the log with
    // its own requests.
    s_emulator->clearRequests();
}

void ServerSession::TearDown()
{
    // A test that stopped early must not leave the client waiting on a held request.
    s_emulator->releaseHeld();
    if (client) {
        // The queue is drained before the client closes, so no task is still running when the
        // test's objects go.
        client->waitAll();
        client->closedown();
    }
}

// An empty password means that the login name is used as the password too. This overload takes the
// local-files setting from the session's options; the next one lets the caller choose it.
std::shared_ptr<WebDavClient> ServerSession::signIn(const std::string& login, const std::string& password)
{
    return signInWith(login, password, m_options.localFiles);
}

std::shared_ptr<WebDavClient> ServerSession::signIn(const std::string& login,
                                                    WebDavClient::LocalFilesFlag localFiles)
{
    return signInWith(login, {}, localFiles);
}

std::shared_ptr<WebDavClient> ServerSession::signInWith(const std::string& login, const std::string& password,
                                                        WebDavClient::LocalFilesFlag localFiles)
{
    auto signedIn = WebDavClient::create(localFiles);
    signedIn->setConnection(url(""), login, password.empty() ? login : password, s_insecure);
    // Preset fills in the user's data without asking the server: "admin" becomes an administrator
    // with all capabilities, and any other login gets the fixed set in s_aliceRights. The other
    // path below takes the same data from the server's reply.
    if (m_options.signIn == SignIn::Preset) {
        signedIn->setUser(login);
        signedIn->setUserIsAdmin(login == "admin");
        signedIn->setUserCapabilities(login == "admin" ? "ALL" : s_aliceRights);
        signedIn->setServerProtocol(8);
        // Nodes the tests put into the cache take their rights from the root, as after a full read.
        DavClient::Permissions all;
        for (auto permission : {DavClient::Permissions::Read, DavClient::Permissions::Write,
                                DavClient::Permissions::Delete, DavClient::Permissions::Admin})
            all.set(permission);
        signedIn->getRoot()->setPermissions(all);
        // The client's login sends a request first; a task is never the first request.
        DavClient::ClientHEAD::send(signedIn->getConnection(), url(""));
        return signedIn;
    }
    DavClient::OptionsRequest request(signedIn->getURL());
    signedIn->getConnection()->doRequest(&request);
    // A reply that names no user leaves the login name as the user.
    signedIn->setUser(request.m_userName.empty() ? login : request.m_userName);
    signedIn->setAllowedVerbs(request.m_allowedMethods);
    signedIn->setUserIsAdmin(request.m_isAdmin);
    signedIn->setUserCapabilities(request.m_capabilities);
    signedIn->setServerProtocol(request.m_protocol);
    return signedIn;
}

// Sets the connection and nothing else: no user, capabilities or protocol, and none of the
// requests that signInWith sends. The caller gets a client in the state before login.
std::shared_ptr<WebDavClient> ServerSession::notSignedIn()
{
    auto fresh = WebDavClient::create(WebDavClient::NoLocalFiles);
    fresh->setConnection(url(""), "alice", "alice", s_insecure);
    return fresh;
}

Net::URL ServerSession::url(const std::string& path)
{
    // One leading slash is dropped, so "/Contents/a" and "Contents/a" give the same URL. An empty
    // path gives the emulator's base URL.
    return Net::URL(s_emulator->baseUrl() + path.substr(path.starts_with("/") ? 1 : 0));
}

std::string ServerSession::target(const std::string& path)
{
    // Leaves out scheme and host, which makes the result suitable for comparing with the target of
    // a logged request.
    return url(path).getPathAndParameters();
}

std::shared_ptr<Net::HttpClientConnection> ServerSession::serverConnection() const
{
    // Prefers the bare connection, so mkcol, upload and checkout work whether or not the session
    // has a client.
    return connection ? connection : client->getConnection();
}

void ServerSession::mkcol(const std::string& path)
{
    DavClient::ClientMKCOL::send(serverConnection(), url(path));
}

void ServerSession::upload(const std::string& path, const std::string& content, bool versioned)
{
    // With false the source does not pump its data on construction; the content stays there for
    // the request to read. It must stay alive until send returns, which the reference parameter
    // ensures.
    DavClient::ClientPUT::send(serverConnection(), url(path),
                               std::make_shared<CryptoPP::StringSource>(content, false), nullptr);
    // Version control is applied to an existing document, so the upload has to come first.
    if (versioned)
        DavClient::ClientVERSIONCONTROL::send(serverConnection(), url(path));
}

void ServerSession::checkout(const std::string& path)
{
    DavClient::ClientCHECKOUT::send(serverConnection(), url(path));
}

void ServerSession::makeDocumentOnServer(const std::string& path, const std::filesystem::path& content,
                                         const std::string& login)
{
    // Reuses the test's client when it already has this login. Otherwise a separate session does
    // the work, and the test's client keeps its own user.
    auto as = client && login == client->getUser() ? client : signIn(login);
    DavClient::ClientPUT::send(as->getConnection(), url(path), FileName(content.string()), nullptr);
    DavClient::ClientVERSIONCONTROL::send(as->getConnection(), url(path));
    // Empties the whole log, including requests made before this call, so prepare objects before
    // the requests under test.
    s_emulator->clearRequests();
}

void ServerSession::checkOutOnServer(const std::string& path, const std::string& login)
{
    // Chooses the session as makeDocumentOnServer does and also empties the log at the end.
    auto as = client && login == client->getUser() ? client : signIn(login);
    DavClient::ClientCHECKOUT::send(as->getConnection(), url(path));
    s_emulator->clearRequests();
}

// Asks the server through a new admin session instead of trusting the client's cache. Returns the
// user's name, "" when the object is not checked out, and "?" when the server returned no result
// or gave no user for a checked-out object. The log is emptied, so look at logged requests before
// calling this.
std::string ServerSession::checkedOutOnServer(const std::string& path)
{
    auto admin = signIn("admin");
    DavClient::ClientPROPFIND find(admin->getConnection(), url(path), WebDAV::DEPTH_0);
    find.addWantedProperty(WebDAV::PropertyNames::CheckedOut);
    find.addWantedProperty(WebDAV::PropertyNames::CheckedOutUser);
    find.send();
    s_emulator->clearRequests();
    if (find.getResults().empty())
        return "?";
    const auto& properties = find.getResults().front().properties;
    if (properties.find(WebDAV::PropertyNames::CheckedOut) == properties.end())
        return "";
    auto user = properties.find(WebDAV::PropertyNames::CheckedOutUser);
    return user == properties.end() ? "?" : user->second->getUtf8();
}

void ServerSession::markCheckedOut(const std::shared_ptr<DavClient::DavObject>& object,
                                   const std::string& login)
{
    // Changes the cached object alone; the server is not told, so the two can differ afterwards.
    CachedTreeBuilder::setCheckedOut(object, login);
}

std::shared_ptr<DavClient::DavDocument> ServerSession::put(const std::string& name,
                                                           const std::string& content, bool versioned)
{
    // The name is relative to `base`, which SetUp fills when the session has its own folder. The
    // upload goes past the client's cache, so the document is then fetched through the refresh
    // manager.
    upload(base + name, content, versioned);
    return document(name);
}

std::shared_ptr<DavClient::DavDocument>
ServerSession::setProperties(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& values)
{
    // All values travel in a single PROPPATCH, and the document is fetched again afterwards
    // because the patch does not go through the cached object.
    DavClient::ClientPROPPATCH patch(client->getConnection(), url(base + name));
    for (const auto& [property, text] : values)
        patch.setString(property, text);
    patch.send();
    return document(name);
}

std::shared_ptr<DavClient::DavDocument> ServerSession::document(const std::string& name)
{
    return client->getRefreshManager()->getDocument(UrlName(base + name), true);
}

std::shared_ptr<DavClient::DavCollection> ServerSession::collection(const std::string& path)
{
    return client->getRefreshManager()->getFolder(UrlName(path), true);
}

std::shared_ptr<DavClient::DavCollection> ServerSession::folder(const std::string& path)
{
    auto result = client->getCollection(path);
    // Updates the folder itself before its children, so that the search by name in the
    // two-argument document method sees the refreshed list.
    client->getRefreshManager()->tryBasicUpdate(result, 0);
    client->getRefreshManager()->tryChildUpdate(result, 0);
    return result;
}

std::shared_ptr<DavClient::DavDocument> ServerSession::document(const std::string& folderPath,
                                                                const std::string& name)
{
    auto result = folder(folderPath)->findDocumentByName(name);
    // A missing document is recorded as a failure but the test goes on, so the caller may receive
    // null and must check before using it.
    EXPECT_TRUE(result) << folderPath << name;
    return result;
}

bool ServerSession::isWritable(const FileName& path)
{
    struct stat info
    {
    };
    // Tests the mode bits for owner, group and others, not whether this process may write, since
    // root could write regardless. Mode 0644 leaves 0200 and counts as writable; 0444 leaves 0 and
    // does not. A missing file gives false.
    return ::stat(path.str().c_str(), &info) == 0 && (info.st_mode & 0222) != 0;
}

void ServerSession::runQueued(const std::shared_ptr<DavClient::MonitoredTask>& task,
                              const std::shared_ptr<WebDavClient>& on)
{
    // Without these options the log and the recorder carry over, so events of several runs add up
    // in one recorder, which must then exist already.
    if (m_options.logPerRun)
        s_emulator->clearRequests();
    if (m_options.recorderPerRun)
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    // The recorder is attached before queueing, because the task may start at once and early
    // events would be lost. waitAll then blocks until the queue is done, so callers can read the
    // recorder straight after. A null `on` means the test's own client.
    task->addMonitor(recorder);
    const auto& queue = on ? on : client;
    queue->addTask(task);
    queue->waitAll();
}

// Tells whether the first notice about `folder` for which `arrived` holds came before the task
// completed. Notices noted as false, true give true; a first notice after completion, or none at
// all, gives false.
bool ServerSession::toldBeforeTheEnd(const std::shared_ptr<DavClient::MonitoredTask>& task,
                                     const std::shared_ptr<DavClient::DavCollection>& folder,
                                     const std::function<bool()>& arrived)
{
    std::mutex mutex;
    std::vector<bool> endedWhenTold;
    const auto listening = client->addListener(
        [&](const std::shared_ptr<DavClient::DavObject>& object, const DavClient::DavClientException&) {
            if (object != folder || !arrived())
                return;
            const bool ended = completed();
            // Listeners may be called from another thread, so the vector is guarded here and again
            // when it is read.
            std::lock_guard lock(mutex);
            endedWhenTold.push_back(ended);
        });
    record(task);
    // The listener refers to local variables, so it must be removed before this method returns.
    client->removeListener(listening);
    std::lock_guard lock(mutex);
    return !endedWhenTold.empty() && !endedWhenTold.front();
}

bool ServerSession::completed() const
{
    const auto events = recorder->events();
    // Just the last event counts: a "complete" followed by anything else is not taken as
    // completed.
    return !events.empty() && events.back() == "complete";
}

bool ServerSession::failed() const
{
    // Unlike completed, this accepts an error event at any position.
    for (const auto& event : recorder->events())
        if (event.starts_with("error"))
            return true;
    return false;
}

void ServerSession::expectEachNeedsAConnection(
    const std::vector<std::shared_ptr<DavClient::MonitoredTask>>& tasks,
    const std::shared_ptr<WebDavClient>& offline)
{
    for (const auto& task : tasks) {
        SCOPED_TRACE(task->toString());
        run(task, offline);
        // Stops at the first task that did not fail, as there would be no error text to compare.
        // The final check makes sure that no request reached the emulator.
        ASSERT_TRUE(failed());
        EXPECT_STREQ(recorder->lastError().what(), "Not connected to server");
    }
    EXPECT_TRUE(s_emulator->requests().empty());
}

// Turns the log into lines of method and target, in the order sent. LeftOut skips PROPFIND and
// BPROPFIND but keeps REPORT. Named gives reads descriptive words, and a folder's own read
// followed by its listing becomes one line: PROPFIND on /a/ with depth 0 and then depth 1 gives
// just "children /a/".
std::vector<std::string> ServerSession::sent(Reads reads)
{
    std::vector<std::string> lines;
    for (const auto& request : s_emulator->requests()) {
        const bool propertyRead = request.method == "PROPFIND" || request.method == "BPROPFIND";
        if (reads == Reads::LeftOut && propertyRead)
            continue;
        std::string line = request.method + " " + request.target;
        if (reads == Reads::Named && request.method == "PROPFIND" && request.header("Depth") == "1") {
            // The listing must directly follow the read of the same target; any request between
            // them is reported as a failure, though the line is still added.
            if (lines.empty() || lines.back() != "properties " + request.target)
                ADD_FAILURE() << "listing without the folder's own read first: " << request.target;
            else
                lines.pop_back();
            line = "children " + request.target;
        } else if (reads == Reads::Named && request.method == "PROPFIND" && request.header("Depth") == "0") {
            line = "properties " + request.target;
        } else if (reads == Reads::Named && request.method == "REPORT") {
            line = "versions " + request.target;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ServerSession::sentOf(const std::vector<std::string>& methods)
{
    // Lines follow the order of the log, not that of `methods`. A method named twice there would
    // list its requests twice.
    std::vector<std::string> lines;
    for (const auto& request : s_emulator->requests())
        for (const auto& method : methods)
            if (request.method == method)
                lines.push_back(request.method + " " + request.target);
    return lines;
}

Emulator::Request ServerSession::last(const std::string& method)
{
    const auto requests = s_emulator->requests();
    // Searches from the newest request back. If none matches, the test is marked as failed but
    // continues with an empty request.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->method == method)
            return *it;
    ADD_FAILURE() << "no " << method << " request";
    return {};
}

bool ServerSession::reRead(const std::string& target, const std::string& depth)
{
    // Method, depth and target must all match exactly, so pass the target in the form the log has.
    // A listing with depth 1 does not count as a read with depth 0.
    for (const auto& request : s_emulator->requests())
        if (request.method == "PROPFIND" && request.header("Depth") == depth && request.target == target)
            return true;
    return false;
}

} // namespace VelLox::Test
