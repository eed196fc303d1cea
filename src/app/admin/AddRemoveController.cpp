/*
 * A Qt widget that shows an available and a chosen side and moves entries between them by asking
 * its delegate. Rows, counts and permissions are read from the delegate when needed, so the widget
 * copies nothing except the nodes of the tree form. In the list form a user action checks
 * permission, has the delegate move the rows, calls refresh() so that views and buttons follow,
 * and ends with apply(). Anyone who sets the delegate or changes its lists from outside has to
 * call refresh(), because the views are not told otherwise.
 */
#include "app/admin/AddRemoveController.h"

#include "app/admin/GroupUserDialogTableCellView.h"
#include "davlib/PropertyDef.h"
#include "guilib/model/OCMetaTag.h"
#include "guilib/model/OCPropertyDef.h"
#include "platform/Alerts.h"

#include <QAbstractListModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

namespace VelLox::App {

// One side's rows, read from the data source.
class AddRemoveListModel : public QAbstractListModel
{
public:
    enum class Side { Available, Chosen };
    AddRemoveListModel(const AddRemoveController& controller, Side side, QObject* parent)
        : QAbstractListModel(parent), m_controller(controller), m_side(side)
    {
    }
    int rowCount(const QModelIndex& parent) const override
    {
        const AddRemoveDelegate* source = m_controller.delegate();
        // The list is flat, so a valid parent has no children. Without a delegate both sides are
        // empty.
        if (parent.isValid() || !source)
            return 0;
        if (m_side == Side::Chosen)
            return source->getDestCount();
        return searching() ? source->getSearchSrcCount() : source->getSrcCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const AddRemoveDelegate* source = m_controller.delegate();
        if (!source || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        if (m_side == Side::Chosen)
            return source->getDestForIndex(index.row(), 0);
        return searching() ? source->getSearchSrcForIndex(index.row(), 0) : source->getSrcForIndex(index.row(), 0);
    }
    void reload()
    {
        // No rows are stored here, so nothing happens between the two calls: the reset makes the
        // view ask for counts and texts again. It also drops the selection without a
        // selectionChanged signal, which is why refresh() updates the buttons itself.
        beginResetModel();
        endResetModel();
    }

private:
    // rowCount() and data() both branch on this, so counts and texts come from the same list. The
    // data source decides by its own search flag which list the rows given to onAdd() belong to,
    // so that flag and the field text have to agree.
    bool searching() const { return m_controller.isSearchNonMemberUser() || m_controller.isSearchAvailibleGroup(); }

    const AddRemoveController& m_controller;
    Side m_side;
};

namespace {

QListView* makeList(const QString& name, QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view measures one row and uses its size for the rest, which holds only while rows are
    // equally tall.
    list->setUniformItemSizes(true);
    return list;
}

QLineEdit* makeSearch(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(QObject::tr("Search"));
    field->setClearButtonEnabled(true);
    return field;
}

// The cast is unchecked: it is valid only where the delegate's source list holds property
// definitions, as the tree form expects.
Gui::OCPropertyDefPtr definitionOf(const AddRemoveObject& object)
{
    return std::static_pointer_cast<Gui::OCPropertyDef>(object);
}

} // namespace

AddRemoveController::AddRemoveController(const QString& availableTitle, const QString& chosenTitle, Form form,
                                         Search search, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(availableTitle, this), 0, 0);
    grid->addWidget(new QLabel(chosenTitle, this), 0, 2);
    // The titles take row 0. With a search field, the field takes row 1 and the lists row 2;
    // without one, the lists take row 1.
    int row = 1;
    if (search == Search::Users) {
        m_seachNonMemberUserField = makeSearch(QStringLiteral("seachNonMemberUserField"), this);
        // textChanged fires for typing and for the clear button alike, so emptying the field
        // brings the full list back.
        connect(m_seachNonMemberUserField, &QLineEdit::textChanged, this,
                [this] { onSearchNonMemberUserFieldAction(); });
        grid->addWidget(m_seachNonMemberUserField, row++, 0);
    } else if (search == Search::Groups) {
        m_searchAvalibleGroupField = makeSearch(QStringLiteral("searchAvalibleGroupField"), this);
        connect(m_searchAvalibleGroupField, &QLineEdit::textChanged, this,
                [this] { onSearchAvibleGroupFieldAction(); });
        grid->addWidget(m_searchAvalibleGroupField, row++, 0);
    }

