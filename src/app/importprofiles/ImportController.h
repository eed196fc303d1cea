#pragma once

#include "app/importprofiles/ImportFiles.h"
#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <xercesc/util/XercesDefs.hpp>

#include <QDialog>
#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTemporaryDir;

namespace VelLox {
class XML_Document;
}

namespace VelLox::Platform {
class FileEventStream;
}

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {
class BasicPutInvoker;
class GuiActionController;
class GuiDavClient;
class TableDataCell;
class TableDataRow;
class TableViewWithPopup;
class TemplateMaintenancePopupController;
} // namespace VelLox::Gui

namespace VelLox::App {

class ImportBrowserModel;
class SetTagsController;

// The import window: a profile of the server's "ImportProfiles" folder names a watched local folder,
// whose files the user picks, answers the profile's and the folders' questions for a destination, checks
// the tags and imports; the local files then get the profile's after-import action. Window-modal over the
// main window. Main thread.
class ImportController : public QDialog
{
    Q_OBJECT

public:
    enum Step { ProfileStep, DocumentsStep, DestinationStep, TagsStep };
    static const QString& pleaseChoose();
    static const QString& importHere();
    static const QString& viewModeKey();

    ImportController(const Platform::Services& services, Gui::GuiActionController* controller);
    ~ImportController() override;

    // Profiles.
    QStringList getProfileTypes();
    // Fills the profile pop-up with the profiles of the type (all for an empty text), loads the first and
    // opens the window; returns at once.
    void run(const QString& type);
    void onChangeProfile();
    void onChangeReadOnly();
    void onChangeAction();
    void onViewMode();
    void onZoom();
    void onRefresh();
    void onAdvanced();
    void onBack();
    void onNext();
    void onClose();
    void onDoubleClick(const QModelIndex& index);
    void onSelectionDidChange(const QSet<int>& indexes);
    void enableButtons();
    bool profileTabIsOK() const;
    bool documentsTabIsOK() const;
    bool canSelectStep(int step) const;
    void selectStep(int step);
    Step shownStep() const;
    void appendImages();
    void stopWatching();

    // Destination questions.
    void reSetQuestion();
    // The one row of a profile whose rules name a folder that asks nothing.
    void showFixedDestination(const QString& path);
    bool showCurrentQuestionForFolder(const Gui::GuiDavFolderPtr& folder);
    bool validateQuestionAnswer(Gui::TableViewWithPopup* table, Gui::TableDataCell* cell);
    bool validateFolderSelection(Gui::TableViewWithPopup* table, Gui::TableDataCell* cell);
    void updatePath(const QString& path);
    // The folder at a server path; `refresh` reads each folder along it first (waiting, serving events),
    // otherwise only the cache is walked.
    Gui::GuiDavFolderPtr getFolder(const QString& path, bool refresh = true);
    static QString getImportHerePromptForFolder(const Gui::GuiDavObject& folder);
    bool destinationTabIsOK() const;
    void onSearchForFolder();
    // Picks the item of a question row's pop-up as the user does.
    bool chooseAnswer(int row, const QString& title);

    // Import.
    int getAfterImportAction() const;
    QString getAfterImportMoveToFolder() const;
    void getProperties(Properties::PropPatchProperties& properties) const;
    bool isImporting() const { return m_importing; }

