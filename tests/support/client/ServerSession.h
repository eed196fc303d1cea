#pragma once

#include "support/EmulatorSuite.h"
#include "support/client/TaskRecorder.h"

#include "common/FileName.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MonitoredTask.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::Test {

// How a ServerSession signs in and what its request log shows.
struct ServerSessionOptions
{
    enum class SignIn {
        // `connection` only, signed in with a HEAD request: for tests of single requests.
        Connection,
        // A client given the user's usual rights without asking the server ("ALL" for "admin"), its root
        // with every permission as after a full read; a HEAD request signs in.
        Preset,
        // A client signed in with the login request, taking the user, methods, rights and protocol of the
        // reply as the login task does.
        Login,
    };
    // How `sent()` shows reads of the server.
    enum class Reads {
        // As every other request: "PROPFIND /target".
        Listed,
        // PROPFIND and BPROPFIND not at all: the re-reads a task queued do not disturb a sequence check.
        LeftOut,
        // By what they read: "properties /target" (PROPFIND, Depth 0), "children /target" (a folder's own
        // read followed by its listing, which must come together) and "versions /target" (REPORT).
        Named,
    };
    SignIn signIn = SignIn::Login;
    DavClient::WebDavClient::LocalFilesFlag localFiles = DavClient::WebDavClient::NoLocalFiles;
    // A server folder of the test's own, "/Contents/<suite>.<test>/", made before the test (`base`).
    bool ownFolder = false;
    Reads reads = Reads::Listed;
    // Each `run` starts a new recorder; otherwise one recorder hears every task of the test.
    bool recorderPerRun = true;
    // Each `run` clears the request log first, so `sent()` shows the task's requests only.
    bool logPerRun = false;
};

// One emulator for a suite (EmulatorSuite) and, for every test, a fresh sign-in as "alice", a task
// recorder and the emulator's request log read as lines. The options say how to sign in and what the
// log shows; a suite passes them from its constructor:
//
//     class PutTaskTest : public ServerSession
//     {
//     protected:
//         PutTaskTest() : ServerSession({.signIn = SignIn::Preset}) {}
//     };
class ServerSession : public EmulatorSuite
{
protected:
    using Options = ServerSessionOptions;
    using SignIn = Options::SignIn;
    using Reads = Options::Reads;

    // The rights SignIn::Preset gives "alice".
    static constexpr const char* s_aliceRights =
        "ADDD,ADDF,EDITF,VIEW,CHKOUT,CHKIN,CAN,DELD,DELF,REND,RENF,HIST";

    // Suites of the document tasks: local working files, a folder per test, the re-reads a task queued left
    // out of `sent()`, one recorder for the whole test.
    static Options documentTasks()
    {
        return {.localFiles = DavClient::WebDavClient::KeepLocalFiles,
                .ownFolder = true,
                .reads = Reads::LeftOut,
                .recorderPerRun = false};
    }
    // Suites of the tasks that change names and places: a folder per test, reads named, one recorder for
    // the whole test, the log of the last run only.
    static Options namespaceTasks()
    {
        return {.ownFolder = true, .reads = Reads::Named, .recorderPerRun = false, .logPerRun = true};
    }

    explicit ServerSession(Options options = {}) : m_options(options) {}
    ~ServerSession() override;

    void SetUp() override;
    void TearDown() override;

    // A client signed in as the options say; the password is the login unless given.
    std::shared_ptr<DavClient::WebDavClient> signIn(const std::string& login,
                                                    const std::string& password = {});
    std::shared_ptr<DavClient::WebDavClient> signIn(const std::string& login,
                                                    DavClient::WebDavClient::LocalFilesFlag localFiles);
    // A client set up for the server but never signed in: not connected.
    static std::shared_ptr<DavClient::WebDavClient> notSignedIn();

    // The URL of a server path; the leading "/" may be left out.
    static Net::URL url(const std::string& path);
    // The request target the emulator logs for a server path (percent-encoded as the client sends it).
    static std::string target(const std::string& path);
    // The target of a name in the test's own folder.
    std::string served(const std::string& name) const { return target(base + name); }

    // Server changes made straight on `connection` or the connection of `client`, outside the code under
    // test.
    void mkcol(const std::string& path);
    // A document with this content, under version control unless said otherwise; on a checked-out
    // document, its working content.
    void upload(const std::string& path, const std::string& content = "content", bool versioned = true);
    void checkout(const std::string& path);
    // A checked-in document made by `login`, its content from a file.
    void makeDocumentOnServer(const std::string& path, const std::filesystem::path& content,
                              const std::string& login = "alice");
    void checkOutOnServer(const std::string& path, const std::string& login);
    // The server's "checked-out-user" of the object, "" when it is checked in, "?" when unreadable.
    std::string checkedOutOnServer(const std::string& path);
    // Marks a cached document checked out to `login`, as a read of the server would.
    static void markCheckedOut(const std::shared_ptr<DavClient::DavObject>& object, const std::string& login);

