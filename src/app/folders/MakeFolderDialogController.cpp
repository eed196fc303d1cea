/*
 * Builds the New Folder sheet and keeps its OK button in step with the name, the tag tables and
 * two server reads that end at their own time: the list of folder templates and, when the cached
 * copy is stale, a full read of the source folder. beginSheetModalForWindow starts the template
 * read in windowDidLoad, fills the tables in prepare and opens the sheet without blocking. Answers
 * are posted to the main thread, stored there, and followed by updateOkButton, the one place that
 * decides whether OK is enabled. Choosing a template hides the three tag tabs, because a template
 * replaces them. The sheet ends in sheetDidEnd, which stops the listeners before the completion
 * handler reads the results.
 */
#include "app/folders/MakeFolderDialogController.h"

#include "app/folders/GuiAction_BaseEditFolder.h"

#include "app/tags/SetTagsController.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetFolderTask.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/OCMetaTag.h"
#include "guilib/tags/TagEditController.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

namespace {

// One text covers both causes, since isValidName answers with a plain bool and does not say which
// check failed.
const QString s_nameInvalid = QStringLiteral("Name invalid\nEither a folder or document with this name "
                                             "already exists or the folder name itself is invalid.");

// Copies the folder's properties under the object's property mutex, so callers can walk the result
// while a refresh changes the original. A name can occur more than once and fillFolderTags relies
// on keeping such repeats. A property without a value gives a null string, and a missing folder or
// object gives an empty list.
std::vector<std::pair<QString, QString>> propertiesOf(const Gui::GuiDavFolderPtr& folder)
{
    std::vector<std::pair<QString, QString>> pairs;
    if (!folder || !folder->davObject())
        return pairs;
    const auto object = folder->davObject();
    std::lock_guard lock(object->propertyMutex());
    for (const auto& [name, value] : object->getProperties())
        pairs.emplace_back(QString::fromStdString(name.str()),
                           value ? QString::fromStdString(value->getUtf8()) : QString());
    return pairs;
}

// Lists the documents directly in the folder and skips sub-folders. The two empty results differ:
// no folder gives nullopt, while a folder holding only sub-folders gives an empty list.
std::optional<QStringList> documentNames(const std::shared_ptr<DavClient::DavCollection>& folder)
{
    if (!folder)
        return std::nullopt;
    QStringList names;
    for (const auto& child : folder->getChildren())
        if (!child->isCollection())
            names << QString::fromStdString(child->getBaseFilename());
    return names;
}

// Reports the failure of the templates-folder read to the dialog.
class TemplatesReadMonitor : public DavClient::TaskMonitor
{
public:
    TemplatesReadMonitor(Platform::MainThread* mainThread, std::function<void()> failed)
        : m_mainThread(mainThread), m_failed(std::move(failed))
    {
    }
    void onError(DavClient::MonitoredTask*, const DavClient::DavClientException&) override
    {
        // The callback changes dialog state, so it is handed to the main thread and not run here.
        // Success needs no handling in this class, as the read's own callback delivers the names.
        m_mainThread->post(m_failed);
    }
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask*) override {}

private:
    Platform::MainThread* m_mainThread;
    std::function<void()> m_failed;
};

} // namespace

