/*
 * Turns each keychain call into one QtKeychain job and makes it look synchronous. The job is
 * built, run and read out on the main thread, where a nested event loop waits for its end, and the
 * result is then returned to the calling thread.
 */
#include "platform/SecretServiceKeychain.h"

#include "platform/MainThread.h"

#include <QtCore/QEventLoop>

#include <qt6keychain/keychain.h>

namespace VelLox::Platform {

namespace {

// Runs the job to its end in a nested loop and takes its outcome.
KeychainResult finish(QKeychain::Job& job, const QString& account)
{
    // The job is a local variable of perform, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    QEventLoop loop;
    // Covers a job that finishes inside start: a quit before exec has no effect, and the loop
    // would then wait forever.
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    // Clicks and keys are held back during the wait, but timers and other events still run, so
    // other code can execute before this returns.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The cast keeps the number, so KeychainError has to number its values as QtKeychain does.
    return {static_cast<KeychainError>(job.error()), job.errorString(), {}};
}

// On the main thread: QtKeychain's jobs and their D-Bus traffic belong to it.
template <typename Job, typename Prepare, typename Collect>
KeychainResult perform(MainThread& mainThread, const QString& service, const QString& account,
                       Prepare prepare, Collect collect)
{
    KeychainResult result;
    mainThread.runBlocking([&] {
        Job job(service);
        prepare(job);
        result = finish(job, account);
        // The secret is taken only after success; on failure it stays empty and the error tells
        // why.
        if (result.ok())
            collect(job, result);
    });
    return result;
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(MainThread& mainThread) : m_mainThread(mainThread) {}

KeychainResult SecretServiceKeychain::write(const QString& service, const QString& account,
                                            const QString& secret)
{
    return perform<QKeychain::WritePasswordJob>(
        m_mainThread, service, account, [&secret](auto& job) { job.setTextData(secret); },
        [](auto&, auto&) {});
}

KeychainResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    return perform<QKeychain::ReadPasswordJob>(
        m_mainThread, service, account, [](auto&) {},
        [](auto& job, KeychainResult& result) { result.secret = job.textData(); });
}

KeychainResult SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    return perform<QKeychain::DeletePasswordJob>(
        m_mainThread, service, account, [](auto&) {}, [](auto&, auto&) {});
}

} // namespace VelLox::Platform
