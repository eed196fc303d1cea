/*
 * Builds the tree of the folder chooser, reads its branches on demand and works out the path of
 * the selected node. expandFolder replaces the tree from cached data; opening a branch goes
 * through expandTreeNode to a refresh on the connection and back through fillBranch, which finds
 * the node again by its id. addChild puts a new folder under the selected node, at once or, while
 * the branch is being read, by way of m_pendingFolder. Selecting an untitled folder opens the
 * in-place editor, whose delegate asks textShouldBeginEditing and textShouldEndEditing.
 */
#include "app/mailimport/FolderOutlineController.h"

#include "app/mailimport/FolderNameDelegate.h"
#include "common/IQueueableJob.h"
#include "davclient/client/DavCollection.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/MainThread.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

namespace VelLox::App {

namespace {

// Queued behind a folder's refresh on the connection's one worker: when it runs, the refresh has run.
class AfterRefreshJob : public IQueueableJob
{
public:
    AfterRefreshJob(Platform::MainThread& mainThread, Platform::MainThread::Call call)
        : m_mainThread(mainThread), m_call(std::move(call))
    {
    }
    // Runs on the worker, which must not touch the tree, so the call is handed to the main thread.
    // It is moved out: a job can deliver it once.
    void execute() override { m_mainThread.post(std::move(m_call)); }
    void cancel() override {}
    std::string toString() const override { return "folder chooser: branch read"; }

private:
    Platform::MainThread& m_mainThread;
    Platform::MainThread::Call m_call;
};

// A node whose value is a path: kept as it stands, where the display form of a value would turn every
// "|" of a folder's name into a line break.
Gui::TreeData pathNode(const QString& name, const QString& path)
{
    Gui::TreeData node = Gui::TreeData::treeDataFromName(name, QVariant());
    node.setValue(path);
    return node;
}

Gui::TreeData namedNode(const QString& name)
{
    // The name doubles as the value, so selectedPath answers "(System Default)" for that choice.
    return pathNode(name, name);
}

} // namespace

const QString& FolderOutlineController::specificFolder()
{
    static const QString name = QStringLiteral("(Specific Folder)");
    return name;
}

const QString& FolderOutlineController::systemDefault()
{
    static const QString name = QStringLiteral("(System Default)");
    return name;
}

const QString& FolderOutlineController::currentDefault()
{
    static const QString name = QStringLiteral("(Current Default)");
    return name;
}

const QString& FolderOutlineController::untitledFolder()
{
    static const QString name = QStringLiteral("untitled folder");
    return name;
}

FolderOutlineController::FolderOutlineController(QWidget* parent) : QObject(parent)
{
    m_dict.reserve(10);
    m_outlineView = new QTreeView(parent);
    m_outlineView->setObjectName(QStringLiteral("outlineView"));
    m_model = new FolderOutlineModel(this);
    // The model keeps a pointer to this hash and looks names up in it on each query, so adding or
    // removing a name needs just a repaint.
    m_model->setDisabledNames(&m_dict);
    m_outlineView->setModel(m_model);
    m_outlineView->setHeaderHidden(true);
    // One line per folder: the view need not measure every row of a large branch.
    m_outlineView->setUniformRowHeights(true);
    m_outlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_outlineView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_outlineView->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_outlineView->setItemDelegate(new FolderNameDelegate(*this, m_outlineView));
    // Must follow setModel, which gives the view a new selection model.
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onSelectionChanged(); });
    // Also sent when addChild expands a node in code; the branch read is then started before
    // expand returns.
    connect(m_outlineView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        NorvikLog(3, "outlineViewItemWillExpand");
        expandTreeNode(m_model->nodeOf(index));
    });
}

FolderOutlineController::~FolderOutlineController() = default;

void FolderOutlineController::setPath(const QString& path)
{
    m_originalPath = path;
    m_model->setSpecificFolderTip(path);
}

void FolderOutlineController::setOnChange(Call onChange, QObject* target)
{
    m_onChange = std::move(onChange);
    m_onChangeObject = target;
}