MakeFolderDialogController::MakeFolderDialogController(const Platform::Services& services,
                                                       Gui::GuiDavClient* client, Gui::GuiDavFolderPtr parent,
                                                       QList<Gui::GuiDavFolderPtr> folders, QWidget* window)
    : QDialog(window), m_services(services), m_client(client), m_parentFolder(std::move(parent)),
      m_folders(std::move(folders))
{
    setObjectName(QStringLiteral("makeFolderDialog"));
    setWindowTitle(tr("New Folder"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    m_titleText = new QLabel(tr("Create a new folder"), this);
    m_titleText->setObjectName(QStringLiteral("titleText"));
    QFont bold = m_titleText->font();
    bold.setBold(true);
    m_titleText->setFont(bold);
    layout->addWidget(m_titleText);
    auto* form = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    form->addRow(tr("&Name:"), m_nameEdit);
    layout->addLayout(form);
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] {
        NorvikLog(3, "textDidChange");
        updateOkButton();
    });

    m_tabView = new QTabWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // Wraps a controller in a page with its own layout. Adding it to that layout also makes the
    // page its parent, which is why the controllers below can be created without one.
    const auto makeTab = [this](const QString& name, QWidget* content) {
        auto* tab = new QWidget(m_tabView);
        tab->setObjectName(name);
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->addWidget(content);
        return tab;
    };
    m_folderTagsController = new Gui::TagEditController(services);
    m_columnTagsController = new SetTagsController(services);
    m_fileTagsController = new SetTagsController(services);
    m_mtValueTab = makeTab(QStringLiteral("mtValueTab"), m_folderTagsController);
    m_columnsTab = makeTab(QStringLiteral("columnsTab"), m_columnTagsController);
    m_mtDocTab = makeTab(QStringLiteral("mtDocTab"), m_fileTagsController);
    m_templateTab = new QWidget(m_tabView);
    m_templateTab->setObjectName(QStringLiteral("templateTab"));
    auto* templateLayout = new QVBoxLayout(m_templateTab);
    auto* templateLabel = new QLabel(tr("Create the folder from a folder template:"), m_templateTab);
    m_templatePopup = new QComboBox(m_templateTab);
    m_templatePopup->setObjectName(QStringLiteral("templatePopup"));
    templateLabel->setBuddy(m_templatePopup);
    m_templateWarning = new QLabel(m_templateTab);
    m_templateWarning->setObjectName(QStringLiteral("templateWarning"));
    m_templateWarning->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_templateWarning->hide();
    templateLayout->addWidget(templateLabel);
    templateLayout->addWidget(m_templatePopup);
    templateLayout->addWidget(m_templateWarning);
    templateLayout->addStretch(1);
    m_tabView->addTab(m_mtValueTab, tr("Folder Tags"));
    m_tabView->addTab(m_columnsTab, tr("Columns"));
    m_tabView->addTab(m_mtDocTab, tr("Document Tags"));
    m_tabView->addTab(m_templateTab, tr("Template"));
    layout->addWidget(m_tabView, 1);
    // Qt emits activated only for a choice made by the user, not when code changes the selection.
    // So noteUserChoice is reached for real choices alone, and onGetTemplateFolder has to call
    // onTemplatePopup itself.
    connect(m_templatePopup, &QComboBox::activated, this, [this] {
        m_templateChooser->noteUserChoice();
        onTemplatePopup();
    });

    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("helpButton"));
    // OK goes through onOk and not through accept(), so a derived class can override what it does
    // and the sheet still ends in sheetDidEnd.
    connect(m_okButton, &QPushButton::clicked, this, [this] { onOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(help, &QPushButton::clicked, this, [this] { onHelp(); });
    layout->addWidget(buttons);
    resize(560, 460);

    // The chooser works on the popup and the warning label, so it is created after both.
    // updateOkButton and onTemplatePopup dereference it without a check and must not run before
    // this point.
    m_templateChooser = std::make_unique<FolderTemplateChooser>(m_templatePopup, m_templateWarning);
}

// Callbacks of refreshes and of the templates read hold the dialog weakly, so releasing it waits for nothing.
MakeFolderDialogController::~MakeFolderDialogController() = default;

// The template read is started before prepare, whose closing updateOkButton then already sees its
// state. open() returns at once, so the outcome reaches the caller only through the handler.
void MakeFolderDialogController::beginSheetModalForWindow(CompletionHandler handler)
{
    windowDidLoad();
    prepare();
    m_completionHandler = std::move(handler);
    open();
}

// The popup starts empty and disabled because entries from an earlier showing may no longer exist.
// An editing dialog reads no templates, as selectedTemplate gives nothing there.
void MakeFolderDialogController::windowDidLoad()
{
    NorvikLog(3, "MakeFolderDialog::windowDidLoad");
    m_templatePopup->clear();
    m_templatePopup->setEnabled(false);
    if (!isEditing())
        readTemplatesFolder();
}

void MakeFolderDialogController::readTemplatesFolder()
{
    if (!m_client || !m_client->client())
        return;
    // Set before the task is started, because the failure callback acts only in the Reading state
    // and an error may come very early.
    m_templatesRead = TemplatesRead::Reading;
    // The lambdas carry this guarded pointer through the worker but test it only on the main
    // thread, where the dialog lives. If the sheet is gone by then, the answer is dropped.
    QPointer<MakeFolderDialogController> self(this);
    auto* mainThread = m_services.mainThread;
    auto task = DavClient::GetFolderTask::create(
        m_client->client(), Extension::Template::getDefinitionFolderUrl(),
        [self, mainThread, core = m_client->client()](const std::shared_ptr<DavClient::DavCollection>& folder) {
            // The list is read again for every sheet: a template added on the server since is offered at
            // once. When that read fails, the list as last read is offered.
            if (folder && core->getRefreshManager()) {
                try {
                    core->getRefreshManager()->updateChildren(folder);
                } catch (const std::exception& error) {
                    NorvikLog(7, "The templates could not be read again: {}", error.what());
                }
            }
            // The names are collected before the post, so only a list of strings crosses to the
            // main thread and not the live collection.
            auto names = documentNames(folder);
            mainThread->post([self, names] {
                if (self)
                    self->onGetTemplateFolder(names);
            });
        });
    auto monitor = std::make_shared<TemplatesReadMonitor>(mainThread, [self] {
        // Only a read still running can fail. An error that arrives after the names were delivered
        // leaves the Read state alone.
        if (self && self->m_templatesRead == TemplatesRead::Reading) {
            self->m_templatesRead = TemplatesRead::Failed;
            self->updateOkButton();
        }
    });
    // The task holds its monitor weakly: the dialog keeps it, and a released dialog is no longer told.
    m_templatesMonitor = monitor;
    task->addMonitor(monitor);
    // A task that was refused will report nothing later, so the failure is recorded here. The
    // button needs no update yet: prepare follows and ends with one.
    if (!m_client->startTask(task))
        m_templatesRead = TemplatesRead::Failed;
}

// Takes the end of the template read, and is called again by onParentRefreshed once the parent's
// properties are known. A null list also counts as read. The popup's selection may change in the
// update, so the tabs are matched to it before the button is judged.
void MakeFolderDialogController::onGetTemplateFolder(const std::optional<QStringList>& documentNames)
{
    NorvikLog(3, "onGetTemplateFolder: {}",
              documentNames ? QStringLiteral("templates") : QStringLiteral("null"));
    m_templatesRead = TemplatesRead::Read;
    m_templateChooser->updateWithTemplateFolder(documentNames);
    onTemplatePopup();
    updateOkButton();
}

// Sets up the three tag tables and picks the folder they are filled from. Without a client it does
// nothing at all, so the tables stay empty.
void MakeFolderDialogController::prepare()
{
    if (!m_client)
        return;
    m_folderTagsController->setConnection(m_client);
    m_folderTagsController->forgetPreviousAnswers();
    // The bool covers this table only. The button also depends on the name, the reads and the
    // templates, so the whole state is worked out again.
    m_folderTagsController->setNotifier([this](bool) { updateOkButton(); });
    m_folderTagsController->setCollection(nullptr);
    m_folderTagsController->setRunMode(1);
    m_folderTagsController->refresh();

    // Tables are pre-filled only when there is one clear source. A new folder uses its parent and
    // editing one folder uses that folder; editing three gives single = false and a null source,
    // so the columns and document tags below are skipped.
    const bool single = !isEditing() || m_folders.size() == 1;
    Gui::GuiDavFolderPtr source =
        isEditing() ? (m_folders.size() == 1 ? m_folders.first() : nullptr) : m_parentFolder;
    const auto core = m_client->client();
    QPointer<MakeFolderDialogController> self(this);
    auto* mainThread = m_services.mainThread;
    // Waits for the full read of one folder and then runs onMain once. The listener is connected
    // before the read is requested, so an end that comes quickly is not missed. While it is
    // connected isWaiting() is true and OK stays disabled, so onMain has to disconnect it.
    const auto listenFor = [&](const Gui::GuiDavFolderPtr& folder,
                               boost::signals2::scoped_connection& listener, std::function<void()> onMain) {
        const auto target = folder->davObject();
        boost::signals2::scoped_connection* waiting = &listener;
        listener = core->getRefreshManager()->addListener(
            [target, self, mainThread, onMain, waiting](const std::shared_ptr<DavClient::DavObject>& object,
                                                        const DavClient::DavClientException&) {
                // Only the full read: a basic one (a listing of the folder above) lacks the folder's tags. A
                // failed read names no object but marks its object read before telling: the target no longer
                // stale means its read ended, and the tables are filled from what is cached.
                if ((object && object != target) || target->needsFullUpdate(s_fullReadAge))
                    return;
                // Several refreshes can be posted before the main thread handles the first. That
                // first one disconnects the listener in onMain, and the others find it
                // disconnected and do nothing, as they do after the sheet has ended. The raw
                // pointer to the listener is a member of the dialog, so self must be tested first.
                mainThread->post([self, onMain, waiting] {
                    if (self && waiting->connected())
                        onMain();
                });
            });
        m_client->requestFullUpdate(folder);
        // A read that ended between the staleness check and the listener asks for nothing more and tells no
        // one: the folder is fresh now, so its answer is used at once.
        if (!target->needsFullUpdate(s_fullReadAge))
            onMain();
    };
    if (isEditing() && m_folders.size() == 1) {
        // A fresh folder is used straight from the cache and the sheet never shows the waiting
        // state. A stale one is filled in when its read ends.
        if (source->davObject()->needsFullUpdate(s_fullReadAge))
            listenFor(source, m_tagListener, [this, source] {
                m_tagListener.disconnect();
                fillFolderTags(source);
                updateOkButton();
            });
        else
            fillFolderTags(source);
    } else if (!isEditing() && m_parentFolder) {
        // For a new folder the parent's properties go to the template chooser and not into the
        // folder tags table, which starts without rows from the parent.
        if (m_parentFolder->davObject()->needsFullUpdate(s_fullReadAge))
            listenFor(m_parentFolder, m_parentTagListener, [this] { onParentRefreshed(); });
        else
            m_templateChooser->setFolder(propertiesOf(m_parentFolder));
    }
    if (single && source) {
        m_columnTagsController->setConnection(m_client);
        m_columnTagsController->forgetPreviousAnswers();
        m_columnTagsController->setNotifier([this](bool) { updateOkButton(); }, this);
        m_columnTagsController->setRunMode(3);
        m_columnTagsController->refresh();
        // Columns are tag names only, so each is added with an empty value and as not mandatory.
        // The document tags below keep their own mandatory flag.
        if (const auto folder = source->davFolder())
            for (const auto& column : core->getViewColumns(folder))
                m_columnTagsController->addTag(QString::fromStdString(column->getTagName()), QString(),
                                               false);
        m_fileTagsController->setConnection(m_client);
        m_fileTagsController->forgetPreviousAnswers();
        m_fileTagsController->setNotifier([this](bool) { updateOkButton(); }, this);
        m_fileTagsController->setRunMode(4);
        m_fileTagsController->refresh();
        const Gui::MetaTagArray documentTags = m_client->documentMetaTags(source);
        for (const auto& tag : documentTags.items())
            m_fileTagsController->addTag(tag->tagName(), QString(), tag->isMandatory());
    }
    updateOkButton();
}

// The parent's properties and the template list can arrive in either order. If the list came
// first, it was applied without these properties, so it is applied again now. If it is still being
// read, its own callback will find the folder already set.
void MakeFolderDialogController::onParentRefreshed()
{
    m_parentTagListener.disconnect();
    m_templateChooser->setFolder(propertiesOf(m_parentFolder));
    if (m_templatesRead == TemplatesRead::Read && m_client) {
        const auto templates =
            m_client->client()->getCollection(Extension::Template::getDefinitionFolderUrl());
        onGetTemplateFolder(documentNames(templates));
    }
    updateOkButton();
}

// Fills the folder tags table from the cached properties: first the tags in the folder's stored
// order, then the rest by display name. It depends on the refresh of the controller in prepare,
// since properties without a definition there are passed over.
void MakeFolderDialogController::fillFolderTags(const Gui::GuiDavFolderPtr& folder)
{
    if (!m_client || !folder || !folder->davFolder())
        return;
    const auto order = m_client->client()->getPropertyOrder(folder->davFolder());
    QHash<QString, Gui::OCPropertyDefPtr> definitions;
    for (const auto& definition : m_folderTagsController->relevantTags())
        definitions.insert(definition->tagName(), definition);
    QHash<QString, QStringList> values;
    // Carried values are emptied first, so a second fill does not add the same values again.
    m_folderTagsController->setCarriedValues({});
    for (const auto& [name, text] : propertiesOf(folder))
        if (definitions.contains(name)) {
            values[name] << text;
            // A value the definitions no longer offer is kept, and goes back with the others.
            m_folderTagsController->addCarriedValue(name, text);
        }
    // The stored order refers to a value by its position, so the values need a fixed sequence
    // before they are indexed.
    for (auto& list : values)
        std::sort(list.begin(), list.end());
    QSet<QString> done;
    for (const auto& entry : order) {
        const QString name = QString::fromStdString(entry.m_name);
        if (!values.contains(name))
            continue;
        const QStringList& list = values[name];
        // With the sorted values "a", "b", an order of 1 picks "b". An order of -1 or 5 is out of
        // range and falls back to the last index, 2 - 1 = 1. The list holds at least one value,
        // because its key is created together with the first one, so the index is never negative.
        const int index =
            entry.m_order >= 0 && entry.m_order < list.size() ? entry.m_order : int(list.size()) - 1;
        m_folderTagsController->addTag(name, list.at(index), false);
        done.insert(name);
    }
    QStringList remaining;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!done.contains(it.key()))
            remaining << it.key();
    // QHash has no defined iteration order; without this sort the rows could change places from
    // one showing to the next. The lookup in definitions finds an entry for both names, as values
    // takes only names that are defined.
    std::sort(remaining.begin(), remaining.end(), [&](const QString& a, const QString& b) {
        return definitions[a]->displayName() < definitions[b]->displayName();
    });
    for (const auto& name : remaining)
        for (const auto& value : values[name])
            m_folderTagsController->addTag(name, value, false);
}

