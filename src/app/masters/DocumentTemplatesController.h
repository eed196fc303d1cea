#pragma once

#include "app/masters/ImportBrowserObject.h"
#include "app/masters/MergeLanguage.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Automation.h"
#include "platform/Preview.h"
#include "platform/Services.h"

#include <QDialog>
#include <QList>
#include <QListView>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTemporaryDir;
class QToolButton;
class QTreeView;

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {
class GuiDavClient;
class TagEditController;
} // namespace VelLox::Gui

namespace VelLox::App {

class MasterListModel;
class MergeRun;

// The owner of the views' Quick Look requests.
class DocTemplateDelegate
{
public:
    virtual ~DocTemplateDelegate() = default;
    virtual void onQuicklook(const QList<int>& indexes) = 0;
};

// One master shown in the preview panel.
class DocTemplateQLItem : public Platform::PreviewItem
{
public:
    explicit DocTemplateQLItem(const QUrl& url) : mUrl(url) {}
    QUrl previewItemUrl() override { return mUrl; }
    QString previewItemTitle() override;

private:
    QUrl mUrl;
};

// A view of the masters whose space bar asks the delegate for Quick Look on its selection.
class ListViewWithQL : public QListView
{
public:
    using QListView::QListView;
    void setDelegate(DocTemplateDelegate* delegate) { m_delegate = delegate; }
    // The selected rows in ascending order.
    QList<int> selectedRows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DocTemplateDelegate* m_delegate = nullptr;
};

// The icon view of the masters.
class ImageBrowserViewWithQL : public ListViewWithQL
{
public:
    explicit ImageBrowserViewWithQL(QWidget* parent = nullptr);
};

// The list view of the masters.
class TableViewWithQL : public ListViewWithQL
{
public:
    explicit TableViewWithQL(QWidget* parent = nullptr);
};

// The master-document chooser of one connection: which folders the Create Document from Master command
// downloads (and the stale local masters it removes), and the sheet in which the user picks a master,
// names the new document and enters its tags. Its Create button fills the master's placeholders into a
// copy (merge language, Word document engine). Lists and reads masters only from the local mirror.
// Main thread.
class DocumentTemplatesController : public QDialog, public DocTemplateDelegate, public Platform::PreviewDataSource
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(bool accepted)>;
    // The user's own merge values (name to value).
    using PersonalValues = std::function<QMap<QString, QString>()>;

    // The after-create menu's item tags.
    static constexpr int s_afterCreateNothing = 0;
    static constexpr int s_afterCreateView = 10;
    static constexpr int s_afterCreateCheckout = 20;
    static constexpr double s_defaultZoom = 0.3;
    // A folder's merge tags are read again when they are older than this (seconds).
    static constexpr int s_folderReadAge = 1800;

    DocumentTemplatesController(const Platform::Services& services, Gui::GuiDavClient* connection,
                                QWidget* parent = nullptr);
    ~DocumentTemplatesController() override;

    // The folders to bring into the local mirror: masters, scripts, personal snippets. Removes local
    // masters the server no longer has and tells the user about those it cannot remove.
    QList<Gui::GuiDavFolderPtr> getDocumentTemplateFilesToGet();
    // Removes every entry below `path` not in `recorded` (compared in NFC), never entering packages nor
    // the folders in `unread`; the count of entries that could not be removed.
    int removeUnfoundFiles(const QSet<QString>& recorded, const QString& path, const QSet<QString>& unread);

    void setCollection(const Gui::GuiDavFolderPtr& folder);
    void runWithModalWindow(QWidget* window, CompletionHandler handler);
    void setPersonalValues(PersonalValues values) { m_personalValues = std::move(values); }

    // Results, read once the sheet ended accepted.
    QStringList getFilesToAdd() const;
    void getProperties(Properties::PropPatchProperties& properties) const;
    QString getAfterCreateAction() const;
    bool fileIsTemplate() const { return mFileIsTemplate; }
    // Hands over the folder holding the prepared copy (none when the master itself is to be sent): the
    // upload keeps it until it has sent the file, whatever later runs of the chooser do.
    std::unique_ptr<QTemporaryDir> takeCopyFolder();
    QString templatePath() const { return mTemplatePath; }
    QString templateDestinationFile() const;
    QString templateScript() const;
    QString getDocumentName() const;

