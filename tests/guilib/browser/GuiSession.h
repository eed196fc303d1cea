#pragma once

#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/ContentPaneDataSourceDelegate.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/TestServices.h"
#include "support/client/ServerSession.h"

#include <QSet>

#include <filesystem>
#include <memory>

namespace VelLox::Gui::Test {

// A content pane stand-in: every object is displayable but those named in `hidden`.
class DisplayingDelegate : public QObject, public ContentPaneDataSourceDelegate
{
    Q_OBJECT

public:
    QObject* delegateObject() override { return this; }
    void onDataSourceChanged(ContentPaneDataSource*) override {}
    void onSearchFinished(SearchResults*) override {}
    void showProgress(const QString&) override {}
    void showProgressStatus(const QString&, const QString&) override {}
    void hideProgress() override {}
    void setQuickSearchText(const QString&) override {}
    void goBack() override {}
    void contentSourcePanelResized(ContentPaneDataSource*) override {}
    void showEnclosingFolderForDavObject(const GuiDavObjectPtr&) override {}
    bool isObjectDisplayable(const GuiDavObjectPtr& object) override
    {
        return object && !hidden.contains(object->baseName());
    }
    void dataSourceTitleDidChange(ContentPaneDataSource*, const QString&) override {}

    QSet<QString> hidden;
};

// A ServerSession (the test's own folder on the emulator, changed straight on `connection`) with an
// interface connection signed in as "alice".
class GuiSession : public VelLox::Test::ServerSession
{
protected:
    GuiSession() : ServerSession({.signIn = SignIn::Connection, .ownFolder = true}) {}

    void SetUp() override
    {
        ServerSession::SetUp();
        services.threadedNotificationCenter = &center;
        gui = std::make_unique<GuiDavClient>(services.services());
        gui->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "alice", "alice", false, false, false);
        gui->client()->setServices(DavClient::ClientServices::create());
        gui->startTask(DavClient::LoginTask::create(gui->client()));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(gui->isConnected());
        // The sample server defines only its own tags; lists show and sort by these as well.
        auto definitions = gui->client()->getMetaTagDefList();
        definitions.add(WebDAV::PropertyNames::DisplayName, "Name", Properties::StringPropertyType::create(),
                        false, true, true, true, false, "", "", "", 0, 0, 0);
        definitions.add(WebDAV::PropertyNames::GetContentLength, "Size",
                        Properties::FileSizePropertyType::create(), false, true, true, true, false, "", "",
                        "", 0, 0, 0);
        definitions.add(WebDAV::PropertyNames::GetLastModified, "Modified",
                        Properties::DatePropertyType::create(), false, true, true, true, false, "", "", "", 0,
                        0, 0);
        gui->client()->setMetaTagDefList(definitions);
    }
    void TearDown() override
    {
        settle();
        // The working copies the test left in its own folder's local copy are no later test's: a count of
        // new or checked-out local files in another suite of the process would meet them.
        const std::string ownCopies = base.size() > 1 ? gui->client()->getLocalPath().str() + base : std::string();
        gui.reset();
        if (!ownCopies.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(ownCopies, ignored);
        }
        ServerSession::TearDown();
    }

    bool settle() { return gui->nonBlockingWaitAllWithWarnAfter(20); }
    GuiDavObjectPtr object(const std::string& path)
    {
        return gui->davObjectFromUrl(QString::fromStdString(path));
    }
    GuiDavFolderPtr folder(const std::string& path)
    {
        return std::dynamic_pointer_cast<GuiDavFolder>(object(path));
    }
    // Child listings of the server path the emulator received.
    static int childReads(const std::string& path)
    {
        int reads = 0;
        for (const auto& request : s_emulator->requests())
            if ((request.method == "PROPFIND" || request.method == "BPROPFIND") &&
                request.target == target(path) && request.header("Depth") == "1")
                ++reads;
        return reads;
    }

    VelLox::Test::TestServices services;
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    std::unique_ptr<GuiDavClient> gui;
    DisplayingDelegate delegate;
};

} // namespace VelLox::Gui::Test
