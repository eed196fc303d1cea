#pragma once

#include "guilib/transfer/MultiObjectProcessor.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace VelLox::Gui {

// What the "Save As" answer asks of the name dialog.
struct SaveAsNameRequest
{
    QString title;
    QString prompt;
    QString toolTip;
    QString initialValue;
    std::function<bool(const QString&)> validator;
};

// Downloads the selected documents (and the documents of the selected folders) into the local working
// area, asking what to do when a local item is in the way.
class ViewObjectProcessor : public MultiObjectProcessor
{
public:
    // The name dialog as a sheet on the main window: the typed name, nothing when cancelled.
    using NamePrompt = std::function<std::optional<QString>(const SaveAsNameRequest&)>;

    static std::shared_ptr<ViewObjectProcessor> createWithClient(GuiDavClient& client);
    explicit ViewObjectProcessor(GuiDavClient& client);

    // The name dialog of "Save As"; by default the name dialog as a sheet on the main window.
    void setNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    // Set to Latest puts an old version's content in place of the working copy it has just removed; any
    // other fetch of a version keeps it out of the working copy's way.
    void setVersionReplacesWorkingCopy(bool replaces) { m_versionReplacesWorkingCopy = replaces; }

    // Server path of each downloaded document → the local path chosen for it.
    const QHash<QString, QString>& dlPaths() const { return m_downloadedFileNames; }
    const QList<GuiDavObjectPtr>& dlObjects() const { return m_downloadedFileObjects; }

    // The existing-file decision: the path to download to, empty to skip. Main thread.
    QString existingFileDecision(const QString& path, const GuiDavObjectPtr& object);
    bool shouldPromptIfExists(const QString& path, const GuiDavObjectPtr& object) const;

    virtual std::shared_ptr<DavClient::MonitoredTask> makeTaskForObject(const GuiDavObjectPtr& object,
                                                                        const QString& path);
    virtual QString titleForFileName(const QString& name) const;
    virtual QString verbPastTense() const;
    virtual bool isCheckout() const { return false; }

protected:
    std::shared_ptr<DavClient::MonitoredTask> makeMainTask(const GuiDavObjectPtr& object,
                                                           const QString& path) override;
    QString targetFolderOf(const GuiDavObjectPtr& object, const QString& requested) const override;

private:
    // The answer of the question's alert: skip 1, save as 2, overwrite 3.
    int askExistingFile(const QString& path, bool offerOverwrite);
    std::optional<QString> askSaveAsName(const QString& path);
    std::optional<QString> runNameDialog(const SaveAsNameRequest& request);
    void invalidSaveAs();

    QHash<QString, QString> m_downloadedFileNames;
    QList<GuiDavObjectPtr> m_downloadedFileObjects;
    NamePrompt m_namePrompt;
    QPointer<QWidget> m_mainWindow;
    bool m_versionReplacesWorkingCopy = false;
};

} // namespace VelLox::Gui
