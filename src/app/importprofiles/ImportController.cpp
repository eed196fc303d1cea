/*
 * Runs a four-step import dialog: pick a profile, pick local files, settle destination and name,
 * set tags, then start the import. run fills the profile menu from the WebDAV configuration
 * folder, and onChangeProfile turns the chosen profile's XML into field values and the first
 * element of its rules. Steps change through the tab widget, whose handler asks canSelectStep and
 * records the accepted step in m_shownStep. enableButtons is the hub that edits, selections and
 * step changes lead to; on the documents step it also scans the folder and starts the watch.
 * m_folder with m_folderSet tells which folder the model holds, and m_importing freezes steps and
 * selection while an import runs.
 */
#include "app/importprofiles/ImportController.h"

#include "app/importprofiles/ImportBrowserModel.h"
#include "app/importprofiles/ImportProfileData.h"
#include "app/importprofiles/ImportProfileSettings.h"
#include "app/importprofiles/ImportXml.h"
#include "app/tags/SetTagsController.h"
#include "common/FileName.h"
#include "common/XML_Document.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/transfer/BasicPutInvoker.h"
#include "guilib/widgets/TableData.h"
#include "guilib/widgets/TableDataCell.h"
#include "guilib/widgets/TableDataRow.h"
#include "guilib/widgets/TableViewWithPopup.h"
#include "platform/Alerts.h"
#include "platform/FileEvents.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <xercesc/dom/DOM.hpp>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

using Gui::GuiDavFolder;
using Gui::GuiDavFolderPtr;
using Gui::GuiDavObject;
using Gui::GuiDavObjectPtr;

using namespace ImportXml;

