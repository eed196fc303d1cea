#pragma once

#include "app/templates/TemplateOutlineModel.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/widgets/TreeViewEx.h"
#include "platform/Services.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QStandardItemModel;
class QTreeView;

namespace VelLox::Gui {
class CommandRegistry;
class GuiActionController;
class GuiDavClient;
class TagEditController;
class TemplateMaintenancePopupController;
} // namespace VelLox::Gui

namespace VelLox::App {

class SetTagsController;
class TemplateDocument;
class TemplateFile;
class TemplateFolder;
class TemplateObject;

// The folder-template editor: a sheet over the main window with the outline of the configuration folder's
// templates on the left and the selected template, folder or document on the right. It checks the
// templates out before it opens and, when it closes, writes the changed ones locally and has the document
// commands check them in, upload new ones, delete removed ones and release the rest. Every edit changes
// the template's XML tree; saving writes that tree. Main thread.
class TemplateMaintenanceController : public QDialog, public TemplateDragDropHandler
{
    Q_OBJECT

public:
    static constexpr int s_waitWarnSeconds = 30;
    static constexpr int s_maxTemplateNameLength = 1024;
    static constexpr int s_maxObjectNameLength = 1024;
    static constexpr const char* s_checkinComment = "Modified in Template Maintenance";
    static constexpr const char* s_addComment = "Created in Template Maintenance";
    static const QString& commandIdentifier();

    // Which tab set the right-hand side shows.
    enum ShowingTabs { TemplateRootTabs = 0, FolderTabs = 1, DocumentTabs = 2 };

    // Registers the Templates command: the focused controller's connection, its main window for the sheet.
    static void registerWith(Gui::CommandRegistry& registry, const Platform::Services& services);
    // The Templates command. `focus` gives the controller the closing commands run on.
    static QPointer<TemplateMaintenanceController>
    onTemplates(const Platform::Services& services, Gui::GuiDavClient* connection, QWidget* mainWindow,
                std::function<Gui::GuiActionController*()> focus);
    // The editor the last Templates command made.
    static QPointer<TemplateMaintenanceController>& templateDialog();

    explicit TemplateMaintenanceController(const Platform::Services& services, QWidget* parent = nullptr);
    ~TemplateMaintenanceController() override;

    // Opening.
    void setupWithConnection(Gui::GuiDavClient* connection);
    Gui::GuiDavFolderPtr getTemplateFolder();
    Gui::GuiDavFolderPtr getTemplateFolderGuiObject() const { return m_templateFolderGuiObject; }
    QList<Gui::GuiDavObjectPtr> getFilesToCheckout();
    int getFilesCheckedOutBySomeoneElse() const { return m_filesCheckedOutBySomeoneElse; }
    // The files counted there, by the user who holds them.
    const QMap<QString, QStringList>& filesHeldByOthers() const { return m_heldByOthers; }
    // After the check-out: templates still not checked out to this user are not editable; the user is told.
    void verifyCheckouts(const QList<Gui::GuiDavObjectPtr>& requested);
    void prepare();
    void parseAvailableTemplates();
    void buildHierarchy();

    // Template files.
    void onAddTemplate();
    bool isValidTemplate(const QString& name) const;
    void addTemplate(const QString& name, const QString& copyFrom);
    // Takes a template file into the table under its file name (a new one, or one read elsewhere).
    void addTemplateFile(const std::shared_ptr<TemplateFile>& file);
    void deleteTemplateFile(const std::shared_ptr<TemplateFile>& file);
    void onRename();
    void renameDocument(const QString& name);
    void onDelete();
    void onHelp();
    // Closing; false when the editor stays open.
    bool onClose();

    // Results of the close, read after the sheet ends.
    const QList<Gui::GuiDavObjectPtr>& getFilesToCancelCheckout() const { return m_filesToCancelCheckout; }
    const QList<Gui::GuiDavObjectPtr>& getFilesToCheckin() const { return m_filesToCheckin; }
    const QList<Gui::GuiDavObjectPtr>& getFilesToDelete() const { return m_filesToDelete; }
    const QStringList& getFilesToAdd() const { return m_filesToAdd; }
    // Runs the closing commands on the controller in their order.
    void runClosingCommands(Gui::GuiActionController* controller);

    // Outline and selection.
    void outlineViewSelectionDidChange();
    void synchronizeBlocks();
    void setupIntroMode();
    void setupContentMode();
    std::shared_ptr<TemplateObject> currentTemplateObject() const;
    TemplateFolder* currentTemplateFolder() const;
    void registerFileForSelectedNodeChanging();
    TemplateNode* selectedNode() const;
    void selectNode(const TemplateNode* node);

