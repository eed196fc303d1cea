/*
 * Declares the dialog that collects what a new folder needs, with virtual hooks so that a derived
 * dialog can edit existing folders through the same tables. A caller constructs it, calls
 * beginSheetModalForWindow and, inside the completion handler, reads the results through the const
 * getters and metaTagProperties. The two listener connections double as the waiting state, and the
 * template read has its own state; updateOkButton combines both with the entered data.
 */
#pragma once

#include "app/folders/FolderTemplateChooser.h"
#include "davclient/client/PropertyNameList.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/MetaTagArray.h"
#include "guilib/model/PropertyDefArray.h"
#include "platform/Services.h"

#include <QDialog>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace VelLox::Gui {
class GuiDavClient;
class TagEditController;
} // namespace VelLox::Gui

namespace VelLox::App {

class SetTagsController;

// The New Folder sheet: the folder's name and either a folder template or its own folder tags, columns
// and document tags, pre-filled from the parent. Window-modal; main thread. The refresh listeners only
// compare objects on the job-queue worker and post here, where they are connected and disconnected.
class MakeFolderDialogController : public QDialog
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(int returnCode)>;
    // The age limit handed to needsFullUpdate. The check before a read and the check that it has
    // ended must use the same value, or a finished read could still look stale.
    static constexpr int s_fullReadAge = 1800;

    // The parent may be null; then there is no pre-filling and no check for a name already taken.
    // The list of folders is used only when isEditing() is true.
    MakeFolderDialogController(const Platform::Services& services, Gui::GuiDavClient* client,
                               Gui::GuiDavFolderPtr parent, QList<Gui::GuiDavFolderPtr> folders,
                               QWidget* window);
    ~MakeFolderDialogController() override;

    // Prepares the dialog and opens it on its window; `handler` gets 1 for OK and 0 for Cancel.
    void beginSheetModalForWindow(CompletionHandler handler);

    QString stringValue() const;
    void setStringValue(const QString& name);
    // A derived class that returns true makes the listed folders the source instead of the parent,
    // and turns off reading and choosing templates.
    virtual bool isEditing() const { return false; }
    virtual bool isValidName(const QString& name) const;

    // Results for the completion handler.
    std::optional<Gui::MetaTagArray> docMetaTags() const;
    Gui::PropertyDefArray columns() const;
    DavClient::OrderedPropertyNameList folderTagOrder() const;
    // Not const, because it rebuilds m_properties on each call.
    Properties::PropPatchProperties metaTagProperties();
    std::optional<QString> selectedTemplate() const;

    void updateOkButton();
    void onTemplatePopup();
    virtual void onOk();
    void onCancel();
    void onHelp();
    // A listener is disconnected as soon as its read is handled, so no separate flag has to be
    // kept in step.
    bool isWaiting() const { return m_tagListener.connected() || m_parentTagListener.connected(); }

    QPushButton* okButton() const { return m_okButton; }
    QTabWidget* tabView() const { return m_tabView; }
    FolderTemplateChooser& templateChooser() { return *m_templateChooser; }
    Gui::TagEditController* folderTagsController() const { return m_folderTagsController; }
    SetTagsController* columnTagsController() const { return m_columnTagsController; }
    SetTagsController* fileTagsController() const { return m_fileTagsController; }

protected:
    virtual void windowDidLoad();
    void prepare();
    void fillFolderTags(const Gui::GuiDavFolderPtr& folder);
    void showTabs(bool show);
    void sheetDidEnd(int returnCode);
    // QDialog calls reject for Escape and for closing the window; both thus end the sheet like
    // Cancel and the handler is still told.
    void reject() override { onCancel(); }
    void removeTab(QWidget* tab);

    Platform::Services m_services;
    // Becomes null when the client is deleted while the sheet is open, so it is tested before use.
    QPointer<Gui::GuiDavClient> m_client;
    Gui::GuiDavFolderPtr m_parentFolder;
    QList<Gui::GuiDavFolderPtr> m_folders;

    QLabel* m_titleText = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QTabWidget* m_tabView = nullptr;
    QWidget* m_mtValueTab = nullptr;
    QWidget* m_columnsTab = nullptr;
    QWidget* m_mtDocTab = nullptr;
    QWidget* m_templateTab = nullptr;
    QComboBox* m_templatePopup = nullptr;
    QLabel* m_templateWarning = nullptr;
    QPushButton* m_okButton = nullptr;
    Gui::TagEditController* m_folderTagsController = nullptr;
    SetTagsController* m_columnTagsController = nullptr;
    SetTagsController* m_fileTagsController = nullptr;
    std::unique_ptr<FolderTemplateChooser> m_templateChooser;
    Properties::PropPatchProperties m_properties;
    // Starts true because the constructor adds all the tabs. It must change only together with
    // them, in showTabs.
    bool m_showingTabs = true;
    // Scoped, so destroying the dialog disconnects both listeners.
    boost::signals2::scoped_connection m_tagListener;
    boost::signals2::scoped_connection m_parentTagListener;
    // Only Read satisfies a mandatory template. NotStarted and Reading share one tip, and Failed
    // has its own.
    enum class TemplatesRead { NotStarted, Reading, Read, Failed };
    TemplatesRead m_templatesRead = TemplatesRead::NotStarted;
    // Empty before the sheet begins and again once it has ended.
    CompletionHandler m_completionHandler;
    std::shared_ptr<DavClient::TaskMonitor> m_templatesMonitor;

private:
    void onParentRefreshed();
    void onGetTemplateFolder(const std::optional<QStringList>& documentNames);
    void readTemplatesFolder();
};

} // namespace VelLox::App
