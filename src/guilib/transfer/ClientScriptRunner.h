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

    // A run of files (an upload, a check-in): what the scripts did to its files without a word of their own
    // (files left out, scripts that could not run or failed) is told once at its end, naming the files.
    // Outside a run every file is a run of its own.
    virtual void beginRun() {}
    virtual void endRun() {}

    // The connection's script controller when it runs scripts, else null.
    static ClientScriptRunner* of(GuiDavClient& client);

    // Holds a run of the connection's script controller, when there is one, for its lifetime.
    class RunScope
    {
    public:
        explicit RunScope(GuiDavClient* client) : m_runner(client ? of(*client) : nullptr)
        {
            if (m_runner)
                m_runner->beginRun();
        }
        ~RunScope()
        {
            if (m_runner)
                m_runner->endRun();
        }
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        ClientScriptRunner* m_runner;
    };
};

} // namespace VelLox::Gui
