/*
 * Runs the sheet in which a master, a name and tags are chosen, and keeps the local mirror of the
 * server's masters in step. getDocumentTemplateFilesToGet removes local files that the server no
 * longer has; runWithModalWindow builds the folder tree from the mirror; the selected folder fills
 * m_objects, which the icon and list views share through one model. onSelectionDidChange decides
 * whether a master is a template and sets the fields that the buttons and getters use. endSheet
 * closes the sheet and then calls the completion handler, which reads the getters before another
 * run resets them.
 */
#include "app/masters/DocumentTemplatesController.h"

#include "app/commands/CommandSupport.h"
#include "app/masters/DocxParser.h"
#include "app/masters/MasterSupport.h"
#include "app/masters/MergeRun.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tags/TagEditController.h"
#include "platform/Alerts.h"
#include "platform/Automation.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace VelLox::App {

using Gui::PreferenceController;

namespace {

// onViewtype stores the view mode under this key and windowDidLoad reads it, 0 for icons and 1 for
// the list. Another string would lose the mode saved by users.
const QString kViewModeKey = QStringLiteral("TemplateController::viewmode");
const QString kRootName = QStringLiteral("Master Documents");
// appendToTreeNode leaves folders of this name out of the tree at any depth. The same name is
// looked for below the masters' root and in the home folder.
const QString kSnippets = QStringLiteral("Snippets");
// Holds the local path of a tree row's folder. The root row has no such value, and appendImages
// takes the empty path as the masters' root.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kMinIcon = 32;
constexpr int kMaxIcon = 256;

// The test is case-sensitive, so a name ending in .EML.RTF is handled as an ordinary master.
bool isEmailMaster(const QString& path)
{
    return path.endsWith(QLatin1String(".eml.rtf")) || path.endsWith(QLatin1String(".eml.rtfd"));
}

// Returns bare names sorted without regard to case, and an empty list for a folder that does not
// exist. Hidden entries are included because removeUnfoundFiles has to see them, and QDir::System
// is what makes Qt list links whose target is missing.
QStringList sortedEntries(const QString& path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::NoSort);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Turns "/a/b//" into "/a/b" and leaves "/" alone. Paths are compared as strings in
// removeUnfoundFiles and selectFolder, where a trailing slash would make equal folders differ.
QString stripSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// ---- The masters' model and views -------------------------------------------------------------------------

class MasterListModel : public QAbstractListModel
{
public:
    MasterListModel(const ImportBrowserObjectList& objects, std::function<QIcon(const QString&)> icon,
                    QObject* parent)
        : QAbstractListModel(parent), m_objects(objects), m_icon(std::move(icon))
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list has no rows below an item, and Qt's model rules ask for 0 rows under a valid
        // parent.
        return parent.isValid() ? 0 : int(m_objects.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_objects.size())
            return {};
        const ImportBrowserObject& object = *m_objects.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return object.imageTitle();
        case Qt::DecorationRole:
            return m_icon(object.imageRepresentation());
        case Qt::ToolTipRole:
            return object.path();
        default:
            return {};
        }
    }
    // Must follow each change of the list, since the views otherwise keep their old row count. The
    // reset also clears the selection models without a selectionChanged signal, so the callers run
    // onSelectionDidChange themselves.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    // A reference to the dialog's own list, not a copy: the list must outlive the model, and its
    // contents change under the model until reload() is called.
    const ImportBrowserObjectList& m_objects;
    std::function<QIcon(const QString&)> m_icon;
};

QString DocTemplateQLItem::previewItemTitle()
{
    return QFileInfo(mUrl.toLocalFile()).fileName();
}

QList<int> ListViewWithQL::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    // selectedIndexes() promises no order, so the rows are sorted to give the preview the order
    // seen in the view.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The space bar opens Quick Look on the view's selection; the key still goes on to the view.
void ListViewWithQL::keyPressEvent(QKeyEvent* event)
{
    if (m_delegate && event->text() == QLatin1String(" "))
        m_delegate->onQuicklook(selectedRows());
    QListView::keyPressEvent(event);
}

ImageBrowserViewWithQL::ImageBrowserViewWithQL(QWidget* parent) : ListViewWithQL(parent)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TableViewWithQL::TableViewWithQL(QWidget* parent) : ListViewWithQL(parent)
{
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setIconSize(QSize(20, 20));
}

// ---- The chooser ------------------------------------------------------------------------------------------

DocumentTemplatesController::DocumentTemplatesController(const Platform::Services& services,
                                                         Gui::GuiDavClient* connection, QWidget* parent)
    : QDialog(parent), m_services(services), m_connection(connection),
      m_personalValues([] { return PreferenceController::getMyValues(); })
{
    setObjectName(QStringLiteral("documentTemplates"));
    setWindowTitle(tr("Create Document from Master"));
    setWindowModality(Qt::WindowModal);
    // Only builds the widgets. The stored view mode, the zoom and the tag editor's connection wait
    // for windowDidLoad at the first run.
    buildWindow();
}

DocumentTemplatesController::~DocumentTemplatesController()
{
    // The preview service would otherwise keep a pointer to a destroyed dialog. Another data
    // source that has taken over meanwhile is left in place.
    if (m_services.preview && m_services.preview->dataSource() == this)
        m_services.preview->setDataSource(nullptr);
}

