#pragma once

#include "guilib/bridge/GuiDavClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <memory>
#include <vector>

namespace VelLox::App::MailImportTesting {

// Serves events and the connections' queues until the condition holds (at most 10 s); whether it holds.
template <typename Condition>
bool serveUntil(const std::vector<std::unique_ptr<Gui::GuiDavClient>>& connections, Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const auto& connection : connections)
            connection->nonBlockingWaitAllWithWarnAfter(1);
    }
    return condition();
}

// Deletes what the connections downloaded or wrote locally. Every test's emulator serves the same server name,
// so a test that kept its check-outs (local edits) would otherwise meet "File Already Exists" in the next.
inline void forgetLocalCopies(const std::vector<std::unique_ptr<Gui::GuiDavClient>>& connections)
{
    for (const auto& connection : connections)
        QDir(connection->localPathOfDavObject(nullptr)).removeRecursively();
}

} // namespace VelLox::App::MailImportTesting
