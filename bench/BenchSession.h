#pragma once

// What the interface benchmarks share: a private home, the emulator, and alice's connection.
#include "BenchEmulator.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/Services.h"
#include "platform/ThreadedNotificationCenter.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace VelLox::Bench {

// No setting or cache of the run reaches the user's own folders; Qt draws offscreen. Before QApplication.
inline void isolateHome(const std::filesystem::path& work)
{
    std::filesystem::create_directories(work / "home");
    ::setenv("HOME", (work / "home").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, (work / "home" / name).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The main-thread services a connection needs; add others to `services` before connecting.
struct ConnectionServices
{
    Platform::QtMainThread mainThread;
    Platform::ModalGate modalGate;
    Platform::ThreadedNotificationCenter center{mainThread, modalGate};
    Platform::Services services;

    ConnectionServices()
    {
        services.mainThread = &mainThread;
        services.modalGate = &modalGate;
        services.threadedNotificationCenter = &center;
    }
};

// alice logged in to the emulator; null, said on standard error, when the login fails.
inline std::unique_ptr<Gui::GuiDavClient> loginAlice(const Platform::Services& services,
                                                     const Test::Emulator& emulator)
{
    auto gui = std::make_unique<Gui::GuiDavClient>(services);
    gui->setHost("127.0.0.1", "Emulator", emulator.port(), 0, "alice", "alice", false, false, false);
    gui->client()->setServices(DavClient::ClientServices::create());
    gui->startTask(DavClient::LoginTask::create(gui->client()));
    if (!gui->nonBlockingWaitAllWithWarnAfter(60) || !gui->isConnected()) {
        std::fprintf(stderr, "login failed\n");
        return nullptr;
    }
    return gui;
}

// The sample server defines only its own tags: lists of folders without view columns show and sort by name,
// size and date once these are defined too.
inline void defineListTags(Gui::GuiDavClient& gui)
{
    auto definitions = gui.client()->getMetaTagDefList();
    definitions.add(WebDAV::PropertyNames::DisplayName, "Name", Properties::StringPropertyType::create(),
                    false, true, true, true, false, "", "", "", 0, 0, 0);
    definitions.add(WebDAV::PropertyNames::GetContentLength, "Size",
                    Properties::FileSizePropertyType::create(), false, true, true, true, false, "", "", "", 0,
                    0, 0);
    definitions.add(WebDAV::PropertyNames::GetLastModified, "Modified",
                    Properties::DatePropertyType::create(), false, true, true, true, false, "", "", "", 0, 0,
                    0);
    gui.client()->setMetaTagDefList(definitions);
}

// What the benches over the emulator's folder of documents start from: alice's connection with the list tags
// defined, and the folder /Bench/ read.
struct BenchFolderSession
{
    std::unique_ptr<Gui::GuiDavClient> gui;
    Gui::GuiDavFolderPtr folder;
};

// Null gui, said on standard error, when the login fails. Waits for the read as
// GuiDavClient::nonBlockingWaitAllWithWarnAfter(`waitSeconds`) does.
inline BenchFolderSession openBenchFolder(const Platform::Services& services, const Test::Emulator& emulator,
                                          int waitSeconds)
{
    BenchFolderSession session{loginAlice(services, emulator), nullptr};
    if (!session.gui)
        return session;
    defineListTags(*session.gui);
    session.folder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(session.gui->davObjectFromUrl("/Bench/"));
    session.gui->requestChildUpdate(session.folder);
    session.gui->nonBlockingWaitAllWithWarnAfter(waitSeconds);
    return session;
}

} // namespace VelLox::Bench
