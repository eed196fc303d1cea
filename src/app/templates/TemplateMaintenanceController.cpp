// The template editor's window, its opening and closing, the template files and the outline's edits.
#include "app/templates/TemplateMaintenanceController.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/SmallCommands.h"
#include "app/shell/ClientController.h"
#include "app/tags/SetTagsController.h"
#include "app/templates/FolderNameFormatter.h"
#include "app/templates/TemplateFile.h"
#include "app/templates/TemplateXml.h"
#include "common/XML_Document.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/transfer/BasicPutInvoker.h"
#include "guilib/widgets/MenuItems.h"
#include "platform/Alerts.h"

#include <xercesc/dom/DOM.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

namespace {

// Built once from the shared constant and handed out by reference. The name filters in
// getFilesToCheckout and onClose and the length cut off in verifyCheckouts thus rest on the same
// text.
const QString& suffix()
{
    static const QString text = QString::fromStdString(Extension::Template::definitionExtension);
    return text;
}

// Called without buttons it shows a single OK. The answer's button is an index into the list
// passed, so callers that pass Yes and No read 0 as Yes.
Platform::AlertAnswer alert(const Platform::Services& services, const QString& title, const QString& message,
                            const QStringList& buttons = {QStringLiteral("OK")},
                            Platform::AlertStyle style = Platform::AlertStyle::Warning)
{
    return Gui::CommandSupport::ask(services, title, message, buttons, QString(), style);
}

// Keeps an upload's invoker alive until its processor completes; its progress runs without the editor.
class UploadHolder : public QObject
{
public:
    // The parent owns the holder, and the holder's share of the invoker ends with it: either when
    // the parent is destroyed or when the completion handler in runClosingCommands deletes it.
    UploadHolder(QObject* parent, std::shared_ptr<Gui::BasicPutInvoker> invoker)
        : QObject(parent), m_invoker(std::move(invoker))
    {
    }

private:
    std::shared_ptr<Gui::BasicPutInvoker> m_invoker;
};

} // namespace

const QString& TemplateMaintenanceController::commandIdentifier()
{
    static const QString identifier = QStringLiteral("onTemplates");
    return identifier;
}

// One pointer for the whole program, returned by reference so that onTemplates can replace it. A
// QPointer turns null when its dialog is destroyed, for instance along with its parent window, so
// it can be tested at any time.
QPointer<TemplateMaintenanceController>& TemplateMaintenanceController::templateDialog()
{
    static QPointer<TemplateMaintenanceController> dialog;
    return dialog;
}

void TemplateMaintenanceController::registerWith(Gui::CommandRegistry& registry, const Platform::Services& services)
{
    registry.add(
        commandIdentifier(), tr("Templates..."), {},
        [](Gui::GuiActionController* controller) {
            // Needs a connected administrator; a missing controller or client counts as no.
            Gui::GuiDavClient* client = controller ? controller->davClient() : nullptr;
            return client && client->isConnected() && client->isAdminUser();
        },
        [services](Gui::GuiActionController* controller) {
            if (!controller)
                return;
            // The closing commands run on whatever has the focus when the editor closes.
            QPointer<ClientController> main = qobject_cast<ClientController*>(controller->mainWindow());
            // Without a ClientController as main window, the controller that started the command
            // serves for closing too. Otherwise the choice is made when the function is called,
            // and gives null once the main window is gone.
            std::function<Gui::GuiActionController*()> focus = [controller] { return controller; };
            if (main)
                focus = [main]() -> Gui::GuiActionController* { return main ? main->controllerWithFocus() : nullptr; };
            onTemplates(services, controller->davClient(), controller->mainWindow(), focus);
        });
}

// Opens the editor in a fixed order: read the templates folder, refuse if someone else holds a
// template, check out the free ones, verify that, then parse and show. Parsing comes after the
// check-out because it passes over files whose canWrite was cleared and tests whether the local
// copy is writable. Returns a null pointer when the editor does not open.
QPointer<TemplateMaintenanceController>
TemplateMaintenanceController::onTemplates(const Platform::Services& services, Gui::GuiDavClient* connection,
                                           QWidget* mainWindow, std::function<Gui::GuiActionController*()> focus)
{
    NorvikLog(3, "onTemplates");
    QPointer<TemplateMaintenanceController>& dialog = templateDialog();
    // Closing hides the dialog and leaves the object in place, so the pointer alone does not mean
    // that an editor is open. A hidden one is deleted further down and built anew, which gives
    // each opening fresh state.
    if (dialog && dialog->isVisible()) {
        NorvikLog(3, "Template dialog already being displayed");
        return dialog;
    }
    if (!connection || !connection->isConnected())
        return {};
    NorvikLog(3, "onTemplates.. new Dialog Created");
    delete dialog.data();
    dialog = new TemplateMaintenanceController(services, mainWindow);
    dialog->setupWithConnection(connection);
    // Taken before the first read, since stoppedWaitingSince compares against it. The same number
    // serves again after the check-out: by then the first test has passed, so a stop found there
    // came from the check-out.
    const int stops = connection->stoppedWaits();
    const QList<Gui::GuiDavObjectPtr> toCheckOut = dialog->getFilesToCheckout();
    // An empty list can mean that no folder was found, that nothing needs a check-out, or that the
    // user gave up waiting. The stop count singles out the last case, which must not open an
    // editor on templates that were not read.
    if (connection->stoppedWaitingSince(stops)) {
        connection->tellStoppedWaiting(tr("Folder Templates"),
                                       tr("the templates were not read, so the editor does not open."));
        delete dialog.data();
        return {};
    }
    // One template held elsewhere is enough to refuse. The test stands before the check-out, so
    // there is nothing to give back on this way out.
    if (dialog->getFilesCheckedOutBySomeoneElse() > 0) {
        alert(services, tr("Warning..."),
              tr("Another administrator is editing templates.\n\n%1\n\nThey will need to check the file(s) back "
                 "into VelLox before you can make any changes.")
                  .arg(Gui::CommandSupport::holdersOf(dialog->filesHeldByOthers())));
        delete dialog.data();
        return {};
    }
    if (!toCheckOut.isEmpty()) {
        NorvikLog(3, "onCheckout");
        // With no controller the check-out is skipped, and verifyCheckouts below then finds the
        // requested files not held by us and shuts them out of editing.
        if (Gui::GuiActionController* controller = focus ? focus() : nullptr) {
            auto checkout = GuiAction_checkout::createWithController(controller);
            checkout->setObjects(toCheckOut);
            checkout->invoke();
        }
        // The dialog may have been destroyed while the command ran. The name refers to the shared
        // QPointer, which is null in that case, so it is tested before the next use.
        if (!dialog)
            return {};
        if (connection->stoppedWaitingSince(stops)) {
            connection->tellStoppedWaiting(
                tr("Folder Templates"),
                tr("the check-out of the templates was not seen to end, so the editor does not open. Templates "
                   "it has checked out stay checked out to you: Undo Check Out gives them back."));
            delete dialog.data();
            return {};
        }
        dialog->verifyCheckouts(toCheckOut);
    }
    dialog->prepare();
    // A copy, because the name dialog refers to the shared pointer, which a later opening assigns
    // again. The handler below must stay with the editor it was connected for.
    QPointer<TemplateMaintenanceController> editor = dialog;
    connect(dialog, &QDialog::finished, dialog, [editor, focus](int result) {
        if (editor && result == QDialog::Accepted)
            editor->runClosingCommands(focus ? focus() : nullptr);
    });
    // Returns at once, with the editor still on screen. Work that has to follow the closing
    // therefore hangs on the finished signal and cannot be placed after this call.
    dialog->open();
    return dialog;
}