void DocumentTemplatesController::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    mWorkingFolderLabel = new QLabel(this);
    mWorkingFolderLabel->setObjectName(QStringLiteral("workingFolderLabel"));
    QFont bold = mWorkingFolderLabel->font();
    bold.setBold(true);
    mWorkingFolderLabel->setFont(bold);
    layout->addWidget(mWorkingFolderLabel);

    contentAreaView = new QStackedWidget(this);
    contentAreaView->setObjectName(QStringLiteral("contentArea"));
    layout->addWidget(contentAreaView, 1);

    // The master page: folders on the left, their masters on the right, the new name below.
    mainView = new QWidget(contentAreaView);
    mainView->setObjectName(QStringLiteral("mainView"));
    auto* mainLayout = new QVBoxLayout(mainView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, mainView);
    treeviewController = new QStandardItemModel(this);
    treeviewOutlineView = new QTreeView(splitter);
    treeviewOutlineView->setObjectName(QStringLiteral("masterFolders"));
    treeviewOutlineView->setModel(treeviewController);
    treeviewOutlineView->setHeaderHidden(true);
    treeviewOutlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The handler uses m_listModel and mBrowserStack, which are made further down. The tree has no
    // rows until runWithModalWindow fills it, so no current row can change before they exist.
    connect(treeviewOutlineView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The list must be refilled first: its reload empties the selection, so the next call
        // clears the name and the chosen master of the folder just left.
        appendImages();
        onSelectionDidChange(visibleSelection());
    });

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* viewBar = new QHBoxLayout;
    mIconsSegment = new QToolButton(right);
    mIconsSegment->setObjectName(QStringLiteral("iconsSegment"));
    mIconsSegment->setText(tr("Icons"));
    mIconsSegment->setCheckable(true);
    mListSegment = new QToolButton(right);
    mListSegment->setObjectName(QStringLiteral("listSegment"));
    mListSegment->setText(tr("List"));
    mListSegment->setCheckable(true);
    auto* segments = new QButtonGroup(this);
    segments->setExclusive(true);
    // The ids 0 and 1 are the values that onViewtype gets and stores as the view mode.
    segments->addButton(mIconsSegment, 0);
    segments->addButton(mListSegment, 1);
    connect(segments, &QButtonGroup::idClicked, this, [this](int id) { onViewtype(id); });
    mImageviewZoomer = new QSlider(Qt::Horizontal, right);
    mImageviewZoomer->setObjectName(QStringLiteral("zoomSlider"));
    mImageviewZoomer->setRange(0, 100);
    mImageviewZoomer->setMaximumWidth(160);
    mImageviewZoomer->setToolTip(tr("Icon size"));
    connect(mImageviewZoomer, &QSlider::valueChanged, this, [this](int value) { onZoom(value); });
    auto* refresh = new QToolButton(right);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setText(tr("Refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { onRefresh(); });
    viewBar->addWidget(mIconsSegment);
    viewBar->addWidget(mListSegment);
    viewBar->addStretch(1);
    viewBar->addWidget(mImageviewZoomer);
    viewBar->addWidget(refresh);
    rightLayout->addLayout(viewBar);

    // Both views share this model, so a row means the same master in each. onViewtype relies on
    // that when it carries the selection from one view to the other.
    m_listModel = new MasterListModel(
        m_objects,
        [this](const QString& path) {
            // With a connection the icon is chosen from the file name alone; without one Qt's icon
            // provider looks at the file itself.
            if (m_connection)
                return m_connection->imageCache().imageForFileName(QFileInfo(path).fileName());
            return QFileIconProvider().icon(QFileInfo(path));
        },
        this);
    mBrowserStack = new QStackedWidget(right);
    mImageBrowser = new ImageBrowserViewWithQL(mBrowserStack);
    mImageBrowser->setObjectName(QStringLiteral("masterIcons"));
    mImageBrowser->setModel(m_listModel);
    mImageBrowser->setDelegate(this);
    mListTableView = new TableViewWithQL(mBrowserStack);
    mListTableView->setObjectName(QStringLiteral("masterList"));
    mListTableView->setModel(m_listModel);
    mListTableView->setDelegate(this);
    mBrowserStack->addWidget(mImageBrowser);
    mBrowserStack->addWidget(mListTableView);
    rightLayout->addWidget(mBrowserStack, 1);
    // The element type is spelled out because the two views are of different classes, from which
    // no common type could be deduced.
    for (ListViewWithQL* view : std::initializer_list<ListViewWithQL*>{mImageBrowser, mListTableView}) {
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
            // Only the view on screen may set the name field; a change in the hidden one would
            // otherwise overwrite what belongs to the visible selection.
            if (mBrowserStack->currentWidget() != view)
                return;
            onSelectionDidChange(visibleSelection());
        });
        connect(view, &QListView::doubleClicked, this,
                [this](const QModelIndex& index) { onDoubleClick(index.row()); });
    }
    splitter->addWidget(treeviewOutlineView);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({220, 460});
    mainLayout->addWidget(splitter, 1);

    auto* nameRow = new QHBoxLayout;
    mDocumentlabel = new QLabel(tr("&Name:"), mainView);
    mDocumentname = new QLineEdit(mainView);
    mDocumentname->setObjectName(QStringLiteral("documentName"));
    mDocumentlabel->setBuddy(mDocumentname);
    mDocumentExtensions = new QComboBox(mainView);
    mDocumentExtensions->setObjectName(QStringLiteral("documentExtensions"));
    mDocumentExtensionLabel = new QLabel(mainView);
    mDocumentExtensionLabel->setObjectName(QStringLiteral("documentExtension"));
    mDocumentExtensionLabel->setMinimumWidth(48);
    nameRow->addWidget(mDocumentlabel);
    nameRow->addWidget(mDocumentname, 1);
    nameRow->addWidget(mDocumentExtensions);
    nameRow->addWidget(mDocumentExtensionLabel);
    mainLayout->addLayout(nameRow);
    // textEdited comes only from typing. Where the code itself sets the text, as
    // onSelectionDidChange does, it has to call updateNextButton on its own.
    connect(mDocumentname, &QLineEdit::textEdited, this, [this] { updateNextButton(); });

    auto* mainButtons = new QHBoxLayout;
    auto* help = new QPushButton(tr("Help"), mainView);
    help->setObjectName(QStringLiteral("helpButton"));
    // In a QDialog a push button with autoDefault takes over the Return key when it has the focus.
    // Turning it off here and for the Cancel buttons leaves Return to the page's main button.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { onHelp(); });
    cancelButton = new QPushButton(tr("Cancel"), mainView);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { onClose(); });
    openButton_ = new QPushButton(tr("Open"), mainView);
    openButton_->setObjectName(QStringLiteral("openButton"));
    connect(openButton_, &QPushButton::clicked, this, [this] { onOpen(); });
    nextButton_ = new QPushButton(tr("Next"), mainView);
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    // Return means Next on this page; showTagsPage makes Create the default button when the page
    // changes.
    nextButton_->setDefault(true);
    connect(nextButton_, &QPushButton::clicked, this, [this] { onNext(); });
    mainButtons->addWidget(help);
    mainButtons->addStretch(1);
    mainButtons->addWidget(cancelButton);
    mainButtons->addWidget(openButton_);
    mainButtons->addWidget(nextButton_);
    mainLayout->addLayout(mainButtons);
    contentAreaView->addWidget(mainView);

    // The tags page.
    setTagsView = new QWidget(contentAreaView);
    setTagsView->setObjectName(QStringLiteral("setTagsView"));
    auto* tagsLayout = new QVBoxLayout(setTagsView);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    mCreatingLabel = new QLabel(setTagsView);
    mCreatingLabel->setObjectName(QStringLiteral("creatingLabel"));
    mCreatingLabel->setWordWrap(true);
    tagsLayout->addWidget(mCreatingLabel);
    setTagsContent = new QWidget(setTagsView);
    auto* contentLayout = new QVBoxLayout(setTagsContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    tagsController_ = new Gui::TagEditController(m_services, setTagsContent);
    tagsController_->setObjectName(QStringLiteral("masterTags"));
    contentLayout->addWidget(tagsController_);
    tagsLayout->addWidget(setTagsContent, 1);
    auto* tagButtons = new QHBoxLayout;
    mAfterCreateLabel = new QLabel(tr("&After creating:"), setTagsView);
    mAfterCreateMenu = new QComboBox(setTagsView);
    mAfterCreateMenu->setObjectName(QStringLiteral("afterCreateMenu"));
    mAfterCreateLabel->setBuddy(mAfterCreateMenu);
    // The number stored with each entry, not its position, is what getAfterCreateAction reads, so
    // the texts may change freely.
    mAfterCreateMenu->addItem(tr("Do nothing"), s_afterCreateNothing);
    mAfterCreateMenu->addItem(tr("Download and open"), s_afterCreateView);
    mAfterCreateMenu->addItem(tr("Check out and open"), s_afterCreateCheckout);
    // Index 2 is "Check out and open", the same action that getAfterCreateAction reports when the
    // menu is hidden. The index has to follow if entries are added or moved.
    mAfterCreateMenu->setCurrentIndex(2);
    tagsCancelButton = new QPushButton(tr("Cancel"), setTagsView);
    tagsCancelButton->setObjectName(QStringLiteral("tagsCancelButton"));
    tagsCancelButton->setAutoDefault(false);
    connect(tagsCancelButton, &QPushButton::clicked, this, [this] { onClose(); });
    createButton_ = new QPushButton(tr("Create"), setTagsView);
    createButton_->setObjectName(QStringLiteral("createButton"));
    connect(createButton_, &QPushButton::clicked, this, [this] { onCreate(); });
    tagButtons->addWidget(mAfterCreateLabel);
    tagButtons->addWidget(mAfterCreateMenu);
    tagButtons->addStretch(1);
    tagButtons->addWidget(tagsCancelButton);
    tagButtons->addWidget(createButton_);
    tagsLayout->addLayout(tagButtons);
    contentAreaView->addWidget(setTagsView);

    resize(720, 520);
}

