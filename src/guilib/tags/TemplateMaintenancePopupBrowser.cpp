// The picker's views 5 to 7: a server document and a file name, a new file name, or a server folder,
// over an outline of the connection's cached folders read one level at a time as the user opens them.
#include "guilib/tags/TemplateMaintenancePopupController.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/BrowserObject.h"
#include "guilib/tags/TagImages.h"
#include "guilib/widgets/IconTextFieldCell.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace VelLox::Gui {

namespace {

// These are the two top rows of the outline. Their paths begin with a slash, and getChildrenOf
// drops it to find the folder among the root's children.
const QString ContentsPath = QStringLiteral("/Contents");
const QString ConfigPath = QStringLiteral("/VelLoxConfig");
const QString MasterDocuments = QStringLiteral("MasterDocuments");

QIcon browserIcon(int type)
{
    switch (type) {
    case BrowserObject::ReadFolder:
    case BrowserObject::UnreadFolder:
        return tagImagePair(QStringLiteral("template_folder"), QStringLiteral("template_folder2"));
    case BrowserObject::Document:
        return tagImagePair(QStringLiteral("template_document"), QStringLiteral("template_document2"));
    default:
        return tagImage(QStringLiteral("template"));
    }
}

// The row shows the short name, but the object's name holds the full path, which later serves both
// to read the folder and as the chosen value.
QStandardItem* browserItem(const QString& shown, const QString& path, int type)
{
    auto* item = new QStandardItem(shown);
    BrowserObject object = BrowserObject::create();
    object.setName(path);
    object.setObjectType(type);
    item->setData(QVariant::fromValue(object), TemplateMaintenancePopupController::BrowserObjectRole);
    item->setIcon(browserIcon(type));
    item->setEditable(false);
    return item;
}

QString baseName(const DavClient::DavObject& object)
{
    return OCUtils::stringToNSString(object.getBaseFilename());
}

// Case is ignored and the first match wins; null means there is no such child.
std::shared_ptr<DavClient::DavObject> childNamed(const DavClient::DavObject& folder, const QString& name)
{
    for (const auto& child : folder.getChildren()) {
        if (baseName(*child).compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

} // namespace

// Builds the one widget that serves views 5, 6 and 7. Typing a name and changing the selection
// both lead to updateOkButton, and opening a folder leads to onItemWillExpand.
QWidget* TemplateMaintenancePopupController::buildFileView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("fileView"));
    auto* box = new QGroupBox(view);
    box->setObjectName(QStringLiteral("fileNameBox"));
    m_fileNameBox = box;
    m_filenameField = new QLineEdit(box);
    m_filenameField->setObjectName(QStringLiteral("filenameField"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->addWidget(new QLabel(tr("File name:"), box));
    boxLayout->addWidget(m_filenameField, 1);
    boxLayout->addWidget(
        helpButton(box, QStringLiteral("fileHelpButton"), &TemplateMaintenancePopupController::onFileHelp));
    m_fileviewModel = new QStandardItemModel(view);
    m_fileviewOutlineView = new QTreeView(view);
    m_fileviewOutlineView->setObjectName(QStringLiteral("fileviewOutlineView"));
    m_fileviewOutlineView->setModel(m_fileviewModel);
    m_fileviewOutlineView->setHeaderHidden(true);
    m_fileviewOutlineView->setItemDelegate(new IconTextFieldCell(m_fileviewOutlineView));
    m_fileviewOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileviewOutlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_fileNameBox);
    layout->addWidget(m_fileviewOutlineView, 1);
    connect(m_filenameField, &QLineEdit::textChanged, this, [this] {
        NorvikLog(3, "controlTextDidChange");
        updateOkButton();
    });
    connect(m_fileviewOutlineView, &QTreeView::expanded, this,
            &TemplateMaintenancePopupController::onItemWillExpand);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_fileviewOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        NorvikLog(3, "outlineViewSelectionDidChange");
        updateOkButton();
    });
    return view;
}

void TemplateMaintenancePopupController::showChooseFileView()
{
    NorvikLog(3, "showChooseFileView");
    // The three uses share m_fileView and are told apart by m_showing alone, here and when the
    // tree is read.
    m_showing = 5;
    setCustomView(m_fileView, false);
}

void TemplateMaintenancePopupController::showRenameFileView()
{
    NorvikLog(3, "showRenameFileView");
    m_showing = 6;
    setCustomView(m_fileView, false);
}

