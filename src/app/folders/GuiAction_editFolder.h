#pragma once

#include "app/folders/GuiAction_BaseEditFolder.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/TaskProcessor.h"

#include <memory>

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

class EditFolderDialogController;

// Walks the sub-tree of each chosen folder and updates every folder in it as one run with the progress
// window: the chosen folders get all their settings, enclosed folders only what was asked for.
class EditFolderProcessor : public Gui::TaskProcessor
{
public:
    explicit EditFolderProcessor(Gui::GuiDavClient& client);

    bool applyColumns = false;
    bool applyFolderTags = false;
    bool applyFileTags = false;
    std::optional<Gui::MetaTagArray> docMetaTags;
    Gui::PropertyDefArray columns;
    std::optional<QString> templateName;
    DavClient::OrderedPropertyNameList metaTagOrder;
    Properties::PropPatchProperties metaTagProperties;

    void startWithFolders(const QList<Gui::GuiDavFolderPtr>& folders);
    void setupRootTask(DavClient::BaseEditCollectionTask& task) const;

private:
    void recurseSubFolder(const Gui::GuiDavFolderPtr& folder);
    void processSubFolder(const Gui::GuiDavFolderPtr& folder);
    // Reads the folder's children; false, with the folder kept as the first unread, after "No" to waiting.
    bool readChildren(Gui::GuiDavClient& client, const Gui::GuiDavFolderPtr& folder);

    // The first folder whose read the user stopped waiting for: the walk ends and nothing is changed.
    QString m_unreadFolder;
};

// Edit Folder Properties: one folder gets all its settings, several folders their folder tags only, and
// with the apply-to-enclosed-folders choice the processor walks the sub-trees. Failures are reported.
class GuiAction_editFolder : public GuiAction_BaseEditFolder,
                             public std::enable_shared_from_this<GuiAction_editFolder>
{
public:
    static inline const QString Identifier = QStringLiteral("onEditFolderProperties");

    static std::shared_ptr<GuiAction_editFolder> createWithController(Gui::GuiActionController* controller);
    static void registerWith(Gui::CommandRegistry& registry);

    bool canEditDavObject(const Gui::GuiDavObjectPtr& object) const;
    bool can() override;
    void invoke() override;
    void onTaskComplete(Gui::TaskProcessor& processor);

    // The run in progress, if any.
    const std::shared_ptr<Gui::TaskProcessor>& processor() const { return mProcessor; }

private:
    explicit GuiAction_editFolder(Gui::GuiActionController* controller);
    void onSheetEnd(EditFolderDialogController& dialog, Gui::GuiDavClient& client,
                    const QList<Gui::GuiDavFolderPtr>& folders);

    std::shared_ptr<Gui::TaskProcessor> mProcessor;
};

} // namespace VelLox::App
