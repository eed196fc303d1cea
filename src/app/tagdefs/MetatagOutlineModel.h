#pragma once

#include "guilib/model/TreeData.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <vector>

namespace VelLox::App {

class MetatagObject;

// One row of the editor's outline: the text shown and the tag or group it stands for (none for the two
// headings).
struct MetatagTreeNode
{
    Gui::TreeData data;
    std::shared_ptr<MetatagObject> object;
    MetatagTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<MetatagTreeNode>> children;

    MetatagTreeNode* append(const QString& name, std::shared_ptr<MetatagObject> object);
    bool isLeaf() const { return children.empty(); }
};

// The outline of groups and tags over a tree of nodes that the editor rebuilds as a whole. Row icons:
// headings none, objects with reading problems the warning image, else the tag or group image (its
// selected form on a selected row). Main thread.
class MetatagOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit MetatagOutlineModel(QObject* parent = nullptr);
    ~MetatagOutlineModel() override;

    // Replaces every row.
    void setRoots(std::vector<std::unique_ptr<MetatagTreeNode>> roots);

    MetatagTreeNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const MetatagTreeNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const std::vector<std::unique_ptr<MetatagTreeNode>>& childrenOf(const MetatagTreeNode* node) const;

    std::vector<std::unique_ptr<MetatagTreeNode>> m_roots;
    // Made once: loading an icon looks its file's type up, and a view asks for every row it lays out.
    QIcon m_tagIcon;
    QIcon m_groupIcon;
    QIcon m_warningIcon;
};

} // namespace VelLox::App