    if (form == Form::List) {
        m_srcTable = makeList(QStringLiteral("srcTable"), this);
        // setModel() does not take ownership, so the model is parented to this widget.
        m_srcModel = new AddRemoveListModel(*this, AddRemoveListModel::Side::Available, this);
        m_srcTable->setModel(m_srcModel);
        // The row buttons ask for permission and report clicks through these callbacks, by row
        // number and independently of the selection.
        m_srcTable->setItemDelegate(new GroupUserDialogTableCellView(
            GroupUserDialogTableCellView::Kind::Add, [this](int r) { return canAddIndex(r); },
            [this](int r) { onAddButtonAction(r); }, m_srcTable));
        connect(m_srcTable, &QListView::doubleClicked, this, [this] { onAdd(); });
        // Connect only after setModel(), which gives the view a new selection model; a connection
        // to an earlier one would never fire for this list.
        connect(m_srcTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { tableViewSelectionDidChange(m_srcTable); });
        grid->addWidget(m_srcTable, row, 0);
    } else {
        m_outlineView = new QTreeView(this);
        m_outlineView->setObjectName(QStringLiteral("outlineView"));
        m_outlineView->setHeaderHidden(true);
        // Deep tag groups scroll sideways instead of being cut off.
        m_outlineView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // The only column is also the last one, and stretching it would tie its width to the view
        // instead of its contents.
        m_outlineView->header()->setStretchLastSection(false);
        m_outlineView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_treeController = new QStandardItemModel(this);
        m_outlineView->setModel(m_treeController);
        connect(m_outlineView, &QTreeView::doubleClicked, this, [this] { onAdd(); });
        connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { updateButtons(); });
        grid->addWidget(m_outlineView, row, 0);
    }

