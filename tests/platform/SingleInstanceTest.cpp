/*
 * Checks how a second start of the program hands its links and documents to the one already
 * running, over a local socket. The fixture points the runtime and cache folders into a temporary
 * home, so tests neither meet a real running client nor each other. The receiving side lives on
 * the test's thread and needs its event loop served, while forward() blocks on a thread of its
 * own. Received links come out as signals, held back while the modal gate is closed.
 */
#include "platform/SingleInstance.h"

#include "platform/ModalGate.h"
#include "qtsupport/QtTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace VelLox::Platform {
namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The old values are read before they are overwritten, so that TearDown() can put them
        // back for the tests that follow in the same process.
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_cache = qgetenv("XDG_CACHE_HOME");
        QDir(home.path()).mkpath("runtime");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + "/runtime"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/cache"));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        qputenv("XDG_CACHE_HOME", m_cache);
    }

    // Forwarding blocks, as in a second process: it runs on another thread while this one serves the
    // running client.
    bool forwardServing(const SingleInstance::Arguments& arguments)
    {
        // The launch policy is explicit because a deferred call would run only inside get(), on
        // this very thread, and then nobody would serve the receiving side. The arguments are
        // copied, so the thread does not depend on the caller's.
        auto result =
            std::async(std::launch::async, [arguments] { return SingleInstance::forward(arguments, 3000); });
        // A wait of zero only asks whether the result is there; between two such questions the
        // helper serves events, which lets the running client answer.
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }
    static QFile::Permissions folderPermissions(const QString& socket)
    {
        // Keeps just the bits for group and others, so an empty result means that nobody but the
        // owner has access. A folder with rwxr-xr-x would leave read and execute for both.
        return QFileInfo(QFileInfo(socket).path()).permissions() &
               (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                QFile::WriteOther | QFile::ExeOther);
    }

    QTemporaryDir home;
    // A member of the fixture, so it outlives the clients, which are locals of the tests and point
    // to it.
    ModalGate gate;

private:
    QByteArray m_runtime;
    QByteArray m_cache;
};

TEST_F(SingleInstanceTest, SocketLivesAtAnAbsolutePathInAPrivateFolder)
{
    const QString runtime = SingleInstance::socketPath();
    EXPECT_EQ(runtime, home.path() + "/runtime/VelLox/instance");
    EXPECT_EQ(folderPermissions(runtime), QFile::Permissions());

    // Without a runtime folder: the cache, never a bare name in the shared temporary folder.
    qunsetenv("XDG_RUNTIME_DIR");
    // The same call must pick another base as soon as the variable is gone, so the path is worked
    // out anew and not remembered.
    const QString cache = SingleInstance::socketPath();
    EXPECT_EQ(cache, home.path() + "/cache/VelLox/run/instance");
    EXPECT_EQ(folderPermissions(cache), QFile::Permissions());

    // A folder opened to others is closed again.
    QFile::setPermissions(QFileInfo(cache).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther);
    // The call is more than a comparison: asking for the path is what tightens the folder again,
    // which the next line then sees.
    EXPECT_EQ(SingleInstance::socketPath(), cache);
    EXPECT_EQ(folderPermissions(cache), QFile::Permissions());
}

