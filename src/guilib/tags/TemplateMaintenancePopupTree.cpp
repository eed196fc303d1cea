// The picker's view 9: tags or values ticked in a tree, with a search over the tag names.
#include "guilib/tags/TemplateMaintenancePopupController.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/TagImages.h"
#include "guilib/widgets/IconTextFieldCell.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace VelLox::Gui {

namespace {

// Bounds the recursion in addTagsToTreeNodeArray, which would not end if a group counted as a
// member of itself. Roots are built at depth 1, so groups at depths 1 to 9 get children and a
// group at depth 10 stays childless.
constexpr int MaxTreeDepth = 10;

// Null for a null item and for a row without TagRole data, since an unset QVariant yields a
// default-constructed pointer. That null is how setTreeStringValues tells a plain value row from a
// tag row.
OCPropertyDefPtr tagOf(const QStandardItem* item)
{
    return item ? item->data(TemplateMaintenancePopupController::TagRole).value<OCPropertyDefPtr>() : nullptr;
}

bool isTickedTag(const QStandardItem* item)
{
    const OCPropertyDefPtr tag = tagOf(item);
    return tag && !tag->isGroup() && item->checkState() == Qt::Checked;
}

// The row gets no TagRole, so setTreeStringValues reads it through ValueRole and hasSelectedNodes
// does not count it, ticked or not.
QStandardItem* valueItem(const QString& value, bool ticked)
{
    auto* item = new QStandardItem(value);
    item->setData(value, TemplateMaintenancePopupController::ValueRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

QWidget* TemplateMaintenancePopupController::buildTreeviewView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("treeviewView"));
    m_treeviewModel = new QStandardItemModel(view);
    m_treeviewOutlineView = new QTreeView(view);
    m_treeviewOutlineView->setObjectName(QStringLiteral("treeviewOutlineView"));
    m_treeviewOutlineView->setModel(m_treeviewModel);
    m_treeviewOutlineView->setHeaderHidden(true);
    m_treeviewOutlineView->setItemDelegate(new IconTextFieldCell(m_treeviewOutlineView));
    m_treeviewOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeviewOutlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeviewOutlineView);
    // Copies made by cloneForSearch carry the address of their original under OriginRole. Other
    // rows read as 0 there and only refresh the OK button.
    connect(m_treeviewModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // A tick on a search hit is a tick on the full tree.
        if (const auto origin = item->data(OriginRole).value<quintptr>()) {
            // The stored address is used as a pointer, so the full tree must stay alive for as
            // long as one of its copies can be ticked.
            auto* original = reinterpret_cast<QStandardItem*>(origin);
            if (original->checkState() != item->checkState())
                original->setCheckState(item->checkState());
        }
        updateOkButton();
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would stay on the old one.
    connect(m_treeviewOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        NorvikLog(3, "outlineViewSelectionDidChange");
        updateOkButton();
    });
    return view;
}

// The model takes ownership of the new roots. Rows it held before are deleted unless
// m_contentTagsArray lists them, so callers decide what survives by setting that array before the
// call.
void TemplateMaintenancePopupController::setTreeRoots(const QList<QStandardItem*>& roots)
{
    // Taken out first: clear() would delete the full tree, which the caller may still own.
    while (m_treeviewModel->rowCount() > 0) {
        const QList<QStandardItem*> taken = m_treeviewModel->takeRow(0);
        for (QStandardItem* item : taken) {
            if (!m_contentTagsArray.contains(item))
                delete item;
        }
    }
    for (QStandardItem* root : roots)
        m_treeviewModel->appendRow(root);
}

void TemplateMaintenancePopupController::showGenericWithTickBox(const QStringList& values,
                                                                const QStringList& alreadySet,
                                                                bool allowOther)
{
    // During a search the full tree is outside the model, so it has to be deleted here. Otherwise
    // the model still holds it and setTreeRoots does the deleting; doing both would free the nodes
    // twice.
    if (m_showingSearch)
        qDeleteAll(m_contentTagsArray);
    m_showingSearch = false;
    // Emptied before setTreeRoots, which would otherwise spare the old roots and leave them
    // without an owner.
    m_contentTagsArray.clear();
    m_isTagTree = false;
    QList<QStandardItem*> roots;
    for (const QString& value : values)
        roots.append(valueItem(value, alreadySet.contains(value)));
    setTreeRoots(roots);
    treeviewOutlineViewReload();
    m_addButton->setVisible(allowOther);
    m_showing = 9;
    setCustomView(m_treeviewView, false);
}

void TemplateMaintenancePopupController::onAdd()
{
    NorvikLog(3, "onAdd");
    GetNameDialogController* dialog = GetNameDialogController::create(m_services);
    dialog->setObjectName(QStringLiteral("addValueDialog"));
    dialog->setStringValue(QString());
    dialog->setPrompt(tr("Enter New Value:"));
    QPointer<TemplateMaintenancePopupController> self(this);
    // A sheet over this sheet.
    dialog->beginSheetModalForWindow(this, [self, dialog](int response) {
        // The text is copied out before the dialog is scheduled for deletion, and the dialog is
        // released on each path, even when the picker has gone in the meantime and `self` is null.
        const QString text = dialog->stringValue();
        dialog->deleteLater();
        if (!self || response != 1 || text.isEmpty())
            return;
        self->m_treeviewModel->appendRow(valueItem(text, true));
        self->treeviewOutlineViewReload();
        self->updateOkButton();
    });
}

