#pragma once

#include "app/importprofiles/ImportProfileData.h"
#include "app/importprofiles/ImportProfileTreeModel.h"
#include "platform/Services.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QTreeView;
class QVBoxLayout;
class QGroupBox;

namespace VelLox::DavClient {
class DavObject;
}

namespace VelLox::Gui {
class OCPropertyDef;
class TemplateMaintenancePopupController;
class GuiActionController;
class GuiDavClient;
class GuiDavFolder;
class GuiDavObject;
} // namespace VelLox::Gui

namespace VelLox::App {

// The import profile editor: lists the profile documents of the server's configuration folder, decides
// which need a check-out, a check-in, an undone check-out or an upload (the main window takes those
// steps around it), and edits the profiles' local working copies. Runs window-modal over the main window.
// Main thread.
class ImportProfileMaintenanceController : public QDialog
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(int code)>;
    using GuiDavObjectPtr = std::shared_ptr<Gui::GuiDavObject>;

    explicit ImportProfileMaintenanceController(const Platform::Services& services);
    ~ImportProfileMaintenanceController() override;

    void initWithConnection(Gui::GuiDavClient* connection, QWidget* window,
                            Gui::GuiActionController* controller);

    // Listing and the server steps around the editor.
    QList<GuiDavObjectPtr> getFilesToCheckout();
    int getFilesCheckedOutBySomeoneElse() const { return m_filesCheckedOutBySomeoneElse; }
    // The files counted there, by the user who holds them.
    const QMap<QString, QStringList>& filesHeldByOthers() const { return m_heldByOthers; }
    std::shared_ptr<DavClient::DavObject> getProfileFolder();
    std::shared_ptr<Gui::GuiDavFolder> getProfileFolderGuiObject() const { return m_profileFolderGuiObject; }
    QList<GuiDavObjectPtr> getFilesToCancelCheckout();
    QList<GuiDavObjectPtr> getFilesToCheckin();
    QStringList getFilesToAdd() const;

    // Waits (serving events) for the check-out started before it, reads the working copies, builds the tree
    // and opens the editor window-modally over the parent window; `handler` runs when it has closed. After
    // "No" to that wait it tells the user, opens nothing and answers false (`handler` never runs).
    bool runWithCompletionHandler(CompletionHandler handler);
    void parseAvailableProfiles();

    // Actions.
    void onClose();
    // Escape closes through the closing dialogue.
    void reject() override;
    void onAddNewProfile();
    bool isValidProfile(const QString& name) const;
    void onHelp();
    void onAdd();
    void onDelete();
    void onAddOrDeleteAnswer1(int segment);
    void onAddOrDeleteAnswer2(int segment);
    // The tag tables of the destination pane and (start) of the profile pane's start destination.
    void onAddOrDeleteTag(int segment);
    void onAddOrDeleteStartTag(int segment);
    // Adds a tag as the tag picker's OK does: to the shown answer's destination, or (start) to the selected
    // profile's start destination; an empty value is no value.
    void addTag(bool start, const QString& tagName, const QString& value);
    // The folder choosers: the local folder, the shown answer's server folder, the start server folder.
    void onSearch();
    void onSearchForFolder();
    void onSearchForStartFolder();

    // Adds a profile as the new-profile sheet's OK does: name, local folder, and "L:" and a server folder or
    // "Q:" and a first question.
    void addNewProfile(const QString& name, const QString& localFolder, const QString& firstStep);
    // Moves the row `source` of a reorderable list to the drop row `target` (a drop below the last row
    // included), as a drag in the answers tables does.
    template <typename T> static void moveRow(std::vector<T>& list, int source, int target);
    // Reorders the answers of the shown question (first table) and rebuilds the tree.
    void moveAnswer1(int source, int target);
    // The same for the second answers table and the destination tag table.
    void moveAnswer2(int source, int target);
    void moveDestinationTag(int source, int target);

    // Selection and panes.
    ImportProfileDataPtr getParentProfile() const;
    void setChangesPending(bool pending);
    void buildHierarchy();
    void reselectObjectInTree(const void* object);
    void expandSelectedItem();
    void fullyExpandSelectedItem();
    ImportProfileTreeNode* selectedNode() const;

