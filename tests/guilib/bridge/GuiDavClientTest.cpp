/*
 * Checks GuiDavClient, from URL building and error classification up to live refreshes, by driving
 * it against an emulated server. Plain tests call its static functions or use an instance with no
 * host set, while fixture tests start from a connection pointed at the suite's shared emulator and
 * queue a login where they need a session. Work then runs on the connection's queue while the test
 * thread plays the main thread, handling events until notifications have arrived or waiting jobs
 * have been served. The emulator outlives a single test, so faults are cleared and a checkout is
 * undone afterwards.
 */
#include "guilib/bridge/GuiDavClient.h"

#include "common/IQueueableJob.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "netlib/URL.h"
#include "platform/IniUserDefaults.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <boost/asio/error.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <netdb.h>
#include <system_error>

namespace VelLox::Gui {
namespace {

using DavClient::DavClientException;
using Platform::Notification;

// Platform services with the threaded centre the connection posts through.
struct Platforms
{
    // The services get the address of a member of this struct, so a Platforms object has to
    // outlive any connection built from its services.
    Platforms() { test.threadedNotificationCenter = &center; }
    // Runs before the members are destroyed, so the alert script can still be queried; each test
    // that owns a Platforms gets this check on its scripted alerts at the end.
    ~Platforms() { EXPECT_TRUE(test.alerts().allAnswered()); }