void DocumentTemplatesController::windowDidLoad()
{
    // Later runs of the same chooser return here and so keep the view mode and zoom that the user
    // has set.
    if (m_loaded)
        return;
    m_loaded = true;
    tagsController_->setRunMode(0);
    tagsController_->setConnection(m_connection);
    // Only a stored 1 gives the list; whatever else is stored, or no defaults at all, gives the
    // icons.
    const int mode = m_services.userDefaults ? int(m_services.userDefaults->intValue(kViewModeKey)) : 0;
    (mode == 1 ? mListSegment : mIconsSegment)->setChecked(true);
    onViewtype(mode == 1 ? 1 : 0);
    mImageviewZoomer->setValue(int(s_defaultZoom * 100));
    // QSlider emits valueChanged only when the value really changes, so this call sets the icon
    // sizes even if the slider already stood at the default.
    onZoom(mImageviewZoomer->value());
}

// ---- Local places ------------------------------------------------------------------------------------------

QString DocumentTemplatesController::localPathOf(const std::string& serverPath) const
{
    // Maps a server path to its place in the local mirror, without a trailing slash. Without a
    // connection, a client or an object for the path the result is empty.
    if (!m_connection || !m_connection->client())
        return {};
    const auto object = m_connection->davObjectFromUrl(QString::fromStdString(serverPath));
    return object ? stripSlash(m_connection->localPathOfDavObject(object)) : QString();
}

QString DocumentTemplatesController::localMasterRoot() const
{
    return localPathOf(Extension::getDocumentTemplatesFolderUrl().str());
}

QString DocumentTemplatesController::localScriptsFolder() const
{
    return localPathOf(Extension::getDocumentTemplateScriptsFolderUrl().str());
}

QString DocumentTemplatesController::sharedSnippetsFolder() const
{
    // An empty root is returned as it is, since appending to it would give "/Snippets", a folder
    // at the root of the file system.
    const QString root = localMasterRoot();
    return root.isEmpty() ? root : root + QLatin1Char('/') + kSnippets;
}

QString DocumentTemplatesController::personalSnippetsFolder() const
{
    if (!m_connection || !m_connection->client())
        return {};
    const auto home = m_connection->homeFolder();
    return home ? stripSlash(m_connection->localPathOfDavObject(home)) + QLatin1Char('/') + kSnippets : QString();
}

// ---- Server folders ----------------------------------------------------------------------------------------

