#pragma once

#include "guilib/transfer/CheckinTagPrompt.h"
#include "guilib/transfer/MultiObjectProcessor.h"

#include "davlib/PropPatchProperties.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace VelLox::Gui {

// Checks documents back in: the walk of MultiObjectProcessor asks it for each object's task (a check-in
// with content, a properties-only check-in, an undo of the check-out, or none). All planning runs on the
// main thread before the run, and may stop for the user: a missing local file, a file open in another
// application, an unchanged file, the tag dialog. Made with std::make_shared.
class CheckinProcessor : public MultiObjectProcessor
{
public:
    // The answer of the missing-file dialog.
    struct MissingFileAnswer
    {
        QString path; // empty: skip the document
        bool cancelled = false;
        bool skipAll = false;
    };
    // The answer of the unchanged-file dialog.
    struct UnchangedFileAnswer
    {
        bool wantCheckin = true;
        bool applyAll = false;
        bool cancelled = false; // neither answer: the run stops and the document stays checked out
    };

    CheckinProcessor(GuiDavClient& client, QWidget* mainWindow);
    ~CheckinProcessor() override;

    void startWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& path);
    void setComment(const QString& comment) { m_comment = comment; }
    void setProperties(const Properties::PropPatchProperties& properties);
    void forceCheckin(bool force);
    // No question about unchanged documents: their check-out is undone, so no version is made without a
    // change; changed ones are checked in. With `checkedOutByCaller`, only the check-outs it names are
    // undone: an unchanged document the user held before stays checked out to her.
    void checkInChangedOnly(std::function<bool(const GuiDavObjectPtr&)> checkedOutByCaller = {});
    void setTagPrompt(CheckinTagPrompt prompt) { m_tagPrompt = std::move(prompt); }
    // The missing-file report, after the run.
    void reportErrors();
    // The tags and comment the user gave for a document whose check-in failed, kept by the connection for
    // the next try; empty when there are none.
    static Properties::PropPatchProperties rememberedAnswers(GuiDavClient& client,
                                                             const GuiDavObjectPtr& object);

    const QList<GuiDavObjectPtr>& missingFiles() const { return m_missingFiles; }
    bool multipleFiles() const { return m_multipleFiles; }
    bool cancelled() const { return m_cancel; }

    // Plain files have no resource forks here.
    static bool hasResourcefork(const QString& path);
    bool hasFileChanged(const GuiDavObjectPtr& object, const QString& path) const;

    static constexpr double s_packageProgressRange = 10000.0;

protected:
    std::shared_ptr<DavClient::MonitoredTask> makeMainTask(const GuiDavObjectPtr& object,
                                                           const QString& path) override;
    void addMkdirTask(const QString& folder) override;
    void addRmdirTask(const QString& folder) override;
    bool isCheckinProcessor() const override { return true; }
    std::optional<bool> reconcileFolder(const GuiDavObjectPtr& folder, const QString& localPath) override;
    // Keeps the answers of the documents whose check-in did not complete, then reads the run's objects again.
    void runFailed() override;
    QString keptAfterNetworkFailure() const override;

    // The questions, each modal on the main window.
    virtual bool showMetaTagDialog(const GuiDavObjectPtr& object);
    virtual UnchangedFileAnswer askAboutUnchangedFile(const GuiDavObjectPtr& object, const QString& text,
                                                      bool applyAll);
    virtual MissingFileAnswer askAboutMissingFile(const GuiDavObjectPtr& object, const QString& path);
    // The in-use alert's loop: NO when the user cancelled.
    bool waitUntilClosed(const QString& path);

    QWidget* mainWindow() const { return m_mainWindow; }
    const CheckinTagPrompt& tagPrompt() const { return m_tagPrompt; }

private:
    // The reconciliation of a folder checked out to the user with its local copy.
    class Reconciliation;
    friend class Reconciliation;

    std::shared_ptr<DavClient::MonitoredTask> undoCheckout(const GuiDavObjectPtr& object,
                                                           const QString& path);

    QPointer<QWidget> m_mainWindow;
    Properties::PropPatchProperties m_properties;
    bool m_propertiesSet = false;
    bool m_cleanOnUpload = false;
    bool m_applyToAll = false;
    bool m_cancel = false;
    bool m_skipAll = false;
    bool m_wantCheckin = true;
    std::function<bool(const GuiDavObjectPtr&)> m_undoableCheckout;
    QList<GuiDavObjectPtr> m_missingFiles;
    bool m_multipleFiles = false;
    QString m_comment;
    CheckinTagPrompt m_tagPrompt;
    int m_fileNumber = 0;
    // The check-ins whose tags and comment the user typed, with those answers.
    struct Answered
    {
        std::shared_ptr<DavClient::MonitoredTask> task;
        GuiDavObjectPtr object;
        Properties::PropPatchProperties properties;
    };
    QList<Answered> m_answered;
    // The tags every new file of the run is uploaded with, once the user confirmed them.
    std::optional<Properties::PropPatchProperties> m_newFileProperties;
};

} // namespace VelLox::Gui