    const std::map<QString, ImportProfileDataPtr>& profileFiles() const { return m_profileFiles; }
    const QString& workingFolder() const { return m_workingFolder; }
    // Without a server (tests and a server without the folder): the working folder and a listed document.
    void setWorkingFolder(const QString& folder) { m_workingFolder = folder; }
    ImportProfileDataPtr addProfileFile(const QString& fileName);

    // Views, for tests and the layout.
    QTreeView* tv() const { return m_tv; }
    ImportProfileTreeModel* treeModel() const { return m_model; }
    QWidget* shownPane() const;
    QWidget* shownAnswerDetails() const;
    QWidget* landingView() const { return m_landingView; }
    QWidget* detailsView() const { return m_detailsView; }
    QWidget* questionView() const { return m_questionView; }
    QWidget* question2View() const { return m_question2View; }
    QWidget* destination2View() const { return m_destination2View; }
    QLineEdit* typeField() const { return m_typeField; }
    QLineEdit* descriptionField() const { return m_descriptionField; }
    QLineEdit* folderField() const { return m_folderField; }
    QLineEdit* actionOnImportFolderField() const { return m_actionOnImportFolderField; }
    QComboBox* actionOnImportPopup() const { return m_actionOnImportPopup; }
    QSlider* zoomSlider() const { return m_zoomSlider; }
    QGroupBox* detailsDestinationBox() const { return m_detailsDestinationBox; }
    QLineEdit* detailsDestinationFolderField() const { return m_detailsDestinationFolderField; }
    QLineEdit* questionField() const { return m_questionField; }
    QTableWidget* answers1TV() const { return m_answers1TV; }
    QLineEdit* question2Field() const { return m_question2Field; }
    QTableWidget* answers2TV() const { return m_answers2TV; }
    QLineEdit* destinationFolderField() const { return m_destinationFolderField; }
    QLabel* destination2ShowingField() const { return m_destination2ShowingField; }
    QLabel* question2ShowingField() const { return m_question2ShowingField; }
    QTableWidget* destinationTagsTableView() const { return m_destinationTagsTableView; }
    QTableWidget* detailsDestinationTagsTableView() const { return m_detailsDestinationTagsTableView; }
    // The tag picker, made at the first tag addition; null before.
    Gui::TemplateMaintenancePopupController* tagPicker() const;

private:
    void buildLayout();
    // A pane of the answer-details area: caption, one labelled field, room below.
    QWidget* detailsPane(const QString& name, const QString& label, QLabel** caption, QLineEdit** field,
                         QVBoxLayout** layout);
    void classify(const GuiDavObjectPtr& document, ImportProfileData& profile, bool list,
                  QList<GuiDavObjectPtr>* result);
    QList<GuiDavObjectPtr> profileDocuments();
    // Documents checked out for this run whose profile is writable and (not) changed.
    QList<GuiDavObjectPtr> documentsHeldForThisRun(bool changed);
    void onTreeSelectionChanged();
    void onAnswers1SelectionChanged();
    void onAnswers2SelectionChanged();
    void reloadAnswers1();
    void reloadAnswers2();
    void fillProfilePane(const ImportProfileData& profile);
    void setTheContentAreaView(QWidget* pane);
    void setTheAnswerDetailsView(QWidget* pane);
    void onProfileFieldEdited(QLineEdit* field);
    void onQuestionFieldEdited();
    void onQuestion2FieldEdited();
    void onDestinationFolderEdited();
    void onAnswer1CellEdited(int row, int column);
    void onChangeActionOnImport();
    void onZoom(int value);
    void addAnswerToQuestionObject(const ImportProfileQuestionPtr& question,
                                   std::function<void(ImportProfileAnswerPtr)> handler);
    std::vector<const void*> pathOf(const ImportProfileTreeNode* node) const;
    void walkPath(const std::vector<const void*>& path);
    // After an answer was added below the question at `path`: marks, rebuilds, selects the new answer.
    void showAddedAnswer(const std::vector<const void*>& path, const ImportProfileAnswerPtr& answer);
    void markChanged(const ImportProfileTreeNode* node);
    // The profile a tree node belongs to, and whether that one is read-only.
    static std::shared_ptr<ImportProfileData> profileOf(const ImportProfileTreeNode* node);
    static bool isReadOnly(const ImportProfileTreeNode* node);
    bool saveChanged();
    void endSheet(int code);
    std::shared_ptr<ImportProfileDestination> tagDestination(bool start) const;
    void addOrDeleteTag(bool start, int segment);
    void reloadTagTable(bool start);
    QString lookupTagName(const QString& name) const;
    void walkFileProperties(const QList<std::shared_ptr<Gui::OCPropertyDef>>& tags, const QString& group,
                            int depth);
    // A server folder picker whose choice goes into `field` as if typed.
    void chooseServerFolder(QLineEdit* field);