void FolderOutlineController::allowEditWhen(const QString& title, Call onEdit, QObject* target)
{
    m_editableTitle = title;
    m_onEdit = std::move(onEdit);
    m_onEditObject = target;
}

void FolderOutlineController::setEnabled(bool enabled)
{
    m_outlineView->setEnabled(enabled);
}

// An enabled outline gets the configured path if there is one, both defaults and the server's
// folders. A disabled one shows just the choice in force: the configured path, or the two defaults
// when none is set. Without a client or a matching collection the top node stays without children.
QList<Gui::TreeData> FolderOutlineController::expandFolder(const QString& name, Gui::GuiDavClient* client)
{
    if (!m_outlineView)
        return {};
    // A folder waiting for a branch of the old tree has no parent in the new one.
    m_pendingFolder.reset();
    std::vector<FolderOutlineModel::NodePtr> roots;
    if (m_outlineView->isEnabled()) {
        m_connection = client;
        if (!m_originalPath.isEmpty())
            roots.push_back(m_model->makeNode(namedNode(specificFolder())));
        roots.push_back(m_model->makeNode(namedNode(systemDefault())));
        roots.push_back(m_model->makeNode(namedNode(currentDefault())));
        FolderOutlineModel::NodePtr top = m_model->makeNode(namedNode(name));
        const auto root = client ? client->root() : nullptr;
        if (root && root->davFolder()) {
            for (const auto& child : root->davFolder()->getChildren()) {
                if (child->isCollection() && QString::fromStdString(child->getBaseFilename()) == name) {
                    const auto folder = Gui::GuiDavObject::createWithObject(child)->asCollection();
                    for (const Gui::TreeData& sub : getSortedSubFolders(folder)) {
                        // Each subfolder gets a placeholder child, so it can be opened and is read
                        // from the server at that time.
                        FolderOutlineModel::NodePtr node = m_model->makeFolderNode(sub);
                        node->parent = top.get();
                        top->children.push_back(std::move(node));
                    }
                    break;
                }
            }
        }
        roots.push_back(std::move(top));
    } else if (!m_originalPath.isEmpty()) {
        roots.push_back(m_model->makeNode(namedNode(specificFolder())));
    } else {
        roots.push_back(m_model->makeNode(namedNode(systemDefault())));
        roots.push_back(m_model->makeNode(namedNode(currentDefault())));
    }
    // The data is copied out before setRoots takes the nodes.
    QList<Gui::TreeData> answer;
    for (const auto& node : roots)
        answer.push_back(node->data);
    m_model->setRoots(std::move(roots));
    // A model reset clears the selection without a selectionChanged signal, so the owner is told
    // here.
    onSelectionChanged();
    return answer;
}

FolderOutlineModel::Node* FolderOutlineController::selectedNode() const
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->nodeOf(rows.front());
}

// A server folder answers with its decoded path, "(Specific Folder)" with the configured path, and
// other nodes with their stored value, which for a new folder is its full path. No selection or a
// placeholder gives an empty path.
QString FolderOutlineController::selectedPath() const
{
    const FolderOutlineModel::Node* node = selectedNode();
    if (!node || node->placeholder)
        return QStringLiteral("");
    const auto object = node->data.object().value<Gui::GuiDavObjectPtr>();
    if (object) {
        // A folder's path ends in "/"; the chooser's paths do not, so a new folder joins it with one.
        QString path = object->decodedPath();
        // "/Contents/Mail/" becomes "/Contents/Mail"; the size test leaves a lone "/" whole.
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        return path;
    }
    if (node->data.name() == specificFolder())
        return m_originalPath;
    return node->data.value();
}

void FolderOutlineController::addDisabledPath(const QString& name)
{
    // The hash is searched by node name, so each node with this name is greyed and cannot be
    // selected, wherever it stands in the tree. The stored value plays no part in that.
    m_dict.insert(name, QStringLiteral(""));
    m_outlineView->viewport()->update();
}

void FolderOutlineController::removeDisabledPath(const QString& name)
{
    m_dict.remove(name);
    m_outlineView->viewport()->update();
}