TEST_F(SingleInstanceTest, ArgumentsAreSortedIntoLinksDocumentsAndNoAuto)
{
    struct Case
    {
        QStringList arguments;
        bool noAuto;
        QStringList links;
        QStringList documents;
    };
    const QString here = QDir::currentPath();
    // The scheme is recognised in either case, yet the link is passed on as typed. A relative name
    // is completed with the current folder, since the receiving process may run in another one; a
    // file URL becomes a plain path, and an unknown option is dropped.
    const Case cases[] = {
        {{}, false, {}, {}},
        {{"NoAuto"}, true, {}, {}},
        {{"x-vellox://server/Contents/A/", "X-VELLOX://server/?id=7"},
         false,
         {"x-vellox://server/Contents/A/", "X-VELLOX://server/?id=7"},
         {}},
        {{"report.pdf", "/tmp/a b.txt", "file:///tmp/c.txt", "--verbose"},
         false,
         {},
         {here + "/report.pdf", "/tmp/a b.txt", "/tmp/c.txt"}},
    };
    for (const Case& c : cases) {
        const auto parsed = SingleInstance::parseArguments(c.arguments);
        EXPECT_EQ(parsed.noAuto, c.noAuto) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.links, c.links) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.documents, c.documents) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(SingleInstanceTest, LaterProcessHandsOverItsLinksAndDocuments)
{
    // Nobody runs yet: nothing to hand over to.
    EXPECT_FALSE(SingleInstance::forward({false, {"x-vellox://server/Contents/"}, {}}, 500));

    SingleInstance first(&gate);
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(first.serverPath(), SingleInstance::socketPath());
    // Both objects share one path, so the second must notice that the first answers there and
    // leave its socket alone.
    SingleInstance second(&gate);
    EXPECT_FALSE(second.listen());

    QSignalSpy links(&first, &SingleInstance::linksReceived);
    QSignalSpy documents(&first, &SingleInstance::documentsReceived);
    EXPECT_TRUE(forwardServing(
        {false, {"x-vellox://server/Contents/A/", "x-vellox://server/?id=7"}, {"/tmp/a.txt"}}));
    // Once the documents are in, the links are checked without a further wait, so they must not
    // arrive later than the documents.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return documents.count() == 1; }));
    ASSERT_EQ(links.count(), 1);
    // Both links come in a single signal, in the order given, and not one signal per link.
    EXPECT_EQ(links.first().first().toStringList(),
              QStringList({"x-vellox://server/Contents/A/", "x-vellox://server/?id=7"}));
    ASSERT_EQ(documents.count(), 1);
    EXPECT_EQ(documents.first().first().toStringList(), QStringList{"/tmp/a.txt"});
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedClientIsReplaced)
{
    // A file nobody answers on, as a client that ended without closing leaves it.
    QFile stale(SingleInstance::socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance client(&gate);
    EXPECT_TRUE(client.listen());
    QSignalSpy links(&client, &SingleInstance::linksReceived);
    // That listen() succeeded is not enough; a complete hand-over proves that the new socket is
    // reachable at the same path.
    EXPECT_TRUE(forwardServing({false, {"x-vellox://server/"}, {}}));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return links.count() == 1; }));
}

TEST_F(SingleInstanceTest, HandedOverLinksWaitForTheModalDialogToEnd)
{
    SingleInstance client(&gate);
    ASSERT_TRUE(client.listen());
    QSignalSpy links(&client, &SingleInstance::linksReceived);
    {
        ModalGate::Closed closed(gate);
        // The sender is told of success although the gate is closed: it learns that the links were
        // taken over, not that they were handled.
        EXPECT_TRUE(forwardServing({false, {"x-vellox://server/"}, {}}));
        // Gives a link delivered too early the chance to show up before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(links.count(), 0);
    }
    // Leaving the block has opened the gate, and the link kept until then must arrive without
    // being sent again.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return links.count() == 1; }));
}

// A link's handler asks questions and waits for the server, serving events meanwhile; the sender hangs up
// then and its connection is deleted. The handler runs outside the connection's own handler, so nothing
// returns into the deleted connection.
TEST_F(SingleInstanceTest, LinkHandlerServingEventsOutlivesTheHandOverConnection)
{
    SingleInstance client(&gate);
    ASSERT_TRUE(client.listen());
    bool connectionGone = false;
    QObject::connect(&client, &SingleInstance::linksReceived, &client, [&](const QStringList&) {
        // Connections are children of the client while they live, which lets the test watch them
        // from outside.
        const QList<QLocalSocket*> open = client.findChildren<QLocalSocket*>();
        // The sender may have hung up before the link came to be handled.
        connectionGone = open.isEmpty();
        for (QLocalSocket* socket : open)
            QObject::connect(socket, &QObject::destroyed, &client, [&] { connectionGone = true; });
        // Serves events from within the handler, so the connection can be deleted while this call
        // is still on the stack.
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return connectionGone; }));
    });
    EXPECT_TRUE(forwardServing({false, {"x-vellox://server/Contents/"}, {}}));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return connectionGone; }));
    EXPECT_TRUE(client.findChildren<QLocalSocket*>().isEmpty());
}

} // namespace
} // namespace VelLox::Platform