    Platform::Services m_services;
    Gui::GuiDavClient* m_connection = nullptr;
    QPointer<Gui::GuiActionController> m_controller;
    QString m_workingFolder;
    std::shared_ptr<Gui::GuiDavFolder> m_profileFolderGuiObject;
    std::map<QString, ImportProfileDataPtr> m_profileFiles;
    int m_filesCheckedOutBySomeoneElse = 0;
    QMap<QString, QStringList> m_heldByOthers;
    CompletionHandler m_completionHandler;
    QPointer<QWidget> m_parentWindow;
    bool m_filling = false;
    // Profiles whose last write failed: never checked in or uploaded.
    QSet<QString> m_failedWrites;

    // Selection of the tree and the first answers table.
    ImportProfileTreeNode* m_questionNode = nullptr;
    ImportProfileQuestionPtr m_selectedQuestion;
    ImportProfileTreeNode* m_answer1Node = nullptr;
    ImportProfileAnswerPtr m_selectedAnswer1;
    ImportProfileAnswerPtr m_selectedAnswer2;

    ImportProfileTreeModel* m_model = nullptr;
    QTreeView* m_tv = nullptr;
    QStackedWidget* m_contentAreaView = nullptr;
    QStackedWidget* m_answerDetailsAreaView = nullptr;
    QWidget* m_landingView = nullptr;
    QWidget* m_detailsView = nullptr;
    QWidget* m_questionView = nullptr;
    QWidget* m_question2View = nullptr;
    QWidget* m_destination2View = nullptr;
    QWidget* m_noDetailsView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_typeField = nullptr;
    QLineEdit* m_descriptionField = nullptr;
    QLineEdit* m_folderField = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QComboBox* m_actionOnImportPopup = nullptr;
    QLineEdit* m_actionOnImportFolderField = nullptr;
    QGroupBox* m_detailsDestinationBox = nullptr;
    QLineEdit* m_detailsDestinationFolderField = nullptr;
    QLineEdit* m_questionField = nullptr;
    QTableWidget* m_answers1TV = nullptr;
    QLabel* m_question2ShowingField = nullptr;
    QLineEdit* m_question2Field = nullptr;
    QTableWidget* m_answers2TV = nullptr;
    QLabel* m_destination2ShowingField = nullptr;
    QLineEdit* m_destinationFolderField = nullptr;
    QTableWidget* m_destinationTagsTableView = nullptr;
    QTableWidget* m_detailsDestinationTagsTableView = nullptr;
    QPointer<Gui::TemplateMaintenancePopupController> m_setablePopup;
    QList<std::shared_ptr<Gui::OCPropertyDef>> m_filePropertyTags;
};

template <typename T>
void ImportProfileMaintenanceController::moveRow(std::vector<T>& list, int source, int target)
{
    const int size = static_cast<int>(list.size());
    if (source < 0 || source >= size || target < 0 || target > size)
        return;
    if (source < target) {
        list.insert(list.begin() + target, list[static_cast<std::size_t>(source)]);
        list.erase(list.begin() + source);
    } else {
        T item = list[static_cast<std::size_t>(source)];
        list.erase(list.begin() + source);
        list.insert(list.begin() + target, std::move(item));
    }
}

} // namespace VelLox::App
