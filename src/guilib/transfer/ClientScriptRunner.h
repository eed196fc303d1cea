#pragma once

#include <QStringList>
#include <QVariantMap>

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {

class GuiDavClient;

// The client scripts run before a file is uploaded or checked in, as the transfer processors see them.
// The connection's script controller implements it; without one every file may go on. Main thread.
class ClientScriptRunner
{
public:
    enum Event : int { BeforeUpload = 0, BeforeCheckin = 1 };

    virtual ~ClientScriptRunner() = default;

    // 0 when the file may go on; the scripts may replace `files` (one file made into several) and change
    // `properties`.
    virtual int applyScriptsForFile(QStringList& files, Properties::PropPatchProperties& properties,
                                    const QVariantMap& dictionary, int event) = 0;

    // The connection's script controller when it runs scripts, else null.
    static ClientScriptRunner* of(GuiDavClient& client);
};

} // namespace VelLox::Gui