namespace {

// Shared by all controllers and read when a watch starts, so a new value reaches a running watch
// only after that one is stopped and started again.
std::chrono::milliseconds s_watchLatency{5000};

// Slider positions are hundredths of a zoom between 0 and 1: position 20 means 0.2. The slider
// runs from 1 to 99, which matches the open interval accepted from a profile.
constexpr int kZoomSteps = 100;

// fromStdString reads the bytes as UTF-8, so this is for text held in that encoding.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Both action menus are filled here, so a tag found in one is found in the other; onChangeAction
// relies on this to copy the choice across. The tag, not the row, is the value to compare, because
// rows may be reordered.
void fillActions(QComboBox* menu)
{
    const std::pair<const char*, int> items[] = {
        {QT_TRANSLATE_NOOP("ImportController", "Leave the file"), -1},
        {QT_TRANSLATE_NOOP("ImportController", "Move to Trash"), 1},
        {QT_TRANSLATE_NOOP("ImportController", "Move to backup folder"), 2},
        {QT_TRANSLATE_NOOP("ImportController", "Make read-only"), 3},
        {QT_TRANSLATE_NOOP("ImportController", "Delete"), 4}};
    for (const auto& [title, tag] : items)
        menu->addItem(ImportController::tr(title), tag);
    // Looked up by tag rather than by row: a new menu starts on Move to Trash wherever that entry
    // stands in the list.
    menu->setCurrentIndex(menu->findData(1));
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    // In a dialog a push button is auto-default unless told otherwise and would take over the
    // Enter key when focused. Turning it off leaves Enter to mNextButton, the one button made the
    // default.
    made->setAutoDefault(false);
    return made;
}

// Hands back the widget in its own type, so that creating, naming and assigning it to a typed
// member fit in one expression.
template <typename T> T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The text is a function-local static, built on first use, so the returned reference stays valid
// after the call and callers may compare against it without a copy.
const QString& ImportController::pleaseChoose()
{
    static const QString text = QStringLiteral("<Please Choose>");
    return text;
}

const QString& ImportController::importHere()
{
    static const QString text = QStringLiteral("<Import Here>");
    return text;
}

// The stored value is 1 for the list; the constructor reads any other number as thumbnails.
const QString& ImportController::viewModeKey()
{
    static const QString key = QStringLiteral("ImportController::viewmode");
    return key;
}

void ImportController::setWatchLatency(std::chrono::milliseconds latency)
{
    s_watchLatency = latency;
}

// Without a controller the dialog has no parent and no connection; the connection is therefore
// tested before use here and in the profile code. buildLayout must run before the rest of the
// body, which uses the widgets it creates.
ImportController::ImportController(const Platform::Services& services, Gui::GuiActionController* controller)
    : QDialog(controller ? controller->mainWindow() : nullptr), m_services(services),
      m_controller(controller), m_connection(controller ? controller->davClient() : nullptr)
{
    setObjectName(QStringLiteral("Import"));
    setWindowTitle(tr("Import"));
    // Folder questions read these with a folder's children; only ImportHere is among the usual ones.
    if (m_connection && m_connection->client())
        if (const auto refresh = m_connection->client()->getRefreshManager())
            for (const QString& property : {kImportQuestion, kImportAnswer, kImportNoAnswer})
                refresh->addBasicProperty(property.toStdString());
    buildLayout();
    // Layout loaded.
    m_tagsController->setConnection(m_connection);
    const int mode = m_services.userDefaults ? m_services.userDefaults->intValue(viewModeKey()) : 0;
    // setChecked does not emit idClicked, and the slider got its first value before its signal was
    // connected. Both handlers are therefore called by hand below, or the views would start with
    // neither visibility nor icon size set.
    mViewmodeControl->button(mode == 1 ? 1 : 0)->setChecked(true);
    onViewMode();
    onZoom();
}

// The watch is ended while the object is still whole, so no batch of events arrives during
// destruction of the members.
ImportController::~ImportController()
{
    stopWatching();
}

// Tabs are added in the order of the Step values, because a step number is used directly as a tab
// index; a tab inserted elsewhere would shift the steps. Signals are connected last, so filling
// the widgets with their first values does not set off handlers that need the whole layout.
void ImportController::buildLayout()
{
    auto* top = new QVBoxLayout(this);
    mTabView = named(new QTabWidget(this), QStringLiteral("mTabView"));
    top->addWidget(mTabView);

    // Profile step.
    auto* profileTab = named(new QWidget, QStringLiteral("mProfileTab"));
    auto* profileForm = new QFormLayout(profileTab);
    mProfileMenu = named(new QComboBox(profileTab), QStringLiteral("mProfileMenu"));
    mProfileNameLabel = named(new QLabel(profileTab), QStringLiteral("mProfileNameLabel"));
    mFilenameField = named(new QLineEdit(profileTab), QStringLiteral("mFilenameField"));
    mShowReadonlyButton =
        named(new QCheckBox(tr("Show read-only files"), profileTab), QStringLiteral("mShowReadonlyButton"));
    mActionMenu = named(new QComboBox(profileTab), QStringLiteral("mActionMenu"));
    fillActions(mActionMenu);
    mBackupFolderField = named(new QLineEdit(profileTab), QStringLiteral("mBackupFolderField"));
    mBackupFolderField->setPlaceholderText(tr("~/Scanned/@{date}"));
    profileForm->addRow(tr("Profile:"), mProfileMenu);
    profileForm->addRow(QString(), mProfileNameLabel);
    profileForm->addRow(tr("Local folder:"), mFilenameField);
    profileForm->addRow(QString(), mShowReadonlyButton);
    profileForm->addRow(tr("After import:"), mActionMenu);
    profileForm->addRow(tr("Backup folder:"), mBackupFolderField);
    mTabView->addTab(profileTab, tr("Profile"));

    // Documents step.
    auto* documentsTab = named(new QWidget, QStringLiteral("mDocumentsTab"));
    auto* documents = new QVBoxLayout(documentsTab);
    auto* documentsBar = new QHBoxLayout;
    // The button ids 0 and 1 are the view modes themselves: onViewMode saves the checked id and
    // the constructor uses the saved number to find the button again.
    mViewmodeControl = new QButtonGroup(documentsTab);
    mViewmodeControl->setObjectName(QStringLiteral("mViewmodeControl"));
    for (const auto& [id, title] : {std::pair{0, tr("Thumbnails")}, std::pair{1, tr("List")}}) {
        auto* segment = new QToolButton(documentsTab);
        segment->setText(title);
        segment->setCheckable(true);
        segment->setObjectName(id == 0 ? QStringLiteral("thumbnailsSegment") : QStringLiteral("listSegment"));
        mViewmodeControl->addButton(segment, id);
        documentsBar->addWidget(segment);
    }
    mViewmodeControl->setExclusive(true);
    documentsBar->addStretch();
    auto* refresh = button(tr("Refresh"), QStringLiteral("refreshButton"), documentsTab);
    documentsBar->addWidget(refresh);
    documents->addLayout(documentsBar);
    m_model = new ImportBrowserModel(this);
    mImageBrowser = named(new QListView(documentsTab), QStringLiteral("mImageBrowser"));
    mImageBrowser->setViewMode(QListView::IconMode);
    mImageBrowser->setResizeMode(QListView::Adjust);
    mImageBrowser->setMovement(QListView::Static);
    // Thumbnails and type icons differ in size: each item is measured, so no name is cut below a tall page.
    mImageBrowser->setUniformItemSizes(false);
    mImageBrowser->setWordWrap(true);
    mImageBrowser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mImageBrowser->setModel(m_model);
    mListview = named(new QListView(documentsTab), QStringLiteral("mListview"));
    mListview->setViewMode(QListView::ListMode);
    mListview->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // setModel gives a view a new selection model. Both views must therefore have their model
    // before the list adopts the browser's selection; a later setModel on either would split the
    // two again.
    mListview->setModel(m_model);
    // One selection for both views: switching views keeps it.
    mListview->setSelectionModel(mImageBrowser->selectionModel());
    documents->addWidget(mImageBrowser, 1);
    documents->addWidget(mListview, 1);
    mZoomSlider = named(new QSlider(Qt::Horizontal, documentsTab), QStringLiteral("mZoomSlider"));
    // The ends 0 and 100 are left out, so a position divided by kZoomSteps stays strictly between
    // 0 and 1.
    mZoomSlider->setRange(1, kZoomSteps - 1);
    mZoomSlider->setValue(20);
    documents->addWidget(mZoomSlider);
    mTabView->addTab(documentsTab, tr("Documents"));

    // Destination step.
    auto* destinationTab = named(new QWidget, QStringLiteral("mDestinationTab"));
    auto* destination = new QVBoxLayout(destinationTab);
    mQuestionsAndAnswers =
        named(new Gui::TableViewWithPopup(destinationTab), QStringLiteral("mQuestionsAndAnswers"));
    mQuestionsAndAnswers->setColumns({{0, tr("Question"), 260, false}, {1, tr("Answer"), 260, false}});
    // The answers take the rest of the width: no empty header strip beside them.
    mQuestionsAndAnswers->horizontalHeader()->setStretchLastSection(true);
    destination->addWidget(mQuestionsAndAnswers, 1);
    auto* destinationForm = new QFormLayout;
    auto* pathRow = new QHBoxLayout;
    mDestinationField = named(new QLineEdit(destinationTab), QStringLiteral("mDestinationField"));
    mDestinationField->setReadOnly(true);
    auto* choose = button(tr("Choose Folder..."), QStringLiteral("searchForFolderButton"), destinationTab);
    pathRow->addWidget(mDestinationField, 1);
    pathRow->addWidget(choose);
    destinationForm->addRow(tr("Destination:"), pathRow);
    auto* renameRow = new QHBoxLayout;
    mRenameFileField = named(new QLineEdit(destinationTab), QStringLiteral("mRenameFileField"));
    mRenameFileExtension = named(new QLineEdit(destinationTab), QStringLiteral("mRenameFileExtension"));
    mRenameFileExtension->setReadOnly(true);
    mRenameFileExtension->setMaximumWidth(90);
    renameRow->addWidget(mRenameFileField, 1);
    renameRow->addWidget(mRenameFileExtension);
    destinationForm->addRow(tr("Name:"), renameRow);
    destination->addLayout(destinationForm);
    mTabView->addTab(destinationTab, tr("Destination"));

    // Tags step.
    auto* tagsTab = named(new QWidget, QStringLiteral("mTagsTab"));
    auto* tags = new QVBoxLayout(tagsTab);
    m_tagsController = new SetTagsController(m_services, tagsTab);
    m_tagsController->setObjectName(QStringLiteral("setTagsContent"));
    tags->addWidget(m_tagsController, 1);
    auto* tagsForm = new QFormLayout;
    auto* newNameRow = new QHBoxLayout;
    mNewFileField = named(new QLineEdit(tagsTab), QStringLiteral("mNewFileField"));
    mNewFileExtension = named(new QLineEdit(tagsTab), QStringLiteral("mNewFileExtension"));
    mNewFileExtension->setReadOnly(true);
    mNewFileExtension->setMaximumWidth(90);
    newNameRow->addWidget(mNewFileField, 1);
    newNameRow->addWidget(mNewFileExtension);
    tagsForm->addRow(tr("Name on the server:"), newNameRow);
    mAfterImportMenu = named(new QComboBox(tagsTab), QStringLiteral("mAfterImportMenu"));
    fillActions(mAfterImportMenu);
    tagsForm->addRow(tr("After import:"), mAfterImportMenu);
    tags->addLayout(tagsForm);
    mTabView->addTab(tagsTab, tr("Tags"));

    // Buttons.
    auto* buttons = new QHBoxLayout;
    mAdvancedButton = button(tr("Advanced"), QStringLiteral("mAdvancedButton"), this);
    mScreenNumberLabel = named(new QLabel(this), QStringLiteral("mScreenNumberLabel"));
    mProgressIndicator = named(new QProgressBar(this), QStringLiteral("mProgressIndicator"));
    // An empty range makes the bar a busy indicator without a percentage.
    mProgressIndicator->setRange(0, 0);
    mProgressIndicator->setMaximumWidth(120);
    mProgressIndicator->hide();
    mImportingLabel = named(new QLabel(tr("Importing..."), this), QStringLiteral("mImportingLabel"));
    mImportingLabel->hide();
    auto* close = button(tr("Close"), QStringLiteral("closeButton"), this);
    mBackButton = button(tr("Back"), QStringLiteral("mBackButton"), this);
    mNextButton = button(tr("Next"), QStringLiteral("mNextButton"), this);
    mNextButton->setDefault(true);
    buttons->addWidget(mAdvancedButton);
    buttons->addWidget(mScreenNumberLabel);
    buttons->addStretch();
    buttons->addWidget(mImportingLabel);
    buttons->addWidget(mProgressIndicator);
    buttons->addWidget(close);
    buttons->addWidget(mBackButton);
    buttons->addWidget(mNextButton);
    top->addLayout(buttons);
    resize(760, 560);

    // activated and clicked answer to the user alone, not to setCurrentIndex or setChecked. Code
    // that changes these widgets itself must call the handler too, as run does with
    // onChangeProfile.
    connect(mProfileMenu, &QComboBox::activated, this, [this] { onChangeProfile(); });
    connect(mShowReadonlyButton, &QCheckBox::clicked, this, [this] { onChangeReadOnly(); });
    connect(mActionMenu, &QComboBox::activated, this, [this] { onChangeAction(); });
    connect(mAfterImportMenu, &QComboBox::activated, this, [this] { enableButtons(); });
    connect(mViewmodeControl, &QButtonGroup::idClicked, this, [this] { onViewMode(); });
    connect(mZoomSlider, &QSlider::valueChanged, this, [this] { onZoom(); });
    connect(refresh, &QPushButton::clicked, this, [this] { onRefresh(); });
    connect(mAdvancedButton, &QPushButton::clicked, this, [this] { onAdvanced(); });
    connect(mBackButton, &QPushButton::clicked, this, [this] { onBack(); });
    connect(mNextButton, &QPushButton::clicked, this, [this] { onNext(); });
    connect(close, &QPushButton::clicked, this, [this] { onClose(); });
    connect(choose, &QPushButton::clicked, this, [this] { onSearchForFolder(); });
    connect(mListview, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { onDoubleClick(index); });
    connect(mImageBrowser, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { onDoubleClick(index); });
    // This one connection serves both views, since they share the selection model. It hangs on
    // that object, so it must be made after setModel and setSelectionModel.
    connect(mImageBrowser->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // An import walks the selection it started with; the rows it removes must not change it.
        if (m_importing)
            return;
        QSet<int> rows;
        for (const QModelIndex& index : mImageBrowser->selectionModel()->selectedRows())
            rows.insert(index.row());
        onSelectionDidChange(rows);
    });
    // textChanged also fires when code sets the text, so filling a field from a profile or from
    // the selection re-evaluates the buttons as typing does.
    for (QLineEdit* field : {mFilenameField, mBackupFolderField, mRenameFileField, mNewFileField})
        connect(field, &QLineEdit::textChanged, this, [this] { enableButtons(); });
    // The tab widget has already switched when this runs, so a refused step is undone by switching
    // back to m_shownStep. That second switch emits the signal again, and m_selectingStep makes
    // the nested call return at once instead of judging it as a new request.
    connect(mTabView, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_selectingStep)
            return;
        NorvikLog(3, "shouldSelectTabViewItem");
        if (!canSelectStep(index)) {
            m_selectingStep = true;
            mTabView->setCurrentIndex(m_shownStep);
            m_selectingStep = false;
            return;
        }
        // Must precede enableButtons, which learns the current step from m_shownStep; otherwise
        // the buttons would be set for the step just left.
        m_shownStep = index;
        NorvikLog(3, "didSelectTabViewItem");
        enableButtons();
    });
}

