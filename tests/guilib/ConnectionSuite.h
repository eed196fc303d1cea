/*
 * Gives tests a logged-in connection to the suite's emulator and a job that can hold up its queue.
 * SetUp installs the notification center, connects, queues the login and waits for it, so a test
 * body starts with an idle queue. Tests then queue work of their own and wait with queueIdle. The
 * emulator is shared, so faults are cleared after each test.
 */
#pragma once

#include "common/FileName.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace VelLox::Test {

// A job that holds the connection's queue until the test opens it.
class BlockingJob : public IQueueableJob
{
public:
    void execute() override
    {
        std::unique_lock lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
        // Waiting releases the mutex, so open can take it. The flag is kept, so a job opened
        // before it runs passes straight through.
        m_changed.wait(lock, [this] { return m_open; });
    }
    // A canceled job must let go of the queue, or whatever is queued behind it would stay stuck.
    void cancel() override { open(); }
    std::string toString() const override { return "blocking job"; }

    // Lets a test be sure that the job occupies the queue before it queues anything else.
    void waitUntilStarted()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_open = false;
};

// A connection logged in to the suite's emulator as alice, on the test's own platform services.
class ConnectionSuite : public EmulatorSuite
{
protected:
    void SetUp() override
    {
        // Set before services() is called, so that the connection is built with this center.
        services.threadedNotificationCenter = &center;
        connection = std::make_unique<Gui::GuiDavClient>(services.services());
        connection->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "alice", "alice", false, false,
                            false);
        connection->client()->setServices(DavClient::ClientServices::create());
        connection->startTask(DavClient::LoginTask::create(connection->client()));
        // The login runs as a queued task; until the queue is idle isConnected says nothing about
        // its outcome.
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        ASSERT_TRUE(connection->isConnected());
    }
    void TearDown() override { s_emulator->clearFaults(); }

    // A download of a document into the test's folder.
    std::shared_ptr<DavClient::MonitoredTask> download(const std::string& path)
    {
        auto document = connection->client()->getDocument(path);
        auto task = DavClient::GetDocumentTask::create(
            connection->client(), document, FileName((folder.path() / document->getBaseFilename()).string()));
        // The task is returned without being started, so the caller can first add a fault or block
        // the queue.
        return task;
    }
    bool queueIdle() { return connection->nonBlockingWaitAllWithWarnAfter(10); }

    // Declaration order matters: the center is built from the services, and the connection,
    // declared last, is destroyed first while both still exist.
    TestServices services;
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    TempDir folder;
    std::unique_ptr<Gui::GuiDavClient> connection;
};

} // namespace VelLox::Test