QList<Gui::GuiDavFolderPtr> DocumentTemplatesController::getDocumentTemplateFilesToGet()
{
    // Collects the folders the caller should download: the masters, the scripts and the Snippets
    // folder of the user's home. On the way the local masters are compared with the server's
    // listing and leftovers are deleted. A folder that is missing or could not be looked up is
    // left out of the result.
    QList<Gui::GuiDavFolderPtr> result;
    if (!m_connection || !m_connection->client())
        return result;
    const auto client = m_connection->client();
    std::shared_ptr<DavClient::DavCollection> masters;
    std::shared_ptr<DavClient::DavCollection> scripts;
    try {
        m_connection->runServingEvents(
            [&] {
                // The masters are looked up first, so an exception from the second lookup leaves
                // masters set and only scripts empty.
                masters = client->findCollection(Extension::getDocumentTemplatesFolderUrl());
                scripts = client->findCollection(Extension::getDocumentTemplateScriptsFolderUrl());
            },
            false);
    } catch (const std::exception& e) {
        NorvikLog(7, "getDocumentTemplateFilesToGet: {}", e.what());
    }

    if (masters) {
        const auto mastersFolder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(
            Gui::GuiDavObject::createWithObject(masters));
        result << mastersFolder;
        // recorded holds the local path of each entry the server listed, and unread the folders
        // among them whose contents are not known. removeUnfoundFiles deletes what is not in
        // recorded and does not enter what is in unread.
        QSet<QString> recorded;
        QSet<QString> unread;
        // After "No" to waiting the walk asks no more: the folders left are kept as they are held locally.
        const int stops = m_connection->stoppedWaits();
        // A std::function, and not auto, because the lambda has to call itself by name for the
        // folders below.
        const std::function<void(const std::shared_ptr<DavClient::DavCollection>&)> walk =
            [&](const std::shared_ptr<DavClient::DavCollection>& folder) {
                for (const auto& child : folder->getChildren()) {
                    const auto object = Gui::GuiDavObject::createWithObject(child);
                    if (!object)
                        continue;
                    const QString path = stripSlash(m_connection->localPathOfDavObject(object));
                    NorvikLog(3, "setObject:{}", path);
                    // The folder is recorded before its contents are read, so it survives even
                    // when reading fails. Names are brought to the composed form because a file
                    // system may return an accented letter as letter plus accent, and the two
                    // spellings would not compare equal.
                    recorded.insert(path.normalized(QString::NormalizationForm_C));
                    if (auto childFolder = std::dynamic_pointer_cast<DavClient::DavCollection>(child)) {
                        if (m_connection->stoppedWaitingSince(stops) || !m_connection->ensureChildUpdate(object)) {
                            unread.insert(path.normalized(QString::NormalizationForm_C));
                            continue;
                        }
                        // A folder whose children could not be read keeps its local copies.
                        if (childFolder->needsChildUpdate(s_folderReadAge))
                            unread.insert(path.normalized(QString::NormalizationForm_C));
                        else
                            walk(childFolder);
                    } else if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
                        // The server has a file where the mirror has a folder of the same name.
                        // The folder is removed so that the file can take its place; a link to a
                        // folder is left alone.
                        QDir(path).removeRecursively();
                    }
                }
            };
        const QString root = stripSlash(m_connection->localPathOfDavObject(mastersFolder));
        if (masters->needsChildUpdate(s_folderReadAge))
            m_connection->ensureChildUpdate(mastersFolder);
        // Nothing is deleted unless the top folder's listing is fresh. With an unread listing
        // recorded would stay empty, and removeUnfoundFiles would take the whole mirror for
        // leftovers.
        if (!masters->needsChildUpdate(s_folderReadAge) && !m_connection->stoppedWaitingSince(stops)) {
            walk(masters);
            NorvikLog(3, "{} Children found in MasterDocuments", recorded.size());
            // The count is of entries that could not be removed, so 0 means that the mirror was
            // brought in step without trouble.
            const int count = removeUnfoundFiles(recorded, root, unread);
            if (count > 0)
                showAlert(
                    m_services, tr("Master Documents"),
                    tr("%1 Master Document(s) held locally cannot be removed.\n\nSee Console Log for details")
                        .arg(count));
        }
    }
    if (scripts)
        result << std::dynamic_pointer_cast<Gui::GuiDavFolder>(Gui::GuiDavObject::createWithObject(scripts));
    // The user's own snippets are added only if the home folder's listing has a folder of exactly
    // this name.
    if (const auto home = m_connection->homeDavFolder()) {
        for (const auto& child : home->getChildren())
            if (child->isCollection() && child->getBaseFilename() == kSnippets.toStdString())
                result << std::dynamic_pointer_cast<Gui::GuiDavFolder>(Gui::GuiDavObject::createWithObject(child));
    }
    // A failed cast puts a null pointer into the list, and onCreateDocument dereferences each
    // entry without a test.
    result.removeAll(nullptr);
    return result;
}

// Deletes what lies below path but is not in recorded, and returns how many entries resisted. With
// A, B, B/x and B/y held locally and A, B and B/x recorded, A stays, B is entered, B/y is removed
// and the result is 0. An unrecorded folder goes as a whole, without a look at its contents.
int DocumentTemplatesController::removeUnfoundFiles(const QSet<QString>& recorded, const QString& path,
                                                    const QSet<QString>& unread)
{
    int count = 0;
    for (const QString& entry : sortedEntries(path)) {
        const QString full = path + QLatin1Char('/') + entry;
        const QString key = full.normalized(QString::NormalizationForm_C);
        const QFileInfo info(full);
        if (!recorded.contains(key)) {
            NorvikLog(5, "removingItemAtPath:{}", full);
            // A link is removed itself, never followed; the error names what stopped the removal.
            const std::filesystem::path target = QFile::encodeName(full).toStdString();
            std::error_code error;
            const auto remove = [&] {
                error.clear();
                // The overload with an error_code does not throw for file system errors, so one
                // stubborn entry does not end the loop over the others.
                std::filesystem::remove_all(target, error);
                return !error;
            };
            if (remove())
                continue;
            // Removing an entry needs write permission on the folder that holds it, so the parent
            // is made writeable as well as the entry. An exception is only logged, because the
            // second attempt decides.
            try {
                DavClient::FileUtils::makeWriteable(localFileName(full));
                DavClient::FileUtils::makeWriteable(localFileName(path));
            } catch (const std::exception& e) {
                NorvikLog(7, "makeWriteable {}: {}", full, e.what());
            }
            if (remove())
                continue;
            NorvikLog(9, "DocumentTemplatesController: Error: unable to remove unFoundFile {} reason: {}",
                      full, error.message());
            ++count;
            continue;
        }
        // A package counts as one document: being recorded itself keeps it whole, and its inner
        // files are not checked. Links are not entered either, as they may lead out of the mirror.
        const bool package = m_services.workspace && m_services.workspace->isPackage(full);
        if (info.isDir() && !info.isSymLink() && !package && !unread.contains(key))
            count += removeUnfoundFiles(recorded, full, unread);
    }
    return count;
}