    auto* buttons = new QVBoxLayout;
    m_addButton = new QPushButton(tr("Add \u2192"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_rmButton = new QPushButton(tr("\u2190 Remove"), this);
    m_rmButton->setObjectName(QStringLiteral("rmButton"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { onAdd(); });
    connect(m_rmButton, &QPushButton::clicked, this, [this] { onRm(); });
    buttons->addStretch();
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_rmButton);
    buttons->addStretch();
    grid->addLayout(buttons, row, 1);

    m_destTable = makeList(QStringLiteral("destTable"), this);
    m_destModel = new AddRemoveListModel(*this, AddRemoveListModel::Side::Chosen, this);
    m_destTable->setModel(m_destModel);
    m_destTable->setItemDelegate(new GroupUserDialogTableCellView(
        GroupUserDialogTableCellView::Kind::Remove, [this](int r) { return canRmIndex(r); },
        [this](int r) { onRmButtonAction(r); }, m_destTable));
    connect(m_destTable, &QListView::doubleClicked, this, [this] { onRm(); });
    connect(m_destTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_destTable); });
    grid->addWidget(m_destTable, row, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // No delegate is set yet, so both buttons start disabled. This has to come last, since
    // updateButtons() uses the buttons and the chosen list without a null check.
    updateButtons();
}

AddRemoveController::~AddRemoveController() = default;

void AddRemoveController::setDelegate(AddRemoveDelegate* delegate)
{
    // Only the pointer changes here; the views and buttons follow at the next refresh().
    m_delegate = delegate;
}

void AddRemoveController::refresh()
{
    // Exactly one of the tree and the available list exists, depending on the form given to the
    // constructor.
    if (m_outlineView)
        refreshOutline();
    else
        m_srcModel->reload();
    m_destModel->reload();
    updateButtons();
}

bool AddRemoveController::isSearchNonMemberUser() const
{
    return m_seachNonMemberUserField && !m_seachNonMemberUserField->text().isEmpty();
}

bool AddRemoveController::isSearchAvailibleGroup() const
{
    return m_searchAvalibleGroupField && !m_searchAvalibleGroupField->text().isEmpty();
}

bool AddRemoveController::isSearching() const
{
    return isSearchNonMemberUser() || isSearchAvailibleGroup();
}

AddRemoveRows AddRemoveController::selectedRows(QListView* view) const
{
    // A null view gives an empty set. The set also puts the rows in ascending order, whatever
    // order they were selected in.
    AddRemoveRows rows;
    if (view)
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows.insert(index.row());
    return rows;
}

void AddRemoveController::tableViewSelectionDidChange(QListView* changed)
{
    // In the tree form m_srcTable is null, so selecting in the chosen list leaves the tree's
    // selection alone.
    QListView* other = changed == m_destTable ? static_cast<QListView*>(m_srcTable) : m_destTable;
    if (other && !changed->selectionModel()->selectedRows().isEmpty()) {
        // Selecting on one side clears the other, so the lists never both offer a move. Blocking
        // the signals keeps this handler from being entered again for the cleared list, but the
        // view misses the change too and needs the explicit repaint below.
        const QSignalBlocker block(other->selectionModel());
        other->clearSelection();
        other->viewport()->update();
    }
    updateButtons();
}

void AddRemoveController::updateButtons()
{
    m_addButton->setEnabled(canAdd());
    m_rmButton->setEnabled(canRm());
    // The row buttons depend on canAddIndex() and canRmIndex(), whose answers can change without a
    // model change, so the lists are repainted.
    m_destTable->viewport()->update();
    if (m_srcTable)
        m_srcTable->viewport()->update();
}

bool AddRemoveController::canAdd() const
{
    if (!m_delegate)
        return false;
    if (m_outlineView) {
        // Tree rows are counted within their parent: the first children of two groups both give 0
        // and leave one entry. The set therefore tells the delegate that something is selected,
        // not which nodes.
        AddRemoveRows rows;
        for (const QModelIndex& index : m_outlineView->selectionModel()->selectedRows())
            rows.insert(index.row());
        return m_delegate->canAdd(rows);
    }
    return m_delegate->canAdd(selectedRows(m_srcTable));
}

bool AddRemoveController::canRm() const
{
    return m_delegate && m_delegate->canRm(selectedRows(m_destTable));
}

bool AddRemoveController::canAddIndex(int row) const
{
    // Asks as if this row alone were selected.
    return m_delegate && m_delegate->canAdd({row});
}

bool AddRemoveController::canRmIndex(int row) const
{
    return m_delegate && m_delegate->canRm({row});
}

void AddRemoveController::onAdd()
{
    // A double-click arrives here even while the button is disabled, so permission is checked
    // again. It also guarantees a delegate for the code below.
    if (!canAdd())
        return;
    if (m_outlineView) {
        onAddFromTree();
        return;
    }
    m_delegate->onAdd(selectedRows(m_srcTable));
    refresh();
    m_delegate->apply();
}

void AddRemoveController::onAddFromTree()
{
    QModelIndexList selected = m_outlineView->selectionModel()->selectedRows();
    // The selection comes in no useful order and row numbers repeat between groups, so the
    // position on screen decides the order in which tags are added.
    std::sort(selected.begin(), selected.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return m_outlineView->visualRect(a).top() < m_outlineView->visualRect(b).top();
    });
    AddRemoveObjects tags;
    for (const QModelIndex& index : selected) {
        const QString tagName = index.data(TagNameRole).toString();
        // An empty tag name marks a group. One group in the selection cancels the whole action,
        // and nothing has been added by then because the tags are handed over only after the loop.
        if (tagName.isEmpty()) {
            if (m_alerts) {
                Platform::AlertRequest request;
                request.title = tr("Unable To Add");
                request.message = tr("You may not add groups!");
                request.buttons = {tr("OK")};
                m_alerts->run(request);
            }
            return;
        }
        for (const auto& object : m_delegate->getSource()) {
            const auto definition = definitionOf(object);
            // A group may carry the same tag name as a tag, so groups are skipped. The first match
            // ends the search, giving one new tag per selected node.
            if (definition->tagName() == tagName && !definition->isGroup()) {
                auto tag = std::make_shared<Properties::MetaTag>(definition->metaTagDef(), false);
                tags.push_back(std::static_pointer_cast<void>(Gui::OCMetaTag::createWithTag(tag)));
                break;
            }
        }
    }
    // A refusal need not concern every tag: the data source can keep the accepted ones, so
    // refresh() and apply() run after the message as well.
    if (!m_delegate->onAddObjects(tags)) {
        if (m_alerts) {
            Platform::AlertRequest request;
            request.title = tr("Problem in add...");
            request.message = tr("Not all items have been added") + "\n\n" +
                              tr("(this may be because you have already selected some of the tags/columns!)");
            request.buttons = {tr("OK")};
            m_alerts->run(request);
        }
        refreshOutline();
    }
    refresh();
    m_delegate->apply();
}

