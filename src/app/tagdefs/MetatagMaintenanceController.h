#pragma once

#include "app/tagdefs/MetatagModel.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/tags/ValidatorCallback.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTreeView;
class QWidget;

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace VelLox::Gui {
class GuiDavClient;
class GuiDavFolder;
} // namespace VelLox::Gui

namespace VelLox::App {

class MetatagOutlineModel;
class PicklistTableModel;
struct MetatagTreeNode;

// The names the editor shows and stores for tag types, and the prefix and endings of built-in types.
extern const char* const STD_TAGPREFIX;
extern const char* const STD_XML_TEXT;
extern const char* const STD_XML_CONTENT;
extern const char* const STD_TAG_DATE;
extern const char* const STD_TAG_DECIMAL;
extern const char* const STD_TAG_FILESIZE;
extern const char* const STD_TAG_INTEGER;
extern const char* const STD_TAG_TEXT;
extern const char* const STD_TAG_MULTILINETEXT;
extern const char* const STD_TAG_USERNAME;
extern const char* const STD_TAG_TEMPLATE;
extern const char* const STD_TAGLIST_DECIMAL;
extern const char* const STD_TAGLIST_INTEGER;
extern const char* const STD_TAGLIST_TEXT;

// The administrator's editor of the server's tag-definition files. It works on the local working copies
// of the ".xml" documents of "VelLoxConfig/MetaTags": the opening command checks them out, the editor
// parses them, edits the documents in place (what it does not change stays as read), and at closing
// writes the changed ones back, each only after its bytes were read back as every client reads them, and
// sorts the files into those to check in and those to release. Runs as a window-modal sheet on the main
// window; reused for every opening. Main thread.
class MetatagMaintenanceController : public QDialog
{
    Q_OBJECT

public:
    using Files = std::map<std::string, std::shared_ptr<MetatagFile>>;

    // The comment of every check-in the editor causes.
    static constexpr const char* CheckinComment = "Modified in Metatag Maintenance";

    MetatagMaintenanceController(const Platform::Services& services, QWidget* parent);
    ~MetatagMaintenanceController() override;

    // ---- files, check-out and saving
    // Resets the editor for a new run and asks for a re-read of the root's children when stale.
    void initWithConnection(const std::shared_ptr<Gui::GuiDavClient>& connection, QWidget* window,
                            Gui::GuiActionController* controller);
    // The server's MetaTags folder, found ignoring case; null when there is none.
    std::shared_ptr<Gui::GuiDavFolder> getMetaTagFolder();
    // The definition files this user must check out; sorts every file of the folder as a side effect.
    // Serves events while the folder is re-read. False in `ok` when there is no folder, the wait was given
    // up or the connection went away meanwhile.
    QList<Gui::GuiDavObjectPtr> getFilesToCheckout(bool* ok = nullptr);
    // The folder getFilesToCheckout found; null before it ran or when there is none.
    const std::shared_ptr<Gui::GuiDavFolder>& metaTagFolder() const { return m_metatagGuiObject; }
    int getFilesCheckedOutBySomeoneElse() const { return m_filesCheckedOutBySomeoneElse; }
    // The files counted there, by the user who holds them.
    const QMap<QString, QStringList>& filesHeldByOthers() const { return m_heldByOthers; }
    int getFilesAlreadyCheckedOut() const;
    // Loads the working copies of the folder getFilesToCheckout found, fills the window and opens it;
    // `handler` is called once when it closes.
    void runWithcompletionHandler(std::function<void(int)> handler);
    // Loads the working copies in `folder` of the files in getMetatagFiles (the tests' way in).
    void loadFromFolder(const QString& folder);
    void checkAndSetTagTypes();
    void onClose();
    const QList<Gui::GuiDavObjectPtr>& getFilesToCancelCheckout() const { return m_filesToCancelCheckout; }
    const QList<Gui::GuiDavObjectPtr>& getFilesToCheckin() const { return m_filesToCheckin; }
    // Changed files that were saved but can no longer be checked in (their check-out was taken).
    const QStringList& getFilesLost() const { return m_filesLost; }
    bool wasSaved() const { return m_saved; }
    bool copyChangesToXML();
    void registerFileBeingChanged(const std::string& fileName);
    void setChangesPending(bool pending);
    bool changesPending() const { return m_changesPending; }
    QStringList getShellList() const;
    QStringList getReportsList() const;
    void setReportsFolder(const QString& folder) { m_reportsFolder = folder; }
    QString localFolder() const { return m_localFolder; }

    Files& getMetatagFiles() { return m_metatagFiles; }
    const std::vector<std::shared_ptr<MetatagObject>>& objects() const { return m_objects; }
    const std::vector<std::shared_ptr<MetatagTypedef>>& types() const { return m_types; }
    const std::string& defaultFile() const { return m_defaultFile; }