// ---- Opening the sheet -------------------------------------------------------------------------------------

void DocumentTemplatesController::setCollection(const Gui::GuiDavFolderPtr& folder)
{
    // checkNewName looks for name clashes in this folder, so it has to be set before the sheet
    // runs. With a null folder the clash test is skipped.
    m_collection = folder;
    const QString path = folder ? folder->decodedPath() : QString();
    mWorkingFolderLabel->setText(tr("Create File in Folder: %1").arg(path));
    mWorkingFolderLabel->setToolTip(path);
}

// Resets the sheet to its first page and opens it. open() does not block: the call returns while
// the sheet is on screen, and the outcome reaches the handler later through endSheet.
void DocumentTemplatesController::runWithModalWindow(QWidget* window, CompletionHandler handler)
{
    windowDidLoad();
    completionHandler = std::move(handler);
    // Read at each opening, so a change in the preferences takes effect with the next run of the
    // same chooser.
    m_templates = PreferenceController::masterDocumentsWhichAreTemplates();
    m_language.setSnippetFolders(personalSnippetsFolder(), sharedSnippetsFolder());
    // Create stays disabled until showTagsPage has asked whether the tags are valid.
    createButton_->setEnabled(false);
    setCursor(Qt::ArrowCursor);

    m_objects.clear();
    m_listModel->reload();
    contentAreaView->setCurrentWidget(mainView);

    treeviewController->clear();
    auto* root = new QStandardItem(style()->standardIcon(QStyle::SP_DirIcon), kRootName);
    root->setEditable(false);
    bool hasContent = false;
    // The result is not used for the root, which is shown even when it holds no masters; only the
    // folders below it are dropped when they are empty.
    appendToTreeNode(root, localMasterRoot(), &hasContent);
    treeviewController->appendRow(root);
    // An item has a valid index only once it is in the model, so the row is appended before it is
    // expanded and selected.
    treeviewOutlineView->expand(root->index());
    {
        // Blocks currentChanged, whose handler would fill the list and reset the name. Both are
        // done once below, after the blocker has gone.
        const QSignalBlocker blocker(treeviewOutlineView->selectionModel());
        treeviewOutlineView->setCurrentIndex(root->index());
    }
    appendImages();
    mDocumentExtensions->hide();
    // The empty selection shows the prompt, clears the name and the chosen master of the last run
    // and updates the buttons.
    onSelectionDidChange({});

    // Changing the parent without passing the flags would turn the dialog into a plain child
    // widget inside the window.
    if (window && window != parentWidget())
        setParent(window, windowFlags());
    setWindowModality(Qt::WindowModal);
    open();
    mDocumentname->setFocus();
}

// Adds the folders below path to node and reports whether a master lies at path or deeper. If A
// holds only B, B holds a document and C is empty, then B reports content, A does too, and C is
// left out of the tree.
void DocumentTemplatesController::appendToTreeNode(QStandardItem* node, const QString& path, bool* hasContent)
{
    *hasContent = false;
    if (path.isEmpty())
        return;
    for (const QString& name : sortedEntries(path)) {
        const QString full = path + QLatin1Char('/') + name;
        const QFileInfo info(full);
        const bool package = m_services.workspace && m_services.workspace->isPackage(full);
        // A package is a folder on disk but is offered as a single master, so it counts as content
        // and is not entered.
        if (!info.isDir() || package) {
            *hasContent = true;
            continue;
        }
        // Skipped before the recursion, so snippets neither appear in the tree nor make their
        // parent count as filled.
        if (name == kSnippets)
            continue;
        auto* child = new QStandardItem(style()->standardIcon(QStyle::SP_DirIcon), name);
        child->setEditable(false);
        child->setData(full, kPathRole);
        bool childContent = false;
        appendToTreeNode(child, full, &childContent);
        if (childContent) {
            // appendRow gives the child to the node. A child that is not appended has no owner,
            // hence the delete in the other branch.
            node->appendRow(child);
            *hasContent = true;
        } else {
            delete child;
        }
    }
}

void DocumentTemplatesController::appendImages()
{
    // Lists the masters that lie directly in the selected folder, without those of its subfolders.
    // The chosen master is forgotten at the same time, so callers go on to onSelectionDidChange to
    // bring the name and buttons in line.
    m_objects.clear();
    m_folder = localMasterRoot();
    mTemplatePath.clear();
    const QModelIndex current = treeviewOutlineView->currentIndex();
    // Without a selected row, or with the root row, which carries no path, m_folder stays at the
    // masters' root.
    if (current.isValid()) {
        const QString path = current.data(kPathRole).toString();
        if (!path.isEmpty())
            m_folder = path;
    }
    if (!m_folder.isEmpty()) {
        for (const QString& name : sortedEntries(m_folder)) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString full = m_folder + QLatin1Char('/') + name;
            const QFileInfo info(full);
            const bool package = m_services.workspace && m_services.workspace->isPackage(full);
            // Plain folders belong to the tree on the left; packages are kept here as masters.
            if (info.isDir() && !package)
                continue;
            m_objects << std::make_shared<ImportBrowserObject>(full);
        }
    }
    m_listModel->reload();
}

void DocumentTemplatesController::onRefresh()
{
    // Reads only the local folder again and asks the server nothing. The reload drops the
    // selection, so the next call finds none and clears the name field.
    appendImages();
    onSelectionDidChange(visibleSelection());
}

QList<int> DocumentTemplatesController::visibleSelection() const
{
    // Both pages of the stack are made in buildWindow and derive from ListViewWithQL, which is
    // what this cast depends on.
    return static_cast<const ListViewWithQL*>(mBrowserStack->currentWidget())->selectedRows();
}

void DocumentTemplatesController::selectFolder(const QString& localPath)
{
    const QString wanted = stripSlash(localPath);
    // Searches depth first and compares the paths stored in the rows, so the given path must be
    // spelled as the mirror spells it, apart from trailing slashes.
    const std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int row = 0; row < treeviewController->rowCount(parent); ++row) {
            const QModelIndex index = treeviewController->index(row, 0, parent);
            if (index.data(kPathRole).toString() == wanted)
                return index;
            if (const QModelIndex below = find(index); below.isValid())
                return below;
        }
        return {};
    };
    const QModelIndex found = find({});
    // An unknown path selects the root row. The masters' root itself is also reached this way, as
    // its row holds no path to match.
    treeviewOutlineView->setCurrentIndex(found.isValid() ? found : treeviewController->index(0, 0));
}

