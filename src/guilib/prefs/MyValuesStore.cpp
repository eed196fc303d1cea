/*
 * Keeps one process-wide copy of the personal merge values and moves it between the local file,
 * the preferences window and the server. values() loads lazily and sets m_loaded; setters change
 * memory and set m_edited; apply() writes the file, starts the upload and reloads. A stopped
 * upload comes back through uploadStopped(), which undoes the file and restores the edits. Read
 * with values() before editing, since a first load clears the map.
 */
#include "guilib/prefs/MyValuesStore.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/prefs/PreferencesClient.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/PutOrAppendProcessor.h"

#include "davlib/WebDavNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace VelLox::Gui {

namespace {

// The running upload, kept until its completion.
std::shared_ptr<PutOrAppendProcessor>& runningUpload()
{
    // Holds the processor after apply() has returned and its local pointer is gone.
    static std::shared_ptr<PutOrAppendProcessor> upload;
    return upload;
}

} // namespace

MyValuesStore& MyValuesStore::instance()
{
    static MyValuesStore store;
    return store;
}

void MyValuesStore::setClientController(PreferencesClient* client)
{
    // Forgetting the loaded connection makes the next values() read again through the new client.
    m_client = client;
    m_loaded = nullptr;
    m_edited = false;
}

bool MyValuesStore::isLoaded() const
{
    // Selecting another server keeps the edits: they belong to the loaded connection until Revert or its
    // disconnect.
    return m_loaded && m_client;
}

QString MyValuesStore::localFile(const GuiDavClient& connection)
{
    const auto home = connection.homeFolder();
    if (!home)
        return {};
    return QDir(connection.localPathOfDavObject(home)).filePath(PersonalValuesFile::fileName);
}

const MyValues& MyValuesStore::values()
{
    // A loaded map is returned untouched, so edits survive repeated reads.
    if (isLoaded())
        return m_values;
    m_values.clear();
    m_edited = false;
    m_loaded = nullptr;
    auto* connection = m_client ? m_client->selectedConnection() : nullptr;
    if (!connection || !connection->isConnected())
        return m_values;
    const auto file = localFile(*connection);
    if (!file.isEmpty())
        m_values = PersonalValuesFile::read(file);
    // Set even when the file gave no values, so an empty map counts as loaded and is not read
    // again on each call. The early return above leaves it null, and a later call tries again once
    // connected.
    m_loaded = connection;
    return m_values;
}

void MyValuesStore::setValue(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    m_edited = true;
}

bool MyValuesStore::renameKey(const QString& oldKey, const QString& newKey)
{
    if (oldKey == newKey)
        return true;
    // Checked before the insert, which would overwrite the other entry's text.
    if (m_values.contains(newKey))
        return false;
    m_values.insert(newKey, m_values.take(oldKey));
    m_edited = true;
    return true;
}

void MyValuesStore::removeKeys(const QStringList& keys)
{
    // Or-ing keeps an earlier edit mark, and a key that is not in the map sets none.
    for (const auto& key : keys)
        m_edited |= m_values.remove(key) > 0;
}

bool MyValuesStore::apply(QString* error, std::function<void()> ended)
{
    if (!isLoaded()) {
        if (error)
            *error = QObject::tr("No server is connected.");
        return false;
    }
    GuiDavClient* connection = m_loaded;
    const auto home = connection->homeFolder();
    const auto file = localFile(*connection);
    if (!home || file.isEmpty()) {
        if (error)
            *error = QObject::tr("The server has no home folder for this user.");
        return false;
    }
    // What the working copy held, put back when the user stops the upload.
    std::optional<QByteArray> before;
    // Stays without a value when there was no file, which uploadStopped() answers by removing the
    // new one; an empty file gives an empty array instead.
    if (QFile previous(file); previous.open(QIODevice::ReadOnly))
        before = previous.readAll();
    // The upload is given the path, not the values, so the file must be written first.
    if (!PersonalValuesFile::write(file, m_values, error))
        return false;

    Properties::PropPatchProperties properties;
    properties.setString(WebDAV::PropertyNames::Comment, "Created in Preferences");
    auto upload = std::make_shared<PutOrAppendProcessor>(*connection);
    // The empty deleter lets the processor share the progress monitor without owning it.
    if (ProgressMonitor* progress = m_client->focusedProgressController())
        upload->setProgressWindow(std::shared_ptr<ProgressMonitor>(progress, [](ProgressMonitor*) {}), true);
    // The values are captured as a copy, because m_values is reloaded and may be edited while the
    // upload runs. The QPointer turns null if the connection is destroyed meanwhile.
    upload->setOnCompleteBlock(
        [applied = m_values, file, before, loaded = QPointer<GuiDavClient>(connection),
         ended = std::move(ended)](TaskProcessor& done) {
            const bool success = done.isComplete() && !done.hadError();
            NorvikLog(3, "Saved preferences: success={}", success ? "Yes" : "No");
            // Runs before `ended`, so that callback already finds the edits restored.
            if (done.wasCancelled() && !success)
                instance().uploadStopped(loaded, file, before, applied);
            if (ended)
                ended();
            // This closure belongs to the processor that is calling it. Dropping the reference
            // waits for the event loop, or both could be destroyed while still running.
            QTimer::singleShot(0, qApp, [] { runningUpload().reset(); });
        });
    runningUpload() = upload;
    upload->startWithFolder(home, {file}, properties, false);
    // Clearing m_loaded forces values() to read the file just written, which also leaves m_edited
    // false, as uploadStopped() requires.
    revert();
    values();
    return true;
}

void MyValuesStore::uploadStopped(GuiDavClient* connection, const QString& file,
                                  const std::optional<QByteArray>& before, const MyValues& applied)
{
    // Edits made since, or another login, own the values now.
    if (!connection || m_loaded != connection || m_edited)
        return;
    if (!before) {
        QFile::remove(file);
    } else {
        // The old content replaces the file only at commit.
        QSaveFile restored(file);
        if (restored.open(QIODevice::WriteOnly)) {
            restored.write(*before);
            restored.commit();
        }
    }
    // The file now holds the older text, so the applied values live in memory alone and must be
    // marked as edits.
    m_values = applied;
    m_edited = true;
    if (m_editsRestored)
        m_editsRestored();
}

void MyValuesStore::revert()
{
    // m_values keeps its content here; values() clears it before loading.
    m_loaded = nullptr;
    m_edited = false;
}

void PreferenceController::setClientController(PreferencesClient* client)
{
    MyValuesStore::instance().setClientController(client);
}

PreferencesClient* PreferenceController::clientController()
{
    return MyValuesStore::instance().clientController();
}

MyValues PreferenceController::getMyValues()
{
    return MyValuesStore::instance().values();
}

} // namespace VelLox::Gui
