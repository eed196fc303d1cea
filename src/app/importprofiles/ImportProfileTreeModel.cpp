/*
 * Builds the tree of import profiles that an item view shows, and answers the view's questions
 * about it. rebuild() makes a fresh set of nodes from the profile map and swaps it in between the
 * two reset calls; index(), parent(), rowCount() and data() then just walk those nodes. A valid
 * index carries the raw address of its node, so no index may be used across a rebuild. The root
 * node is itself a visible row, the single one at the top level.
 */
#include "app/importprofiles/ImportProfileTreeModel.h"

#include "guilib/tags/TagImages.h"
#include "guilib/widgets/WidgetImages.h"

#include <algorithm>

// Outside any namespace: the resource's initialiser is a global function.
static void initImportProfileImages()
{
    Q_INIT_RESOURCE(importprofiles);
}

namespace VelLox::App {

// The parent owns the new node, and the returned pointer is a borrowed one. It stays valid while
// more children are added, because the vector moves the unique_ptrs and not the nodes.
ImportProfileTreeNode* ImportProfileTreeNode::add(Kind childKind, QString childName,
                                                  std::shared_ptr<void> childObject)
{
    auto node = std::make_unique<ImportProfileTreeNode>();
    node->kind = childKind;
    node->name = std::move(childName);
    node->object = std::move(childObject);
    node->parent = this;
    children.push_back(std::move(node));
    return children.back().get();
}

// Searches the parent's children, so the cost grows with the number of siblings. The root gives 0,
// which agrees with its place as the single top-level row.
int ImportProfileTreeNode::row() const
{
    if (!parent)
        return 0;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

ImportProfileTreeModel::ImportProfileTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<ImportProfileTreeNode>())
{
    m_root->name = tr("Import Profiles");
}

ImportProfileTreeModel::~ImportProfileTreeModel() = default;

// Questions and answers alternate by level: each answer becomes a child of its question, and a
// follow-up question a child of its answer. The recursion ends at answers without a next question,
// so the chain must not lead back to an earlier one.
void ImportProfileTreeModel::addQuestion(const ImportProfileQuestionPtr& question,
                                         ImportProfileTreeNode* parent)
{
    ImportProfileTreeNode* node =
        parent->add(ImportProfileTreeNode::Kind::Question, question->prompt.value_or(QString()), question);
    for (const ImportProfileAnswerPtr& answer : question->answers) {
        ImportProfileTreeNode* answerNode =
            node->add(ImportProfileTreeNode::Kind::Answer, answer->answer, answer);
        if (answer->nextQuestion)
            addQuestion(answer->nextQuestion, answerNode);
    }
}

void ImportProfileTreeModel::rebuild(const ProfileMap& profiles)
{
    beginResetModel();
    auto root = std::make_unique<ImportProfileTreeNode>();
    root->name = tr("Import Profiles");
    std::vector<QString> names;
    for (const auto& entry : profiles)
        names.push_back(entry.first);
    // The map orders names by character code, which puts "Zeta" before "alpha"; here "alpha" comes
    // first. The stable sort keeps names that differ only in case in the map's order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : names) {
        const ImportProfileDataPtr& profile = profiles.at(name);
        ImportProfileTreeNode* node =
            root->add(ImportProfileTreeNode::Kind::Profile, profile->shortName(), profile);
        if (profile->importProfileQuestion)
            addQuestion(profile->importProfileQuestion, node);
        if (profile->importProfileTagSets) {
            ImportProfileTreeNode* sets =
                node->add(ImportProfileTreeNode::Kind::TagSets, tr("TagSets"), profile->importProfileTagSets);
            for (const ImportProfileTagSetPtr& set : profile->importProfileTagSets->tagsets)
                sets->add(ImportProfileTreeNode::Kind::TagSet, set->tagsetName, set);
        }
    }
    // The old nodes are freed here, after beginResetModel() and before the view reads again, so it
    // does not follow an index to a dead node.
    m_root = std::move(root);
    endResetModel();
}

ImportProfileTreeNode* ImportProfileTreeModel::nodeOf(const QModelIndex& index) const
{
    // The invisible top holds the "Import Profiles" row as its only child.
    if (!index.isValid())
        return nullptr;
    return static_cast<ImportProfileTreeNode*>(index.internalPointer());
}

QModelIndex ImportProfileTreeModel::indexOf(const ImportProfileTreeNode* node) const
{
    if (!node)
        return {};
    return createIndex(node->row(), 0, const_cast<ImportProfileTreeNode*>(node));
}

// One dataChanged range covers rows under a single parent, so the descendants need their own
// signals and the method calls itself for each child.
void ImportProfileTreeModel::nodeChanged(const ImportProfileTreeNode* node)
{
    if (!node)
        return;
    const QModelIndex index = indexOf(node);
    Q_EMIT dataChanged(index, index);
    for (const auto& child : node->children)
        nodeChanged(child.get());
}

QIcon ImportProfileTreeModel::image(const QString& name)
{
    // The static's initialiser runs once, on the first call, so the resource is registered before
    // a path in it is opened.
    static const bool initialised = (initImportProfileImages(), true);
    (void)initialised;
    return Gui::WidgetImages::fromFile(QStringLiteral(":/importprofiles/") + name);
}

QIcon ImportProfileTreeModel::imagePair(const QString& normal, const QString& selected)
{
    return Gui::iconPair(image(normal), image(selected));
}

QIcon ImportProfileTreeModel::iconFor(const ImportProfileTreeNode& node, bool selected)
{
    using Kind = ImportProfileTreeNode::Kind;
    switch (node.kind) {
    case Kind::Profile:
        return image(QStringLiteral("scan.png"));
    case Kind::TagSets:
    case Kind::TagSet:
        return Gui::tagImage(selected ? QStringLiteral("metatag_group2") : QStringLiteral("metatag_group"));
    case Kind::Question: {
        // The cast back from void is valid because nodes of kind Question are made in
        // addQuestion() alone, with the question as their object.
        const auto* question = static_cast<const ImportProfileQuestion*>(node.identity());
        if (question->countErrors() >= 1)
            return image(QStringLiteral("treeview_warn.png"));
        return image(selected ? QStringLiteral("profile_question2.png")
                              : QStringLiteral("profile_question.png"));
    }
    case Kind::Answer:
        return image(selected ? QStringLiteral("Meta-good-input2.png")
                              : QStringLiteral("Meta-good-input.png"));
    case Kind::Root:
        // The root stands for no object and has no image.
        return {};
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return image(QStringLiteral("vellox"));
}

QModelIndex ImportProfileTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The top level has exactly one row, the root node; a row other than 0 there gives an invalid
    // index.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, m_root.get()) : QModelIndex();
    const ImportProfileTreeNode* node = nodeOf(parent);
    if (static_cast<std::size_t>(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ImportProfileTreeModel::parent(const QModelIndex& child) const
{
    const ImportProfileTreeNode* node = nodeOf(child);
    // The root has no parent node, and the invalid index returned for it is what marks it as
    // top-level.
    if (!node || !node->parent)
        return {};
    return indexOf(node->parent);
}

int ImportProfileTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    // Children hang below column 0 alone, as item views expect of a tree model.
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int ImportProfileTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ImportProfileTreeModel::data(const QModelIndex& index, int role) const
{
    const ImportProfileTreeNode* node = nodeOf(index);
    if (!node)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return node->name;
    // Both images go into one icon, so the view can switch to the selected one without asking the
    // model again.
    if (role == Qt::DecorationRole)
        return Gui::iconPair(iconFor(*node, false), iconFor(*node, true));
    return {};
}

} // namespace VelLox::App
