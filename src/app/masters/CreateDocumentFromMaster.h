#pragma once

#include "guilib/model/GuiDavFolder.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;
class QWidget;

namespace VelLox::Gui {
class BasicPutInvoker;
class GuiActionController;
class GuiDavClient;
class ProgressMonitor;
class TaskProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

class DocumentTemplatesController;

// The main window's part of Create Document from Master: one chooser per connection, the first run's
// download of the master, script and snippet folders, the chooser as a sheet, then the upload of the
// prepared document (selected, then viewed or checked out) or the template master handed to its script or
// its application. Main thread.
class CreateDocumentFromMaster : public QObject
{
    Q_OBJECT

public:
    // A template script ends within this time or is stopped.
    static constexpr std::chrono::seconds s_scriptTimeLimit{120};

    // What the main window lends: its connection, the controller with the focus, itself.
    struct Window
    {
        std::function<Gui::GuiDavClient*()> connection;
        std::function<Gui::GuiActionController*()> focus;
        QWidget* mainWindow = nullptr;
    };

    CreateDocumentFromMaster(const Platform::Services& services, Window window);
    ~CreateDocumentFromMaster() override;

    // The menu item: enabled while connected, adding documents is possible and the server's answer said it
    // keeps the master documents folder.
    bool canCreateDocument(Gui::GuiActionController* controller);
    void onCreateDocument();
    void runCreateDocument();

    // The chooser of the current connection (made on first use after a connection).
    DocumentTemplatesController* docTemplatesController();
    bool documentTemplatesNeeded() const { return m_documentTemplatesNeeded; }
    // Each successful login: a fresh chooser, and the next run downloads the master folders again.
    void connectionEstablished();
    // The window's Refresh: the next run reads the master folders from the server again, so masters added
    // or removed there since the last run are offered as they are now.
    void refreshDocumentTemplates();
    // Whether the current connection's server keeps master documents; empty until its answer came.
    std::optional<bool> supported() const { return m_supported; }
    // The processor of the first run's download while it runs.
    const std::shared_ptr<Gui::TaskProcessor>& downloadProcessor() const { return m_downloads; }
    // Tests give the chooser fake personal values.
    void setPersonalValues(std::function<QMap<QString, QString>()> values);

Q_SIGNALS:
    // One run ended (after the upload's follow-up commands were started, or at the point it stopped).
    void runEnded();
    // The server's answer on master documents came (connectionEstablished, refreshDocumentTemplates).
    void supportKnown(bool supported);

private:
    Gui::GuiDavClient* currentConnection() const;
    Gui::GuiActionController* focusController() const;
    void adoptConnection(Gui::GuiDavClient* connection);
    void askSupport();
    void sheetEnded(bool accepted, const Gui::GuiDavFolderPtr& destination,
                    QPointer<Gui::GuiActionController> controller);
    void createFromTemplate(const Gui::GuiDavFolderPtr& destination);
    void uploadPlainMaster(const QStringList& files, const Gui::GuiDavFolderPtr& destination,
                           QPointer<Gui::GuiActionController> controller);
    struct Upload;
    void uploadEnded(const Upload* upload, bool complete, QString name,
                     const Gui::GuiDavFolderPtr& destination, QPointer<Gui::GuiActionController> controller);
    std::shared_ptr<Upload> takeUpload(const Upload* upload);
    std::shared_ptr<Gui::ProgressMonitor> progressWindow(Gui::GuiActionController* controller);

    Platform::Services m_services;
    Window m_window;
    QPointer<Gui::GuiDavClient> m_connection;
    std::unique_ptr<DocumentTemplatesController> m_docTemplatesController;
    std::function<QMap<QString, QString>()> m_personalValues;
    bool m_documentTemplatesNeeded = true;
    std::optional<bool> m_supported;
    std::shared_ptr<Gui::TaskProcessor> m_downloads;
    // Downloads begun for an earlier session, kept until they end.
    std::vector<std::shared_ptr<Gui::TaskProcessor>> m_staleDownloads;
    // Counts the sessions: a download's end is heeded only in the session that began it.
    int m_session = 0;
    // Counts the questions on master documents: only the last one's answer is heeded.
    int m_supportQuery = 0;
    bool m_renewChooser = false;
    // One per upload still running: a later run neither replaces its invoker nor deletes its file.
    std::vector<std::shared_ptr<Upload>> m_uploads;
    std::shared_ptr<Gui::ProgressMonitor> m_progress;
};

} // namespace VelLox::App