QString MakeFolderDialogController::stringValue() const
{
    return m_nameEdit->text();
}

void MakeFolderDialogController::setStringValue(const QString& name)
{
    m_nameEdit->setText(name);
}

// The second argument tells whether the name is already taken in the parent. Without a parent
// there is nothing to compare with and only the name itself is judged.
bool MakeFolderDialogController::isValidName(const QString& name) const
{
    return isValidFolderName(name, m_parentFolder && m_parentFolder->hasChild(name));
}

// Runs the checks from name to templates, each able to disable OK and none able to enable it
// again. A later check overwrites the tip, so an invalid name during a folder read shows the text
// about receiving tags.
void MakeFolderDialogController::updateOkButton()
{
    bool valid = isValidName(stringValue());
    QString tip = valid ? QString() : s_nameInvalid;
    if (m_folderTagsController) {
        if (!m_folderTagsController->areAllTagsValid()) {
            tip = QStringLiteral("One or more MetaTag values are invalid");
            valid = false;
        }
        const bool waiting = isWaiting();
        // The table is hidden during the wait because its rows are not filled in yet and typed
        // values could clash with the ones that arrive.
        m_folderTagsController->setVisible(!waiting);
        if (waiting) {
            tip = QStringLiteral("Receiving tags from server");
            valid = false;
        }
    }
    // A slow or failed read never lets a folder skip a mandatory template.
    if (!isEditing() && !m_templateChooser->mandatoryTemplates().isEmpty() &&
        m_templatesRead != TemplatesRead::Read) {
        valid = false;
        tip = m_templatesRead == TemplatesRead::Failed
                  ? QStringLiteral("The folder templates could not be read from the server")
                  : QStringLiteral("Receiving templates from server");
    }
    m_okButton->setEnabled(valid);
    m_okButton->setToolTip(tip);
}