TemplateMaintenanceController::TemplateMaintenanceController(const Platform::Services& services, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("templateMaintenance"));
    setWindowTitle(tr("Folder Templates"));
    setWindowModality(Qt::WindowModal);
    buildWindow();
    NorvikLog(3, "TemplateMaintenanceController: awakeFromNib");
}

TemplateMaintenanceController::~TemplateMaintenanceController() = default;

// ---- The window -----------------------------------------------------------------------------------------

void TemplateMaintenanceController::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitView"));
    splitter->setChildrenCollapsible(false);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_outline = new TemplateOutlineModel(this);
    m_outline->setHandler(this);
    m_templateHierarchy = new Gui::TreeViewEx(left);
    m_templateHierarchy->setObjectName(QStringLiteral("templateHierarchy"));
    m_templateHierarchy->setHeaderHidden(true);
    // The view makes its selection model when it is given a model, so this must come before the
    // connection to selectionModel() below. Setting another model later would need that connection
    // made again.
    m_templateHierarchy->setModel(m_outline);
    m_templateHierarchy->setSelectionMode(QAbstractItemView::SingleSelection);
    m_templateHierarchy->setDragDropMode(QAbstractItemView::DragDrop);
    // After a drag that ends as a move, an item view removes the dragged rows by itself. Copy as
    // the default keeps the view from doing so on top of the model's own handling of the drop.
    m_templateHierarchy->setDefaultDropAction(Qt::CopyAction);
    m_templateHierarchy->setDropIndicatorShown(true);
    m_templateHierarchy->setMinimumWidth(200);
    connect(m_templateHierarchy->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    leftLayout->addWidget(m_templateHierarchy, 1);
    auto* treeButtons = new QHBoxLayout;
    const auto button = [this](const QString& name, const QString& title, QWidget* parent) {
        auto* made = new QPushButton(title, parent);
        made->setObjectName(name);
        // Push buttons in a dialog are auto-default unless told otherwise, and would take over the
        // Enter key when focused. With this off, the Close button, made the default further down,
        // keeps that part.
        made->setAutoDefault(false);
        return made;
    };
    auto* newTemplateButton = button(QStringLiteral("newTemplateButton"), tr("New Template..."), left);
    m_addFolderButton = button(QStringLiteral("addFolderButton"), tr("Add Folder..."), left);
    m_addFileButton = button(QStringLiteral("addFileButton"), tr("Add File..."), left);
    treeButtons->addWidget(newTemplateButton);
    treeButtons->addWidget(m_addFolderButton);
    treeButtons->addWidget(m_addFileButton);
    leftLayout->addLayout(treeButtons);
    auto* treeButtons2 = new QHBoxLayout;
    m_renameButton = button(QStringLiteral("renameButton"), tr("Rename File..."), left);
    m_deleteButton = button(QStringLiteral("deleteButton"), tr("Delete"), left);
    treeButtons2->addWidget(m_renameButton);
    treeButtons2->addWidget(m_deleteButton);
    treeButtons2->addStretch();
    leftLayout->addLayout(treeButtons2);
    connect(newTemplateButton, &QPushButton::clicked, this, [this] { onAddTemplate(); });
    connect(m_addFolderButton, &QPushButton::clicked, this, [this] { onAddFolder(); });
    connect(m_addFileButton, &QPushButton::clicked, this, [this] { onAddFile(); });
    connect(m_renameButton, &QPushButton::clicked, this, [this] { onRename(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { onDelete(); });
    buildOutlineMenu();

    m_contentAreaView = new QStackedWidget(splitter);
    m_contentAreaView->setObjectName(QStringLiteral("contentAreaView"));
    m_contentAreaView->setMinimumWidth(420);
    auto* landing = new QLabel(m_contentAreaView);
    landing->setObjectName(QStringLiteral("imageView"));
    landing->setAlignment(Qt::AlignCenter);
    landing->setPixmap(QIcon(QStringLiteral(":/templates/landing.png")).pixmap(240, 200));
    m_imageView = landing;

    m_mainView = new QWidget(m_contentAreaView);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    auto* mainLayout = new QVBoxLayout(m_mainView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    m_sourceLabel = new QLabel(tr("Folder:"), m_mainView);
    m_sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
    m_documentSource = new QLineEdit(m_mainView);
    m_documentSource->setObjectName(QStringLiteral("documentSource"));
    // The validator is a child of the field on purpose: setupContentMode takes it off for
    // documents and finds it again with findChild when a folder is selected.
    m_documentSource->setValidator(new FolderNameFormatter(m_documentSource));
    m_sourceLabel->setBuddy(m_documentSource);
    // textEdited fires for the user's typing and not for setText. Filling the field when another
    // row is selected therefore does not rename anything or mark a template as changed.
    connect(m_documentSource, &QLineEdit::textEdited, this, [this](const QString& text) { controlTextDidChange(text); });
    nameRow->addWidget(m_sourceLabel);
    nameRow->addWidget(m_documentSource, 1);
    mainLayout->addLayout(nameRow);
    m_nameProblem = new QLabel(m_mainView);
    m_nameProblem->setObjectName(QStringLiteral("nameProblem"));
    m_nameProblem->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_nameProblem->hide();
    mainLayout->addWidget(m_nameProblem);

    m_editTabView = new QTabWidget(m_mainView);
    m_editTabView->setObjectName(QStringLiteral("editTabView"));
    m_propertiesTab = new QWidget;
    m_propertiesTab->setObjectName(QStringLiteral("propertiesTab"));
    auto* propertiesLayout = new QVBoxLayout(m_propertiesTab);
    m_propertyTagsController = new Gui::TagEditController(m_services, m_propertiesTab);
    m_propertyTagsController->setObjectName(QStringLiteral("propertyTagsController"));
    propertiesLayout->addWidget(m_propertyTagsController, 1);
    m_propertiesCaption = new QLabel(m_propertiesTab);
    m_propertiesCaption->setObjectName(QStringLiteral("propertiesCaption"));
    propertiesLayout->addWidget(m_propertiesCaption);
    m_columnsTab = new QWidget;
    m_columnsTab->setObjectName(QStringLiteral("columnsTab"));
    auto* columnsLayout = new QVBoxLayout(m_columnsTab);
    m_columnTagsController = new SetTagsController(m_services, m_columnsTab);
    m_columnTagsController->setObjectName(QStringLiteral("columnTagsController"));
    columnsLayout->addWidget(m_columnTagsController);
    m_filePropertiesTab = new QWidget;
    m_filePropertiesTab->setObjectName(QStringLiteral("filePropertiesTab"));
    auto* fileLayout = new QVBoxLayout(m_filePropertiesTab);
    m_filePropertiesController = new SetTagsController(m_services, m_filePropertiesTab);
    m_filePropertiesController->setObjectName(QStringLiteral("filePropertiesController"));
    fileLayout->addWidget(m_filePropertiesController);
    m_permissionsTab = buildPermissionsTab();
    // The controller owns the tabs: they are taken out of the tab view and put back.
    m_propertiesTab->setParent(this);
    m_columnsTab->setParent(this);
    m_filePropertiesTab->setParent(this);
    m_permissionsTab->setParent(this);
    m_editTabView->addTab(m_propertiesTab, tr("Folder Tags"));
    m_editTabView->addTab(m_columnsTab, tr("Columns"));
    m_editTabView->addTab(m_filePropertiesTab, tr("Document Tags"));
    m_editTabView->addTab(m_permissionsTab, tr("Permissions"));
    mainLayout->addWidget(m_editTabView, 1);
    m_retroApplyButton = new QCheckBox(tr("Apply changes to folders already made from this template"), m_mainView);
    m_retroApplyButton->setObjectName(QStringLiteral("retroApplyButton"));
    mainLayout->addWidget(m_retroApplyButton);
    m_contentAreaView->addWidget(m_imageView);
    m_contentAreaView->addWidget(m_mainView);
    splitter->addWidget(left);
    splitter->addWidget(m_contentAreaView);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 560});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    auto* helpButton = button(QStringLiteral("helpButton"), tr("Help"), this);
    m_closeButton = button(QStringLiteral("closeButton"), tr("Close"), this);
    m_closeButton->setDefault(true);
    bottom->addWidget(helpButton);
    bottom->addStretch();
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);
    connect(helpButton, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        // onClose fills the file lists and accept emits finished, upon which runClosingCommands
        // works through them. Accepting without a successful onClose would run the commands on
        // lists that were not prepared.
        if (onClose())
            accept();
    });
    resize(900, 600);
    // Stands at the end because it touches the four buttons and the four menu items, which must
    // exist by now. Nothing is selected yet, so adding, renaming and deleting start out disabled.
    setEditingEnabled(false, false, false);
    NorvikLog(3, "TemplateMaintenanceController: Window did load");
}