    // Declared before the centre because the centre's constructor takes the main thread and modal
    // gate from it; destruction then runs the other way round, centre first.
    Test::TestServices test;
    Platform::ThreadedNotificationCenter center{test.mainThread(), test.modalGate()};
};

// A queued job that runs a function.
class FunctionJob : public IQueueableJob
{
public:
    explicit FunctionJob(std::function<void()> work) : m_work(std::move(work)) {}
    void execute() override { m_work(); }
    // Cancelling does nothing, so a function that waits for something ends only when the test
    // supplies it.
    void cancel() override {}
    std::string toString() const override { return "FunctionJob"; }

private:
    std::function<void()> m_work;
};

TEST(GuiDavClientUrl, HostTextGivesHostNameAndBasePath)
{
    struct Case
    {
        QString host;
        bool secure;
        std::string expected;
    };
    for (const auto& c :
         std::vector<Case>{{"dms.example.org/VelLox/base", true, "https://dms.example.org:3984/VelLox/base"},
                           {"dms.example.org", false, "http://dms.example.org:3984/"},
                           {"127.0.0.1/a/", true, "https://127.0.0.1:3984/a/"}}) {
        const auto url = GuiDavClient::makeUrlFromHost(c.host, 3984, c.secure);
        EXPECT_EQ(url.getProtocol() + "://" + url.getHostName() + ":" + std::to_string(url.getPort()) +
                      url.getPathAndParameters(),
                  c.expected)
            << c.host.toStdString();
    }
}

// A code is an error number plus its category, so the same condition can arrive in more than one
// form. A timeout is tried both from the generic errc and from asio, and an unknown host both as
// asio's constant and as a raw EAI_NONAME in the addrinfo category. The HTTP status counts when
// the code is empty: 401 is a refused authorisation, while 500 falls to OtherError.
TEST(GuiDavClientErrors, CodesClassifyByValueNotByText)
{
    namespace error = boost::asio::error;
    struct Case
    {
        boost::system::error_code code;
        int httpStatus;
        int expected;
        const char* label;
    };
    const std::vector<Case> cases{
        {error::host_not_found, 0, GuiDavClient::HostNotFound, "host_not_found"},
        {error::host_not_found_try_again, 0, GuiDavClient::HostNotFound, "host_not_found_try_again"},
        {{EAI_NONAME, error::get_addrinfo_category()}, 0, GuiDavClient::HostNotFound, "EAI_NONAME"},
        {make_error_code(boost::system::errc::timed_out), 0, GuiDavClient::TimedOut, "ETIMEDOUT"},
        {error::timed_out, 0, GuiDavClient::TimedOut, "asio timed_out"},
        {error::connection_refused, 0, GuiDavClient::Refused, "ECONNREFUSED"},
        {{}, 401, GuiDavClient::AuthorisationRefused, "401"},
        {error::connection_reset, 0, GuiDavClient::OtherError, "reset"},
        {make_error_code(boost::system::errc::operation_not_permitted), 0, GuiDavClient::OtherError, "EPERM"},
        {make_error_code(boost::system::errc::permission_denied), 0, GuiDavClient::OtherError, "EACCES"},
        {{}, 500, GuiDavClient::OtherError, "500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuiDavClient::getError(c.code, c.httpStatus), c.expected) << c.label;

    // The overload for exceptions reaches its answer through m_networkError, which is set after
    // construction because the constructor arguments carry just the error kind and the texts.
    DavClientException network(DavClient::NetworkError, "Connection refused", "");
    network.m_networkError = error::connection_refused;
    EXPECT_EQ(GuiDavClient::getError(network), GuiDavClient::Refused);
}

// Covers failures known only by their message. Position matters for the status: "401 Unauthorized"
// is a refused authorisation, but a text that merely contains 401 further on is not. On Linux
// ETIMEDOUT is 110 and ECONNREFUSED is 111, so "errno=1" is a prefix of both and 110 * 10 = 1100
// starts with 110; the number therefore has to be compared whole.
TEST(GuiDavClientErrors, TextsMatchTheResolverAndWholeErrnoNumbers)
{
    struct Case
    {
        QString text;
        int expected;
    };
    const std::vector<Case> cases{
        {"401 Unauthorized", GuiDavClient::AuthorisationRefused},
        {"Host not found (authoritative)", GuiDavClient::HostNotFound},
        {"\"dms.example.org\" cannot be found", GuiDavClient::HostNotFound},
        {QStringLiteral("connect failed errno=%1").arg(ETIMEDOUT), GuiDavClient::TimedOut},
        {QStringLiteral("connect failed errno=%1").arg(ECONNREFUSED), GuiDavClient::Refused},
        // Neither a prefix of a longer number nor the macOS numbers count.
        {QStringLiteral("errno=%1").arg(ETIMEDOUT * 10), GuiDavClient::OtherError},
        {"errno=1", GuiDavClient::OtherError},
        {"errno=13", GuiDavClient::OtherError},
        {"errno=60", GuiDavClient::OtherError},
        {"errno=61", GuiDavClient::OtherError},
        {"Unauthorized 401 ", GuiDavClient::OtherError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuiDavClient::getError(c.text), c.expected) << c.text.toStdString();
}

// The user info is a map in which a missing key has a meaning of its own: the tests look for
// absent titles and details as well as for values.
TEST(GuiDavClientErrors, UserInfoByErrorKind)
{
    // A reset connection is presented as a server that takes too long, not as a network problem,
    // while the raw text survives as technical information. The refused connection further down
    // has the same error kind, so the different title has to come from m_networkError.
    DavClientException reset(DavClient::NetworkError, "read: Connection reset by peer", "");
    reset.m_networkError = boost::asio::error::connection_reset;
    auto info = GuiDavClient::errorUserInfo(reset);
    EXPECT_EQ(info.value(DavClientErrorKey_TITLE).toString(), "Long operation timeout");
    EXPECT_EQ(info.value(DavClientErrorKey_DESCRIPTION).toString(),
              "The server is taking a long time to complete this operation.");
    EXPECT_EQ(info.value(DavClientErrorKey_TECHINFO).toString(), "read: Connection reset by peer");
    EXPECT_EQ(info.value(DavClientErrorKey_DAVCLIENTERRORCODE).toLongLong(), 9);

    DavClientException refused(DavClient::NetworkError, "connect: Connection refused", "");
    refused.m_networkError = make_error_code(boost::system::errc::connection_refused);
    info = GuiDavClient::errorUserInfo(refused);
    EXPECT_EQ(info.value(DavClientErrorKey_TITLE).toString(), "Connection Error");
    EXPECT_EQ(info.value(DavClientErrorKey_DESCRIPTION).toString(),
              "There was a problem with the network connection to the VelLox server");

    // Built from an HTTP status, the exception yields no title. The status itself travels under
    // its own key, and the server's words become the technical information.
    DavClientException http(boost::beast::http::status::forbidden, "No entry");
    info = GuiDavClient::errorUserInfo(http);
    EXPECT_FALSE(info.contains(DavClientErrorKey_TITLE));
    EXPECT_EQ(info.value(DavClientErrorKey_HTTPERRORCODE).toULongLong(), 403u);
    EXPECT_EQ(info.value(DavClientErrorKey_TECHINFO).toString(), "No entry");
    EXPECT_EQ(info.value(DavClientErrorKey_DAVCLIENTERRORCODE).toLongLong(), 2);

    // A refusal whose message already ends with the server's text says it once: no details that repeat it.
    DavClientException said(DavClient::HttpError, "Forbidden: No entry", "No entry");
    info = GuiDavClient::errorUserInfo(said);
    EXPECT_EQ(info.value(DavClientErrorKey_DESCRIPTION).toString(), "Forbidden: No entry");
    EXPECT_FALSE(info.contains(DavClientErrorKey_TECHINFO));
    // The reason is the message without the server text at its end: "Forbidden: No entry" loses
    // "No entry" and the separator before it, which leaves "Forbidden".
    EXPECT_EQ(said.reason(), "Forbidden");

    // A server message in ISO 8859-1 bytes (as HTTP headers may carry) reads as its letters.
    DavClientException latin(boost::beast::http::status::conflict, "Fichier d\xe9j\xe0 r\xe9serv\xe9");
    // Read as UTF-8 these bytes would be malformed: 0xE9 and 0xE0 each announce a three-byte
    // sequence, yet a plain letter, a space or the end of the text follows. Decoding must
    // therefore fall back to one letter per byte, so that 0xE9 becomes U+00E9.
    info = GuiDavClient::errorUserInfo(latin);
    EXPECT_EQ(info.value(DavClientErrorKey_TECHINFO).toString(),
              QStringLiteral("Fichier d\u00e9j\u00e0 r\u00e9serv\u00e9"))
        << info.value(DavClientErrorKey_TECHINFO).toString().toStdString();
}

// Fixes what an entry reports before setHost has been called, including that an empty selection
// cannot be removed.
TEST(GuiDavClientValues, DefaultsOfAnEntry)
{
    Platforms platforms;
    GuiDavClient connection(platforms.test.services());
    EXPECT_EQ(connection.connectionName(), "");
    EXPECT_EQ(connection.levelsOfUsers(), "full");
    EXPECT_EQ(connection.port(), 3984);
    EXPECT_TRUE(connection.isSecure());
    EXPECT_FALSE(connection.canRemoveDavObjects({}));
    EXPECT_TRUE(connection.isHost("", 3984));
    // The pattern is anchored at both ends and takes bare three-part numbers, so a system version
    // with a suffix such as "-rc1" has to be cut down to its numbers. It also names Linux, which
    // ties this check to that platform.
    EXPECT_TRUE(GuiDavClient::userAgent().contains(
        QRegularExpression("^VelLox/\\d+\\.\\d+\\.\\d+ \\(Linux \\d+\\.\\d+\\.\\d+\\)$")))
        << GuiDavClient::userAgent().toStdString();
}

// One emulator for the suite; each test a connection to it as "alice".
class GuiDavClientServerTest : public Test::EmulatorSuite
{
protected:
    void SetUp() override { connection = makeConnection(); }
    // gtest also calls this after a failed ASSERT. Faults must go because the next test uses the
    // same emulator. The connection is released here, while the fixture is still whole: the
    // recorders registered on it write into changes and errors, which are declared after it and
    // would otherwise be destroyed first.
    void TearDown() override
    {
        s_emulator->clearFaults();
        connection.reset();
    }

    // The result knows its server but is not logged in; tests that need a session call logIn
    // themselves.
    std::unique_ptr<GuiDavClient> makeConnection()
    {
        auto made = std::make_unique<GuiDavClient>(platforms.test.services());
        setHost(*made);
        return made;
    }
    void setHost(GuiDavClient& target)
    {
        // The port has to be asked of the running emulator. The second argument is a display name,
        // which ends up in x-vellox links in place of the host.
        target.setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "alice", "alice", false, false, false);
        // The services are set on the core client, not on the GUI object, and have to be there
        // before a login task uses that client.
        target.client()->setServices(DavClient::ClientServices::create());
    }
    // The connection sequence's first step, through the queue.
    void logIn(GuiDavClient& target)
    {
        // The task only enters the queue here; the session exists once the wait below has
        // succeeded.
        target.startTask(DavClient::LoginTask::create(target.client()));
        // An ASSERT returns from this helper alone, so after a failed login the calling test is
        // marked as failed but still runs on.
        ASSERT_TRUE(target.nonBlockingWaitAllWithWarnAfter(10));
        ASSERT_TRUE(target.isConnected());
    }
    void recordNotifications()
    {
        // Makes one recorder per target vector. The inner lambda captures a reference parameter by
        // reference, which binds it to the vector itself, so it stays valid after this outer
        // lambda has returned.
        auto record = [this](std::vector<Notification>& into) {
            return [this, &into](const Notification& notification) {
                // Checked on each delivery, since the work that leads to a notification runs on a
                // queue thread and must be handed over before observers see it.
                EXPECT_TRUE(platforms.test.mainThread().isMainThread());
                into.push_back(notification);
            };
        };
        connection->registerForObjectChange(&observer, record(changes));
        connection->registerForErrorNotification(&observer, record(errors));
    }

    // Declared ahead of the connection, which uses these services up to its own destruction.
    Platforms platforms;
    QObject observer;
    std::unique_ptr<GuiDavClient> connection;
    std::vector<Notification> changes;
    std::vector<Notification> errors;
};

// Each round refreshes the root and expects exactly one change; the second round does so after the
// host was set again. Had the second setHost added another listener, round 1 would record two
// changes for one refresh.
TEST_F(GuiDavClientServerTest, LoginThenOneChangePerRefreshOnTheMainThreadAlsoAfterASecondSetHost)
{
    logIn(*connection);
    EXPECT_EQ(connection->userName(), "alice");
    recordNotifications();
    for (int round = 0; round < 2; ++round) {
        // Drops what the login at the end of the previous round may have recorded, so that the
        // count belongs to this refresh.
        changes.clear();
        connection->forceBasicUpdate(connection->root());
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !changes.empty(); }));
        // The first change alone would not reveal a duplicate. Waiting for the queue and then
        // handling pending events gives a second notification the chance to arrive before the
        // count.
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        QCoreApplication::processEvents();
        ASSERT_EQ(changes.size(), 1u) << "round " << round;
        EXPECT_EQ(changes[0].object.data(), connection.get());
        const auto object = changes[0].userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>();
        ASSERT_TRUE(object);
        // Identity is the address of the core object, so this shows that the notification wraps
        // the client's own root and not a copy.
        EXPECT_EQ(object->identity(), connection->client()->getRoot().get());
        // The login sheet's second setHost re-points the same core client and leaves one listener.
        const auto core = connection->client();
        setHost(*connection);
        EXPECT_EQ(connection->client(), core);
        logIn(*connection);
    }
    EXPECT_TRUE(errors.empty());
}

// Disconnecting also wipes the password, so setHost has to supply the credentials again before
// another login can succeed.
TEST_F(GuiDavClientServerTest, ConnectDisconnectSetHostConnect)
{
    logIn(*connection);
    connection->disconnect();
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(connection->password(), "");
    setHost(*connection);
    logIn(*connection);
    EXPECT_EQ(connection->userName(), "alice");
}

// Provokes one HTTP failure and two broken connections through the same refresh. An empty title in
// the table marks the HTTP case, whose status and message must arrive unchanged: 500 and "Disk on
// fire". The broken connections are told apart by title alone, since both carry error code 9.
TEST_F(GuiDavClientServerTest, ErrorNotificationsFromServerFaults)
{
    logIn(*connection);
    recordNotifications();
    struct Case
    {
        const char* action;
        int status;
        std::string message;
        QString title;
    };
    const std::vector<Case> cases{
        {"status", 500, "Disk on fire", {}},
        {"close", 0, {}, "Connection Error"},
        {"reset", 0, {}, "Long operation timeout"},
    };
    for (const auto& c : cases) {
        errors.clear();
        s_emulator->clearFaults();
        VelLox::Test::Emulator::Fault fault;
        fault.action = c.action;
        // The refresh asks for properties with PROPFIND, so a fault on that method is the one it
        // meets. The login has already finished and is not affected.
        fault.method = "PROPFIND";
        fault.status = c.status;
        fault.message = c.message;
        fault.times = 0;
        s_emulator->addFault(fault);
        connection->forceBasicUpdate(connection->root());
        // More than one error may follow from a fault, so the test waits for the first and looks
        // only at that one.
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !errors.empty(); })) << c.action;
        // Refers into the errors vector, which may reallocate when another notification is
        // recorded. It is last used before the wait below, where events are handled again.
        const auto& info = errors.front().userInfo;
        EXPECT_EQ(errors.front().object.data(), connection.get());
        if (c.title.isEmpty()) {
            EXPECT_FALSE(info.contains(DavClientErrorKey_TITLE)) << c.action;
            EXPECT_EQ(info.value(DavClientErrorKey_TECHINFO).toString().toStdString(), c.message);
            EXPECT_EQ(info.value(DavClientErrorKey_HTTPERRORCODE).toInt(), c.status);
        } else {
            EXPECT_EQ(info.value(DavClientErrorKey_TITLE).toString(), c.title) << c.action;
            EXPECT_EQ(info.value(DavClientErrorKey_DAVCLIENTERRORCODE).toInt(), 9) << c.action;
        }
        // The fault is lifted before the queue is drained, so that work still waiting there meets
        // a normal server.
        s_emulator->clearFaults();
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    }
}