    // ---- window, hierarchy and groups
    void buildGroupHierarchy();
    void reselectObjectInTree(const std::shared_ptr<MetatagObject>& object);
    void setGroupLOVs();
    void synchronizeBlocks();
    void onShowAll();
    void onHelp();
    void alert(const QString& text);
    bool areYouSure(const QString& text);
    // An application-modal alert; the button chosen, -1 when there are no alerts.
    int ask(const QString& title, const QString& message, const QStringList& buttons, const QString& name,
            Platform::AlertStyle style = Platform::AlertStyle::Warning) const;
    std::shared_ptr<MetatagObject> findTag(const std::string& name) const;
    std::shared_ptr<MetatagObject> findGroup(const std::string& name) const;
    std::shared_ptr<MetatagTypedef> findType(const std::string& name) const;
    static std::string normalizeObjectName(const QString& text);

    void onAddGroup();
    bool isValidGroup(const QString& text) const;
    // Why isValidGroup refuses a text, for the Add group dialog; empty for an empty text.
    QString groupRefusalReason(const QString& text) const;
    void populateGroupFields(const std::shared_ptr<MetatagObject>& group);
    // Rewrites the shown group's element from the pane; the group is never null.
    bool validateAndSaveGroup(std::shared_ptr<MetatagObject> group);
    void insertGroup(const std::shared_ptr<MetatagObject>& group, xercesc::DOMNode* before = nullptr);
    // The node that followed the removed element, where a rewritten group goes; null when none was removed.
    xercesc::DOMNode* removeGroup(const std::shared_ptr<MetatagObject>& group);
    void onDeleteGroup();
    // Applies the shown pane's edits and rebuilds the outline when they were taken.
    void onApply();
    // Tries to select another tab; refused while edits cannot be applied.
    bool selectTab(int index);

    // ---- tags and pick lists
    void populateTagFields(const std::shared_ptr<MetatagObject>& tag);
    void changeTagType();
    void onAddTag();
    void onDeleteTag();
    void onAdvancedSettings();
    // Segment 0 adds a value, any other deletes the selected one.
    void onAddOrDeletePicklist(int segment);
    bool isValidTag(const QString& text) const;
    bool isValidTagName(const QString& name) const;
    static bool isValidPicklistItem(const QString& text);
    // Checks the pane and rewrites the shown tag's elements; false, after telling why, when the pane does
    // not check. The tag is never null.
    bool validateAndSaveTag(std::shared_ptr<MetatagObject> tag);
    void insertTag(const std::shared_ptr<MetatagObject>& tag, xercesc::DOMNode* before = nullptr);
    xercesc::DOMNode* removeTag(const std::shared_ptr<MetatagObject>& tag);
    // Tells the user how many documents carry `value` of the shown list, which it no longer offers, and
    // that they keep it; `renamedTo` empty when the value was deleted. Nothing when none carries it.
    // `stored` is what documents carry (the value's real value, else its text), `shown` the list's text.
    void noteValueLeftList(const QString& stored, const QString& shown, const QString& renamedTo);
    static bool stringIsInteger(const QString& text);
    static std::optional<double> convertIfNumeric(const QString& text);

    std::shared_ptr<MetatagObject> currentObject() const { return m_currentObject; }
    std::shared_ptr<MetatagTypedef> currentType() const { return m_currentType; }
    bool showAllTags() const { return m_showAllTags; }