void TemplateMaintenancePopupController::showChooseFolderView()
{
    NorvikLog(3, "showChooseFolderView");
    m_showing = 7;
    setCustomView(m_fileView, false);
}

void TemplateMaintenancePopupController::prepareBrowser()
{
    m_fileNameBox->setVisible(m_showing != 7);
    if (m_showing != 7)
        m_filenameField->setText(m_stringValue1);
    // A new file name needs no server document, so the outline is disabled and nothing is read.
    if (m_showing == 6) {
        m_fileviewOutlineView->setEnabled(false);
        return;
    }
    readTree();
}

// Fills the outline unless it already has rows for the same connection path. On a full reading
// both top folders are read one level deep; VelLoxConfig appears in view 5 only, and is skipped
// when the user stopped the reading of Contents.
void TemplateMaintenancePopupController::readTree()
{
    const QString path = m_connection ? m_connection->localPath().toLocalFile() : QString();
    if (path != m_localPath || m_fileviewModel->rowCount() == 0) {
        m_fileviewModel->clear();
        // Marked as read from the start because its children are added right below, so expanding
        // it does not read them again.
        QStandardItem* contents =
            browserItem(QStringLiteral("Contents"), ContentsPath, BrowserObject::ReadFolder);
        m_fileviewModel->appendRow(contents);
        bool read = appendChildrenToNode(contents, ContentsPath, 1);
        if (m_showing == 5 && read) {
            QStandardItem* config =
                browserItem(QStringLiteral("VelLoxConfig"), ConfigPath, BrowserObject::ReadFolder);
            m_fileviewModel->appendRow(config);
            read = appendChildrenToNode(config, ConfigPath, 1);
        }
        if (m_showing == 7)
            m_fileviewOutlineView->expand(m_fileviewModel->index(0, 0));
        // A reading the user stopped is done again at the next start.
        m_localPath = read ? path : QString();
    }
    m_fileviewOutlineView->setEnabled(true);
    m_fileviewOutlineView->clearSelection();
}