    // Tree edits.
    void controlTextDidChange(const QString& text);
    void onAddFolder();
    void addFolder(TemplateNode* targetNode, const QString& name);
    void onAddFile();
    void addFile(const QString& name, const QString& source);
    bool isValidName(const QString& name) const;
    bool isValidFolder(const QString& name) const;
    bool isValidFile(const QString& name) const;
    void deleteTemplateObject();

    // Panes.
    void loadPanes();
    void onFlushTags();
    void onChangeSelectedGroups();
    void onChangePermission();
    void onChangeDefaultPermission();
    QString getPermissionForGroup(const QString& group, const QString& defaultValue) const;
    void addPermissionForGroup(const QString& group, const QString& title, TemplateObject& object);
    void deletePermissionForGroup(const QString& group);
    void reloadPermissionsTable();

    // Drag and drop.
    bool writeItems(const std::vector<TemplateNode*>& nodes, QMimeData*& data) override;
    Qt::DropAction validateDrop(const QMimeData* data, TemplateNode* target, int childIndex,
                                Qt::DropAction action) override;
    bool acceptDrop(const QMimeData* data, TemplateNode* target, int childIndex, Qt::DropAction action) override;
    std::shared_ptr<TemplateObject> addDocument(const TemplateDocument& source, TemplateFolder& target,
                                                TemplateNode* targetNode);
    std::shared_ptr<TemplateObject> addFolder(const TemplateFolder& source, TemplateFolder& target,
                                              TemplateNode* targetNode);