void TemplateMaintenanceController::buildOutlineMenu()
{
    m_outlineMenu = new QMenu(m_templateHierarchy);
    m_outlineMenu->setObjectName(QStringLiteral("outlineMenu"));
    const auto item = [this](const QString& name, const QString& title,
                             void (TemplateMaintenanceController::*slot)()) {
        QAction* made = m_outlineMenu->addAction(title);
        made->setObjectName(name);
        // After the menu's own event: adding, renaming and deleting ask modally.
        Gui::MenuItems::connect(made, this, [this, slot] { (this->*slot)(); });
        return made;
    };
    m_addFolderMenuItem = item(QStringLiteral("addFolderMenuItem"), tr("Add Folder..."),
                               &TemplateMaintenanceController::onAddFolder);
    m_addFileMenuItem =
        item(QStringLiteral("addFileMenuItem"), tr("Add File..."), &TemplateMaintenanceController::onAddFile);
    m_outlineMenu->addSeparator();
    m_renameMenuItem = item(QStringLiteral("renameMenuItem"), tr("Rename File..."),
                            &TemplateMaintenanceController::onRename);
    m_deleteMenuItem =
        item(QStringLiteral("deleteMenuItem"), tr("Delete"), &TemplateMaintenanceController::onDelete);
    // The menu acts on the row under the pointer, selected first, so its items follow that row's mode.
    m_templateHierarchy->setMenu(m_outlineMenu);
}

// Ends in accept rather than in the base class's reject, because the handler connected in
// onTemplates runs the closing commands for the Accepted result alone. Check-outs are given back
// on this path too, even when nothing was saved.
void TemplateMaintenanceController::reject()
{
    // Escape closes as the Close button does: pending changes are asked about.
    if (onClose())
        accept();
}

void TemplateMaintenanceController::setTheContentAreaView(QWidget* view)
{
    if (m_contentAreaView->currentWidget() != view)
        m_contentAreaView->setCurrentWidget(view);
}

// Adding a folder and adding a file share one flag. A button and its menu item are set as a pair,
// so the menu cannot offer what the button refuses; setupContentMode afterwards narrows the add
// pair for documents.
void TemplateMaintenanceController::setEditingEnabled(bool addEnabled, bool renameEnabled, bool deleteEnabled)
{
    m_addFolderButton->setEnabled(addEnabled);
    m_addFileButton->setEnabled(addEnabled);
    m_renameButton->setEnabled(renameEnabled);
    m_deleteButton->setEnabled(deleteEnabled);
    m_addFolderMenuItem->setEnabled(addEnabled);
    m_addFileMenuItem->setEnabled(addEnabled);
    m_renameMenuItem->setEnabled(renameEnabled);
    m_deleteMenuItem->setEnabled(deleteEnabled);
}

// Does nothing when the tab already is as asked, so it can be called repeatedly. removeTab takes
// the page out without deleting it, which lets the same widget be added again later. The title
// matters just for adding; callers that hide a tab pass an empty one.
void TemplateMaintenanceController::showTab(QWidget* tab, const QString& title, bool shown)
{
    const int index = m_editTabView->indexOf(tab);
    if (shown && index < 0)
        m_editTabView->addTab(tab, title);
    else if (!shown && index >= 0)
        m_editTabView->removeTab(index);
}

// ---- Opening --------------------------------------------------------------------------------------------