// The job blocks its worker until the main thread runs the inner function, while the main thread
// sits in ensureChildUpdate. The two would wait for each other forever unless ensureChildUpdate
// serves main-thread calls as it waits. The empty queue at the end shows that the earlier job has
// finished too.
TEST_F(GuiDavClientServerTest, EnsureChildUpdateServesAJobWaitingForTheMainThread)
{
    logIn(*connection);
    std::atomic<bool> ranOnMain = false;
    auto& mainThread = platforms.test.mainThread();
    connection->startTask(std::make_shared<FunctionJob>(
        [&] { mainThread.runBlocking([&] { ranOnMain = mainThread.isMainThread(); }); }));
    connection->ensureChildUpdate(connection->root());
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(connection->isEmpty());
}

// A folder's children count as fresh for 1800 seconds. For each age the test checks the folder's
// own verdict, then whether a request really went out, and finally that the folder is fresh in
// either case.
TEST_F(GuiDavClientServerTest, EnsureChildUpdateReadsAFolderAgainOnceHalfAnHourHasPassed)
{
    logIn(*connection);
    const auto folder =
        std::dynamic_pointer_cast<GuiDavFolder>(connection->davObjectFromUrl("/Contents/Projects/"));
    ASSERT_TRUE(folder);
    // Counts listings of this one folder: a PROPFIND with Depth 1 asks for a collection and its
    // direct members. The requests are copied into a local first, so that both iterators belong to
    // the same list.
    const auto reads = [] {
        const auto requests = s_emulator->requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
            return request.method == "PROPFIND" && request.header("Depth") == "1" &&
                   request.target == "/Contents/Projects/";
        });
    };
    struct Case
    {
        std::int64_t secondsAgo;
        bool readAgain;
    };
    // Read just now, a moment short of the age (a clock tick while the case runs leaves it fresh), at the
    // age, long ago, and never.
    const Case cases[] = {{-1, true}, {0, false}, {1795, false}, {1800, true}, {86400, true}};
    for (const Case& c : cases) {
        // A negative age is the table's mark for a folder that has never been read, which has no
        // time to set. For the others the time is counted back from now: with 1800 a clock tick
        // only makes the folder older, so the expected result holds.
        if (c.secondsAgo >= 0)
            folder->davFolder()->setChildUpdateTime(std::time(nullptr) - c.secondsAgo);
        else
            folder->davFolder()->setNeedUpdate();
        // Clears the requests of the login and of earlier cases, so that the count is 0 or 1 for
        // this case alone.
        s_emulator->clearRequests();
        // Has to be asked before ensureChildUpdate, which makes a stale folder fresh.
        EXPECT_EQ(folder->needsChildUpdate(), c.readAgain) << c.secondsAgo;
        connection->ensureChildUpdate(folder);
        // Counted straight after the call with no further wait, so ensureChildUpdate has to return
        // only when the listing is done.
        EXPECT_EQ(reads(), c.readAgain ? 1 : 0) << c.secondsAgo;
        EXPECT_FALSE(folder->needsChildUpdate()) << c.secondsAgo;
    }
}