    // For tests and the main window.
    static void setWatchLatency(std::chrono::milliseconds latency);
    const ImportBrowserModel& browserModel() const { return *m_model; }
    QStringList objectPaths() const;
    const QString& folder() const { return m_folder; }
    QTabWidget* tabView() const { return mTabView; }
    QComboBox* profileMenu() const { return mProfileMenu; }
    QLabel* profileNameLabel() const { return mProfileNameLabel; }
    QLineEdit* filenameField() const { return mFilenameField; }
    QCheckBox* showReadonlyButton() const { return mShowReadonlyButton; }
    QComboBox* actionMenu() const { return mActionMenu; }
    QComboBox* afterImportMenu() const { return mAfterImportMenu; }
    QLineEdit* backupFolderField() const { return mBackupFolderField; }
    QListView* imageBrowser() const { return mImageBrowser; }
    QListView* listView() const { return mListview; }
    QSlider* zoomSlider() const { return mZoomSlider; }
    QButtonGroup* viewmodeControl() const { return mViewmodeControl; }
    QLabel* screenNumberLabel() const { return mScreenNumberLabel; }
    QPushButton* backButton() const { return mBackButton; }
    QPushButton* nextButton() const { return mNextButton; }
    Gui::TableViewWithPopup* questionTable() const { return mQuestionsAndAnswers; }
    QLineEdit* destinationField() const { return mDestinationField; }
    QLineEdit* renameFileField() const { return mRenameFileField; }
    QLineEdit* renameFileExtension() const { return mRenameFileExtension; }
    QLineEdit* newFileField() const { return mNewFileField; }
    QLineEdit* newFileExtension() const { return mNewFileExtension; }
    SetTagsController* tagsController() const { return m_tagsController; }
    const Gui::GuiDavFolderPtr& destinationFolder() const { return m_folderGuiObject; }

protected:
    void reject() override;

private:
    void buildLayout();
    Gui::GuiDavFolderPtr importProfileFolder();
    void getProfiles();
    bool parseXML(const QString& fileName);
    std::optional<QString> profileTypeForDavObject(const Gui::GuiDavObject& object);
    void alert(const QString& title, const QString& message);
    void startWatching();
    void onFolderEvents(bool topLevelChanged);
    void setSelection(const QSet<int>& indexes);
    // Questions.
    void showCurrentQuestionForXML(xercesc::DOMElement* question);
    void showCurrentQuestion(const Gui::GuiDavFolderPtr& folder, const QString& prompt,
                             const QStringList& answers);
    int rowOfCell(const Gui::TableDataCell* cell) const;
    void removeRowsBelow(int row);
    // False after "No" to going on waiting, told to the user; m_readStopped then stays set until the next
    // read or walk.
    bool refreshAndWait(const Gui::GuiDavObjectPtr& object, bool children);
    void addTagsOf(const xercesc::DOMElement* destination);
    // Import.
    void startImport();
    void putNextIndex(int index);
    void processIndex(int index);
    void performPutAction(const QString& path, const QString& originalFile, int index);
    void afterPut(const QString& path, const QString& originalFile, int index, bool complete,
                  const ImportFiles::FileStamp& stamp);
    void cleanup(const QString& path, const QString& originalFile, int index);
    void onPutComplete();
    QString uploadName(int index) const;

    Platform::Services m_services;
    QPointer<Gui::GuiActionController> m_controller;
    QPointer<Gui::GuiDavClient> m_connection;
    QList<Gui::GuiDavObjectPtr> m_profiles;
    bool m_profilesBuilt = false;
    std::unique_ptr<XML_Document> m_xmlDoc;
    // The last parse, also when its root is wrong: the rules are still read from it.
    std::unique_ptr<XML_Document> m_parsed;
    xercesc::DOMElement* m_firstElement = nullptr;
    xercesc::DOMElement* m_currentQuestionElement = nullptr;
    QString m_folder;
    bool m_folderSet = false;
    QSet<int> mSelectedObjects;
    Gui::GuiDavFolderPtr m_folderGuiObject;
    QHash<const Gui::TableDataRow*, Gui::GuiDavFolderPtr> m_rowFolders;
    std::unique_ptr<Platform::FileEventStream> m_stream;
    int m_shownStep = ProfileStep;
    bool m_selectingStep = false;
    bool m_importing = false;
    // The after-import action as the run started with it.
    int m_runAction = 0;
    QString m_runMoveFolder;
    std::unique_ptr<QTemporaryDir> m_temporary;
    QStringList m_notImported;
    // Sent, but the destination's read to check them was given up.
    QStringList m_notChecked;
    bool m_readStopped = false;
    // Files of the run the destination received.
    int m_imported = 0;
    std::shared_ptr<Gui::BasicPutInvoker> m_upload;
    // Made at the first use; a child of the window from then on.
    QPointer<Gui::TemplateMaintenancePopupController> m_folderChooser;

    ImportBrowserModel* m_model = nullptr;
    SetTagsController* m_tagsController = nullptr;
    QTabWidget* mTabView = nullptr;
    QLabel* mScreenNumberLabel = nullptr;
    QPushButton* mBackButton = nullptr;
    QPushButton* mNextButton = nullptr;
    QPushButton* mAdvancedButton = nullptr;
    QComboBox* mProfileMenu = nullptr;
    QLabel* mProfileNameLabel = nullptr;
    QLineEdit* mFilenameField = nullptr;
    QCheckBox* mShowReadonlyButton = nullptr;
    QComboBox* mActionMenu = nullptr;
    QLineEdit* mBackupFolderField = nullptr;
    QButtonGroup* mViewmodeControl = nullptr;
    QListView* mImageBrowser = nullptr;
    QListView* mListview = nullptr;
    QSlider* mZoomSlider = nullptr;
    Gui::TableViewWithPopup* mQuestionsAndAnswers = nullptr;
    QLineEdit* mDestinationField = nullptr;
    QLineEdit* mRenameFileField = nullptr;
    QLineEdit* mRenameFileExtension = nullptr;
    QLineEdit* mNewFileField = nullptr;
    QLineEdit* mNewFileExtension = nullptr;
    QComboBox* mAfterImportMenu = nullptr;
    QProgressBar* mProgressIndicator = nullptr;
    QLabel* mImportingLabel = nullptr;
};

} // namespace VelLox::App