void TemplateMaintenancePopupController::showChooseFolderTags(const QList<OCPropertyDefPtr>& tags)
{
    m_searchField->clear();
    showChooseTags(tags, [](const OCPropertyDef&) { return true; });
}

void TemplateMaintenancePopupController::showChooseFileTags(const QList<OCPropertyDefPtr>& tags)
{
    m_searchField->clear();
    showChooseTags(tags, [](const OCPropertyDef&) { return true; });
}

void TemplateMaintenancePopupController::showColumnsViewForTags(const QList<OCPropertyDefPtr>& tags)
{
    m_searchField->clear();
    showChooseTags(tags, [](const OCPropertyDef& tag) { return tag.isDisplayableAsColumn(); });
}

void TemplateMaintenancePopupController::showChooseTags(const QList<OCPropertyDefPtr>& tags,
                                                        const TagFilter& filter)
{
    // Same ownership split as in showGenericWithTickBox: the old tree is deleted here if a search
    // has it outside the model, and by setTreeRoots({}) below if not.
    if (m_showingSearch)
        qDeleteAll(m_contentTagsArray);
    m_showingSearch = false;
    m_contentTagsArray.clear();
    setTreeRoots({});
    QList<QStandardItem*> roots;
    addTagsToTreeNodeArray(roots, QString(), 1, tags, filter);
    // Recorded so that the setTreeRoots calls made by a later search keep these nodes instead of
    // deleting them.
    m_contentTagsArray = roots;
    m_isTagTree = true;
    setTreeRoots(roots);
    treeviewOutlineViewReload();
    m_addButton->hide();
    m_showing = 9;
    setCustomView(m_treeviewView, true);
}

// Builds one level of the tree by scanning the whole list for members of `group`, then calls
// itself for each group found. A tag that answers isInGroup for two groups gets a separate node
// under each. The filter applies to groups too, and a refused group is not descended into.
void TemplateMaintenancePopupController::addTagsToTreeNodeArray(QList<QStandardItem*>& nodes,
                                                                const QString& group, int depth,
                                                                const QList<OCPropertyDefPtr>& tags,
                                                                const TagFilter& filter)
{
    // With no group in the list there is no hierarchy to build, so each accepted tag becomes a
    // root. Otherwise a tag whose group is absent from the list would match no level and vanish.
    const bool flat =
        std::none_of(tags.begin(), tags.end(), [](const OCPropertyDefPtr& tag) { return tag->isGroup(); });
    for (const OCPropertyDefPtr& tag : tags) {
        if (!filter(*tag) || !(flat || tag->isInGroup(group)))
            continue;
        auto* node = new QStandardItem(tag->displayName());
        node->setData(QVariant::fromValue(tag), TagRole);
        if (tag->isGroup()) {
            // A group cannot be ticked; it opens to show its members, and it can be selected like any row.
            node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            node->setIcon(tagImagePair(QStringLiteral("metatag_group"), QStringLiteral("metatag_group2")));
            if (depth < MaxTreeDepth) {
                QList<QStandardItem*> children;
                addTagsToTreeNodeArray(children, tag->tagName(), depth + 1, tags, filter);
                for (QStandardItem* child : children)
                    node->appendRow(child);
            }
        } else {
            node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            node->setIcon(tagImagePair(QStringLiteral("metatag_tag"), QStringLiteral("metatag_tag2")));
            // A tag starts out ticked when isValid refuses its name; if isValid accepts all names,
            // nothing is ticked at first.
            node->setCheckState(isValid(tag->tagName()) ? Qt::Unchecked : Qt::Checked);
        }
        node->setToolTip(tag->tooltip());
        nodes.append(node);
    }
}

// Counts the node itself as well as everything below it, and stops at the first tick found.
bool TemplateMaintenancePopupController::hasSelectedNodes(const QStandardItem* node)
{
    if (isTickedTag(node))
        return true;
    for (int i = 0; i < node->rowCount(); ++i) {
        if (hasSelectedNodes(node->child(i)))
            return true;
    }
    return false;
}

// Depth first, so names come in tree order. A tag ticked under two groups is listed twice.
QStringList TemplateMaintenancePopupController::walkTreeNode(const QStandardItem* node)
{
    QStringList names;
    if (isTickedTag(node))
        names.append(tagOf(node)->tagName());
    for (int i = 0; i < node->rowCount(); ++i)
        names.append(walkTreeNode(node->child(i)));
    return names;
}