// Uses m_services.alerts without a test, so that service must be present; userDefaults, workspace
// and fileEvents are tested and may be null.
void ImportController::alert(const QString& title, const QString& message)
{
    Platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = {tr("OK")};
    m_services.alerts->run(request);
}

// ---- Profiles ---------------------------------------------------------------------------------------------

GuiDavFolderPtr ImportController::importProfileFolder()
{
    // Looks for VelLoxConfig/ImportProfiles under the connection's root, ignoring case. An empty
    // result can mean no connection, no such folder or a wait that did not finish; getProfiles
    // tells the last case apart by asking the connection about stopped waits.
    if (!m_connection || !m_connection->isConnected() || !m_connection->root())
        return {};
    for (const GuiDavFolderPtr& config : m_connection->root()->folders()) {
        if (config->baseName().compare(QLatin1String("VelLoxConfig"), Qt::CaseInsensitive) != 0)
            continue;
        m_connection->requestChildUpdate(config);
        // A configuration folder never read would hide the profiles for this controller's whole life.
        if (config->davFolder()->getChildren().empty() && !m_connection->nonBlockingWaitAllWithWarnAfter(0))
            return {};
        for (const GuiDavFolderPtr& folder : config->folders()) {
            if (folder->baseName().compare(QLatin1String("ImportProfiles"), Qt::CaseInsensitive) != 0)
                continue;
            NorvikLog(3, "getImportProfileFolder found");
            // The wait is made only when the folder's children need a refresh; otherwise the
            // children already known are used and the window opens without delay.
            if (folder->davFolder()->needsChildUpdate(3600)) {
                m_connection->requestChildUpdate(folder);
                if (!m_connection->nonBlockingWaitAllWithWarnAfter(0))
                    return {};
            }
            return folder;
        }
        // Only the first folder with the configuration name is searched; a second one differing in
        // case is not tried.
        break;
    }
    NorvikLog(3, "getImportProfileFolder NOT found!!!!!!!!");
    return {};
}