void AddRemoveController::onRm()
{
    if (!canRm())
        return;
    m_delegate->onRm(selectedRows(m_destTable));
    refresh();
    m_delegate->apply();
}

void AddRemoveController::onAddButtonAction(int row)
{
    // An invalid model index has row -1, which is dropped before the delegate sees it.
    if (!m_delegate || row < 0 || !canAddIndex(row))
        return;
    m_delegate->onAdd({row});
    if (!m_outlineView) {
        refresh();
        m_delegate->apply();
    }
}

void AddRemoveController::onRmButtonAction(int row)
{
    if (!m_delegate || row < 0 || !canRmIndex(row))
        return;
    m_delegate->onRm({row});
    refresh();
    m_delegate->apply();
}

void AddRemoveController::onSearchNonMemberUserFieldAction()
{
    // The delegate must have the new text before refresh(), because the reset list reads the
    // search results at once.
    if (m_delegate)
        m_delegate->searchNonMembersUserWithString(m_seachNonMemberUserField->text());
    refresh();
}

void AddRemoveController::onSearchAvibleGroupFieldAction()
{
    if (m_delegate)
        m_delegate->searchAvailibleGroupWithString(m_searchAvalibleGroupField->text());
    refresh();
}

namespace {

QStandardItem* nodeFor(const Gui::OCPropertyDef& definition, bool group)
{
    // The caller owns the node until it is appended to a parent or the model.
    auto* node = new QStandardItem(definition.displayName());
    node->setEditable(false);
    node->setData(group ? QString() : definition.tagName(), AddRemoveController::TagNameRole);
    return node;
}

} // namespace

void AddRemoveController::refreshOutline()
{
    if (!m_treeController)
        return;
    // Clearing comes before the delegate check, so a missing delegate leaves an empty tree.
    m_treeController->clear();
    if (!m_delegate)
        return;
    const AddRemoveObjects& definitions = m_delegate->getSource();
    for (const auto& object : definitions) {
        const auto definition = definitionOf(object);
        // An empty group name selects the top level. Entries here must be editable, while those
        // inside groups must be displayable as columns.
        if (!definition->isInGroup(QString()) || !definition->isEditable())
            continue;
        if (!definition->isGroup()) {
            m_treeController->appendRow(nodeFor(*definition, false));
            continue;
        }
        auto* node = nodeFor(*definition, true);
        // The group is filled before it is attached. If no tag turns up at any level below it, it
        // is deleted here, as the model does not own it yet.
        if (addTagsToNode(node, definitions, definition->tagName(), 0))
            m_treeController->appendRow(node);
        else
            delete node;
    }
}

bool AddRemoveController::addTagsToNode(QStandardItem* node, const AddRemoveObjects& definitions,
                                        const QString& group, int depth)
{
    bool added = false;
    // The definitions form one flat list, so each group scans all of it for its members.
    for (const auto& object : definitions) {
        const auto definition = definitionOf(object);
        if (!definition->isInGroup(group) || !definition->isDisplayableAsColumn())
            continue;
        if (!definition->isGroup()) {
            node->appendRow(nodeFor(*definition, false));
            added = true;
            continue;
        }
        // A top-level group starts at depth 0 and each nested group adds 1. The limit also ends
        // the recursion when two groups are members of each other.
        if (depth > MaxTagGroupDepth)
            continue;
        auto* child = nodeFor(*definition, true);
        if (addTagsToNode(child, definitions, definition->tagName(), depth + 1)) {
            node->appendRow(child);
            added = true;
        } else {
            delete child;
        }
    }
    // False travels upwards, so a group that holds only empty groups disappears too.
    return added;
}

} // namespace VelLox::App
