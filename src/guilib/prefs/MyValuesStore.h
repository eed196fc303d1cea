#pragma once

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/prefs/PersonalValuesFile.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace VelLox::Gui {

class GuiDavClient;
class PreferencesClient;

// The personal merge values in memory: loaded from the local copy of the user's ".Preferences.xml" for the
// selected connection, edited by the preferences window, written back and uploaded by apply. One per
// process, shared by the window and every reader. Main thread.
class MyValuesStore
{
public:
    static MyValuesStore& instance();

    void setClientController(PreferencesClient* client);
    PreferencesClient* clientController() const { return m_client; }

    // Loads from the file when nothing is loaded and a server is selected.
    const MyValues& values();
    bool isLoaded() const;
    bool hasEdits() const { return m_edited; }
    void setValue(const QString& key, const QString& value);
    // False when `newKey` is taken; the value keeps its text.
    bool renameKey(const QString& oldKey, const QString& newKey);
    void removeKeys(const QStringList& keys);

    // The working copy of ".Preferences.xml" in the local folder of the user's home folder; it is read and
    // written alike, so a case-sensitive file system finds what was written.
    static QString localFile(const GuiDavClient& connection);

    // Writes the file, starts its upload into the home folder and reads the values back. A failed write
    // returns false with `error`: nothing is uploaded and the edits stay.
    // `ended`, when given, runs on the main thread once the upload has ended, however it ended.
    bool apply(QString* error, std::function<void()> ended = {});
    // Drops the edits; the next read goes to the file.
    void revert();
    // Told when a stopped upload gives the applied values back as edits.
    void setEditsRestored(std::function<void()> restored) { m_editsRestored = std::move(restored); }
    GuiDavClient* loadedConnection() const { return m_loaded; }

private:
    MyValuesStore() = default;
    // The user stopped the upload: the server never got the values, so the working copy is put back and
    // the values are edits again, for another Apply or a Revert.
    void uploadStopped(GuiDavClient* connection, const QString& file, const std::optional<QByteArray>& before,
                       const MyValues& applied);

    PreferencesClient* m_client = nullptr;
    QPointer<GuiDavClient> m_loaded;
    bool m_edited = false;
    MyValues m_values;
    std::function<void()> m_editsRestored;
};

} // namespace VelLox::Gui
