#pragma once

#include "app/importprofiles/ImportProfileData.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <map>
#include <memory>
#include <vector>

namespace VelLox::App {

// One row of the profile editor's tree: the text shown and the model object it stands for.
struct ImportProfileTreeNode
{
    enum class Kind {
        Root,
        Profile,
        Question,
        Answer,
        TagSets,
        TagSet,
    };

    Kind kind = Kind::Root;
    QString name;
    // Keeps the model object alive as long as the node; its address is the node's identity.
    std::shared_ptr<void> object;
    ImportProfileTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<ImportProfileTreeNode>> children;

    const void* identity() const { return object.get(); }
    ImportProfileTreeNode* add(Kind kind, QString name, std::shared_ptr<void> object);
    int row() const;
};

// The profiles of one editor run as a tree: profiles sorted by file name ignoring case, each with its root
// question's tree and its tag sets. Rebuilt as a whole after every change; selection is restored by the
// model objects' identity, never by node.
class ImportProfileTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    using ProfileMap = std::map<QString, ImportProfileDataPtr>;

    explicit ImportProfileTreeModel(QObject* parent = nullptr);
    ~ImportProfileTreeModel() override;

    // Replaces every node from the profiles.
    void rebuild(const ProfileMap& profiles);
    ImportProfileTreeNode* rootNode() const { return m_root.get(); }
    ImportProfileTreeNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const ImportProfileTreeNode* node) const;
    // Tells the view that a node's text or its subtree's icons changed.
    void nodeChanged(const ImportProfileTreeNode* node);

    // The row icon of a node (selected: the second image of its pair).
    static QIcon iconFor(const ImportProfileTreeNode& node, bool selected);
    static QIcon image(const QString& name);
    // The image `normal`, drawn as the image `selected` on a selected row.
    static QIcon imagePair(const QString& normal, const QString& selected);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    static void addQuestion(const ImportProfileQuestionPtr& question, ImportProfileTreeNode* parent);

    std::unique_ptr<ImportProfileTreeNode> m_root;
};

} // namespace VelLox::App