void TemplateMaintenanceController::setupWithConnection(Gui::GuiDavClient* connection)
{
    m_connection = connection;
    // The separator is added when lacking, so a local path of "/work" and one of "/work/" both
    // give "/work/VelLoxConfig/Templates".
    QString local = connection->localPath().toLocalFile();
    if (!local.endsWith(u'/'))
        local += u'/';
    m_templatesFolder = local + QStringLiteral("VelLoxConfig/Templates");
    m_templateFiles.clear();
    m_filesToCancelCheckout.clear();
    m_filesToCheckin.clear();
    m_filesToDelete.clear();
    m_filesToAdd.clear();
    m_templateFolderGuiObject.reset();
    for (SetTagsController* pane : {m_columnTagsController, m_filePropertiesController})
        pane->setConnection(connection);
    m_propertyTagsController->setConnection(connection);
    m_userGroups.clear();
    if (auto client = connection->client()) {
        for (const auto& group : client->getGroups()) {
            // "*" is how a template file writes the default group, so it is not listed among the
            // user groups; administrator groups are left out as well. A connection without a
            // client leaves the list empty.
            if (group.getName() == "*" || group.getIsAdmin())
                continue;
            m_userGroups.append(QString::fromStdString(group.getName()));
        }
    }
    std::sort(m_userGroups.begin(), m_userGroups.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    reloadPermissionsTable();
    NorvikLog(3, "exiting initWithConnection");
}

// Walks from the root to VelLoxConfig and on to Templates, ignoring letter case at both steps.
// Null stands for no connection, no such folder or a wait the user stopped; callers that need to
// tell the last case apart compare the connection's stop count from before the call.
Gui::GuiDavFolderPtr TemplateMaintenanceController::getTemplateFolder()
{
    if (!m_connection)
        return nullptr;
    const Gui::GuiDavFolderPtr root = m_connection->root();
    // "No" to waiting for any of the reads finds no folder: the caller says what was not done.
    if (root) {
        if (!m_connection->ensureChildUpdate(root))
            return nullptr;
        for (const Gui::GuiDavFolderPtr& config : root->folders()) {
            if (config->baseName().compare(QStringLiteral("VelLoxConfig"), Qt::CaseInsensitive) != 0)
                continue;
            if (!m_connection->ensureChildUpdate(config))
                return nullptr;
            for (const Gui::GuiDavFolderPtr& templates : config->folders()) {
                if (templates->baseName().compare(QStringLiteral("Templates"), Qt::CaseInsensitive) != 0)
                    continue;
                NorvikLog(3, "getTemplatesFolder found");
                // The last level is requested anew and waited for here, because callers go
                // straight on to judge the check-out state of its documents.
                m_connection->forceChildUpdate(templates);
                if (!m_connection->nonBlockingWaitAllWithWarnAfter(s_waitWarnSeconds))
                    return nullptr;
                return templates;
            }
        }
    }
    NorvikLog(3, "getTemplatesFolder NOT found!!!!!!!!");
    return nullptr;
}

// Sorts the templates into three kinds while filling m_templateFiles: held by this user, free, and
// held by someone else. With one of the first, three of the second and one of the third, the
// returned list has three entries, the count of foreign check-outs is one and the map has five
// files.
QList<Gui::GuiDavObjectPtr> TemplateMaintenanceController::getFilesToCheckout()
{
    m_filesCheckedOutBySomeoneElse = 0;
    m_heldByOthers.clear();
    QList<Gui::GuiDavObjectPtr> list;
    m_templateFolderGuiObject = getTemplateFolder();
    if (!m_templateFolderGuiObject)
        return list;
    bool alreadyMine = false;
    for (const auto& document : m_templateFolderGuiObject->documents()) {
        const QString name = document->baseName();
        // The comparison respects letter case, and the full name as spelled on the server becomes
        // the key in m_templateFiles and the name of the local file.
        if (!name.endsWith(suffix()))
            continue;
        auto file = TemplateFile::create();
        file->fileName = name.toStdString();
        // Asked before canCheckoutObject. The flag set here is remembered until closing, where it
        // keeps a check-out made before the editor opened from being checked in or cancelled.
        if (m_connection->canCheckinObject(document)) {
            NorvikLog(3, "Already checkedout to me:{}", name.toStdString());
            file->checkedoutPriorToThis = true;
            alreadyMine = true;
        } else if (m_connection->canCheckoutObject(document)) {
            NorvikLog(3, "Needs checkout:{}", name.toStdString());
            list.append(document);
        } else {
            NorvikLog(3, "Not available:{}", name.toStdString());
            file->canWrite = false;
            ++m_filesCheckedOutBySomeoneElse;
            // Names are grouped under the user who holds them, and the entry for a user comes into
            // being with the first name. onTemplates builds its warning from this.
            m_heldByOthers[document->checkedOutUser()] << name;
        }
        m_templateFiles[file->fileName] = file;
    }
    if (alreadyMine)
        alert(m_services, tr("Warning"),
              tr("One or more templates are already checked out to you.  Changes to these will only be made "
                 "locally"));
    return list;
}

// Clearing canWrite takes a file out of the rest of the session: parseAvailableTemplates does not
// read it, buildHierarchy gives it no row and onClose passes over it. Without a connection the
// requested files all count as not checked out.
void TemplateMaintenanceController::verifyCheckouts(const QList<Gui::GuiDavObjectPtr>& requested)
{
    QStringList notMine;
    for (const auto& object : requested) {
        if (m_connection && m_connection->isObjectCheckedOutToUs(object))
            continue;
        const auto file = templateFile(object->baseName().toStdString());
        if (file)
            file->canWrite = false;
        // The requested names came into the list by ending with the suffix, so there is enough
        // text to cut. What remains is the template's name as the user knows it.
        notMine.append(object->baseName().chopped(int(suffix().size())));
    }
    if (!notMine.isEmpty())
        alert(m_services, tr("Templates not checked out"),
              tr("These templates could not be checked out to you and cannot be changed now:\n\n%1")
                  .arg(notMine.join(u'\n')));
}

// Parsing comes first because the rows are built from templateRoot and from the canWrite flags
// that parsing settles. With nothing selected yet, synchronizeBlocks then puts the window into its
// landing state.
void TemplateMaintenanceController::prepare()
{
    parseAvailableTemplates();
    buildHierarchy();
    setTheContentAreaView(m_imageView);
    synchronizeBlocks();
}

void TemplateMaintenanceController::parseAvailableTemplates()
{
    for (auto& [name, file] : m_templateFiles) {
        if (!file->canWrite)
            continue;
        const QString path = m_templatesFolder + u'/' + QString::fromStdString(name);
        // A file that cannot be read keeps canWrite and so still gets a row, though without
        // children. Its document is null, which the editing methods test, so the template can be
        // deleted or replaced but not edited.
        if (!file->parseFile(path.toStdString()))
            continue;
        // Tests the local working copy, not the server. A read-only copy could not be saved, so
        // the template is left out of the tree like one held by someone else.
        if (QFileInfo(path).isWritable()) {
            NorvikLog(3, "writeable m_files key={}", name);
        } else {
            file->canWrite = false;
            NorvikLog(3, "read only m_files key={}", name);
        }
    }
}

void TemplateMaintenanceController::buildHierarchy()
{
    // Starts over from m_templateFiles, so a row looked up before this call must be looked up
    // again, as addTemplate does.
    TemplateNode* top = m_outline->resetTop();
    std::vector<std::shared_ptr<TemplateFile>> files;
    for (const auto& entry : m_templateFiles)
        files.push_back(entry.second);
    // The map is keyed by the exact name, so a copy is sorted for display. Without regard to
    // letter case "alpha" comes before "Beta", although the capital B has the lower character
    // code.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return QString::fromStdString(a->fileName).compare(QString::fromStdString(b->fileName), Qt::CaseInsensitive) < 0;
    });
    for (const auto& file : files) {
        if (file->isDeleted || !file->canWrite)
            continue;
        auto node = m_outline->makeNode(QString::fromStdString(file->templateName()));
        // A template's own row has a file and no object, whereas rows made by addRow have both.
        // synchronizeBlocks uses the template's root folder in place of the missing object.
        node->file = file;
        TemplateNode* added = m_outline->appendChild(top, std::move(node));
        addSubGroups(added, *file->templateRoot);
    }
    m_templateHierarchy->expand(m_outline->indexFor(top));
}

// Depth first, one row per child. The sort reorders the model's child list; saving writes the
// element tree, so showing a template in sorted order does not alter its file.
void TemplateMaintenanceController::addSubGroups(TemplateNode* node, TemplateFolder& folder)
{
    folder.sortChildren();
    for (const auto& child : folder.childObjects) {
        TemplateNode* added = addRow(node, child);
        if (child->isFolder())
            addSubGroups(added, static_cast<TemplateFolder&>(*child));
    }
}

// The row takes its file from the parent row, which is how an edit deep in the tree finds the
// document to change and mark. The object must not be null, since its name is read at once.
TemplateNode* TemplateMaintenanceController::addRow(TemplateNode* parentRow,
                                                    const std::shared_ptr<TemplateObject>& object)
{
    auto row = m_outline->makeNode(QString::fromStdString(object->name()));
    row->file = parentRow->file;
    row->object = object;
    return m_outline->appendChild(parentRow, std::move(row));
}

std::shared_ptr<TemplateFile> TemplateMaintenanceController::templateFile(const std::string& fileName) const
{
    // Uses find instead of the index operator, so asking for an unknown name does not leave an
    // empty entry behind. The name must match exactly, suffix included.
    const auto found = m_templateFiles.find(fileName);
    return found == m_templateFiles.end() ? nullptr : found->second;
}

// ---- Template files -------------------------------------------------------------------------------------

