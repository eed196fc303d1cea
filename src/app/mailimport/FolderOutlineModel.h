#pragma once

#include "guilib/model/TreeData.h"

#include <QAbstractItemModel>
#include <QHash>

#include <cstdint>
#include <memory>
#include <vector>

namespace VelLox::App {

// The folder chooser's tree: fixed choices, "Contents" and its server folders, each folder not yet read
// holding one placeholder child. Main thread.
class FolderOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    struct Node
    {
        Gui::TreeData data;
        // A placeholder stands for the children of a folder not yet read; it has no node data.
        bool placeholder = false;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        // Tells a branch load's answer which node it was for, also after the tree was replaced.
        std::uint64_t id = 0;
        // The node's place among its siblings, kept up to date by the model.
        int row = 0;
    };
    using NodePtr = std::unique_ptr<Node>;

    explicit FolderOutlineModel(QObject* parent = nullptr);
    ~FolderOutlineModel() override;

    NodePtr makeNode(const Gui::TreeData& data) { return makeNode(data, false); }
    // A server folder node: `dummyChildren` set and one placeholder child.
    NodePtr makeFolderNode(const Gui::TreeData& data);
    void setRoots(std::vector<NodePtr> roots);
    const std::vector<NodePtr>& roots() const { return m_roots; }

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    // The node with that id in the current tree, null when the tree no longer holds it.
    Node* findNode(std::uint64_t id) const;
    // Drops the node's placeholder and appends the children after the nodes it keeps.
    void fillChildren(Node* node, std::vector<NodePtr> children);
    void insertChild(Node* node, NodePtr child, int at);
    void nodeChanged(Node* node);

    // Names of the choices that are greyed out and cannot be selected; not owned.
    void setDisabledNames(const QHash<QString, QString>* names) { m_disabled = names; }
    bool isDisabled(const Node* node) const;
    // The tool tip of "(Specific Folder)": the configured path.
    void setSpecificFolderTip(const QString& tip) { m_specificFolderTip = tip; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    NodePtr makeNode(const Gui::TreeData& data, bool placeholder);
    const std::vector<NodePtr>& siblingsOf(const Node* node) const;
    static void renumber(std::vector<NodePtr>& nodes, Node* parent);
    Node* find(const std::vector<NodePtr>& nodes, std::uint64_t id) const;

    std::vector<NodePtr> m_roots;
    std::uint64_t m_nextId = 1;
    const QHash<QString, QString>* m_disabled = nullptr;
    QString m_specificFolderTip;
};

} // namespace VelLox::App