bool FolderOutlineController::addChild(const QString& name, const QString& parentPath, Call refusedLater)
{
    FolderOutlineModel::Node* node = selectedNode();
    if (!node)
        return false;
    if (!node->children.empty()) {
        // Starts the branch read if the node was never opened. The read can finish inside this
        // call or leave the placeholder in place, so the node is fetched again and its children
        // are looked at afterwards.
        m_outlineView->expand(m_model->indexOf(node));
        node = selectedNode();
        if (!node)
            return false;
    }
    const bool reading = std::any_of(node->children.begin(), node->children.end(),
                                     [](const auto& child) { return child->placeholder; });
    if (reading) {
        // Kept by id, since the tree may be replaced before the read is in. True means accepted
        // here, not yet inserted; a name clash found later is reported through refusedLater.
        m_pendingFolder = PendingFolder{node->id, name, parentPath, std::move(refusedLater)};
        return true;
    }
    return insertNewFolder(node, name, parentPath);
}

bool FolderOutlineController::insertNewFolder(FolderOutlineModel::Node* node, const QString& name,
                                              const QString& parentPath)
{
    for (const auto& child : node->children) {
        if (!child->placeholder && QString::compare(child->data.name(), name, Qt::CaseInsensitive) == 0)
            return false;
    }
    // Placed at row 0, above the sorted server folders. With parent path "/Contents/Mail" and name
    // "untitled folder" the node's value is "/Contents/Mail/untitled folder".
    m_model->insertChild(node, m_model->makeNode(pathNode(name, parentPath + QStringLiteral("/") + name)), 0);
    const QModelIndex parentIndex = m_model->indexOf(node);
    // Expanded after the insert, because a node without children has nothing to open. Selecting
    // the new row then runs onSelectionChanged, which starts the naming.
    m_outlineView->expand(parentIndex);
    m_outlineView->selectionModel()->setCurrentIndex(m_model->index(0, 0, parentIndex),
                                                     QItemSelectionModel::ClearAndSelect);
    return true;
}

QList<Gui::TreeData> FolderOutlineController::getSortedSubFolders(const Gui::GuiDavFolderPtr& folder)
{
    QList<Gui::TreeData> nodes;
    if (!folder || !folder->davFolder())
        return nodes;
    for (const auto& child : folder->davFolder()->getChildren()) {
        if (!child->isCollection())
            continue;
        // Declared as GuiDavObjectPtr on purpose: the variant keeps the declared type, and
        // selectedPath and expandTreeNode ask for exactly that one.
        const Gui::GuiDavObjectPtr wrapper = Gui::GuiDavObject::createWithObject(child)->asCollection();
        nodes.push_back(Gui::TreeData::treeDataFromName(QString::fromStdString(child->getBaseFilename()),
                                                        QVariant::fromValue(wrapper)));
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const Gui::TreeData& a, const Gui::TreeData& b) { return a.caseInsensitiveCompare(b) < 0; });
    return nodes;
}

void FolderOutlineController::getSortedSubFolders(const Gui::GuiDavFolderPtr& folder,
                                                  Gui::GuiDavClient& client, SubFolders done)
{
    if (client.requestChildUpdate(folder)) {
        // The job may outlive this controller, and done may hold a bare pointer to it, as the one
        // from expandTreeNode does. The check runs on the main thread, just before the call.
        QPointer<FolderOutlineController> self(this);
        auto job = std::make_shared<AfterRefreshJob>(*client.services().mainThread, [self, folder, done] {
            if (self)
                done(getSortedSubFolders(folder));
        });
        if (client.startTask(job))
            return;
    }
    // Reached when no refresh was requested or the job could not be started: the cached children
    // are delivered before this method returns.
    done(getSortedSubFolders(folder));
}