bool TemplateMaintenanceController::isValidTemplate(const QString& name) const
{
    // The tests go from form to use: no empty name and no space at either end, then the permitted
    // characters, the length and finally whether the name is taken.
    if (name.isEmpty() || name.startsWith(u' ') || name.endsWith(u' '))
        return false;
    // Space, dot and underscore are dropped first, and what is left must consist of cased letters
    // and decimal digits. "Case_2.x" leaves "Case2x" and passes; "Case-2" keeps its hyphen and is
    // refused. Going through UCS-4 judges a character outside the basic plane as one unit instead
    // of two surrogates.
    QString letters = name;
    letters.remove(u' ').remove(u'.').remove(u'_');
    for (const char32_t c : letters.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Letter_Lowercase && category != QChar::Letter_Uppercase &&
            category != QChar::Letter_Titlecase && category != QChar::Number_DecimalDigit)
            return false;
    }
    // The limit applies to the file name with its suffix, so the user has correspondingly fewer
    // characters for the name itself.
    const QString fileName = QString::fromStdString(TemplateFile::fileNameFor(name.toStdString()));
    if (fileName.size() > s_maxTemplateNameLength)
        return false;
    // Entries marked as deleted still count, so the name of an existing template stays taken until
    // the editor closes. A template added and deleted in the same session has been erased from the
    // map, which frees its name.
    for (const auto& entry : m_templateFiles)
        if (QString::fromStdString(entry.first).compare(fileName, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void TemplateMaintenanceController::onAddTemplate()
{
    if (!m_templatePopup) {
        m_templatePopup = Gui::TemplateMaintenancePopupController::create(m_services);
        m_templatePopup->setObjectName(QStringLiteral("templatePopup"));
        m_templatePopup->setValidator([this](const QString& text) { return isValidTemplate(text); });
        m_templatePopup->setStringValue(QString());
        m_templatePopup->setTitle(tr("New Template..."));
    }
    // Gathered on each opening, unlike the title and the validator, because templates are added
    // and deleted while the popup object lives on.
    QStringList names;
    for (const auto& entry : m_templateFiles)
        names.append(QString::fromStdString(entry.second->templateName()));
    m_templatePopup->setPreExistingTemplates(names);
    m_templatePopup->setConnection(m_connection);
    m_templatePopup->showTemplateView();
    // The handler runs when the sheet ends, by which time the popup may be gone, hence the guarded
    // pointer. A response other than 1 changes nothing.
    QPointer<Gui::TemplateMaintenancePopupController> popup = m_templatePopup;
    m_templatePopup->beginSheetModalForWindow(this, [this, popup](int response) {
        if (response == 1 && popup)
            addTemplate(popup->stringValue(), popup->sourceName());
    });
}

void TemplateMaintenanceController::addTemplate(const QString& name, const QString& copyFrom)
{
    auto file = TemplateFile::create();
    file->fileName = TemplateFile::fileNameFor(name.toStdString());
    std::unique_ptr<XML_Document> document;
    // The popup gives the bare template name, so the suffix is put back to form the key. The copy
    // is taken from the source's document in memory, so unsaved edits come along, and being a
    // separate document it leaves the source untouched by later edits.
    if (!copyFrom.isEmpty())
        if (const auto source = templateFile(copyFrom.toStdString() + Extension::Template::definitionExtension))
            document = source->copyDocument();
    // A source that could not be read gives an empty template, so the new one is still written.
    file->parse(document ? std::move(document) : TemplateFile::emptyTemplate());
    // A template marked as new has no server document yet. The flag makes writeChangedFiles write
    // it and onClose put it on the upload list instead of the check-in list.
    file->isNew = true;
    addTemplateFile(file);
    buildHierarchy();
    // Looked up after the rebuild by the file object itself, as the rows now in the tree were made
    // by buildHierarchy.
    for (const auto& child : m_outline->top()->children)
        if (child->file == file)
            selectNode(child.get());
}

void TemplateMaintenanceController::addTemplateFile(const std::shared_ptr<TemplateFile>& file)
{
    m_templateFiles[file->fileName] = file;
}

// A template added in this session is simply forgotten. One that exists on the server is marked,
// and the deletion is carried out at closing if the user chooses to save.
void TemplateMaintenanceController::deleteTemplateFile(const std::shared_ptr<TemplateFile>& file)
{
    if (!file)
        return;
    if (file->isNew)
        m_templateFiles.erase(file->fileName);
    else
        file->isDeleted = true;
    // The panes let go before the row disappears. The file parameter must not be used from here
    // on: onDelete passes m_currentTemplateFile by reference, and synchronizeBlocks resets that
    // member.
    releasePanes();
    if (TemplateNode* node = selectedNode())
        m_outline->removeNode(node);
    synchronizeBlocks();
}

void TemplateMaintenanceController::onRename()
{
    // Handles documents alone; a folder is renamed by typing in the name field, through
    // controlTextDidChange.
    TemplateNode* node = selectedNode();
    if (!node || !node->object || node->object->isFolder())
        return;
    // This popup is shared with onAddFile, and whichever runs first creates it. Its view, title
    // and text are therefore set on each opening, or the sheet would show what the other use left
    // behind.
    if (!m_filePopup) {
        m_filePopup = Gui::TemplateMaintenancePopupController::create(m_services);
        m_filePopup->setObjectName(QStringLiteral("filePopup"));
        m_filePopup->setValidator([this](const QString& text) { return isValidFile(text); });
    }
    m_filePopup->showRenameFileView();
    m_filePopup->setTitle(tr("Rename File..."));
    m_filePopup->setStringValue(QString::fromStdString(node->object->name()));
    m_filePopup->setConnection(m_connection);
    QPointer<Gui::TemplateMaintenancePopupController> popup = m_filePopup;
    m_filePopup->beginSheetModalForWindow(this, [this, popup](int response) {
        if (response == 1 && popup)
            renameDocument(popup->stringValue());
    });
}

void TemplateMaintenanceController::renameDocument(const QString& name)
{
    TemplateNode* node = selectedNode();
    if (!node || !node->object || !node->file || !node->file->xmlDoc)
        return;
    // Three places hold the name and must change together: the element, which is what gets saved,
    // the model object, which the name checks read, and the row on screen.
    TemplateXml::rename(*node->file->xmlDoc, node->object->xmlElement, name.toStdString());
    node->object->objectName = name.toStdString();
    m_outline->renameNode(node, name);
    registerFileForSelectedNodeChanging();
}

void TemplateMaintenanceController::onDelete()
{
    // The file test has to come first. For a template's own row m_currentObject is the root
    // folder, so testing the object first would take deleting a template for deleting a folder.
    // Both methods called here return without effect when no row is selected.
    if (m_currentObjectIsFile)
        deleteTemplateFile(m_currentTemplateFile);
    else if (m_currentObject)
        deleteTemplateObject();
}

void TemplateMaintenanceController::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromLatin1(Gui::GotoHelpPage::AddTemplate.data()),
                                QString());
}

// ---- Closing --------------------------------------------------------------------------------------------

bool TemplateMaintenanceController::writeChangedFiles(std::string& failedFile)
{
    // Goes through new and changed templates that are not deleted and have a document, and stops
    // at the first failure, returning its name. Files written before that stay written, and since
    // no flag is cleared, the next attempt writes them again.
    for (const auto& [name, file] : m_templateFiles) {
        if (!(file->changedThisRun || file->isNew) || file->isDeleted || !file->xmlDoc)
            continue;
        // Written beside the working copy and renamed over it: a failed write leaves the old copy whole.
        QSaveFile out(m_templatesFolder + u'/' + QString::fromStdString(name));
        const std::string bytes = file->serialise();
        // A count other than the full length is a failure too, as a write may return fewer bytes
        // or -1. Leaving before a successful commit makes QSaveFile drop its temporary file.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
            !out.commit()) {
            failedFile = name;
            return false;
        }
    }
    return true;
}