// QTabWidget does not delete a removed page, so showTabs can insert the same widget again with its
// contents kept. A page that is not shown has index -1 and is left alone.
void MakeFolderDialogController::removeTab(QWidget* tab)
{
    const int index = m_tabView->indexOf(tab);
    if (index >= 0)
        m_tabView->removeTab(index);
}

// The early return keeps a page from being inserted twice. Positions 0, 1 and 2 put the tabs back
// in front of Template, which is the only one left after hiding: Folder Tags, Columns, Document
// Tags, Template.
void MakeFolderDialogController::showTabs(bool show)
{
    if (show == m_showingTabs)
        return;
    if (show) {
        m_tabView->insertTab(0, m_mtValueTab, tr("Folder Tags"));
        m_tabView->insertTab(1, m_columnsTab, tr("Columns"));
        m_tabView->insertTab(2, m_mtDocTab, tr("Document Tags"));
    } else {
        removeTab(m_mtValueTab);
        removeTab(m_columnsTab);
        removeTab(m_mtDocTab);
    }
    m_showingTabs = show;
}

void MakeFolderDialogController::onTemplatePopup()
{
    NorvikLog(3, "onTemplatePopup");
    // Without a template the folder's own tags count again, so the tabs return with whatever they
    // held before.
    if (!selectedTemplate()) {
        showTabs(true);
        return;
    }
    // Tabs already hidden mean that another template was chosen before. The user has had the
    // warning by then, and switching between templates does not repeat it.
    if (!m_showingTabs)
        return;
    // The || stops at the first table that has changed, so the flags of the tables after it may
    // still be set.
    const bool changed = m_folderTagsController->getAndResetHasChanged() ||
                         m_columnTagsController->getAndResetHasChanged() ||
                         m_fileTagsController->getAndResetHasChanged();
    if (changed && m_services.alerts) {
        Platform::AlertRequest request;
        request.title = QStringLiteral("Warning");
        request.message = QStringLiteral("By choosing a Template you will override any changes that you may "
                                         "have made to the desired tags or "
                                         "columns");
        request.buttons = {QStringLiteral("OK")};
        m_services.alerts->run(request);
        // Clears the flags the test above did not reach. Otherwise an old change would bring the
        // warning up again after the user goes back to no template and then picks one.
        m_columnTagsController->getAndResetHasChanged();
        m_fileTagsController->getAndResetHasChanged();
    }
    showTabs(false);
}