void DocumentTemplatesController::selectMaster(const QString& fileName)
{
    auto* view = static_cast<QListView*>(mBrowserStack->currentWidget());
    // A name that is not in the list leaves the selection as it was. A hit runs through the view's
    // selectionChanged signal and so fills in the name field like a click.
    for (int row = 0; row < m_objects.size(); ++row)
        if (m_objects.at(row)->imageTitle() == fileName)
            view->setCurrentIndex(m_listModel->index(row));
}

// ---- Selection, name and extension -------------------------------------------------------------------------

void DocumentTemplatesController::onSelectionDidChange(const QList<int>& indexes)
{
    // Sets the form for one of three cases. Without a selection the name is cleared and a prompt
    // shown; a template master gets its script, its extensions and the Open button; any other
    // master gets its own extension and the Next button. A name typed before is dropped in each
    // case.
    QString tip;
    if (indexes.isEmpty()) {
        tip = tr("Please select an item");
        mDocumentname->clear();
        mDocumentExtensionLabel->clear();
        mDocumentname->setPlaceholderText(tip);
        mTemplatePath.clear();
    } else {
        mDocumentname->setPlaceholderText(tr("Enter the name of your new document here"));
        mDocumentname->clear();
        mDocumentname->setToolTip(QString());
        // The views allow one selected row, so tip ends as that master's title. With several rows
        // the titles would be joined by line breaks and the last path would win.
        for (int row = 0; row < m_objects.size(); ++row) {
            if (!indexes.contains(row))
                continue;
            if (!tip.isEmpty())
                tip += QLatin1Char('\n');
            tip += m_objects.at(row)->imageTitle();
            mTemplatePath = m_objects.at(row)->path();
        }
        // This is the file name of the master, not the name of the new document, which
        // getDocumentName builds from the fields.
        m_documentname = tip;
        // The result lists the extensions a template can produce, and an empty list marks an
        // ordinary master. Two or more are offered in the menu, while a single one is shown in the
        // label.
        const QStringList extensions = Gui::OCUtils::matchDocument(m_documentname, m_templates);
        mFileIsTemplate = !extensions.isEmpty();
        mDocumentExtensions->setVisible(extensions.size() >= 2);
        mDocumentExtensionLabel->setVisible(extensions.size() <= 1);
        if (mFileIsTemplate) {
            mTemplateScript.clear();
            const auto application =
                Gui::OCUtils::getDefaultApplicationForFile(m_services, m_folder + QLatin1Char('/') + m_documentname);
            const QString applicationName = application ? application->name : QString();
            const QString scripts = localScriptsFolder();
            mDocumentExtensions->clear();
            if (!applicationName.isEmpty()) {
                for (const QString& extension : extensions) {
                    // With the extension pdf and an application named Editor the script looked for
                    // is pdf.Editor.vlTemplate.sh in the local scripts folder.
                    const QString script = QStringLiteral("%1.%2.%3").arg(extension, applicationName,
                                                                         QStringLiteral("vlTemplate.sh"));
                    const QString path = scripts + QLatin1Char('/') + script;
                    // One missing script discards those found before it, so the menu does not
                    // offer an extension that has no script; the tooltip names the missing one.
                    if (!QFileInfo(path).isFile()) {
                        mDocumentname->setToolTip(tr("%1 not found").arg(script));
                        mTemplateScript.clear();
                        break;
                    }
                    mTemplateScript = path;
                    mDocumentExtensionLabel->setText(QLatin1Char('.') + extension);
                    mDocumentname->setEnabled(true);
                    mDocumentExtensions->addItem(QLatin1Char('.') + extension);
                }
            }
            // With a choice of extensions the path keeps four question marks where the extension
            // belongs, and templateScript() replaces them by the one chosen when the sheet ends.
            if (!mTemplateScript.isEmpty() && extensions.size() >= 2)
                mTemplateScript = scripts + QLatin1Char('/') +
                                  QStringLiteral("????.%1.%2").arg(applicationName, QStringLiteral("vlTemplate.sh"));
            // Without a script the copy keeps the master's own name, so a typed name would have no
            // effect and the field is switched off.
            if (mTemplateScript.isEmpty()) {
                mDocumentExtensions->hide();
                mDocumentExtensionLabel->clear();
                mDocumentExtensionLabel->show();
                mDocumentname->setEnabled(false);
            }
            // A template does not pass through the tags page: Open ends the sheet directly.
            nextButton_->hide();
            openButton_->show();
        } else {
            mTemplateScript.clear();
            const QString extension = QFileInfo(tip).suffix();
            mDocumentExtensionLabel->clear();
            // An extension counts only if it has one to nine characters and leaves at least one
            // character before its dot. For Letter.docx, 4 is less than 11 - 1, so the label shows
            // .docx and tip becomes Letter. For .docx alone, 4 is not less than 5 - 1, and the
            // name is left whole.
            if (!extension.isEmpty() && extension.size() <= 9 && extension.size() < tip.size() - 1) {
                mDocumentExtensionLabel->setText(QLatin1Char('.') + extension);
                tip.chop(extension.size() + 1);
                if (PreferenceController::defaultDocumentNameFromMasterDocument())
                    mDocumentname->setText(tip);
            }
            mDocumentname->setEnabled(true);
            nextButton_->show();
            openButton_->hide();
        }
    }
    mImageBrowser->setToolTip(tip);
    updateNextButton();
}

