#pragma once

#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/transfer/CheckinTagPrompt.h"

#include "davlib/PropPatchProperties.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace VelLox::Gui {

class PutOrAppendProcessor;
class TaskProcessor;

// The interactive upload of local files into one server folder: asks about files open in other
// applications, same-named items in the folder, and tags, decides the clean-up, and hands the work to the
// upload processors. Made with std::make_shared; it keeps itself alive through the questions and the
// processor's run. Main thread.
class ComplexPutInvoker : public QObject, public std::enable_shared_from_this<ComplexPutInvoker>
{
    Q_OBJECT

public:
    using Handler = std::function<void(bool complete)>;

    ComplexPutInvoker(GuiActionController& controller, QStringList filenames, GuiDavFolderPtr destination);
    ~ComplexPutInvoker() override;

    void setTagPrompt(CheckinTagPrompt prompt) { m_tagPrompt = std::move(prompt); }
    Properties::PropPatchProperties properties() const { return m_properties; }
    void setProperties(const Properties::PropPatchProperties& properties) { m_properties = properties; }
    const QStringList& filenames() const { return m_filenames; }
    const GuiDavFolderPtr& destinationFolder() const { return m_destinationFolder; }
    // Files received from elsewhere (another server's documents dropped here): a namesake in the
    // destination always gets them as its next version, see PutOrAppendProcessor::setReceivedFiles.
    void setReceivedFiles(bool received) { m_receivedFiles = received; }

    // The handler gets the processor's isComplete when the upload ends; never when the user stops first.
    void invokeWithCompletionHandler(Handler handler);

    bool areFilesInUseByOffice();
    // Leaves out the files whose namesake in the destination another user has checked out: the server
    // refuses them, and the user hears it before any question about the rest.
    void setAsideHeldNamesakes();
    bool needsMerge() const;
    void doMerge();
    void runMerge();
    void doPut();
    bool getTags();
    bool shouldCleanup() const;
    void onTaskComplete(TaskProcessor& processor);

    // The open-file alert's text for an answer of areOpen.
    static QString openFilesText(const QMap<QString, QString>& open);
    static constexpr int s_maxListedFiles = 5;

    // The added items whose names begin with "." that the list does not show.
    QStringList hiddenUploads() const;

    // A file left out for another user's check-out of its namesake, and the holder as a message names them.
    struct HeldNamesake
    {
        QString name;
        QString holder;
    };
    const QList<HeldNamesake>& heldNamesakes() const { return m_held; }
    // The sentences naming each held file, "cannot be added" or "will be left out" as `leftOut` says.
    QString heldText(bool leftOut) const;

private:
    void tellHiddenUploads();
    void tellHeldNamesakes();

    QPointer<GuiActionController> m_controller;
    QStringList m_filenames;
    GuiDavFolderPtr m_destinationFolder;
    Properties::PropPatchProperties m_properties;
    Handler m_onCompleteHandler;
    CheckinTagPrompt m_tagPrompt;
    bool m_receivedFiles = false;
    QList<HeldNamesake> m_held;
    // The running processor, held until its completion.
    std::shared_ptr<TaskProcessor> m_processor;
};

} // namespace VelLox::Gui