std::optional<Gui::MetaTagArray> MakeFolderDialogController::docMetaTags() const
{
    Gui::MetaTagArray tags;
    m_fileTagsController->getMetaTagArray(tags);
    return tags;
}

Gui::PropertyDefArray MakeFolderDialogController::columns() const
{
    return m_columnTagsController->propertyDefArray();
}

DavClient::OrderedPropertyNameList MakeFolderDialogController::folderTagOrder() const
{
    return m_folderTagsController ? m_folderTagsController->orderedProperties()
                                  : DavClient::OrderedPropertyNameList();
}

// The member is cleared first, so asking twice does not pile up entries. The source is chosen as
// in prepare: the parent for a new folder, the folder itself when one is edited, none for several.
// removeProp is called after the table's entries were collected, and only for tags the table
// supports.
Properties::PropPatchProperties MakeFolderDialogController::metaTagProperties()
{
    m_properties.clear();
    m_folderTagsController->getProperties(m_properties);
    const bool single = !isEditing() || m_folders.size() == 1;
    const Gui::GuiDavFolderPtr source =
        isEditing() ? (m_folders.size() == 1 ? m_folders.first() : nullptr) : m_parentFolder;
    if (single && source)
        for (const auto& [name, text] : propertiesOf(source))
            if (m_folderTagsController->isSupportedTag(name))
                m_properties.removeProp(name.toStdString());
    return m_properties;
}