// Fills m_profiles once and keeps it for later runs. A missing folder also counts as built, with
// an empty list, and is not looked for again; a stopped wait does not count and is retried on the
// next request.
void ImportController::getProfiles()
{
    m_profilesBuilt = true;
    m_profiles.clear();
    // Taken before the folder is read, so that a wait stopped earlier, for some other purpose, is
    // not mistaken for one stopped in this call.
    const int stops = m_connection ? m_connection->stoppedWaits() : 0;
    const GuiDavFolderPtr folder = importProfileFolder();
    if (m_connection && m_connection->stoppedWaitingSince(stops)) {
        // Read again when next asked for, rather than an empty list for the window's whole life.
        m_profilesBuilt = false;
        m_connection->tellStoppedWaiting(QStringLiteral("Import"),
                                         QStringLiteral("the import profiles were not read, so none is offered."));
        return;
    }
    if (folder)
        for (const auto& document : folder->documents())
            if (document->baseName().toLower().endsWith(QLatin1String(kImportProfileSuffix)))
                m_profiles.append(document);
}

// Reads the profile from the connection's local folder, not from the server. The previous
// documents are dropped first, so after a failure m_xmlDoc is null and profileTabIsOK refuses the
// profile. Dropping them ends the life of their elements: the caller must have cleared
// m_firstElement and m_currentQuestionElement beforehand.
bool ImportController::parseXML(const QString& fileName)
{
    m_xmlDoc.reset();
    m_parsed.reset();
    if (!m_connection || !m_connection->client() || !isSingleFileName(fileName))
        return false;
    const QString path = QDir(qs(m_connection->client()->getLocalPath().str()))
                             .filePath(QStringLiteral("VelLoxConfig/ImportProfiles/") + fileName);
    auto document = std::make_unique<XML_Document>();
    try {
        document->fromFile(FileName(QFile::encodeName(path).toStdString()));
    } catch (const std::exception&) {
        return false;
    }
    // Handed over only after fromFile has succeeded, so m_xmlDoc never holds a half-read document.
    m_xmlDoc = std::move(document);
    return true;
}