// Expands the branches that hold a ticked tag and descends only into those. It runs after each
// change of rows, because rows newly put into the model start collapsed.
void TemplateMaintenancePopupController::treeviewOutlineViewReload()
{
    std::function<void(const QModelIndex&)> open = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_treeviewModel->rowCount(parent); ++row) {
            const QModelIndex index = m_treeviewModel->index(row, 0, parent);
            if (hasSelectedNodes(m_treeviewModel->itemFromIndex(index))) {
                m_treeviewOutlineView->expand(index);
                open(index);
            }
        }
    };
    open({});
}

QList<QStandardItem*> TemplateMaintenancePopupController::searchTagsWithString(const QString& text)
{
    // Made before the first search: the ticks of the whole tree, at any depth, stay in the value while
    // only the hits are shown.
    if (!m_contentTagsArray.isEmpty())
        m_valuesWithoutSearch.emplace();
    // Ticks on copies have been passed back to the originals, so rebuilding the set for each new
    // search text also picks up those made under the previous text.
    for (const QStandardItem* root : m_contentTagsArray) {
        for (const QString& name : walkTreeNode(root))
            m_valuesWithoutSearch->insert(name);
    }
    // Only rows without children can match, so a group with members is not a hit even if its name
    // contains the text.
    auto matches = [&](const QStandardItem* item) {
        return item->rowCount() == 0 && item->text().contains(text, Qt::CaseInsensitive);
    };
    QList<QStandardItem*> hits;
    // Looks at the roots and their direct children. The returned items still belong to the full
    // tree; onSearch shows clones of them.
    for (QStandardItem* root : m_contentTagsArray) {
        if (matches(root))
            hits.append(root);
        for (int i = 0; i < root->rowCount(); ++i) {
            QStandardItem* child = root->child(i);
            if (matches(child))
                hits.append(child);
        }
    }
    return hits;
}

QList<QStandardItem*>
TemplateMaintenancePopupController::cloneForSearch(const QList<QStandardItem*>& hits) const
{
    QList<QStandardItem*> copies;
    for (const QStandardItem* hit : hits) {
        // clone() copies data and flags but not children, which loses nothing here because hits
        // have none. TagRole comes along, so setTreeStringValues treats a copy like its original.
        QStandardItem* copy = hit->clone();
        copy->setData(QVariant::fromValue(quintptr(hit)), OriginRole);
        copies.append(copy);
    }
    return copies;
}

void TemplateMaintenancePopupController::onSearch()
{
    if (!m_isTagTree || m_contentTagsArray.isEmpty())
        return;
    const QString text = m_searchField->text();
    if (!m_showingSearch) {
        // The full tree leaves the model while copies of the hits are shown.
        while (m_treeviewModel->rowCount() > 0)
            m_treeviewModel->takeRow(0);
    }
    if (!text.isEmpty()) {
        const QList<QStandardItem*> copies = cloneForSearch(searchTagsWithString(text));
        setTreeRoots(copies);
        m_showingSearch = true;
    } else {
        if (m_valuesWithoutSearch)
            m_valuesWithoutSearch->clear();
        // Deletes the copies before the original roots go back into the model.
        setTreeRoots({});
        m_showingSearch = false;
        setTreeRoots(m_contentTagsArray);
    }
    treeviewOutlineViewReload();
}

// Without a search the value is the ticked rows in tree order. During one, the recorded set is
// corrected by the visible hits. With A and C ticked and a search showing A and B, unticking A and
// ticking B removes A from {A, C} and inserts B, which gives "B,C".
void TemplateMaintenancePopupController::setTreeStringValues()
{
    // isHidden() reports an explicit hide, so the answer does not depend on whether the window
    // itself is on screen.
    const bool searching = !m_searchField->isHidden() && !m_searchField->text().isEmpty();
    if (searching && !m_valuesWithoutSearch && !m_contentTagsArray.isEmpty())
        m_valuesWithoutSearch.emplace();
    QStringList result;
    for (int row = 0; row < m_treeviewModel->rowCount(); ++row) {
        const QStandardItem* item = m_treeviewModel->item(row);
        const OCPropertyDefPtr tag = tagOf(item);
        QStringList part;
        if (tag && !tag->isGroup()) {
            if (item->checkState() == Qt::Checked)
                part.append(tag->tagName());
            else if (searching && m_valuesWithoutSearch)
                m_valuesWithoutSearch->remove(tag->tagName());
        } else if (tag) {
            part = walkTreeNode(item);
        } else if (item->checkState() == Qt::Checked) {
            part.append(item->data(ValueRole).toString());
        }
        result.append(part);
        if (searching && m_valuesWithoutSearch) {
            for (const QString& name : part)
                m_valuesWithoutSearch->insert(name);
        }
    }
    if (searching && m_valuesWithoutSearch) {
        result = QStringList(m_valuesWithoutSearch->begin(), m_valuesWithoutSearch->end());
        // Sorted so that the joined value does not depend on the set's own order.
        std::sort(result.begin(), result.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    m_stringValues = result;
    m_stringValue1 = result.join(u',');
}

} // namespace VelLox::Gui