void FolderOutlineController::expandTreeNode(FolderOutlineModel::Node* node)
{
    if (!node || node->placeholder || !node->data.dummyChildren())
        return;
    // Cleared before the request, so that closing and reopening the branch during the read does
    // not ask a second time.
    node->data.setDummyChildren(false);
    const auto folder = node->data.object().value<Gui::GuiDavObjectPtr>();
    if (!folder || !folder->asCollection() || !m_connection) {
        // Nothing can be read, but the "Loading…" row still has to go; an empty list removes it.
        fillBranch(node->id, {});
        return;
    }
    // The answer may come after expandFolder has freed this node, so the id is captured and not
    // the pointer.
    const std::uint64_t id = node->id;
    getSortedSubFolders(folder->asCollection(), *m_connection,
                        [this, id](const QList<Gui::TreeData>& folders) { fillBranch(id, folders); });
}

void FolderOutlineController::fillBranch(std::uint64_t id, const QList<Gui::TreeData>& folders)
{
    FolderOutlineModel::Node* node = m_model->findNode(id);
    // The tree was replaced during the read; the late answer is dropped.
    if (!node)
        return;
    std::vector<FolderOutlineModel::NodePtr> children;
    for (const Gui::TreeData& folder : folders)
        children.push_back(m_model->makeFolderNode(folder));
    m_model->fillChildren(node, std::move(children));
    // Done after the fill, so that insertNewFolder compares the name with the folders just read.
    if (m_pendingFolder && m_pendingFolder->parent == id) {
        PendingFolder pending = std::move(*m_pendingFolder);
        // Emptied before the insert, because selecting the new node calls the owner, which may
        // call addChild or expandFolder and set or clear it again.
        m_pendingFolder.reset();
        if (!insertNewFolder(node, pending.name, pending.parentPath) && pending.refused)
            pending.refused();
    }
}

// Nodes that stand for a server folder are never renamed; of the others, just those titled as
// given to allowEditWhen are. The shared editing flag is set before onEdit is sent, so the owner
// can already read it there.
bool FolderOutlineController::textShouldBeginEditing(const QModelIndex& index)
{
    const FolderOutlineModel::Node* node = m_model->nodeOf(index);
    if (!node || node->placeholder || node->data.object().isValid())
        return false;
    mEditing = !m_editableTitle.isEmpty() && node->data.name() == m_editableTitle;
    if (mEditing)
        send(m_onEdit, m_onEditObject);
    return mEditing;
}

// True lets the editor close, false keeps it open. A name must not be empty, begin or end with
// white space, or contain "/".
bool FolderOutlineController::textShouldEndEditing(const QModelIndex& index, const QString& name)
{
    FolderOutlineModel::Node* node = m_model->nodeOf(index);
    if (!node || node->placeholder)
        return true;
    if (node->data.object().isValid()) {
        m_model->nodeChanged(node);
        return true;
    }
    // The empty test comes first, as front and back need at least one character.
    if (name.isEmpty() || name.front().isSpace() || name.back().isSpace() || name.contains(u'/')) {
        NorvikLog(7, "FolderOutlineController: attempting to give folder invalid name: \"{}\"", name);
        return false;
    }
    const QString value = node->data.value();
    const qsizetype slash = value.lastIndexOf(u'/');
    // Just the last part of the path changes: "/Contents/Mail/untitled folder" named "Bills"
    // becomes "/Contents/Mail/Bills". A value without a slash becomes "/Bills".
    node->data.setValue((slash < 0 ? QString() : value.left(slash)) + QStringLiteral("/") + name);
    node->data.setName(name);
    // Cleared before onEdit is sent, so that the owner sees the naming as finished.
    mEditing = false;
    m_model->nodeChanged(node);
    send(m_onEdit, m_onEditObject);
    return true;
}

void FolderOutlineController::onSelectionChanged()
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    // The first top-level row is left out: with a path configured it is "(Specific Folder)", whose
    // path may itself end in "untitled folder" without being new. The edit call still has to pass
    // textShouldBeginEditing.
    if (!rows.isEmpty() && rows.front() != m_model->index(0, 0) && selectedPath().endsWith(untitledFolder()))
        m_outlineView->edit(rows.front());
    send(m_onChange, m_onChangeObject);
}

void FolderOutlineController::send(const Call& call, const QPointer<QObject>& target) const
{
    // A call set without a target, or whose target has been destroyed, is dropped.
    if (call && target)
        call();
}

} // namespace VelLox::App