// Opens the local copy of the profile by its base name, so each call may read a file. Without a
// connection there is no local folder and the result is empty.
std::optional<QString> ImportController::profileTypeForDavObject(const GuiDavObject& object)
{
    if (!m_connection || !m_connection->client())
        return std::nullopt;
    return importProfileType(
        QDir(qs(m_connection->client()->getLocalPath().str()))
            .filePath(QStringLiteral("VelLoxConfig/ImportProfiles/") + object.baseName()));
}

// Gives one entry for each profile that has a type, so two profiles of the same type yield it
// twice. Profiles without a type are left out.
QStringList ImportController::getProfileTypes()
{
    if (!m_profilesBuilt)
        getProfiles();
    QStringList types;
    for (const GuiDavObjectPtr& profile : m_profiles)
        if (const auto type = profileTypeForDavObject(*profile))
            types.append(*type);
    // Sorted without regard to case; types that differ only in case keep the order of their
    // profiles.
    std::stable_sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return types;
}

// Starts a fresh session of a dialog that may have been used before: files, folder, selection and
// menu are emptied first, while the profile list is reused if already built. An empty type offers
// all profiles. The call returns once the dialog is open, not when the import is done.
void ImportController::run(const QString& type)
{
    m_model->clear();
    m_folder.clear();
    m_folderSet = false;
    mSelectedObjects.clear();
    mProfileMenu->clear();
    if (!m_profilesBuilt)
        getProfiles();
    for (const GuiDavObjectPtr& profile : m_profiles) {
        const QString base = profile->baseName();
        if (!base.toLower().endsWith(QLatin1String(kImportProfileSuffix)))
            continue;
        // An empty optional is unequal to any string, so a profile without a type is skipped
        // whenever a type is asked for.
        if (!type.isEmpty() && profileTypeForDavObject(*profile) != type)
            continue;
        // The file's own name is kept: its suffix may be written in capitals.
        mProfileMenu->addItem(base.left(base.size() - kImportProfileSuffixLength), base);
    }
    if (mProfileMenu->count() == 0) {
        alert(QStringLiteral("Logic Error..."),
              QStringLiteral("No import profiles of type %1 found").arg(type));
        onClose();
        return;
    }
    mDestinationField->clear();
    mProfileMenu->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the profile is loaded by hand. This must come
    // before profileTabIsOK, which judges the document and folder loaded here.
    onChangeProfile();
    if (!profileTabIsOK()) {
        Platform::AlertRequest request;
        request.title = QStringLiteral("Problem With Profile...");
        request.message = QStringLiteral(
            "This normally means the folder is inaccessible.\n\nYou may override it but only for this "
            "session.\n\nYou will need to get the profile modified if the folder is incorrect.");
        // The alert reports the position in this list: 0 is Continue, 1 is Exit. escapeButton and
        // the test below count the same way, so all three change together.
        request.buttons = {QStringLiteral("Continue"), QStringLiteral("Exit")};
        // Escape and the close button leave the import rather than run it on a folder found unusable.
        request.escapeButton = 1;
        if (m_services.alerts->run(request).button == 1) {
            onClose();
            return;
        }
    }
    // The dialog may still stand on the step where it was last closed. After going back to the
    // first step, it moves on to the documents only if the profile allows it; after Continue on an
    // unusable folder it stays here, where another folder can be typed.
    selectStep(ProfileStep);
    enableButtons();
    if (mNextButton->isEnabled())
        selectStep(DocumentsStep);
    setWindowModality(Qt::WindowModal);
    open();
}