// The cache loads an image once and keeps it for the life of the connection. Red is loaded, the
// file is overwritten with blue and the folder refreshed; the old connection must still show red
// and a new one blue. The blue result also proves that the file had changed, so the red one came
// from memory.
TEST_F(GuiDavClientServerTest, ImageCacheKeepsItsImagesWhenObjectsChange)
{
    logIn(*connection);
    recordNotifications();
    StatusImageCache& cache = connection->imageCache();
    EXPECT_EQ(cache.notifier(), connection.get());

    // The login mirrors the image folder; here a file stands in for a mirrored image.
    const QString folder =
        QString::fromStdString(connection->client()->getLocalPath().str()) + "/VelLoxConfig/Images/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto writeImage = [&](const QColor& colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder + "changing.png"));
    };
    // Goes through the cache as a view would and samples the centre of the 16 by 16 image, where
    // the fill colour is certain.
    const auto colourShown = [&] {
        return cache.getCustomImage("changing.png", "document").pixmap(16).toImage().pixelColor(8, 8);
    };
    writeImage(Qt::red);
    EXPECT_EQ(colourShown(), QColor(Qt::red));

    // The image folder changes on the server and its refresh reaches the main thread: the image stays.
    writeImage(Qt::blue);
    connection->forceChildUpdate(connection->davObjectFromUrl("/VelLoxConfig/Images/"));
    // Other objects may report changes as well, so the wait looks for the image folder's own path
    // among those recorded.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        return std::any_of(changes.begin(), changes.end(), [](const Notification& change) {
            const auto object = change.userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>();
            return object && object->decodedPath() == "/VelLoxConfig/Images/";
        });
    }));
    EXPECT_EQ(colourShown(), QColor(Qt::red));
    // A new connection's cache reads the file as it is now.
    const auto other = makeConnection();
    EXPECT_EQ(
        other->imageCache().getCustomImage("changing.png", "document").pixmap(16).toImage().pixelColor(8, 8),
        QColor(Qt::blue));
    // The file lies on disk and does not go away with the connection, so the test removes it
    // itself.
    EXPECT_TRUE(QFile::remove(folder + "changing.png"));
}