void DocumentTemplatesController::updateNextButton()
{
    // E-mail masters need no document name, so the name row is hidden and the button works at
    // once; onNext then passes the master to the mail application.
    if (isEmailMaster(mTemplatePath)) {
        nextButton_->setEnabled(true);
        nextButton_->setText(tr("Create"));
        for (QWidget* widget : {static_cast<QWidget*>(mDocumentlabel), static_cast<QWidget*>(mDocumentname),
                                static_cast<QWidget*>(mDocumentExtensions),
                                static_cast<QWidget*>(mDocumentExtensionLabel)})
            widget->hide();
        return;
    }
    // The row may still be hidden from an e-mail master chosen before. The two extension widgets
    // are left alone, because onSelectionDidChange has already decided which of them is shown.
    mDocumentlabel->show();
    mDocumentname->show();
    nextButton_->setText(tr("Next"));
    // The master path, not a view's selection, says a master is chosen: the view left behind by a switch
    // keeps its selection after the user deselects in the one shown.
    const bool selected = !mTemplatePath.isEmpty() &&
                          (mImageBrowser->selectionModel()->selectedIndexes().size() == 1 ||
                           !mListTableView->selectionModel()->selectedIndexes().isEmpty());
    // Next needs a name as well as a master, so an ordinary master starts with the button disabled
    // unless the preference filled in its name.
    nextButton_->setEnabled(selected && !mDocumentname->text().isEmpty());
    // Open stays usable for a template master the name field cannot name (no script).
    openButton_->setEnabled(selected);
    if (!mTemplateScript.isEmpty() || !mFileIsTemplate)
        mDocumentname->setEnabled(true);
}

QString DocumentTemplatesController::getDocumentName() const
{
    // Joins the typed name and the extension. An extension typed by the user is cut first:
    // Report.docx with the label .docx becomes Report in the field and Report.docx as the result,
    // not Report.docx.docx. An empty field gives an empty name without the extension.
    QString text = mDocumentname->text();
    if (text.isEmpty())
        return {};
    // isHidden() tells whether the label itself was hidden. isVisible() would be false for both
    // widgets once the sheet has closed, and the completion handler asks for the name just then.
    const QString extension =
        mDocumentExtensionLabel->isHidden() ? mDocumentExtensions->currentText() : mDocumentExtensionLabel->text();
    if (!extension.isEmpty() && text.endsWith(extension)) {
        text.chop(extension.size());
        mDocumentname->setText(text);
    }
    return text + extension;
}

QString DocumentTemplatesController::templateDestinationFile() const
{
    return getDocumentName();
}

QString DocumentTemplatesController::templateScript() const
{
    // With the menu hidden the stored path is complete, or empty when no script was found.
    if (mDocumentExtensions->isHidden())
        return mTemplateScript;
    QString script = mTemplateScript;
    return script.replace(QStringLiteral("????"), QFileInfo(getDocumentName()).suffix());
}

QStringList DocumentTemplatesController::getFilesToAdd() const
{
    // For a template the path is that of the master itself; for the others it is m_folder with the
    // new document's name. An empty name gives an empty list, which the caller takes as nothing to
    // do.
    const QString name = mFileIsTemplate ? m_documentname : getDocumentName();
    if (name.isEmpty())
        return {};
    return {m_folder + QLatin1Char('/') + name};
}

void DocumentTemplatesController::getProperties(Properties::PropPatchProperties& properties) const
{
    tagsController_->getProperties(properties);
}

QString DocumentTemplatesController::getAfterCreateAction() const
{
    // onNext shows the menu only for .docx masters, so the others are checked out. The strings
    // returned here are compared literally in uploadEnded and must change together with it.
    if (mAfterCreateMenu->isHidden())
        return QStringLiteral("CHECKOUT");
    switch (mAfterCreateMenu->currentData().toInt()) {
    case s_afterCreateNothing:
        return QStringLiteral("NOTHING");
    case s_afterCreateView:
        return QStringLiteral("VIEW");
    default:
        return QStringLiteral("CHECKOUT");
    }
}

bool DocumentTemplatesController::onTagsPage() const
{
    return contentAreaView->currentWidget() == setTagsView;
}

// ---- Buttons -----------------------------------------------------------------------------------------------

bool DocumentTemplatesController::ask(const QString& title, const QString& message)
{
    // Button 0 is Continue. Without an alert service the question counts as answered with
    // Continue.
    return !m_services.alerts ||
           Gui::CommandSupport::ask(m_services, title, message, {tr("Continue"), tr("Cancel")},
                                    QStringLiteral("masterQuestion"))
                   .button == 0;
}

bool DocumentTemplatesController::checkNewName(const QString& name)
{
    // "." and ".." name no file: the copy would land on its folder.
    if (!Gui::OCUtils::isValidDocumentName(name) || name == QLatin1String(".") || name == QLatin1String("..")) {
        showAlert(m_services, tr("VelLox"), tr("The document name is INVALID"));
        return false;
    }
    // The alerts are shown here, so callers only have to stop when the result is false.
    if (m_collection && m_collection->hasChild(name)) {
        showAlert(m_services, tr("VelLox"),
                  tr("A Document or Folder already exists in this Folder named %1").arg(name));
        return false;
    }
    return true;
}

void DocumentTemplatesController::onNext()
{
    if (mTemplatePath.isEmpty())
        return;
    // The path is lowered first, so Letter.DOCX counts too. The visibility set here later decides
    // whether getAfterCreateAction reads the menu.
    const bool docx = mTemplatePath.toLower().endsWith(QLatin1String(".docx"));
    mAfterCreateLabel->setVisible(docx);
    mAfterCreateMenu->setVisible(docx);
    if (isEmailMaster(mTemplatePath)) {
        const qint64 mail = PreferenceController::mailAutomation();
        if (mail == 1 || mail == 3) {
            QString error;
            if (!Gui::MailScripter::pasteMailFromRTF(m_services, mTemplatePath, &error))
                Gui::ErrorAlert::runErrorAlertWithTitle(m_services, tr("Error Opening Mail Application"), error,
                                                        QString());
            // The sheet closes as not accepted even after an error, because an e-mail master
            // leaves nothing for the caller to copy or upload.
            onClose();
            return;
        }
        showAlert(m_services, tr("Master Documents->EMail"),
                  tr("To create EMails from a master document the Mail Preference "
                     "needs to be configured for Apple Mail or Outlook."));
        // The sheet stays open here, so another master can still be chosen.
        return;
    }
    const QString name = getDocumentName();
    if (!checkNewName(name))
        return;
    showTagsPage(name);
}

