#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/transfer/CheckinTagPrompt.h"

#include <QStringList>

class QWidget;

#include <memory>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class AppendProcessor;

// "Drop Files": the local files of a drop or paste either become the new version of the document dropped
// on (one file with the document's extension, after the user agrees and gives comment and tags) or are
// uploaded into the destination's folder. Files of a temporary drop folder are deleted with it after a
// completed upload. Made with createWithController; the upload's handler or the append processor keeps it
// alive until they end. Main thread.
class GuiAction_dropFiles : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_dropFiles>
{
public:
    static std::shared_ptr<GuiAction_dropFiles> createWithController(Gui::GuiActionController* controller,
                                                                     const QStringList& filenames,
                                                                     const Gui::GuiDavObjectPtr& destination,
                                                                     bool deleteAfterUpload);

    const QStringList& filenames() const { return m_filenames; }
    const Gui::GuiDavObjectPtr& destination() const { return m_destination; }
    bool cleanup() const { return m_cleanup; }
    const std::shared_ptr<AppendProcessor>& appendTaskProcessor() const { return m_appendTaskProcessor; }

    bool can() override;
    void invoke() override;
    void handleEmail();
    // YES when the drop was handled as an append, whether or not the user went on.
    bool tryAppendDroppedFile();
    void onAppendComplete();
    // The end of the upload: the drop folder goes only after a complete one.
    void onUploadComplete(bool complete);

    // The comment and tags question of appends and uploads; by default the check-in dialog. Tests answer it.
    static void setTagPrompt(Gui::CheckinTagPrompt prompt);

    // Why a drop's command may not go on now, empty when it may. Questions and events come between a drop
    // and its upload: meanwhile the pane may show another server, `connection` may have closed or begun
    // closing, or the destination may have left the server's tree.
    static QString refusal(Gui::GuiActionController* controller, const Gui::GuiDavClient* connection,
                           const QString& connectionName, const Gui::GuiDavObjectPtr& destination);
    // Says on `window` that the dropped files were not added, and why. A sheet: this may run inside the
    // wait of a closing connection, where no modal loop belongs.
    static void tellNotAdded(QWidget* window, const Platform::Services& services, const QString& why);

private:
    GuiAction_dropFiles(Gui::GuiActionController* controller, QStringList filenames,
                        Gui::GuiDavObjectPtr destination, bool deleteAfterUpload);
    void startUpload();

    QStringList m_filenames;
    Gui::GuiDavObjectPtr m_destination;
    bool m_cleanup;
    std::shared_ptr<AppendProcessor> m_appendTaskProcessor;
};

} // namespace VelLox::App