// Wait, ask, wait again: the first answer is Yes, so the wait goes on and asks a second time, and
// No then makes it return false with the job still running. That gives exactly two questions.
TEST_F(GuiDavClientServerTest, LongWaitAsksWhetherToGoOnWaiting)
{
    // A short slice makes the wait look up often, which keeps the test quick.
    connection->setWaitSlice(std::chrono::milliseconds(1));
    platforms.test.alerts().scriptLoadWarnings(true);
    std::atomic<bool> release = false;
    connection->startTask(std::make_shared<FunctionJob>([&] {
        while (!release)
            QThread::msleep(1);
    }));
    // A default answer stands for the first button, index 0 in the list Yes, No; button 1 is
    // therefore No.
    Platform::AlertAnswer yes;
    Platform::AlertAnswer no;
    no.button = 1;
    platforms.test.alerts().answer(yes);
    platforms.test.alerts().answer(no);
    EXPECT_FALSE(connection->nonBlockingWaitAllWithWarnAfter(1));
    const auto& asked = platforms.test.alerts().requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "VelLox warning...");
    EXPECT_EQ(asked[0].message, "VelLox is taking a long time to respond\n\nContinue Waiting?");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Yes", "No"}));
    // Lets the job's loop end. The job refers to this local flag, so the wait that follows has to
    // see it finished before the test's variables go.
    release = true;
    // Only the end of the wait counts here: a loaded machine may take more than a second to finish the job.
    EXPECT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(600));
}