std::optional<QString> MakeFolderDialogController::selectedTemplate() const
{
    return isEditing() ? std::nullopt : m_templateChooser->selectedTemplate();
}

// Nothing is checked here: updateOkButton keeps the button disabled while the input cannot be
// used.
void MakeFolderDialogController::onOk()
{
    NorvikLog(3, "onOK");
    sheetDidEnd(1);
}

void MakeFolderDialogController::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromLatin1(Gui::GotoHelpPage::AddFolder.data(),
                                                                qsizetype(Gui::GotoHelpPage::AddFolder.size())),
                                QString());
}

void MakeFolderDialogController::onCancel()
{
    NorvikLog(3, "onCancel");
    sheetDidEnd(0);
}

// Ends the sheet for both buttons. The listeners go first, so a read that ends later finds them
// disconnected and does not fill a closed sheet. The dialog is hidden and not destroyed, which
// lets the handler still ask for the name, tags and template.
void MakeFolderDialogController::sheetDidEnd(int returnCode)
{
    m_tagListener.disconnect();
    m_parentTagListener.disconnect();
    hide();
    setResult(returnCode);
    // The handler is moved to a local and the member emptied before the call. A second end then
    // calls nothing, and a handler that begins the sheet again can store a new one without it
    // being overwritten. No member is touched after the call.
    if (auto handler = std::move(m_completionHandler)) {
        m_completionHandler = nullptr;
        handler(returnCode);
    }
}

} // namespace VelLox::App
