#pragma once

#include "guilib/bridge/GuiDavClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <memory>
#include <vector>

namespace VelLox::App::MailImportTesting {

// Serves events until the condition holds (at most 30 s); whether it holds. The connections' queues answer
// through posted events.
template <typename Condition>
bool serveUntil(const std::vector<std::unique_ptr<Gui::GuiDavClient>>& /*connections*/, Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    // Generous: CI runs these under the sanitizers on a small, loaded machine.
    while (!condition() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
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