// Clears what the last profile left, loads the new one and copies its elements into the widgets.
// When the XML cannot be read, the fields stay empty, m_xmlDoc stays null and the step cannot be
// passed, but the closing calls still run so that questions, menus and buttons fit the new state.
void ImportController::onChangeProfile()
{
    mFilenameField->clear();
    mFilenameField->setToolTip(QString());
    mProfileMenu->setToolTip(tr("No description"));
    mBackupFolderField->clear();
    mBackupFolderField->setEnabled(false);
    const QString title = mProfileMenu->currentText();
    mProfileNameLabel->setText(QStringLiteral("Profile: %1").arg(title));
    // Both point into the document that parseXML is about to destroy, so they are cleared before
    // that call.
    m_firstElement = nullptr;
    m_currentQuestionElement = nullptr;
    const QString file = mProfileMenu->currentData().toString();
    // The item's data holds the real file name, whose suffix may be in capitals. Only when there
    // is none is a name built from the title and the standard suffix.
    if (!parseXML(file.isEmpty() ? title + QLatin1String(kImportProfileSuffix) : file)) {
        alert(QStringLiteral("Error..."), QStringLiteral("Unable to parse xml"));
    } else {
        // The root is fetched before the document may move to m_parsed. Moving the unique_ptr
        // changes the owner and not the tree, so root stays usable in the loop below.
        xercesc::DOMElement* root = m_xmlDoc->documentElement();
        if (name(root) != "importprofile") {
            alert(QStringLiteral("Error..."),
                  QStringLiteral("Invalid root element in xml... expecting importprofile"));
            // The rules are still read; the profile step can no longer be passed.
            m_parsed = std::move(m_xmlDoc);
        }
        // Elements may come in any order and unknown ones are passed over. If one occurs twice,
        // the later value replaces the earlier.
        for (xercesc::DOMElement* element : XML_Document::childElements(root)) {
            const std::string element_name = name(element);
            const QString text = ImportProfileData::elementText(element).value_or(QString());
            if (element_name == "description") {
                mProfileMenu->setToolTip(text);
            } else if (element_name == "localfolder") {
                mFilenameField->setText(text);
                mFilenameField->setToolTip(text);
                mShowReadonlyButton->setChecked(readsAsTrue(attr(element, "showreadonly")));
            } else if (element_name == "onimport") {
                if (XML_Document::hasAttribute(element, "action"))
                    mActionMenu->setCurrentIndex(
                        mActionMenu->findData(windowActionFromText(attr(element, "action"))));
                if (XML_Document::hasAttribute(element, "backupfolder"))
                    mBackupFolderField->setText(attr(element, "backupfolder"));
            } else if (element_name == "zoom") {
                const double zoom = ImportProfileData::readDecimal(text);
                // Adding 0.5 rounds to the nearest step: 0.29 times 100 comes out slightly below
                // 29 in floating point and would be cut to 28, but 29.49 is cut to 29. Values
                // outside the open interval leave the slider as it is.
                if (zoom > 0 && zoom < 1)
                    mZoomSlider->setValue(int(zoom * kZoomSteps + 0.5));
            } else if (element_name == "rules") {
                // Belongs to the document in m_xmlDoc or m_parsed and is valid only as long as
                // that document is kept.
                m_firstElement = firstChildElement(element);
            }
        }
    }
    // Follows the loop because the rules must be known first. onChangeAction is needed too, since
    // setting the action menu from code does not call it, and the backup field and second menu
    // would keep their old state.
    reSetQuestion();
    onChangeAction();
    enableButtons();
}

// Forgetting the folder makes the next visit to the documents step scan again, with the new
// read-only setting, even though the path is the same.
void ImportController::onChangeReadOnly()
{
    m_folderSet = false;
    m_folder.clear();
    enableButtons();
}

// The backup folder can be edited only for the action that moves files there. The choice is also
// copied to the menu on the tags step, where it can still be changed without affecting this one.
void ImportController::onChangeAction()
{
    const int action = mActionMenu->currentData().toInt();
    mBackupFolderField->setEnabled(action == ImportProfileData::ActionMove);
    mAfterImportMenu->setCurrentIndex(mAfterImportMenu->findData(action));
}

// Saves the mode on each call, also when the constructor applies the stored one. Since the
// selection is shared, the view that now appears scrolls to the topmost selected row, so the user
// does not lose the place.
void ImportController::onViewMode()
{
    const int mode = mViewmodeControl->checkedId() == 1 ? 1 : 0;
    if (m_services.userDefaults)
        m_services.userDefaults->setValue(viewModeKey(), mode);
    mListview->setVisible(mode == 1);
    mImageBrowser->setVisible(mode != 1);
    mZoomSlider->setVisible(mode != 1);
    QListView* shown = mode == 1 ? mListview : mImageBrowser;
    const QModelIndexList selected = shown->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        shown->scrollTo(*std::min_element(selected.begin(), selected.end()));
}

// Maps the slider to an icon side between 32 and ThumbnailSize. Position 20 gives 0.2 of 224,
// which is 44.8 and cut to 44, so the side is 76 and the grid cell 100 by 116. The extra height
// leaves room for the name.
void ImportController::onZoom()
{
    const double zoom = double(mZoomSlider->value()) / kZoomSteps;
    const int side = 32 + int(zoom * (ImportBrowserModel::ThumbnailSize - 32));
    mImageBrowser->setIconSize(QSize(side, side));
    mImageBrowser->setGridSize(QSize(side + 24, side + 40));
}