    // The widgets, for tests and for the window's own wiring.
    QTreeView* groupNamesTableView() const { return m_groupNamesTableView; }
    MetatagOutlineModel* outlineModel() const { return m_outline; }
    QCheckBox* showAllChkbox() const { return m_showAllChkbox; }
    QTabWidget* tabView() const { return m_tabView; }
    QStackedWidget* contentAreaView() const { return m_contentAreaView; }
    QWidget* currentContentView() const { return m_currentContentView; }
    QWidget* emptyView() const { return m_emptyView; }
    QWidget* tagView() const { return m_tagView; }
    QWidget* groupView() const { return m_groupView; }
    QWidget* rangeValidateView() const { return m_rangeValidateView; }
    QWidget* picklistValidateView() const { return m_picklistValidateView; }
    QWidget* currentValidationView() const { return m_currentValidationView; }
    QPushButton* addTagButton() const { return m_addTagButton; }
    QPushButton* addGroupButton() const { return m_addGroupButton; }
    QPushButton* advancedSettingsButton() const { return m_advancedSettingsButton; }
    QPushButton* deleteGroupButton() const { return m_deleteGroupButton; }
    QPushButton* deleteTagButton() const { return m_deleteTagButton; }
    QLineEdit* groupDisplayField() const { return m_groupDisplayField; }
    QComboBox* groupParentLOV() const { return m_groupParentLOV; }
    QLineEdit* tagDisplayField() const { return m_tagDisplayField; }
    QComboBox* tagTypeLOV() const { return m_tagTypeLOV; }
    QLineEdit* typeDefaultField() const { return m_typeDefaultField; }
    QLineEdit* typeMinField() const { return m_typeMinField; }
    QLineEdit* typeMaxField() const { return m_typeMaxField; }
    QTableView* picklistValuesTableView() const { return m_picklistValuesTableView; }
    PicklistTableModel* picklistModel() const { return m_picklist; }

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QWidget* buildGroupPane();
    QWidget* buildTagPane();
    void setTheContentAreaView(QWidget* view);
    void setTheValidationAreaView(QWidget* view);
    void fillTypePopup();
    bool isShown(const MetatagObject& object) const;
    MetatagTreeNode* selectedNode() const;
    std::shared_ptr<MetatagFile> file(const std::string& name) const;
    std::shared_ptr<MetatagObject> findObject(const std::string& name, int objectType) const;
    bool writeChangedFiles();
    void collectCloseLists(bool saved);
    void finishClose();
    void sortObjectsBySequence();
    void fillTypesTable();
    void expandTo(const std::shared_ptr<MetatagObject>& object);
    // Applies pending edits before something is added; false when they cannot be. `parent`: the name of
    // the selected object, the new one's group.
    bool applyBeforeAdding(std::string& parent);
    // Rebuilds the outline and selects the object just added.
    void showAdded(const std::shared_ptr<MetatagObject>& object);
    // Asks whether to delete `tag`; `usage` says how many documents carry it and what becomes of their
    // values (empty without a connection to ask).
    void confirmDeleteTag(const std::shared_ptr<MetatagObject>& tag, const QString& usage);
    bool isTagFileWritable(const MetatagObject& tag) const;
    // The names under which documents carry the tags whose values the pick-list table shows.
    std::vector<std::string> tagsOfCurrentType() const;
    QString displayNamesOfCurrentType() const;
    // `refusal`, when given, says under the field why the validator refuses a text.
    void askName(const QString& title, const QString& prompt, Gui::ValidatorCallback::Validator validator,
                 std::function<void(const QString&)> onOk,
                 std::function<QString(const QString&)> refusal = {});

    Platform::Services m_services;
    std::shared_ptr<Gui::GuiDavClient> m_connection;
    QPointer<Gui::GuiActionController> m_controller;
    QPointer<QWidget> m_modalWindow;
    Files m_metatagFiles;
    std::vector<std::shared_ptr<MetatagObject>> m_objects;
    std::vector<std::shared_ptr<MetatagTypedef>> m_types;
    std::string m_defaultFile;
    std::shared_ptr<Gui::GuiDavFolder> m_metatagGuiObject;
    int m_filesCheckedOutBySomeoneElse = 0;
    QMap<QString, QStringList> m_heldByOthers;
    QList<Gui::GuiDavObjectPtr> m_filesToCancelCheckout;
    QList<Gui::GuiDavObjectPtr> m_filesToCheckin;
    QStringList m_filesLost;
    bool m_changesPending = false;
    bool m_saved = false;
    bool m_showAllTags = false;
    bool m_populating = false;
    std::function<void(int)> m_completionHandler;
    QString m_localFolder;
    QString m_reportsFolder;
    std::shared_ptr<MetatagObject> m_currentObject;
    std::shared_ptr<MetatagTypedef> m_currentType;
    std::string m_regex;

    QTabWidget* m_tabView = nullptr;
    QTreeView* m_groupNamesTableView = nullptr;
    MetatagOutlineModel* m_outline = nullptr;
    QCheckBox* m_showAllChkbox = nullptr;
    QStackedWidget* m_contentAreaView = nullptr;
    QWidget* m_currentContentView = nullptr;
    QWidget* m_emptyView = nullptr;
    QWidget* m_tagView = nullptr;
    QWidget* m_groupView = nullptr;
    QPushButton* m_addTagButton = nullptr;
    QPushButton* m_addGroupButton = nullptr;
    QPushButton* m_advancedSettingsButton = nullptr;
    QLineEdit* m_groupDisplayField = nullptr;
    QComboBox* m_groupParentLOV = nullptr;
    QPushButton* m_deleteGroupButton = nullptr;
    QLineEdit* m_tagDisplayField = nullptr;
    QComboBox* m_tagTypeLOV = nullptr;
    QStackedWidget* m_validationView = nullptr;
    QWidget* m_rangeValidateView = nullptr;
    QWidget* m_picklistValidateView = nullptr;
    QWidget* m_currentValidationView = nullptr;
    QLineEdit* m_typeDefaultField = nullptr;
    QLabel* m_typeMinPrompt = nullptr;
    QLineEdit* m_typeMinField = nullptr;
    QLabel* m_typeMaxPrompt = nullptr;
    QLineEdit* m_typeMaxField = nullptr;
    QTableView* m_picklistValuesTableView = nullptr;
    PicklistTableModel* m_picklist = nullptr;
    QPushButton* m_picklistAddButton = nullptr;
    QPushButton* m_picklistDeleteButton = nullptr;
    QPushButton* m_deleteTagButton = nullptr;
    QTableWidget* m_typesTable = nullptr;
};

} // namespace VelLox::App