    // A document made in the test's own folder with `upload`, then read into the cache with every folder
    // on its path.
    std::shared_ptr<DavClient::DavDocument> put(const std::string& name, const std::string& content,
                                                bool versioned = true);
    // Sets text properties of a document in the test's own folder on the server and reads it again.
    std::shared_ptr<DavClient::DavDocument>
    setProperties(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values);
    // A document of the test's own folder, and any folder, read now with every folder on its path.
    std::shared_ptr<DavClient::DavDocument> document(const std::string& name);
    std::shared_ptr<DavClient::DavCollection> collection(const std::string& path);
    // The cached folder with its own properties and its children read now, and a document in it.
    std::shared_ptr<DavClient::DavCollection> folder(const std::string& path);
    std::shared_ptr<DavClient::DavDocument> document(const std::string& folderPath, const std::string& name);
    static bool isWritable(const FileName& path);

    // Runs the task on the queue of `client` (or of `on`) with `recorder` as its monitor, and waits for it
    // and the re-reads it queued.
    template <typename Task>
    std::shared_ptr<Task> run(const std::shared_ptr<Task>& task,
                              const std::shared_ptr<DavClient::WebDavClient>& on = {})
    {
        runQueued(task, on);
        return task;
    }
    // The same, answering the recorder.
    std::shared_ptr<DavClient::Test::TaskRecorder>
    record(const std::shared_ptr<DavClient::MonitoredTask>& task,
           const std::shared_ptr<DavClient::WebDavClient>& on = {})
    {
        runQueued(task, on);
        return recorder;
    }
    // Runs the task as `record` does and answers whether the listeners heard of the folder holding what
    // `arrived` looks for before the task ended (its re-read waits on the job queue until after the task).
    bool toldBeforeTheEnd(const std::shared_ptr<DavClient::MonitoredTask>& task,
                          const std::shared_ptr<DavClient::DavCollection>& folder,
                          const std::function<bool()>& arrived);
    // Whether the last task the recorder heard completed, or any task it heard failed.
    bool completed() const;
    bool failed() const;
    // Each task, run on a client that never signed in, fails with "Not connected to server" and sends
    // nothing.
    void expectEachNeedsAConnection(const std::vector<std::shared_ptr<DavClient::MonitoredTask>>& tasks,
                                    const std::shared_ptr<DavClient::WebDavClient>& offline);

    // "METHOD target" of every request since the test began (or since the run, with `logPerRun`), reads
    // shown as the options say or as asked.
    std::vector<std::string> sent() const { return sent(m_options.reads); }
    static std::vector<std::string> sent(Reads reads);
    // Only the requests of these methods.
    static std::vector<std::string> sentOf(const std::vector<std::string>& methods);
    // The last request of that method the emulator received.
    static Emulator::Request last(const std::string& method);
    // Whether a read of the object's own properties (Depth "0"), or of a folder's children (Depth "1"),
    // went out.
    static bool reRead(const std::string& target, const std::string& depth);
    // The lines `sent(Reads::Named)` shows for reads of a server path.
    static std::string children(const std::string& path) { return "children " + target(path); }
    static std::string properties(const std::string& path) { return "properties " + target(path); }
    static std::string versionList(const std::string& path) { return "versions " + target(path); }

    // The sign-in of SignIn::Connection.
    std::shared_ptr<Net::HttpClientConnection> connection;
    std::shared_ptr<DavClient::WebDavClient> client;
    // The test's own folder with options.ownFolder, "/Contents/<suite>.<test>/".
    std::string base;
    std::shared_ptr<DavClient::Test::TaskRecorder> recorder =
        std::make_shared<DavClient::Test::TaskRecorder>();

private:
    std::shared_ptr<Net::HttpClientConnection> serverConnection() const;
    std::shared_ptr<DavClient::WebDavClient> signInWith(const std::string& login, const std::string& password,
                                                        DavClient::WebDavClient::LocalFilesFlag localFiles);
    void runQueued(const std::shared_ptr<DavClient::MonitoredTask>& task,
                   const std::shared_ptr<DavClient::WebDavClient>& on);

    Options m_options;
};

} // namespace VelLox::Test