// Destroying a connection must neither abandon a running job nor block against it: the destructor
// has to serve the main-thread call the job is waiting for, and return once the job has ended.
TEST_F(GuiDavClientServerTest, ReleaseWhileAJobWaitsForTheMainThread)
{
    logIn(*connection);
    auto& mainThread = platforms.test.mainThread();
    std::atomic<bool> started = false;
    std::atomic<bool> served = false;
    connection->startTask(std::make_shared<FunctionJob>([&] {
        started = true;
        // Gives the main thread time to get from the wait below into the destructor, so that the
        // blocking call arrives while the connection is being released.
        QThread::msleep(50);
        mainThread.runBlocking([&] { served = true; });
    }));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return started.load(); }));
    // TearDown resets the pointer again, which does nothing on an empty unique_ptr.
    connection.reset();
    EXPECT_TRUE(served);
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// Turning URLs into objects and back is purely local and works without a login. The emulator's
// request list, emptied after setHost, must still be empty at the end.
TEST_F(GuiDavClientServerTest, LinksAndLookupsSendNoRequests)
{
    connection->setHost("127.0.0.1", "My Server", s_emulator->port(), 0, "alice", "alice", false, false,
                        false);
    s_emulator->clearRequests();
    const auto base = QString::fromStdString(s_emulator->baseUrl());
    const auto folder = connection->davObjectFromUrl("/Contents/Projects/");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isCollection());
    const auto document = connection->davObjectFromUrl(base + "Contents/Projects/plan.txt");
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isDocument());
    EXPECT_EQ(connection->urlOfDavObject(document), base + "Contents/Projects/plan.txt");
    // Looking up an object's own URL leads back to the same core object, so identity can be used
    // for comparison even when the GUI wrappers differ.
    EXPECT_EQ(connection->davObjectFromUrl(connection->urlOfDavObject(document))->identity(),
              document->identity());
    // The link carries the display name instead of host and port, with its space percent-encoded:
    // "My Server" becomes "My%20Server".
    EXPECT_EQ(connection->velloxUrlOfDavObject(document),
              "x-vellox://My%20Server/Contents/Projects/plan.txt");
    // The universal form is an ordinary http link that names the host twice, once as the address
    // and once inside the path, and leaves out the port.
    EXPECT_EQ(connection->urlOfDavObject(document, "universal"),
              "http://127.0.0.1/x-vellox/127.0.0.1/Contents/Projects/plan.txt");
    // A path the client has never read still gives an object, so a result here says nothing about
    // whether the resource exists on the server.
    const auto placeholder = connection->davObjectFromUrl("/Contents/Not/Yet/read.txt");
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isDocument());
    // Host and port both have to match: first the host differs with the port right, then the port
    // is one too high with the host right. Either way the lookup gives null.
    EXPECT_EQ(connection->davObjectFromUrl("http://elsewhere.example:" + QString::number(s_emulator->port()) +
                                           "/Contents/"),
              nullptr);
    EXPECT_EQ(connection->davObjectFromUrl(
                  QStringLiteral("http://127.0.0.1:%1/Contents/").arg(s_emulator->port() + 1)),
              nullptr);
    EXPECT_TRUE(s_emulator->requests().empty());
}

// Unlike the plain lookup this one waits for the server's answer, and must serve main-thread calls
// meanwhile, or the queued job would hold it up. An absent file and a URL on another host both
// give null.
TEST_F(GuiDavClientServerTest, LookupIfExistsAsksTheServerWhileAJobWaitsForTheMainThread)
{
    logIn(*connection);
    auto& mainThread = platforms.test.mainThread();
    std::atomic<bool> served = false;
    connection->startTask(
        std::make_shared<FunctionJob>([&] { mainThread.runBlocking([&] { served = true; }); }));
    EXPECT_TRUE(connection->davObjectFromUrlIfExists("/Contents/Projects/budget.csv"));
    EXPECT_EQ(connection->davObjectFromUrlIfExists("/Contents/Projects/missing.txt"), nullptr);
    EXPECT_EQ(connection->davObjectFromUrlIfExists("http://elsewhere.example/Contents/"), nullptr);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    EXPECT_TRUE(served);
}