// Adds the children of `folderPath` below `node`, sorted by name. False means that the user
// stopped the reading; a folder that cannot be found gives true and no rows. With depth 1,
// subfolders are listed but not read.
bool TemplateMaintenancePopupController::appendChildrenToNode(QStandardItem* node, const QString& folderPath,
                                                              long depth)
{
    // Cleared first, so that a stop from an earlier reading is not reported for this one.
    m_readingStopped = false;
    const std::shared_ptr<DavClient::DavObject> folder = getChildrenOf(folderPath);
    if (!folder || !m_connection)
        return !m_readingStopped;
    // Queued, not waited for: the rows below show the cache as it is, the refresh serves later openings.
    m_connection->forceChildUpdate(GuiDavObject::createWithObject(folder));
    const auto children = folder->getChildren();
    QStringList names;
    for (const auto& child : children) {
        const QString name = baseName(*child);
        // A name with a slash could not be found again, since getChildrenOf splits paths at
        // slashes. Each name is kept once because the loop below adds every child bearing it: two
        // children of one name would otherwise give four rows.
        if (name.contains(u'/') || (folderPath == ConfigPath && name != MasterDocuments) ||
            names.contains(name))
            continue;
        names.append(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : names) {
        for (const auto& child : children) {
            if (baseName(*child) != name)
                continue;
            const bool collection = child->isCollection();
            // Choosing a folder leaves the documents out.
            if (!collection && m_showing == 7)
                continue;
            const QString path = folderPath + u'/' + name;
            QStandardItem* row =
                browserItem(name, path, collection ? BrowserObject::UnreadFolder : BrowserObject::Document);
            if (depth > 0 && collection) {
                // The blank child makes the view show the folder as one that can be opened;
                // onItemWillExpand replaces it with the real rows.
                if (depth == 1)
                    row->appendRow(new QStandardItem(QString()));
                else
                    appendChildrenToNode(row, path, depth - 1);
            }
            node->appendRow(row);
        }
    }
    return true;
}

// Finds the object for an outline path and, if it is a folder, has its children read before
// returning it. The path is resolved from the top: "/Contents/a/b" first asks for "/Contents/a",
// which asks for "/Contents", which is looked up in the root. Null means not found or stopped, and
// m_readingStopped tells which.
std::shared_ptr<DavClient::DavObject> TemplateMaintenancePopupController::getChildrenOf(const QString& path)
{
    if (!m_connection || !m_connection->root())
        return nullptr;
    std::shared_ptr<DavClient::DavObject> found;
    if (path == ContentsPath || path == ConfigPath) {
        // The root's own list may not have been read yet by anything else.
        if (!m_connection->ensureChildUpdate(m_connection->root()))
            return stopReading();
        found = childNamed(*m_connection->root()->davFolder(), path.mid(1));
    } else {
        const qsizetype slash = path.lastIndexOf(u'/');
        // Other top-level paths, such as "/Other" with its slash at 0, and paths without a slash
        // end the recursion here.
        if (slash <= 0)
            return nullptr;
        const std::shared_ptr<DavClient::DavObject> parent = getChildrenOf(path.left(slash));
        if (!parent)
            return nullptr;
        m_connection->requestChildUpdate(GuiDavObject::createWithObject(parent));
        found = childNamed(*parent, path.mid(slash + 1));
    }
    if (!found || !found->isCollection())
        return found;
    // Events are served meanwhile, so a queued job that waits for the main thread is answered; clicks and
    // keys are not: a second reading or a Cancel would clear or delete the tree this reading still fills.
    // A stalled server brings up the question whether to go on waiting; "No" ends this reading.
    if (!m_connection->ensureChildUpdate(GuiDavObject::createWithObject(found)))
        return stopReading();
    return found;
}

// Returns null for the caller to pass on and sets the flag that lets appendChildrenToNode tell a
// stop from a missing folder.
std::shared_ptr<DavClient::DavObject> TemplateMaintenancePopupController::stopReading()
{
    m_readingStopped = true;
    return nullptr;
}

void TemplateMaintenancePopupController::onItemWillExpand(const QModelIndex& index)
{
    NorvikLog(3, "outlineViewItemWillExpand");
    QStandardItem* item = m_fileviewModel->itemFromIndex(index);
    if (!item)
        return;
    auto object = item->data(BrowserObjectRole).value<BrowserObject>();
    // Folders already read, documents and blank rows need no reading.
    if (object.objectType() != BrowserObject::UnreadFolder)
        return;
    // Takes out the blank child before the real rows arrive.
    item->removeRows(0, item->rowCount());
    if (!appendChildrenToNode(item, object.name(), 1)) {
        // Left unread, so that opening it again reads it.
        item->removeRows(0, item->rowCount());
        // Without a child the row would offer nothing to open, so the blank one is put back and
        // the row closed.
        item->appendRow(new QStandardItem(QString()));
        m_fileviewOutlineView->collapse(index);
        return;
    }
    // The new type has to be stored in the item, or the next opening would read the folder again.
    // The icon stays, as both folder types share it.
    object.setObjectType(BrowserObject::ReadFolder);
    item->setData(QVariant::fromValue(object), BrowserObjectRole);
}

// Turns the selection and the name field into the picker's results. View 7 puts the folder path in
// m_stringValue1; the others put the file name there and the selected document's path, or nothing
// for a folder, in m_stringValue2.
void TemplateMaintenancePopupController::setBrowserStringValues()
{
    const QModelIndexList selected = m_fileviewOutlineView->selectionModel()->selectedIndexes();
    const BrowserObject object = selected.isEmpty()
                                     ? BrowserObject::create()
                                     : selected.first().data(BrowserObjectRole).value<BrowserObject>();
    if (m_showing == 7) {
        m_stringValue1 = object.name();
        return;
    }
    m_stringValue2 = object.objectType() == BrowserObject::Document ? object.name() : QString();
    if (!m_stringValue2.isEmpty()) {
        // The field follows the selection until the user types a name. Selecting a.doc fills an
        // empty field, selecting b.doc next replaces it because it still equals m_hiddenFilename,
        // but a typed c.doc is left alone.
        const bool fill = m_filenameField->text().isEmpty() || m_filenameField->text() == m_hiddenFilename;
        // The part after the last slash: "/Contents/x/a.doc" gives "a.doc". It is remembered even
        // when the field is not filled.
        m_hiddenFilename = m_stringValue2.mid(m_stringValue2.lastIndexOf(u'/') + 1);
        if (fill && m_filenameField->text() != m_hiddenFilename) {
            // Keeps this setText from running the textChanged handler, and with it updateOkButton,
            // before m_stringValue1 is set below.
            const QSignalBlocker quiet(m_filenameField);
            m_filenameField->setText(m_hiddenFilename);
        }
    }
    m_stringValue1 = m_filenameField->text();
}

} // namespace VelLox::Gui