    // State, for the command and tests.
    const std::map<std::string, std::shared_ptr<TemplateFile>>& templateFiles() const { return m_templateFiles; }
    std::shared_ptr<TemplateFile> templateFile(const std::string& fileName) const;
    const std::shared_ptr<TemplateFile>& currentTemplateFile() const { return m_currentTemplateFile; }
    bool currentObjectIsFile() const { return m_currentObjectIsFile; }
    int showingTabs() const { return m_showingTabs; }
    const QString& templatesFolder() const { return m_templatesFolder; }
    const QStringList& userGroups() const { return m_userGroups; }
    TemplateOutlineModel* outlineModel() const { return m_outline; }
    Gui::TreeViewEx* templateHierarchy() const { return m_templateHierarchy; }
    QStackedWidget* contentAreaView() const { return m_contentAreaView; }
    QWidget* imageView() const { return m_imageView; }
    QWidget* mainView() const { return m_mainView; }
    QLabel* sourceLabel() const { return m_sourceLabel; }
    QLineEdit* documentSource() const { return m_documentSource; }
    QLabel* nameProblem() const { return m_nameProblem; }
    QTabWidget* editTabView() const { return m_editTabView; }
    QWidget* propertiesTab() const { return m_propertiesTab; }
    QWidget* columnsTab() const { return m_columnsTab; }
    QWidget* filePropertiesTab() const { return m_filePropertiesTab; }
    QWidget* permissionsTab() const { return m_permissionsTab; }
    QLabel* propertiesCaption() const { return m_propertiesCaption; }
    QCheckBox* retroApplyButton() const { return m_retroApplyButton; }
    QPushButton* addFolderButton() const { return m_addFolderButton; }
    QPushButton* addFileButton() const { return m_addFileButton; }
    QPushButton* renameButton() const { return m_renameButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The outline's context menu and its items, enabled with the buttons.
    QMenu* outlineMenu() const { return m_outlineMenu; }
    QAction* addFolderMenuItem() const { return m_addFolderMenuItem; }
    QAction* addFileMenuItem() const { return m_addFileMenuItem; }
    QAction* renameMenuItem() const { return m_renameMenuItem; }
    QAction* deleteMenuItem() const { return m_deleteMenuItem; }
    QTableView* permissionsTableView() const { return m_permissionsTableView; }
    QComboBox* newPermissionBtn() const { return m_newPermissionBtn; }
    QComboBox* defaultPermissionBtn() const { return m_defaultPermissionBtn; }
    QLabel* permissionsOwner() const { return m_permissionsOwner; }
    Gui::TagEditController* propertyTagsController() const { return m_propertyTagsController; }
    SetTagsController* columnTagsController() const { return m_columnTagsController; }
    SetTagsController* filePropertiesController() const { return m_filePropertiesController; }
    Gui::TemplateMaintenancePopupController* templatePopup() const { return m_templatePopup; }
    Gui::TemplateMaintenancePopupController* filePopup() const { return m_filePopup; }
    Gui::TemplateMaintenancePopupController* folderPopup() const { return m_folderPopup; }

protected:
    void reject() override;

private:
    // What the panes were filled with, to write back only what the user changed.
    struct Shown
    {
        std::shared_ptr<TemplateFile> file;
        std::shared_ptr<TemplateObject> object;
        bool isFolder = false;
        std::multiset<std::pair<std::string, std::string>> tags;
        std::vector<std::string> order;
        std::vector<std::pair<std::string, bool>> fileTags;
        std::vector<std::string> columns;
    };

    void buildWindow();
    void buildOutlineMenu();
    QWidget* buildPermissionsTab();
    void setTheContentAreaView(QWidget* view);
    void addSubGroups(TemplateNode* node, TemplateFolder& folder);
    // A row for the object under `parentRow`, in the same template.
    TemplateNode* addRow(TemplateNode* parentRow, const std::shared_ptr<TemplateObject>& object);
    void setEditingEnabled(bool addEnabled, bool renameEnabled, bool deleteEnabled);
    void showTab(QWidget* tab, const QString& title, bool shown);
    void markChanged(const std::shared_ptr<TemplateFile>& file);
    // Writes the panes back and lets go of what they show, before it leaves the tree.
    void releasePanes();
    // The values to write (a folder's empty rows among them); every row's value as shown.
    std::multiset<std::pair<std::string, std::string>> paneTags() const;
    std::multiset<std::pair<std::string, std::string>> paneRows() const;
    std::vector<std::string> paneOrder() const;
    std::vector<std::pair<std::string, bool>> paneFileTags() const;
    std::vector<std::string> paneColumns() const;
    TemplateFolder* folderOfNode(const TemplateNode* node) const;
    QString checkNewName(const QString& name) const;
    // Write-back of the panes into the object they show, each only when it changed; an object changed in
    // any pane has its tag values written anew.
    void retrieveFolderProperties(Shown& shown);
    bool retrieveFolderPropertiesOrder(Shown& shown);
    bool retrieveFileProperties(Shown& shown);
    bool retrieveColumns(Shown& shown);
    bool writeChangedFiles(std::string& failedFile);
    void moveObject(TemplateNode* dragged, TemplateFolder& target, TemplateNode* targetNode);
    QString uniqueChildName(const TemplateFolder& folder, const std::string& name) const;

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    QString m_templatesFolder;
    std::map<std::string, std::shared_ptr<TemplateFile>> m_templateFiles;
    Gui::GuiDavFolderPtr m_templateFolderGuiObject;
    int m_filesCheckedOutBySomeoneElse = 0;
    QMap<QString, QStringList> m_heldByOthers;
    QList<Gui::GuiDavObjectPtr> m_filesToCancelCheckout;
    QList<Gui::GuiDavObjectPtr> m_filesToCheckin;
    QList<Gui::GuiDavObjectPtr> m_filesToDelete;
    QStringList m_filesToAdd;
    std::shared_ptr<TemplateFile> m_currentTemplateFile;
    std::shared_ptr<TemplateObject> m_currentObject;
    bool m_currentObjectIsFile = false;
    int m_showingTabs = FolderTabs;
    QStringList m_userGroups;
    std::unique_ptr<Shown> m_shown;
    bool m_fillingPanes = false;

    TemplateOutlineModel* m_outline = nullptr;
    Gui::TreeViewEx* m_templateHierarchy = nullptr;
    QStackedWidget* m_contentAreaView = nullptr;
    QWidget* m_imageView = nullptr;
    QWidget* m_mainView = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QLineEdit* m_documentSource = nullptr;
    QLabel* m_nameProblem = nullptr;
    QTabWidget* m_editTabView = nullptr;
    QWidget* m_propertiesTab = nullptr;
    QWidget* m_columnsTab = nullptr;
    QWidget* m_filePropertiesTab = nullptr;
    QWidget* m_permissionsTab = nullptr;
    QLabel* m_propertiesCaption = nullptr;
    QCheckBox* m_retroApplyButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_addFileButton = nullptr;
    QPushButton* m_renameButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QMenu* m_outlineMenu = nullptr;
    QAction* m_addFolderMenuItem = nullptr;
    QAction* m_addFileMenuItem = nullptr;
    QAction* m_renameMenuItem = nullptr;
    QAction* m_deleteMenuItem = nullptr;
    QTableView* m_permissionsTableView = nullptr;
    QStandardItemModel* m_permissionsModel = nullptr;
    QComboBox* m_newPermissionBtn = nullptr;
    QComboBox* m_defaultPermissionBtn = nullptr;
    QLabel* m_permissionsOwner = nullptr;
    Gui::TagEditController* m_propertyTagsController = nullptr;
    SetTagsController* m_columnTagsController = nullptr;
    SetTagsController* m_filePropertiesController = nullptr;
    Gui::TemplateMaintenancePopupController* m_templatePopup = nullptr;
    Gui::TemplateMaintenancePopupController* m_filePopup = nullptr;
    Gui::TemplateMaintenancePopupController* m_folderPopup = nullptr;
};

} // namespace VelLox::App