// True means that the editor may close and that the lists for runClosingCommands are filled; false
// keeps it open with the changes intact. Local files are written first and the server folder is
// read afterwards; the commands that alter the server run after the dialog has finished.
bool TemplateMaintenanceController::onClose()
{
    // Comes first so that edits still waiting in the panes are counted when the pending changes
    // are worked out below.
    onFlushTags();
    // Concerns just the selected template, and just when it is unchanged, not new and checked out
    // by this editor. Yes marks it as changed, which sends it through the same saving and check-in
    // as an edited one.
    if (const auto file = m_currentTemplateFile;
        file && file->isRetroApply() && !file->checkedoutPriorToThis && !file->changedThisRun && !file->isNew) {
        const auto answer = alert(m_services, tr("VelLox"),
                                  tr("The template \"%1\" has not changed, would you like to retrospectively apply "
                                     "it to the repository anyway?")
                                      .arg(QString::fromStdString(file->templateName())),
                                  {tr("Yes"), tr("No")}, Platform::AlertStyle::Informational);
        if (answer.button == 0)
            file->changedThisRun = true;
    }
    bool pending = false;
    bool localOnly = false;
    for (const auto& entry : m_templateFiles) {
        const TemplateFile& file = *entry.second;
        if (file.changedThisRun || file.isNew || file.isDeleted)
            pending = true;
        // Leaving the loop early loses nothing: a changed file has already set pending in the test
        // above, and localOnly adds one sentence to the question whatever the number of such
        // files.
        if (file.changedThisRun && file.checkedoutPriorToThis) {
            localOnly = true;
            break;
        }
    }
    bool saved = false;
    if (pending) {
        QString message = tr("Save changes now?");
        if (localOnly)
            message += tr("\n\n(Templates previously checked out will only be changed locally)");
        // Yes saves. No followed by Yes closes with saved still false, so further down check-outs
        // are given back and nothing is checked in, added or deleted. No followed by No returns to
        // the editor.
        if (alert(m_services, tr("Changes pending..."), message, {tr("Yes"), tr("No")}).button != 0) {
            if (alert(m_services, tr("Are you sure..."), tr("Close without making changes?"), {tr("Yes"), tr("No")})
                    .button != 0)
                return false;
        } else {
            QFileInfo folder(m_templatesFolder);
            if (!folder.exists()) {
                QDir().mkpath(m_templatesFolder);
                // QFileInfo keeps what it learned from the disk, so without the refresh the folder
                // just made would still be reported as absent.
                folder.refresh();
                if (!folder.exists()) {
                    alert(m_services, tr("Problem creating VelLoxConfig/Templates"), tr("createDirectoryAtPath failed"));
                    return false;
                }
            }
            // Existence alone is not enough, since a plain file of that name also exists and would
            // make the writes below fail.
            if (!folder.isDir()) {
                alert(m_services, tr("Problem accessing VelLoxConfig/Templates"), tr("A file with this name exists"));
                return false;
            }
            // Local writing is finished before the server lists are built, so a failure here ends
            // the closing with no server command issued.
            std::string failed;
            if (!writeChangedFiles(failed)) {
                alert(m_services, tr("Problem saving templates"),
                      tr("The template \"%1\" could not be written to %2. Nothing has been checked in; the "
                         "editor stays open with your changes.")
                          .arg(QString::fromStdString(failed), m_templatesFolder));
                return false;
            }
            saved = true;
        }
    }
    // onClose may run more than once, because it can return false and be tried again. Clearing
    // keeps a document from being listed twice.
    m_filesToCancelCheckout.clear();
    m_filesToCheckin.clear();
    m_filesToDelete.clear();
    m_filesToAdd.clear();
    const int stops = m_connection ? m_connection->stoppedWaits() : 0;
    // Read again because the check-out state of the documents decides which list they go into.
    m_templateFolderGuiObject = getTemplateFolder();
    // A stopped wait would look like a missing folder and leave check-outs behind unnoticed. The
    // change flags are still set, so closing again repeats the question and the writing.
    if (m_connection && m_connection->stoppedWaitingSince(stops)) {
        m_connection->tellStoppedWaiting(
            tr("Folder Templates"),
            saved ? tr("the templates folder was not read again, so nothing was checked in. Your changes are "
                       "written in the working folder; the editor stays open with them.")
                  : tr("the templates folder was not read again, so nothing was given back; the editor stays "
                       "open."));
        return false;
    }
    if (m_templateFolderGuiObject) {
        for (const auto& document : m_templateFolderGuiObject->documents()) {
            const QString name = document->baseName();
            if (!name.endsWith(suffix()))
                continue;
            const auto file = templateFile(name.toStdString());
            // Passes over documents that this session does not know and those it was not allowed
            // to change.
            if (!file || !file->canWrite)
                continue;
            // After saving, a deleted template goes into two lists, a changed one into the
            // check-in list and an unchanged one into the cancel list. A template checked out
            // before the editor opened enters none of them unless it was deleted. Without saving,
            // the templates this editor checked out all go to the cancel list, including those
            // marked as deleted.
            if (saved && file->isDeleted) {
                m_filesToCancelCheckout.append(document);
                m_filesToDelete.append(document);
            } else if (m_connection->canCheckinObject(document) && !file->checkedoutPriorToThis && !file->isNew) {
                if (saved && file->changedThisRun)
                    m_filesToCheckin.append(document);
                else
                    m_filesToCancelCheckout.append(document);
            }
        }
    }
    // New templates have no server document to refer to, so they are listed by local path. This
    // relies on writeChangedFiles having put the files there, hence the test of saved.
    if (saved)
        for (const auto& [name, file] : m_templateFiles)
            if (file->isNew && !file->isDeleted)
                m_filesToAdd.append(m_templatesFolder + u'/' + QString::fromStdString(name));
    return true;
}

// Works through the lists left by the last successful onClose. Cancelling comes first and deleting
// last, because a deleted template is in both lists and its check-out is given back before it is
// removed. Without a controller no command can be made and the lists are left alone.
void TemplateMaintenanceController::runClosingCommands(Gui::GuiActionController* controller)
{
    if (!controller)
        return;
    if (!m_filesToCancelCheckout.isEmpty()) {
        NorvikLog(3, "onCancelCheckout");
        auto command = Gui::GuiAction_cancelCheckout::createWithController(controller);
        command->setObjects(m_filesToCancelCheckout);
        command->invoke();
    }
    if (!m_filesToCheckin.isEmpty()) {
        NorvikLog(3, "onCheckin");
        auto command = Gui::GuiAction_checkin::createWithController(controller);
        command->setObjects(m_filesToCheckin, QString::fromLatin1(s_checkinComment));
        command->invoke();
        Gui::GuiAction_refresh::createWithController(controller)->invoke();
    }
    if (!m_filesToAdd.isEmpty() && m_templateFolderGuiObject) {
        NorvikLog(3, "onAdd");
        auto invoker = std::make_shared<Gui::BasicPutInvoker>(*controller, m_filesToAdd, m_templateFolderGuiObject,
                                                              QString::fromLatin1(s_addComment));
        // Parented to the main window because the upload outlasts the editor. The handler captures
        // the holder and not the invoker; capturing the invoker would make it keep itself alive
        // through its own handler.
        QPointer<QObject> holder = new UploadHolder(controller->mainWindow(), invoker);
        invoker->invokeWithCompletionHandler([holder](bool) {
            // The main window may have taken the holder with it already. Deletion is deferred
            // because the holder may have the last share of the invoker that is calling this
            // handler.
            if (holder)
                holder->deleteLater();
        });
    }
    if (!m_filesToDelete.isEmpty()) {
        NorvikLog(3, "onDelete");
        Gui::GuiAction_delete_now::createWithController(controller, m_filesToDelete)->invoke();
    }
}

// ---- Outline and selection ------------------------------------------------------------------------------

TemplateNode* TemplateMaintenanceController::selectedNode() const
{
    // The tree allows a single selected row, so the first one is the selection; null when there is
    // none.
    const QModelIndexList rows = m_templateHierarchy->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_outline->nodeFor(rows.first());
}

void TemplateMaintenanceController::selectNode(const TemplateNode* node)
{
    const QModelIndex index = m_outline->indexFor(node);
    if (index.parent().isValid())
        m_templateHierarchy->expand(index.parent());
    // Changing the selection emits selectionChanged, so outlineViewSelectionDidChange has run by
    // the time this returns, and the current object and the panes already belong to the new row.
    m_templateHierarchy->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_templateHierarchy->setCurrentIndex(index);
}

void TemplateMaintenanceController::outlineViewSelectionDidChange()
{
    // Must precede synchronizeBlocks: until that runs, the current file and object are still those
    // of the row being left, which is where the pending edits belong.
    onFlushTags();
    NorvikLog(3, "outlineViewSelectionDidChange");
    synchronizeBlocks();
}