TEST_F(GuiDavClientServerTest, GetAppendAndImageCacheRules)
{
    logIn(*connection);
    const auto document = connection->davObjectFromUrl("/Contents/Projects/plan.txt");
    const auto folder = connection->davObjectFromUrl("/Contents/Projects/");
    ASSERT_TRUE(document && folder);
    // Reads the document's properties first, so that its checkout state is known when the rules
    // are asked.
    connection->forceBasicUpdate(document);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));

    VelLox::Test::TempDir local;
    const auto existing = QString::fromStdString((local.path() / "plan.txt").string());
    const auto missing = QString::fromStdString((local.path() / "gone.txt").string());
    QFile file(existing);
    // Opening for writing creates the file, and an empty one will do, since the download rule is
    // about a file being present at the path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Not checked out, the local file is a mere copy and may be replaced.
    EXPECT_TRUE(connection->canGetDocument(document, existing));
    EXPECT_FALSE(connection->canGetDocument(nullptr, missing));

    // Checked out to us, a file at the path is the user's working copy: no download over it.
    Net::URL url;
    url.fromCanonicalString(s_emulator->baseUrl() + "Contents/Projects/plan.txt");
    // Sent straight to the server, past the GUI object, which therefore learns of the checkout
    // only through the refresh below.
    DavClient::ClientCHECKOUT::send(connection->client()->getConnection(), url);
    connection->forceBasicUpdate(document);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    ASSERT_TRUE(connection->isObjectCheckedOutToUs(document));
    EXPECT_FALSE(connection->canGetDocument(document, existing));
    EXPECT_TRUE(connection->canGetDocument(document, missing));
    // Gives the document back, because the emulator and its lock state are shared with the other
    // tests of the suite.
    DavClient::ClientUNCHECKOUT::send(connection->client()->getConnection(), url);

    // The extension is compared without regard to case, so "notes.TXT" may be appended to
    // "plan.txt" while "photo.png" may not. Folders and null are refused as targets even when the
    // local file is a text.
    EXPECT_TRUE(connection->canAppend("/home/user/notes.TXT", document));
    EXPECT_FALSE(connection->canAppend("/home/user/photo.png", document));
    EXPECT_FALSE(connection->canAppend("/home/user/notes.txt", folder));
    EXPECT_FALSE(connection->canAppend("/home/user/notes.txt", nullptr));

    // The accessor returns one and the same cache on each call; a new one per call would lose the
    // loaded images.
    EXPECT_EQ(&connection->imageCache(), &connection->imageCache());
}

