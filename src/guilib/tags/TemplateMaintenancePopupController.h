#pragma once

#include "guilib/model/OCChoice.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/tags/ValidatorCallback.h"
#include "platform/FileDialogs.h"
#include "platform/Services.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace VelLox::DavClient {
class DavObject;
}

namespace VelLox::Gui {

class DatePickerWithPopup;
class GuiDavClient;
class NorvikTextField;

// The picker sheet: one window-modal dialog with interchangeable views that asks for one to three values.
// A caller gives it the connection, a validator, an initial string and a title, chooses a view with one
// of the show operations, begins it on a window and, when the handler receives 1 (OK), reads the
// results. Views: 1 template, 2 folder name, 3 new import profile, 4 import-profile answer, 5 server
// document and file name, 6 new file name, 7 server folder, 8 tag and value, 9 ticked tags or values.
// Main thread.
class TemplateMaintenancePopupController : public QDialog
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(int response)>;
    using TagFilter = std::function<bool(const OCPropertyDef&)>;

    // Roles of the tree items of views 5 to 9.
    enum Role {
        // View 9: the OCPropertyDef of a tag or group row, as a shared pointer, or the value text.
        TagRole = Qt::UserRole + 1,
        ValueRole,
        // Views 5 to 7: the row's BrowserObject.
        BrowserObjectRole,
        // A search hit's row in the full tag tree.
        OriginRole,
    };

    // What the OK button depends on, read from the views; `okEnabled` decides.
    struct OkState
    {
        enum class ValueCheck { Base, Acceptable, NotAcceptable };

        int showing = 0;
        bool hasValidator = false;
        QString value1;
        QString value2;
        // View 3: the first action's cell tag and the fields it needs.
        int firstAction = 0;
        QString importFolder;
        QString firstQuestion;
        QString firstServerFolder;
        // View 4: the answer action's item tag and the fields it needs.
        int answerAction = 0;
        QString answerFolder;
        QString answerNextQuestion;
        // View 8: the value check; Base leaves the decision to the first value.
        ValueCheck valueCheck = ValueCheck::Base;
        // View 9: a search is shown, and ticks were remembered during it.
        bool searchHasText = false;
        bool rememberedTicks = false;
    };
    static bool okEnabled(const OkState& state, const ValidatorCallback& validator);

    // The folder chooser of an import profile's watched folder, here and in the profile editor.
    static Platform::FileDialogRequest scanFolderRequest(const QString& objectName);

    static TemplateMaintenancePopupController* create(const Platform::Services& services);
    explicit TemplateMaintenancePopupController(const Platform::Services& services);
    ~TemplateMaintenancePopupController() override;

    void setConnection(GuiDavClient* connection);
    void setValidator(ValidatorCallback::Validator validator);
    void setStringValue(const QString& text);
    void setTitle(const QString& title);
    void setPreExistingTemplates(const QStringList& names);
    // What "now" is; the clock's unless a test sets it. Dates are the GMT day of it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    void showTemplateView();
    void showFolderView();
    void showNewImportProfileView();
    void showImportProfileAnswerView();
    void showImportProfileAnswerWithoutCancelView();
    void showChooseFileView();
    void showRenameFileView();
    void showChooseFolderView();
    void showSetablePropertiesViewForTags(const QList<OCPropertyDefPtr>& tags, bool optional);
    void showGenericWithTickBox(const QStringList& values, const QStringList& alreadySet, bool allowOther);
    void showChooseFolderTags(const QList<OCPropertyDefPtr>& tags);
    void showChooseFileTags(const QList<OCPropertyDefPtr>& tags);
    void showColumnsViewForTags(const QList<OCPropertyDefPtr>& tags);
    void showChooseTags(const QList<OCPropertyDefPtr>& tags, const TagFilter& filter);

    void beginSheetModalForWindow(QWidget* window, CompletionHandler handler);

    int showing() const { return m_showing; }
    const QString& stringValue() const { return m_stringValue1; }
    const QString& stringValue2() const { return m_stringValue2; }
    const QString& stringValue3() const { return m_stringValue3; }
    // View 9: the ticked names one by one, which stringValue joins with "," (a name holding "," stays whole).
    const QStringList& stringValues() const { return m_stringValues; }
    const QString& sourceName() const { return m_stringValue2; }
    QString templateName() const;
    const QString& localPath() const { return m_localPath; }
    void setLocalPath(const QString& path) { m_localPath = path; }
    bool isValid(const QString& text) const { return m_validator.isValid(text); }

