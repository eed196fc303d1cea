// Files promised the older way: named at the drop, written by their source afterwards into the drop folder.
#include "app/commands/CommandSupport.h"
#include "app/dragdrop/PasteboardDropPaste.h"
#include "davclient/client/FileUtils.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/Drag.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// One look at the files per tenth of a second, as their source writes them.
constexpr std::chrono::milliseconds kPassInterval{100};
// More steps than this took more than five seconds.
constexpr int kSlowSteps = 50;

// The first entry of the folder, in name order, whose name begins with `prefix` (any entry when `anyEntry`)
// and that is not empty: a source may write a promised file under a name of its own making.
QString entryBeginningWith(const QDir& folder, const QString& prefix, bool anyEntry)
{
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if ((anyEntry || entry.startsWith(prefix)) && QFileInfo(folder.filePath(entry)).size() > 0)
            return entry;
    }
    return {};
}

// The wait for one drop's older promises, on the main thread: a step each tenth of a second, never a sleep.
// A file is complete once a second look finds the largest size seen so far again; every step counts towards
// the drop time-out, so a file that keeps growing or shrinks ends the wait there. Owns itself (a question it
// asks may outlive the controller), and ends with the drop folder when the controller has gone.
class OlderPromiseWait : public QObject
{
public:
    OlderPromiseWait(GuiActionController* controller, GuiDavObjectPtr destination, const QString& folder,
                     QStringList names, int timeOutSeconds)
        : m_controller(controller), m_destination(std::move(destination)), m_folder(folder),
          m_names(std::move(names)), m_timeOutSeconds(timeOutSeconds), m_stepLimit(timeOutSeconds * 10)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kPassInterval);
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    }
    // Takes the first look at once; false when the drop ended there with nothing to upload.
    bool start()
    {
        if (m_timeOutSeconds < 1)
            return collect();
        step();
        return !m_ended || m_uploaded;
    }

private:
    void step()
    {
        if (!m_controller)
            return end();
        ++m_steps;
        const QDir folder(m_folder);
        while (m_next < m_names.size()) {
            const QString& name = m_names.at(m_next);
            const QString path = folder.filePath(name);
            m_examined = path;
            const QFileInfo file(path);
            if (!file.exists()) {
                const bool anyEntry = m_names.size() == 1 && name == folder.dirName();
                const QString substitute = entryBeginningWith(folder, name, anyEntry);
                if (substitute.isEmpty())
                    return unfinished();
                m_substitute = substitute;
                ++m_next;
                continue;
            }
            if (!file.isReadable())
                NorvikLog(3, "File Not Readable! {}", path);
            const qint64 size = file.size();
            if (!m_largest) {
                if (size == 0)
                    return unfinished();
                m_largest = size;
                return again();
            }
            NorvikLog(3, "File Size:{}", size);
            if (size != *m_largest) {
                // Still growing, or smaller than before: looked at again until the time-out.
                m_largest = std::max(*m_largest, size);
                return again();
            }
            m_largest.reset();
            if (!file.isReadable())
                return unfinished();
            ++m_next;
        }
        if (m_steps > kSlowSteps)
            NorvikLog(7, "Promised File took more than 5 seconds... count={}", m_steps);
        else if (m_steps >= 2)
            NorvikLog(3, "Promised File took less than 5 seconds... count={}", m_steps);
        collect();
    }

    // The first name again at the next look.
    void unfinished()
    {
        m_next = 0;
        m_largest.reset();
        again();
    }

    void again()
    {
        if (m_steps < m_stepLimit) {
            m_timer.start();
            return;
        }
        NorvikLog(9, "Promised File is taking more than {} seconds", m_timeOutSeconds);
        if (m_controller && m_controller->davClient())
            CommandSupport::ask(m_controller->davClient()->services(),
                                QStringLiteral("Warning: timeout creating promised file"), m_examined,
                                {QStringLiteral("Continue")}, QStringLiteral("promisedFileTimeout"));
        end();
    }

    // The files as they are now: a promised name, or the file its source wrote in its place.
    bool collect()
    {
        const QDir folder(m_folder);
        QStringList paths;
        for (QString name : m_names) {
            if (m_names.size() == 1 && !m_substitute.isEmpty())
                name = m_substitute;
            NorvikLog(3, "Promised filename: {}", name);
            if (!QFileInfo::exists(folder.filePath(name))) {
                const QString found = entryBeginningWith(folder, name, false);
                if (!found.isEmpty()) {
                    name = found;
                    NorvikLog(3, "Using filename: {}", name);
                }
            }
            paths << folder.filePath(name);
        }
        if (paths.isEmpty() || !m_controller) {
            end();
            return false;
        }
        // From here the drop folder is the upload's: it goes once the server holds its files.
        m_ended = true;
        m_uploaded = true;
        PasteboardDropPaste::doDropDocuments(paths, m_destination, m_controller, true);
        deleteLater();
        return true;
    }

    // Nothing of the drop is uploaded.
    void end()
    {
        m_ended = true;
        QDir(m_folder).removeRecursively();
        deleteLater();
    }

    QPointer<GuiActionController> m_controller;
    GuiDavObjectPtr m_destination;
    QString m_folder;
    QStringList m_names;
    int m_timeOutSeconds;
    int m_stepLimit;
    QTimer m_timer;
    int m_steps = 0;
    qsizetype m_next = 0;
    std::optional<qint64> m_largest;
    QString m_substitute;
    QString m_examined;
    bool m_ended = false;
    bool m_uploaded = false;
};

} // namespace

bool PasteboardDropPaste::acceptLegacyPromisedFileDrop(const QMimeData* data, const GuiDavObjectPtr& destination,
                                                       GuiActionController* controller)
{
    NorvikLog(3, "acceptLegacyPromisedFileDrop on {}", destination ? destination->path() : QString());
    GuiDavClient* client = controller ? controller->davClient() : nullptr;
    Platform::Drag* drag = client ? client->services().drag : nullptr;
    if (!data || !drag)
        return false;
    const QUrl url = prepareDestFolderForDropOnFolder(destination);
    if (url.isEmpty())
        return false;
    const QString folder = url.toLocalFile();
    QStringList names;
    for (const QString& name : drag->namesOfPromisedFilesDroppedAtDestination(data, folder)) {
        NorvikLog(3, "Promised Filename: {}", name);
        // A name is one entry of the drop folder: "../x" would upload, and then delete, what lies outside it.
        if (name.isEmpty() || DavClient::FileUtils::safePathComponent(name.toStdString()) != name.toStdString()) {
            NorvikLog(7, "Promised file name left out, it is not one file name: {}", name);
            continue;
        }
        names << name;
    }
    auto* wait = new OlderPromiseWait(controller, destination, folder, names,
                                      PreferenceController::dropTimeOutSeconds());
    return wait->start();
}

} // namespace VelLox::App
