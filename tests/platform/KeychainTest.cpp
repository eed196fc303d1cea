#include "platform/QtMainThread.h"
#include "platform/SecretServiceKeychain.h"
#include "qtsupport/QtTestHelpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <atomic>
#include <thread>

using namespace VelLox::Platform;

// The Qt test main runs without a session bus, as a machine without a keyring does: every call fails at
// once with an error instead of waiting for a bus that never answers, and nothing is written elsewhere.
TEST(Keychain, WithoutAKeyringCallsFailWithoutHanging)
{
    QtMainThread mainThread;
    SecretServiceKeychain keychain(mainThread);
    const KeychainResult written = keychain.write("VelLox", "alice@server", "s3cret-in-no-file");
    EXPECT_EQ(written.error, KeychainError::OtherError);
    EXPECT_FALSE(written.errorText.isEmpty());
    const KeychainResult read = keychain.read("VelLox", "alice@server");
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.secret.isEmpty());
    EXPECT_FALSE(keychain.remove("VelLox", "alice@server").ok());
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cret-in-no-file")) << file.fileName().toStdString();
    }
}

TEST(Keychain, AWorkerHandsOverToTheMainThread)
{
    QtMainThread mainThread;
    SecretServiceKeychain keychain(mainThread);
    std::atomic<bool> done = false;
    KeychainResult written;
    std::thread worker([&] {
        written = keychain.write("VelLox", "bob@server", "secret");
        done = true;
    });
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(written.ok());
}