    // Actions.
    void onOk();
    void onCancel();
    void reject() override;
    void onChangeValue() { updateOkButton(); }
    void onChangeSelection();
    void onChangeFirstAction();
    void onNewImportProfileSearch();
    void onChangeAfterAnswer();
    void onSearchForFolder(QLineEdit* field);
    void onSearch();
    void onAdd();
    void onFileHelp();
    void onFolderHelp();

    void updateOkButton();
    void setStringValues();

    // Controls, for the owner's layout choices and tests.
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* shortCancelButton() const { return m_cancelButton; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* addButton() const { return m_addButton; }
    QLineEdit* templateNameField() const { return m_templateNameField; }
    QComboBox* templatesLOV() const { return m_templatesLOV; }
    QLineEdit* folderNameField() const { return m_folderNameField; }
    QLineEdit* newImportProfileNameField() const { return m_newImportProfileNameField; }
    QLineEdit* newImportProfileFolderField() const { return m_newImportProfileFolderField; }
    QButtonGroup* newImportProfileFirstAction() const { return m_newImportProfileFirstAction; }
    QGroupBox* newImportProfileQuestionBox() const { return m_newImportProfileQuestionBox; }
    QLineEdit* newImportFirstQuestionField() const { return m_newImportFirstQuestionField; }
    QGroupBox* newImportProfileVLFolderBox() const { return m_newImportProfileVLFolderBox; }
    QLineEdit* newImportFirstVLFolderField() const { return m_newImportFirstVLFolderField; }
    QLineEdit* importProfileAnswerField() const { return m_importProfileAnswerField; }
    QComboBox* importProfileAnswerActionButton() const { return m_importProfileAnswerActionButton; }
    QGroupBox* importProfileAnswerLocationBox() const { return m_importProfileAnswerLocationBox; }
    QLineEdit* importProfileFolderField() const { return m_importProfileFolderField; }
    QGroupBox* importProfileAnswerNextQuestionBox() const { return m_importProfileAnswerNextQuestionBox; }
    QLineEdit* importProfileNextQuestionField() const { return m_importProfileNextQuestionField; }
    QWidget* fileNameBox() const { return m_fileNameBox; }
    QLineEdit* filenameField() const { return m_filenameField; }
    QTreeView* fileviewOutlineView() const { return m_fileviewOutlineView; }
    QStandardItemModel* fileviewModel() const { return m_fileviewModel; }
    QComboBox* setablePropertiesLOV() const { return m_setablePropertiesLOV; }
    QLabel* setPropertyPrompt() const { return m_setPropertyPrompt; }
    NorvikTextField* setPropertyField() const { return m_setPropertyField; }
    QComboBox* setableValueLOV() const { return m_setableValueLOV; }
    DatePickerWithPopup* datePropertyField() const { return m_datePropertyField; }
    QTreeView* treeviewOutlineView() const { return m_treeviewOutlineView; }
    QStandardItemModel* treeviewModel() const { return m_treeviewModel; }
    const std::optional<QSet<QString>>& valuesWithoutSearch() const { return m_valuesWithoutSearch; }

    // View 5 to 7 helpers.
    // False when the user stopped waiting for a listing: the node is then not read whole.
    bool appendChildrenToNode(QStandardItem* node, const QString& folderPath, long depth);
    // Empty as well when the user stopped waiting for a listing on the way.
    std::shared_ptr<DavClient::DavObject> getChildrenOf(const QString& path);
    // View 9 helpers.
    void addTagsToTreeNodeArray(QList<QStandardItem*>& nodes, const QString& group, int depth,
                                const QList<OCPropertyDefPtr>& tags, const TagFilter& filter);
    static bool hasSelectedNodes(const QStandardItem* node);
    static QStringList walkTreeNode(const QStandardItem* node);
    void treeviewOutlineViewReload();
    QList<QStandardItem*> searchTagsWithString(const QString& text);
    // View 8.
    void showPropertyChoices(const QString& tagName);

private:
    void buildWindow();
    QWidget* buildTemplateView();
    QWidget* buildFolderView();
    QWidget* buildImportProfileView();
    QWidget* buildImportProfileAnswerView();
    QWidget* buildFileView();
    // The "?" button of the name views, with its help page.
    QToolButton* helpButton(QWidget* parent, const QString& name,
                            void (TemplateMaintenancePopupController::*action)());
    QWidget* buildSetablePropertiesView();
    QWidget* buildTreeviewView();
    void setCustomView(QWidget* view, bool withSearch);
    void prepareBrowser();
    void readTree();
    void onItemWillExpand(const QModelIndex& index);
    std::shared_ptr<DavClient::DavObject> stopReading();
    void setBrowserStringValues();
    void setTreeStringValues();
    void setValueStringValues();
    OkState::ValueCheck valueCheck(bool base) const;
    OCPropertyDefPtr selectedSetableTag() const;
    OCPropertyDefPtr findDefinition(const QString& tagName) const;
    void setTreeRoots(const QList<QStandardItem*>& roots);
    QList<QStandardItem*> cloneForSearch(const QList<QStandardItem*>& hits) const;
    void gmtDateToField(const QDate& date);

    Platform::Services m_services;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    QPointer<GuiDavClient> m_connection;
    ValidatorCallback m_validator;
    CompletionHandler m_completionHandler;
    int m_showing = 0;
    QString m_stringValue1;
    QString m_stringValue2;
    QString m_stringValue3;
    QStringList m_stringValues;
    bool m_optional = false;
    QString m_localPath;
    // Set when the user stopped waiting for a listing of the reading under way.
    bool m_readingStopped = false;
    QString m_hiddenFilename;
    // View 9: the full tag tree, owned here while a search shows copies of some of its rows.
    QList<QStandardItem*> m_contentTagsArray;
    std::optional<QSet<QString>> m_valuesWithoutSearch;
    bool m_showingSearch = false;
    bool m_isTagTree = false;
    // View 8: the tags offered and the choices of the selected one, read when it was selected.
    QList<OCPropertyDefPtr> m_setableTags;
    OCChoiceList m_valueChoices;
    OCPropertyDefPtr m_valueDefinition;
    bool m_running = false;

    QLineEdit* m_searchField = nullptr;
    QWidget* m_contentAreaView = nullptr;
    QStackedWidget* m_customView = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QWidget* m_templateView = nullptr;
    QLineEdit* m_templateNameField = nullptr;
    QComboBox* m_templatesLOV = nullptr;
    QWidget* m_folderView = nullptr;
    QLineEdit* m_folderNameField = nullptr;
    QWidget* m_importProfileView = nullptr;
    QLineEdit* m_newImportProfileNameField = nullptr;
    QLineEdit* m_newImportProfileFolderField = nullptr;
    QButtonGroup* m_newImportProfileFirstAction = nullptr;
    QGroupBox* m_newImportProfileQuestionBox = nullptr;
    QLineEdit* m_newImportFirstQuestionField = nullptr;
    QGroupBox* m_newImportProfileVLFolderBox = nullptr;
    QLineEdit* m_newImportFirstVLFolderField = nullptr;
    QWidget* m_importProfileAnswerView = nullptr;
    QLineEdit* m_importProfileAnswerField = nullptr;
    QComboBox* m_importProfileAnswerActionButton = nullptr;
    QGroupBox* m_importProfileAnswerLocationBox = nullptr;
    QLineEdit* m_importProfileFolderField = nullptr;
    QGroupBox* m_importProfileAnswerNextQuestionBox = nullptr;
    QLineEdit* m_importProfileNextQuestionField = nullptr;
    QWidget* m_fileView = nullptr;
    QWidget* m_fileNameBox = nullptr;
    QLineEdit* m_filenameField = nullptr;
    QTreeView* m_fileviewOutlineView = nullptr;
    QStandardItemModel* m_fileviewModel = nullptr;
    QWidget* m_setablePropertiesView = nullptr;
    QComboBox* m_setablePropertiesLOV = nullptr;
    QLabel* m_setPropertyPrompt = nullptr;
    NorvikTextField* m_setPropertyField = nullptr;
    QComboBox* m_setableValueLOV = nullptr;
    DatePickerWithPopup* m_datePropertyField = nullptr;
    QWidget* m_treeviewView = nullptr;
    QTreeView* m_treeviewOutlineView = nullptr;
    QStandardItemModel* m_treeviewModel = nullptr;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::OCPropertyDefPtr)