void DocumentTemplatesController::showTagsPage(const QString& name)
{
    const QString path = m_collection ? m_collection->decodedPath() : QString();
    mCreatingLabel->setText(tr("Creating %1 in %2").arg(name, path));
    mCreatingLabel->setToolTip(tr("Creating %1\n in %2\n using %3").arg(name, path, m_documentname));
    contentAreaView->setCurrentWidget(setTagsView);
    // Set before the collection and the refresh, so that a change of validity while the tags are
    // being filled in is already heard.
    tagsController_->setNotifier([this](bool allValid) { notifiedOfTagsStatus(allValid); });
    tagsController_->setCollection(m_collection);
    tagsController_->refresh();
    // Asked once directly as well, because the button must be right even if filling in the tags
    // sent no notification.
    notifiedOfTagsStatus(tagsController_->areAllTagsValid());
    createButton_->setDefault(true);
}

void DocumentTemplatesController::notifiedOfTagsStatus(bool allValid)
{
    // While m_merging is set a notification about the tags must not enable Create again, or a
    // second creation could be started during the first.
    if (!m_merging)
        createButton_->setEnabled(allValid);
}

void DocumentTemplatesController::onOpen()
{
    // With no master the copy would be made of the working folder itself.
    if (mTemplatePath.isEmpty())
        return;
    const QString name = getDocumentName();
    // A template script makes the document under this name, so an empty one is refused too; without a
    // script the master is opened as it is and the name field, then disabled, is not asked.
    if ((!mTemplateScript.isEmpty() || !name.isEmpty()) && !checkNewName(name))
        return;
    endSheet(true);
}

void DocumentTemplatesController::onClose()
{
    // Closing is refused while m_merging is set, so the sheet stays until the creation under way
    // is done with it.
    if (m_merging)
        return;
    NorvikLog(3, "DocumentTemplatesController: onClose");
    endSheet(false);
}

void DocumentTemplatesController::reject()
{
    // QDialog calls reject() for Escape and for closing the window. Going through onClose applies
    // the same guard and makes sure that the completion handler hears of it, which the base class
    // would not do.
    onClose();
}

void DocumentTemplatesController::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromLatin1(Gui::GotoHelpPage::AddTemplate), QString());
}

void DocumentTemplatesController::endSheet(bool accepted)
{
    done(accepted ? QDialog::Accepted : QDialog::Rejected);
    hide();
    // Called only after the sheet is hidden. The copy matters because a new run assigns
    // completionHandler, which would otherwise destroy the function while it is being executed.
    if (completionHandler) {
        // The handler may run the chooser again.
        const CompletionHandler handler = completionHandler;
        handler(accepted);
    }
}

// ---- Views and preview -------------------------------------------------------------------------------------

void DocumentTemplatesController::onViewtype(int segment)
{
    if (m_services.userDefaults)
        m_services.userDefaults->setValue(kViewModeKey, segment);
    QListView* from = segment == 1 ? static_cast<QListView*>(mImageBrowser) : mListTableView;
    QListView* to = segment == 1 ? static_cast<QListView*>(mListTableView) : mImageBrowser;
    const QModelIndexList selected = from->selectionModel()->selectedIndexes();
    // The page is switched before the selection changes, since the selectionChanged handler
    // listens only to the view on screen.
    mBrowserStack->setCurrentWidget(to);
    mImageviewZoomer->setVisible(segment != 1);
    (segment == 1 ? mListSegment : mIconsSegment)->setChecked(true);
    to->selectionModel()->clearSelection();
    // Indexes of one view are valid in the other because both show the same model.
    for (const QModelIndex& index : selected)
        to->selectionModel()->select(index, QItemSelectionModel::Select);
    if (!selected.isEmpty())
        to->scrollTo(selected.first());
}

void DocumentTemplatesController::onZoom(int value)
{
    // The slider value is a percentage between the two limits: 0 gives 32, 50 gives 32 + 224 * 50
    // / 100 = 144, and 100 gives 256.
    const int size = kMinIcon + (kMaxIcon - kMinIcon) * value / 100;
    mImageBrowser->setIconSize(QSize(size, size));
    // Each cell is larger than its icon to leave room for the title: an icon size of 144 makes a
    // cell of 192 by 184.
    mImageBrowser->setGridSize(QSize(size + 48, size + 40));
}

void DocumentTemplatesController::onDoubleClick(int row)
{
    if (row < 0 || row >= m_objects.size())
        return;
    // A stored 0 means that a double click does nothing and 11 opens the master itself, not a
    // copy, in its default application. The other values show the preview.
    switch (PreferenceController::actionOnDoubleClick()) {
    case 0:
        return;
    case 11:
        Gui::OCUtils::openFileWithDefaultApplication(m_services, m_objects.at(row)->path());
        return;
    default:
        onQuicklook({row});
    }
}

void DocumentTemplatesController::onQuicklook(const QList<int>& indexes)
{
    // The items are replaced as a whole, and rows outside the list are skipped. The service asks
    // for them through the methods below, so reloadData must follow once the new ones are in
    // place.
    mPreviewItems.clear();
    for (int index : indexes)
        if (index >= 0 && index < m_objects.size())
            mPreviewItems.push_back(
                std::make_unique<DocTemplateQLItem>(QUrl::fromLocalFile(m_objects.at(index)->path())));
    if (!m_services.preview)
        return;
    // The source and index are set before show(), so the preview starts with this dialog's first
    // item and not with what another source offered.
    m_services.preview->setDataSource(this);
    m_services.preview->setCurrentIndex(0);
    m_services.preview->show();
    m_services.preview->reloadData();
    m_services.preview->refreshCurrentItem();
}

int DocumentTemplatesController::numberOfPreviewItems()
{
    return int(mPreviewItems.size());
}

QUrl DocumentTemplatesController::previewItemUrl(int index)
{
    // An index left from a larger earlier selection gives an empty URL instead of an access past
    // the end.
    return index >= 0 && index < int(mPreviewItems.size()) ? mPreviewItems.at(index)->previewItemUrl() : QUrl();
}

QString DocumentTemplatesController::previewItemTitle(int index)
{
    return index >= 0 && index < int(mPreviewItems.size()) ? mPreviewItems.at(index)->previewItemTitle()
                                                              : QString();
}

} // namespace VelLox::App