    // Local places.
    QString localMasterRoot() const;
    QString localScriptsFolder() const;
    QString personalSnippetsFolder() const;
    QString sharedSnippetsFolder() const;

    // Actions.
    void onViewtype(int segment);
    void onZoom(int value);
    void onRefresh();
    void onDoubleClick(int row);
    void onQuicklook(const QList<int>& indexes) override;
    void onNext();
    void onOpen();
    void onClose();
    void onHelp();
    void onCreate();
    // The placeholders of a Word file; nothing when it cannot be read.
    std::optional<QStringList> getMergeFieldsForPath(const QString& path);
    void notifiedOfTagsStatus(bool allValid);
    void selectFolder(const QString& localPath);
    void selectMaster(const QString& fileName);

    // PreviewDataSource.
    int numberOfPreviewItems() override;
    QUrl previewItemUrl(int index) override;
    QString previewItemTitle(int index) override;

    // Parts the tests drive.
    const ImportBrowserObjectList& objects() const { return m_objects; }
    QTreeView* treeView() const { return treeviewOutlineView; }
    ImageBrowserViewWithQL* imageBrowser() const { return mImageBrowser; }
    TableViewWithQL* listView() const { return mListTableView; }
    QLineEdit* nameField() const { return mDocumentname; }
    QComboBox* extensionMenu() const { return mDocumentExtensions; }
    QLabel* extensionLabel() const { return mDocumentExtensionLabel; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* createButton() const { return createButton_; }
    QComboBox* afterCreateMenu() const { return mAfterCreateMenu; }
    Gui::TagEditController* tagsController() const { return tagsController_; }
    bool onTagsPage() const;
    bool isMerging() const { return m_merging; }

protected:
    void reject() override;

private:
    void buildWindow();
    void windowDidLoad();
    void appendToTreeNode(QStandardItem* node, const QString& path, bool* hasContent);
    void appendImages();
    void onSelectionDidChange(const QList<int>& indexes);
    QList<int> visibleSelection() const;
    void updateNextButton();
    bool checkNewName(const QString& name);
    void showTagsPage(const QString& name);
    void endSheet(bool accepted);
    bool ask(const QString& title, const QString& message);
    void startMerge(const Platform::DocxMergeJob& job);
    void mergeFinished(bool succeeded, const QString& errorText);
    void collectFolderValues(MergeRun& run);
    QString localPathOf(const std::string& serverPath) const;

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    PersonalValues m_personalValues;
    MergeLanguage m_language;
    bool m_loaded = false;
    bool m_merging = false;

    // Window parts.
    QStackedWidget* contentAreaView = nullptr;
    QWidget* mainView = nullptr;
    QTreeView* treeviewOutlineView = nullptr;
    QStandardItemModel* treeviewController = nullptr;
    QToolButton* mIconsSegment = nullptr;
    QToolButton* mListSegment = nullptr;
    QStackedWidget* mBrowserStack = nullptr;
    ImageBrowserViewWithQL* mImageBrowser = nullptr;
    QSlider* mImageviewZoomer = nullptr;
    TableViewWithQL* mListTableView = nullptr;
    MasterListModel* m_listModel = nullptr;
    QLabel* mWorkingFolderLabel = nullptr;
    QLabel* mDocumentlabel = nullptr;
    QLineEdit* mDocumentname = nullptr;
    QComboBox* mDocumentExtensions = nullptr;
    QLabel* mDocumentExtensionLabel = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* openButton_ = nullptr;
    QWidget* setTagsView = nullptr;
    QLabel* mCreatingLabel = nullptr;
    QWidget* setTagsContent = nullptr;
    QLabel* mAfterCreateLabel = nullptr;
    QComboBox* mAfterCreateMenu = nullptr;
    Gui::TagEditController* tagsController_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* tagsCancelButton = nullptr;

    ImportBrowserObjectList m_objects;
    bool mFileIsTemplate = false;
    QString mTemplatePath;
    QString mTemplateScript;
    QString m_folder;
    // Where the master lies while m_folder names the copy's folder.
    QString m_masterFolder;
    QString m_documentname;
    QString m_templates;
    std::vector<std::unique_ptr<DocTemplateQLItem>> mPreviewItems;
    Gui::GuiDavFolderPtr m_collection;
    CompletionHandler completionHandler;
    // The private folder of the current Create's copy.
    std::unique_ptr<QTemporaryDir> m_tempFolder;
};

} // namespace VelLox::App