// Derives the current file and object from the selected row and brings the window in line with
// them. Code that changes the tree calls it afterwards, since the selection may have moved.
void TemplateMaintenanceController::synchronizeBlocks()
{
    m_currentTemplateFile.reset();
    TemplateNode* node = selectedNode();
    m_outline->setSelectedNode(node);
    if (node) {
        m_currentTemplateFile = node->file;
        m_currentObjectIsFile = node->isFile();
        // Selecting a template means editing its root folder, so the panes and checks written for
        // folders serve templates too. A row with neither file nor object shows the landing
        // picture.
        m_currentObject = node->isFile() ? std::static_pointer_cast<TemplateObject>(node->file->templateRoot)
                                         : node->object;
        if (m_currentObject)
            setupContentMode();
        else
            setupIntroMode();
    } else {
        setupIntroMode();
    }
    m_retroApplyButton->setVisible(m_currentTemplateFile != nullptr);
    m_retroApplyButton->setChecked(m_currentTemplateFile && m_currentTemplateFile->isRetroApply());
}

void TemplateMaintenanceController::setupIntroMode()
{
    setTheContentAreaView(m_imageView);
    m_editTabView->hide();
    setEditingEnabled(false, false, false);
}

void TemplateMaintenanceController::setupContentMode()
{
    setTheContentAreaView(m_mainView);
    m_editTabView->show();
    m_nameProblem->hide();
    const auto object = currentTemplateObject();
    // A template that could not be read has no document to change. Adding, renaming and the name
    // field are then off, while deleting stays available.
    const bool editable = m_currentTemplateFile && m_currentTemplateFile->xmlDoc;
    setEditingEnabled(editable, editable && !object->isFolder(), true);
    if (object->isFolder()) {
        m_sourceLabel->setText(tr("Folder:"));
        m_documentSource->setEnabled(editable);
        m_documentSource->setToolTip(QString());
        // Puts the folder-name rule back after a document had it removed. The search works because
        // the validator is a child of the field.
        m_documentSource->setValidator(m_documentSource->findChild<FolderNameFormatter*>());
        m_documentSource->setText(QString::fromStdString(object->name()));
        // m_showingTabs still tells what the previous selection needed. The two tabs are missing
        // after a document alone, so moving between folders leaves the tab bar as it is.
        if (m_showingTabs == DocumentTabs) {
            showTab(m_columnsTab, tr("Columns"), true);
            showTab(m_filePropertiesTab, tr("Document Tags"), true);
        }
        m_editTabView->setTabText(m_editTabView->indexOf(m_propertiesTab), tr("Folder Tags"));
        // A template takes its name from its file, not from the root folder, so the name field is
        // hidden there.
        if (m_currentObjectIsFile) {
            m_sourceLabel->hide();
            m_documentSource->hide();
            m_showingTabs = TemplateRootTabs;
            m_propertiesCaption->setText(tr("Tags and Values that apply to the new folder"));
        } else {
            m_sourceLabel->show();
            m_documentSource->show();
            m_showingTabs = FolderTabs;
            m_propertiesCaption->setText(tr("Tags and Values that apply to the sub-folder."));
        }
    } else {
        const auto& document = static_cast<const TemplateDocument&>(*object);
        // A source is a server path: the folder-name rule does not apply to it.
        m_documentSource->setValidator(nullptr);
        m_documentSource->setText(QString::fromStdString(document.source));
        m_documentSource->setToolTip(QString::fromStdString(document.source));
        m_sourceLabel->show();
        m_documentSource->show();
        m_documentSource->setEnabled(false);
        m_sourceLabel->setText(tr("Source:"));
        if (m_showingTabs != DocumentTabs) {
            showTab(m_filePropertiesTab, {}, false);
            showTab(m_columnsTab, {}, false);
        }
        // The doubled ampersand shows as a single one; a lone "&" in a tab text would mark a
        // shortcut key.
        m_editTabView->setTabText(m_editTabView->indexOf(m_propertiesTab), tr("Source && Tags"));
        m_showingTabs = DocumentTabs;
        // setEditingEnabled above allowed adding because the template is editable, but a document
        // cannot contain anything. Renaming stays on, as it is meant for documents.
        m_addFileButton->setEnabled(false);
        m_addFolderButton->setEnabled(false);
        m_addFileMenuItem->setEnabled(false);
        m_addFolderMenuItem->setEnabled(false);
        m_propertiesCaption->setText(tr("Tags and Values that apply to the above document."));
    }
    loadPanes();
}

std::shared_ptr<TemplateObject> TemplateMaintenanceController::currentTemplateObject() const
{
    return m_currentObject;
}

// The folder that new or renamed items are checked against: the selected folder itself, or the one
// containing a selected document. The pointer is borrowed and lasts as long as the tree holds the
// folder.
TemplateFolder* TemplateMaintenanceController::currentTemplateFolder() const
{
    if (!m_currentObject)
        return nullptr;
    if (m_currentObject->isFolder())
        return static_cast<TemplateFolder*>(m_currentObject.get());
    return m_currentObject->parent;
}

void TemplateMaintenanceController::registerFileForSelectedNodeChanging()
{
    if (!m_currentTemplateFile)
        return;
    m_currentTemplateFile->changedThisRun = true;
    NorvikLog(3, "Retro Apply Tick box changed");
}

// Takes the file explicitly, for edits whose row need not be the selected one, as in addFolder.
// The flag is what gets a template written and checked in at closing, so an edit to the document
// without it would not be saved.
void TemplateMaintenanceController::markChanged(const std::shared_ptr<TemplateFile>& file)
{
    if (file)
        file->changedThisRun = true;
}

// Null for no row, for the top row and for a document, so a caller can use the result as its test
// for a place that accepts children. The folder stays owned by the file or the row's object.
TemplateFolder* TemplateMaintenanceController::folderOfNode(const TemplateNode* node) const
{
    if (!node || node->isTop())
        return nullptr;
    if (node->isFile())
        return node->file->templateRoot.get();
    return node->object->isFolder() ? static_cast<TemplateFolder*>(node->object.get()) : nullptr;
}

// ---- Tree edits -----------------------------------------------------------------------------------------

QString TemplateMaintenanceController::checkNewName(const QString& name) const
{
    // Returns the text of the problem, or an empty string for a usable name. The folder being
    // renamed is skipped among its siblings, so its own name is not a clash. A folder without a
    // parent has just the test for emptiness.
    if (name.isEmpty())
        return tr("A folder needs a name.");
    const TemplateFolder* parent = m_currentObject ? m_currentObject->parent : nullptr;
    if (parent)
        for (const auto& sibling : parent->childObjects)
            if (sibling != m_currentObject && TemplateObject::sameName(sibling->name(), name.toStdString()))
                return tr("\"%1\" is already the name of another item in this folder.").arg(name);
    return {};
}

// Runs on each edit of the field, so the folder follows the typing and keeps the last acceptable
// name. Typing "Drafts" beside a sibling "Draft" renames up to "Draf", shows the problem at
// "Draft" without touching the document, and goes through again at "Drafts".
void TemplateMaintenanceController::controlTextDidChange(const QString& text)
{
    TemplateNode* node = selectedNode();
    if (!node || !node->object || !node->object->isFolder() || !node->file || !node->file->xmlDoc)
        return;
    const QString problem = checkNewName(text);
    m_nameProblem->setText(problem);
    m_nameProblem->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        return;
    TemplateXml::rename(*node->file->xmlDoc, node->object->xmlElement, text.toStdString());
    node->object->objectName = text.toStdString();
    m_outline->renameNode(node, text);
    markChanged(node->file);
}

