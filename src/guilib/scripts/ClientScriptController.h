#pragma once

#include "guilib/scripts/ClientScriptDefinition.h"
#include "guilib/scripts/ClientScriptResult.h"
#include "guilib/transfer/ClientScriptRunner.h"
#include "platform/Services.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {

class GuiDavClient;

// The connection's client scripts: keeps the server's definitions available locally and runs those that
// match a file before it is uploaded or checked in. Main thread.
class ClientScriptController : public QObject, public ClientScriptRunner
{
    Q_OBJECT

public:
    // The environment variable a script reads the connection's nonce from; never an argument.
    static const char* const NonceVariable;

    // `davClient` is weakly held: the connection owns this controller. Needs `alerts`, `processes`,
    // `userDefaults` and `modalGate` of the services.
    ClientScriptController(const Platform::Services& services, GuiDavClient* davClient,
                           QObject* parent = nullptr);
    ~ClientScriptController() override;

    // Makes every connection's script controller with the connection (GuiDavClient's manager factory,
    // keeping the other hooks).
    static void install();

    // Drops the definitions and loads them again from the server.
    void reset();
    // Fetches "Scripts/" of the configuration folder into the local copy and makes its definitions;
    // `completion` gets 0, or 1 after a network error or a 5xx (a missing or forbidden folder has no
    // scripts and is no failure).
    void loadScripts(std::function<void(int result)> completion);

    // Runs every matching definition of the event for the first path of `files`; the scripts may replace
    // `files` and change `properties`. 0 lets the file go on; 1 for an unknown event.
    int applyScriptsForFile(QStringList& files, Properties::PropPatchProperties& properties,
                            const ClientScriptValues& dictionary, int event) override;
    void beginRun() override;
    void endRun() override;
    int runScript(const ClientScriptDefinitionPtr& definition, QString& file,
                  Properties::PropPatchProperties& properties, const ClientScriptValues& dictionary);

    static QString convertFieldToString(const QString& field,
                                        const Properties::PropPatchProperties& properties,
                                        const ClientScriptValues& dictionary);

    GuiDavClient* davClient() const;
    void setDavClient(GuiDavClient* value);
    const QList<ClientScriptDefinitionPtr>& scripts() const { return m_scripts; }
    void setScripts(const QList<ClientScriptDefinitionPtr>& value) { m_scripts = value; }
    const QString& scriptFolder() const { return m_scriptFolder; }
    void setScriptFolder(const QString& value) { m_scriptFolder = value; }
    enum class LoadState { Idle, Loading, Loaded, Failed };
    LoadState loadState() const { return m_loadState; }

    // The window the busy dialogs belong to; without one, the window the user works in (the active one,
    // else the visible main window) when a dialog comes up.
    void setWindow(QWidget* window) { m_window = window; }
    QWidget* dialogWindow() const;

private:
    // Serves events under the busy dialog until a running load ends; false when the user cancelled.
    bool waitForLoad();
    // The script could not be started, and what that means for the file; told at the run's end.
    void tellCannotRun(const QString& scriptName, const QString& file, const QString& why);
    // Keeps `file` for the run's alert `title`, whose text begins with `lead`.
    void note(const QString& title, const QString& lead, const QString& file);
    // `found`: the server folder was there and read.
    void finishLoad(bool failed, bool found, const std::function<void(int)>& completion);

    Platform::Services m_services;
    LoadState m_loadState = LoadState::Idle;
    // What the user has been told since the last load: the events whose files met the failed load, the
    // scripts that could not be run.
    QSet<int> m_toldAboutFailedLoad;
    // Definitions told that "nonce" reaches their script as empty text.
    QSet<QString> m_toldAboutNonce;
    // The run under way, and what its end tells: one alert per title, in the order first met.
    struct Note
    {
        QString title;
        QString lead;
        QStringList files;
    };
    int m_runDepth = 0;
    QList<Note> m_notes;
    int m_event = ClientScriptEventPreUpload;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<GuiDavClient> m_davClient;
    QList<ClientScriptDefinitionPtr> m_scripts;
    QString m_scriptFolder;
    QPointer<QWidget> m_window;
};

} // namespace VelLox::Gui