// The selection goes first, while its rows still exist, and its signal resets the name fields and
// tips. m_folderSet stays true, so the scan reads the same folder and the running watch is kept.
void ImportController::onRefresh()
{
    mImageBrowser->selectionModel()->clear();
    m_model->clear();
    appendImages();
}

void ImportController::onAdvanced()
{
    if (shownStep() != ProfileStep)
        selectStep(ProfileStep);
}

void ImportController::onDoubleClick(const QModelIndex& index)
{
    if (index.isValid() && index.row() < m_model->objects().size() && m_services.workspace)
        m_services.workspace->openFile(m_model->objects().at(index.row())->path());
}

// Escape and the window's close box end up here. During an import they do nothing, so the window
// stays open.
void ImportController::reject()
{
    if (!m_importing)
        onClose();
}

// Leaves the dialog empty for the next run. The watch stops first, so no event refills the model.
// The selection is cleared while m_folderSet is still true: its signal reaches enableButtons,
// which on the documents step would otherwise scan and watch the folder again.
void ImportController::onClose()
{
    stopWatching();
    mImageBrowser->selectionModel()->clear();
    m_model->clear();
    m_folder.clear();
    m_folderSet = false;
    m_tagsController->setNotifier({}, nullptr);
    // Calls done directly because reject is overridden to come back to this method, which would
    // recurse.
    QDialog::done(QDialog::Rejected);
}

// ---- Steps ------------------------------------------------------------------------------------------------