bool TemplateMaintenanceController::isValidName(const QString& name) const
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u' ') ||
        name.endsWith(u' ') || name.size() > s_maxObjectNameLength)
        return false;
    static const QStringList keywords = {QStringLiteral("foldername"), QStringLiteral("user"),
                                         QStringLiteral("date"),       QStringLiteral("time"),
                                         QStringLiteral("datetime"),   QStringLiteral("now")};
    // Takes one "@{...}" part per pass. "Case @{date:yyyy} x" has its opening at 5 and its closing
    // brace at 16, so the inner text is the 9 characters from 7, "date:yyyy". The rest, " x", has
    // neither mark and ends the loop with true. The text shrinks on each pass, so the loop ends.
    QString rest = name;
    for (;;) {
        const qsizetype open = rest.indexOf(QStringLiteral("@{"));
        const qsizetype close = rest.indexOf(u'}');
        if (open < 0 && close < 0)
            return true;
        // Refuses an opening without a closing brace, the reverse, and a closing brace that comes
        // first, as in "a}@{user}", where the positions are 2 and 1.
        if (open < 0 || close < 0 || close < open + 2)
            return false;
        const QString inner = rest.mid(open + 2, close - open - 2);
        // Catches a part opened inside another: in "@{a@{user}" the first closing brace belongs to
        // the inner one, leaving "a@{user" as the text between.
        if (inner.contains(u'{'))
            return false;
        // A keyword by itself must match whole and in lower case, so "@{}" and "@{Date}" are
        // refused. Where a colon is present, it is enough that the text begins with a keyword,
        // which leaves room for a format after it.
        const bool known = keywords.contains(inner) ||
                           (inner.contains(u':') && std::any_of(keywords.begin(), keywords.end(), [&](const QString& k) {
                                return inner.startsWith(k);
                            }));
        if (!known)
            return false;
        rest = rest.mid(close + 1);
    }
}

bool TemplateMaintenanceController::isValidFolder(const QString& name) const
{
    if (!isValidName(name))
        return false;
    // What the name is compared with depends on the selection: a new item is checked against the
    // children of the selected folder, a renamed document against those of its containing folder.
    // With no folder the form of the name decides alone.
    const TemplateFolder* folder = currentTemplateFolder();
    return !folder || !folder->childNamed(name.toStdString());
}

bool TemplateMaintenanceController::isValidFile(const QString& name) const
{
    return isValidFolder(name);
}

void TemplateMaintenanceController::onAddFolder()
{
    TemplateNode* node = selectedNode();
    if (!node) {
        alert(m_services, tr("Error..."), tr("You need to select a Template first"));
        return;
    }
    const auto object = currentTemplateObject();
    if (!object || !object->isFolder())
        return;
    if (!m_folderPopup) {
        m_folderPopup = Gui::TemplateMaintenancePopupController::create(m_services);
        m_folderPopup->setObjectName(QStringLiteral("folderPopup"));
        m_folderPopup->showFolderView();
        m_folderPopup->setConnection(m_connection);
        m_folderPopup->setValidator([this](const QString& text) { return isValidFolder(text); });
    }
    m_folderPopup->setTitle(m_currentObjectIsFile ? tr("Add Folder to Template...") : tr("Add Sub-Folder..."));
    m_folderPopup->setStringValue(QString());
    // The row is remembered by its id, not its address, because the tree may change before the
    // sheet is answered. If the row is gone, addFolder receives whatever nodeById finds and
    // returns when folderOfNode gives null.
    const quint64 target = node->id;
    QPointer<Gui::TemplateMaintenancePopupController> popup = m_folderPopup;
    m_folderPopup->beginSheetModalForWindow(this, [this, popup, target](int response) {
        if (response == 1 && popup)
            addFolder(m_outline->nodeById(target), popup->stringValue());
    });
}

void TemplateMaintenanceController::addFolder(TemplateNode* targetNode, const QString& name)
{
    TemplateFolder* folder = folderOfNode(targetNode);
    if (!folder || !targetNode->file || !targetNode->file->xmlDoc)
        return;
    XML_Document& document = *targetNode->file->xmlDoc;
    // The element is completed and attached to the document before readChild makes the model
    // object from it. The object then points at an element that will be saved, with its standard
    // properties already read.
    xercesc::DOMElement* element = TemplateXml::collection(document, name.toStdString());
    element->appendChild(TemplateXml::standardProperties(document));
    folder->xmlElement->appendChild(element);
    // The new row goes to the end of its siblings; sorted order returns when buildHierarchy next
    // runs.
    addRow(targetNode, folder->readChild(element));
    markChanged(targetNode->file);
    m_templateHierarchy->expand(m_outline->indexFor(targetNode));
}

void TemplateMaintenanceController::onAddFile()
{
    if (!selectedNode()) {
        alert(m_services, tr("Error..."), tr("You need to select a Template first"));
        return;
    }
    if (!m_filePopup) {
        m_filePopup = Gui::TemplateMaintenancePopupController::create(m_services);
        m_filePopup->setObjectName(QStringLiteral("filePopup"));
        m_filePopup->setValidator([this](const QString& text) { return isValidFile(text); });
    }
    m_filePopup->showChooseFileView();
    m_filePopup->setTitle(tr("Add File..."));
    m_filePopup->setStringValue(QString());
    m_filePopup->setConnection(m_connection);
    QPointer<Gui::TemplateMaintenancePopupController> popup = m_filePopup;
    m_filePopup->beginSheetModalForWindow(this, [this, popup](int response) {
        if (response == 1 && popup)
            addFile(popup->stringValue(), popup->sourceName());
    });
}

void TemplateMaintenanceController::addFile(const QString& name, const QString& source)
{
    // Narrower than the popup's own check: letters, decimal digits and the listed marks pass. "Fee
    // note_1@{date}.docx" is accepted, "a+b.docx" is not, and neither is "@{date:x}", since the
    // colon is not in the list although isValidName allows it.
    const bool allowed = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetter() || c.category() == QChar::Number_DecimalDigit || QStringLiteral(" ._-@{}").contains(c);
    });
    if (!allowed) {
        alert(m_services, tr("Restriction..."),
              tr("Templates cannot include filenames with special characters at the moment"));
        return;
    }
    TemplateNode* node = selectedNode();
    // Row and folder name the same place because adding is disabled while a document is selected.
    // For a document this would give the containing folder, and the new row would land under the
    // document instead of beside it.
    TemplateFolder* folder = currentTemplateFolder();
    if (!node || !folder || !m_currentTemplateFile || !m_currentTemplateFile->xmlDoc)
        return;
    xercesc::DOMElement* element =
        TemplateXml::document(*m_currentTemplateFile->xmlDoc, name.toStdString(), source.toStdString());
    // Attached first and read second, as in addFolder, so that the model object belongs to an
    // element of the saved document.
    folder->xmlElement->appendChild(element);
    addRow(node, folder->readChild(element));
    registerFileForSelectedNodeChanging();
    m_templateHierarchy->expand(m_outline->indexFor(node));
}

void TemplateMaintenanceController::deleteTemplateObject()
{
    TemplateNode* node = selectedNode();
    if (!node || !node->object)
        return;
    releasePanes();
    // A share of its own, because removeChild and removeNode below drop the folder's and the row's
    // shares while the object's element and parent are still being read.
    const auto object = node->object;
    // The object's own element goes, whatever its siblings are named.
    TemplateXml::removeElement(object->xmlElement);
    if (object->parent)
        object->parent->removeChild(object.get());
    // Has to stand before removeNode, after which the row must not be used.
    markChanged(node->file);
    m_outline->removeNode(node);
    synchronizeBlocks();
}

} // namespace VelLox::App