TEST_F(GuiDavClientServerTest, LocalPathsKeepTheCoreBytes)
{
    // With no object the path is that of the local root, without a trailing slash; localPath names
    // the same folder with the slash.
    const auto root = connection->localPathOfDavObject(nullptr);
    EXPECT_EQ(connection->localPath().toLocalFile(), root + "/");
    // The precomposed "é" of the server name, percent-encoded as URLs carry it.
    const auto document = connection->davObjectFromUrl("/Contents/caf%C3%A9.txt");
    ASSERT_TRUE(document);
    const auto path = connection->localPathOfDavObject(document);
    // The bytes C3 A9 are UTF-8 for the single character U+00E9. QString compares code units, so a
    // path with "e" plus a combining accent would look alike and still fail here.
    EXPECT_TRUE(path.endsWith(QStringLiteral("caf\u00e9.txt"))) << path.toStdString();
    EXPECT_EQ(connection->localFolderOfDavObject(document) + QStringLiteral("/caf\u00e9.txt"), path);
    // A computed path does not mean a file: nothing was downloaded, so the lookup for an existing
    // file comes back empty.
    EXPECT_EQ(connection->existingPathOfDavObject(document), "");
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// Managers that record where they were made, what was queued for them and the order they went in.
class FakeManagers
{
public:
    // Installs itself as the factory for GuiDavClient as a whole. The callbacks hold this object's
    // address, so it must be neither copied nor moved, and should exist before managers are made.
    FakeManagers()
    {
        GuiDavClient::setManagerFactory(
            {.make =
                 [this](GuiDavClient&, GuiDavClient::Manager which) {
                     made.push_back({which, QThread::currentThread() == qApp->thread()});
                     auto object = std::make_unique<QObject>();
                     // Without a context object the slot runs directly in the deleting thread, so
                     // the entries in dropped follow the true order of destruction. It also means
                     // that the managers have to be gone before this object is.
                     QObject::connect(object.get(), &QObject::destroyed,
                                      [this, which] { dropped.push_back(which); });
                     return object;
                 },
             .queueInitialWork =
                 [this](GuiDavClient&, GuiDavClient::Manager which, QObject&) {
                     queued.push_back({which, QThread::currentThread() == qApp->thread()});
                 },
             .makeScriptController = [](GuiDavClient&) { return std::make_unique<QObject>(); }});
    }
    // Takes the factory out again, so that later tests do not call into a dead object.
    ~FakeManagers() { GuiDavClient::setManagerFactory({}); }

    // Which manager, and whether on the main thread.
    std::vector<std::pair<GuiDavClient::Manager, bool>> made;
    // Filled by the callback for initial work, with the same main-thread mark as above; here the
    // mark is expected to be false.
    std::vector<std::pair<GuiDavClient::Manager, bool>> queued;
    std::vector<GuiDavClient::Manager> dropped;
};

// Two threads ask for managers at once. The worker runs the initialisation and hands the making of
// each manager to the main thread, while the initial work is queued on the worker itself. The
// favourites must be made once, whichever thread asks first.
TEST_F(GuiDavClientServerTest, ManagersAreMadeOnTheMainThreadAndDroppedInOrder)
{
    using M = GuiDavClient::Manager;
    FakeManagers fakes;
    logIn(*connection);
    connection->startTask(std::make_shared<FunctionJob>([&] { connection->initDuringConnection(); }));
    // The main thread asks for the favourites while the worker makes them.
    QObject* favourites = connection->favourites();
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    EXPECT_EQ(connection->favourites(), favourites);
    const std::vector<M> order{M::Recents, M::Favourites,       M::Subscriptions,
                               M::Shares,  M::LocalFileMonitor, M::TabPersistence};
    std::vector<std::pair<M, bool>> onMain;
    std::vector<std::pair<M, bool>> onWorker;
    for (auto which : order) {
        onMain.push_back({which, true});
        onWorker.push_back({which, false});
        EXPECT_TRUE(connection->manager(which));
    }
    // The favourites may come first, when the main thread asked before the worker's hand-over.
    auto made = fakes.made;
    // Moves the favourites to the end and keeps the order of the rest, so both outcomes of the
    // race look alike: Favourites, Recents, Subscriptions and Recents, Favourites, Subscriptions
    // each become Recents, Subscriptions, Favourites. A manager made twice would still show as an
    // extra entry.
    std::stable_partition(made.begin(), made.end(),
                          [](const auto& entry) { return entry.first != M::Favourites; });
    auto expected = onMain;
    std::stable_partition(expected.begin(), expected.end(),
                          [](const auto& entry) { return entry.first != M::Favourites; });
    EXPECT_EQ(made, expected);
    // Needs no such rearranging: even if the main thread made the favourites early, their initial
    // work is queued in the worker's fixed order.
    EXPECT_EQ(fakes.queued, onWorker);
    EXPECT_TRUE(connection->scriptController());
    EXPECT_EQ(connection->scriptController(), connection->scriptController());

    // Called while the fake is still there to record the deletions. The order is one of its own,
    // not the reverse of the making: the file monitor goes first and the tab persistence last.
    connection->clearAfterDisconnect();
    EXPECT_EQ(fakes.dropped, (std::vector<M>{M::LocalFileMonitor, M::Shares, M::Recents, M::Favourites,
                                             M::Subscriptions, M::TabPersistence}));
    EXPECT_EQ(connection->manager(M::Recents), nullptr);
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// The property definitions arrive with the login, and the home and trash paths contain the name of
// the logged-in user.
TEST_F(GuiDavClientServerTest, TagArraysFoldersAndCleanUpRules)
{
    logIn(*connection);
    const auto definitions = connection->client()->getAllPropertyDefList().size();
    // Without this, two empty lists would satisfy the comparisons below.
    ASSERT_GT(definitions, 0u);
    EXPECT_EQ(connection->allMetaTags().count(), static_cast<int>(definitions));
    EXPECT_EQ(connection->propertyDefs().count(), static_cast<int>(definitions));
    EXPECT_EQ(connection->documentMetaTags(nullptr).count(), 0);
    EXPECT_EQ(connection->homeFolder()->decodedPath(), "/Home/alice/");
    EXPECT_EQ(connection->trashFolder()->decodedPath(), "/Trash/alice/");
    EXPECT_EQ(connection->contentsFolder()->decodedPath(), "/Contents/");

    // The controller keeps a global pointer to defaults owned by this test's fixture, so it is set
    // back to null at the end, before the fixture is destroyed.
    PreferenceController::setDefaults(&platforms.test.userDefaults());
    struct Case
    {
        WebDAV::CleanOnUploadSetting server;
        int preference;
        bool expected;
    };
    // The server's Yes or No wins over the user's preference; only CleanOnUpload_User lets the
    // preference decide, where 0 means no and 2 means yes.
    const std::vector<Case> cases{
        {WebDAV::CleanOnUpload_Yes, 0, true},   {WebDAV::CleanOnUpload_Yes, 2, true},
        {WebDAV::CleanOnUpload_No, 0, false},   {WebDAV::CleanOnUpload_No, 2, false},
        {WebDAV::CleanOnUpload_User, 0, false}, {WebDAV::CleanOnUpload_User, 2, true},
    };
    for (const auto& c : cases) {
        connection->client()->setCleanOnUpload(c.server);
        platforms.test.userDefaults().setValue(VelLoxKey_CleanOnUpload, c.preference);
        EXPECT_EQ(connection->shouldCleanAfterUpload(), c.expected) << c.server << " " << c.preference;
    }
    // The check-in rule reads a key of its own. The loop has left the server setting at
    // CleanOnUpload_User.
    platforms.test.userDefaults().setValue(VelLoxKey_CleanOnCheckin, 1);
    EXPECT_FALSE(connection->shouldCleanAfterCheckIn());
    PreferenceController::setDefaults(nullptr);
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// Background work needs neither a host nor a login. The first function throws, and the exception
// must be caught on the worker, since one that escapes a thread ends the process; the second then
// shows that the queue still runs work.
TEST(GuiDavClientBackground, WorkRunsOffTheMainThreadAndAFailureStaysThere)
{
    Platforms platforms;
    GuiDavClient connection(platforms.test.services());
    std::atomic<bool> offMain = false;
    connection.runInBackground([] { throw std::runtime_error("lost"); });
    connection.runInBackground([&] { offMain = QThread::currentThread() != qApp->thread(); });
    // The second function writes to a local variable, so the queue has to be done before the value
    // is read and the variable goes out of scope.
    ASSERT_TRUE(connection.backgroundQueue().waitForDone(10000));
    EXPECT_TRUE(offMain);
}

} // namespace
} // namespace VelLox::Gui