bool ImportController::profileTabIsOK() const
{
    // m_xmlDoc is null after a failed parse and also after a wrong root element, when the tree
    // lives on in m_parsed. In both cases the step stays closed whatever folder is typed.
    if (!m_xmlDoc)
        return false;
    const QString path = ImportFiles::expandHome(mFilenameField->text());
    // The disk is asked each time, so a folder that has vanished since the profile was loaded
    // closes the later steps as well.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ImportController::documentsTabIsOK() const
{
    return m_folderSet && !mSelectedObjects.isEmpty();
}

// Each step requires the conditions of the steps before it, so a click on a tab cannot skip one.
// Going back is allowed by the same rules, and the profile step is open whenever no import runs.
bool ImportController::canSelectStep(int step) const
{
    // The run reads the destination, the tags and the after-import action as it goes: they stay as they were.
    if (m_importing)
        return step == m_shownStep;
    switch (step) {
    case ProfileStep:
        return true;
    case DocumentsStep:
        return profileTabIsOK();
    case DestinationStep:
        return profileTabIsOK() && documentsTabIsOK();
    case TagsStep:
        return profileTabIsOK() && documentsTabIsOK() && destinationTabIsOK();
    default:
        return false;
    }
}

// Setting the tab that is already current emits nothing, so the buttons are refreshed by hand in
// that case. Otherwise the currentChanged handler does the rest and may refuse: callers must not
// assume that the step was reached.
void ImportController::selectStep(int step)
{
    if (step == m_shownStep) {
        enableButtons();
        return;
    }
    mTabView->setCurrentIndex(step);
}

ImportController::Step ImportController::shownStep() const
{
    // Taken from m_shownStep and not from the tab widget, whose index already names the requested
    // tab while that request is still being judged.
    return Step(m_shownStep);
}

// Sets the buttons and step label from the current state, and on the documents step first brings
// the file list in line with the folder field. It is called again from within itself through
// selection and text signals, so it must give the same result when repeated.
void ImportController::enableButtons()
{
    const Step step = shownStep();
    if (step == DocumentsStep) {
        const QString path = ImportFiles::expandHome(mFilenameField->text());
        // The scan runs on the first visit and after the path changed, not on each call; otherwise
        // every click in the list would empty it. Paths that differ only in case count as the same
        // folder.
        if (!m_folderSet || m_folder.compare(path, Qt::CaseInsensitive) != 0) {
            // Set first: clearing the selection comes back here.
            m_folder = path;
            m_folderSet = true;
            mImageBrowser->selectionModel()->clear();
            m_model->clear();
            appendImages();
            // An empty selection emits nothing, yet the tips must ask for one.
            onSelectionDidChange({});
            stopWatching();
            startWatching();
            NorvikLog(3, "set up completed");
        }
    }
    // Indexed by the step, with the profile step first and unnumbered; a new step needs its entry
    // at the matching place.
    static const char* labels[] = {"", "Step 1 of 3", "Step 2 of 3", "Step 3 of 3"};
    mScreenNumberLabel->setText(tr(labels[step]));
    // Back is off on the documents step, since the profile step is normally passed over; the
    // Advanced button leads there.
    mBackButton->setEnabled((step == DestinationStep || step == TagsStep) && !m_importing);
    bool next = false;
    switch (step) {
    case ProfileStep:
        next = profileTabIsOK();
        break;
    case DocumentsStep:
        next = documentsTabIsOK();
        break;
    case DestinationStep:
        next = destinationTabIsOK();
        break;
    case TagsStep:
        // The last step checks the earlier ones again, because the folder on disk or the selection
        // may have changed since they were passed.
        next = profileTabIsOK() && documentsTabIsOK() && destinationTabIsOK() &&
               m_tagsController->areAllTagsValid();
        break;
    }
    mNextButton->setEnabled(next && !m_importing);
    mNextButton->setText(step == TagsStep ? tr("Import") : tr("Next"));
}

// Checks the step's condition again at the click, since a folder can disappear after the button
// was enabled.
void ImportController::onNext()
{
    switch (shownStep()) {
    case ProfileStep:
        if (profileTabIsOK())
            selectStep(DocumentsStep);
        break;
    case DocumentsStep:
        if (documentsTabIsOK())
            selectStep(DestinationStep);
        break;
    case DestinationStep:
        if (destinationTabIsOK()) {
            // The tags step has its own name fields, so the name chosen here is carried over
            // before the switch. onBack returns the edited name the other way; the extension is
            // read-only and needs no way back.
            mNewFileField->setText(mRenameFileField->text());
            mNewFileExtension->setText(mRenameFileExtension->text());
            selectStep(TagsStep);
        }
        break;
    case TagsStep:
        startImport();
        break;
    }
}

void ImportController::onBack()
{
    if (m_importing)
        return;
    switch (shownStep()) {
    case ProfileStep:
        break;
    case DocumentsStep:
        selectStep(ProfileStep);
        break;
    case DestinationStep:
        selectStep(DocumentsStep);
        break;
    case TagsStep:
        mRenameFileField->setText(mNewFileField->text());
        selectStep(DestinationStep);
        break;
    }
}

// ---- Documents --------------------------------------------------------------------------------------------

QStringList ImportController::objectPaths() const
{
    QStringList paths;
    for (const auto& object : m_model->objects())
        paths.append(object->path());
    return paths;
}

// Hands the paths already listed to the scan and appends its result, so existing rows and the
// selection stay. Does nothing until enableButtons has set the folder.
void ImportController::appendImages()
{
    if (!m_folderSet)
        return;
    m_model->append(ImportFiles::newFiles(m_folder, mShowReadonlyButton->isChecked(), objectPaths()));
}

// Needs the file event service and a folder; without either, new files show up only on Refresh.
// cleanPath removes a trailing slash and dot segments, so /scan/in/ is watched as /scan/in.
void ImportController::startWatching()
{
    if (!m_services.fileEvents || m_folder.isEmpty())
        return;
    NorvikLog(3, "set up fileWatcher for path:{}", m_folder);
    const QString root = QDir::cleanPath(m_folder);
    // The call-back holds a guarded pointer, which turns null when the controller is destroyed, so
    // a late batch is logged and then dropped.
    QPointer<ImportController> self(this);
    // Only the folder's own files are offered: a change in a sub-folder is no new file.
    m_stream = m_services.fileEvents->watchTopLevel(root, s_watchLatency,
                                                    [self](const QList<Platform::FileEvents::Event>& events) {
                                                        for (const auto& event : events)
                                                            NorvikLog(3, "Path changed: {}", event.path);
                                                        // One rescan per batch, however many events it
                                                        // carries.
                                                        if (self)
                                                            self->onFolderEvents(!events.isEmpty());
                                                    });
}

void ImportController::onFolderEvents(bool topLevelChanged)
{
    if (topLevelChanged)
        appendImages();
}

void ImportController::stopWatching()
{
    // Destroying the stream drops a batch still collecting: no call-back follows.
    m_stream.reset();
}

// Takes the whole new selection, not the difference. The rows are sorted because a set has no
// order: rows 5 and 2 list the title of row 2 first. Rows outside the model give no title, though
// they still count towards the number of files.
void ImportController::onSelectionDidChange(const QSet<int>& indexes)
{
    mSelectedObjects = indexes;
    QList<int> sorted(indexes.begin(), indexes.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList titles;
    for (int index : sorted)
        if (index >= 0 && index < m_model->objects().size())
            titles.append(m_model->objects().at(index)->imageTitle());
    const QString tip =
        titles.isEmpty() ? QStringLiteral("Please select one or more items") : titles.join(u'\n');
    mImageBrowser->setToolTip(tip);
    mNextButton->setToolTip(tip);
    // A name can be edited only for a single file. For three files the field shows <3 Files> as a
    // note and stays disabled; for one it gets the title without its extension, which goes to the
    // read-only field beside it.
    mRenameFileField->setEnabled(sorted.size() == 1);
    mRenameFileExtension->clear();
    if (sorted.size() > 1) {
        mRenameFileField->setText(QStringLiteral("<%1 Files>").arg(sorted.size()));
    } else if (sorted.size() == 1 && !titles.isEmpty()) {
        const ImportFiles::TitleParts parts = ImportFiles::splitTitle(titles.front());
        mRenameFileExtension->setText(parts.extension);
        mRenameFileField->setText(parts.name);
    }
    NorvikLog(3, "ImportController:onselectionDidChange");
    enableButtons();
}

// Replaces the selection in both views through the shared model, so the name fields, tips and
// buttons follow by the same signal as after a click. Selecting the rows that are already selected
// emits nothing.
void ImportController::setSelection(const QSet<int>& indexes)
{
    QItemSelection selection;
    for (int row : indexes)
        selection.select(m_model->index(row), m_model->index(row));
    mImageBrowser->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace VelLox::App
