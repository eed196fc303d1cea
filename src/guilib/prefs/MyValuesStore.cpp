#include "guilib/prefs/MyValuesStore.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/prefs/PreferencesClient.h"
#include "guilib/transfer/PutOrAppendProcessor.h"

#include "davlib/WebDavNames.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace VelLox::Gui {

namespace {

// The running upload, kept until its completion.
std::shared_ptr<PutOrAppendProcessor>& runningUpload()
{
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
    if (m_values.contains(newKey))
        return false;
    m_values.insert(newKey, m_values.take(oldKey));
    m_edited = true;
    return true;
}

void MyValuesStore::removeKeys(const QStringList& keys)
{
    for (const auto& key : keys)
        m_edited |= m_values.remove(key) > 0;
}

bool MyValuesStore::apply(QString* error)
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
    if (!PersonalValuesFile::write(file, m_values, error))
        return false;

    Properties::PropPatchProperties properties;
    properties.setString(WebDAV::PropertyNames::Comment, "Created in Preferences");
    auto upload = std::make_shared<PutOrAppendProcessor>(*connection);
    upload->setOnCompleteBlock([](TaskProcessor& done) {
        NorvikLog(3, "Saved preferences: success={}", done.isComplete() && !done.hadError() ? "Yes" : "No");
        QTimer::singleShot(0, [] { runningUpload().reset(); });
    });
    runningUpload() = upload;
    upload->startWithFolder(home, {file}, properties, false);
    revert();
    values();
    return true;
}

void MyValuesStore::revert()
{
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
